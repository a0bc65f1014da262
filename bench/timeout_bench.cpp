// How close to its value a request's time-out ends: the error pages' poll (a 5-second
// time-out, head only) against an answer that stalls before its head, and a whole read
// against one that stalls in its body, both from the local service.
//   timeout_bench [--rounds 3]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "bench_support.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
    const std::uint64_t rounds = NumberOption(argc, argv, "rounds", 3);
    TempDir tmp;
    const fs::path root = tmp.path() / "service";
    fs::create_directories(root);
    WriteGeneratedFile(root / "nv420ToolMacVersion", 4096, 1, true);
    const auto service = StartLocalService(root);
    const std::string url = service->base() + "/nv420ToolMacVersion";
    HttpsOptions options = TestHttpsOptions();
    options.timeout = 5s;

    const struct {
        const char* name;
        FaultKind stall;
        bool headOnly;
    } roads[] = {{"poll, stall before the head", FaultKind::StallHeaders, true},
                 {"whole read, stall in the body", FaultKind::StallBody, false}};
    int status = 0;
    for (const auto& road : roads) {
        service->ClearFaults();
        Fault stall(road.stall);
        stall.delay = 60s;
        service->AddFault("/nv420ToolMacVersion", stall);
        double worst = 0;
        std::string figures;
        for (std::uint64_t round = 0; round < rounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            try {
                if (road.headOnly) {
                    HttpsGetHead(url, options);
                } else {
                    HttpsGet(url, options);
                }
                std::cerr << road.name << ": the request succeeded\n";
                return 1;
            } catch (const HttpsError&) {
            }
            const double seconds = SecondsSince(start);
            worst = std::max(worst, std::abs(seconds - 5.0));
            char figure[32];
            std::snprintf(figure, sizeof figure, "%s%.3f s", round ? ", " : "", seconds);
            figures += figure;
        }
        std::printf(
            "5 s time-out, %s, %llu rounds: ended after %s; worst %.3f s off (goal <= 0.5)\n",
            road.name, static_cast<unsigned long long>(rounds), figures.c_str(), worst);
        if (worst > 0.5) {
            status = 1;
        }
    }
    return status;
}
