#pragma once
// Functions of the toolkit's GTK library that our windows need beyond what
// the toolkit offers. The program links that library through the toolkit,
// so they are looked up in the running program rather than built against
// its headers (which are not installed).
#include <dlfcn.h>

namespace platform::gui
{
// The function of that name, null when the library has none.
template <class Fn> Fn GtkFunction(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

// GdkRectangle's layout.
struct GtkRect
{
    int x = 0, y = 0, width = 0, height = 0;
};

// Whether the GObject instance is of the type that the named GTK function
// gives ("gtk_dialog_get_type"); false when either is missing.
inline bool GtkIsA(void* instance, const char* typeFunction)
{
    using TypeFn = unsigned long (*)();
    using IsAFn = int (*)(void*, unsigned long);
    static const auto isA = GtkFunction<IsAFn>("g_type_check_instance_is_a");
    const auto type = GtkFunction<TypeFn>(typeFunction);
    return instance && isA && type && isA(instance, type());
}
} // namespace platform::gui
