// A single-line text drawn straight onto its parent's picture, without a background.
//
// It derives from wxGenericStaticText, the static text wxWidgets draws itself: on wxGTK a
// wxStaticText is a native label that never receives wxEVT_PAINT, so its drawing could not be
// replaced. With wxTRANSPARENT_WINDOW the parent's picture shows through around the letters.
#pragma once

#include <wx/generic/stattextg.h>

#include "accessible_control.h"

class TransparentText : public wxGenericStaticText, public AccessibleControl {
  public:
    // Two-step creation: a font set before Create is the one the text is first sized in, so
    // it is sized once, at its creation, instead of again when its font arrives.
    TransparentText() = default;
    TransparentText(wxWindow* parent, wxWindowID id = wxID_ANY,
                    const wxString& label = wxEmptyString, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize,
                    long style = wxTRANSPARENT_WINDOW | wxALIGN_CENTER,
                    const wxString& name = "transparenttext");

    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& label = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxTRANSPARENT_WINDOW | wxALIGN_CENTER,
                const wxString& name = "transparenttext");

    // Before Create the font is only kept, for Create to size the text in.
    bool SetFont(const wxFont& font) override;

    // Nothing while the text is not on the screen: it is painted whole when it shows. Under
    // Windows every invalidation is a call to the window system, and the pages set each text's
    // label and size while nothing of the window shows yet.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
    void SetLabel(const wxString& label) override;

    AccessRole AccessibleRole() const override { return AccessRole::Label; }
    wxString AccessibleName() const override { return SpokenText(GetLabel()); }

  protected:
    // Measured as on_paint draws it, with a graphics context.
    wxSize DoGetBestClientSize() const override;

  private:
    void on_paint(wxPaintEvent& event);
    void on_size(wxSizeEvent& event);
};
