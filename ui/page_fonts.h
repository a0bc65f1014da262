// The pages' fonts, made once for the whole window: every text of one size, and every button,
// shares one font, so the window system makes and matches each native font once.
#pragma once

#include <wx/font.h>

#include <map>
#include <optional>

class PageFonts {
  public:
    // UI thread. The page texts' light Arial in `pointSize`; the buttons' Arial.
    const wxFont& Text(int pointSize);
    const wxFont& Button();

  private:
    std::map<int, wxFont> m_texts;
    std::optional<wxFont> m_button;
};
