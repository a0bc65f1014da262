/*
 * Acts on an X display as a user would and reads back what it shows. Windows are looked up by
 * title among the root's children, pixels are read from the root window, and pointer and key
 * events are injected through XTEST, over the one Xlib connection that the XScreen constructor
 * opens. Window areas, captures and clicks share root coordinates, so an area that was found can
 * be captured or clicked without conversion. The PNG writer needs no display: it packs an Image
 * with zlib and frames it in chunks. PrivateXServer starts Xvfb and supplies the display name to
 * connect to.
 */
#include "screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Memory that Xlib hands out must go back through XFree, not delete, so each unique_ptr over such
// memory needs this deleter.
template <typename T>
struct XDeleter {
    void operator()(T* p) const { XFree(p); }
};

// Returns an empty string when neither property can be read, which in FindWindows matches only an
// empty prefix.
std::string Title(Display* display, Window window) {
    // GTK names its windows in UTF-8 through _NET_WM_NAME; WM_NAME may be a lossy copy.
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length 1024 counts 32-bit units, so at most 4096 bytes of the title are read.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        // Owned before the type is checked, so that the data is also freed when the code falls
        // through to WM_NAME. With format 8 an item is one byte, which makes count the string's
        // length.
        std::unique_ptr<unsigned char, XDeleter<unsigned char>> owned(data);
        if (type == utf8 && format == 8) {
            return std::string(reinterpret_cast<char*>(data), count);
        }
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        std::unique_ptr<char, XDeleter<char>> owned(name);
        return name;
    }
    return {};
}

// Writes one PNG chunk: length, type, data, CRC. The length counts the data alone, while the CRC
// covers type and data, hence the joined string. Empty data is valid and gives length 0, as IEND
// needs.
void PutChunk(std::ofstream& out, const char* type, const std::string& data) {
    const auto be32 = [&out](std::uint32_t v) {
        // PNG numbers are big-endian whatever the host's order: 1024 is written as 00 00 04 00.
        const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                               static_cast<char>(v >> 8), static_cast<char>(v)};
        out.write(bytes, 4);
    };
    be32(static_cast<std::uint32_t>(data.size()));
    const std::string typed = type + data;
    out.write(typed.data(), static_cast<std::streamsize>(typed.size()));
    be32(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

}  // namespace

// Each row becomes a filter byte and three bytes per pixel, so a 1024x768 image gives 768 * 3073 =
// 2360064 bytes before compression. Throws std::runtime_error on failure.
void SavePng(const Image& image, const std::filesystem::path& file) {
    std::string raw;
    for (int y = 0; y < image.height(); ++y) {
        raw.push_back('\0');  // no filter
        for (int x = 0; x < image.width(); ++x) {
            const Rgb c = image.at(x, y);
            raw += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
        }
    }
    // Going in, size is the room available, here zlib's worst case; compress2 replaces it with the
    // length really used.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  6) != Z_OK) {
        throw std::runtime_error("cannot compress " + file.string());
    }
    // Without this the unused tail of the buffer would be written into IDAT.
    packed.resize(size);

    std::string header;
    for (const std::uint32_t v :
         {static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height())}) {
        header += {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                   static_cast<char>(v >> 8), static_cast<char>(v)};
    }
    header += {8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, no filter choice, no interlace
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write("\x89PNG\r\n\x1a\n", 8);
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", "");
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void XScreen::Closer::operator()(_XDisplay* d) const {
    XCloseDisplay(d);
}

XScreen::XScreen(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
    if (!m_display) {
        throw std::runtime_error("cannot open X display " + display);
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    // Checked up front because Click and PressReturn rely on XTEST. If this throws, m_display is
    // already constructed and closes the connection.
    if (!XTestQueryExtension(m_display.get(), &event, &error, &major, &minor)) {
        throw std::runtime_error("the X server " + display + " has no XTEST extension");
    }
}

// When several windows match, this is the lowest in the stack, not the one in front.
std::optional<TopWindow> XScreen::FindWindow(const std::string& prefix) {
    std::vector<TopWindow> windows = FindWindows(prefix);
    if (windows.empty()) {
        return std::nullopt;
    }
    return windows.front();
}

// Looks only at direct children of the root, not at windows nested inside them. A failed query
// gives an empty list, the same as no match.
std::vector<TopWindow> XScreen::FindWindows(const std::string& prefix) {
    Display* d = m_display.get();
    const Window root = DefaultRootWindow(d);
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<TopWindow> found;
    if (!XQueryTree(d, root, &rootReturn, &parent, &children, &count)) {
        return found;
    }
    std::unique_ptr<Window, XDeleter<Window>> owned(children);
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, children[i], &attributes) ||
            attributes.map_state != IsViewable) {
            continue;
        }
        const std::string title = Title(d, children[i]);
        // Searching backwards from position 0 can match only at the start, so this is a "begins
        // with" test.
        if (title.rfind(prefix, 0) != 0) {
            continue;
        }
        int x = 0;
        int y = 0;
        Window child = 0;
        // The attributes give a position relative to the parent and outside the border;
        // translating the window's own origin gives where its contents begin on the screen.
        XTranslateCoordinates(d, children[i], root, 0, 0, &x, &y, &child);
        found.push_back(TopWindow{children[i], title, {x, y, attributes.width, attributes.height}});
    }
    return found;
}

// The area must lie wholly on the screen: the X server answers with an error, not a clipped image,
// when it reaches outside.
Image XScreen::Capture(const Rect& area) {
    Display* d = m_display.get();
    XImage* raw =
        XGetImage(d, DefaultRootWindow(d), area.x, area.y, static_cast<unsigned>(area.width),
                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (!raw) {
        throw std::runtime_error("cannot read the screen");
    }
    // Counts the zero bits below a channel's mask: 0xff0000 gives 16. A zero mask gives 0 instead
    // of looping forever.
    const auto shift = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    const int rs = shift(raw->red_mask);
    const int gs = shift(raw->green_mask);
    const int bs = shift(raw->blue_mask);
    Image image(area.width, area.height);
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            // With masks 0xff0000, 0xff00 and 0xff, the pixel 0x123456 splits into 0x12, 0x34 and
            // 0x56. The casts keep 8 bits, enough for the 24-bit screen PrivateXServer asks for.
            const unsigned long p = XGetPixel(raw, x, y);
            image.set(x, y,
                      {static_cast<std::uint8_t>((p & raw->red_mask) >> rs),
                       static_cast<std::uint8_t>((p & raw->green_mask) >> gs),
                       static_cast<std::uint8_t>((p & raw->blue_mask) >> bs)});
        }
    }
    // An XImage has its own destroy call, which frees the pixel data along with the structure.
    XDestroyImage(raw);
    return image;
}

void XScreen::Click(int x, int y) {
    Display* d = m_display.get();
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    // XSync sends the queued request and waits until the server has handled it. Without it the
    // motion could sit in Xlib's buffer through the pause and arrive together with the press.
    XSync(d, False);
    // The control sees the pointer enter before the press, as with a real hand.
    std::this_thread::sleep_for(100ms);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(50ms);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

void XScreen::PressReturn(const TopWindow& window) {
    Display* d = m_display.get();
    // Without a window manager the keyboard goes where the program put its focus, or else to
    // the window under the pointer.
    XTestFakeMotionEvent(d, DefaultScreen(d), window.area.centreX(), window.area.centreY(),
                         CurrentTime);
    // If the window goes away, the focus falls back to whatever is under the pointer.
    XSetInputFocus(d, static_cast<Window>(window.id), RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(100ms);
    // XTEST takes keycodes, which depend on the server's keyboard map, so the keysym is looked up
    // on this display.
    const KeyCode key = XKeysymToKeycode(d, XK_Return);
    XTestFakeKeyEvent(d, key, True, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(50ms);
    XTestFakeKeyEvent(d, key, False, CurrentTime);
    XSync(d, False);
}

PrivateXServer::PrivateXServer(const std::filesystem::path& logFile)
    : m_xvfb({"/usr/bin/Xvfb",
              {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-nocursor"},
              {},
              "/",
              true,
              {},
              logFile}) {
    // With -displayfd 1 Xvfb picks a free number itself and prints it on standard output when it
    // is ready. Reading the line therefore both waits for the server and names it: "99" becomes
    // ":99".
    const std::optional<std::string> number = m_xvfb.ReadLine(std::chrono::seconds(20));
    if (!number || number->empty()) {
        throw std::runtime_error("Xvfb did not start; see " + logFile.string());
    }
    m_display = ":" + *number;
}
