#pragma once
// The dialog the toolkit runs modally now, its native message boxes
// included, for a test that looks at a box while it waits for the user.
// Registered for the life of the object.
#include <wx/dialog.h>
#include <wx/modalhook.h>

namespace m4tr::test
{
class OpenDialogWatch : public wxModalDialogHook
{
  public:
    OpenDialogWatch() { Register(); }
    ~OpenDialogWatch() override { Unregister(); }
    OpenDialogWatch(const OpenDialogWatch&) = delete;
    OpenDialogWatch& operator=(const OpenDialogWatch&) = delete;
    // Null while none runs.
    wxDialog* Open = nullptr;

  protected:
    int Enter(wxDialog* dialog) override
    {
        Open = dialog;
        return wxID_NONE; // shown as usual
    }
    void Exit(wxDialog*) override { Open = nullptr; }
};
} // namespace m4tr::test
