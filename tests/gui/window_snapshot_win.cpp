#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "window_snapshot.h"

// The window's own DC reads what the window shows at the moment it is asked.
wxImage Snapshot(wxWindow* window) {
    window->Refresh();
    window->Update();
    wxYield();
    const wxSize size = window->GetClientSize();
    wxBitmap bitmap(size);
    {
        wxClientDC shown(window);
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &shown, 0, 0);
    }
    return bitmap.ConvertToImage();
}
