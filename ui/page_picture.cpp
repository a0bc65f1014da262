#include "page_picture.h"

const wxBitmap& PagePicture::Get(const std::string& file) {
    if (!m_bitmap) {
        m_bitmap.emplace();
        m_bitmap->LoadFile(wxString::FromUTF8(file), wxBITMAP_TYPE_JPEG);
    }
    return *m_bitmap;
}
