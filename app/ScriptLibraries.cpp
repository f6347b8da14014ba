/*
 * Loads and saves three lists of resource files with one pair of functions, driven by a Library
 * record for each list. Loading reads the stored entries into a temporary list, adds files found
 * by scanning the folder, makes paths full, drops entries that are missing or escape the folder,
 * and then copies the result into the settings tree. Saving copies the list back out and shortens
 * its paths relative to the same folder. The public scan functions can also be used alone to add
 * files to a caller's list.
 */
#include "app/ScriptLibraries.h"

#include <filesystem>
#include <string>

#include "app/CM4TRApp.h"
#include "app/FileSearch.h"
#include "app/SettingsFiles.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/SettingsFile.h"
#include "vars/SettingsTree.h"

namespace
{
// What sets the three libraries apart.
struct Library
{
    const char* op;        // "CM4TRApp::LoadScriptsIni"
    const char* saveOp;    // "CM4TRApp::SaveScriptsIni"
    const char* startLine; // logged first when loading
    const char* shared;    // the shared list in the settings tree
    const char* fileName;  // the settings file
    const char* folder;    // below the resources folder
    // Null selects ScanScriptFolder, which looks for its two extensions itself.
    const char* ext;       // scanned extension (scripts: both of theirs)
    const char* what;      // the word of the missing-file line
    // Ends with an open quote; SaveLibrary adds the path and the closing one.
    const char* savingLine;
};

const Library kScripts{"CM4TRApp::LoadScriptsIni",
                       "CM4TRApp::SaveScriptsIni",
                       "Loading script list",
                       "Qelmite.mem.shared.scripts",
                       "scripts.ini.xml",
                       "Scripts",
                       nullptr,
                       "script",
                       "Saving script list to '"};
const Library kGraphs{"CM4TRApp::LoadGraphsIni",
                      "CM4TRApp::SaveGraphsIni",
                      "Loading graph list",
                      "Qelmite.mem.shared.graphs",
                      "graphs.ini.xml",
                      "Graphs",
                      "qgraph",
                      "graph",
                      "Saving graphs list to '"};
const Library kMasks{"CM4TRApp::LoadMasksIni",
                     "CM4TRApp::SaveMasksIni",
                     "Loading mask resources",
                     "Qelmite.mem.shared.masks",
                     "masks.ini.xml",
                     "Masks",
                     "mask.xml",
                     "mask",
                     "Saving masks list to '"};

bool GetSetting(const char* name, std::string& out)
{
    VarID id = VarID_none;
    return GetPathSetting(name, out, id);
}

// Appends a string item per collected path whose name the target lacks.
void AddNew(CVarList& target, const CVarList& found)
{
    for (int i = 0; i < found.nItems(); ++i)
    {
        std::string path;
        if (!found.GetItemValueI(i, VarID_string, &path))
            continue;
        const std::string name = StripFileExt(GetFileName(path));
        // The name without folder and extension is the identity of an entry, so of two files such
        // as "a/test.qs" and "b/test.qs" the first one found stays and the other is skipped.
        if (name.empty() || target.FindItemA(name.c_str()) >= 0)
            continue;
        void* pData = nullptr;
        if (target.CreateData(VarID_string, name.c_str(), &pData) && pData)
            *static_cast<std::string*>(pData) = path;
    }
}

// A relative entry of a settings file made full, when it stays inside the
// library's folder; stored paths may use either separator.
bool ResolveEntry(const std::string& folder, std::string& path)
{
    // An absolute path is accepted as it stands, even outside the library's folder; the
    // containment check is for relative entries.
    if (IsAbsolutePath(path))
        return true;
    std::string rel = path;
    for (char& c : rel)
        if (c == '\\')
            c = '/';
    // The comparison works on the path text and does not touch the disk. With the folder
    // "/res/Masks", "sub\a" becomes "/res/Masks/sub/a" and gives "sub/a", which is accepted, while
    // "../x" becomes "/res/x" and gives "../x", whose first part is ".." and is refused. An entry
    // that resolves to the folder itself gives "." and is refused too.
    const std::filesystem::path joined = (std::filesystem::path(folder) / rel).lexically_normal();
    const std::filesystem::path base = std::filesystem::path(folder).lexically_normal();
    const std::filesystem::path inside = joined.lexically_relative(base);
    if (inside.empty() || inside == "." || *inside.begin() == "..")
        return false;
    path = Join(folder, rel);
    return true;
}

bool Scan(const Library& lib, CVarList& files)
{
    return lib.ext ? M4TRfns::ScanResourceFolder(files, lib.folder, lib.ext)
                   : M4TRfns::ScanScriptFolder(files);
}

// Everything is gathered in a temporary list and copied to the settings tree as the last step, so
// an early return leaves the entries already shared there untouched.
void LoadLibrary(const Library& lib)
{
    const std::string op = lib.op;
    WriteLogStr(lib.startLine);

    std::string iniDir, resDir;
    const auto readIni = [&]
    {
        if (GetIniDir(iniDir))
            return true;
        ReportError(op + " error:\r\n - cannot get IniDir");
        return false;
    };
    const auto readRes = [&]
    {
        if (GetSetting("M4TR.Resources", resDir))
            return true;
        ReportError(op + " error:\r\n - cannot get ResDir");
        return false;
    };
    const auto getShared = [&](CVarList** ppShared)
    {
        void* pData = nullptr;
        if (SettingsTree().GetOrCreateDataEx(VarID_varlist, lib.shared, &pData) && pData)
        {
            *ppShared = static_cast<CVarList*>(pData);
            return true;
        }
        ReportError(op + " error:\r\n - get or create user " + lib.what + "s list");
        return false;
    };

    CVarList* pShared = nullptr;
    // Graphs get their shared list before the settings folder is looked up, so it exists even if
    // the load stops later. The others get theirs just before the copy. The test compares
    // addresses, so callers must pass kGraphs itself, not a copy.
    if (&lib == &kGraphs)
    {
        if (!readRes() || !getShared(&pShared) || !readIni())
            return;
    }
    else if (!readIni() || !readRes())
        return;

    CVarList temp;
    CVarList* pFiles = nullptr;
    std::string path, lastTried;
    if (FindSettingsFile(iniDir, lib.fileName, path, lastTried))
    {
        if (!M4TRxml_ReadFile(path.c_str(), &temp, M4TRXML_LOG_STEPS))
        {
            ReportError(op + " error:\r\n - could not load " + lib.fileName);
            return;
        }
        CVar* pVar = nullptr;
        // A settings file that was read but holds no "files" list ends the load without a report
        // and without a folder scan.
        if (!temp.GetItemA("files", &pVar) || !(pFiles = pVar->GetList()))
            return;
    }
    else
    {
        // Without a settings file the load starts from an empty list, which the scan then fills.
        void* pData = nullptr;
        if (!temp.CreateData(VarID_varlist, "files", &pData) || !pData)
            return;
        pFiles = static_cast<CVarList*>(pData);
    }

    // Runs after the stored entries are in, so they keep their names and the scan adds just the
    // names not yet listed. The result is not checked: if the scan fails, the stored entries are
    // still used.
    Scan(lib, *pFiles);

    const std::string folder = Join(resDir, lib.folder);
    // The index moves on only when an item is kept. Deleting item 2 shifts item 3 into its place,
    // and stepping forward would skip it.
    for (int i = 0; i < pFiles->nItems();)
    {
        CVar* pItem = nullptr;
        if (!pFiles->GetItemI(i, &pItem) || pItem->GetTypeID() != VarID_string)
        {
            ++i;
            continue;
        }
        std::string file = *static_cast<const std::string*>(pItem->GetDataPtr());
        if (!ResolveEntry(folder, file))
        {
            WriteLogStr(op + " error:\r\n - " + lib.what + " '" + file +
                        "' lies outside its library folder; removing from list");
            pFiles->DeleteItemI(i);
            continue;
        }
        // Stores the full path before the existence check, so the entries that stay are no longer
        // relative.
        pItem->SetValue(&file);
        if (!myPathFileExists(file))
        {
            WriteLogStr(op + " error:\r\n - " + lib.what + " '" + file + "' not found; removing from list");
            pFiles->DeleteItemI(i);
            continue;
        }
        ++i;
    }

    // Already set for graphs, so this fetches the list for the other two.
    if (!pShared && !getShared(&pShared))
        return;
    if (!pShared->CopyList(&temp))
        ReportError(op + " error:\r\n - could not copy " + lib.fileName + " data to app");
}

bool SaveLibrary(const Library& lib)
{
    const std::string op = lib.saveOp;
    const std::string sharedFiles = std::string(lib.shared) + ".files";
    CVar* pShared = nullptr;
    // No list in the tree means there is nothing to save, which counts as success and leaves the
    // settings file alone.
    if (!SettingsTree().GetItemA(sharedFiles.c_str(), &pShared) || !pShared->GetList())
        return true;
    // The paths are shortened in this copy, because the shared list must keep its full paths for
    // the running program.
    CVar files;
    if (!files.Create(VarID_varlist, "files") || !files.GetList()->CopyList(pShared->GetList()))
        return false;

    std::string resDir;
    if (!GetSetting("M4TR.Resources", resDir))
    {
        ReportError(op + " error:\r\n - cannot get ResDir");
        return false;
    }
    const std::string folder = Join(resDir, lib.folder);
    CVarList& list = *files.GetList();
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (!list.GetItemI(i, &pItem) || pItem->GetTypeID() != VarID_string)
            return false;
        // The counterpart of ResolveEntry, which puts the folder back in front on loading; both
        // must join the same resources folder and library folder.
        const std::string rel = StripDirPrefix(*static_cast<const std::string*>(pItem->GetDataPtr()), folder);
        if (!pItem->SetValue(&rel))
            return false;
    }

    std::string iniDir;
    if (!GetIniDir(iniDir))
    {
        ReportError(op + " error:\r\n - cannot get IniDir");
        return false;
    }
    const std::string target = SettingsWritePath(iniDir, lib.fileName);
    WriteLogStr(std::string(lib.savingLine) + target + "'");
    // The "files" variable is written as a whole, since the loader looks for an item of that name.
    if (!M4TRxml_WriteFile(target.c_str(), &files))
    {
        ReportError(op + " error\r\n - Call to M4TRxml_WriteFile failed");
        return false;
    }
    return true;
}
} // namespace

void LoadScriptsIni()
{
    LoadLibrary(kScripts);
}
void LoadGraphsIni()
{
    LoadLibrary(kGraphs);
}
void LoadMasksIni()
{
    LoadLibrary(kMasks);
}
bool SaveScriptsIni()
{
    return SaveLibrary(kScripts);
}
bool SaveGraphsIni()
{
    return SaveLibrary(kGraphs);
}
bool SaveMasksIni()
{
    return SaveLibrary(kMasks);
}

namespace M4TRfns
{
bool ScanScriptFolder(CVarList& target)
{
    std::string resDir;
    if (!GetSetting("M4TR.Resources", resDir))
        return ReportFailure("M4TRfns::ScanScriptFolder", "cannot get ResDir");
    const std::string folder = Join(resDir, "Scripts");
    // Both kinds of script, whichever the folder holds.
    CVarList found;
    RecursiveFindByExt(folder, "qs", found);
    // Searched second, so when "test.qs" and "test.py" both exist, the name "test" goes to the
    // "qs" file.
    RecursiveFindByExt(folder, "py", found);
    AddNew(target, found);
    return true;
}

bool ScanResourceFolder(CVarList& target, const char* subFolder, const char* ext)
{
    std::string resDir;
    if (!GetSetting("M4TR.Resources", resDir))
        return ReportFailure("M4TRfns::ScanResourceFolder", "cannot get ResDir");
    const std::string folder = subFolder ? Join(resDir, subFolder) : resDir;
    CVarList found;
    // A null extension is passed on as an empty string.
    RecursiveFindByExt(folder, ext ? ext : "", found);
    AddNew(target, found);
    return true;
}
} // namespace M4TRfns
