#include "window_snapshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/app.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// The position of a colour channel's lowest bit in a pixel, from its mask.
int Shift(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

wxImage Snapshot(wxWindow* window) {
    window->Refresh();
    window->Update();
    // GTK paints at its frame clock's pace, not at once: give it a few frames.
    for (int i = 0; i < 10; ++i) {
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const wxPoint at = window->GetScreenPosition();
    const wxSize size = window->GetClientSize();
    wxImage image(size);
    // Read back from the X server itself: wxScreenDC on GTK 3 may hand out an old copy.
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        return image;
    }
    std::unique_ptr<XImage, ImageDestroyer> pixels(
        XGetImage(display.get(), DefaultRootWindow(display.get()), at.x, at.y, size.x, size.y,
                  AllPlanes, ZPixmap));
    if (!pixels) {
        return image;
    }
    const int red = Shift(pixels->red_mask), green = Shift(pixels->green_mask),
              blue = Shift(pixels->blue_mask);
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            const unsigned long p = XGetPixel(pixels.get(), x, y);
            image.SetRGB(x, y, (p & pixels->red_mask) >> red, (p & pixels->green_mask) >> green,
                         (p & pixels->blue_mask) >> blue);
        }
    }
    return image;
}
