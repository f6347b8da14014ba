#include "platform/gui/WindowDecorations.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <vector>

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/utils.h>

// Xlib's macros would clash with the toolkit's names.
#undef Bool
#undef None
#undef Status

namespace platform::gui
{
namespace
{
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
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, 0, XA_ATOM, &type, &format,
                           &count, &after, &data) == 0 &&
        data && format == 32)
    {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = atoms[i] == request;
    }
    if (data)
        XFree(data);
    return found;
}
} // namespace

void ShowTopLevel(wxTopLevelWindow* window)
{
    if (!window)
        return;
    // A client size given explicitly is the toolkit's sign to show the
    // window without waiting; it keeps the outer size, as the decoration
    // is known.
    if (!window->IsShown())
        window->SetClientSize(window->GetClientSize());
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
    // later window of the same kind.
    const wxSize probeSize(200, 200);
    std::vector<wxFrame*> probes;
    for (const long style : {long(wxDEFAULT_FRAME_STYLE), long(wxDEFAULT_FRAME_STYLE | wxFRAME_TOOL_WINDOW)})
    {
        auto* probe = new wxFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, probeSize, style);
        probe->Show();
        probe->Hide();
        probes.push_back(probe);
    }
    // With the answer, each probe's client area is its outer size less the
    // decoration. Without one for a second the toolkit takes the manager for
    // one that does not answer and holds no show back from then on: the
    // wait lasts a little longer, so that the probes see that happen.
    const auto answered = [&] {
        for (const wxFrame* probe : probes)
            if (probe->GetClientSize() == probe->GetSize())
                return false;
        return true;
    };
    {
        wxEventLoopGuarantor loop;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (!answered() && std::chrono::steady_clock::now() < end)
        {
            if (wxEventLoopBase* active = wxEventLoopBase::GetActive())
                active->YieldFor(wxEVT_CATEGORY_UI);
            wxMilliSleep(5);
        }
    }
    for (wxFrame* probe : probes)
        delete probe;
}
} // namespace platform::gui
