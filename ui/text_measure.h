// Measuring a label as the pages' controls draw it, through a graphics context, without a
// device context of a window: one measuring context serves every control while wx runs.
#pragma once

#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

// UI thread. The size of `text` drawn on one line in `font`, spaces included.
wxSize MeasureText(const wxString& text, const wxFont& font);
