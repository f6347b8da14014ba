// The named host functions of the family "project": the open project, its
// files, maps, settings, operation flags and climates, for plug-ins and
// scripts.
#include <functional>

#include "app/CM4TRApp.h"
#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/SafeNames.h"
#include "project/CMapGroup.h"
#include "project/HostFn_Common.h"

namespace
{
// The project climate variable at a position, or null.
CVar* ClimateVarAt(const CMapGroup& group, int index)
{
    CVar* pVar = nullptr;
    const CVarList& list = group.GetClimateList();
    // A position counts every item of the list, climates or not, and ClimateIndexNoCase counts the
    // same way, so its result can be passed straight in. An item of another type at that position
    // gives null, like a failed read.
    if (!list.GetItemI(index, &pVar) || !pVar || !pVar->IsType(VarID_climate))
        return nullptr;
    return pVar;
}

// The position of a project climate by name, any letter case; -1 when none.
int ClimateIndexNoCase(const CMapGroup& group, const std::string& name)
{
    const CVarList& list = group.GetClimateList();
    // The first match wins, and the result is the list position, not a count of the climates
    // passed. With the climates "Alps" at 0 and "Desert" at 1, the name "DESERT" gives 1; if an
    // item of another type stood between them, it would give 2.
    for (int i = 0; i < list.nItems(); ++i)
    {
        std::string itemName;
        // The type is tested first, so an item of another type with the same name is passed over
        // and the search goes on.
        if (list.GetItemTypeI(i) == VarID_climate && list.GetItemNameI(i, itemName) &&
            EqualNoCase(itemName, name))
            return i;
    }
    return -1;
}

// The question New and Open ask before they replace a modified project
// ("Save changes?"); Yes saves it first.
enum class SaveFirst
{
    // Also the outcome when nothing was modified or the user chose not to save.
    GoOn,
    Cancelled, // the user cancelled the question or the save-as dialog
    Failed,    // the save failed (it reported why)
};
// Asks, and saves on Yes, but never replaces the project itself; the caller does that only on
// GoOn. The outcome is three-way because callers treat a cancel as a successful call with a false
// result, and a failed save as a failed call.
SaveFirst SaveChangesFirst(CMapGroup& group)
{
    if (!group.IsModified())
        return SaveFirst::GoOn;
    const int answer = QuerySaveChanges();
    if (answer == platform::IDCANCEL)
        return SaveFirst::Cancelled;
    // Every answer other than Cancel and Yes lands here and counts as No: the caller goes on and
    // the unsaved changes are given up.
    if (answer != platform::IDYES)
        return SaveFirst::GoOn;
    if (group.HasProjectPath())
        // Only the maps that changed or were never saved.
        return group.SaveAll(false) ? SaveFirst::GoOn : SaveFirst::Failed;
    // A project without a path has nowhere to be saved to, so the user picks a file. A false
    // result of the dialog counts as a cancel, so the caller stops without reporting an error.
    return group.SaveGroupAsDialog() ? SaveFirst::GoOn : SaveFirst::Cancelled;
}

// The project's automatic save or load of the map named by the first
// argument.
bool AutoMapFileOp(const char* name, CVar* pRval, CVar* pArgs, bool (CMapGroup::*op)(const char*), const char* failure)
{
    CHostFnFrame f(name, pRval, pArgs);
    std::string mapName;
    // The order inside the condition matters: Enter writes false into the return variable first,
    // then the name is read, and only then is the project looked up. Each later return false
    // therefore leaves a defined false behind, and the first failing step is the one that reports.
    CMapGroup* pGroup = f.ProjectIf(f.Enter(false) && f.Arg(0, mapName));
    if (!pGroup)
        return false;
    // The operation is a pointer to a member of CMapGroup, so saving and loading differ only in
    // that pointer and in the failure text. A false from it fails the whole call instead of being
    // handed back as a plain result.
    if (!(pGroup->*op)(mapName.c_str()))
        return f.Fail(failure);
    return f.Set(true);
}

// --- Lifecycle ------------------------------------------------------------------------

constexpr HostFuncProc qelfunc_project_IsInit =
    HostFn_ProjectOp<"project.IsInit", HostFnEntry::Plain, [](CMapGroup& group) { return group.IsInit(); }>;

// What InitGroup returns becomes the value of the return variable. The call itself fails only when
// an entry check, the project lookup or the final write fails, so a caller has to look at the
// value as well.
constexpr HostFuncProc qelfunc_project_InitProject =
    HostFn_ProjectOp<"project.InitProject", HostFnEntry::Plain,
                     [](CMapGroup& group) { return group.InitGroup(); }>;

// As with InitProject, the outcome of FreeGroup is passed on as the value and does not fail the
// call. No question about unsaved changes is asked here; project.SaveChangesFirst exists for that.
constexpr HostFuncProc qelfunc_project_FreeProject =
    HostFn_ProjectOp<"project.FreeProject", HostFnEntry::Plain,
                     [](CMapGroup& group) { return group.FreeGroup(true); }>;

bool qelfunc_project_LoadProject(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("project.LoadProject", pRval, pArgs);
    std::string file;
    // The false written by Enter is what a cancelled load leaves as its result, so the default
    // cannot be dropped from this line.
    CMapGroup* pGroup = f.ProjectIf(f.Enter(false) && f.Arg(0, file));
    if (!pGroup)
        return false;
    // This must come before OpenGroup, which replaces the open project; afterwards there would be
    // nothing left to save.
    switch (SaveChangesFirst(*pGroup))
    {
    case SaveFirst::Cancelled:
        return true; // nothing opened; rval stays false
    case SaveFirst::Failed:
        // No report is added, because the save has already given its reason.
        return false;
    case SaveFirst::GoOn:
        break;
    }
    // Reached only when there was nothing to save, the save succeeded or the user declined it.
    if (!pGroup->OpenGroup(file.c_str()))
        return f.Fail("cannot load file");
    return f.Set(true);
}

// For a plug-in command that replaces the open project: rval true when it
// may go on (nothing to save, saved, or No), false when the user cancelled;
// a failed save fails the call.
bool qelfunc_project_SaveChangesFirst(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("project.SaveChangesFirst", pRval, pArgs);
    // The early false is again the result for a cancel. The row asks for no argument list, so only
    // the return variable and the project are checked.
    CMapGroup* pGroup = f.ProjectIf(f.Enter(false));
    if (!pGroup)
        return false;
    // The same mapping as in LoadProject, without the opening: a script sees a cancel as a
    // successful call with the value false, and a failed save as a call that failed.
    switch (SaveChangesFirst(*pGroup))
    {
    case SaveFirst::Cancelled:
        return true; // rval stays false
    case SaveFirst::Failed:
        return false;
    case SaveFirst::GoOn:
        break;
    }
    return f.Set(true);
}

// Save, save file and save as share their frame: an open project, then the
// operation; a failed save fails the call.
template <typename Op>
bool SaveCall(const char* name, CVar* pRval, CVar* pArgs, bool needPath, Op&& op)
{
    CHostFnFrame f(name, pRval, pArgs);
    std::string file;
    if (!f.Enter(false))
        return false;
    // The prototype decides whether a file name is read: ArgID gives 0 when there is no argument
    // at position 0, and then the list is not touched. The operation receives an empty string in
    // that case and must not rely on it.
    if (f.ArgID(0) == VarID_string && !f.Arg(0, file))
        return false;
    CMapGroup* pGroup = f.Project();
    if (!pGroup)
        return false;
    // Tested before the path, so a project that is not initialised gets this reason even when it
    // has no path either.
    if (!pGroup->IsInit())
        return f.Fail("project is not initialised");
    // Only the saving of the project file alone sets needPath. The other two go without the check,
    // and SaveProjectAs brings its own file name.
    if (needPath && !pGroup->HasProjectPath())
        return f.Fail("project path has not been set");
    // The return variable still holds the false from Enter when the operation fails; true is
    // written only after it succeeded.
    if (!op(*pGroup, file))
        return f.Fail("error saving file");
    return f.Set(true);
}

bool qelfunc_project_SaveProject(CVar* pRval, CVar* pArgs)
{
    return SaveCall("project.SaveProject", pRval, pArgs, false,
                    [](CMapGroup& group, const std::string&) {
                        // Passes true, where the question before a project is replaced passes
                        // false to write only the maps that changed or were never saved.
                        return group.SaveAll(true);
                    });
}

bool qelfunc_project_SaveProjectFile(CVar* pRval, CVar* pArgs)
{
    return SaveCall("project.SaveProjectFile", pRval, pArgs, true,
                    [](CMapGroup& group, const std::string&) {
                        return group.SaveProjectFile();
                    });
}

bool qelfunc_project_SaveProjectAs(CVar* pRval, CVar* pArgs)
{
    return SaveCall("project.SaveProjectAs", pRval, pArgs, false,
                    [](CMapGroup& group, const std::string& file) {
                        // The file name was read from position 0 by SaveCall; this is the one
                        // operation of the three that uses it.
                        return group.SaveGroupAs(file.c_str());
                    });
}

bool qelfunc_project_SaveProjectAsUI(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("project.SaveProjectAsUI", pRval, pArgs);
    // The result is a path, so the early default is an empty string. It has to be a std::string
    // object: the frame matches the C++ type against the declared type id, and a plain literal
    // would fit none.
    CMapGroup* pGroup = f.ProjectIf(f.Enter(std::string()));
    if (!pGroup)
        return false;
    if (!pGroup->IsInit())
        return f.Fail("project is not initialised");
    // Unlike in SaveChangesFirst, a false from the dialog is reported here and fails the call,
    // with the empty path left as the result.
    if (!pGroup->SaveGroupAsDialog())
        return f.Fail("error saving file");
    // Read after the dialog, so the caller gets the path the project has once it is saved.
    return f.Set(pGroup->GetProjectPath());
}

constexpr HostFuncProc qelfunc_project_GetProjectPath =
    HostFn_ProjectOp<"project.GetProjectPath", HostFnEntry::Plain,
                     [](CMapGroup& group) { return group.GetProjectPath(); }>;

// --- Settings and maps ----------------------------------------------------------------

constexpr HostFuncProc qelfunc_project_GetSettingsListH =
    HostFn_ProjectOp<"project.GetSettingsList", HostFnEntry::Plain,
                     [](CMapGroup& group) { return group.Settings().List().GetOwner(); }>;

bool qelfunc_project_GetMapListH(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("project.GetMapList", pRval, pArgs);
    if (!f.Enter())
        return false;
    CVar* pListVar = nullptr;
    // The list is fetched by a free function and not through the frame, so the row needs no text
    // for a missing project; a missing list is reported here instead.
    if (!GetMapListVar(&pListVar) || !pListVar)
        return f.Fail("cannot get map list var");
    return f.Set(pListVar);
}

bool qelfunc_project_GetMapH(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("project.GetMap", pRval, pArgs);
    std::string name;
    // The cast gives the default the type CVar*, which the frame accepts for a handle result. A
    // bare nullptr would have a type of its own that fits no type id, and the check would fail.
    if (!f.Enter(static_cast<CVar*>(nullptr)) || !f.Arg(0, name))
        return false;
    CVar* pMapVar = nullptr;
    // An item of that name that is not a map is treated like a missing one. A script therefore
    // tests the handle for null; a failed call means that a check, a read or a write went wrong.
    if (!GetMapVar(name.c_str(), &pMapVar) || !pMapVar || !pMapVar->IsType(VarID_map))
        return true; // no such map: the null handle stays
    return f.Set(pMapVar);
}

bool qelfunc_project_CreateMapH(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("project.CreateMap", pRval, pArgs);
    std::string name;
    if (!f.Enter() || !f.Arg(0, name))
        return false;
    // The project is needed only as a precondition; the map itself is made in the list from
    // GetMapList below.
    if (!f.Project())
        return false;
    CVarList* pMaps = nullptr;
    if (!GetMapList(&pMaps) || !pMaps)
        return f.Fail("cannot get map list");
    // The name becomes part of the map's file name.
    if (!IsSafeName(name))
        return f.Fail(FormatStr("invalid map name '%s'", name.c_str()));
    // A name in use is refused, so an existing map is never replaced.
    CVar* pMapVar = nullptr;
    // The conditions run from left to right, so Create is not called for a name already in the
    // list. A duplicate, a failed creation and a null result share one reason.
    if (pMaps->FindItemA(name.c_str()) >= 0 || !pMaps->Create(VarID_map, name.c_str(), &pMapVar) || !pMapVar)
        return f.Fail("cannot create map");
    void* pData = nullptr;
    if (!pMapVar->GetData2(VarID_map, &pData) || !pData)
        return f.Fail("cannot access map data");
    // The name is kept twice, as the name of the list item given to Create and inside the map
    // object. Both must be set to the same text.
    static_cast<CMapWrap*>(pData)->SetName(name);
    return f.Set(pMapVar);
}

bool qelfunc_project_GetMapDisplayName(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("project.GetMapDisplayName", pRval, pArgs);
    std::string name;
    if (!f.Enter() || !f.Arg(0, name))
        return false;
    std::string longName;
    // A name without a translation is no error: the caller gets its own name back and can show the
    // result either way.
    if (!TranslateMapName(name, true, longName))
        longName = name;
    return f.Set(longName);
}

bool qelfunc_project_GetMapAlternateName(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("project.GetMapAlternateName", pRval, pArgs);
    std::string name;
    CVar* pAltName = nullptr;
    bool getLong = false;
    // The second argument is a handle to a string variable of the caller that receives the
    // translated name; the return variable only says whether a translation was found.
    if (!f.Enter() || !f.Arg(0, name) || !f.Arg(1, pAltName))
        return false;
    if (!pAltName)
        return f.Fail("invalid handle to alt name string");
    // The variable is checked before the third argument is read, so with both wrong the report is
    // about the variable.
    if (!pAltName->IsType(VarID_string) || !pAltName->GetDataPtr())
        return f.Fail("cannot retrieve alt name string data");
    if (!f.Arg(2, getLong))
        return false;
    std::string translated;
    const bool found = TranslateMapName(name, getLong, translated);
    // The caller's variable is written only when a translation was found; otherwise it keeps its
    // old text and the call succeeds with false.
    if (found && !pAltName->SetValue(&translated))
        return f.Fail("cannot retrieve alt name string data");
    return f.Set(found);
}

bool qelfunc_project_AutoSaveMap(CVar* pRval, CVar* pArgs)
{
    return AutoMapFileOp("project.AutoSaveMap", pRval, pArgs, &CMapGroup::AutoSaveMap, "save failed");
}

bool qelfunc_project_AutoLoadMap(CVar* pRval, CVar* pArgs)
{
    return AutoMapFileOp("project.AutoLoadMap", pRval, pArgs, &CMapGroup::AutoLoadMap, "load failed");
}

bool qelfunc_project_GetHeightfieldRange(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("project.GetHeightfieldRange", pRval, pArgs);
    if (!f.Enter())
        return false;
    CMapWrap* pHF = nullptr;
    float minAlt = 0.0f;
    float maxAlt = 0.0f;
    // The result is not written through Set: the return variable holds a list of its own, and the
    // two heights become items in it. Enter has already checked the variable, so Rval can be used
    // here.
    CVarList* pList = f.Rval()->GetList();
    // A missing height field, a failed range query and a missing list all fail without a report of
    // this function's own. Nothing has been written to the list at this point.
    if (!GetMap("HF", &pHF) || !pHF || !pHF->GetMinMaxAlt(&minAlt, &maxAlt) || !pList)
        return false;
    // MaxAlt is written only when MinAlt was, so a failed call can leave MinAlt alone in the list.
    return pList->SetItemValueA("MinAlt", VarID_float, &minAlt) && pList->SetItemValueA("MaxAlt", VarID_float, &maxAlt);
}

// The operation returns nothing, so HostFn_OnProject writes true after it has run. DefaultFalse
// makes the value false until then, for example when no project is open.
constexpr HostFuncProc qelfunc_project_FixMapScales =
    HostFn_ProjectOp<"project.FixMapScales", HostFnEntry::DefaultFalse,
                     [](CMapGroup& group) { group.FixMapScales(); }>;

constexpr HostFuncProc qelfunc_project_FixWrapFlags =
    HostFn_ProjectOp<"project.FixWrapFlags", HostFnEntry::DefaultFalse,
                     [](CMapGroup& group) { group.FixWrapFlags(); }>;

constexpr HostFuncProc qelfunc_project_GetCurHorizScaleHF =
    HostFn_ProjectOp<"project.GetCurHorizScaleHF", HostFnEntry::Plain,
                     [](CMapGroup& group) { return group.GetCurHorizScaleHF(); }>;

// The argument types are taken from the parameters after the project. This float must match the
// prototype's type id for position 0, and an int there would not be accepted.
constexpr HostFuncProc qelfunc_project_SetCurHorizScaleHF =
    HostFn_ProjectOp<"project.SetCurHorizScaleHF", HostFnEntry::Plain,
                     [](CMapGroup& group, float scale) { return group.SetCurHorizScaleHF(scale); }>;

constexpr HostFuncProc qelfunc_project_GetCurTileSizeDM =
    HostFn_ProjectOp<"project.GetCurTileSizeDM", HostFnEntry::Plain,
                     [](CMapGroup& group) { return group.GetCurTileSizeDM(); }>;

constexpr HostFuncProc qelfunc_project_SetCurTileSizeDM =
    HostFn_ProjectOp<"project.SetCurTileSizeDM", HostFnEntry::Plain,
                     [](CMapGroup& group, int32_t size) { return group.SetCurTileSizeDM(size); }>;

// --- Operation flags ------------------------------------------------------------------

constexpr HostFuncProc qelfunc_project_GetOpFlag =
    HostFn_ProjectOp<"project.GetOpFlag", HostFnEntry::DefaultFalse,
                     [](CMapGroup& group, const std::string& op)
                     { return group.Settings().GetOpFlag(op.c_str()); }>;

// Parameter order is argument order: the name is read from position 0 and the state from position
// 1. The true written at the end means that the call ran, not that the flag is set.
constexpr HostFuncProc qelfunc_project_SetOpFlag =
    HostFn_ProjectOp<"project.SetOpFlag", HostFnEntry::DefaultFalse,
                     [](CMapGroup& group, const std::string& op, bool state)
                     { group.Settings().SetOpFlag(op.c_str(), state); }>;

// True is written whether or not the call removed anything.
constexpr HostFuncProc qelfunc_project_DelOpsFollowing =
    HostFn_ProjectOp<"project.DelOpsFollowing", HostFnEntry::DefaultFalse,
                     [](CMapGroup& group, const std::string& op)
                     { group.Settings().DelOpsFollowing(op.c_str()); }>;

// The cast matters because the frame accepts a result only in an exact C++ type; int32_t is the
// one that fits an int return, while an enum or a bool would be refused.
constexpr HostFuncProc qelfunc_project_RegenerateWBL =
    HostFn_ProjectOp<"project.RegenerateWBL", HostFnEntry::Plain,
                     [](CMapGroup& group) { return static_cast<int32_t>(group.WBL_Regenerate()); }>;

// --- Climates -----------------------------------------------------------------------

constexpr HostFuncProc qelfunc_project_nClimates =
    HostFn_ProjectOp<"project.nClimates", HostFnEntry::Plain,
                     [](CMapGroup& group) { return static_cast<int32_t>(group.nClimates()); }>;

bool qelfunc_project_GetClimate(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("project.GetClimate", pRval, pArgs);
    int32_t index = -1;
    CMapGroup* pGroup = f.ProjectIf(f.Enter() && f.Arg(0, index));
    if (!pGroup)
        return false;
    // The index is the caller's and is not range-checked here; a null from ClimateVarAt covers
    // both a failed read and an item that is no climate.
    CVar* pClimate = ClimateVarAt(*pGroup, index);
    if (!pClimate)
        return f.Fail(FormatStr("cannot get climate %d", index));
    return f.Set(pClimate);
}

bool qelfunc_project_GetClimateA(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("project.GetClimateA", pRval, pArgs);
    std::string name;
    CMapGroup* pGroup = f.ProjectIf(f.Enter() && f.Arg(0, name));
    if (!pGroup)
        return false;
    // Two steps, name to position and position to variable. A name that is not found travels on as
    // -1 and is expected to end in the null tested below.
    CVar* pClimate = ClimateVarAt(*pGroup, ClimateIndexNoCase(*pGroup, name));
    if (!pClimate)
        return f.Fail("cannot get climate '" + name + "'");
    return f.Set(pClimate);
}

// Uses the project's own lookup and not ClimateIndexNoCase, so how letter case counts is decided
// there. Its result is handed on as it is, without a report for an unknown name.
constexpr HostFuncProc qelfunc_project_GetClimateIndex =
    HostFn_ProjectOp<"project.GetClimateIndex", HostFnEntry::Plain,
                     [](CMapGroup& group, const std::string& name)
                     { return static_cast<int32_t>(group.GetClimateIndex(name.c_str())); }>;

bool qelfunc_project_AddClimateToProject(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("project.AddClimateToProject", pRval, pArgs);
    std::string name;
    CMapGroup* pGroup = f.ProjectIf(f.Enter() && f.Arg(0, name));
    if (!pGroup)
        return false;
    if (!pGroup->AddClimateByName(name.c_str()))
        return f.Fail("cannot add climate");
    // The position is searched for after the adding, since AddClimateByName is only tested for
    // success. The search takes the first climate that matches in any letter case, and -1 would be
    // returned as a value, not as a failure.
    return f.Set(static_cast<int32_t>(ClimateIndexNoCase(*pGroup, name)));
}

// The frame rows of the family, in the order of the host interface table.
constexpr const char* kNoSet = kSilent;

// A frame finds its row by the dotted name, so Name must equal the text in the function's body or
// template argument. Fields left out keep the defaults of HostFnRow: no check of the return
// variable, no argument list, a silent final write. Designated initialisers must follow the order
// in which the fields are declared. The reasons in Args go by position: in the row of
// GetMapAlternateName the third text belongs to argument 2.
const HostFnRow kRows[] = {
    {.Name = "project.IsInit", .Fn = qelfunc_project_IsInit, .Impl = "qelfunc_project_IsInit",
     .Style = RvalStyle::Type, .RvalText = "rval is incorrect type", .SetText = kNoSet},
    {.Name = "project.InitProject", .Fn = qelfunc_project_InitProject, .Impl = "qelfunc_project_InitProject",
     .Style = RvalStyle::Type, .RvalText = "rval is incorrect type", .SetText = kNoSet},
    {.Name = "project.FreeProject", .Fn = qelfunc_project_FreeProject, .Impl = "qelfunc_project_FreeProject",
     .Style = RvalStyle::Type, .RvalText = "rval is incorrect type", .SetText = kNoSet},
    {.Name = "project.LoadProject", .Fn = qelfunc_project_LoadProject, .Impl = "qelfunc_project_LoadProject",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data", .List = kArgHandle},
    {.Name = "project.SaveProject", .Fn = qelfunc_project_SaveProject, .Impl = "qelfunc_project_SaveProject",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data"},
    {.Name = "project.SaveChangesFirst", .Fn = qelfunc_project_SaveChangesFirst,
     .Impl = "qelfunc_project_SaveChangesFirst", .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data"},
    {.Name = "project.SaveProjectAs", .Fn = qelfunc_project_SaveProjectAs, .Impl = "qelfunc_project_SaveProjectAs",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data", .List = kArgHandle},
    {.Name = "project.SaveProjectAsUI", .Fn = qelfunc_project_SaveProjectAsUI,
     .Impl = "qelfunc_project_SaveProjectAsUI", .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data"},
    {.Name = "project.GetProjectPath", .Fn = qelfunc_project_GetProjectPath, .Impl = "qelfunc_project_GetProjectPath",
     .Style = RvalStyle::Type, .RvalText = "rval is incorrect type", .SetText = kNoSet},
    {.Name = "project.GetMap", .Fn = qelfunc_project_GetMapH, .Impl = "qelfunc_project_GetMapH",
     .Style = RvalStyle::Early, .RvalText = "cannot set rval", .List = kArgHandle, .SetText = "cannot set rval"},
    {.Name = "project.CreateMap", .Fn = qelfunc_project_CreateMapH, .Impl = "qelfunc_project_CreateMapH",
     .Style = RvalStyle::Type, .RvalText = "rval is incorrect type", .List = kArgHandle, .SetText = "SetValue failed"},
    {.Name = "project.GetMapList", .Fn = qelfunc_project_GetMapListH, .Impl = "qelfunc_project_GetMapListH",
     .Style = RvalStyle::Type, .RvalText = "rval is incorrect type",
     .SetText = "cammot set map list var reference"},
    {.Name = "project.GetSettingsList", .Fn = qelfunc_project_GetSettingsListH,
     .Impl = "qelfunc_project_GetSettingsListH", .Style = RvalStyle::Type, .RvalText = "rval is incorrect type",
     .SetText = kNoSet},
    {.Name = "project.GetHeightfieldRange", .Fn = qelfunc_project_GetHeightfieldRange,
     .Impl = "qelfunc_project_GetHeightfieldRange", .Style = RvalStyle::Type, .RvalText = "rval is incorrect type"},
    {.Name = "project.SaveProjectFile", .Fn = qelfunc_project_SaveProjectFile,
     .Impl = "qelfunc_project_SaveProjectFile", .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data"},
    {.Name = "project.AutoSaveMap", .Fn = qelfunc_project_AutoSaveMap, .Impl = "qelfunc_project_AutoSaveMap",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data", .List = kArgHandle},
    {.Name = "project.AutoLoadMap", .Fn = qelfunc_project_AutoLoadMap, .Impl = "qelfunc_project_AutoLoadMap",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data", .List = kArgHandle},
    {.Name = "project.GetOpFlag", .Fn = qelfunc_project_GetOpFlag, .Impl = "qelfunc_project_GetOpFlag",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data", .List = kArgHandle},
    {.Name = "project.SetOpFlag", .Fn = qelfunc_project_SetOpFlag, .Impl = "qelfunc_project_SetOpFlag",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data", .List = kArgHandle},
    {.Name = "project.DelOpsFollowing", .Fn = qelfunc_project_DelOpsFollowing,
     .Impl = "qelfunc_project_DelOpsFollowing", .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data",
     .List = kArgHandle},
    {.Name = "project.FixMapScales", .Fn = qelfunc_project_FixMapScales, .Impl = "qelfunc_project_FixMapScales",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data"},
    {.Name = "project.FixWrapFlags", .Fn = qelfunc_project_FixWrapFlags, .Impl = "qelfunc_project_FixWrapFlags",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data"},
    {.Name = "project.GetCurHorizScaleHF", .Fn = qelfunc_project_GetCurHorizScaleHF,
     .Impl = "qelfunc_project_GetCurHorizScaleHF", .SetText = "cannot set rval data"},
    {.Name = "project.SetCurHorizScaleHF", .Fn = qelfunc_project_SetCurHorizScaleHF,
     .Impl = "qelfunc_project_SetCurHorizScaleHF", .List = kArglistHandle, .SetText = "cannot set rval data",
     .Args = ArgReasons("cannot get arg value")},
    {.Name = "project.GetCurTileSizeDM", .Fn = qelfunc_project_GetCurTileSizeDM,
     .Impl = "qelfunc_project_GetCurTileSizeDM", .SetText = "cannot set rval data"},
    {.Name = "project.SetCurTileSizeDM", .Fn = qelfunc_project_SetCurTileSizeDM,
     .Impl = "qelfunc_project_SetCurTileSizeDM", .List = kArglistHandle, .SetText = "cannot set rval data",
     .Args = ArgReasons("cannot get arg value")},
    // Declares no argument, but requires a list all the same.
    {.Name = "project.nClimates", .Fn = qelfunc_project_nClimates, .Impl = "qelfunc_project_nClimates",
     .List = kArglistHandle, .SetText = "cannot set rval data"},
    {.Name = "project.GetClimate", .Fn = qelfunc_project_GetClimate, .Impl = "qelfunc_project_GetClimate",
     .List = kArglistHandle, .SetText = "cannot set rval data", .Args = ArgReasons("cannot get arg value")},
    {.Name = "project.GetClimateA", .Fn = qelfunc_project_GetClimateA, .Impl = "qelfunc_project_GetClimateA",
     .List = kArglistHandle, .SetText = "cannot set rval data", .Args = ArgReasons("cannot get arg value")},
    {.Name = "project.GetClimateIndex", .Fn = qelfunc_project_GetClimateIndex,
     .Impl = "qelfunc_project_GetClimateIndex", .List = kArglistHandle, .SetText = "cannot set rval data",
     .Args = ArgReasons("cannot get arg value")},
    {.Name = "project.AddClimateToProject", .Fn = qelfunc_project_AddClimateToProject,
     .Impl = "qelfunc_project_AddClimateToProject", .List = kArglistHandle, .SetText = "cannot set rval data",
     .Args = ArgReasons("cannot get arg value")},
    {.Name = "project.GetMapDisplayName", .Fn = qelfunc_project_GetMapDisplayName,
     .Impl = "qelfunc_project_GetMapDisplayName", .List = kArgListVariable, .SetText = "cannot set rvalue"},
    {.Name = "project.GetMapAlternateName", .Fn = qelfunc_project_GetMapAlternateName,
     .Impl = "qelfunc_project_GetMapAlternateName", .List = kArgListVariable, .SetText = "cannot set rvalue",
     .Args = ArgReasons("cannot retrieve map name arg", "cannot retrieve alt name arg",
                        "cannot retrieve GetLongName arg")},
    {.Name = "project.RegenerateWBL", .Fn = qelfunc_project_RegenerateWBL, .Impl = "qelfunc_project_RegenerateWBL",
     .List = kArglistHandle, .SetText = "cannot set rval data"},
};
} // namespace

// The only name here with external linkage; the functions and rows above are reached through this
// table.
std::span<const HostFnRow> HostFn_ProjectRows()
{
    // The span refers to the static array and copies nothing, so it stays valid while the program
    // runs.
    return kRows;
}
