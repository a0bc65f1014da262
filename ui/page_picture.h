// The pages' background picture, decoded once for the whole window: every page, also the
// pages a language change builds anew, draws the same bitmap.
#pragma once

#include <wx/bitmap.h>

#include <optional>
#include <string>

class PagePicture {
  public:
    // UI thread. The picture in `file` (a JPEG), decoded at the first call; one that cannot be
    // read gives an invalid bitmap, now and at every later call, and is not tried again.
    const wxBitmap& Get(const std::string& file);

  private:
    std::optional<wxBitmap> m_bitmap;
};
