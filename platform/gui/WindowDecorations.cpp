#include "platform/gui/WindowDecorations.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <vector>

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/sysopt.h>
#include <wx/utils.h>

// Xlib's macros would clash with the toolkit's names.
#undef Bool
#undef None
#undef Status

namespace platform::gui
{
namespace
{
// The decoration of a framed window, by kind (tool window or not, resizable
// or not: a manager may give a window it can resize a handle that a fixed
// one lacks), learned at start-up; none without a window manager. Plug-ins
// carry copies of this library of their own, so the answer is kept in the
// toolkit's options, which every module shares.
wxString DecorationOption(bool tool, bool resizable)
{
    return wxString::Format("m4tr.decoration.%d%d", int(tool), int(resizable));
}

wxSize LearnedDecoration(bool tool, bool resizable)
{
    long cx = 0, cy = 0;
    const wxString value = wxSystemOptions::GetOption(DecorationOption(tool, resizable));
    if (!value.BeforeFirst(',').ToLong(&cx) || !value.AfterFirst(',').ToLong(&cy))
        return wxSize();
    return wxSize(int(cx), int(cy));
}

// The 32-bit items of a window's property of that type; none when it has
// no such property.
std::vector<long> PropertyItems(::Display* display, Window window, Atom property, Atom type, long most)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> items;
    if (XGetWindowProperty(display, window, property, 0, most, 0, type, &actual, &format, &count, &after, &data) ==
            0 &&
        data && format == 32)
    {
        const long* values = reinterpret_cast<const long*>(data);
        items.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return items;
}

// Whether a window manager runs that tells a window its decoration before
// mapping it: without one the toolkit shows windows at once, and a probe
// window would be mapped.
bool ManagerAnswersFrameExtents()
{
    ::Display* display = static_cast<::Display*>(wxGetX11Display());
    if (!display)
        return false;
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", True);
    if (supported == 0 || request == 0)
        return false;
    const std::vector<long> atoms = PropertyItems(display, DefaultRootWindow(display), supported, XA_ATOM, 4096);
    return std::find(atoms.begin(), atoms.end(), long(request)) != atoms.end();
}
} // namespace

namespace
{
// Whether the window manager takes the window for one it may resize: a
// window whose least and largest sizes are one is fixed to it too.
bool Resizable(const wxTopLevelWindow* window)
{
    const wxSize least = window->GetMinSize(), largest = window->GetMaxSize();
    return window->HasFlag(wxRESIZE_BORDER) && (least != largest || least == wxDefaultSize);
}

// The client size that gives the window the outer size once the manager has
// framed it. The toolkit keeps one guess of the decoration for resizable
// and fixed windows alike, and a window shown after another kind took the
// guess (or hidden, when the manager forgets it) would open larger or
// smaller by the difference: the decoration learned for its kind counts,
// beside the menu bar and toolbar (the toolkit's guess, where nothing was
// learned).
wxSize ClientSizeFor(const wxTopLevelWindow* window, const wxSize& outer)
{
    const auto& guess = window->m_decorSize;
    const wxSize guessed(guess.left + guess.right, guess.top + guess.bottom);
    const wxSize bars = window->GetSize() - window->GetClientSize() - guessed;
    const wxSize learned = LearnedDecoration(window->HasFlag(wxFRAME_TOOL_WINDOW), Resizable(window));
    return outer - (learned == wxSize() ? guessed : learned) - bars;
}
} // namespace

void SetOuterSize(wxTopLevelWindow* window, const wxSize& outer)
{
    if (!window)
        return;
    window->SetClientSize(ClientSizeFor(window, outer));
}

namespace
{
// The X window of a top-level window of ours; 0 before it has one. The
// widget library is loaded with the program, so its functions are looked
// up there.
Window XWindowOf(wxTopLevelWindow* window)
{
    using WindowFn = void* (*)(void* widget);
    using XidFn = unsigned long (*)(void* gdkWindow);
    static const auto gdkWindow = reinterpret_cast<WindowFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto xid = reinterpret_cast<XidFn>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    void* native = window->GetHandle() && gdkWindow ? gdkWindow(window->GetHandle()) : nullptr;
    return native && xid ? static_cast<Window>(xid(native)) : 0;
}

// Whether the window manager still holds the window as one of its own: it
// marks the windows it manages, and unmarks one it has let go of.
bool ManagerStillHolds(wxTopLevelWindow* window)
{
    ::Display* display = static_cast<::Display*>(wxGetX11Display());
    const Window xid = XWindowOf(window);
    const Atom state = display ? XInternAtom(display, "WM_STATE", True) : 0;
    if (!xid || !state)
        return false;
    const std::vector<long> items = PropertyItems(display, xid, state, state, 1);
    return items.size() == 1 && items[0] != 0; // WithdrawnState
}
} // namespace

void ShowTopLevel(wxTopLevelWindow* window)
{
    if (!window)
        return;
    // A window shown again right after it was hidden: the manager lets go
    // of it in its own time, and a request to show it that comes before is
    // lost, the window never appearing. The show waits (a few seconds at
    // most) until the manager has let go.
    // The toolkit takes a window for shown again when the server tells it
    // of a mapping that a hide has overtaken: hidden at once after it was
    // shown, the window reads as shown while it is not, and a show would do
    // nothing. Such a window is hidden for the toolkit first.
    using VisibleFn = int (*)(void* widget);
    static const auto visible = reinterpret_cast<VisibleFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_visible"));
    if (window->IsShown() && window->GetHandle() && visible && !visible(window->GetHandle()))
        window->Hide();
    if (!window->IsShown() && ManagerStillHolds(window))
    {
        wxEventLoopGuarantor loop;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (ManagerStillHolds(window) && std::chrono::steady_clock::now() < end)
        {
            if (wxEventLoopBase* active = wxEventLoopBase::GetActive())
                active->YieldFor(wxEVT_CATEGORY_UI);
            wxMilliSleep(5);
        }
    }
    // Only a window's first show waits: one shown before has its native
    // window already. For that first show, a client size given explicitly
    // is the toolkit's sign not to wait; it keeps the outer size, as the
    // decoration is known. The widget library is loaded with the program,
    // so its function is looked up there.
    using RealizedFn = int (*)(void* widget);
    static const auto realized = reinterpret_cast<RealizedFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_realized"));
    if (!window->IsShown() && window->GetHandle() && realized && !realized(window->GetHandle()))
        window->SetClientSize(ClientSizeFor(window, window->GetSize()));
    window->Show(true);
}

void LearnWindowDecorations()
{
    static bool asked = false;
    if (asked || !ManagerAnswersFrameExtents())
        return;
    asked = true;
    // Shown and hidden at once: the toolkit asks the manager for the
    // decoration and holds the show back for the answer, which then finds
    // the window hidden and leaves it unmapped. The answer is kept for every
    // later window of the same kind. All are made before the first answer
    // (a window made after it would not wait), and the resizable ones are
    // asked about last: the toolkit keeps one guess for resizable and fixed
    // windows, the last answer, and most of our windows can be resized.
    const wxSize probeSize(200, 200);
    wxFrame* probes[2][2] = {};
    for (const bool tool : {false, true})
        for (const bool resizable : {false, true})
            probes[tool][resizable] = new wxFrame(
                nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, probeSize,
                (wxDEFAULT_FRAME_STYLE & ~wxRESIZE_BORDER) | (tool ? wxFRAME_TOOL_WINDOW : 0) |
                    (resizable ? wxRESIZE_BORDER : 0));
    for (const bool resizable : {false, true})
    {
        for (const bool tool : {false, true})
        {
            probes[tool][resizable]->Show();
            probes[tool][resizable]->Hide();
        }
        // With the answer, each probe's client area is its outer size less
        // the decoration. Without one for a second the toolkit takes the
        // manager for one that does not answer and holds no show back from
        // then on: the wait lasts a little longer, so that the probes see
        // that happen.
        const auto answered = [&]
        {
            return probes[0][resizable]->GetClientSize() != probes[0][resizable]->GetSize() &&
                   probes[1][resizable]->GetClientSize() != probes[1][resizable]->GetSize();
        };
        wxEventLoopGuarantor loop;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (!answered() && std::chrono::steady_clock::now() < end)
        {
            if (wxEventLoopBase* active = wxEventLoopBase::GetActive())
                active->YieldFor(wxEVT_CATEGORY_UI);
            wxMilliSleep(5);
        }
    }
    for (const bool tool : {false, true})
        for (const bool resizable : {false, true})
        {
            wxFrame* probe = probes[tool][resizable];
            const wxSize decoration = probe->GetSize() - probe->GetClientSize();
            wxSystemOptions::SetOption(DecorationOption(tool, resizable),
                                       wxString::Format("%d,%d", decoration.x, decoration.y));
            delete probe;
        }
}
} // namespace platform::gui
