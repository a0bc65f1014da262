// The pages' colours: the design's own, or the system's when the user has asked the system
// for high contrast (then the window's text and background, the highlight for accent buttons,
// the button face for plain ones, and no background picture).
#pragma once

#include <wx/colour.h>

#include <functional>

#include "system_contrast.h"

enum class LookRole { PageText, AccentButton, PlainButton };

struct LookColours {
    wxColour face;  // the control's background
    wxColour text;
};

struct GaugeColours {
    wxColour bar, background, border;
    wxColour textOverBar, textOverBackground;  // the percentage, where it lies over each
};

class PageLook {
  public:
    // `ask` tells whether the system asks for high contrast; asked now and at AskAgain.
    explicit PageLook(std::function<bool()> ask = SystemAsksHighContrast);

    bool HighContrast() const { return m_high; }
    // Asks the system again (after word that its setting may have changed); true when the
    // answer changed.
    bool AskAgain();
    // Replaces how the system is asked, for tests; takes effect at the next AskAgain.
    void SetQuery(std::function<bool()> ask) { m_ask = std::move(ask); }

    LookColours For(LookRole role) const;
    // `design`: a gauge's own colours, kept unless high contrast is asked for.
    GaugeColours Gauge(const GaugeColours& design) const;
    // The page behind everything, where no picture is drawn.
    wxColour PageBackground() const;
    // The focus ring's outer half (against the page) and inner half (against the face).
    LookColours FocusRing(LookRole role) const;

  private:
    std::function<bool()> m_ask;
    bool m_high;
};
