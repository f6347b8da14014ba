#pragma once
// Installs the project's windows into the seams the core calls through:
// the calculation progress window (also held by the application object)
// and the window factory of the progress boxes. Program start-up calls
// ProjectDialogs_Install once on the user-interface thread after the
// toolkit is up; shutdown calls ProjectDialogs_Uninstall before the
// toolkit goes, after the calculation thread has ended.
class CCalcProgress_dlg3;

void ProjectDialogs_Install();
void ProjectDialogs_Uninstall();
// The installed calculation progress window, or null.
CCalcProgress_dlg3* ProjectDialogs_GetProgressWindow();
