/*
 * Joins page texts for screen readers: lines into a sentence with single spaces, then sentences
 * into a paragraph. Empty entries are dropped at both levels.
 */
#include "spoken_page.h"

#include "accessible_control.h"

wxString SpokenSentence(const std::vector<wxString>& lines) {
    wxString sentence;
    for (const wxString& line : lines) {
        const wxString spoken = SpokenText(line);
        if (spoken.empty()) {
            continue;
        }
        if (!sentence.empty()) {
            sentence += ' ';
        }
        sentence += spoken;
    }
    return sentence;
}

wxString SpokenParagraph(const std::vector<wxString>& sentences) {
    static const wxString kEndMarks = wxString::FromUTF8(".!?:\xE2\x80\xA6");
    wxString paragraph;
    for (const wxString& sentence : sentences) {
        if (sentence.empty()) {
            continue;
        }
        if (!paragraph.empty()) {
            paragraph += ' ';
        }
        paragraph += sentence;
        // Last() needs a non-empty string, which the check above ensures. "Ready" and "Done!"
        // become "Ready. Done!".
        if (kEndMarks.find(sentence.Last()) == wxString::npos) {
            paragraph += '.';
        }
    }
    return paragraph;
}
