#pragma once
// Installs the windows the plug-in host calls through its seams: the value
// editor behind "var.EditUI". Program start-up calls it once on the
// user-interface thread.
void HostDialogs_Install();
