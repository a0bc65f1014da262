// Every page as built, item by item: the sizer's sequence of spacers, texts, buttons and rows
// with their proportions, flags and borders, and each control's kind, label key, font and
// colours, in every language; and the two gauges beside the sizer.
#include <wx/choice.h>
#include <wx/stattext.h>

#include <optional>
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "language.h"
#include "page1.h"
#include "page2.h"
#include "page4.h"

namespace {

// Compares each page's live sizer tree with a hand-written table, kPages, in which an Item states
// what one sizer entry must be. ExpectItems walks a sizer and its list in step, hands buttons and
// fonts to ExpectButton and ExpectFont, and calls itself for a nested row. The first test repeats
// this for each language on one frame, taking the expected labels from that language's message
// table. The second reads the two gauges directly, since the walk does not meet them. Both tests
// need OpenFrame first.
enum class Kind { Spacer, PageText, AccentButton, PlainButton, Filler, LanguageChoice, Row };

// Proportion, flags and border are compared for each kind. The other fields count only where the
// kind uses them: without a key the expected label is empty, and row is filled for a Row alone.
struct Item {
    Kind kind;
    int size = 0;  // a spacer's width and height; a page text's point size
    std::optional<Msg> key;
    int proportion = 0;
    int flags = wxALIGN_CENTER | wxALL;
    int border = 0;
    std::vector<Item> row;  // a row's items, left to right
};

// wxSizer::AddSpacer adds its entry without flags, so they are 0 here and not Item's default;
// Spacer(145) stands for a gap of 145 by 145.
Item Spacer(int size) {
    return {Kind::Spacer, size, std::nullopt, 0, 0, 0, {}};
}
// Builds an expected item; the Text that ExpectItems calls with a message table is another
// overload, which gives the label's string.
Item Text(Msg key, int pointSize) {
    return {Kind::PageText, pointSize, key, 0, wxALIGN_CENTER | wxALL, 0, {}};
}
// The border is 0 for a button standing alone in the page's column; the two side by side on page 6
// pass 10.
Item Accent(Msg key, int border = 0) {
    return {Kind::AccentButton, 0, key, 0, wxALIGN_CENTER | wxALL, border, {}};
}
Item Plain(Msg key) {
    return {Kind::PlainButton, 0, key, 0, wxALIGN_CENTER | wxALL, 0, {}};
}
Item Row(std::vector<Item> items) {
    return {Kind::Row, 0, std::nullopt, 0, wxALIGN_CENTER | wxALL, 0, std::move(items)};
}

// Indexed by page number minus one, in the order Pages(frame) returns, so kPages[5] is page 6.
// Labels are kept as keys, not strings, which lets one table serve each language. In page 1's last
// row the filler has proportion 8 and the choice 1, their weights when the sizer shares out width.
const std::vector<Item> kPages[7] = {
    {Spacer(145), Text(Msg::Welcome_to_your_Coordinator, 15), Spacer(10),
     Text(Msg::Firmware_Update_Tool, 15), Spacer(60), Text(Msg::Please_click_start_to_begin, 14),
     Spacer(40), Accent(Msg::START), Spacer(10),
     Row({{Kind::Filler, 0, std::nullopt, 8, wxALIGN_LEFT | wxALL, 240, {}},
          {Kind::LanguageChoice, 0, std::nullopt, 1, wxALIGN_LEFT | wxALL, 10, {}}})},
    {Spacer(145), Text(Msg::Checking_for_the_latest_Version_of, 15), Spacer(20),
     Text(Msg::the_Coordinator_Update_Tool, 15), Spacer(100), Plain(Msg::CANCEL)},
    {Spacer(145), Text(Msg::A_newer_version_of_this_update, 15), Spacer(10),
     Text(Msg::tool_is_available, 15), Spacer(20), Text(Msg::Installed_version_is, 14), Spacer(5),
     Text(Msg::Newest_version_is, 14), Spacer(20),
     Text(Msg::Click_update_to_download_newer_version, 14), Spacer(20), Accent(Msg::UPDATE)},
    {Spacer(145), Text(Msg::Downloading_and_Updating_Software, 16), Spacer(20),
     Text(Msg::Please_wait, 14), Spacer(100), Plain(Msg::CANCEL)},
    {Spacer(145), Text(Msg::The_Coordinator_Firmware_Update, 15), Spacer(10),
     Text(Msg::Tool_is_now_up_to_date, 15), Spacer(45),
     Text(Msg::Plug_your_Coordinator_into_a_USB_port, 14), Spacer(5),
     Text(Msg::and_click_next_to_check_your_Coordinator, 14), Spacer(45), Accent(Msg::NEXT)},
    {Spacer(145), Text(Msg::You_are_not_connected_to_the_Internet_or_there_is_a_network_error, 16),
     Spacer(45), Text(Msg::Click_TRY_AGAIN_to_retry_the_tool_check_or_download, 12), Spacer(5),
     Text(Msg::Click_CONTINUE_to_check_your_Coordinator_using, 12), Spacer(5),
     Text(Msg::a_previously_downloaded_version_and_OTA_package, 12), Spacer(30),
     Row({Accent(Msg::TRY_AGAIN, 10), Accent(Msg::CONTINUE, 10)})},
    {Spacer(145), Text(Msg::You_are_not_connected_to_the_Internet_or_there_is_a_network_error, 16),
     Spacer(45), Text(Msg::Click_TRY_AGAIN_to_retry_the_tool_check_or_download, 12), Spacer(50),
     Accent(Msg::TRY_AGAIN)},
};

void ExpectFont(const wxFont& font, int pointSize, wxFontWeight weight, const std::string& where) {
    EXPECT_EQ(font.GetPointSize(), pointSize) << where;
    EXPECT_EQ(font.GetWeight(), weight) << where;
    EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL) << where;
    EXPECT_FALSE(font.GetUnderlined()) << where;
    EXPECT_EQ(font.GetFaceName(), "Arial") << where;
}

// A failed assertion leaves only this function, so after a wrong control the caller still goes on
// to the next item. The cast also gives null when the sizer entry holds no window. Accent buttons
// are white on amber without a border, plain ones grey on white with a simple border.
void ExpectButton(wxWindow* window, const wxString& label, bool accent, const std::string& where) {
    auto* button = dynamic_cast<FlatButton*>(window);
    ASSERT_NE(button, nullptr) << where << ": not an owner-drawn button";
    EXPECT_EQ(button->GetLabel(), label) << where;
    ExpectFont(button->GetFont(), 13, wxFONTWEIGHT_NORMAL, where);
    EXPECT_EQ(button->GetBackgroundColour(), accent ? wxColour(237, 183, 30) : *wxWHITE) << where;
    EXPECT_EQ(button->GetForegroundColour(), accent ? *wxWHITE : wxColour(102, 102, 102)) << where;
    // The style word holds other flags too; the mask keeps just the border bits, so that they can
    // be compared for equality.
    EXPECT_EQ(button->GetWindowStyleFlag() & wxBORDER_MASK,
              accent ? wxBORDER_NONE : wxBORDER_SIMPLE)
        << where;
    EXPECT_EQ(button->GetBezelWidth(), 1) << where;
}

void ExpectItems(const wxSizer& sizer, const std::vector<Item>& items, const MessageTable& table,
                 const std::string& where) {
    const wxSizerItemList& children = sizer.GetChildren();
    // The loop indexes items by the child's position, so unequal lengths must stop here: a sizer
    // with more entries would read past the list.
    ASSERT_EQ(children.size(), items.size()) << where;
    std::size_t i = 0;
    for (const wxSizerItem* child : children) {
        const Item& item = items[i];
        // The increment comes after item is bound and makes reported numbers start at 1. Nested
        // rows append their own: the language choice on page 1 reports as "page 1, item 10, item
        // 2".
        const std::string at = where + ", item " + std::to_string(++i);
        EXPECT_EQ(child->GetProportion(), item.proportion) << at;
        EXPECT_EQ(child->GetFlag(), item.flags) << at;
        EXPECT_EQ(child->GetBorder(), item.border) << at;
        const wxString label = item.key ? wxString::FromUTF8(Text(table, *item.key)) : wxString();
        switch (item.kind) {
            case Kind::Spacer:
                ASSERT_TRUE(child->IsSpacer()) << at << ": not a spacer";
                EXPECT_EQ(child->GetSpacer(), wxSize(item.size, item.size)) << at;
                break;
            case Kind::PageText: {
                auto* text = dynamic_cast<TransparentText*>(child->GetWindow());
                ASSERT_NE(text, nullptr) << at << ": not a transparent text";
                EXPECT_EQ(text->GetLabel(), label) << at;
                ExpectFont(text->GetFont(), item.size, wxFONTWEIGHT_LIGHT, at);
                EXPECT_EQ(text->GetForegroundColour(), *wxWHITE) << at;
                // Both styles must be set. wxALIGN_CENTER is itself two bits, horizontal and
                // vertical, and having just one of them fails the comparison.
                EXPECT_EQ(text->GetWindowStyleFlag() & (wxTRANSPARENT_WINDOW | wxALIGN_CENTER),
                          wxTRANSPARENT_WINDOW | wxALIGN_CENTER)
                    << at;
                break;
            }
            case Kind::AccentButton:
            case Kind::PlainButton:
                ExpectButton(child->GetWindow(), label, item.kind == Kind::AccentButton, at);
                break;
            case Kind::Filler: {
                wxWindow* window = child->GetWindow();
                ASSERT_NE(dynamic_cast<wxStaticText*>(window), nullptr) << at;
                // The cast above also accepts classes derived from wxStaticText, so this one rules
                // out a page text in the filler's place.
                EXPECT_EQ(dynamic_cast<TransparentText*>(window), nullptr) << at;
                EXPECT_EQ(window->GetLabel(), "    ") << at;
                EXPECT_EQ(window->GetBackgroundColour(), wxColour(85, 168, 222)) << at;
                break;
            }
            case Kind::LanguageChoice: {
                auto* choice = dynamic_cast<wxChoice*>(child->GetWindow());
                ASSERT_NE(choice, nullptr) << at;
                // Stops before the loop, which would index past kLanguageNames if the control
                // listed more entries.
                ASSERT_EQ(choice->GetCount(), kLanguageNames.size()) << at;
                for (unsigned n = 0; n < choice->GetCount(); ++n) {
                    EXPECT_EQ(choice->GetString(n), kLanguageNames[n]) << at;
                }
                break;
            }
            case Kind::Row: {
                // GetSizer gives null for a window or a spacer, so this one cast catches both a
                // wrong kind of entry and a sizer of another class.
                const auto* row = dynamic_cast<const wxBoxSizer*>(child->GetSizer());
                ASSERT_NE(row, nullptr) << at << ": not a row";
                EXPECT_EQ(row->GetOrientation(), wxHORIZONTAL) << at;
                ExpectItems(*row, item.row, table, at);
                break;
            }
        }
    }
}

class PageLayoutTest : public GuiTest {};

// One frame goes through the languages in turn, so a label left over from the previous language
// fails in the next pass.
TEST_F(PageLayoutTest, EveryPageHoldsItsItemsInOrderInEveryLanguage) {
    OpenFrame();
    for (const std::string& name : kLanguageNames) {
        frame->ChangeLangUI(name);
        const MessageTable& table = *LanguageForName(name).table;
        const auto pages = Pages(frame);
        // kPages has seven lists, so Pages may return at most seven windows.
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const auto* page = dynamic_cast<PageBase*>(pages[p]);
            ASSERT_NE(page, nullptr);
            // Ties the boxSizer field to the sizer wx really lays the page out with; otherwise the
            // walk could check one that has no effect.
            EXPECT_EQ(page->GetSizer(), page->boxSizer);
            EXPECT_EQ(page->boxSizer->GetOrientation(), wxVERTICAL);
            ExpectItems(*page->boxSizer, kPages[p], table,
                        name + ", page " + std::to_string(p + 1));
        }
    }
}

TEST_F(PageLayoutTest, TheGaugesStandOutsideTheSizersInTheirColours) {
    OpenFrame();
    const struct {
        ProgressGauge* gauge;
        PageBase* page;
        wxPoint position;
        wxColour bar, background, border;
        // Also names the case in the trace: true stands for page 4, false for page 2.
        bool percentage;
    } cases[] = {
        {frame->page2->checking_gauge,
         frame->page2,
         {147, 250},
         wxColour(0, 62, 126),
         wxColour(255, 255, 255),
         wxColour(128, 130, 133),
         false},
        {frame->page4->gauge,
         frame->page4,
         {147, 240},
         wxColour(237, 183, 30),
         wxColour(75, 157, 214),
         wxColour(137, 174, 220),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percentage ? "page 4" : "page 2");
        EXPECT_EQ(c.gauge->GetParent(), c.page);
        // The true makes the search descend into nested sizers, so null means the gauge is in none
        // of the page's rows either.
        EXPECT_EQ(c.page->boxSizer->GetItem(c.gauge, true), nullptr);
        EXPECT_EQ(c.gauge->GetPosition(), c.position);
        // Only the width is compared; the height is left open.
        EXPECT_EQ(c.gauge->GetSize().x, 320);
        EXPECT_EQ(c.gauge->GetBarColour(), c.bar);
        EXPECT_EQ(c.gauge->GetBackgroundColour(), c.background);
        EXPECT_EQ(c.gauge->GetBorderColour(), c.border);
        EXPECT_EQ(c.gauge->GetBorderPadding(), 1);
        EXPECT_EQ(c.gauge->ShowsPercentage(), c.percentage);
    }
    EXPECT_EQ(frame->page2->checking_gauge->GetRange(), 1000);
}

}  // namespace
