// Leaks one block of its own from a GLib idle callback, the way a window
// handler run by the toolkit's main loop would, then exits. The leak
// checker must report it: the block's stack runs through GLib's dispatch
// frames, so a suppression that names a whole toolkit library would hide
// it. The window programs' suppressions are named here too, as they are in
// every window executable.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gui/ToolkitLeakSuppressions.h"

M4TR_TOOLKIT_LEAK_SUPPRESSIONS()

// The few GLib calls needed, declared as GLib's ABI has them: the headers
// are not part of the build's dependencies, the library is (the toolkit's).
extern "C"
{
    struct GMainLoop;
    struct GMainContext;
    using GSourceFunc = int (*)(void* data);
    unsigned g_idle_add(GSourceFunc function, void* data);
    GMainLoop* g_main_loop_new(GMainContext* context, int isRunning);
    void g_main_loop_run(GMainLoop* loop);
    void g_main_loop_quit(GMainLoop* loop);
    void g_main_loop_unref(GMainLoop* loop);
}

namespace
{
// Written through a volatile pointer so that the compiler keeps the block
// and forgets the only pointer to it.
char* volatile g_Sink = nullptr;

__attribute__((noinline)) void LeakFromIdle()
{
    g_Sink = static_cast<char*>(std::malloc(4242));
    std::memset(g_Sink, 0x5A, 4242);
    g_Sink = nullptr;
}

int OnIdle(void* data)
{
    LeakFromIdle();
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return 0; // run once
}
} // namespace

int main()
{
    GMainLoop* loop = g_main_loop_new(nullptr, 0);
    g_idle_add(&OnIdle, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    std::puts("main loop ended");
    return 0;
}
