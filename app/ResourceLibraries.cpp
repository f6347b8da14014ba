/*
 * Fills the climate, material and vegetation lists of the application object from index files and
 * writes the climate and material indexes back. A load reads the index into a temporary list,
 * loads each listed file into a fresh variable and appends a copy to the library. If auto-scan is
 * on, the folder is then searched for files whose path and name the library does not hold yet.
 * Climates have a loader of their own, while materials and vegetation share one that is driven by
 * a constant table. The library lists must exist before a load starts.
 */
#include "app/ResourceLibraries.h"

#include <string>

#include "app/CClimate.h"
#include "app/CM4TRApp.h"
#include "app/CMaterial.h"
#include "app/CVegType.h"
#include "app/ClimateFiles.h"
#include "app/FileSearch.h"
#include "app/SchemesFile.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "platform/MessageBox.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/RecordHelpers.h"
#include "vars/SettingsFile.h"
#include "vars/SettingsTree.h"

namespace
{
constexpr unsigned kIndexReadFlags = M4TRXML_LOG_STEPS | M4TRXML_LOG_TEXT;

bool GetResourcesDir(std::string& out)
{
    VarID id = VarID_none;
    return GetPathSetting("M4TR.Resources", out, id);
}

// A listed entry: absolute as it stands, else inside the library's folder.
std::string ResolveEntry(const std::string& folder, const std::string& entry)
{
    return IsAbsolutePath(entry) ? entry : RECORD_JoinPath(folder, entry);
}

// "Local.File.AutoScanForResources", created as true when missing.
bool AutoScanEnabled()
{
    return GetAppBoolOrStore("Local.File.AutoScanForResources", true);
}

// The list of the index file; distinguishes a missing list from an empty one.
enum class Index
{
    Read,
    NotFound,
    Failed, // reported; the loader stops
    Empty,  // notified; the loader stops
};

// The texts that set one index apart: op starts the log and error lines, listName is the variable
// looked up in the file, and emptyNote is what the user sees when that list has no entries.
struct ResourceIndexFile
{
    const char* op;       // "CM4TRApp::LoadClimateIni"
    const char* fileName; // "climates.ini.xml"
    const char* listName; // "ClimateList"
    const char* what;     // "climate" in "error reading climate index"
    const char* emptyNote;
};

// On Read, *ppIndex points into temp, so temp must outlive every use of the list; on the other
// results *ppIndex is left as it was. The callers go on only after Read, so an empty index ends a
// load just as a broken one does, without a scan.
Index ReadIndex(const ResourceIndexFile& spec, const std::string& file, CVarList& temp, CVarList** ppIndex)
{
    const std::string op = spec.op;
    if (!M4TRxml_ReadFile(file.c_str(), &temp, kIndexReadFlags))
    {
        ReportError(op + " error:\r\n - error reading " + spec.what + " index at '" + file + "'.");
        return Index::Failed;
    }
    CVar* pVar = nullptr;
    // pVar is used only after the lookup succeeded; a null list from either step counts as a
    // failure.
    CVarList* pIndex = temp.GetItemA(spec.listName, &pVar) ? pVar->GetList() : nullptr;
    if (!pIndex)
    {
        ReportError(op + " error:\r\n - error retrieving " + spec.listName + " from file");
        return Index::Failed;
    }
    if (pIndex->nItems() == 0)
    {
        ShowNotification(spec.emptyNote, platform::MB_ICONWARNING);
        return Index::Empty;
    }
    *ppIndex = pIndex;
    return Index::Read;
}

// Runs fn on every string entry of the index, in order; others are skipped.
template <typename Fn>
void ForEachEntry(const CVarList& index, Fn&& fn)
{
    for (int i = 0; i < index.nItems(); ++i)
    {
        std::string entry;
        CVar* pItem = nullptr;
        if (index.GetItemI(i, &pItem) && pItem->IsType(VarID_string) && pItem->GetValue(&entry))
            fn(entry);
    }
}

// Whether any record of the library passes the test.
template <typename T, typename Pred>
bool LibraryHas(const CVarList& library, VarID id, Pred&& pred)
{
    // Linear search that stops at the first match. The data comes back untyped, so T must be the
    // record class that belongs to id. Items that yield no data for id are passed over.
    for (int i = 0; i < library.nItems(); ++i)
    {
        void* pData = nullptr;
        if (library.GetItemDataI(i, id, &pData) && pData && pred(*static_cast<const T*>(pData)))
            return true;
    }
    return false;
}

// --- Climates -------------------------------------------------------------------------

const ResourceIndexFile kClimateIndex{"CM4TRApp::LoadClimateIni", "climates.ini.xml", "ClimateList", "climate",
                              "No climates were found in climates.ini.xml!"};

// Loads one index entry into a local variable and appends a copy only after the load succeeded, so
// a bad entry adds nothing to the library. Listed entries are not compared with the library,
// unlike scanned files.
bool LoadListedClimate(CVarList& library, const std::string& folder, const std::string& entry)
{
    const std::string op = kClimateIndex.op;
    WriteLogStr(op + " - loading '" + entry + "'");
    CVar var;
    if (!var.Create(VarID_climate))
    {
        ReportError(op + " error:\r\n - cannot create climate var");
        return false;
    }
    // A reference into the data of var: filling climate fills var, which AddCopy then copies into
    // the library.
    auto& climate = *static_cast<CClimate*>(var.GetDataPtr());
    const std::string path = ResolveEntry(folder, entry);
    // The scan later compares this path with the files it finds, to leave out those the index has
    // already loaded.
    climate.FilePath = path;
    // Comes before the existence check, so an old-style entry gets this message even when its file
    // is gone.
    if (EqualNoCase(GetFileExt(path), "cli"))
    {
        ReportError(op + " error:\r\n - Canot load climate '" + path +
                    "' because old-style '.cli' climates are no longer supported.");
        return false;
    }
    // Only logged, where the material and vegetation loader reports an error. The entry is left
    // out and the caller goes on with the next one.
    if (!myPathFileExists(path))
    {
        WriteLogStr(op + " warning:\r\n - Climate file not found at '" + path + "'");
        return false;
    }
    if (!LoadCLI_XML(path, climate, true))
    {
        ReportError(op + " error:\r\n - LoadCLI failed for '" + path + "'");
        return false;
    }
    if (!library.AddCopy(&var))
    {
        ReportError(op + " error:\r\n - call to AddCopy for '" + path + "'");
        return false;
    }
    return true;
}

// Adds the climates under folder that the library lacks and returns how many were added. A file is
// ruled out by path first, before it is loaded, and then by climate name, which is known only
// after the load. With 5 files found, 3 of them already listed and 1 whose name is taken, the
// result is 1.
int ScanClimates(CVarList& library, const std::string& folder)
{
    const std::string op = kClimateIndex.op;
    WriteLogStr(op + " - scanning for resources");
    CVarList found;
    const int nFound = RecursiveFindByExt(folder, "cli.xml", found);
    if (nFound <= 0)
        return 0;
    WriteLogStr(op + " - " + std::to_string(nFound) + " climates found in '" + folder + "'");
    int count = 0;
    for (int i = 0; i < found.nItems(); ++i)
    {
        std::string path;
        CVar* pItem = nullptr;
        if (!found.GetItemI(i, &pItem) || !pItem->IsType(VarID_string) || !pItem->GetValue(&path))
        {
            ReportError(op + " error:\r\n - cannot get item in ScanList");
            continue;
        }
        // Paths are compared as text, so a listed file is recognised only if both paths are
        // spelled alike apart from letter case.
        if (LibraryHas<CClimate>(library, VarID_climate,
                                 [&](const CClimate& c) { return EqualNoCase(c.FilePath, path); }))
            continue;
        WriteLogStr(op + " - loading '" + path + "'");
        CVar var;
        if (!var.Create(VarID_climate))
        {
            ReportError(op + " error:\r\n - cannot create climate var (2)");
            continue;
        }
        auto& climate = *static_cast<CClimate*>(var.GetDataPtr());
        if (!LoadCLI_XML(path, climate, true))
            continue;
        // Set after the load, so the record carries the scanned path whatever the load did to the
        // field. SaveLibrary writes this path to the index.
        climate.FilePath = path;
        // The library already holds the climates added earlier in this scan, so of two new files
        // with the same climate name only the first one found is kept.
        if (LibraryHas<CClimate>(library, VarID_climate,
                                 [&](const CClimate& c) { return EqualNoCase(c.Name, climate.Name); }))
        {
            WriteLogStr(op + " --> climate name '" + climate.Name + "' already loaded!");
            continue;
        }
        WriteLogStr(op + " report:\r\n - Found new climate at '" + path + "'; loading");
        if (!library.AddCopy(&var))
        {
            ReportError(op + " error:\r\n - cannot add create climate copy");
            continue;
        }
        WriteLogStr(op + " - added '" + climate.Name + "' OK");
        ++count;
    }
    return count;
}

// --- Materials and vegetation ---------------------------------------------------------

// What sets the material and vegetation loaders apart.
struct RecordLibrary
{
    ResourceIndexFile index;
    // Decides which class the record data is cast to, CMaterial or CVegType, and which library
    // list is filled.
    VarID id;
    const char* folder;   // below the resources folder
    const char* ext;      // scanned extension
    const char* notFound; // "Material file not found at '"
    const char* readFailed;
    const char* foundNew; // "Found new material at '"
};

// Materials share the "Climates" folder with the climate files; the scan tells them apart by
// extension.
const RecordLibrary kMaterials{
    {"CM4TRApp::LoadMaterialIni", "materials.ini.xml", "MaterialList", "material",
     "No materials were found in materials.ini.xml!"},
    VarID_material,
    "Climates",
    "mat.xml",
    "Material file not found at '",
    "LoadMaterialFile failed for '",
    "Found new material at '",
};

const RecordLibrary kVegetation{
    {"CM4TRApp::LoadVegetationIni", "vegetation.ini.xml", "VegetationList", "vegetation",
     "No VegTypes were found in vegetation.ini.xml!"},
    VarID_vegtype,
    "Vegetation",
    "veg.xml",
    "Vegetation file not found at '",
    "LoadVegetationFile failed for '",
    "Found new VegType at '",
};

// The record of a variable of the library's type and its file operations.
struct RecordAccess
{
    // Returns a reference into the record, so callers can set the path as well as read it. An id
    // other than VarID_material is taken as vegetation, so var must hold one of these two types
    // and id must match it.
    static std::string& FileName(CVar& var, VarID id)
    {
        return id == VarID_material ? static_cast<CMaterial*>(var.GetDataPtr())->FileName
                                    : static_cast<CVegType*>(var.GetDataPtr())->FileName;
    }
    // The two classes keep their name in different fields, Name and TypeName; the duplicate check
    // by name goes through here to treat them alike.
    static const std::string& Name(const void* pData, VarID id)
    {
        return id == VarID_material ? static_cast<const CMaterial*>(pData)->Name
                                    : static_cast<const CVegType*>(pData)->TypeName;
    }
    static bool Load(CVar& var, VarID id, const std::string& path)
    {
        return id == VarID_material ? static_cast<CMaterial*>(var.GetDataPtr())->LoadMaterialFile(path)
                                    : static_cast<CVegType*>(var.GetDataPtr())->LoadVegetationFile(path);
    }
};

// With byName set, text is compared with the record's own name, otherwise with its file path.
// Letter case is ignored in both.
bool LibraryHasRecord(const CVarList& library, VarID id, bool byName, const std::string& text)
{
    for (int i = 0; i < library.nItems(); ++i)
    {
        CVar* pItem = nullptr;
        // RecordAccess casts by id without a check of its own, so items of another type or without
        // data must be dropped before it is called.
        if (!library.GetItemI(i, &pItem) || !pItem->IsType(id) || !pItem->GetDataPtr())
            continue;
        const std::string& value = byName ? RecordAccess::Name(pItem->GetDataPtr(), id) : RecordAccess::FileName(*pItem, id);
        if (EqualNoCase(value, text))
            return true;
    }
    return false;
}

// The counterpart of LoadListedClimate for both record types. A failed entry is reported and adds
// nothing; the caller then goes on with the next one.
bool LoadListedRecord(const RecordLibrary& lib, CVarList& library, const std::string& folder,
                      const std::string& entry)
{
    const std::string op = lib.index.op;
    CVar var;
    if (!var.Create(lib.id))
    {
        ReportError(op + " error:\r\n - cannot create record var");
        return false;
    }
    const std::string path = ResolveEntry(folder, entry);
    // Set before the file is checked or loaded, as for climates.
    RecordAccess::FileName(var, lib.id) = path;
    if (!myPathFileExists(path))
    {
        ReportError(op + " error:\r\n - " + lib.notFound + path + "'");
        return false;
    }
    if (!RecordAccess::Load(var, lib.id, path))
    {
        ReportError(op + " error:\r\n - " + lib.readFailed + path + "'");
        return false;
    }
    library.AddCopy(&var);
    return true;
}

// Uses the same two checks as ScanClimates, path before the load and name after it. Files that
// cannot be loaded, or whose name is taken, are passed over without a message from here.
int ScanRecords(const RecordLibrary& lib, CVarList& library, const std::string& folder)
{
    const std::string op = lib.index.op;
    CVarList found;
    if (RecursiveFindByExt(folder, lib.ext, found) <= 0)
        return 0;
    int count = 0;
    for (int i = 0; i < found.nItems(); ++i)
    {
        std::string path;
        CVar* pItem = nullptr;
        if (!found.GetItemI(i, &pItem) || !pItem->IsType(VarID_string) || !pItem->GetValue(&path))
            continue;
        if (LibraryHasRecord(library, lib.id, false, path))
            continue;
        CVar var;
        if (!var.Create(lib.id) || !RecordAccess::Load(var, lib.id, path))
            continue;
        // The new record is still outside the library at this point, so it cannot match itself.
        if (LibraryHasRecord(library, lib.id, true, RecordAccess::Name(var.GetDataPtr(), lib.id)))
            continue;
        WriteLogStr(op + " report:\r\n - " + lib.foundNew + path + "'; loading");
        if (library.AddCopy(&var))
            ++count;
    }
    return count;
}

// Returns the vegetation list for every id but VarID_material. The result is null while the list
// does not exist, which the loader tests before use.
CVarList* LibraryList(VarID id)
{
    return id == VarID_material ? theApp().MaterialList : theApp().VegTypeList;
}

// A missing index file does not end the load, since the scan alone can still fill the library. An
// index that is found but unreadable, lacks its list or is empty does end it, and then the scan is
// not run either.
void LoadRecordLibrary(const RecordLibrary& lib, const char* startLine)
{
    const std::string op = lib.index.op;
    WriteLogStr(startLine);
    CVarList* pLibrary = LibraryList(lib.id);
    if (!pLibrary)
    {
        ReportError(op + " error:\r\n - library list is not initialised");
        return;
    }
    const bool materials = lib.id == VarID_material;
    std::string resDir, iniDir;
    // Shared by the two places below; lib decides which of them runs it, so the folder is read
    // once per load.
    const auto readRes = [&] {
        if (GetResourcesDir(resDir))
            return true;
        ReportError(op + " error:\r\n - cannot retrieve resources path from AppVarList");
        return false;
    };
    // Materials read the resources folder first, vegetation only after the
    // settings file was looked for.
    if (materials && !readRes())
        return;
    if (!GetIniDir(iniDir))
    {
        ReportError(op + " error:\r\n - cannot get IniDir");
        return;
    }
    std::string file, lastTried;
    // The result is kept for later instead of acted on now, because the scan needs the resources
    // folder even when there is no index.
    const bool haveIndex = FindSettingsFile(iniDir, lib.index.fileName, file, lastTried);
    if (!materials && !readRes())
        return;
    const std::string folder = RECORD_JoinPath(resDir, lib.folder);

    int count = 0;
    if (!haveIndex)
    {
        const std::string text = op + " error:\r\n - file not found at '" + lastTried + "'.";
        // Vegetation may be absent: its missing index and, further down, an empty result go only
        // to the log, while the same cases for materials are reported as errors.
        if (materials)
            ReportError(text);
        else
            WriteLogStr(text);
    }
    else
    {
        // Owns the list that pIndex points into, so the entries are loaded within this block.
        CVarList temp;
        CVarList* pIndex = nullptr;
        if (ReadIndex(lib.index, file, temp, &pIndex) != Index::Read)
            return;
        ForEachEntry(*pIndex, [&](const std::string& entry) {
            if (LoadListedRecord(lib, *pLibrary, folder, entry))
                ++count;
        });
    }
    // Must follow the index, because the scan skips what the library already holds. Run first, it
    // would add files that the index then adds again.
    if (AutoScanEnabled())
        count += ScanRecords(lib, *pLibrary, folder);
    // Counts what this call added, from index and scan together, not the size of the library.
    if (count == 0)
    {
        if (materials)
            ReportError("\r\nNo materials were loaded!\r\n");
        else
            WriteLogStr("\r\nNo vegetation was loaded!\r\n");
    }
}

// --- Saving -----------------------------------------------------------------------------

void SaveLibrary(const char* op, const char* listName, const char* fileName, const char* savingLine, CVarList* pLibrary,
                 VarID id, const char* notInitialised)
{
    // Builds a new list named listName with one path string per record and writes it as the index;
    // the records' own files are not touched. Writing comes last, so a failure while the list is
    // built leaves the index file on disk as it was.
    const std::string prefix = std::string(op) + " error:\r\n - ";
    if (!pLibrary)
    {
        ReportError(prefix + notInitialised);
        return;
    }
    try
    {
        std::string iniDir;
        if (!GetIniDir(iniDir))
        {
            ReportError(prefix + "cannot get IniDir");
            return;
        }
        const std::string target = SettingsWritePath(iniDir, fileName);
        WriteLogStr(std::string(savingLine) + target + "'");
        std::string resDir;
        if (!GetResourcesDir(resDir))
        {
            ReportError(prefix + "cannot retrieve resources path from AppVarList");
            return;
        }
        const std::string folder = RECORD_JoinPath(resDir, "Climates");
        CVar index;
        if (!index.Create(VarID_varlist, listName))
            return;
        CVarList& list = *index.GetList();
        for (int i = 0; i < pLibrary->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            // Items of another type or without data are left out of the index and do not stop the
            // save.
            if (!pLibrary->GetItemI(i, &pItem) || !pItem->IsType(id) || !pItem->GetDataPtr())
                continue;
            // Meant for these two types only: an id other than VarID_climate is cast to CMaterial.
            const std::string& path = id == VarID_climate ? static_cast<CClimate*>(pItem->GetDataPtr())->FilePath
                                                          : static_cast<CMaterial*>(pItem->GetDataPtr())->FileName;
            // Makes the entry relative to the folder that the loaders join it to again. With
            // folder "R\Climates", the path "R\Climates\a.mat.xml" is stored as "a.mat.xml". One
            // folder serves both libraries, as kMaterials also names "Climates".
            const std::string stored = StripDirPrefix(path, folder);
            if (!list.AddValue(VarID_string, nullptr, &stored))
            {
                ReportError(prefix + "cannot build the list");
                return;
            }
        }
        if (!M4TRxml_WriteFile(target.c_str(), &index))
            ReportError(prefix + "call to M4TRxml_WriteFile failed");
    }
    catch (...)
    {
        // An exception thrown while the list is built or written becomes a report here and does
        // not reach the caller.
        ReportError(std::string(op) + " exception");
    }
}
} // namespace

// Follows the course of LoadRecordLibrary but is stricter: without an index file it stops at once
// and no scan is made. The resources folder is read only after the index.
void LoadClimateIni()
{
    const std::string op = kClimateIndex.op;
    WriteLogStr("Loading climate list");
    CVarList* pLibrary = theApp().ClimateList;
    if (!pLibrary)
    {
        ReportError(op + " error:\r\n - library list is not initialised");
        return;
    }
    std::string iniDir;
    if (!GetIniDir(iniDir))
    {
        ReportError(op + " error:\r\n - cannot get IniDir");
        return;
    }
    std::string file, lastTried;
    if (!FindSettingsFile(iniDir, kClimateIndex.fileName, file, lastTried))
    {
        ReportError("CM4TRApp::LoadClimatesIni error:\r\n - file not found at '" + lastTried +
                    "'\r\n\r\nPlease correct your 'M4TR->Resources' path entry in the 'Settings->File paths...'"
                    "\r\nmenu option, and then re-start M4TR. (This is serious - you can't ignore it.)");
        return;
    }
    CVarList temp;
    CVarList* pIndex = nullptr;
    if (ReadIndex(kClimateIndex, file, temp, &pIndex) != Index::Read)
        return;
    // This is the number of index entries, including those that are skipped or fail later; count
    // below holds the climates really added.
    WriteLogStr(op + " - " + std::to_string(pIndex->nItems()) + " climates found in climates.ini.xml");
    std::string resDir;
    if (!GetResourcesDir(resDir))
    {
        ReportError(op + " error:\r\n - cannot retrieve resources path from AppVarList");
        return;
    }
    const std::string folder = RECORD_JoinPath(resDir, "Climates");
    int count = 0;
    ForEachEntry(*pIndex, [&](const std::string& entry) {
        if (LoadListedClimate(*pLibrary, folder, entry))
            ++count;
    });
    if (AutoScanEnabled())
        count += ScanClimates(*pLibrary, folder);
    // Reached with 0 only when neither the index nor the scan added a climate.
    if (count == 0)
        ReportError(op + " error:\r\n - No climates were loaded!");
    else
        WriteLogStr(op + " - done!\r\n\r\n");
}

void LoadMaterialIni()
{
    LoadRecordLibrary(kMaterials, "Loading material list");
}

void LoadVegetationIni()
{
    LoadRecordLibrary(kVegetation, "Loading vegetation list");
}

// The list and file names must stay equal to those in kClimateIndex, or the next start will not
// find what was saved here.
void SaveClimateIni()
{
    SaveLibrary("CM4TRApp::SaveClimateIni", "ClimateList", "climates.ini.xml", "Saving climate list to '",
                theApp().ClimateList, VarID_climate, "climate list is not initialised");
}

// The names must likewise match the index part of kMaterials.
void SaveMaterialIni()
{
    SaveLibrary("CM4TRApp::SaveMaterialIni", "MaterialList", "materials.ini.xml", "Saving material list to '",
                theApp().MaterialList, VarID_material, "material list is not initialised");
}
