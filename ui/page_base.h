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

// To assistive programs a page is a panel named by its heading and described by its other
// texts: a screen reader says both when the focus enters the page, before the focused control.
class PageBase : public wxPanel, public AccessibleControl {
  public:
    // `shown` false makes the page hidden from the start: the window system then neither
    // places nor paints it, nor anything on it, until the page is first shown.
    PageBase(MyFrame* frame, bool shown);

    MyFrame* const frame;  // the main window, the page's parent
    wxBoxSizer* const boxSizer;

    // Gives every control the colours of the frame's look as it is now, and repaints.
    void ApplyLook();

    // Gives every text and button the label of its message key in the frame's active table,
    // and lays the page out again. A page's own Relabel also puts back what it changes while
    // it is shown, so the page is as it was when it was built.
    virtual void Relabel();

    // Tells assistive programs that the page's name and description may have changed: they
    // keep what they read until told.
    void AnnounceTexts();

    AccessRole AccessibleRole() const override { return AccessRole::Page; }
    // The heading's lines, joined as one sentence; the shown ones only.
    wxString AccessibleName() const override;
    // The other texts: each group of lines one sentence, the shown ones only.
    wxString AccessibleDescription() const override;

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

    // What names the page and what describes it, to screen readers: the lines of the heading,
    // and the other texts, in groups of lines that make one sentence each.
    void SetSpokenTexts(std::vector<TransparentText*> heading,
                        std::vector<std::vector<TransparentText*>> texts);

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
    struct Labelled {
        wxControl* control;
        Msg key;
    };
    std::vector<Styled> m_styled;
    std::vector<Labelled> m_labelled;
    std::vector<TransparentText*> m_heading;
    std::vector<std::vector<TransparentText*>> m_texts;
    std::vector<DipSpacer> m_spacers;
    std::vector<DipBorder> m_borders;
    std::vector<DipGauge> m_gauges;
};
