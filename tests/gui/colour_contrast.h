// The contrast ratio between two colours as the web content accessibility guidelines define
// it: 1 for equal colours, 21 for black on white.
#pragma once

#include <wx/colour.h>

double RelativeLuminance(const wxColour& colour);
double ContrastRatio(const wxColour& a, const wxColour& b);
