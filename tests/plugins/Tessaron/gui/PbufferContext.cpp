/*
 * Opens a display connection, creates a 16 x 16 off-screen buffer and a context from one
 * framebuffer configuration, and makes them current on the calling thread. A failed step leaves
 * IsCurrent() false, and the destructor releases only what the members hold. Address-sanitizer
 * builds also pin the loaded driver libraries once the context has been set up.
 */
#include "PbufferContext.h"

#include "support/TestDisplay.h"

#include <GL/glx.h>

#if defined(__SANITIZE_ADDRESS__)
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace
{
// Closing the display unloads the GL library's vendor part and driver long
// before the leak check at exit, which then reports their leftovers against
// whatever is mapped at their address, this program included. Kept mapped,
// they carry their own names.
int KeepDriverMapped(dl_phdr_info* info, size_t, void*)
{
    const char* name = info->dlpi_name;
    // RTLD_NOLOAD maps nothing new but reopens a library already present; RTLD_NODELETE then keeps
    // it mapped after its last close.
    if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium") || std::strstr(name, "libGLX_mesa")))
        dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
} // namespace
#endif

PbufferContext::PbufferContext()
{
    m4tr::test::UseDisplayOfTestSlot();
    Display* display = XOpenDisplay(nullptr);
    // Stored before the check, so the destructor closes the connection even when a later step
    // returns early.
    m_Display = display;
    if (!display)
        return;
    const int attrs[] = {GLX_DRAWABLE_TYPE,
                         GLX_PBUFFER_BIT,
                         GLX_RENDER_TYPE,
                         GLX_RGBA_BIT,
                         GLX_RED_SIZE,
                         8,
                         GLX_GREEN_SIZE,
                         8,
                         GLX_BLUE_SIZE,
                         8,
                         None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attrs, &count);
    if (!configs || count == 0)
        return;
    const int size[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
    const GLXPbuffer pbuffer = glXCreatePbuffer(display, configs[0], size);
    const GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    XFree(configs);
    m_Pbuffer = pbuffer;
    m_Context = context;
    m_Current = pbuffer && context && glXMakeContextCurrent(display, pbuffer, pbuffer, context);
#if defined(__SANITIZE_ADDRESS__)
    dl_iterate_phdr(KeepDriverMapped, nullptr);
#endif
}

PbufferContext::~PbufferContext()
{
    auto* display = static_cast<Display*>(m_Display);
    if (!display)
        return;
    // Released first, because GLX puts off destroying a context for as long as it is current.
    glXMakeContextCurrent(display, None, None, nullptr);
    if (m_Context)
        glXDestroyContext(display, static_cast<GLXContext>(m_Context));
    if (m_Pbuffer)
        glXDestroyPbuffer(display, m_Pbuffer);
    XCloseDisplay(display);
}
