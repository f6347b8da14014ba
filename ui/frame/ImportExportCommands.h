#pragma once
// The main window's import and export commands: height field and design map
// imported through their wizards, and the export wizard for the shown map, a
// map chosen from the project's list or a copy of the view's selected area.
// The wizards' programs run before a command returns; the imports and
// exports themselves are the calls the panes put into them.
//
// User-interface thread only.
#include "ui/frame/CommandTable.h"

class CMainFrame;
class CMapWrap;

// Opens the export wizard for the map and runs its program "ExportWizard"
// after OK; false when the wizard could not be opened or was cancelled.
bool ImportExportCmd_RunExportWizard(CMapWrap* map);

// The command table's handlers.
void ImportExportCmd_OnFileImportHF(CMainFrame& frame);        // 33012
void ImportExportCmd_OnFileImportDM(CMainFrame& frame);        // 32957
void ImportExportCmd_OnFileExportActivemap(CMainFrame& frame); // 32937
void ImportExportCmd_OnExportExportmap(CMainFrame& frame);     // 276
void ImportExportCmd_OnFileExportSelection(CMainFrame& frame); // 32908

// Their update rules.
CmdUi UpdateImportExportCmd_Import(const CFrameState& s); // both imports
CmdUi UpdateImportExportCmd_ExportActivemap(const CFrameState& s);
CmdUi UpdateImportExportCmd_ExportMap(const CFrameState& s);
CmdUi UpdateImportExportCmd_ExportSelection(const CFrameState& s);
