#include <windows.h>
// After windows.h.
#include <commctrl.h>

#include "system_contrast.h"

namespace {

// wx handles WM_SETTINGCHANGE itself and raises no event for it: the window's procedure is
// subclassed to hear of it first, then everything goes on to wx as before.
LRESULT CALLBACK SettingChangeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR data) {
    if (message == WM_SETTINGCHANGE) {
        (*reinterpret_cast<std::function<void()>*>(data))();
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

bool SystemAsksHighContrast() {
    HIGHCONTRASTW setting{};
    setting.cbSize = sizeof(setting);
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(setting), &setting, 0) &&
           (setting.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

void WatchContrastSetting(wxWindow* window, std::function<void()> changed) {
    const HWND handle = static_cast<HWND>(window->GetHandle());
    auto* callback = new std::function<void()>(std::move(changed));
    SetWindowSubclass(handle, SettingChangeProc, 0, reinterpret_cast<DWORD_PTR>(callback));
    window->Bind(wxEVT_DESTROY, [window, handle, callback](wxWindowDestroyEvent& event) {
        if (event.GetWindow() == window) {
            RemoveWindowSubclass(handle, SettingChangeProc, 0);
            delete callback;
        }
        event.Skip();
    });
}
