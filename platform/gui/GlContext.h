#pragma once
// An OpenGL context for a canvas, made so that a refusal cannot end the
// program. Header only: the windows that draw with OpenGL link GL and X11
// themselves, the window layer does not.
#include <X11/Xlib.h>

#include <functional>
#include <memory>

#include <wx/dcclient.h>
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

// The drawing surface of a 3D window: a double-buffered RGBA canvas with a
// 16-bit depth buffer, painted by `paint` and never erased (the scene covers
// it). Null when the display offers no such format.
inline wxGLCanvas* CreateGlCanvas(wxWindow* parent, std::function<void()> paint,
                                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize)
{
    wxGLAttributes attrs;
    attrs.PlatformDefaults().RGBA().DoubleBuffer().Depth(16).EndList();
    if (!wxGLCanvas::IsDisplaySupported(attrs))
        return nullptr;
    auto* canvas = new wxGLCanvas(parent, attrs, wxID_ANY, pos, size);
    canvas->Bind(wxEVT_PAINT, [canvas, paint = std::move(paint)](wxPaintEvent&) {
        wxPaintDC dc(canvas);
        paint();
    });
    canvas->Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    return canvas;
}
} // namespace platform::gui
