#include "platform/gui/MenuItemPictures.h"

#include <dlfcn.h>
#include <wx/menuitem.h>

namespace platform::gui
{
bool ShowMenuItemPicture([[maybe_unused]] wxMenuItem& item)
{
#ifdef __WXGTK__
    // Looked up in the toolkit the program already runs on, so no toolkit
    // library is linked here beside the one the class library brings.
    using AlwaysShowFn = void (*)(void* item, int always);
    static const auto alwaysShow =
        reinterpret_cast<AlwaysShowFn>(dlsym(RTLD_DEFAULT, "gtk_image_menu_item_set_always_show_image"));
    using IsImageItemFn = int (*)(void* instance, unsigned long type);
    using TypeFn = unsigned long (*)();
    static const auto imageItemType =
        reinterpret_cast<TypeFn>(dlsym(RTLD_DEFAULT, "gtk_image_menu_item_get_type"));
    static const auto isA =
        reinterpret_cast<IsImageItemFn>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    void* widget = item.GetMenuItem();
    if (!alwaysShow || !imageItemType || !isA || !widget || !isA(widget, imageItemType()))
        return false;
    alwaysShow(widget, 1);
    return true;
#else
    return false;
#endif
}
} // namespace platform::gui
