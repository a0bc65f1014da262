/*
 * Builds the panel the pages stand on and records the texts, buttons, gauges, spacers and row
 * borders made through its helpers, together with the message key, role or unscaled size each came
 * from. Relabel, ApplyLook and OnDpiChanged walk these records to work out labels, colours and
 * sizes anew. The records hold plain pointers, so a recorded control or sizer item must live as
 * long as the page uses them.
 */
#include "page_base.h"

#include <wx/dcclient.h>

#include <optional>

#include "control_access.h"
#include "my_frame.h"
#include "spoken_page.h"

namespace {

const wxSize kPageSize(615, 460);
constexpr int kGaugeWidth = 320;

}  // namespace

PageBase::PageBase(MyFrame* frame, bool shown)
    : frame(frame), boxSizer(new wxBoxSizer(wxVERTICAL)) {
    // Hidden before it exists, not after: under Windows each window of a page shown and then
    // hidden was moved, sized and invalidated for nothing, every one a call to the window
    // system, which Wine turns into a round trip to its server.
    if (!shown) {
        Hide();
    }
    // The frame does the scaling because the page has no native window of its own before this
    // call.
    Create(frame, wxID_ANY, wxDefaultPosition, frame->FromDIP(kPageSize));
    Bind(wxEVT_ERASE_BACKGROUND, &PageBase::OnEraseBackground, this);
    Bind(wxEVT_DPI_CHANGED, &PageBase::OnDpiChanged, this);
    // From here the panel owns the sizer and deletes it with itself.
    SetSizer(boxSizer);
    MakeAccessible(this, this);
}

void PageBase::SetSpokenTexts(std::vector<TransparentText*> heading,
                              std::vector<std::vector<TransparentText*>> texts) {
    m_heading = std::move(heading);
    m_texts = std::move(texts);
}

namespace {

std::vector<wxString> ShownLines(const std::vector<TransparentText*>& lines) {
    std::vector<wxString> shown;
    for (const TransparentText* line : lines) {
        // Visibility is checked at each call, so a line hidden or shown later changes what is
        // spoken without another SetSpokenTexts.
        if (line->IsShown()) {
            shown.push_back(line->GetLabel());
        }
    }
    return shown;
}

}  // namespace

wxString PageBase::AccessibleName() const {
    return SpokenSentence(ShownLines(m_heading));
}

wxString PageBase::AccessibleDescription() const {
    std::vector<wxString> sentences;
    for (const auto& group : m_texts) {
        // A group whose lines are all hidden gives an empty sentence, which SpokenParagraph leaves
        // out.
        sentences.push_back(SpokenSentence(ShownLines(group)));
    }
    return SpokenParagraph(sentences);
}

void PageBase::AnnounceTexts() {
    AnnounceNameChange(this);
    AnnounceDescriptionChange(this);
}

void PageBase::Relabel() {
    for (const Labelled& l : m_labelled) {
        // Only the key is stored, so the text comes from whichever table the frame has active now.
        l.control->SetLabel(Label(l.key));
    }
    frame->boxSizer->Fit(this);
    // New labels have new widths; Fit lays the page out only when its size changes.
    Layout();
    AnnounceTexts();
}

wxString PageBase::Label(Msg key) const {
    return wxString::FromUTF8(Text(*frame->uni, key));
}

namespace {

// Before the control is made, so the colours are applied with its creation.
void Colour(wxWindow* control, LookRole role, const PageLook& look) {
    const LookColours colours = look.For(role);
    if (colours.face.IsOk()) {
        control->SetBackgroundColour(colours.face);
    }
    control->SetForegroundColour(colours.text);
    // The focus ring belongs to FlatButton alone; page texts pass through here without one.
    if (auto* button = dynamic_cast<FlatButton*>(control)) {
        const LookColours ring = look.FocusRing(role);
        button->SetFocusRingColours(ring.face, ring.text);
    }
}

// Starts from the gauge's own design each time, not from the colours it has now, so leaving high
// contrast brings the design back unchanged.
void Colour(ProgressGauge* gauge, const GaugeColours& design, const PageLook& look) {
    const GaugeColours colours = look.Gauge(design);
    gauge->SetBarColour(colours.bar);
    gauge->SetBackgroundColour(colours.background);
    gauge->SetBorderColour(colours.border);
    gauge->SetPercentageColours(colours.textOverBar, colours.textOverBackground);
}

}  // namespace

TransparentText* PageBase::MakePageText(Msg key, int pointSize) {
    // Font and colour first: the text is then measured once, in the font it shows.
    auto* text = new TransparentText;
    text->SetFont(frame->pageFonts.Text(pointSize));
    Colour(text, LookRole::PageText, frame->pageLook);
    // Recorded so that ApplyLook can colour the text again when the look changes.
    m_styled.push_back({text, LookRole::PageText});
    text->Create(this, wxID_ANY, Label(key));
    m_labelled.push_back({text, key});
    return text;
}

// As with the page text, font and colours are set on the bare object and Create comes after them.
// The role picks the colours, now and in ApplyLook.
FlatButton* PageBase::MakeButton(Msg key, LookRole role, long border) {
    auto* button = new FlatButton;
    button->SetFont(frame->pageFonts.Button());
    Colour(button, role, frame->pageLook);
    m_styled.push_back({button, role});
    button->SetBezelWidth(1);
    button->Create(this, wxID_ANY, Label(key), border);
    m_labelled.push_back({button, key});
    return button;
}

FlatButton* PageBase::MakeAccentButton(Msg key) {
    return MakeButton(key, LookRole::AccentButton, wxBORDER_NONE);
}

FlatButton* PageBase::MakePlainButton(Msg key) {
    return MakeButton(key, LookRole::PlainButton, wxBORDER_SIMPLE);
}

void PageBase::ApplyLook() {
    for (const Styled& s : m_styled) {
        Colour(s.control, s.role, frame->pageLook);
    }
    for (const DipGauge& g : m_gauges) {
        Colour(g.gauge, g.design, frame->pageLook);
    }
    Refresh();
}

ProgressGauge* PageBase::MakeGauge(const wxPoint& pos, const wxColour& bar,
                                   const wxColour& background, const wxColour& border) {
    // Width and position are scaled, but a height of -1 stays -1 and leaves the height to the
    // gauge's best size.
    auto* gauge = new ProgressGauge(this, wxID_ANY, FromDIP(pos), FromDIP(wxSize(kGaugeWidth, -1)));
    // Both percentage colours are white in the design, so the gauge draws its text in one pass;
    // high contrast may give two different ones.
    const GaugeColours design{bar, background, border, *wxWHITE, *wxWHITE};
    // The position is stored unscaled, as OnDpiChanged scales it again from the start.
    m_gauges.push_back({gauge, pos, design});
    Colour(gauge, design, frame->pageLook);
    gauge->SetBorderPadding(1);
    return gauge;
}

void PageBase::AddCentred(wxWindow* control) {
    boxSizer->Add(control, 0, wxALIGN_CENTER | wxALL, 0);
}

void PageBase::AddSpacer(int size) {
    const wxSize scaled = FromDIP(wxSize(size, size));
    // The sizer owns the item; the record keeps its pointer beside the unscaled size. A size of 10
    // takes 15 pixels at 150 % and is still stored as 10.
    m_spacers.push_back({boxSizer->Add(scaled.x, scaled.y, 0, 0, 0), size});
}

void PageBase::AddToRow(wxBoxSizer* row, wxWindow* control, int proportion, int flags, int border) {
    m_borders.push_back({row->Add(control, proportion, flags, FromDIP(border)), border});
}

// Windows sends the new DPI when the window moves to a screen of another scale; fonts, in
// points, follow by themselves.
void PageBase::OnDpiChanged(wxDPIChangedEvent& event) {
    // All sizes here are worked out from the DIP values, not from the current pixels, so repeated
    // moves between screens add up no rounding errors. At 200 % the page becomes 1230 x 920.
    SetSize(FromDIP(kPageSize));
    for (const DipSpacer& s : m_spacers) {
        s.item->AssignSpacer(FromDIP(wxSize(s.size, s.size)));
    }
    for (const DipBorder& b : m_borders) {
        b.item->SetBorder(FromDIP(b.border));
    }
    for (const DipGauge& g : m_gauges) {
        g.gauge->SetSize(wxRect(FromDIP(g.position), FromDIP(wxSize(kGaugeWidth, -1))));
        g.gauge->InvalidateBestSize();
    }
    // Needed after the loops: new spacer and border sizes move nothing until the sizer is laid out
    // again.
    Layout();
    // Lets other handlers of the event run too.
    event.Skip();
}

void PageBase::OnEraseBackground(wxEraseEvent& event) {
    wxDC* dc = event.GetDC();
    // Declared outside the block because dc points into it until the function ends.
    std::optional<wxClientDC> clientDc;
    if (!dc) {
        clientDc.emplace(this);
        // Limits the drawing to the box around the part that needs repainting.
        clientDc->SetClippingRegion(GetUpdateRegion().GetBox());
        dc = &*clientDc;
    }
    if (frame->pageLook.HighContrast()) {
        dc->SetBackground(frame->pageLook.PageBackground());
        dc->Clear();
        // No picture in high contrast: the texts then use the system's window colours, which are
        // meant to lie on this background.
        return;
    }
    // The picture is asked for at the page's scaled size, so it covers the page at any DPI.
    const wxBitmap& picture =
        frame->pagePicture.Get(frame->imgpath + "ota_bg.jpg", FromDIP(kPageSize));
    if (picture.IsOk()) {
        dc->DrawBitmap(picture, 0, 0, false);
    }
}
