// The one folding rule, on each system's file system as the table says.
#include "name_folding.h"

#include <gtest/gtest.h>

#include "name_folding_cases.h"

TEST(FoldName, TakesTwoNamesForOneEntryAsEachSystemDoes) {
    for (const NameFoldingCase& c : kNameFoldingCases) {
        SCOPED_TRACE(c.why);
        const struct {
            NameRule rule;
            bool same;
        } rules[] = {
            {NameRuleFor("Linux"), c.linuxSame},
            {NameRuleFor("Windows"), c.windowsSame},
            {NameRuleFor("Darwin"), c.darwinSame},
            {NameRule::DarwinCaseSensitive, c.caseSensitiveDarwinSame},
        };
        for (const auto& r : rules) {
            SCOPED_TRACE(static_cast<int>(r.rule));
            EXPECT_EQ(SameEntryName(c.a, c.b, r.rule), r.same);
            EXPECT_EQ(SameEntryName(c.b, c.a, r.rule), r.same);
            // A folded name is a name of the same entry, and folds to itself.
            const std::string folded = FoldName(c.a, r.rule);
            EXPECT_TRUE(SameEntryName(folded, c.a, r.rule));
            EXPECT_EQ(FoldName(folded, r.rule), folded);
        }
    }
}

// macOS folds unless the volume says it is case-sensitive; the other systems are not asked.
TEST(VolumeNameRule, FoldsOnMacosUnlessTheVolumeTellsCase) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "not-made-yet";
    const std::optional<bool> sensitive = VolumeIsCaseSensitive(dir);
    EXPECT_EQ(VolumeNameRule(dir, "Darwin"),
              sensitive == true ? NameRule::DarwinCaseSensitive : NameRule::DarwinFolded);
    EXPECT_EQ(VolumeNameRule(dir, "Windows"), NameRule::WindowsUpperCase);
    EXPECT_EQ(VolumeNameRule(dir, "Linux"), NameRule::Exact);
}
