#include "transparent_text.h"

#include <wx/dcclient.h>
#include <wx/dcgraph.h>

TransparentText::TransparentText(wxWindow* parent, wxWindowID id, const wxString& label,
                                 const wxPoint& pos, const wxSize& size, long style,
                                 const wxString& name)
    : wxGenericStaticText(parent, id, label, pos, size, style, name) {
    Bind(wxEVT_PAINT, &TransparentText::on_paint, this);
    // Nothing is erased, so the parent's picture stays beneath the letters.
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_SIZE, &TransparentText::on_size, this);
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
