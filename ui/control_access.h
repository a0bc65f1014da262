// Hands the pages' owner-drawn controls to the platform's accessibility interface, with one
// source per platform: on GTK an ATK object of our own for the control's widget, on Windows a
// wxAccessible. The controls tell it when their name or value changes.
#pragma once

#include <wx/window.h>

#include "accessible_control.h"

// Once, right after `window` is created; `control` is the same object and outlives nothing of
// the window.
void MakeAccessible(wxWindow* window, AccessibleControl* control);

// Raise the platform's name-change, description-change and value-change events, when an
// assistive program has asked for the control. A screen reader speaks a new description of the
// control that has the focus, which is how a status line that changes reaches the user.
void AnnounceNameChange(wxWindow* window);
void AnnounceDescriptionChange(wxWindow* window);
void AnnounceValueChange(wxWindow* window);

// The name of a native control that shows no label of its own.
void SetAccessibleName(wxWindow* window, const wxString& name);
