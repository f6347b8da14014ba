#pragma once
// An OpenGL context for a canvas, made so that a refusal cannot end the
// program. Header only: the windows that draw with OpenGL link GL and X11
// themselves, the window layer does not.
#include <X11/Xlib.h>

#include <memory>

#include <wx/glcanvas.h>
#include <wx/utils.h>

// Xlib's macros would clash with the toolkit's names.
#undef Bool
#undef None
#undef Status

namespace platform::gui
{
namespace detail
{
inline int g_GlXErrors = 0;
inline int CountGlXError(Display*, XErrorEvent*)
{
    ++g_GlXErrors;
    return 0;
}
} // namespace detail

// Made without attributes, the context is the legacy one: the compatibility
// profile that fixed-function drawing needs. A server that refuses the
// context answers with an X error, and the toolkit's handler for X errors
// ends the program: the refusal is caught here and answered with no context.
// Call on the window thread.
inline std::unique_ptr<wxGLContext> MakeLegacyGLContext(wxGLCanvas* canvas)
{
    Display* display = static_cast<Display*>(wxGetX11Display());
    detail::g_GlXErrors = 0;
    XErrorHandler previous = display ? XSetErrorHandler(detail::CountGlXError) : nullptr;
    auto context = std::make_unique<wxGLContext>(canvas);
    if (display)
    {
        XSync(display, 0);
        XSetErrorHandler(previous);
    }
    if (detail::g_GlXErrors > 0 || !context->IsOK())
        return nullptr;
    return context;
}
} // namespace platform::gui
