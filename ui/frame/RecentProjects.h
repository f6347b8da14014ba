#pragma once
// The recent-projects list (the settings list "MRU") as the File menu and the
// open-project wizard use it: its entries, and an entry whose file is gone,
// which is reported and offered for removal instead of failing silently.
//
// User-interface thread only.
#include <string>
#include <vector>

#include "ui/frame/CommandTable.h"

class CMainFrame;

struct RecentProject
{
    std::string Name; // the project's file name without folder and extension
    std::string Path;
};

// Most recent first.
std::vector<RecentProject> RecentProjectList();
// True when the file is there. Otherwise the user is told and asked whether
// to remove the entry; removed tells whether it was.
bool RecentProjectExists(const std::string& path, bool* removed = nullptr);
// Removes the entries of that path and writes the list; false when none was
// there.
bool RemoveRecentProject(const std::string& path);
// Opens an entry of the list after the save-changes question; false when the
// file is gone or the open failed.
bool FileCmd_OpenRecent(CMainFrame* pFrame, const std::string& path);

// "Recent File": a menu of the entries at the mouse; the chosen one opens.
void FileCmd_OnRecentFile(CMainFrame& frame);
// Enabled when the list has entries, start-up is complete and no
// calculation runs.
CmdUi UpdateFileRecent(const CFrameState& s);
