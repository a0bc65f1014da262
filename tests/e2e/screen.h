// What a person does with the window, done through the X server: look at the screen, find a
// window by its title, click somewhere. PrivateXServer gives a test a screen of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Pixels as the screen shows them, row by row.
class Image {
  public:
    Image(int width, int height) : m_width(width), m_height(height), m_pixels(width * height) {}

    int width() const { return m_width; }
    int height() const { return m_height; }
    Rgb at(int x, int y) const { return m_pixels[y * m_width + x]; }
    void set(int x, int y, Rgb c) { m_pixels[y * m_width + x] = c; }

  private:
    int m_width;
    int m_height;
    std::vector<Rgb> m_pixels;
};

// Writes `image` as an 8-bit RGB PNG file.
void SavePng(const Image& image, const std::filesystem::path& file);

struct _XDisplay;  // Xlib's, kept out of this header with its macros

struct TopWindow {
    unsigned long id;  // the X window
    std::string title;
    Rect area;  // on the screen
};

class XScreen {
  public:
    explicit XScreen(const std::string& display);  // throws when it cannot connect

    // The first shown top-level window whose title begins with `prefix`.
    std::optional<TopWindow> FindWindow(const std::string& prefix);
    // Every one of them, the lowest in the stack first.
    std::vector<TopWindow> FindWindows(const std::string& prefix);
    Image Capture(const Rect& area);
    // Moves the pointer there, presses and releases the first button, as a hand would.
    void Click(int x, int y);
    // Gives `window` the keyboard and presses and releases Return, as a hand would to accept a
    // box.
    void PressReturn(const TopWindow& window);

  private:
    struct Closer {
        void operator()(_XDisplay* d) const;
    };
    std::unique_ptr<_XDisplay, Closer> m_display;
};

// An Xvfb server on a display number that was free, for as long as this object lives.
class PrivateXServer {
  public:
    explicit PrivateXServer(const std::filesystem::path& logFile);
    const std::string& display() const { return m_display; }

  private:
    ChildProcess m_xvfb;
    std::string m_display;
};
