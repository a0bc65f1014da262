// Names and messages cross between UTF-8 and Windows' UTF-16 in every wide call: characters
// outside the basic plane take two UTF-16 units, and nothing may be cut off or run over.
#include <gtest/gtest.h>

#include <string>

#include "utf16_win.h"

TEST(Utf16, ConvertsBothWays) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", L""},
        {"C:\\Teval", L"C:\\Teval"},
        {"Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87", L"Za\u017c\u00f3\u0142\u0107"},
        {"\xe2\x82\xac 5", L"\u20ac 5"},
        {"\xf0\x9d\x84\x9e"
         "b",
         L"\xd834\xdd1e"
         L"b"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WideFromUtf8(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(Utf8FromWide(c.wide), c.utf8) << c.utf8;
    }
}

TEST(Utf16, InvalidInputBecomesTheReplacementCharacter) {
    EXPECT_EQ(WideFromUtf8("a\xff"
                           "b"),
              L"a\ufffd"
              L"b");
    EXPECT_EQ(Utf8FromWide(std::wstring(L"a") + L'\xd834' + L"b"),
              "a\xef\xbf\xbd"
              "b");
}
