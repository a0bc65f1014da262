// An archive's entry that the install directory's file system takes for an existing entry
// replaces that entry, so the old one goes into the backup first, whatever its case or Unicode
// form; an entry the file system keeps apart stays beside it.
#include <gtest/gtest.h>

#include "install_names.h"
#include "install_stage.h"
#include "name_folding_cases.h"
#include "temp_dir.h"
#include "tree_snapshot.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(InstallStage, MovesAsideAnEntryThatTheNewOneIsOneWithOnItsSystem) {
    if (fs::path::preferred_separator == '\\') {
        GTEST_SKIP() << "the file system here folds names by its own rule; the comparison with "
                        "Windows' own is FoldName's test";
    }
    for (const NameFoldingCase& c : kNameFoldingCases) {
        if (!c.validUtf8 || c.a == c.b) {
            continue;
        }
        for (const auto& [sysstr, same] : {std::pair<const char*, bool>{"Linux", c.linuxSame},
                                           {"Windows", c.windowsSame},
                                           {"Darwin", c.darwinSame}}) {
            SCOPED_TRACE(std::string(c.why) + " on " + sysstr);
            // Beside the package's own "files" and "lang.txt".
            const std::string a = "n-" + c.a;
            const std::string b = "n-" + c.b;
            const TempDir tmp;
            const fs::path install = tmp.path() / "nV420Updater";
            WriteFile(install / "lang.txt", "de\n");
            WriteFile(install / fs::u8path(a), "old");
            WriteZip(install / kStagingName / "files.zip",
                     {{"files/OTA_Device_Table", "new table"}, {b, "new"}});
            InstallStage({install, sysstr, "CP210x_VCP_Mac", 0ms, 0ms})
                .Run(UpdatePlan::Package, true);
            fs::remove_all(install / kStagingName);

            std::map<std::string, std::string> expected = {{"lang.txt", "de\n"},
                                                           {"files", "<dir>"},
                                                           {"files/OTA_Device_Table", "new table"},
                                                           {b, "new"}};
            if (!same) {
                expected[a] = "old";
            }
            EXPECT_EQ(Snapshot(install), expected);
        }
    }
}
