// The publisher refuses two names of one folder exactly where the target's updater and file
// system would take them for one entry: the install stage's table, on the publisher's side.
#include <gtest/gtest.h>

#include "name_folding_cases.h"
#include "publish_refusal.h"
#include "release_fixture.h"
#include "release_folder.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

TEST(ReadRelease, RefusesNamesThatTheTargetTakesForOneEntry) {
    for (const NameFoldingCase& c : kNameFoldingCases) {
        if (!c.validUtf8 || c.a == c.b) {
            continue;
        }
        for (const auto& [folder, same] :
             {std::pair<std::string, bool>{std::string("windows/") + kWindowsDriver, c.windowsSame},
              {std::string("macos/") + kMacDriver, c.darwinSame}}) {
            SCOPED_TRACE(std::string(c.why) + " in " + folder);
            const TempDir dir;
            WriteRelease(dir.path());
            WriteFile(dir.path() / fs::u8path(folder + "/n-" + c.a), "a");
            WriteFile(dir.path() / fs::u8path(folder + "/n-" + c.b), "b");
            try {
                ReadRelease(dir.path());
                EXPECT_FALSE(same) << "published";
            } catch (const PublishRefusal& e) {
                EXPECT_TRUE(same) << e.what();
                EXPECT_NE(std::string(e.what()).find("only in case or Unicode normalization"),
                          std::string::npos)
                    << e.what();
            }
        }
    }
}
