/*
 * Sends the message synchronously: the window has handled it on return.
 */
#include <windows.h>

#include "contrast_setting.h"

void SendContrastSettingChange(wxWindow* topLevel) {
    SendMessageW(static_cast<HWND>(topLevel->GetHandle()), WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST,
                 0);
}
