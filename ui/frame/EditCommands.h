#pragma once
// The Edit menu's commands: copy and paste through the optional clipboard
// plug-in, select all and de-select on the view, and the restore points,
// undo and automatic backup of the backup plug-in. The host keeps no undo
// data: everything is asked of the plug-ins by registered name.
//
// User-interface thread only.
#include "ui/frame/CommandTable.h"

class CMainFrame;
class CM4TRView;

void EditCmd_OnCopy(CMainFrame& frame);
void EditCmd_OnPaste(CMainFrame& frame);
void EditCmd_OnPasteAsNewLayer(CMainFrame& frame);
void EditCmd_OnSelectAll(CMainFrame& frame);
void EditCmd_OnClearSelection(CMainFrame& frame);
void EditCmd_OnBackupActiveMap(CMainFrame& frame);
void EditCmd_OnRestore(CMainFrame& frame);
void EditCmd_OnUndo(CMainFrame& frame);
void EditCmd_OnEnableUndo(CMainFrame& frame);
void EditCmd_OnClearUndoHistory(CMainFrame& frame);

CmdUi UpdateEditCopy(const CFrameState& s);
CmdUi UpdateEditPaste(const CFrameState& s);
CmdUi UpdateEditPasteAsNewLayer(const CFrameState& s);
CmdUi UpdateEditSelectall(const CFrameState& s);
CmdUi UpdateEditClearselection(const CFrameState& s);
CmdUi UpdateEditBackupactivemap(const CFrameState& s);
CmdUi UpdateEditRestore(const CFrameState& s);
CmdUi UpdateEditUndo(const CFrameState& s);
CmdUi UpdateEnableUndo(const CFrameState& s);
CmdUi UpdateEditClearundohistory(const CFrameState& s);

// Fills the snapshot's view, selection, clipboard and undo questions; the
// shown map only when the snapshot says no calculation runs (s.Busy).
void EditCmd_AddState(CFrameState& s, CM4TRView* view);
