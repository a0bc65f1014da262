// What a screen reader is told about an owner-drawn control of the pages, as its native twin
// would tell it: a push button named by its label with a click as its action, a label named by
// its text, a progress bar whose value is its percentage (or, busy, none at all), and a page
// named by its heading and described by its other texts.
#pragma once

#include <wx/string.h>

enum class AccessRole { PushButton, Label, ProgressBar, BusyIndicator, Page };

class AccessibleControl {
  public:
    virtual AccessRole AccessibleRole() const = 0;
    // What the control shows, as it is spoken (SpokenText).
    virtual wxString AccessibleName() const = 0;
    // What a screen reader adds after the name: a page's texts below its heading, a button's
    // status line. Empty when there is nothing.
    virtual wxString AccessibleDescription() const { return wxString(); }
    // A progress bar's percentage, 0 to 100; 0 for the others.
    virtual int AccessiblePercentage() const { return 0; }
    // A push button's click, made on the UI thread after the caller has returned: an
    // assistive program's request must not wait for the page the click shows.
    virtual void AccessibleAction() {}

  protected:
    ~AccessibleControl() = default;
};

// A painted text as speech and braille take it: the pages' tables pad their texts with spaces,
// and a line joined from a padded text and a value holds inner runs of them ("Newest version
// is   1.0"), which a braille line would show and a synthesizer may read as pauses. Every run
// of white space becomes one space; none is left at either end.
wxString SpokenText(const wxString& label);
