// The owner-drawn push button of the pages (the accent and the plain style): a flat face in
// its background colour, the label in its foreground colour and a bevelled edge. It takes
// focus, answers Space and Enter on their release, looks pressed while pressed and sends
// wxEVT_BUTTON when clicked.
#pragma once

#include <wx/control.h>

class FlatButton : public wxControl {
  public:
    // Two-step creation: a font and colours set before Create are applied with the window's
    // creation, once, instead of each to the made window (under GTK each of them restyles it).
    FlatButton() = default;
    FlatButton(wxWindow* parent, wxWindowID id, const wxString& label, long style);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label, long style);

    void SetBezelWidth(int width);
    int GetBezelWidth() const { return m_bezelWidth; }
    bool IsPressed() const { return m_pressed; }

    bool AcceptsFocus() const override { return true; }
    void SetLabel(const wxString& label) override;
    // Nothing while the button is not on the screen: it is painted whole when it shows, and
    // under Windows every invalidation is a call to the window system.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;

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

    void SetPressed(bool pressed);
    void Click();

    int m_bezelWidth = 1;
    bool m_pressed = false;
    int m_keyDown = 0;  // the key code of Space or Enter while it is held down on this button
};
