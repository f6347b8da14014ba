#pragma once
// The toolkit's system libraries (font configuration, GLib, GTK and friends)
// keep caches that they never free before the process ends. Under the leak
// checker of AddressSanitizer those show up as leaks of every window program,
// so each window executable names them once with this macro (at namespace
// scope in one source file). Leaks that start in our own code still show.
// Without the sanitizer the macro expands to nothing.

#if defined(__SANITIZE_ADDRESS__)
#define M4TR_HAS_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define M4TR_HAS_LEAK_CHECKER 1
#endif
#endif

#ifdef M4TR_HAS_LEAK_CHECKER
#define M4TR_TOOLKIT_LEAK_SUPPRESSIONS()                                                                     \
    extern "C" const char* __lsan_default_suppressions();                                                    \
    extern "C" const char* __lsan_default_suppressions()                                                     \
    {                                                                                                        \
        return "leak:libfontconfig.so\n"                                                                     \
               "leak:libfreetype.so\n"                                                                       \
               "leak:libglib-2.0.so\n"                                                                       \
               "leak:libgobject-2.0.so\n"                                                                    \
               "leak:libgio-2.0.so\n"                                                                        \
               "leak:libgtk-3.so\n"                                                                          \
               "leak:libgdk-3.so\n"                                                                          \
               "leak:libgdk_pixbuf-2.0.so\n"                                                                 \
               "leak:libpango-1.0.so\n"                                                                      \
               "leak:libpangocairo-1.0.so\n"                                                                 \
               "leak:libpangoft2-1.0.so\n"                                                                   \
               "leak:libharfbuzz.so\n"                                                                       \
               "leak:libcairo.so\n"                                                                          \
               "leak:libatk-1.0.so\n"                                                                        \
               "leak:libatk-bridge-2.0.so\n"                                                                 \
               "leak:libdbus-1.so\n"                                                                         \
               "leak:libX11.so\n"                                                                            \
               "leak:libepoxy.so\n";                                                                         \
    }
#else
#define M4TR_TOOLKIT_LEAK_SUPPRESSIONS()
#endif
