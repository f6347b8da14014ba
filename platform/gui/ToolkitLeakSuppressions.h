#pragma once
// The toolkit's system libraries (font configuration, GLib, GTK and friends)
// keep caches that they never free before the process ends. Under the leak
// checker of AddressSanitizer those show up as leaks of every window program,
// so each window executable names them once with this macro (at namespace
// scope in one source file). Without the sanitizer the macro expands to
// nothing.
//
// A rule matches a leak when any frame of its allocation stack matches, so a
// rule naming a library that calls back into our code would hide our own
// leaks made in those callbacks. GLib's main loop does (idle and timeout
// sources): it is not named as a library. These libraries are built without
// frame pointers, so a stack of theirs ends in the function that called the
// allocator; GLib's blocks (the accessibility bridge's, for one) end in its
// allocators g_malloc and g_realloc (a rule matches their _n and 0 forms
// too), which are named instead.
// The toolkit's wrapper libraries end our event handlers' stacks before
// GTK's and GLib's frames, so the library rules below do not reach them;
// tests/sanitizers holds a program that must still be reported.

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
               "leak:g_malloc\n"                                                                             \
               "leak:g_realloc\n"                                                                            \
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
               "leak:libX11.so\n";                                                                           \
    }
#else
#define M4TR_TOOLKIT_LEAK_SUPPRESSIONS()
#endif
