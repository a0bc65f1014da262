#include "page_base.h"

#include <wx/dcclient.h>

#include <optional>

#include "my_frame.h"

namespace {

const wxColour kAccentFace("#EDB71E");
const wxColour kPlainText("#666666");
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
    Create(frame, wxID_ANY, wxDefaultPosition, frame->FromDIP(kPageSize));
    Bind(wxEVT_ERASE_BACKGROUND, &PageBase::OnEraseBackground, this);
    Bind(wxEVT_DPI_CHANGED, &PageBase::OnDpiChanged, this);
    SetSizer(boxSizer);
}

wxString PageBase::Label(Msg key) const {
    return wxString::FromUTF8(Text(*frame->uni, key));
}

TransparentText* PageBase::MakePageText(Msg key, int pointSize) {
    // Font and colour first: the text is then measured once, in the font it shows.
    auto* text = new TransparentText;
    text->SetFont(frame->pageFonts.Text(pointSize));
    text->SetForegroundColour(*wxWHITE);
    text->Create(this, wxID_ANY, Label(key));
    return text;
}

// Font and colours before the button is made, so they are applied with its creation.
FlatButton* PageBase::MakeAccentButton(Msg key) {
    auto* button = new FlatButton;
    button->SetFont(frame->pageFonts.Button());
    button->SetBackgroundColour(kAccentFace);
    button->SetForegroundColour(*wxWHITE);
    button->SetBezelWidth(1);
    button->Create(this, wxID_ANY, Label(key), wxBORDER_NONE);
    return button;
}

FlatButton* PageBase::MakePlainButton(Msg key) {
    auto* button = new FlatButton;
    button->SetFont(frame->pageFonts.Button());
    button->SetBackgroundColour(*wxWHITE);
    button->SetForegroundColour(kPlainText);
    button->SetBezelWidth(1);
    button->Create(this, wxID_ANY, Label(key), wxBORDER_SIMPLE);
    return button;
}

ProgressGauge* PageBase::MakeGauge(const wxPoint& pos, const wxColour& bar,
                                   const wxColour& background, const wxColour& border) {
    auto* gauge = new ProgressGauge(this, wxID_ANY, FromDIP(pos), FromDIP(wxSize(kGaugeWidth, -1)));
    m_gauges.push_back({gauge, pos});
    gauge->SetBarColour(bar);
    gauge->SetBackgroundColour(background);
    gauge->SetBorderColour(border);
    gauge->SetBorderPadding(1);
    return gauge;
}

void PageBase::AddCentred(wxWindow* control) {
    boxSizer->Add(control, 0, wxALIGN_CENTER | wxALL, 0);
}

void PageBase::AddSpacer(int size) {
    const wxSize scaled = FromDIP(wxSize(size, size));
    m_spacers.push_back({boxSizer->Add(scaled.x, scaled.y, 0, 0, 0), size});
}

void PageBase::AddToRow(wxBoxSizer* row, wxWindow* control, int proportion, int flags, int border) {
    m_borders.push_back({row->Add(control, proportion, flags, FromDIP(border)), border});
}

// Windows sends the new DPI when the window moves to a screen of another scale; fonts, in
// points, follow by themselves.
void PageBase::OnDpiChanged(wxDPIChangedEvent& event) {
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
    Layout();
    event.Skip();
}

void PageBase::OnEraseBackground(wxEraseEvent& event) {
    wxDC* dc = event.GetDC();
    std::optional<wxClientDC> clientDc;
    if (!dc) {
        clientDc.emplace(this);
        clientDc->SetClippingRegion(GetUpdateRegion().GetBox());
        dc = &*clientDc;
    }
    const wxBitmap& picture =
        frame->pagePicture.Get(frame->imgpath + "ota_bg.jpg", FromDIP(kPageSize));
    if (picture.IsOk()) {
        dc->DrawBitmap(picture, 0, 0, false);
    }
}
