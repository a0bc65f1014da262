// The archive and extracted files gather their writes: what reaches the disk must be every byte
// in order, and a write that fails must still be reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "noise.h"
#include "output_file.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

TEST(OutputFile, WritesEveryBlockInOrder) {
    constexpr std::size_t kRun = 256 << 10;  // what the file gathers before it writes
    std::vector<std::size_t> download(200, 8192);
    download.push_back(100);
    const struct {
        const char* name;
        std::vector<std::size_t> blocks;
    } cases[] = {
        {"nothing", {}},
        {"one byte", {1}},
        {"download blocks with a short last one", download},
        {"exactly one run", {kRun}},
        {"one byte past a run", {kRun - 1, 2}},
        {"a write larger than two runs", {10, 2 * kRun + 77, 8192}},
        {"empty blocks between", {0, 8192, 0, kRun, 0}},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        const fs::path file = tmp.path() / "out.bin";
        std::string expected;
        OutputFile out(file);
        std::uint32_t seed = 1;
        for (std::size_t size : c.blocks) {
            const std::string block = Noise(size, seed++);
            out.Write(block.data(), block.size());
            expected += block;
        }
        out.Close();
        EXPECT_TRUE(ReadFile(file) == expected) << c.name;
    }
}

TEST(OutputFile, ReplacesALongerFile) {
    TempDir tmp;
    const fs::path file = tmp.path() / "out.bin";
    WriteFile(file, Noise(1 << 20, 7));
    OutputFile out(file);
    out.Write("new", 3);
    out.Close();
    EXPECT_EQ(ReadFile(file), "new");
}

// A full disk: the gathered bytes fail when they are written, in Write or at the latest in
// Close, and the message names the file and the system's reason.
TEST(OutputFile, ReportsAWriteThatFails) {
    const fs::path full = "/dev/full";
    if (!fs::exists(full)) {
        GTEST_SKIP() << "no device that is always full";
    }
    for (std::size_t size : {std::size_t{100}, std::size_t{3} << 20}) {
        const std::string block = Noise(size, 3);
        try {
            OutputFile out(full);
            out.Write(block.data(), block.size());
            out.Close();
            ADD_FAILURE() << size << " bytes written to a full device";
        } catch (const DiskError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("cannot write /dev/full: "), std::string::npos) << what;
            EXPECT_NE(what.find("No space"), std::string::npos) << what;
        }
    }
}
