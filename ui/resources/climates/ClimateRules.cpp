/*
 * Works out names, button states and layouts for the climate dialogs and carries out the manager's
 * Apply. Button states, entry texts and rectangles depend on nothing but their arguments, while
 * the folder lookup, file search and Apply reach settings, disk and the application's lists.
 * ClimateAt is the shared way from a list index to a climate, and its null result is checked
 * before use. ApplyClimates takes a snapshot of every target file, saves the climates, and swaps
 * the lists after the last save has succeeded; on a failed save it undoes the earlier ones through
 * PutBack. Because it adds climates to the project by name, names in the working list should be
 * unique, which MakeNamesUnique is there to bring about.
 */
#include "ui/resources/climates/ClimateRules.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/ClimateFiles.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarTypes.h"

namespace climates
{
const char* const kNameInUseMessage = "This name is already in use";
const char* const kBusyMessage = "Sorry, M4TR is busy calculating something.";
// The position counts, not the text: ManagerButtons and CalcCodeOf treat entry 0 as a heading that
// starts nothing and entries 1 to 4 as calculations.
const char* const kCalcEntries[5] = {"Calculate...", "Attributes map", "Normal map", "Light map", "Texture map"};

namespace
{
bool EndsWithNoCase(const std::string& text, const std::string& tail)
{
    // The length test must come first. For a 5-character text and an 8-character tail the unsigned
    // subtraction would wrap round, and substr would throw.
    return text.size() >= tail.size() && EqualNoCase(std::string_view(text).substr(text.size() - tail.size()), tail);
}

// An entry that cannot be read gives an empty name, which IsLandTypeNameInUse can never match
// because it turns empty names away first.
std::string NameOfLandType(const CClimate& climate, int i)
{
    CLandType* pLandType = nullptr;
    return climate.GetLandType(i, &pLandType) && pLandType ? pLandType->Name : std::string();
}

// What a climate file held before Apply: its bytes, or that there was none.
struct FormerFile
{
    // False means there is something at the path whose contents could not be kept; Apply then
    // refuses to overwrite it, as it could not be put back.
    bool Readable = true;
    bool Existed = false;
    std::string Bytes;
};

FormerFile ReadFormerFile(const std::string& path)
{
    namespace fs = std::filesystem;
    FormerFile former;
    std::error_code ec;
    if (!fs::exists(path, ec))
        return former;
    former.Existed = true;
    // A folder at this path exists but is not a regular file, so it ends up as unreadable below
    // rather than as missing.
    const auto size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
    if (ec || !fs::is_regular_file(path, ec))
    {
        former.Readable = false;
        return former;
    }
    former.Bytes.resize(size);
    std::ifstream in(path, std::ios::binary);
    // An empty file counts as readable: reading 0 bytes succeeds and gcount is 0. A file that
    // cannot be opened, or has become shorter since its size was taken, does not.
    former.Readable = in.read(former.Bytes.data(), static_cast<std::streamsize>(size)) &&
                      in.gcount() == static_cast<std::streamsize>(size);
    return former;
}

// Puts a file written by Apply back as it was.
void PutBack(const std::string& path, const FormerFile& former)
{
    std::error_code ec;
    int code = 0;
    // If there was no file before, the new one is removed. remove returns false without an error
    // when nothing is there, and that counts as success too.
    const bool ok = former.Existed ? platform::WriteFileReplacing(path, former.Bytes.data(), former.Bytes.size(), false, code)
                                   : std::filesystem::remove(path, ec) || !ec;
    // A failure is logged and not returned, so the caller's loop goes on to put back the remaining
    // files.
    if (!ok)
        WriteLogStr("CClimateManager_dlg::Apply warning:\r\n - cannot put back '" + path + "'");
}
} // namespace

// dir is written in the Folder case alone; with the other results the caller's value stays as it
// was.
ResourcesSetting ReadResourcesFolder(std::string& dir)
{
    VarID type = VarID_none;
    std::string path;
    if (!GetPathSetting("M4TR.Resources", path, type))
        return ResourcesSetting::Missing;
    if (type != VarID_dirsel)
        return ResourcesSetting::WrongType;
    dir = path;
    return ResourcesSetting::Folder;
}

std::string NormaliseClimateFileName(const std::string& name, const std::string& resourcesDir)
{
    std::string result = name;
    if (!EndsWithNoCase(result, ".cli.xml"))
    {
        // Only the last extension goes: a dot inside the name stays part of it.
        const size_t start = result.find_last_of("/\\") == std::string::npos ? 0 : result.find_last_of("/\\") + 1;
        const size_t dot = result.find_last_of('.');
        // The dot must lie inside the file name and not at its start. "my.v2.xml" becomes
        // "my.v2.cli.xml", and "alps.cli" becomes "alps.cli.xml". In "a.b/alps" the dot at 1 lies
        // before the name's start at 4, so the folder is kept and the result is
        // "a.b/alps.cli.xml".
        if (dot != std::string::npos && dot > start)
            result.erase(dot);
        result += ".cli.xml";
    }
    if (!IsAbsolutePath(result) && !resourcesDir.empty())
        result = Join(Join(resourcesDir, "Climates"), result);
    return result;
}

std::string LandTypeEntry(int index, const CLandType& landType)
{
    const std::string name = landType.Enabled ? landType.Name : "/* " + landType.Name + " */";
    return std::to_string(index) + ": " + name;
}

bool IsLandTypeNameInUse(const CClimate& climate, const std::string& name, int index)
{
    if (name.empty())
        return false;
    for (int i = 0; i < climate.nLandTypes(); ++i)
        if (i != index && EqualNoCase(NameOfLandType(climate, i), name))
            return true;
    return false;
}

EditorButtonState EditorButtons(int s, int n, bool selectedEnabled)
{
    EditorButtonState b{};
    // Entry 0 is the placeholder and -1 means no selection, so neither counts as a row. n includes
    // the placeholder, which makes n - 1 the last valid row.
    const bool row = s >= 1 && s < n;
    b.AddCaption = row ? "Copy" : "Create";
    b.Edit = b.Rename = b.Delete = b.Enable = row;
    b.EnableCaption = row && selectedEnabled ? "Disable" : "Enable";
    // Up starts at 2 so that no land type can change places with the placeholder. With n = 4, row
    // 1 can only go down, row 3 only up, and row 2 both ways.
    b.Up = s > 1 && s < n;
    b.Down = s > 0 && s < n - 1;
    return b;
}

std::vector<std::string> FindClimateFiles(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    std::error_code ec;
    // A folder that cannot be opened sets ec and yields an empty result. An error later in the
    // walk ends it, and the paths found up to then are still returned.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        // Kept apart from ec, which the loop condition tests: a file whose type cannot be read is
        // skipped without ending the search.
        std::error_code typeError;
        // The suffix itself is 8 characters long, so a file called just ".cli.xml" is left out.
        if (it->is_regular_file(typeError) && name.size() > 8 && EndsWithNoCase(name, ".cli.xml"))
            paths.push_back(it->path().string());
    }
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Null when the item's data cannot be had as a climate. The climate can be changed although the
// list is const, and MakeNamesUnique renames through this pointer.
CClimate* ClimateAt(const CVarList& list, int i)
{
    void* pData = nullptr;
    if (!list.GetItemDataI(i, VarID_climate, &pData))
        return nullptr;
    return static_cast<CClimate*>(pData);
}

int MakeNamesUnique(CVarList& list)
{
    // Looks through the whole list, later climates included, so that a new name does not clash
    // with one further down. For "Alps", "alps", "Alps-2" the second climate skips the taken
    // "Alps-2" and becomes "Alps-3"; the third keeps its name, and the result is 1.
    auto nameTaken = [&list](const std::string& name)
    {
        for (int k = 0; k < list.nItems(); ++k)
            if (const CClimate* pOther = ClimateAt(list, k); pOther && EqualNoCase(pOther->Name, name))
                return true;
        return false;
    };
    int renamed = 0;
    for (int i = 1; i < list.nItems(); ++i)
    {
        CClimate* pClimate = ClimateAt(list, i);
        if (!pClimate)
            continue;
        // Goes on after a rename, but the new name was free in the whole list, so no further
        // earlier climate matches and a climate is counted once at most.
        for (int j = 0; j < i; ++j)
        {
            const CClimate* pEarlier = ClimateAt(list, j);
            if (!pEarlier || !EqualNoCase(pEarlier->Name, pClimate->Name))
                continue;
            // If all suffixes from 2 to 254 are taken, the climate keeps its name and is not
            // counted.
            for (int k = 2; k <= 254; ++k)
            {
                const std::string candidate = pEarlier->Name + "-" + std::to_string(k);
                if (!nameTaken(candidate))
                {
                    pClimate->Name = candidate;
                    ++renamed;
                    break;
                }
            }
        }
    }
    return renamed;
}

ManagerButtonState ManagerButtons(int s, int n, int calc)
{
    ManagerButtonState b{};
    // Unlike in EditorButtons, n does not include entry 0, so the climates occupy 1 to n and the
    // last row is n itself. With n = 3, row 1 can move down only and row 3 up only.
    const bool row = s >= 1 && s <= n;
    b.FirstCaption = row ? "Copy" : "Create";
    b.Edit = b.Remove = row;
    b.Up = s >= 2 && s <= n;
    b.Down = s >= 1 && s < n;
    b.Go = calc >= 1 && calc <= 4;
    return b;
}

int CalcCodeOf(int entry)
{
    // Entries 1 to 4 give the codes 4 to 7; anything else, including -1 for no selection, gives 0.
    return entry >= 1 && entry <= 4 ? 3 + entry : 0;
}

ManagerPlaces ArrangeClimateManager(int W, int H, int g, const ManagerLayoutValues& v)
{
    const int M = v.Margin, P = v.Padding, Bw = v.ButtonCx;
    ManagerPlaces p{};
    // Fills the inherited column part of the result; the 4 matches the buttons placed at indices 0
    // to 3 below.
    static_cast<resman::ButtonColumn&>(p) = resman::ArrangeButtonColumn(W, H, 4, v);
    // The list gets what the button column and the bottom row leave. With W 400, H 300, g 22,
    // margin 10, padding 5 and button width 80 it is 295 wide and 253 high, so it ends at y 263;
    // the calculation row starts at 300 - 10 - 22 = 268, one padding lower.
    p.List = {M, M, W - Bw - P - 2 * M, H - P - 2 * M - g};
    p.NewCopy = resman::ColumnButton(W, 0, v);
    p.Load = resman::ColumnButton(W, 1, v);
    p.Edit = resman::ColumnButton(W, 2, v);
    p.Remove = resman::ColumnButton(W, 3, v);
    p.Calc = {M, H - M - g, v.ComboCx, v.ComboCy};
    p.Go = {M + v.ComboCx + 2, H - M - g, Bw / 2, g};
    return p;
}

bool ApplyClimates(const CVarList& working)
{
    if (working.nItems() <= 0)
        return ReportFailure("CClimateManager_dlg::Apply", "climate list is empty! (cannot proceed)");
    for (int i = 0; i < working.nItems(); ++i)
    {
        const CClimate* pClimate = ClimateAt(working, i);
        if (!pClimate)
            return ReportFailure("CClimateManager_dlg::Apply", "invalid climate handle");
        if (pClimate->FilePath.empty())
        {
            ReportError(FormatStr("CClimateManager_dlg::Apply error:\r\n - climate '%s' has no file name",
                                  pClimate->Name.c_str()));
            return false;
        }
    }
    CMapGroup* pGroup = nullptr;
    if (!GetMapGroup(&pGroup) || !pGroup)
        return ReportFailure("CClimateManager_dlg::Apply", "cannot get map group");
    CVarList* pApp = nullptr;
    if (!GetClimateList(&pApp) || !pApp)
        return ReportFailure("CClimateManager_dlg::Apply", "cannot get the application's climate list");
    // All files or none: each is written aside and renamed, so none is left
    // half written, and what they held before is kept until the last one is
    // in place. A failure puts back the ones already written; the lists stay
    // as they were.
    std::vector<FormerFile> before;
    for (int i = 0; i < working.nItems(); ++i)
        before.push_back(ReadFormerFile(ClimateAt(working, i)->FilePath));
    for (int i = 0; i < working.nItems(); ++i)
    {
        const CClimate* pClimate = ClimateAt(working, i);
        const std::string dir = GetFileDir(pClimate->FilePath);
        if (!dir.empty())
            CreateDir(dir);
        // The test for Readable comes first, so a file whose contents could not be kept is not
        // overwritten.
        if (!before[static_cast<size_t>(i)].Readable || !SaveCLI_XML(pClimate->FilePath, *pClimate))
        {
            // Starts at i - 1 because climate i was not saved; the files before it were, and are
            // put back in reverse order.
            for (int k = i - 1; k >= 0; --k)
                PutBack(ClimateAt(working, k)->FilePath, before[static_cast<size_t>(k)]);
            ShowNotification(FormatStr("Cannot save climate '%s' to file '%s'", pClimate->Name.c_str(),
                                       pClimate->FilePath.c_str()),
                             platform::MB_ICONERROR);
            return false;
        }
    }
    struct Former
    {
        // Copies of the strings, not pointers to the climates, since those need not outlive the
        // clearing of the group and the replacing of the list below.
        std::string Name, File;
    };
    std::vector<Former> former;
    for (int i = 0; i < pGroup->nClimates(); ++i)
    {
        CClimate* pClimate = nullptr;
        if (pGroup->GetClimate(i, &pClimate) && pClimate)
            former.push_back({pClimate->Name, pClimate->FilePath});
    }
    // The group is emptied before the application's list is replaced, so it does not refer to
    // climates of the old list while that changes.
    pGroup->ClearClimates();
    pApp->CopyList(&working);
    for (const Former& f : former)
    {
        const CClimate* pChosen = nullptr;
        // The first climate in list order that matches by name or by file wins. A renamed climate
        // is thus still found by its file, and one saved under another file by its name.
        for (int i = 0; i < pApp->nItems() && !pChosen; ++i)
            if (const CClimate* pClimate = ClimateAt(*pApp, i);
                pClimate && (EqualNoCase(pClimate->Name, f.Name) || (!f.File.empty() && EqualNoCase(pClimate->FilePath, f.File))))
                pChosen = pClimate;
        if (!pChosen)
        {
            // The first climate serves as the default; the check at the start has made sure that
            // the working list is not empty.
            pChosen = ClimateAt(*pApp, 0);
            ShowNotification(FormatStr("Warning: The climate '%s' is used in this project, but is no longer found in "
                                       "the application's climate list.\r\nThis climate will be re-mapped to the "
                                       "default '%s' climate.",
                                       f.Name.c_str(), pChosen ? pChosen->Name.c_str() : ""),
                             platform::MB_ICONINFORMATION);
        }
        // By now the files and the list are in place, so a climate that cannot be added is
        // reported and the function still returns true.
        if (!pChosen || !pGroup->AddClimateByName(pChosen->Name.c_str()))
            ReportError("CClimateManager_dlg::Apply error:\r\n - cannot add climate to map group");
    }
    return true;
}
} // namespace climates
