#include "platform/gui/ModalWindows.h"

#include <algorithm>
#include <vector>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/toplevel.h>

#include "platform/gui/GtkFunctions.h"

namespace platform::gui
{
namespace
{
class CModalList : public wxModalDialogHook
{
  public:
    std::vector<wxDialog*> Open;

  protected:
    int Enter(wxDialog* dialog) override
    {
        Open.push_back(dialog);
        return wxID_NONE; // shown as usual
    }
    void Exit(wxDialog* dialog) override
    {
        const auto it = std::find(Open.rbegin(), Open.rend(), dialog);
        if (it != Open.rend())
            Open.erase(std::next(it).base());
    }
};

CModalList g_Modals;
bool g_Tracking = false;

// Message boxes (and the colour and font choosers) of the GTK port run the
// toolkit's own dialog loop rather than a loop of ours, so the toolkit's
// EndModal does not reach them; only a response to the GTK dialog ends that
// loop. The toolkit library is loaded with the program, so its functions are
// looked up there rather than built against its headers.
bool RespondCancel(void* widget)
{
    using ResponseFn = void (*)(void*, int);
    static const auto respond = GtkFunction<ResponseFn>("gtk_dialog_response");
    if (!respond || !GtkIsA(widget, "gtk_dialog_get_type"))
        return false;
    constexpr int kResponseCancel = -6; // GTK_RESPONSE_CANCEL
    respond(widget, kResponseCancel);
    return true;
}
} // namespace

void StartTrackingModalWindows()
{
    if (g_Tracking)
        return;
    g_Modals.Register();
    g_Tracking = true;
}

void StopTrackingModalWindows()
{
    if (!g_Tracking)
        return;
    g_Modals.Unregister();
    g_Modals.Open.clear();
    g_Tracking = false;
}

int EndModalWindows()
{
    int ended = 0;
    // A copy: a window ended here leaves the list only when its loop returns.
    const std::vector<wxDialog*> open = g_Modals.Open;
    for (auto it = open.rbegin(); it != open.rend(); ++it)
    {
        wxDialog* dialog = *it;
        if (dialog->IsModal())
        {
            dialog->EndModal(wxID_CANCEL);
            ++ended;
        }
        else if (RespondCancel(dialog->GetHandle()))
            ++ended;
    }
    return ended;
}

void KeepUsableWhileModal(wxTopLevelWindow* wnd)
{
    using NewGroupFn = void* (*)();
    using AddFn = void (*)(void*, void*);
    using UnrefFn = void (*)(void*);
    static const auto newGroup = GtkFunction<NewGroupFn>("gtk_window_group_new");
    static const auto add = GtkFunction<AddFn>("gtk_window_group_add_window");
    static const auto unref = GtkFunction<UnrefFn>("g_object_unref");
    if (!wnd || !wnd->GetHandle() || !newGroup || !add || !unref)
        return;
    void* group = newGroup();
    add(group, wnd->GetHandle());
    unref(group); // the window holds the group from now on
}

wxWindow* InnermostModalWindow()
{
    for (auto it = g_Modals.Open.rbegin(); it != g_Modals.Open.rend(); ++it)
        if ((*it)->IsModal() && (*it)->IsShown())
            return *it;
    return nullptr;
}
} // namespace platform::gui
