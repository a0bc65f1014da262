/*
 * Announces the theme name as changed while leaving its value alone.
 */
#include <gtk/gtk.h>

#include "contrast_setting.h"

void SendContrastSettingChange(wxWindow*) {
    g_object_notify(G_OBJECT(gtk_settings_get_default()), "gtk-theme-name");
}
