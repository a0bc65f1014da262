#include "accessible_control.h"

#include <wx/wxcrt.h>

wxString SpokenText(const wxString& label) {
    wxString spoken;
    spoken.reserve(label.length());
    bool inSpace = false;
    for (const wxUniChar c : label) {
        if (wxIsspace(c)) {
            inSpace = !spoken.empty();
            continue;
        }
        if (inSpace) {
            spoken += ' ';
            inSpace = false;
        }
        spoken += c;
    }
    return spoken;
}
