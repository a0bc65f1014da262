/*
 * Draws the gauge and tells assistive programs when its percentage moves. The bar, the printed
 * percentage and the announcements all rest on Share, so they agree on what counts as empty or
 * full. SetRange and SetValue change only the numbers; the picture follows at the next paint,
 * which Redraw forces at once.
 */
#include "progress_gauge.h"

#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>

#include <algorithm>

#include "control_access.h"

namespace {

constexpr int kDefaultHeight = 24;
constexpr int kDefaultWidth = 320;

// The value's share of the range, clamped to [0, 1]; a range of 0 or less counts as empty.
double Share(std::int64_t value, std::int64_t range) {
    if (range <= 0 || value <= 0) {
        return 0.0;
    }
    // Divided as doubles, since whole numbers would give 0 for any value below the range. 150 of
    // 100 is held at 1.0.
    return std::min(1.0, static_cast<double>(value) / static_cast<double>(range));
}

}  // namespace

ProgressGauge::ProgressGauge(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxControl(parent, id, pos, size, style | wxBORDER_NONE) {
    // wxAutoBufferedPaintDC in OnPaint requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Fills in a size left at -1 from DoGetBestClientSize: a height of -1 becomes 24 DIPs.
    SetInitialSize(size);
    Bind(wxEVT_PAINT, &ProgressGauge::OnPaint, this);
    MakeAccessible(this, this);
}

void ProgressGauge::SetRange(std::int64_t range) {
    const int before = Percentage();
    m_range = range;
    AnnounceIfChanged(before);
}

void ProgressGauge::SetValue(std::int64_t value) {
    const int before = Percentage();
    m_value = value;
    AnnounceIfChanged(before);
}

void ProgressGauge::AnnounceIfChanged(int before) {
    // Compares whole percentages, so many small steps stay silent: with a range of 1000, going
    // from 451 to 459 is 45 both times.
    if (!m_busy && Percentage() != before) {
        AnnounceValueChange(this);
    }
}

void ProgressGauge::Redraw() {
    Refresh();
    Update();
}

int ProgressGauge::Percentage() const {
    // The cast cuts off the fraction: 999 of 1000 shows 99, not 100.
    return static_cast<int>(Share(m_value, m_range) * 100);
}

wxSize ProgressGauge::DoGetBestClientSize() const {
    return FromDIP(wxSize(kDefaultWidth, kDefaultHeight));
}

void ProgressGauge::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC paintDc(this);
    wxGCDC dc(paintDc);
    const wxRect area(GetClientSize());

    dc.SetPen(wxPen(m_borderColour, FromDIP(1)));
    dc.SetBrush(GetBackgroundColour());
    dc.DrawRectangle(area);

    // Leaves room for the border and the gap on each side. With a gap of 1 at 100 % scale, a gauge
    // 320 wide has 316 for the bar, and half the range fills 158.
    const wxRect inner = wxRect(area).Deflate(FromDIP(1 + m_gap));
    const int barWidth = static_cast<int>(inner.width * Share(m_value, m_range));
    if (barWidth > 0 && inner.height > 0) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(m_barColour);
        dc.DrawRectangle(inner.x, inner.y, barWidth, inner.height);
    }

    if (m_showPercentage) {
        dc.SetFont(wxFont(wxFontInfo(10).FaceName("Arial")));
        const wxString text = wxString::Format("%d%%", Percentage());
        const wxSize extent = dc.GetTextExtent(text);
        const wxPoint at((area.width - extent.x) / 2, (area.height - extent.y) / 2);
        if (m_textOverBar == m_textOverBackground) {
            dc.SetTextForeground(m_textOverBar);
            dc.DrawText(text, at);
        } else {
            // Each part of the text in the colour that stands apart from what lies under it.
            const int split = inner.x + barWidth;
            // The same text is drawn twice at the same place, first cut off right of the bar's
            // end, then left of it.
            dc.SetClippingRegion(0, 0, split, area.height);
            dc.SetTextForeground(m_textOverBar);
            dc.DrawText(text, at);
            // Removed before the next one is set, because wxDC intersects a new clipping region
            // with the one in force.
            dc.DestroyClippingRegion();
            dc.SetClippingRegion(split, 0, area.width - split, area.height);
            dc.SetTextForeground(m_textOverBackground);
            dc.DrawText(text, at);
            dc.DestroyClippingRegion();
        }
    }
}
