/*
 * Finds, reads and writes the files behind branches of the settings tree. Reading tries up to
 * three folders and parses the first match into a temporary list, which LoadMergedSettings then
 * merges into the tree; saving goes straight from the branch to one path. Both need the path
 * setting M4TR.IniDir to be in the tree already, since without it GetIniDir fails and nothing is
 * read or saved.
 */
#include "vars/SettingsFile.h"

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/ProgramState.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

std::string UserSettingsDir()
{
    return Join(ProgramState().UserlandDir, "Settings");
}

std::string DefaultSettingsDir()
{
    return Join(ProgramState().ExeDir, "Settings (default)");
}

bool GetIniDir(std::string& out)
{
    VarID id = VarID_none;
    return GetPathSetting("M4TR.IniDir", out, id);
}

bool FindSettingsFile(const std::string& iniDir, const char* fileName, std::string& found,
                      std::string& lastTried)
{
    std::string places[3];
    int n = 0;
    // An empty folder is skipped because joining it would leave the bare file name, to be looked
    // up in the working directory.
    if (!iniDir.empty())
        places[n++] = Join(iniDir, fileName);
    places[n++] = Join(UserSettingsDir(), fileName);
    places[n++] = Join(DefaultSettingsDir(), fileName);
    for (int i = 0; i < n; ++i)
    {
        // Set before the test, so after a full miss it names the path in the default folder.
        lastTried = places[i];
        if (myPathFileExists(places[i]) && !myPathIsDir(places[i]))
        {
            found = places[i];
            return true;
        }
    }
    return false;
}

std::string SettingsWritePath(const std::string& iniDir, const char* fileName)
{
    return Join(iniDir.empty() ? UserSettingsDir() : iniDir, fileName);
}

bool ReadSettingsFile(const char* op, const char* fileName, SettingsFileMissing missing, CVarList& temp,
                      unsigned flags, const char* reportName)
{
    std::string iniDir;
    if (!GetIniDir(iniDir))
        return ReportFailure(op, "cannot get IniDir");
    std::string path, lastTried;
    if (!FindSettingsFile(iniDir, fileName, path, lastTried))
    {
        if (missing == SettingsFileMissing::Report)
            ReportFailure(op, "file not found at '" + lastTried + "'");
        return false;
    }
    if (!M4TRxml_ReadFile(path.c_str(), &temp, flags))
        return ReportFailure(op, std::string("could not load ") + (reportName ? reportName : fileName));
    return true;
}

bool SaveSettingsBranch(const char* op, const char* branchPath, const char* fileName, const char* savingLine)
{
    CVar* pBranch = nullptr;
    // A missing branch counts as success and leaves an existing file untouched.
    if (!SettingsTree().GetItemA(branchPath, &pBranch))
        return true;
    std::string iniDir;
    if (!GetIniDir(iniDir))
        return ReportFailure(op, "cannot get IniDir");
    const std::string path = SettingsWritePath(iniDir, fileName);
    WriteLogStr(std::string(savingLine) + "'" + path + "'");
    if (!M4TRxml_WriteFile(path.c_str(), pBranch))
    {
        ReportError(std::string(op) + " error\r\n - Call to M4TRxml_WriteFile failed");
        return false;
    }
    return true;
}

void LoadMergedSettings(const char* op, const char* loadingLine, const char* fileName, SettingsFileMissing missing,
                        const char* copyError)
{
    WriteLogStr(loadingLine);
    CVarList temp;
    // The tree is touched only after a complete read; failures were already reported, or kept
    // silent as missing asks.
    if (!ReadSettingsFile(op, fileName, missing, temp))
        return;
    if (!SettingsTree().CopyListEx(&temp))
        ReportError(copyError);
}
