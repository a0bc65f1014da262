/*
 * Pins how an entry's name becomes parts that cannot climb out of the target directory, and when a
 * path counts as below a directory judging by its spelling.
 */
#include "entry_path.h"

#include <gtest/gtest.h>

TEST(ContainedEntryParts, KeepsEveryEntryInsideTheTarget) {
    using Parts = std::vector<std::string>;
    // A ".." is dropped, not resolved, so "a/../../b.txt" keeps its "a". Drives go from the front
    // of any part, repeatedly: "C:D:" loses both and vanishes. They must go before the check for
    // "..", or "a/C:../x" would leave a ".." behind. "1:" and "ab:c" stay, as a drive is a single
    // letter.
    const struct {
        const char* name;
        bool backslashSeparates;
        Parts parts;
    } cases[] = {
        {"a/b.txt", false, {"a", "b.txt"}},
        {"../escape.txt", false, {"escape.txt"}},
        {"a/../../b.txt", false, {"a", "b.txt"}},
        {"/etc/passwd", false, {"etc", "passwd"}},
        {"//server/share/x", false, {"server", "share", "x"}},
        {"C:/Windows/x.dll", false, {"Windows", "x.dll"}},
        {"c:x", false, {"x"}},
        {"./a//./b/", false, {"a", "b"}},
        {"..", false, {}},
        {"", false, {}},
        {"/", false, {}},
        {"1:/x", false, {"1:", "x"}},
        {"x:", false, {}},
        {"..\\..\\evil.txt", false, {"..\\..\\evil.txt"}},
        {"..\\..\\evil.txt", true, {"evil.txt"}},
        {"C:\\Windows\\x.dll", true, {"Windows", "x.dll"}},
        {"\\\\server\\share", true, {"server", "share"}},
        {"a\\b/c", true, {"a", "b", "c"}},
        {"/D:/x", false, {"x"}},
        {"../D:/x", false, {"x"}},
        {"a/D:x", false, {"a", "x"}},
        {"a/C:D:/x", false, {"a", "x"}},
        {"a/C:../x", false, {"a", "x"}},
        {"a/b:c", false, {"a", "c"}},
        {"a/ab:c", false, {"a", "ab:c"}},
        {"a\\D:\\x", true, {"a", "x"}},
        {"\\D:\\x", true, {"x"}},
        {"a\\D:\\x", false, {"a\\D:\\x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContainedEntryParts(c.name, c.backslashSeparates), c.parts)
            << c.name << (c.backslashSeparates ? " (Windows)" : "");
    }
}

TEST(LiesLexicallyBelow, OnlyPathsUnderTheDirectory) {
    // The directory is not below itself, however it is spelled: "/t/a/.." comes down to "/t".
    // Whole components count, so "/t2/a" is outside "/t" although the text begins alike.
    const struct {
        const char* path;
        const char* dir;
        bool below;
    } cases[] = {
        {"/t/a", "/t", true},     {"/t/a/b", "/t/", true},       {"/t/a/../b", "/t", true},
        {"/t", "/t", false},      {"/t/", "/t", false},          {"/t/a/..", "/t", false},
        {"/t/../x", "/t", false}, {"/t/a/../../x", "/t", false}, {"/t2/a", "/t", false},
        {"/x/a", "/t", false},    {"D:x", "/t", false},          {"/", "/t", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LiesLexicallyBelow(c.path, c.dir), c.below) << c.path << " below " << c.dir;
    }
}
