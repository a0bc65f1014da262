#include <windows.h>

#include <map>

#include "system_contrast.h"

namespace {

std::map<wxWindow*, std::function<void()>>& Watchers() {
    static std::map<wxWindow*, std::function<void()>> watchers;
    return watchers;
}

// Windows sends WM_SETTINGCHANGE to every top-level window when a setting changes; the
// program's own handling of the message goes on as before.
bool OnSettingChange(wxWindowMSW* window, WXUINT, WXWPARAM, WXLPARAM) {
    const auto found = Watchers().find(window);
    if (found != Watchers().end()) {
        found->second();
    }
    return false;
}

}  // namespace

bool SystemAsksHighContrast() {
    HIGHCONTRASTW setting{};
    setting.cbSize = sizeof(setting);
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(setting), &setting, 0) &&
           (setting.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

void WatchContrastSetting(wxWindow* window, std::function<void()> changed) {
    if (Watchers().empty()) {
        wxWindow::MSWRegisterMessageHandler(WM_SETTINGCHANGE, OnSettingChange);
    }
    Watchers()[window] = std::move(changed);
    window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
        if (event.GetWindow() == window) {
            Watchers().erase(window);
        }
        event.Skip();
    });
}
