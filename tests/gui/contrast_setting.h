// Tells the window that the system's contrast setting may have changed, as the system does:
// WM_SETTINGCHANGE on Windows, a change of GTK's theme setting.
#pragma once

#include <wx/window.h>

void SendContrastSettingChange(wxWindow* topLevel);
