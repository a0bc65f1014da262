// Whether the user has asked the system for high contrast, and word when that may have
// changed; one source per platform: Windows' high-contrast setting (SPI_GETHIGHCONTRAST, and
// WM_SETTINGCHANGE while the program runs), on GTK a high-contrast theme.
#pragma once

#include <wx/window.h>

#include <functional>

bool SystemAsksHighContrast();

// Calls `changed` on the UI thread whenever the setting may have changed, while `window` lives.
void WatchContrastSetting(wxWindow* window, std::function<void()> changed);
