#include "flat_button.h"

#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>

#include "control_access.h"
#include "text_measure.h"

namespace {

// Room between the bezel and the label, so a label without spaces does not touch the edge.
constexpr int kPadding = 4;

}  // namespace

FlatButton::FlatButton(wxWindow* parent, wxWindowID id, const wxString& label, long style) {
    Create(parent, id, label, style);
}

bool FlatButton::Create(wxWindow* parent, wxWindowID id, const wxString& label, long style) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // wxWANTS_CHARS: Enter reaches the button instead of the panel; Tab is handed back below.
    if (!wxControl::Create(parent, id, wxDefaultPosition, wxDefaultSize, style | wxWANTS_CHARS)) {
        return false;
    }
    // No SetInitialSize: the size in the default font, which the pages' buttons never keep,
    // would be measured for nothing; a sizer asks for the best size when it places the button.
    wxControl::SetLabel(label);

    Bind(wxEVT_PAINT, &FlatButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &FlatButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &FlatButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &FlatButton::OnLeftUp, this);
    Bind(wxEVT_MOTION, &FlatButton::OnMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &FlatButton::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &FlatButton::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &FlatButton::OnKeyUp, this);
    Bind(wxEVT_SET_FOCUS, &FlatButton::OnFocusChange, this);
    Bind(wxEVT_KILL_FOCUS, &FlatButton::OnFocusChange, this);
    MakeAccessible(this, this);
    return true;
}

void FlatButton::SetBezelWidth(int width) {
    m_bezelWidth = width;
    InvalidateBestSize();
    Refresh();
}

void FlatButton::SetLabel(const wxString& label) {
    wxControl::SetLabel(label);
    InvalidateBestSize();
    Refresh();
    AnnounceNameChange(this);
}

void FlatButton::SetStatus(const wxString& status) {
    const wxString spoken = SpokenText(status);
    if (spoken != m_status) {
        m_status = spoken;
        AnnounceDescriptionChange(this);
    }
}

void FlatButton::AccessibleAction() {
    // Dropped with the button should it go first.
    CallAfter([this] { Click(); });
}

void FlatButton::Refresh(bool eraseBackground, const wxRect* rect) {
    if (IsShownOnScreen()) {
        wxControl::Refresh(eraseBackground, rect);
    }
}

wxSize FlatButton::DoGetBestClientSize() const {
    const wxSize text = MeasureText(GetLabel(), GetFont());
    const int edge = 2 * FromDIP(m_bezelWidth + kPadding);
    return wxSize(text.x + edge, text.y + edge);
}

void FlatButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC paintDc(this);
    wxGCDC dc(paintDc);
    const wxRect area(GetClientSize());

    const wxColour face = GetBackgroundColour();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(m_pressed ? face.ChangeLightness(90) : face);
    dc.DrawRectangle(area);

    // The bezel: light above and left, dark below and right; swapped while pressed.
    const wxColour light = face.ChangeLightness(130);
    const wxColour dark = face.ChangeLightness(65);
    for (int i = 0; i < FromDIP(m_bezelWidth); ++i) {
        const int left = i, top = i;
        const int right = area.width - 1 - i, bottom = area.height - 1 - i;
        dc.SetPen(wxPen(m_pressed ? dark : light));
        dc.DrawLine(left, top, right, top);
        dc.DrawLine(left, top, left, bottom);
        dc.SetPen(wxPen(m_pressed ? light : dark));
        dc.DrawLine(left, bottom, right + 1, bottom);
        dc.DrawLine(right, top, right, bottom);
    }

    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    const wxSize text = dc.GetTextExtent(GetLabel());
    const int shift = m_pressed ? 1 : 0;
    dc.DrawText(GetLabel(), (area.width - text.x) / 2 + shift, (area.height - text.y) / 2 + shift);

    if (HasFocus()) {
        DrawFocusRing(dc, area);
    }
}

namespace {

// A solid frame `width` pixels wide just inside `area`.
void DrawFrame(wxDC& dc, const wxRect& area, int width, const wxColour& colour) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(colour);
    dc.DrawRectangle(area.x, area.y, area.width, width);
    dc.DrawRectangle(area.x, area.GetBottom() + 1 - width, area.width, width);
    dc.DrawRectangle(area.x, area.y + width, width, area.height - 2 * width);
    dc.DrawRectangle(area.GetRight() + 1 - width, area.y + width, width, area.height - 2 * width);
}

}  // namespace

// Around the whole edge, solid: its outer half borders on the page, its inner half on the
// face. No one colour stands apart from both the accent face and the page's dark blue, so the
// outer half is light and the inner half dark.
void FlatButton::DrawFocusRing(wxDC& dc, const wxRect& area) const {
    const int half = FromDIP(kFocusRingWidth / 2);
    DrawFrame(dc, area, half, m_focusRingOuter);
    DrawFrame(dc, wxRect(area).Deflate(half), half, m_focusRingInner);
}

void FlatButton::SetPressed(bool pressed) {
    if (pressed != m_pressed) {
        m_pressed = pressed;
        Refresh();
    }
}

void FlatButton::Click() {
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}

void FlatButton::OnLeftDown(wxMouseEvent&) {
    SetFocus();
    if (!HasCapture()) {
        CaptureMouse();
    }
    SetPressed(true);
}

void FlatButton::OnLeftUp(wxMouseEvent& event) {
    if (!HasCapture()) {
        return;
    }
    ReleaseMouse();
    const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
    SetPressed(false);
    if (inside) {
        Click();
    }
}

void FlatButton::OnMotion(wxMouseEvent& event) {
    // Like a native button: dragging off it while pressed lets it up, back on presses it again.
    if (HasCapture()) {
        SetPressed(wxRect(GetClientSize()).Contains(event.GetPosition()));
    }
}

void FlatButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    SetPressed(false);
}

namespace {

bool IsClickKey(int code) {
    return code == WXK_SPACE || code == WXK_RETURN || code == WXK_NUMPAD_ENTER;
}

}  // namespace

// A key clicks when it is let go, and only when it went down on this button: a key held
// down clicks once, and the key that clicked START cannot go on to click whatever button
// of the next page takes the focus. Its auto-repeats are further presses while it is down,
// and change nothing; wxKeyEvent::IsAutoRepeat is not asked, since wxGTK 3.2 leaves it unset
// on some key events.
void FlatButton::OnKeyDown(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    if (IsClickKey(code)) {
        if (m_keyDown == 0) {
            m_keyDown = code;
            SetPressed(true);
        }
        return;
    }
    if (code == WXK_TAB) {
        Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                                   : wxNavigationKeyEvent::IsForward);
        return;
    }
    event.Skip();
}

void FlatButton::OnKeyUp(wxKeyEvent& event) {
    if (m_keyDown == 0 || event.GetKeyCode() != m_keyDown) {
        event.Skip();
        return;
    }
    m_keyDown = 0;
    SetPressed(false);
    Click();
}

void FlatButton::OnFocusChange(wxFocusEvent& event) {
    if (event.GetEventType() == wxEVT_KILL_FOCUS) {
        m_keyDown = 0;
        SetPressed(HasCapture());
    }
    Refresh();
    event.Skip();
}
