// The Windows rule of the name folding against the system's own comparison of names without
// case, CompareStringOrdinal, which compares each UTF-16 unit through the upper-case table that
// the file system compares names with.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "name_folding.h"
#include "name_folding_cases.h"
#include "text_file.h"
#include "utf16_win.h"

namespace {

int CompareIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE);
}

std::wstring Unit(char32_t c) {
    return std::wstring(1, static_cast<wchar_t>(c));
}

char32_t Folded(char32_t c) {
    return DecodeUtf8Strict(FoldName(EncodeUtf8(std::u32string(1, c)), NameRule::WindowsUpperCase))
        ->front();
}

}  // namespace

TEST(FoldName, TheTableOnWindowsIsWhatWindowsCompares) {
    for (const NameFoldingCase& c : kNameFoldingCases) {
        if (c.validUtf8) {
            SCOPED_TRACE(c.why);
            EXPECT_EQ(CompareIgnoringCase(WideFromUtf8(c.a), WideFromUtf8(c.b)) == CSTR_EQUAL,
                      c.windowsSame);
        }
    }
}

// Every unit of the first plane: the system takes it for its folded form, and no two folded
// forms for one, since the system orders them as their code points are ordered.
TEST(FoldName, EveryUnitFoldsAsWindowsComparesIt) {
    std::vector<std::string> wrong;
    char32_t previous = 0;
    for (char32_t c = 1; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        const char32_t folded = Folded(c);
        if (CompareIgnoringCase(Unit(c), Unit(folded)) != CSTR_EQUAL) {
            wrong.push_back(std::to_string(c) + " is not " + std::to_string(folded));
        }
        if (folded == c) {
            if (previous != 0 && CompareIgnoringCase(Unit(previous), Unit(c)) != CSTR_LESS_THAN) {
                wrong.push_back(std::to_string(previous) + " is not below " + std::to_string(c));
            }
            previous = c;
        }
    }
    EXPECT_EQ(wrong, std::vector<std::string>{});
}
