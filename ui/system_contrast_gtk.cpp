/*
 * Judges contrast by the GTK theme's name and hears of changes through a signal on the shared
 * GtkSettings, which outlives the window, so the handler is disconnected when the window goes.
 */
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "system_contrast.h"

namespace {

// GTK's own high-contrast themes are "HighContrast" and "HighContrastInverse"; GTK_THEME
// overrides the theme setting without changing it.
bool IsHighContrastTheme(const char* name) {
    return name && std::strncmp(name, "HighContrast", std::strlen("HighContrast")) == 0;
}

void OnThemeChange(GObject*, GParamSpec*, gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
}

}  // namespace

bool SystemAsksHighContrast() {
    // An empty GTK_THEME counts as unset; otherwise it decides alone, so "Adwaita" here gives
    // false even if the setting names "HighContrast".
    if (const char* forced = std::getenv("GTK_THEME"); forced && *forced) {
        return IsHighContrastTheme(forced);
    }
    gchar* theme = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &theme, nullptr);
    const bool high = IsHighContrastTheme(theme);
    g_free(theme);
    return high;
}

void WatchContrastSetting(wxWindow* window, std::function<void()> changed) {
    auto* callback = new std::function<void()>(std::move(changed));
    GtkSettings* settings = gtk_settings_get_default();
    // The connection owns `callback`: disconnecting runs the lambda that deletes it.
    const gulong handler = g_signal_connect_data(
        settings, "notify::gtk-theme-name", G_CALLBACK(OnThemeChange), callback,
        [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        GConnectFlags(0));
    window->Bind(wxEVT_DESTROY, [window, settings, handler](wxWindowDestroyEvent& event) {
        // Destroy events of child windows propagate here too; without this test the first child
        // destroyed would end the watch.
        if (event.GetWindow() == window) {
            g_signal_handler_disconnect(settings, handler);
        }
        event.Skip();
    });
}
