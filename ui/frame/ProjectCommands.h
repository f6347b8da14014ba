#pragma once
// The File menu's project commands: reload, save, save as, save the project
// file alone, close, and run a batch file. The work is the project's
// (CMapGroup) and the batch queue's; these fix the order of the checks and
// questions around it.
//
// User-interface thread only.
#include <functional>
#include <string>

#include "ui/frame/CommandTable.h"

class CMainFrame;
class CMapGroup;

// The command table's handlers.
void FileCmd_OnLoadAll(CMainFrame& frame);
void FileCmd_OnSaveGroup(CMainFrame& frame);
void FileCmd_OnSaveAs(CMainFrame& frame);
void FileCmd_OnSaveProjectFile(CMainFrame& frame);
void FileCmd_OnCloseProject(CMainFrame& frame);
void FileCmd_OnRunBatch(CMainFrame& frame);

// Their update rules.
CmdUi UpdateFileLoadGroup(const CFrameState& s);
CmdUi UpdateFileSaveGroup(const CFrameState& s);
CmdUi UpdateFileSaveRename(const CFrameState& s);
CmdUi UpdateFileSaveMGF(const CFrameState& s);
CmdUi UpdateFileCloseGroup(const CFrameState& s);
CmdUi UpdateCalcRunBatch(const CFrameState& s);

// Save project; true only when the project was written.
bool FileCmd_SaveGroup(CMainFrame* pFrame);
// The question asked before a command drops unsaved changes: true when the
// command may go on (nothing to save, No, or Yes and save succeeded).
bool FileCmd_SaveChangesFirst(CMapGroup& group, const std::function<bool()>& save);
// For a command that drops or replaces the open project's maps, after its log
// line: the project, when the frame has a view and the user saved unsaved
// changes through the Save project command or declined to; null otherwise
// (also after Cancel or a failed save).
CMapGroup* FileCmd_GroupToReplace(CMainFrame& frame, const char* log);
// Logs the check and returns whether every map's format can be saved.
bool FileCmd_CheckGroupFormatsBeforeSave();
// The root name a batch definition takes from its map definition path: the
// file name up to its first dot; empty when it has none or begins with one.
std::string FileCmd_BatchRootName(const std::string& mapDefinition);
// Whether a map of the project's map list has its saved flag.
bool FileCmd_AnyMapSaved();
