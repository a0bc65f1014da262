// A single-line text drawn straight onto its parent's picture, without a background.
//
// It derives from wxGenericStaticText, the static text wxWidgets draws itself: on wxGTK a
// wxStaticText is a native label that never receives wxEVT_PAINT, so its drawing could not be
// replaced. With wxTRANSPARENT_WINDOW the parent's picture shows through around the letters.
#pragma once

#include <wx/generic/stattextg.h>

class TransparentText : public wxGenericStaticText {
  public:
    TransparentText(wxWindow* parent, wxWindowID id = wxID_ANY,
                    const wxString& label = wxEmptyString, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize,
                    long style = wxTRANSPARENT_WINDOW | wxALIGN_CENTER,
                    const wxString& name = "transparenttext");

  protected:
    // Measured as on_paint draws it, with a graphics context.
    wxSize DoGetBestClientSize() const override;

  private:
    // The size is measured, with the font and the label the text then has, when it is first
    // asked for after construction: by the change of font or label that auto-sizes it, or by
    // a sizer.
    bool m_created = false;

    void on_paint(wxPaintEvent& event);
    void on_size(wxSizeEvent& event);
};
