/*
 * Turns a picture of the window into a PageView by matching colours. ReadPage finds the gauges
 * first, because the gold and white searches leave out whatever touches a gauge, then the buttons,
 * then the white text above the topmost control. Classify turns those findings into a page number.
 * Regions does the pixel work for gauges and buttons, while TextLines scans the rows itself.
 * Limits multiplied by Scale follow the window's DPI; bare numbers are plain pixels.
 */
#include "page_reader.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace {

// These colours are compared exactly, so pixels blended at an edge match none of them and split or
// trim the regions found.
constexpr Rgb kAccent{0xED, 0xB7, 0x1E};
constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};
constexpr Rgb kCheckingGaugeBorder{0x80, 0x82, 0x85};
constexpr Rgb kDownloadGaugeBorder{0x89, 0xAE, 0xDC};

struct Region {
    Rect box;
    // Counts the matching pixels, not the box's area: a hollow frame has a large box and few
    // pixels.
    int pixels = 0;
};

// Bounding boxes of the 4-connected regions of pixels that `match`.
std::vector<Region> Regions(const Image& image, const std::function<bool(Rgb)>& match) {
    const int w = image.width();
    const int h = image.height();
    std::vector<char> seen(static_cast<std::size_t>(w) * h, 0);
    std::vector<Region> regions;
    // An explicit stack instead of recursion, since a region may hold as many pixels as the
    // picture.
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (seen[y * w + x] || !match(image.at(x, y))) {
                continue;
            }
            int left = x, top = y, right = x, bottom = y, count = 0;
            stack.assign(1, {x, y});
            seen[y * w + x] = 1;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                ++count;
                left = std::min(left, px);
                right = std::max(right, px);
                top = std::min(top, py);
                bottom = std::max(bottom, py);
                const int next[4][2] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
                for (const auto& [nx, ny] : next) {
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && !seen[ny * w + nx] &&
                        match(image.at(nx, ny))) {
                        // Marked when pushed, not when popped, so a pixel reached from two
                        // neighbours is stacked and counted once.
                        seen[ny * w + nx] = 1;
                        stack.push_back({nx, ny});
                    }
                }
            }
            // Here right and bottom are the last matching pixels, hence the + 1: columns 3 to 5
            // make a width of 3.
            regions.push_back({{left, top, right - left + 1, bottom - top + 1}, count});
        }
    }
    return regions;
}

// True when the gap between the boxes is smaller than `margin` on both axes. With margin 3, a box
// whose right() is 10 is near one starting at 12 (12 - 3 < 10) but not one starting at 13.
bool Near(const Rect& a, const Rect& b, int margin) {
    return a.x - margin < b.right() && b.x - margin < a.right() && a.y - margin < b.bottom() &&
           b.y - margin < a.bottom();
}

Rect Union(const Rect& a, const Rect& b) {
    const int x = std::min(a.x, b.x);
    const int y = std::min(a.y, b.y);
    return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

// A button's face is cut into pieces by its label and its focus mark: one box per button.
std::vector<Rect> Merged(std::vector<Rect> boxes) {
    // Starts over after each union, because the grown box may now reach boxes that were too far
    // away before. Each round that merges removes one box, so the loop ends.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < boxes.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < boxes.size() && !merged; ++j) {
                if (Near(boxes[i], boxes[j], 3)) {
                    boxes[i] = Union(boxes[i], boxes[j]);
                    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
        }
    }
    std::sort(boxes.begin(), boxes.end(), [](const Rect& a, const Rect& b) {
        // Tops up to 5 pixels apart are ordered by x: boxes with tops at 400 and 403 come out left
        // to right.
        return std::abs(a.y - b.y) > 5 ? a.y < b.y : a.x < b.x;
    });
    return boxes;
}

// The window's scale against its size at 96 DPI, 615 pixels wide: sizes are in DIPs.
double Scale(const Image& window) {
    // A window 1230 pixels wide gives 2.0.
    return window.width() / 615.0;
}

// A gauge: a border of its own colour around a bar of about 320 DIPs.
std::vector<Rect> Gauges(const Image& image, Rgb border) {
    const double scale = Scale(image);
    std::vector<Rect> gauges;
    for (const Region& r : Regions(image, [border](Rgb c) { return c == border; })) {
        // At scale 1.5 the width must lie between 450 and 510 pixels. The minimum height and pixel
        // count drop single lines and fragments of the same colour.
        if (r.box.width >= 300 * scale && r.box.width <= 340 * scale && r.box.height >= 8 &&
            r.pixels >= 300) {
            gauges.push_back(r.box);
        }
    }
    return gauges;
}

// Touching or partly overlapping is enough: with margin 1, `inner` need not lie within the other
// box.
bool Inside(const Rect& inner, const std::vector<Rect>& outers) {
    return std::any_of(outers.begin(), outers.end(),
                       [&](const Rect& o) { return Near(inner, o, 1); });
}

// Bands of rows holding white text, found outside every control.
std::vector<Rect> TextLines(const Image& image, int below, const std::vector<Rect>& controls) {
    // Looser than kWhite, so that slightly blended letter strokes count as well.
    const auto white = [](Rgb c) { return c.r >= 235 && c.g >= 235 && c.b >= 235; };
    std::vector<Rect> lines;
    for (int y = 0; y < below; ++y) {
        int left = image.width();
        // Stays -1 when the row has no white pixel, which the test after the scan relies on.
        int right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (white(image.at(x, y)) && !Inside({x, y, 1, 1}, controls)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (right < 0) {
            continue;
        }
        // Rows a few pixels apart (the dot over an i) belong to the same line.
        if (!lines.empty() && y - lines.back().bottom() <= 3) {
            // bottom() is one past the last row, so the difference tested is the number of blank
            // rows: with the last row at 40, row 44 gives 3 and still joins.
            lines.back() = Union(lines.back(), {left, y, right - left + 1, 1});
        } else {
            lines.push_back({left, y, right - left + 1, 1});
        }
    }
    // Stray light pixels of the background are no line.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const Rect& r) { return r.height < 6 || r.width < 20; }),
                lines.end());
    return lines;
}

// Returns 0 for each combination it does not recognise. The text lines must run from top to
// bottom, as the gaps are taken between neighbours.
int Classify(const PageView& v, double scale) {
    // A single plain button without gold ones belongs to a gauge page, and the gauge's border
    // colour tells which. Both gauges or neither fit no page.
    if (v.plainButtons.size() == 1 && v.accentButtons.empty()) {
        if (v.checkingGauge && !v.downloadGauge) {
            return 2;
        }
        if (v.downloadGauge && !v.checkingGauge) {
            return 4;
        }
        return 0;
    }
    // From here on only gold buttons decide, so a leftover plain button or gauge rules out the
    // remaining pages.
    if (!v.plainButtons.empty() || v.checkingGauge || v.downloadGauge) {
        return 0;
    }
    // Two gold buttons count only side by side; stacked ones fall through to 0.
    if (v.accentButtons.size() == 2 && std::abs(v.accentButtons[0].y - v.accentButtons[1].y) <= 5) {
        return 6;
    }
    if (v.accentButtons.size() != 1) {
        return 0;
    }
    // One gold button: the pages differ in their lines of text above it. Page 5 leaves a wide
    // gap (45 DIPs) between its two pairs of lines; page 3's gaps are 20 DIPs at most.
    int widestGap = 0;
    for (std::size_t i = 1; i < v.textLines.size(); ++i) {
        widestGap = std::max(widestGap, v.textLines[i].y - v.textLines[i - 1].bottom());
    }
    switch (v.textLines.size()) {
        case 2:
            return 7;
        case 3:
            return 1;
        case 4:
            // The limit sits between the two gaps: at scale 1.5 it is 54 pixels, against 67.5 for
            // page 5 and at most 30 for page 3.
            return widestGap >= 36 * scale ? 5 : 3;
        // Page 3 is accepted with four or five lines, so the gap matters only at four.
        case 5:
            return 3;
        default:
            return 0;
    }
}

}  // namespace

// Gives one line such as "page 0: accent [ 10,20 80x30 ]; plain [ ]; gauges; text lines [ ]", each
// box as x,y and size.
std::string PageView::Describe() const {
    std::ostringstream out;
    const auto boxes = [&out](const char* name, const std::vector<Rect>& rects) {
        out << name << " [";
        for (const Rect& r : rects) {
            out << " " << r.x << "," << r.y << " " << r.width << "x" << r.height;
        }
        out << " ]";
    };
    out << "page " << page << ": ";
    boxes("accent", accentButtons);
    out << "; ";
    boxes("plain", plainButtons);
    out << "; gauges" << (checkingGauge ? " checking" : "") << (downloadGauge ? " download" : "")
        << "; ";
    boxes("text lines", textLines);
    return out.str();
}

PageView ReadPage(const Image& window) {
    PageView view;
    const std::vector<Rect> checking = Gauges(window, kCheckingGaugeBorder);
    const std::vector<Rect> download = Gauges(window, kDownloadGaugeBorder);
    view.checkingGauge = !checking.empty();
    view.downloadGauge = !download.empty();
    std::vector<Rect> gauges = checking;
    gauges.insert(gauges.end(), download.begin(), download.end());

    // The download gauge's bar has the accent colour too.
    std::vector<Rect> gold;
    for (const Region& r : Regions(window, [](Rgb c) { return c == kAccent; })) {
        // Drops specks before merging, so that they cannot stretch a button's box.
        if (r.pixels >= 20 && !Inside(r.box, gauges)) {
            gold.push_back(r.box);
        }
    }
    for (const Rect& box : Merged(gold)) {
        // The size is tested after merging, because a single piece of a face may be smaller than
        // this.
        if (box.width >= 40 && box.height >= 15) {
            view.accentButtons.push_back(box);
        }
    }

    // A plain button's face is a solid white box; white letters are thin.
    for (const Region& r : Regions(window, [](Rgb c) { return c == kWhite; })) {
        const Rect& b = r.box;
        // The upper limits keep out large white areas. The region must also fill at least half its
        // box: a 100x30 box needs 1500 white pixels.
        if (b.width >= 40 && b.width <= 250 * Scale(window) && b.height >= 15 &&
            b.height <= 80 * Scale(window) && r.pixels * 2 >= b.width * b.height &&
            !Inside(b, gauges)) {
            view.plainButtons.push_back(b);
        }
    }

    std::vector<Rect> controls = gauges;
    controls.insert(controls.end(), view.accentButtons.begin(), view.accentButtons.end());
    controls.insert(controls.end(), view.plainButtons.begin(), view.plainButtons.end());
    // Without any control the text search runs almost to the bottom of the picture.
    int firstButton = window.height();
    for (const Rect& b : controls) {
        firstButton = std::min(firstButton, b.y);
    }
    view.textLines = TextLines(window, firstButton - 2, controls);
    view.page = Classify(view, Scale(window));
    return view;
}

bool ShowsBackgroundPicture(const Image& window) {
    int blue = 0;
    int looked = 0;
    // Samples a grid, rows 5 to 95, so the picture must be at least 96 pixels high. A width of 615
    // gives 19 rows of 61 samples, 1159 in all, of which more than 1043 must be blue.
    for (int y = 5; y < 100; y += 5) {
        for (int x = 5; x < window.width(); x += 10) {
            const Rgb c = window.at(x, y);
            // Grey has nearly equal channels and so fails the margin of 60.
            blue += c.b > c.r + 60 ? 1 : 0;
            ++looked;
        }
    }
    return blue > looked * 9 / 10;
}
