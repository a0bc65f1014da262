// How the lines of a page are joined for speech and braille: a page names itself by its
// heading and describes itself by its other texts, each of which may be spread over several
// padded lines.
#pragma once

#include <wx/string.h>

#include <vector>

// The lines as one sentence, each as SpokenText gives it, one space between them; lines with
// nothing to say (only spaces) are left out.
wxString SpokenSentence(const std::vector<wxString>& lines);

// The sentences, empty ones left out, each ended by a full stop unless it already ends in a
// mark of its own, so a synthesizer pauses between them.
wxString SpokenParagraph(const std::vector<wxString>& sentences);
