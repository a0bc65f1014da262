/*
 * Keeps the decoded picture apart from the bitmap drawn, so a new size needs no second decoding.
 */
#include "page_picture.h"

const wxBitmap& PagePicture::Get(const std::string& file, const wxSize& size) {
    if (!m_image) {
        m_image.emplace();
        m_image->LoadFile(wxString::FromUTF8(file), wxBITMAP_TYPE_JPEG);
    }
    if (!m_image->IsOk() || (m_bitmap.IsOk() && m_bitmap.GetSize() == size)) {
        return m_bitmap;
    }
    // Scaled from the decoded original, not the last bitmap, so repeated size changes do not add
    // up their losses.
    m_bitmap = m_image->GetSize() == size
                   ? wxBitmap(*m_image)
                   : wxBitmap(m_image->Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH));
    return m_bitmap;
}
