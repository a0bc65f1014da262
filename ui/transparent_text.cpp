#include "transparent_text.h"

#include <wx/dcclient.h>
#include <wx/dcgraph.h>

#include "text_measure.h"

TransparentText::TransparentText(wxWindow* parent, wxWindowID id, const wxString& label,
                                 const wxPoint& pos, const wxSize& size, long style,
                                 const wxString& name) {
    // Created here rather than by the base's constructor, so that this class's
    // DoGetBestClientSize answers the base's Create. What Create would measure is a size in
    // the default font, which a page text never shows: measured, it cost as much as the
    // text's real size, and the first one also the default font's loading.
    Create(parent, id, label, pos, size, style, name);
    m_created = true;
    InvalidateBestSize();
    Bind(wxEVT_PAINT, &TransparentText::on_paint, this);
    // Nothing is erased, so the parent's picture stays beneath the letters.
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_SIZE, &TransparentText::on_size, this);
}

wxSize TransparentText::DoGetBestClientSize() const {
    if (!m_created) {
        return wxSize();
    }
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
