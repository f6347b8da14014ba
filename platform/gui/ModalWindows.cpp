#include "platform/gui/ModalWindows.h"

#include <algorithm>
#include <dlfcn.h>
#include <vector>
#include <wx/dialog.h>
#include <wx/modalhook.h>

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
    using TypeFn = unsigned long (*)();
    using IsAFn = int (*)(void*, unsigned long);
    using ResponseFn = void (*)(void*, int);
    static const auto dialogType = reinterpret_cast<TypeFn>(dlsym(RTLD_DEFAULT, "gtk_dialog_get_type"));
    static const auto isA = reinterpret_cast<IsAFn>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    static const auto respond = reinterpret_cast<ResponseFn>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    if (!widget || !dialogType || !isA || !respond || !isA(widget, dialogType()))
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

wxWindow* InnermostModalWindow()
{
    for (auto it = g_Modals.Open.rbegin(); it != g_Modals.Open.rend(); ++it)
        if ((*it)->IsModal() && (*it)->IsShown())
            return *it;
    return nullptr;
}
} // namespace platform::gui
