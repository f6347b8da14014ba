/*
 * Keeps one progress window in a file-local owner: creating twice leaves the first in place,
 * destroying empties the owner, and the getter lends a pointer that ends with it.
 */
#include "project/dialogs/ProjectDialogs.h"

#include <memory>

#include "project/dialogs/CCalcProgress_dlg.h"
#include "project/dialogs/CCalcProgress_dlg3.h"

namespace
{
std::unique_ptr<CCalcProgress_dlg3> g_ProgressWindow;
} // namespace

void ProjectDialogs_Create()
{
    if (!g_ProgressWindow)
    {
        g_ProgressWindow = std::make_unique<CCalcProgress_dlg3>();
        g_ProgressWindow->CreateHidden();
    }
}

void ProjectDialogs_Destroy()
{
    g_ProgressWindow.reset();
}

CCalcProgress_dlg3* ProjectDialogs_GetProgressWindow()
{
    return g_ProgressWindow.get();
}
