#include "page_look.h"

#include <wx/settings.h>

namespace {

const wxColour kAccentFace("#EDB71E");
const wxColour kPlainText("#666666");

wxColour System(wxSystemColour which) {
    return wxSystemSettings::GetColour(which);
}

}  // namespace

PageLook::PageLook(std::function<bool()> ask) : m_ask(std::move(ask)), m_high(m_ask()) {}

bool PageLook::AskAgain() {
    const bool before = m_high;
    m_high = m_ask();
    return m_high != before;
}

LookColours PageLook::For(LookRole role) const {
    switch (role) {
        case LookRole::PageText:
            return m_high
                       ? LookColours{System(wxSYS_COLOUR_WINDOW), System(wxSYS_COLOUR_WINDOWTEXT)}
                       : LookColours{wxNullColour, *wxWHITE};
        case LookRole::AccentButton:
            return m_high ? LookColours{System(wxSYS_COLOUR_HIGHLIGHT),
                                        System(wxSYS_COLOUR_HIGHLIGHTTEXT)}
                          : LookColours{kAccentFace, *wxWHITE};
        case LookRole::PlainButton:
            return m_high ? LookColours{System(wxSYS_COLOUR_BTNFACE), System(wxSYS_COLOUR_BTNTEXT)}
                          : LookColours{*wxWHITE, kPlainText};
    }
    return {};
}

GaugeColours PageLook::Gauge(const GaugeColours& design) const {
    if (!m_high) {
        return design;
    }
    return {System(wxSYS_COLOUR_HIGHLIGHT), System(wxSYS_COLOUR_WINDOW),
            System(wxSYS_COLOUR_WINDOWTEXT), System(wxSYS_COLOUR_HIGHLIGHTTEXT),
            System(wxSYS_COLOUR_WINDOWTEXT)};
}

wxColour PageLook::PageBackground() const {
    return System(wxSYS_COLOUR_WINDOW);
}

// The design's page is a dark blue that no one colour stands apart from together with the
// accent face: light outside, dark inside. With the system's colours, the page's text colour
// stands apart from the page and the face's text colour from the face.
LookColours PageLook::FocusRing(LookRole role) const {
    if (!m_high) {
        return {*wxWHITE, *wxBLACK};
    }
    return {System(wxSYS_COLOUR_WINDOWTEXT), For(role).text};
}
