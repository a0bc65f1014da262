// What a screen reader is told about an owner-drawn control of the pages, as its native twin
// would tell it: a push button named by its label with a click as its action, a label named by
// its text, a progress bar whose value is its percentage.
#pragma once

#include <wx/string.h>

enum class AccessRole { PushButton, Label, ProgressBar };

class AccessibleControl {
  public:
    virtual AccessRole AccessibleRole() const = 0;
    // What the control shows, without the spaces that pad a label.
    virtual wxString AccessibleName() const = 0;
    // A progress bar's percentage, 0 to 100; 0 for the others.
    virtual int AccessiblePercentage() const { return 0; }
    // A push button's click, made on the UI thread after the caller has returned: an
    // assistive program's request must not wait for the page the click shows.
    virtual void AccessibleAction() {}

  protected:
    ~AccessibleControl() = default;
};

// A label as a screen reader names it: the padding spaces trimmed from both ends.
inline wxString TrimmedLabel(const wxString& label) {
    return wxString(label).Trim(true).Trim(false);
}
