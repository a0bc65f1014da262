/*
 * Undoes the sRGB curve of each channel, weights the three into a luminance from 0 to 1, and
 * divides the lighter by the darker, so the order of the arguments does not matter.
 */
#include "colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double Linear(unsigned char channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(const wxColour& colour) {
    return 0.2126 * Linear(colour.Red()) + 0.7152 * Linear(colour.Green()) +
           0.0722 * Linear(colour.Blue());
}

double ContrastRatio(const wxColour& a, const wxColour& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // The added 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
