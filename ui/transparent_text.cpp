#include "transparent_text.h"

#include <wx/dcclient.h>
#include <wx/dcgraph.h>

#include "control_access.h"
#include "text_measure.h"

TransparentText::TransparentText(wxWindow* parent, wxWindowID id, const wxString& label,
                                 const wxPoint& pos, const wxSize& size, long style,
                                 const wxString& name) {
    // Created here rather than by the base's constructor, so that this class's
    // DoGetBestClientSize answers the base's Create.
    Create(parent, id, label, pos, size, style, name);
}

bool TransparentText::Create(wxWindow* parent, wxWindowID id, const wxString& label,
                             const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name) {
    if (!wxGenericStaticText::Create(parent, id, label, pos, size, style, name)) {
        return false;
    }
    Bind(wxEVT_PAINT, &TransparentText::on_paint, this);
    // Nothing is erased, so the parent's picture stays beneath the letters.
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_SIZE, &TransparentText::on_size, this);
    MakeAccessible(this, this);
    return true;
}

bool TransparentText::SetFont(const wxFont& font) {
    // The static text's own SetFont would size a window that does not exist yet.
    if (!GetHandle()) {
        return wxControl::SetFont(font);
    }
    return wxGenericStaticText::SetFont(font);
}

void TransparentText::Refresh(bool eraseBackground, const wxRect* rect) {
    if (IsShownOnScreen()) {
        wxGenericStaticText::Refresh(eraseBackground, rect);
    }
}

void TransparentText::SetLabel(const wxString& label) {
    wxGenericStaticText::SetLabel(label);
    AnnounceNameChange(this);
}

wxSize TransparentText::DoGetBestClientSize() const {
    return MeasureText(GetLabel(), GetFont());
}

void TransparentText::on_paint(wxPaintEvent&) {
    wxPaintDC paintDc(this);
    wxGCDC dc(paintDc);
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    dc.DrawText(GetLabel(), 0, 0);
}

void TransparentText::on_size(wxSizeEvent& event) {
    Refresh();
    event.Skip();
}
