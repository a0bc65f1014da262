// What speech and braille get of the pages' padded texts: runs of spaces collapsed, the lines
// of a heading joined, the other texts made sentences.
#include <gtest/gtest.h>

#include "accessible_control.h"
#include "spoken_page.h"

namespace {

wxString U(const char* utf8) {
    return wxString::FromUTF8(utf8);
}

TEST(SpokenTextTest, CollapsesEveryRunOfSpacesAndTrimsBothEnds) {
    const struct {
        const char* label;
        const char* spoken;
    } cases[] = {
        {"  Newest version is   1.0 + 2041 ", "Newest version is 1.0 + 2041"},
        {"    START    ", "START"},
        {"  ", ""},
        {"", ""},
        {" Klicken Sie auf WEITER um Ihren Koordinator mit der   ",
         "Klicken Sie auf WEITER um Ihren Koordinator mit der"},
        {"a\t\tb\nc", "a b c"},
        {"  Bitte warten…  ", "Bitte warten…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpokenText(U(c.label)), U(c.spoken)) << c.label;
    }
}

TEST(SpokenTextTest, JoinsLinesAndSentencesLeavingOutEmptyOnes) {
    const struct {
        std::vector<std::vector<const char*>> groups;
        const char* spoken;
    } cases[] = {
        // A sentence over two lines of page 6, then one of a single line.
        {{{" Click TRY AGAIN to retry the tool check or download. "},
          {"  Click CONTINUE to check your Coordinator using  ",
           "  a previously downloaded version and OTA package  "}},
         "Click TRY AGAIN to retry the tool check or download. Click CONTINUE to check your "
         "Coordinator using a previously downloaded version and OTA package."},
        // Page 6's fourth line in Polish is spaces only.
        {{{" Kliknij TU "}, {" Kliknij DALEJ ", "  "}}, "Kliknij TU. Kliknij DALEJ."},
        // A text that ends in a mark of its own keeps it alone.
        {{{"  Please wait..."}}, "Please wait..."},
        {{{"  Bitte warten…  "}, {"Frage?"}, {"Achtung!"}, {"Liste:"}},
         "Bitte warten… Frage? Achtung! Liste:"},
        {{{"  "}, {}}, ""},
    };
    for (const auto& c : cases) {
        std::vector<wxString> sentences;
        for (const auto& group : c.groups) {
            std::vector<wxString> lines;
            for (const char* line : group) {
                lines.push_back(U(line));
            }
            sentences.push_back(SpokenSentence(lines));
        }
        EXPECT_EQ(SpokenParagraph(sentences), U(c.spoken));
    }
}

}  // namespace
