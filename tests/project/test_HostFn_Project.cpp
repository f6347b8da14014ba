// The frame of the named host functions (return-value styles, argument
// checks, report texts, registration) and the family "project".
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "HostFnTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "ProjectTestEnv.h"
#include "host/HostFunctionTable.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/HostFnSeams.h"

using m4tr::test::ArgList;
using m4tr::test::CallHostFn;
using m4tr::test::Gate;
using m4tr::test::ProjectFilesTest;
using m4tr::test::ProjectTest;
namespace fs = std::filesystem;
using m4tr::test::Rval;
using m4tr::test::StepsFor;

namespace
{
// Adds the same clean-up and report check to different project environments. The base is a
// template parameter, so its members have to be reached through this-> or Base::.
template <class Base>
class HostFnFixture : public Base
{
protected:
    void TearDown() override
    {
        // The calculation thread works on the group, so it has to end before the base class takes
        // the environment apart.
        this->Group().Calc().Join();
        Base::TearDown();
    }
    // The report of a function: its implementing name and the reason.
    bool Reported(const std::string& impl, const std::string& reason)
    {
        // For example, qelfunc_project_IsInit with the reason "rval is incorrect type" gives
        // "qelfunc_project_IsInit error:\r\n - rval is incorrect type". The text has to match to
        // the character, including the line break.
        return this->HasError(impl + " error:\r\n - " + reason);
    }
};
using HostFnProjectTest = HostFnFixture<ProjectTest>;
// With the map file formats of the project file tests, for the functions
// that save and open projects.
using HostFnProjectFilesTest = HostFnFixture<ProjectFilesTest>;

// --- The frame and the tables -------------------------------------------------------------

TEST(HostFnTables, EveryRowMatchesTheHostInterfaceTableOnce)
{
    // Collects the names across all tables, so a name that appears in two families is found as
    // well as one repeated within a family.
    std::set<std::string> names;
    for (auto table : {HostFn_ProjectRows, HostFn_CalcManRows, HostFn_ViewRows, HostFn_FileRows,
                       HostFn_AppRows, HostFn_ClimateRows, HostFn_ThreadManRows})
        for (const HostFnRow& row : table())
        {
            SCOPED_TRACE(row.Name);
            // A row whose name the host interface does not know could not be reached by that name.
            EXPECT_NE(HOSTFN_Find(row.Name), nullptr);
            EXPECT_NE(row.Fn, nullptr);
            EXPECT_TRUE(names.insert(row.Name).second);
            const std::string impl = row.Impl;
            // Implementing names appear in the error reports and share one prefix;
            // threadman_RunTiles2 is the single exception.
            EXPECT_TRUE(impl.rfind("qelfunc_", 0) == 0 || impl == "threadman_RunTiles2");
        }
    // Every family of this layer is complete.
    for (const HostFuncDef& def : HOSTFN_GetNamedTable())
    {
        const std::string name = def.Name;
        // The family is the text before the first dot: project.nClimates belongs to project.
        const std::string family = name.substr(0, name.find('.'));
        // Of the families landtype and map only one function each belongs to this layer, so those
        // two are listed by their full names. A new family has to be added here together with its
        // table.
        const bool ours = family == "project" || family == "calcman" || family == "view" || family == "file" ||
                          family == "system" || family == "application" || family == "settings" ||
                          family == "menu" || family == "qfunc" || family == "climate" || family == "material" ||
                          family == "overlay" || family == "mapid" || family == "threadman" ||
                          name == "landtype.GetName" || name == "map.GenMipmapsEx";
        // Checks both directions: a function of these families without a row fails, and so does a
        // row for a function outside them.
        EXPECT_EQ(names.count(name) == 1, ours) << name;
    }
}

TEST(HostFnTables, RegistrationProvidesEveryRowAndRefusesASecondTime)
{
    // A table of its own, so that the first registration meets no earlier entries.
    CHostFnTable functions;
    EXPECT_TRUE(PROJECT_RegisterHostFunctions(functions));
    EXPECT_NE(functions.GetProvided("project.nClimates"), nullptr);
    EXPECT_NE(functions.GetProvided("threadman.RunTiles2"), nullptr);
    EXPECT_NE(functions.GetProvided("map.GenMipmapsEx"), nullptr);
    // This function belongs to none of the families registered here, so its entry must stay empty.
    EXPECT_EQ(functions.GetProvided("calc.HF.Perlin"), nullptr);
    m4tr::test::LogEnv env;
    EXPECT_FALSE(PROJECT_RegisterHostFunctions(functions));
}

TEST_F(HostFnProjectTest, ReturnVariableStylesReportTheirOwnTexts)
{
    // With the group initialised, the failures below come from the return variable and not from a
    // project that is not open.
    ASSERT_TRUE(Group().InitGroup());
    // One integer variable serves all styles, since none of the functions below returns an
    // integer. The 5 shows whether a refused call has written to it.
    Rval<int32_t> wrongType(VarID_int, 5);
    // Type style.
    EXPECT_FALSE(CallHostFn("project.IsInit", wrongType.Get(), nullptr));
    EXPECT_TRUE(Reported("qelfunc_project_IsInit", "rval is incorrect type"));
    // Data style: the rval keeps its old value.
    EXPECT_FALSE(CallHostFn("project.SaveProject", wrongType.Get(), nullptr));
    EXPECT_TRUE(Reported("qelfunc_project_SaveProject", "cannot retrieve rval data"));
    EXPECT_EQ(wrongType.Value(), 5);
    // Early style: the variable reports the type first.
    ArgList args;
    // It does not matter whether a map HF exists: an unknown name is no error for project.GetMap,
    // so the failure can only come from storing the handle.
    args.Str("HF");
    EXPECT_FALSE(CallHostFn("project.GetMap", wrongType.Get(), args.Get()));
    // This style leaves two reports, one from the variable that rejects the type and one from the
    // function that tried to set it.
    EXPECT_TRUE(HasError("CVar::SetValue2 error:\r\n - incorrect data type"));
    EXPECT_TRUE(Reported("qelfunc_project_GetMapH", "cannot set rval"));
    // No rval at all.
    EXPECT_FALSE(CallHostFn("project.GetOpFlag", nullptr, args.Get()));
    EXPECT_TRUE(Reported("qelfunc_project_GetOpFlag", "invalid rval handle"));
}

TEST_F(HostFnProjectTest, ArgumentsAreReadByPositionWithTheirTypeIds)
{
    ASSERT_TRUE(Group().InitGroup());
    Rval<bool> rval(VarID_bool, true);
    // A valid variable that holds no list, passed where the argument list belongs.
    CVar notAList(VarID_int);
    struct Case
    {
        CVar* args;
        const char* reason;
    };
    ArgList wrongType;
    wrongType.Int(3);
    ArgList empty;
    // Each of the first three cases gets one step further: no list, a variable that is no list, a
    // list without the argument. A wrong type gives the same text as a missing argument, so a
    // caller cannot tell these two apart.
    const Case cases[] = {{nullptr, "invalid arg handle"},
                          {&notAList, "cannot get arg list data"},
                          {empty.Get(), "cannot get FileName arg"},
                          {wrongType.Get(), "cannot get FileName arg"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        EXPECT_FALSE(CallHostFn("project.SaveProjectAs", rval.Get(), c.args));
        EXPECT_TRUE(Reported("qelfunc_project_SaveProjectAs", c.reason));
        // The rval began as true, so the first case shows that false is written before the
        // argument list is examined; the later cases show that it stays.
        EXPECT_FALSE(rval.Value()); // the data style's default stays
    }
}

// --- The family -------------------------------------------------------------------------------

TEST_F(HostFnProjectTest, NClimatesNeedsAnArgumentListThoughItDeclaresNone)
{
    AddAppClimate("Temperate");
    // The index 0 refers to the application's climates; adding it gives the project its one
    // climate.
    ASSERT_TRUE(Group().AddClimate(0));
    // No count can be -7, so finding it again proves that the failed call wrote nothing.
    Rval<int32_t> rval(VarID_int, -7);
    EXPECT_FALSE(CallHostFn("project.nClimates", rval.Get(), nullptr));
    EXPECT_TRUE(Reported("qelfunc_project_nClimates", "invalid arglist handle"));
    EXPECT_EQ(rval.Value(), -7);
    // An empty list is enough: the function wants the list itself and reads nothing from it.
    ArgList empty;
    EXPECT_TRUE(CallHostFn("project.nClimates", rval.Get(), empty.Get()));
    EXPECT_EQ(rval.Value(), 1);
    EXPECT_FALSE(CallHostFn("project.RegenerateWBL", rval.Get(), nullptr));
    EXPECT_TRUE(Reported("qelfunc_project_RegenerateWBL", "invalid arglist handle"));
}

TEST_F(HostFnProjectTest, GetMapOfAnUnknownNameSucceedsWithANullHandle)
{
    CMapWrap* pHF = MakeMap("HF");
    ASSERT_NE(pHF, nullptr);
    // The rval starts out pointing at a real variable, so the null handle must have been written
    // by the call. Callers have to test the handle, because success alone does not mean that the
    // map exists.
    CVar other(VarID_int);
    Rval<CVar*> rval(VarID_hvar, &other);
    ArgList unknown;
    unknown.Str("Nothing");
    EXPECT_TRUE(CallHostFn("project.GetMap", rval.Get(), unknown.Get()));
    EXPECT_EQ(rval.Value(), nullptr);
    ArgList hf;
    hf.Str("HF");
    EXPECT_TRUE(CallHostFn("project.GetMap", rval.Get(), hf.Get()));
    ASSERT_NE(rval.Value(), nullptr);
    // The handle is a variable that refers to the group's own map object, not to a copy.
    EXPECT_EQ(rval.Value()->GetDataPtr(), pHF);
}

TEST_F(HostFnProjectTest, CreateMapRefusesANameInUseAndNamesANewMap)
{
    // The size of 16 by 16 serves as a mark: a map that had been replaced or reset would no longer
    // have it.
    CMapWrap* pHF = MakeMap("HF", 16, 16);
    ASSERT_NE(pHF, nullptr);
    Rval<CVar*> rval(VarID_hvar);
    ArgList existing;
    existing.Str("HF");
    EXPECT_FALSE(CallHostFn("project.CreateMap", rval.Get(), existing.Get()));
    EXPECT_TRUE(Reported("qelfunc_project_CreateMapH", "cannot create map"));
    CMapWrap* pAfter = nullptr;
    ASSERT_TRUE(GetMap("HF", &pAfter));
    EXPECT_EQ(pAfter, pHF);
    EXPECT_EQ(pHF->GetWidth(), 16);

    ArgList fresh;
    fresh.Str("Mask1");
    EXPECT_TRUE(CallHostFn("project.CreateMap", rval.Get(), fresh.Get()));
    ASSERT_NE(rval.Value(), nullptr);
    CMapWrap* pNew = nullptr;
    ASSERT_TRUE(GetMap("Mask1", &pNew));
    // The returned handle and a lookup by name must lead to the same object.
    EXPECT_EQ(rval.Value()->GetDataPtr(), pNew);
    EXPECT_EQ(pNew->GetName(), "Mask1");
    // CreateMap only enters a named map into the project; initialising it is left to a later step.
    EXPECT_FALSE(pNew->IsInitialised());

    // The name becomes part of the map's file name.
    ArgList stepped;
    // A slash would turn the file name into a path to another folder, so such a name is refused
    // before a map is added.
    stepped.Str("a/b");
    EXPECT_FALSE(CallHostFn("project.CreateMap", rval.Get(), stepped.Get()));
    EXPECT_TRUE(Reported("qelfunc_project_CreateMapH", "invalid map name 'a/b'"));
    EXPECT_FALSE(GetMap("a/b", &pNew));
}

TEST_F(HostFnProjectFilesTest, SavingNeedsAnOpenProjectAndSaveProjectFileAPath)
{
    const fs::path file = Root() / "a.proj";
    Rval<bool> rval(VarID_bool, true);
    // The group is deliberately not initialised yet; the steps of this test build on one another
    // and cannot be reordered.
    EXPECT_FALSE(CallHostFn("project.SaveProject", rval.Get(), nullptr));
    EXPECT_TRUE(Reported("qelfunc_project_SaveProject", "project is not initialised"));
    EXPECT_FALSE(rval.Value());

    ASSERT_TRUE(Group().InitGroup());
    const bool yes = true;
    // Sets the rval back to true, as the call before left it false. Otherwise the check after
    // SaveProjectFile would prove nothing.
    ASSERT_TRUE(rval.Get()->SetValue2(VarID_bool, &yes));
    EXPECT_FALSE(CallHostFn("project.SaveProjectFile", rval.Get(), nullptr));
    EXPECT_TRUE(Reported("qelfunc_project_SaveProjectFile", "project path has not been set"));
    EXPECT_FALSE(rval.Value());
    EXPECT_FALSE(fs::exists(file));

    // The path is the only thing that changes between the refused and the successful save.
    ASSERT_TRUE(Group().SetProjectPath(file.string().c_str()));
    EXPECT_TRUE(CallHostFn("project.SaveProjectFile", rval.Get(), nullptr));
    EXPECT_TRUE(rval.Value());
    EXPECT_TRUE(fs::exists(file));
    // SaveProject writes the project file again, with every initialised map:
    // the unchanged one as well as the changed one.
    fs::remove(file);
    CMapWrap* pHF = FilledMap("HF", 8, 8, MAPTYPE_HF);
    CMapWrap* pDM = FilledMap("DM", 8, 8, MAPTYPE_DM);
    ASSERT_NE(pHF, nullptr);
    ASSERT_NE(pDM, nullptr);
    // The two maps get opposite states: HF has changes, DM counts as saved and unchanged. Both
    // must still be written.
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    pDM->SetMapFlag(MAPFLAG_SAVED, true);
    pDM->SetMapFlag(MAPFLAG_MODIFIED, false);
    // Counted from zero here, so that only the maps written by the next call are included.
    Plugin.MapSaves = 0;
    EXPECT_TRUE(CallHostFn("project.SaveProject", rval.Get(), nullptr));
    EXPECT_TRUE(fs::exists(file));
    // One save for HF and one for DM. LoadProject answered with Yes differs: it writes only the
    // maps that need it.
    EXPECT_EQ(Plugin.MapSaves, 2);
    // A project folder below a plain file cannot be written.
    std::ofstream(Root() / "plain") << "x";
    // The temporary stream above is closed at the end of its statement, so the plain file is
    // already in place when the path below it is used.
    ASSERT_TRUE(Group().SetProjectPath((Root() / "plain" / "b.proj").string().c_str()));
    EXPECT_FALSE(CallHostFn("project.SaveProject", rval.Get(), nullptr));
    EXPECT_TRUE(Reported("qelfunc_project_SaveProject", "error saving file"));
}

TEST_F(HostFnProjectFilesTest, LoadProjectOnAModifiedProjectAnsweredCancelOpensNothing)
{
    const std::string other = (Root() / "other.proj").string();
    SaveProject(other);
    ASSERT_TRUE(Group().SetProjectPath((Root() / "this.proj").string().c_str()));
    CMapWrap* pHF = MakeMap("HF");
    ASSERT_NE(pHF, nullptr);
    // The changed map is what makes LoadProject ask; an unmodified project would be replaced
    // without a question.
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    Rval<bool> rval(VarID_bool, true);
    ArgList args;
    args.Str(other);
    // The answer has to be queued before the call, because the box is answered while the call is
    // running.
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    EXPECT_TRUE(CallHostFn("project.LoadProject", rval.Get(), args.Get()));
    // Cancel is a decision and not an error: the call succeeds and only the rval says that nothing
    // was opened. Path, initialised state and pending changes must all be as before.
    EXPECT_FALSE(rval.Value());
    EXPECT_EQ(Group().GetProjectPath(), (Root() / "this.proj").string());
    EXPECT_TRUE(Group().IsInit());
    EXPECT_TRUE(Group().IsModified());

    // No: opened as it stands.
    Env.Boxes.QueueAnswer(platform::IDNO);
    EXPECT_TRUE(CallHostFn("project.LoadProject", rval.Get(), args.Get()));
    EXPECT_TRUE(rval.Value());
    EXPECT_EQ(Group().GetProjectPath(), other);
    // The change to HF was dropped with the old project and not carried over into the opened one.
    EXPECT_FALSE(Group().IsModified());

    // A failed open is the call's failure.
    CMapWrap* pWM = MakeMap("WM");
    ASSERT_NE(pWM, nullptr);
    pWM->SetMapFlag(MAPFLAG_MODIFIED, true);
    ArgList missing;
    missing.Str((Root() / "missing.proj").string());
    Env.Boxes.QueueAnswer(platform::IDNO);
    EXPECT_FALSE(CallHostFn("project.LoadProject", rval.Get(), missing.Get()));
    EXPECT_TRUE(Reported("qelfunc_project_LoadProject", "cannot load file"));
}

TEST_F(HostFnProjectFilesTest, LoadProjectYesSavesOnlyChangedMapsOrAsksForAFile)
{
    const std::string other = (Root() / "other.proj").string();
    SaveProject(other);
    // Freeing and initialising the group again leaves a project without a path, which is what
    // sends a Yes to the file dialog.
    ASSERT_TRUE(Group().FreeGroup(true));
    ASSERT_TRUE(Group().InitGroup());
    CMapWrap* pHF = FilledMap("HF", 8, 8, MAPTYPE_HF);
    CMapWrap* pDM = FilledMap("DM", 8, 8, MAPTYPE_DM);
    ASSERT_NE(pHF, nullptr);
    ASSERT_NE(pDM, nullptr);
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    int dialogs = 0;
    // Counts the dialogs and cancels each one. It refers to a local variable, so it is taken out
    // again after the first call; the second call has a path and needs no dialog.
    Shell.Dialog = [&](bool, const std::string&, const std::string&, const std::string&, std::string&) {
        ++dialogs;
        return false; // cancelled
    };
    Rval<bool> rval(VarID_bool);
    ArgList args;
    args.Str(other);
    // Without a path the user is asked for a file; cancelling opens nothing.
    Env.Boxes.QueueAnswer(platform::IDYES);
    EXPECT_TRUE(CallHostFn("project.LoadProject", rval.Get(), args.Get()));
    Shell.Dialog = nullptr;
    EXPECT_FALSE(rval.Value());
    EXPECT_EQ(dialogs, 1);
    // The cancelled save has kept the changes, so the next LoadProject asks again.
    EXPECT_TRUE(Group().IsModified());
    // With a path only the changed and unsaved maps are written: the design
    // map was saved already.
    ASSERT_TRUE(Group().SetProjectPath((Root() / "p.proj").string().c_str()));
    pDM->SetMapFlag(MAPFLAG_SAVED, true);
    pDM->SetMapFlag(MAPFLAG_MODIFIED, false);
    Plugin.MapSaves = 0;
    Env.Boxes.QueueAnswer(platform::IDYES);
    EXPECT_TRUE(CallHostFn("project.LoadProject", rval.Get(), args.Get()));
    EXPECT_TRUE(rval.Value());
    // Only HF is written. Had the Yes gone the way of project.SaveProject, DM would be included
    // and the count would be 2.
    EXPECT_EQ(Plugin.MapSaves, 1);
    EXPECT_EQ(Group().GetProjectPath(), other);
}

// The question a plug-in's command asks before it replaces the project, as
// Open asks it: rval true to go on, false after Cancel; a save that fails
// fails the call.
TEST_F(HostFnProjectFilesTest, SaveChangesFirstAsksOnlyForAChangedProjectAndSavesOnYes)
{
    ASSERT_TRUE(Group().InitGroup());
    // Starts as false, so the true for an unchanged project must come from the call.
    Rval<bool> rval(VarID_bool, false);
    EXPECT_TRUE(CallHostFn("project.SaveChangesFirst", rval.Get(), nullptr));
    EXPECT_TRUE(rval.Value());
    EXPECT_EQ(Env.Boxes.Count(), 0u) << "nothing changed, nothing asked";

    // Making and filling the map already marks the project as modified; no flag has to be set for
    // the first question.
    CMapWrap* pHF = FilledMap("HF", 8, 8, MAPTYPE_HF);
    ASSERT_NE(pHF, nullptr);
    ASSERT_TRUE(Group().SetProjectPath((Root() / "p.proj").string().c_str()));
    Plugin.MapSaves = 0;
    // The order matters: Cancel and No leave the changes in place, so the next case is asked
    // again, while Yes saves them and has to come last. The saves are a running total over all
    // cases, 0, 0 and then 1.
    const struct
    {
        int answer;
        bool goOn;
        int saves;
    } cases[] = {{platform::IDCANCEL, false, 0}, {platform::IDNO, true, 0}, {platform::IDYES, true, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.answer);
        // Drops the box of the previous case, so that the count of 1 below applies to this case
        // alone.
        Env.Boxes.Clear();
        Env.Boxes.QueueAnswer(c.answer);
        EXPECT_TRUE(CallHostFn("project.SaveChangesFirst", rval.Get(), nullptr));
        EXPECT_EQ(rval.Value(), c.goOn);
        ASSERT_EQ(Env.Boxes.Count(), 1u);
        EXPECT_EQ(Env.Boxes.Boxes()[0].Text, "Save changes?");
        EXPECT_EQ(Plugin.MapSaves, c.saves);
    }
    EXPECT_FALSE(Group().IsModified());

    // A project folder below a plain file cannot be written.
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    std::ofstream(Root() / "plain") << "x";
    ASSERT_TRUE(Group().SetProjectPath((Root() / "plain" / "b.proj").string().c_str()));
    Env.Boxes.QueueAnswer(platform::IDYES);
    // A failed save must not look like a Cancel: it fails the call itself, so the plug-in does not
    // go on to replace the project.
    EXPECT_FALSE(CallHostFn("project.SaveChangesFirst", rval.Get(), nullptr));
}

TEST_F(HostFnProjectTest, HeightfieldRangeFillsTheCallersList)
{
    Rval<int32_t> unused(VarID_int);
    // For this function the return variable is itself a list, to which the results are written as
    // named items.
    CVar list;
    ASSERT_TRUE(list.Create(VarID_varlist, "range"));
    // An old entry under one of the result names. After the successful call MinAlt must read -3,
    // not this 99.
    const float old = 99.0f;
    ASSERT_TRUE(list.GetList()->AddValue(VarID_float, "MinAlt", &old));
    // Without a heightfield: a silent failure, the list as it was.
    EXPECT_FALSE(CallHostFn("project.GetHeightfieldRange", &list, nullptr));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(list.GetList()->nItems(), 1);

    CMapWrap* pHF = MakeMap("HF", 4, 4);
    ASSERT_NE(pHF, nullptr);
    // Pixel i gets the height i - 3, so the sixteen pixels run from 0 - 3 = -3 to 15 - 3 = 12, the
    // two limits expected below.
    for (int i = 0; i < 16; ++i)
    {
        const float alt = static_cast<float>(i) - 3.0f;
        ASSERT_TRUE(pHF->SetPixel(static_cast<int64_t>(i), &alt));
    }
    // Runs after the last pixel is set, so that the stored range covers all of them.
    ASSERT_TRUE(pHF->CalcMinMax());
    EXPECT_TRUE(CallHostFn("project.GetHeightfieldRange", &list, nullptr));
    float lo = 0.0f;
    float hi = 0.0f;
    ASSERT_TRUE(list.GetList()->GetItemValueA("MinAlt", VarID_float, &lo));
    ASSERT_TRUE(list.GetList()->GetItemValueA("MaxAlt", VarID_float, &hi));
    EXPECT_FLOAT_EQ(lo, -3.0f);
    EXPECT_FLOAT_EQ(hi, 12.0f);
}

TEST_F(HostFnProjectTest, ClimatesByPositionAndName)
{
    AddAppClimate("Temperate");
    AddAppClimate("Desert");
    // Desert is second in the application but first in the project, so the two numberings differ
    // and a mix-up of them would show.
    ASSERT_TRUE(Group().AddClimateByName("Desert"));
    Rval<int32_t> index(VarID_int);
    ArgList unknown;
    unknown.Str("Arctic");
    // Asking for an unknown name is allowed and gives -1, whereas adding an unknown climate or
    // asking for a position outside the project fails the call.
    EXPECT_TRUE(CallHostFn("project.GetClimateIndex", index.Get(), unknown.Get()));
    EXPECT_EQ(index.Value(), -1);

    ArgList temperate;
    // Names are compared without regard to case. The result is the climate's position in the
    // project, 1 behind Desert at 0.
    temperate.Str("temperate");
    EXPECT_TRUE(CallHostFn("project.AddClimateToProject", index.Get(), temperate.Get()));
    EXPECT_EQ(index.Value(), 1);
    EXPECT_FALSE(CallHostFn("project.AddClimateToProject", index.Get(), unknown.Get()));
    EXPECT_TRUE(Reported("qelfunc_project_AddClimateToProject", "cannot add climate"));

    Rval<CVar*> handle(VarID_hvar);
    ArgList byName;
    byName.Str("DESERT");
    EXPECT_TRUE(CallHostFn("project.GetClimateA", handle.Get(), byName.Get()));
    ASSERT_NE(handle.Value(), nullptr);
    EXPECT_EQ(handle.Value()->GetName(), "Desert");
    ArgList second;
    // Position 1 in the project is Temperate; in the application's list it would be Desert.
    second.Int(1);
    EXPECT_TRUE(CallHostFn("project.GetClimate", handle.Get(), second.Get()));
    EXPECT_EQ(handle.Value()->GetName(), "Temperate");
    ArgList outside;
    // With two climates the valid positions are 0 and 1, so 2 is the first one outside. The report
    // repeats the number asked for.
    outside.Int(2);
    EXPECT_FALSE(CallHostFn("project.GetClimate", handle.Get(), outside.Get()));
    EXPECT_TRUE(Reported("qelfunc_project_GetClimate", "cannot get climate 2"));
}

TEST_F(HostFnProjectTest, MapNamesTranslateBetweenShortAndLong)
{
    Rval<std::string> text(VarID_string);
    // A short name becomes the long one, a long name stays, and a name without a translation comes
    // back unchanged. std::pair turns the literals into plain pointers, so rows with texts of
    // different length have one type and fit into the same list.
    for (const auto& [in, out] : {std::pair{"HF", "Heightfield"}, std::pair{"Heightfield", "Heightfield"},
                                  std::pair{"Mask1", "Mask1"}})
    {
        ArgList args;
        args.Str(in);
        EXPECT_TRUE(CallHostFn("project.GetMapDisplayName", text.Get(), args.Get()));
        EXPECT_EQ(text.Value(), out);
    }
    Rval<bool> found(VarID_bool);
    // The function has two outputs: the rval says whether a name was found, and the name itself
    // goes into this variable, passed by handle.
    CVar alt(VarID_string);
    ArgList args;
    args.Str("Terrain normals").Handle(&alt).Bool(false);
    EXPECT_TRUE(CallHostFn("project.GetMapAlternateName", found.Get(), args.Get()));
    EXPECT_TRUE(found.Value());
    std::string shortName;
    ASSERT_TRUE(alt.GetValue(&shortName));
    EXPECT_EQ(shortName, "TN");

    ArgList nullAlt;
    nullAlt.Str("TN").Handle(nullptr).Bool(true);
    EXPECT_FALSE(CallHostFn("project.GetMapAlternateName", found.Get(), nullAlt.Get()));
    EXPECT_TRUE(Reported("qelfunc_project_GetMapAlternateName", "invalid handle to alt name string"));
}

TEST_F(HostFnProjectTest, OperationFlagsAndCurrentScales)
{
    ASSERT_TRUE(Group().InitGroup());
    Rval<bool> rval(VarID_bool);
    ArgList set;
    set.Str("GenHF").Bool(true);
    EXPECT_TRUE(CallHostFn("project.SetOpFlag", rval.Get(), set.Get()));
    ArgList get;
    get.Str("GenHF");
    EXPECT_TRUE(CallHostFn("project.GetOpFlag", rval.Get(), get.Get()));
    EXPECT_TRUE(rval.Value());
    ArgList missingState;
    // Has the name but not the state. A missing state must be reported and not be taken for false.
    missingState.Str("GenHF");
    EXPECT_FALSE(CallHostFn("project.SetOpFlag", rval.Get(), missingState.Get()));
    EXPECT_TRUE(Reported("qelfunc_project_SetOpFlag", "cannot get FlagState arg"));

    ArgList scale;
    scale.Float(2.5f);
    EXPECT_TRUE(CallHostFn("project.SetCurHorizScaleHF", rval.Get(), scale.Get()));
    EXPECT_TRUE(rval.Value());
    Rval<float> current(VarID_float);
    // Reading the scale works without an argument list, unlike project.nClimates, which insists on
    // one.
    EXPECT_TRUE(CallHostFn("project.GetCurHorizScaleHF", current.Get(), nullptr));
    EXPECT_FLOAT_EQ(current.Value(), 2.5f);
    ArgList wrong;
    // The integer 3 is not converted to a float; a script has to pass the exact type.
    wrong.Int(3);
    EXPECT_FALSE(CallHostFn("project.SetCurHorizScaleHF", rval.Get(), wrong.Get()));
    EXPECT_TRUE(Reported("qelfunc_project_SetCurHorizScaleHF", "cannot get arg value"));
}

// A step that runs until it is aborted.
std::atomic<Gate*> g_Arrived{nullptr};
// Runs on the calculation thread while the test waits on its own. The gate is reached through an
// atomic global, because the signature of a step has no room for it.
bool RunsUntilAborted(CMapGroup& group, CVarList*)
{
    // The pointer is loaded once and then used, so a reset by the test cannot fall between the
    // check and the call.
    if (Gate* pGate = g_Arrived.load())
        pGate->Arrive();
    // SetProgress returns false once the calculation is to stop. This is the only way out of the
    // loop, so a FreeProject that did not abort would leave the test hanging.
    while (group.Calc().SetProgress(1, 2))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
}

TEST_F(HostFnProjectTest, FreeProjectAbortsARunningCalculation)
{
    ASSERT_TRUE(Group().InitGroup());
    // The step has to be in place before Begin, which would otherwise start the regular one.
    StepsFor steps({CALC_HF_GENMAP}, RunsUntilAborted);
    Gate arrived;
    g_Arrived = &arrived;
    ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
    // Waits until the step is really running. Without this, FreeProject could come before the
    // thread has reached it, and the test would not show the abort of a calculation at work.
    arrived.WaitArrived();
    Rval<bool> rval(VarID_bool);
    EXPECT_TRUE(CallHostFn("project.FreeProject", rval.Get(), nullptr));
    EXPECT_TRUE(rval.Value());
    // The running thread causes a warning but no failure: the calculation is ended first and the
    // group is then freed.
    EXPECT_TRUE(HasError("CMapGroup::FreeGroup warning!\r\n - Calculation thread still active"));
    EXPECT_FALSE(Group().Calc().IsBusy());
    EXPECT_FALSE(Group().IsInit());
    // The gate is a local variable and the calculation is over by now, so the pointer is cleared
    // before the gate goes away.
    g_Arrived = nullptr;
}
} // namespace
