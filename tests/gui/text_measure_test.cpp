// Labels are measured away from any window, and remembered; the sizes must be those a
// graphics context on the window itself gives, in every font the pages use, or a text would
// be clipped or stand off its centre.
#include <wx/dcclient.h>
#include <wx/dcgraph.h>
#include <wx/settings.h>

#include <vector>

#include "gui_fixture.h"
#include "page1.h"
#include "text_measure.h"
#include "transparent_text.h"

namespace {

class TextMeasureTest : public GuiTest {};

TEST_F(TextMeasureTest, GivesWhatTheWindowsGraphicsContextMeasures) {
    if (BuiltForWindows()) {
        GTEST_SKIP() << "under Wine the measuring context and the window's differ by a pixel for "
                        "an empty label, and the default font measures nothing: still open";
    }
    OpenFrame();
    std::vector<wxFont> fonts = {wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)};
    for (int size : {12, 14, 15, 16}) {
        fonts.emplace_back(size, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_LIGHT,
                           false, "Arial");
    }
    fonts.emplace_back(13, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                       "Arial");
    std::vector<wxString> labels = {"", "    ", "  Installed version is   1.2 + 0105  "};
    for (const MessageTable* table : {&englist, &polish, &romanian, &danish, &german}) {
        for (const char* text : *table) {
            labels.push_back(wxString::FromUTF8(text));
        }
    }
    wxClientDC windowDc(frame);
    wxGCDC dc(windowDc);
    // Twice over, so that the second round's answers come from what was remembered.
    for (int round = 0; round < 2; ++round) {
        for (const wxFont& font : fonts) {
            dc.SetFont(font);
            for (const wxString& label : labels) {
                EXPECT_EQ(MeasureText(label, font), dc.GetTextExtent(label))
                    << "\"" << label.utf8_string() << "\" in " << font.GetNativeFontInfoDesc()
                    << ", round " << round + 1;
            }
        }
    }
}

TEST_F(TextMeasureTest, ATextWhoseFontIsNeverSetIsMeasuredInTheDefaultFont) {
    if (BuiltForWindows()) {
        GTEST_SKIP() << "under Wine the measuring context and the window's differ by a pixel for "
                        "an empty label, and the default font measures nothing: still open";
    }
    OpenFrame();
    auto* text = new TransparentText(frame->page1, wxID_ANY, "  a label  ");
    EXPECT_EQ(text->GetBestSize(), MeasureText("  a label  ", text->GetFont()));
    EXPECT_GT(text->GetBestSize().y, 0);
}

}  // namespace
