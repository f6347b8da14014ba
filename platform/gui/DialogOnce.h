#pragma once
// A table-built dialog that is built on first use and kept: the window and
// its handlers live as long as the dialog object, so opening it again shows
// the same window with the values it was left with.
//
// User-interface thread only.
#include <utility>
#include <wx/dialog.h>

#include "platform/gui/DialogBuilder.h"

namespace platform::gui
{
// Builds dlg from tmpl unless it is built already, then runs wire (binding
// the handlers and filling the controls) once, after the first build. False
// when the build fails.
template <typename Wire>
[[nodiscard]] bool BuildDialogOnce(wxDialog* dlg, wxWindow* parent, const DlgTemplate& tmpl, Wire&& wire)
{
    if (dlg->GetHandle())
        return true;
    if (!BuildDialog(dlg, parent, tmpl))
        return false;
    std::forward<Wire>(wire)();
    return true;
}
} // namespace platform::gui
