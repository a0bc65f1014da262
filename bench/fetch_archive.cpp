// The archive download as a command of its own, so that it can be timed against curl as one
// process against another, processor time included: the same request and file writing as the
// download worker's, with a progress count in place of the window's gauge.
//   fetch_archive URL FILE CA-FILE
#include <atomic>
#include <cstdio>
#include <exception>

#include "archive_download.h"
#include "output_file.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fetch_archive URL FILE CA-FILE\n");
        return 2;
    }
    HttpsOptions options;
    options.extraCaFile = argv[3];
    options.timeout = std::chrono::seconds(30);
    // The worker's events add each block to an atomic count for the window to take.
    std::atomic<std::uint64_t> progress{0};
    try {
        ArchiveTransfer transfer;
        transfer.url = argv[1];
        transfer.file = std::filesystem::u8path(argv[2]);
        transfer.announced = kMaxArchiveSize;
        const AttemptResult result = DownloadAttempt(
            transfer, options, [](const std::optional<ResumeRecord>&) {}, [] {},
            [&progress](std::size_t written) { progress += written; });
        if (result.end != AttemptResult::End::Complete) {
            std::fprintf(stderr, "%s\n", result.failure.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return progress == 0 ? 1 : 0;
}
