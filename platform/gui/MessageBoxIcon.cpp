/*
 * Runs a message box with a themed sign by watching GTK's "show" signal for the length of the
 * modal run. ShowWithStatusIcon turns the style into an icon name and hooks the signal;
 * OnWidgetShown waits for the box's own widget among those shown and has AddImage insert the
 * picture once. If a GTK function or the icon is missing, the box still runs, without the sign.
 */
#include "platform/gui/MessageBoxIcon.h"

#include <wx/msgdlg.h>

#include "platform/MessageBox.h"
#include "platform/gui/GtkFunctions.h"

namespace platform::gui
{
namespace
{
struct PendingIcon
{
    wxMessageDialog* Box;
    const char* Name;
    bool Done = false;
};

// Puts the sign into the box; the box widget exists from its modal run on.
void AddImage(void* widget, const char* name)
{
    using ThemeFn = void* (*)();
    using HasIconFn = int (*)(void*, const char*);
    using NewImageFn = void* (*)(const char*, int);
    using ShowFn = void (*)(void*);
    using SetImageFn = void (*)(void*, void*);
    static const auto theme = GtkFunction<ThemeFn>("gtk_icon_theme_get_default");
    static const auto hasIcon = GtkFunction<HasIconFn>("gtk_icon_theme_has_icon");
    static const auto newImage = GtkFunction<NewImageFn>("gtk_image_new_from_icon_name");
    static const auto show = GtkFunction<ShowFn>("gtk_widget_show");
    static const auto setImage = GtkFunction<SetImageFn>("gtk_message_dialog_set_image");
    if (!theme || !hasIcon || !newImage || !show || !setImage || !theme() || !hasIcon(theme(), name))
        return;
    constexpr int kDialogIconSize = 6; // GTK_ICON_SIZE_DIALOG
    void* image = newImage(name, kDialogIconSize);
    // A new GTK widget starts hidden, so the image needs its own show.
    show(image);
    setImage(widget, image);
}

// Called by the library as any widget is shown: the box gets its sign as it
// appears, before it is first drawn.
int OnWidgetShown(void*, unsigned count, const void* values, void* data)
{
    using PeekFn = void* (*)(const void*);
    static const auto peek = GtkFunction<PeekFn>("g_value_peek_pointer");
    auto* pending = static_cast<PendingIcon*>(data);
    if (pending->Done || count == 0 || !peek)
        return 1;
    void* widget = pending->Box->GetHandle();
    // The first value of an emission is the widget that emitted it; others shown meanwhile, the
    // box's children included, do not match.
    if (widget && peek(values) == widget)
    {
        // Set before the image is added: showing the image emits "show" again, and that nested
        // call then returns at once.
        pending->Done = true;
        AddImage(widget, pending->Name);
    }
    return 1; // stays until the box has run
}
} // namespace

const char* StatusIconName(unsigned style)
{
    // The icon kind sits in bits 4 to 7, so the button bits drop out: 0x34 leaves 0x30, the
    // warning.
    switch (style & 0xF0)
    {
    case MB_ICONERROR:
        return "dialog-error";
    case MB_ICONWARNING:
        return "dialog-warning";
    case MB_ICONQUESTION:
        return "dialog-question";
    case MB_ICONINFORMATION:
        return "dialog-information";
    default:
        return nullptr;
    }
}

int ShowWithStatusIcon(wxMessageDialog& dlg, unsigned style)
{
    using TypeFn = unsigned long (*)();
    using LookupFn = unsigned (*)(const char*, unsigned long);
    using HookFn = int (*)(void*, unsigned, const void*, void*);
    using AddHookFn = unsigned long (*)(unsigned, unsigned, HookFn, void*, void (*)(void*));
    using RemoveHookFn = void (*)(unsigned, unsigned long);
    static const auto widgetType = GtkFunction<TypeFn>("gtk_widget_get_type");
    static const auto lookup = GtkFunction<LookupFn>("g_signal_lookup");
    static const auto addHook = GtkFunction<AddHookFn>("g_signal_add_emission_hook");
    static const auto removeHook = GtkFunction<RemoveHookFn>("g_signal_remove_emission_hook");
    const char* name = StatusIconName(style);
    if (!name || !widgetType || !lookup || !addHook || !removeHook)
        return dlg.ShowModal();
    PendingIcon pending{&dlg, name};
    const unsigned signal = lookup("show", widgetType());
    // Signal id 0 means the lookup failed, and hook id 0 that there is nothing to remove.
    const unsigned long hook = signal ? addHook(signal, 0, OnWidgetShown, &pending, nullptr) : 0;
    const int answer = dlg.ShowModal();
    // The hook sees every widget's "show" and holds the address of the local pending, so it must
    // go before this function returns.
    if (hook)
        removeHook(signal, hook);
    return answer;
}
} // namespace platform::gui
