/*
 * Prepares reproducible input for the benchmarks and reduces their timings to figures. Generated
 * files are packed by the external zip program, and a local service then offers a directory over
 * HTTPS with test certificates. File and zip failures throw, so a benchmark does not go on with
 * incomplete input.
 */
#include "bench_support.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "run_process.h"
#include "test_certs.h"

namespace fs = std::filesystem;

std::uint64_t NumberOption(int argc, char** argv, const std::string& name, std::uint64_t fallback) {
    // Stops one short of the end so that a value always follows: a name given last yields the
    // fallback. The first match wins, and stoull throws on text that is no number.
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] == "--" + name) {
            return std::stoull(argv[i + 1]);
        }
    }
    return fallback;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Adding 0.5 before the cast rounds to the nearest index: ten values at share 0.95 give 8.55 +
    // 0.5 = 9.05, so index 9.
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void WriteGeneratedFile(const fs::path& file, std::uint64_t size, std::uint32_t seed,
                        bool compressible) {
    static const char* const kWords[] = {"device ", "table ",  "firmware ", "coordinator ",
                                         "0x00ff ", "update ", "channel ",  "node "};
    // The same seed repeats the same bytes. The + 1 keeps seed 0 from starting at state 0, which
    // the shifts below could never leave.
    std::uint32_t state = seed * 2654435761u + 1;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::vector<char> block(1 << 16);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (std::uint64_t written = 0; written < size;) {
        for (std::size_t i = 0; i < block.size();) {
            // One draw in four starts a word, cut off where the block ends; the other draws give
            // one noise byte each.
            if (compressible && next() % 4 == 0) {
                for (const char* w = kWords[next() % 8]; *w && i < block.size(); ++w) {
                    block[i++] = *w;
                }
            } else {
                block[i++] = static_cast<char>(next());
            }
        }
        // The last block is cut to fit: size 100000 writes 65536 bytes, then 34464.
        const auto n =
            static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - written));
        out.write(block.data(), n);
        written += static_cast<std::uint64_t>(n);
    }
    // A failed write leaves the stream failed, so this one check after flushing covers the whole
    // loop.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void ZipDirectoryEntry(const fs::path& dir, const std::string& what, const fs::path& archive,
                       bool stored) {
    std::vector<std::string> args = {"-q", "-r"};
    if (stored) {
        args.push_back("-0");
    }
    // zip runs inside dir, so a relative archive path has to be resolved against the caller's
    // directory first.
    args.push_back(fs::absolute(archive).string());
    args.push_back(what);
    const ProcessResult result = RunProcess("zip", args, dir);
    if (!result.succeeded()) {
        throw std::runtime_error("zip failed for " + archive.string() + " " + result.error);
    }
}

std::unique_ptr<LocalService> StartLocalService(const fs::path& root) {
    return std::make_unique<LocalService>(
        LocalService::Config{root, TestCertificate("server.pem"), TestCertificate("server.key")});
}

HttpsOptions TestHttpsOptions() {
    return {TestCertificate("ca.pem"), std::chrono::seconds(30)};
}
