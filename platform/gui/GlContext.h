#pragma once
// An OpenGL context for a canvas, made so that a refusal cannot end the
// program. Header only: the windows that draw with OpenGL link GL and X11
// themselves, the window layer does not.
#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>

#include <wx/evtloop.h>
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
    // Errors of earlier requests go to their own handler first: under a
    // window manager windows come and go, and such an error is no refusal.
    if (display)
        XSync(display, 0);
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

// Whether a context can be made current on the canvas: the canvas is shown,
// has its native window, and the server has mapped that window. Under a
// window manager a new top-level window is mapped some time after the
// program shows it (the manager decorates and places it first), and until
// then the canvas has no native window and the toolkit refuses the context
// with an assertion. An iconified window is unmapped too: nothing to draw.
inline bool IsGlCanvasMapped(const wxGLCanvas* canvas)
{
    if (!canvas || !canvas->IsShownOnScreen())
        return false;
    const Window xid = static_cast<Window>(canvas->GetXWindow());
    Display* display = static_cast<Display*>(wxGetX11Display());
    if (!xid || !display)
        return false;
    XWindowAttributes attrs{};
    return XGetWindowAttributes(display, xid, &attrs) && attrs.map_state == IsViewable;
}

// Makes the context current on the canvas once the canvas is mapped; false
// (the toolkit not asked) before then. Every drawing path goes through here.
inline bool MakeGlCurrent(wxGLCanvas* canvas, const wxGLContext* context)
{
    return canvas && context && IsGlCanvasMapped(canvas) && canvas->SetCurrent(*context);
}

// Runs the window events (no user input) until the canvas is mapped; false
// when it is not mapped within the limit. For a window that has just been
// shown and needs its context before the caller goes on.
inline bool WaitUntilGlCanvasMapped(const wxGLCanvas* canvas,
                                    std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    wxEventLoopGuarantor loop;
    while (!IsGlCanvasMapped(canvas))
    {
        const wxWindow* top = canvas ? wxGetTopLevelParent(const_cast<wxGLCanvas*>(canvas)) : nullptr;
        wxEventLoopBase* active = wxEventLoopBase::GetActive();
        if (!active || !top || !top->IsShown() || std::chrono::steady_clock::now() > end)
            return false;
        active->YieldFor(wxEVT_CATEGORY_UI);
        wxMilliSleep(5);
    }
    return true;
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
