#include "entry_path.h"

#include <gtest/gtest.h>

TEST(ContainedEntryParts, KeepsEveryEntryInsideTheTarget) {
    using Parts = std::vector<std::string>;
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
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContainedEntryParts(c.name, c.backslashSeparates), c.parts)
            << c.name << (c.backslashSeparates ? " (Windows)" : "");
    }
}
