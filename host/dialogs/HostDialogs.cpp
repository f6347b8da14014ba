/*
 * Connects the host's variable-editing hook to the VarUI editor, passing an empty title on as
 * null.
 */
#include "host/dialogs/HostDialogs.h"

#include "host/HostHooks.h"
#include "vars/dialogs/VarUI.h"

namespace
{
bool EditVarUI(CVar* pVar, const std::string& title, CVarList* pOptions)
{
    return VarUI_EditVar(pVar, title.empty() ? nullptr : title.c_str(), pOptions);
}
} // namespace

void HostDialogs_Install()
{
    HOST_SetEditVarUIHandler(&EditVarUI);
}
