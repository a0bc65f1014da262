// The owner-drawn push button of the pages (the accent and the plain style): a flat face in
// its background colour, the label in its foreground colour and a bevelled edge. It takes
// focus, answers Space and Enter on their release, looks pressed while pressed and sends
// wxEVT_BUTTON when clicked.
#pragma once

#include <wx/control.h>
#include <wx/dc.h>

#include "accessible_control.h"

class FlatButton : public wxControl, public AccessibleControl {
  public:
    // Two-step creation: a font and colours set before Create are applied with the window's
    // creation, once, instead of each to the made window (under GTK each of them restyles it).
    FlatButton() = default;
    FlatButton(wxWindow* parent, wxWindowID id, const wxString& label, long style);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label, long style);

    void SetBezelWidth(int width);
    int GetBezelWidth() const { return m_bezelWidth; }
    bool IsPressed() const { return m_pressed; }
    // The ring drawn around the edge while the button has the keyboard focus, in DIPs: its
    // outer half against the page, its inner half against the face.
    static constexpr int kFocusRingWidth = 2;
    void SetFocusRingColours(const wxColour& outer, const wxColour& inner) {
        m_focusRingOuter = outer;
        m_focusRingInner = inner;
    }

    bool AcceptsFocus() const override { return true; }
    void SetLabel(const wxString& label) override;
    // Nothing while the button is not on the screen: it is painted whole when it shows, and
    // under Windows every invalidation is a call to the window system.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;

    // A status line of the page that goes with the button: a screen reader says it after the
    // button, and says it again whenever it changes while the button has the focus.
    void SetStatus(const wxString& status);

    AccessRole AccessibleRole() const override { return AccessRole::PushButton; }
    wxString AccessibleName() const override { return SpokenText(GetLabel()); }
    wxString AccessibleDescription() const override { return m_status; }
    void AccessibleAction() override;

  protected:
    wxSize DoGetBestClientSize() const override;

  private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnFocusChange(wxFocusEvent& event);

    void DrawFocusRing(wxDC& dc, const wxRect& area) const;
    void SetPressed(bool pressed);
    void Click();

    int m_bezelWidth = 1;
    wxColour m_focusRingOuter = *wxWHITE;
    wxColour m_focusRingInner = *wxBLACK;
    bool m_pressed = false;
    wxString m_status;
    int m_keyDown = 0;  // the key code of Space or Enter while it is held down on this button
};
