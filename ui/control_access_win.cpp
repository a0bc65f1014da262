// Windows: a wxAccessible for each owner-drawn control, which wx hands to MSAA (and UI
// Automation's MSAA proxy) when the window is asked for its object. What it leaves
// unanswered, the place on the screen and the parent among them, Windows' standard object
// for the window answers.
#include <wx/access.h>

#include "control_access.h"

namespace {

class ControlAccessible : public wxAccessible {
  public:
    ControlAccessible(wxWindow* window, AccessibleControl* control)
        : wxAccessible(window), m_control(control) {}

    wxAccStatus GetName(int childId, wxString* name) override {
        if (childId != wxACC_SELF) {
            return wxACC_NOT_IMPLEMENTED;
        }
        *name = m_control->AccessibleName();
        return wxACC_OK;
    }

    wxAccStatus GetRole(int childId, wxAccRole* role) override {
        if (childId != wxACC_SELF) {
            return wxACC_NOT_IMPLEMENTED;
        }
        switch (m_control->AccessibleRole()) {
            case AccessRole::PushButton:
                *role = wxROLE_SYSTEM_PUSHBUTTON;
                break;
            case AccessRole::Label:
                *role = wxROLE_SYSTEM_STATICTEXT;
                break;
            case AccessRole::ProgressBar:
            case AccessRole::BusyIndicator:
                *role = wxROLE_SYSTEM_PROGRESSBAR;
                break;
            case AccessRole::Page:
                *role = wxROLE_SYSTEM_PANE;
                break;
        }
        return wxACC_OK;
    }

    wxAccStatus GetDescription(int childId, wxString* description) override {
        if (childId != wxACC_SELF) {
            return wxACC_NOT_IMPLEMENTED;
        }
        *description = m_control->AccessibleDescription();
        return description->empty() ? wxACC_FALSE : wxACC_OK;
    }

    // A busy gauge has no value to give: it tells only that it is busy (GetState).
    wxAccStatus GetValue(int childId, wxString* value) override {
        if (childId != wxACC_SELF || m_control->AccessibleRole() != AccessRole::ProgressBar) {
            return wxACC_NOT_IMPLEMENTED;
        }
        *value = wxString::Format("%d%%", m_control->AccessiblePercentage());
        return wxACC_OK;
    }

    // Only a button takes the keyboard; texts and gauges never claim they could.
    wxAccStatus GetState(int childId, long* state) override {
        if (childId != wxACC_SELF || IsPage()) {
            return wxACC_NOT_IMPLEMENTED;
        }
        wxWindow* window = GetWindow();
        *state = 0;
        if (!window->IsShownOnScreen()) {
            *state |= wxACC_STATE_SYSTEM_INVISIBLE;
        }
        if (m_control->AccessibleRole() == AccessRole::PushButton) {
            *state |= wxACC_STATE_SYSTEM_FOCUSABLE;
            if (window->HasFocus()) {
                *state |= wxACC_STATE_SYSTEM_FOCUSED;
            }
        } else {
            *state |= wxACC_STATE_SYSTEM_READONLY;
        }
        if (m_control->AccessibleRole() == AccessRole::BusyIndicator) {
            *state |= wxACC_STATE_SYSTEM_BUSY;
        }
        return wxACC_OK;
    }

    wxAccStatus GetDefaultAction(int childId, wxString* action) override {
        if (childId != wxACC_SELF || m_control->AccessibleRole() != AccessRole::PushButton) {
            return wxACC_NOT_IMPLEMENTED;
        }
        *action = "Press";
        return wxACC_OK;
    }

    wxAccStatus DoDefaultAction(int childId) override {
        if (childId != wxACC_SELF || m_control->AccessibleRole() != AccessRole::PushButton) {
            return wxACC_NOT_IMPLEMENTED;
        }
        m_control->AccessibleAction();
        return wxACC_OK;
    }

    // A control has no parts of its own: Windows' object for the window has no children
    // either. A page's children are its controls' windows, which Windows' object lists.
    wxAccStatus GetChildCount(int* count) override {
        if (IsPage()) {
            return wxACC_NOT_IMPLEMENTED;
        }
        *count = 0;
        return wxACC_OK;
    }

  private:
    bool IsPage() const { return m_control->AccessibleRole() == AccessRole::Page; }

    AccessibleControl* const m_control;
};

void Notify(int event, wxWindow* window) {
    if (window->GetAccessible()) {
        wxAccessible::NotifyEvent(event, window, wxOBJID_CLIENT, wxACC_SELF);
    }
}

// A native control keeps Windows' own answers; only its name is ours.
class NamedAccessible : public wxAccessible {
  public:
    NamedAccessible(wxWindow* window, const wxString& name) : wxAccessible(window), m_name(name) {}

    wxAccStatus GetName(int childId, wxString* name) override {
        if (childId != wxACC_SELF) {
            return wxACC_NOT_IMPLEMENTED;
        }
        *name = m_name;
        return wxACC_OK;
    }

  private:
    wxString m_name;
};

}  // namespace

void MakeAccessible(wxWindow* window, AccessibleControl* control) {
    window->SetAccessible(new ControlAccessible(window, control));
}

void AnnounceNameChange(wxWindow* window) {
    Notify(wxACC_EVENT_OBJECT_NAMECHANGE, window);
}

void AnnounceDescriptionChange(wxWindow* window) {
    Notify(wxACC_EVENT_OBJECT_DESCRIPTIONCHANGE, window);
}

void AnnounceValueChange(wxWindow* window) {
    Notify(wxACC_EVENT_OBJECT_VALUECHANGE, window);
}

void SetAccessibleName(wxWindow* window, const wxString& name) {
    window->SetAccessible(new NamedAccessible(window, name));
}
