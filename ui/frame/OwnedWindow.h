#pragma once
// What the utility windows share: a modeless window made from its dialog
// template, and handlers that reach the object owning the window only while
// that object lives (a destroyed window goes at the next idle time, so the
// window may outlive its object by a moment).
#include <memory>
#include <string>

#include <wx/dialog.h>

#include "base/Log.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/frame/MainFrame.h"
#include "ui/program/ProgramObjects.h"

// The window from its template under parent, or under the main window at
// this time when parent is null. A failure is reported as
// "<op> error:\r\n - cannot create window" (not at all with a null op).
inline wxDialog* BuildOwnedWindow(wxWindow* parent, const platform::gui::DlgTemplate& tmpl, const char* op)
{
    wxDialog* wnd = platform::gui::BuildModelessDialog(parent ? parent : ProgramObjects().MainFrame, tmpl);
    if (!wnd && op)
        ReportError(std::string(op) + " error:\r\n - cannot create window");
    return wnd;
}

// The handlers' way to the owner: with(work) calls work(owner) while the
// owner lives and does nothing after.
template <class Owner> auto OwnerCall(const std::shared_ptr<Owner*>& self)
{
    return [weak = std::weak_ptr<Owner*>(self)](auto&& work)
    {
        if (const auto owner = weak.lock(); owner && *owner)
            work(**owner);
    };
}

// The close box, and with escape the cancel command, call hide through the
// owner.
template <class With, class Hide>
void BindHide(wxDialog* wnd, const With& with, Hide hide, bool escape = true)
{
    wnd->Bind(wxEVT_CLOSE_WINDOW, [with, hide](wxCloseEvent&) { with(hide); });
    if (escape)
        wnd->Bind(
            wxEVT_BUTTON, [with, hide](wxCommandEvent&) { with(hide); }, wxID_CANCEL);
}

// When the window itself is destroyed (the main window takes its children
// with it, and the object outlives them), forget lets the owner drop its
// pointers into the window.
template <class With, class Forget> void BindForget(wxDialog* wnd, const With& with, Forget forget)
{
    wnd->Bind(wxEVT_DESTROY,
              [with, wnd, forget](wxWindowDestroyEvent& event)
              {
                  event.Skip();
                  if (event.GetEventObject() == wnd)
                      with(forget);
              });
}
