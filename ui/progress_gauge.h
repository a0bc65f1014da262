// The owner-drawn progress gauge of the pages: a background in the background colour, a
// border, and a bar whose length is the value's share of the range, a gap inside the border;
// optionally the value as a percentage. Setting the range or value does not redraw: callers
// decide when (Redraw).
#pragma once

#include <wx/control.h>
#include <wx/gauge.h>

#include <cstdint>

#include "accessible_control.h"

class ProgressGauge : public wxControl, public AccessibleControl {
  public:
    ProgressGauge(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                  long style = wxGA_HORIZONTAL);

    void SetBarColour(const wxColour& colour) { m_barColour = colour; }
    const wxColour& GetBarColour() const { return m_barColour; }
    void SetBorderColour(const wxColour& colour) { m_borderColour = colour; }
    const wxColour& GetBorderColour() const { return m_borderColour; }
    void SetBorderPadding(int gap) { m_gap = gap; }
    int GetBorderPadding() const { return m_gap; }
    void ShowPercentage(bool show) { m_showPercentage = show; }
    // The percentage's colour where it lies over the bar and over the background.
    void SetPercentageColours(const wxColour& overBar, const wxColour& overBackground) {
        m_textOverBar = overBar;
        m_textOverBackground = overBackground;
    }
    bool ShowsPercentage() const { return m_showPercentage; }

    // Both tell an assistive program when the percentage changes.
    void SetRange(std::int64_t range);
    std::int64_t GetRange() const { return m_range; }
    void SetValue(std::int64_t value);
    std::int64_t GetValue() const { return m_value; }

    // Repaints now, not at the next idle time.
    void Redraw();

    // The share of the range the value stands for, 0 to 100, as drawn.
    int Percentage() const;

    // A gauge only shows; the keyboard passes it by.
    bool AcceptsFocus() const override { return false; }

    // What a screen reader calls the gauge; it shows no text of its own that could name it.
    void SetAccessibleName(const wxString& name) { m_accessibleName = name; }
    // A gauge whose bar only shows that something goes on, with no share of any whole: a
    // screen reader is told it is busy and is never given a value.
    void SetBusy(bool busy) { m_busy = busy; }

    AccessRole AccessibleRole() const override {
        return m_busy ? AccessRole::BusyIndicator : AccessRole::ProgressBar;
    }
    wxString AccessibleName() const override { return m_accessibleName; }
    int AccessiblePercentage() const override { return m_busy ? 0 : Percentage(); }

  protected:
    wxSize DoGetBestClientSize() const override;

  private:
    void OnPaint(wxPaintEvent& event);
    void AnnounceIfChanged(int before);

    wxColour m_barColour = *wxBLUE;
    wxColour m_borderColour = *wxBLACK;
    int m_gap = 1;
    bool m_showPercentage = false;
    wxColour m_textOverBar = *wxWHITE;
    wxColour m_textOverBackground = *wxWHITE;
    wxString m_accessibleName;
    bool m_busy = false;
    std::int64_t m_range = 100;
    std::int64_t m_value = 0;
};
