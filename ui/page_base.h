// What the seven wizard pages share: a 615 x 460 panel on the main window whose background is
// the picture "ota_bg.jpg", a vertical sizer, and the page text, button and gauge styles. Every
// size is in DIPs: at another DPI, also when the window moves to a screen of another DPI, the
// page, its spacers, borders and gauges take the size they have there.
#pragma once

#include <wx/panel.h>
#include <wx/sizer.h>

#include <vector>

#include "flat_button.h"
#include "message_tables.h"
#include "page_look.h"
#include "progress_gauge.h"
#include "transparent_text.h"

class MyFrame;

class PageBase : public wxPanel {
  public:
    // `shown` false makes the page hidden from the start: the window system then neither
    // places nor paints it, nor anything on it, until the page is first shown.
    PageBase(MyFrame* frame, bool shown);

    MyFrame* const frame;  // the main window, the page's parent
    wxBoxSizer* const boxSizer;

    // Gives every control the colours of the frame's look as it is now, and repaints.
    void ApplyLook();

  protected:
    // The control styles; every label comes from the main window's active table.
    TransparentText* MakePageText(Msg key, int pointSize);
    FlatButton* MakeAccentButton(Msg key);
    FlatButton* MakePlainButton(Msg key);
    FlatButton* MakeButton(Msg key, LookRole role, long border);
    // 320 pixels wide at `pos`, outside the sizer, with a 1-pixel gap inside the border.
    ProgressGauge* MakeGauge(const wxPoint& pos, const wxColour& bar, const wxColour& background,
                             const wxColour& border);

    // Into boxSizer: a control at its best size, centred; a square fixed spacer.
    void AddCentred(wxWindow* control);
    void AddSpacer(int size);
    // Into a row of boxSizer, with a border of `border` DIPs.
    void AddToRow(wxBoxSizer* row, wxWindow* control, int proportion, int flags, int border);

    wxString Label(Msg key) const;

  private:
    void OnEraseBackground(wxEraseEvent& event);
    void OnDpiChanged(wxDPIChangedEvent& event);

    // What is sized in DIPs, to size again at a new DPI.
    struct DipSpacer {
        wxSizerItem* item;
        int size;
    };
    struct DipBorder {
        wxSizerItem* item;
        int border;
    };
    struct DipGauge {
        ProgressGauge* gauge;
        wxPoint position;
        GaugeColours design;
    };
    struct Styled {
        wxWindow* control;
        LookRole role;
    };
    std::vector<Styled> m_styled;
    std::vector<DipSpacer> m_spacers;
    std::vector<DipBorder> m_borders;
    std::vector<DipGauge> m_gauges;
};
