#pragma once
// The interactive side of the plug-in: the menu command that checks the
// project, runs the export dialog and calls the driver by its registered
// name, and the help command. Without windows both say so.

// "Torque.M4TRio_Dazud2.AtlasExportUI".
bool RunAtlasExportUI();
// "Torque.M4TRio_Dazud2.ShowWikiPage".
bool OpenAtlasHelpPage();
// At start-up and shutdown of the plug-in: how the watcher reaches the
// user-interface thread.
void AtlasInstallUiPoster();
void AtlasRemoveUiPoster();
