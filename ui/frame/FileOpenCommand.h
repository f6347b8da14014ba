#pragma once
// The File menu's Open command: after the save-changes question, the
// open-project wizard, whose program opens the chosen file (a project, a
// mosaic, a map file or a heightfield to import).
//
// User-interface thread only.
#include "ui/frame/CommandTable.h"

class CMainFrame;

// The command table's handler and update rule (start-up complete, no
// calculation running).
void FileCmd_OnOpen(CMainFrame& frame);
CmdUi UpdateFileOpen(const CFrameState& s);
// Runs the command; true when the wizard ended with OK and its program ran.
bool FileCmd_Open(CMainFrame* pFrame);
bool FileCmd_OpenEnabled();
