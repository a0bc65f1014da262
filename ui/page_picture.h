// The pages' background picture, decoded once for the whole window: every page, also the
// pages a language change builds anew, draws the same bitmap.
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>

#include <optional>
#include <string>

class PagePicture {
  public:
    // UI thread. The picture in `file` (a JPEG), decoded at the first call, at `size`: as it
    // is when that is its own size, else scaled once with a high-quality filter (a screen of
    // another DPI) and kept until another size is asked for. One that cannot be read gives an
    // invalid bitmap, now and at every later call, and is not tried again.
    const wxBitmap& Get(const std::string& file, const wxSize& size);

  private:
    std::optional<wxImage> m_image;
    wxBitmap m_bitmap;
};
