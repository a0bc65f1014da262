// Tells which of the seven pages a picture of the window shows, and where its buttons are, from
// what is drawn alone: the accent buttons' gold, the plain button's white face, the two gauges'
// borders, and the lines of white text above the buttons.
#pragma once

#include <string>
#include <vector>

#include "screen.h"

struct PageView {
    std::vector<Rect> accentButtons;  // left to right, top to bottom
    std::vector<Rect> plainButtons;
    bool checkingGauge = false;   // page 2's
    bool downloadGauge = false;   // page 4's
    std::vector<Rect> textLines;  // above the first button, top to bottom
    int page = 0;                 // 1 to 7, or 0 when the picture fits none

    std::string Describe() const;
};

PageView ReadPage(const Image& window);

// Whether the page's background picture is drawn: it is blue across the band above the texts,
// where the bare panel would be grey.
bool ShowsBackgroundPicture(const Image& window);
