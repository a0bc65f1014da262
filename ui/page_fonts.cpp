/*
 * Makes each font at its first request and hands out references to the kept one, valid as long as
 * the PageFonts object lives.
 */
#include "page_fonts.h"

const wxFont& PageFonts::Text(int pointSize) {
    auto found = m_texts.find(pointSize);
    if (found == m_texts.end()) {
        found = m_texts
                    .emplace(pointSize, wxFont(pointSize, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                                               wxFONTWEIGHT_LIGHT, false, "Arial"))
                    .first;
    }
    // Adding another size does not move a map's entries, so references given out earlier stay
    // valid.
    return found->second;
}

const wxFont& PageFonts::Button() {
    if (!m_button) {
        m_button.emplace(13, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                         "Arial");
    }
    return *m_button;
}
