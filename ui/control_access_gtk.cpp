// GTK: wxWidgets 3.2 for GTK has no wxAccessible, and every wx control is the same GTK widget
// type, whose ATK object takes a role and a name but offers no action, value or text. So the
// widget class's accessible factory is wrapped once: a widget that belongs to one of our
// controls gets an ATK object of our own type (a push button with a click action, a label with
// a text, a progress bar with a value), every other widget the object GTK would have made.
//
// A native GtkButton under the painted face was the other road; it would take the keyboard
// focus apart from the face that draws the focus and handles the keys, and a screen reader
// would then announce a widget other than the one that has the focus.
#include <atk/atk.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <wx/app.h>

#include "control_access.h"

namespace {

GQuark ControlQuark() {
    static const GQuark quark = g_quark_from_static_string("updater-accessible-control");
    return quark;
}

GQuark AccessibleQuark() {
    static const GQuark quark = g_quark_from_static_string("updater-accessible-object");
    return quark;
}

AccessibleControl* ControlOf(AtkObject* object) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    if (!widget) {
        return nullptr;
    }
    return static_cast<AccessibleControl*>(g_object_get_qdata(G_OBJECT(widget), ControlQuark()));
}

// The object keeps the name it last handed out: ATK's get_name returns a string it owns.
struct ControlAccessible {
    GtkWidgetAccessible parent;
    gchar* name;
};

struct ControlAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

GType ControlAccessibleType();
GType ButtonAccessibleType();
GType LabelAccessibleType();
GType ProgressAccessibleType();

ControlAccessible* AsControlAccessible(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, ControlAccessibleType(), ControlAccessible);
}

gpointer controlAccessibleParentClass = nullptr;

const gchar* GetName(AtkObject* object) {
    ControlAccessible* self = AsControlAccessible(object);
    g_free(self->name);
    self->name = nullptr;
    if (AccessibleControl* control = ControlOf(object)) {
        self->name = g_strdup(control->AccessibleName().utf8_str());
    }
    return self->name ? self->name : "";
}

// ATK's get_name and get_description return strings the object owns: each is kept with the
// object, under its own key, until it is asked for again.
const gchar* KeptString(AtkObject* object, const char* key, const wxString& text) {
    gchar* kept = g_strdup(text.utf8_str());
    g_object_set_data_full(G_OBJECT(object), key, kept, g_free);
    return kept;
}

const gchar* GetDescription(AtkObject* object) {
    AccessibleControl* control = ControlOf(object);
    return KeptString(object, "updater-description",
                      control ? control->AccessibleDescription() : wxString());
}

// Only a button takes the keyboard; texts and gauges never claim they could. A busy gauge says
// so, and that its progress cannot be told.
AtkStateSet* RefStateSet(AtkObject* object) {
    AtkStateSet* states = ATK_OBJECT_CLASS(controlAccessibleParentClass)->ref_state_set(object);
    AccessibleControl* control = ControlOf(object);
    if (control && control->AccessibleRole() != AccessRole::PushButton) {
        atk_state_set_remove_state(states, ATK_STATE_FOCUSABLE);
        atk_state_set_remove_state(states, ATK_STATE_FOCUSED);
    }
    if (control && control->AccessibleRole() == AccessRole::BusyIndicator) {
        atk_state_set_add_state(states, ATK_STATE_BUSY);
        atk_state_set_add_state(states, ATK_STATE_INDETERMINATE);
    }
    return states;
}

void Finalize(GObject* object) {
    g_free(AsControlAccessible(object)->name);
    G_OBJECT_CLASS(controlAccessibleParentClass)->finalize(object);
}

void ControlClassInit(gpointer klass, gpointer) {
    controlAccessibleParentClass = g_type_class_peek_parent(klass);
    ATK_OBJECT_CLASS(klass)->get_name = GetName;
    ATK_OBJECT_CLASS(klass)->get_description = GetDescription;
    ATK_OBJECT_CLASS(klass)->ref_state_set = RefStateSet;
    G_OBJECT_CLASS(klass)->finalize = Finalize;
}

GType ControlAccessibleType() {
    static const GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(ControlAccessibleClass);
        info.class_init = ControlClassInit;
        info.instance_size = sizeof(ControlAccessible);
        return g_type_register_static(GTK_TYPE_WIDGET_ACCESSIBLE, "UpdaterControlAccessible", &info,
                                      GTypeFlags(0));
    }();
    return type;
}

// A subtype of ControlAccessible that adds one interface.
GType SubtypeWith(const char* name, GType interface, GInterfaceInitFunc init) {
    GTypeInfo info{};
    info.class_size = sizeof(ControlAccessibleClass);
    info.instance_size = sizeof(ControlAccessible);
    const GType type = g_type_register_static(ControlAccessibleType(), name, &info, GTypeFlags(0));
    GInterfaceInfo interfaceInfo{};
    interfaceInfo.interface_init = init;
    g_type_add_interface_static(type, interface, &interfaceInfo);
    return type;
}

// The push button's one action, "click".
gboolean DoAction(AtkAction* action, gint index) {
    AccessibleControl* control = ControlOf(ATK_OBJECT(action));
    if (index != 0 || !control) {
        return FALSE;
    }
    control->AccessibleAction();
    return TRUE;
}

gint GetActionCount(AtkAction*) {
    return 1;
}

const gchar* GetActionName(AtkAction*, gint index) {
    return index == 0 ? "click" : nullptr;
}

void ActionInit(gpointer iface, gpointer) {
    auto* action = static_cast<AtkActionIface*>(iface);
    action->do_action = DoAction;
    action->get_n_actions = GetActionCount;
    action->get_name = GetActionName;
    action->get_localized_name = GetActionName;
}

GType ButtonAccessibleType() {
    static const GType type = SubtypeWith("UpdaterButtonAccessible", ATK_TYPE_ACTION, ActionInit);
    return type;
}

// The label's text: its name, read by character offsets.
gchar* LabelText(AtkText* text) {
    AccessibleControl* control = ControlOf(ATK_OBJECT(text));
    return g_strdup(control ? static_cast<const char*>(control->AccessibleName().utf8_str()) : "");
}

gint GetCharacterCount(AtkText* text) {
    gchar* whole = LabelText(text);
    const gint count = static_cast<gint>(g_utf8_strlen(whole, -1));
    g_free(whole);
    return count;
}

gchar* GetText(AtkText* text, gint start, gint end) {
    gchar* whole = LabelText(text);
    const glong count = g_utf8_strlen(whole, -1);
    if (end < 0 || end > count) {
        end = static_cast<gint>(count);
    }
    start = CLAMP(start, 0, end);
    gchar* part = g_utf8_substring(whole, start, end);
    g_free(whole);
    return part;
}

gunichar GetCharacterAtOffset(AtkText* text, gint offset) {
    gchar* whole = LabelText(text);
    gunichar character = 0;
    if (offset >= 0 && offset < g_utf8_strlen(whole, -1)) {
        character = g_utf8_get_char(g_utf8_offset_to_pointer(whole, offset));
    }
    g_free(whole);
    return character;
}

gint GetCaretOffset(AtkText*) {
    return -1;
}

void TextInit(gpointer iface, gpointer) {
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = GetText;
    text->get_character_count = GetCharacterCount;
    text->get_character_at_offset = GetCharacterAtOffset;
    text->get_caret_offset = GetCaretOffset;
}

GType LabelAccessibleType() {
    static const GType type = SubtypeWith("UpdaterLabelAccessible", ATK_TYPE_TEXT, TextInit);
    return type;
}

double Percentage(AtkValue* value) {
    AccessibleControl* control = ControlOf(ATK_OBJECT(value));
    return control ? control->AccessiblePercentage() : 0;
}

void SetDouble(GValue* value, double number) {
    g_value_init(value, G_TYPE_DOUBLE);
    g_value_set_double(value, number);
}

void GetCurrentValue(AtkValue* value, GValue* out) {
    SetDouble(out, Percentage(value));
}

void GetMinimumValue(AtkValue*, GValue* out) {
    SetDouble(out, 0);
}

void GetMaximumValue(AtkValue*, GValue* out) {
    SetDouble(out, 100);
}

void GetValueAndText(AtkValue* value, gdouble* number, gchar** text) {
    const double percentage = Percentage(value);
    if (number) {
        *number = percentage;
    }
    if (text) {
        *text = g_strdup_printf("%d%%", static_cast<int>(percentage));
    }
}

AtkRange* GetRange(AtkValue*) {
    return atk_range_new(0, 100, nullptr);
}

void ValueInit(gpointer iface, gpointer) {
    auto* value = static_cast<AtkValueIface*>(iface);
    value->get_current_value = GetCurrentValue;
    value->get_minimum_value = GetMinimumValue;
    value->get_maximum_value = GetMaximumValue;
    value->get_value_and_text = GetValueAndText;
    value->get_range = GetRange;
}

GType ProgressAccessibleType() {
    static const GType type = SubtypeWith("UpdaterProgressAccessible", ATK_TYPE_VALUE, ValueInit);
    return type;
}

// A page is a container: its object keeps GTK's answers for its children, and adds the page's
// name and description.
const gchar* GetPageName(AtkObject* object) {
    AccessibleControl* control = ControlOf(object);
    return KeptString(object, "updater-name", control ? control->AccessibleName() : wxString());
}

void PageClassInit(gpointer klass, gpointer) {
    ATK_OBJECT_CLASS(klass)->get_name = GetPageName;
    ATK_OBJECT_CLASS(klass)->get_description = GetDescription;
}

GType PageAccessibleType() {
    static const GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(GtkContainerAccessibleClass);
        info.class_init = PageClassInit;
        info.instance_size = sizeof(GtkContainerAccessible);
        return g_type_register_static(GTK_TYPE_CONTAINER_ACCESSIBLE, "UpdaterPageAccessible", &info,
                                      GTypeFlags(0));
    }();
    return type;
}

AtkObject* (*widgetGetAccessible)(GtkWidget*) = nullptr;

void ForgetAccessible(gpointer object) {
    gtk_accessible_set_widget(GTK_ACCESSIBLE(object), nullptr);
    g_object_unref(object);
}

// In place of the widget class's own: our object for our controls' widgets, made when first
// asked for and kept with the widget.
AtkObject* GetAccessible(GtkWidget* widget) {
    auto* control =
        static_cast<AccessibleControl*>(g_object_get_qdata(G_OBJECT(widget), ControlQuark()));
    if (!control) {
        return widgetGetAccessible(widget);
    }
    if (auto* made =
            static_cast<AtkObject*>(g_object_get_qdata(G_OBJECT(widget), AccessibleQuark()))) {
        return made;
    }
    GType type = ButtonAccessibleType();
    AtkRole role = ATK_ROLE_PUSH_BUTTON;
    switch (control->AccessibleRole()) {
        case AccessRole::PushButton:
            break;
        case AccessRole::Label:
            type = LabelAccessibleType();
            role = ATK_ROLE_LABEL;
            break;
        case AccessRole::ProgressBar:
            type = ProgressAccessibleType();
            role = ATK_ROLE_PROGRESS_BAR;
            break;
        case AccessRole::BusyIndicator:
            // A progress bar without the value interface: nothing to read but that it is busy.
            type = ControlAccessibleType();
            role = ATK_ROLE_PROGRESS_BAR;
            break;
        case AccessRole::Page:
            type = PageAccessibleType();
            role = ATK_ROLE_PANEL;
            break;
    }
    auto* object = ATK_OBJECT(g_object_new(type, "widget", widget, nullptr));
    atk_object_initialize(object, widget);
    atk_object_set_role(object, role);
    g_object_set_qdata_full(G_OBJECT(widget), AccessibleQuark(), object, ForgetAccessible);
    return object;
}

// The wx window goes before its widget is finalized: from here on the object answers as a
// defunct one.
void OnWidgetDestroy(GtkWidget* widget, gpointer) {
    g_object_set_qdata(G_OBJECT(widget), ControlQuark(), nullptr);
    g_object_set_qdata(G_OBJECT(widget), AccessibleQuark(), nullptr);
}

AtkObject* MadeAccessible(wxWindow* window) {
    GtkWidget* widget = window->GetHandle();
    return widget ? static_cast<AtkObject*>(g_object_get_qdata(G_OBJECT(widget), AccessibleQuark()))
                  : nullptr;
}

}  // namespace

void MakeAccessible(wxWindow* window, AccessibleControl* control) {
    GtkWidget* widget = window->GetHandle();
    GtkWidgetClass* widgetClass = GTK_WIDGET_GET_CLASS(widget);
    if (widgetClass->get_accessible != GetAccessible) {
        // Every wx control shares this class, so this happens once.
        widgetGetAccessible = widgetClass->get_accessible;
        widgetClass->get_accessible = GetAccessible;
    }
    g_object_set_qdata(G_OBJECT(widget), ControlQuark(), control);
    g_signal_connect(widget, "destroy", G_CALLBACK(OnWidgetDestroy), nullptr);
}

void AnnounceNameChange(wxWindow* window) {
    if (AtkObject* object = MadeAccessible(window)) {
        g_object_notify(G_OBJECT(object), "accessible-name");
    }
}

void AnnounceDescriptionChange(wxWindow* window) {
    if (AtkObject* object = MadeAccessible(window)) {
        g_object_notify(G_OBJECT(object), "accessible-description");
    }
}

void AnnounceValueChange(wxWindow* window) {
    if (AtkObject* object = MadeAccessible(window)) {
        g_object_notify(G_OBJECT(object), "accessible-value");
    }
}

void SetAccessibleName(wxWindow* window, const wxString& name) {
    atk_object_set_name(gtk_widget_get_accessible(window->GetHandle()), name.utf8_str());
}
