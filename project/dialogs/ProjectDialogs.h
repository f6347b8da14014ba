#pragma once
// The project's long-lived window: the calculation progress window (also held
// by the application object), which the project's shell hands to the project.
// Program start-up calls ProjectDialogs_Create once on the user-interface
// thread after the toolkit is up; shutdown calls ProjectDialogs_Destroy
// before the toolkit goes, after the calculation thread has ended.
class CCalcProgress_dlg3;

void ProjectDialogs_Create();
void ProjectDialogs_Destroy();
// The calculation progress window, or null.
CCalcProgress_dlg3* ProjectDialogs_GetProgressWindow();
