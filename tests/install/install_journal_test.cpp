/*
 * Checks that a journal comes back unchanged from FormatJournal and ParseJournal, and that damaged
 * or foreign text yields none.
 */
#include "install_journal.h"

#include <gtest/gtest.h>

TEST(InstallJournal, ReadsBackWhatItWrote) {
    InstallJournal journal;
    // A raw line feed would break the line format and "%" begins an escape, so both must be
    // escaped to come back.
    journal.moved = {"files", "Old Tool.exe", "100%", "line\nfeed", "tab\there"};
    journal.created = {"files.zip", "DemoUpgrade-3.2.app"};
    for (auto state : {InstallJournal::State::Installing, InstallJournal::State::Committed}) {
        journal.state = state;
        const std::string text = FormatJournal(journal);
        EXPECT_EQ(ParseJournal(text), journal) << text;
    }
}

// A journal cut short, or one that is not ours, is never taken for a whole one.
TEST(InstallJournal, RefusesAnythingButAWholeJournal) {
    InstallJournal journal;
    journal.moved = {"files"};
    journal.created = {"files.zip"};
    const std::string whole = FormatJournal(journal);
    // The longest cut lacks just the final line feed, and even that is refused.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_FALSE(ParseJournal(whole.substr(0, size))) << size;
    }
    // One fault each: version, state, keyword, empty name, escape cut short, escape without hex
    // digits.
    for (const char* text :
         {"install journal 2\nstate installing\nend\n", "install journal 1\nstate done\nend\n",
          "install journal 1\nstate installing\nremoved x\nend\n",
          "install journal 1\nstate installing\nmoved \nend\n",
          "install journal 1\nstate installing\nmoved a%2\nend\n",
          "install journal 1\nstate installing\nmoved a%zz\nend\n"}) {
        EXPECT_FALSE(ParseJournal(text)) << text;
    }
}
