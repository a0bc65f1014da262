// The pixels a window shows on the screen, for tests and the page screenshots.
#pragma once

#include <wx/image.h>
#include <wx/window.h>

// Waits until what is pending has been painted, then copies the window's client area as the X
// server shows it.
wxImage Snapshot(wxWindow* window);
