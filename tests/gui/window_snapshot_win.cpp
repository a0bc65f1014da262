#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>

#include "window_snapshot.h"

// On Windows the screen DC reads what the screen shows at the moment it is asked.
wxImage Snapshot(wxWindow* window) {
    window->Refresh();
    window->Update();
    wxYield();
    const wxPoint at = window->ClientToScreen(wxPoint(0, 0));
    const wxSize size = window->GetClientSize();
    wxBitmap bitmap(size);
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &screen, at.x, at.y);
    }
    return bitmap.ConvertToImage();
}
