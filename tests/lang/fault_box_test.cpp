// The local-fault box by kind: each kind has a heading of its own, and the box says that the
// installation is unchanged only where it is; after a failed rollback it says when the
// installation comes back instead. In every language.
#include "fault_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

const LocalFault kKinds[] = {LocalFault::InstallFailed,  LocalFault::VersionsUnreadable,
                             LocalFault::RollbackFailed, LocalFault::FolderNotWritable,
                             LocalFault::NotFromMaker,   LocalFault::JournalUntrusted,
                             LocalFault::FolderRefused};

TEST(FaultBox, EachKindHasItsHeadingAndTheTruthAboutTheInstallation) {
    const struct {
        LocalFault kind;
        const char* text;
        int returnPage;
    } cases[] = {
        {LocalFault::InstallFailed,
         "The update could not be installed.\nYour working installation is unchanged.\n\n"
         "Reason: disk full",
         4},
        {LocalFault::VersionsUnreadable,
         "The installed versions could not be checked.\nYour working installation is "
         "unchanged.\n\nReason: disk full",
         2},
        {LocalFault::RollbackFailed,
         "The update failed and could not be undone.\nYour installation will be restored the "
         "next time the updater starts.\n\nReason: disk full",
         4},
        {LocalFault::FolderNotWritable,
         "The updater cannot write to its install folder.\nYour working installation is "
         "unchanged.\n\nReason: disk full",
         4},
        // Going back to the check fetches the release's description anew.
        {LocalFault::NotFromMaker,
         "The update is not from the maker.\nYour working installation is unchanged.\n\n"
         "Reason: disk full",
         2},
        // The directory may hold an install that stopped half-way: "unchanged" is not the truth.
        {LocalFault::JournalUntrusted,
         "The install folder holds an install journal that the updater cannot trust.\nThe "
         "install folder was left as it is.\n\nReason: disk full",
         4},
        // Nothing is read from the folder, so the check is where TRY AGAIN leads.
        {LocalFault::FolderRefused,
         "The updater does not use its install folder.\nYour working installation is "
         "unchanged.\n\nReason: disk full",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FaultBoxText(englist_faults, c.kind, "disk full"), c.text);
        EXPECT_EQ(FaultReturnPage(c.kind), c.returnPage);
    }
}

// A translation that lost a text, or gave two kinds one heading, would leave the user unable
// to tell them apart.
TEST(FaultBox, EveryLanguageTellsTheKindsApart) {
    const struct {
        const char* name;
        const MessageTable& pages;
        const FaultTable& faults;
    } languages[] = {
        {"English", englist, englist_faults},    {"Polish", polish, polish_faults},
        {"Romanian", romanian, romanian_faults}, {"Danish", danish, danish_faults},
        {"German", german, german_faults},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.name);
        EXPECT_EQ(&FaultTextsFor(language.pages), &language.faults);
        std::set<std::string> texts;
        for (const char* text : language.faults) {
            ASSERT_NE(text, nullptr);
            EXPECT_NE(std::string(text), "");
            texts.insert(text);
        }
        EXPECT_EQ(texts.size(), kFaultMessageCount) << "two keys share a text";
        const std::string unchanged =
            Text(language.faults, FaultMsg::Your_working_installation_is_unchanged);
        std::set<std::string> headings;
        for (LocalFault kind : kKinds) {
            const std::string box = FaultBoxText(language.faults, kind, "cause");
            headings.insert(box.substr(0, box.find('\n')));
            EXPECT_EQ(box.find(unchanged) != std::string::npos, InstallationUnchanged(kind)) << box;
            EXPECT_EQ(box.substr(box.size() - 5), "cause");
        }
        EXPECT_EQ(headings.size(), std::size(kKinds));
    }
}

}  // namespace
