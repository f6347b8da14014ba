// The host services and the file, project and settings functions of the
// library, each calling a registered host function by name. The named host
// functions are provided here by the test (with the host's own prototypes);
// what they do inside is the host's business, what reaches them and what
// comes back is the library's.
#include <functional>
#include <map>

#include "SdkTestSupport.h"
#include "base/PathUtils.h"
#include "base/ValueTypes.h"
#include "host/CQelFunc.h"
#include "sdk/qelSDK.h"
#include "host/CExtDLL.h"

using namespace sdk_test;

namespace
{
// What the provided host functions saw, by function name.
std::map<std::string, std::vector<std::string>> g_Seen;
bool g_Found = true; // what the settings functions answer

// The lookup result is not checked: if nothing is written, the text stays empty and the stub
// records an empty string.
std::string Text(CVar* pArgs, const char* name)
{
    std::string text;
    pArgs->GetList()->GetItemValueA(name, VarID_string, &text);
    return text;
}

// The value is written through an untyped pointer, so T must be the storage type behind id:
// uint32_t for VarID_uint, void* for VarID_voidptr, CVar* for VarID_hvar. It starts as zero or
// null, which is what the caller sees if nothing is written.
template <typename T> T Get(CVar* pArgs, const char* name, VarID id)
{
    T value{};
    pArgs->GetList()->GetItemValueA(name, id, &value);
    return value;
}

bool SetBool(CVar* pRval, bool value)
{
    return pRval->SetValue(&value);
}

bool ShowMap(CVar* pRval, CVar* pArgs)
{
    g_Seen["view.ShowMap"].push_back(Text(pArgs, "MapName"));
    return SetBool(pRval, true);
}

bool GetPath(CVar* pRval, CVar* pArgs)
{
    const std::string name = Text(pArgs, "PathName");
    // An unknown name still counts as a successful call, only with an empty path. That lets a test
    // reach the library's own check for an empty answer.
    const std::string path = name == "M4TR.Resources" ? "/res" : "";
    return pRval->SetValue(&path);
}

bool InsertItem(CVar* pRval, CVar* pArgs)
{
    void* id = Get<void*>(pArgs, "hID", VarID_voidptr);
    // The entry joins item text, context and id with bars, the id as a decimal number, for example
    // "Tools.Item|0|" followed by the handle value. A test has to build its expected string the
    // same way.
    g_Seen["menu.InsertItem"].push_back(Text(pArgs, "ItemText") + "|" +
                                        std::to_string(Get<uint32_t>(pArgs, "Context", VarID_uint)) + "|" +
                                        std::to_string(reinterpret_cast<uintptr_t>(id)));
    const int index = 3;
    return pRval->SetValue(&index);
}

bool AddCalcStage(CVar* pRval, CVar* pArgs)
{
    g_Seen["calcman.AddCalcStage"].push_back(Text(pArgs, "StageName"));
    return SetBool(pRval, true);
}

bool SelectedArea(CVar* pRval, CVar* pArgs)
{
    CVar* pName = Get<CVar*>(pArgs, "hMapName", VarID_hvar);
    CVar* pRect = Get<CVar*>(pArgs, "hSelRect32", VarID_hvar);
    rect32 r{};
    // Four different numbers, so that swapped fields show up in the test that reads left 1, top 2,
    // right 5 and bottom 9.
    r.Set(1, 2, 5, 9);
    const std::string name = "HF";
    // The rectangle variable is required but the name variable is optional: a null hMapName is
    // skipped, while a null rectangle or a failed write fails the whole call before any answer is
    // set.
    if (!pRect || !pRect->SetValue(&r) || (pName && !pName->SetValue(&name)))
        return false;
    return SetBool(pRval, true);
}

bool FileGetExt(CVar* pRval, CVar* pArgs)
{
    g_Seen["file.GetExt"].push_back(Text(pArgs, "PathName"));
    const std::string ext = GetFileExt(Text(pArgs, "PathName"));
    return pRval->SetValue(&ext);
}

bool FileCopy(CVar* pRval, CVar* pArgs)
{
    g_Seen["file.Copy"].push_back(Text(pArgs, "SrcFiles") + ">" + Text(pArgs, "DestFiles") + ">" +
                                  std::to_string(Get<uint32_t>(pArgs, "Flags", VarID_uint)));
    return SetBool(pRval, true);
}

CVar* ProjectMap(const std::string& name)
{
    return SdkEnv::Var("Test.Project." + name);
}

bool ProjectGetMap(CVar* pRval, CVar* pArgs)
{
    const std::string name = Text(pArgs, "MapName");
    g_Seen["project.GetMap"].push_back(name);
    // This one name makes the host call itself fail, after it was recorded. For other names a
    // lookup that finds no map is not treated as a failure, which is how a get can come back empty
    // and lead on to a create.
    if (name == "Refused")
        return false;
    CVar* pMap = ProjectMap(name);
    return pRval->SetValue(&pMap);
}

bool ProjectCreateMap(CVar* pRval, CVar* pArgs)
{
    const std::string name = Text(pArgs, "MapName");
    g_Seen["project.CreateMap"].push_back(name);
    // NewVar takes the name without the leading "Test." that ProjectMap adds for its lookup. Both
    // must reach the same variable, because a test compares the created handle with the one
    // ProjectMap finds.
    CVar* pMap = SdkEnv::NewVar(VarID_map, "Project." + name);
    return pMap && pRval->SetValue(&pMap);
}

// Refuses without setting a name, so whatever name the caller ends up with comes from the library.
bool AlternateName(CVar*, CVar*)
{
    return false;
}

bool SetWndSetting(CVar* pRval, CVar* pArgs)
{
    g_Seen["settings.SetWndSetting"].push_back(Text(pArgs, "SettingName"));
    return SetBool(pRval, g_Found);
}

bool GetWndSetting(CVar* pRval, CVar* pArgs)
{
    g_Seen["settings.GetWndSetting"].push_back(Text(pArgs, "SettingName"));
    // Two results travel separately: the setting goes into the caller's variable hRval, and pRval
    // says whether it was found. Returning false is a third outcome, a call that failed.
    CVar* pValue = Get<CVar*>(pArgs, "hRval", VarID_hvar);
    if (g_Found)
    {
        const int v = 640;
        if (!pValue || !pValue->SetValue(&v))
            return false;
    }
    else if (pValue)
    {
        // A host that answers "not found" may still have touched the value.
        const int v = -1;
        pValue->SetValue(&v);
    }
    return SetBool(pRval, g_Found);
}

bool RunScript2(CVar* pRval, CVar* pArgs)
{
    g_Seen["QelScript.RunScript2"].push_back(Text(pArgs, "ScriptStr"));
    return SetBool(pRval, true);
}

bool g_RestoreWorks = true;
// The backup plug-in's restore gives no value; its status is the answer.
bool BackupRestore(CVar* pRval, CVar* pArgs)
{
    (void)pRval;
    (void)pArgs;
    g_Seen["M4TRio_Backup.Restore"].push_back("called");
    return g_RestoreWorks;
}

// The host functions are plain function pointers with no object behind them, so they record into
// the globals above. The fixture resets g_Seen and g_Found before each test, while the registry
// and the binding belong to its own SdkEnv.
class Services : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_Seen.clear();
        g_Found = true;
        // Names absent from this table matter too. Tests rely on file.GetDir being missing, and on
        // menu.InsertItem and the script function being missing until a test registers them
        // itself.
        const std::pair<const char*, HostFuncProc> provided[] = {
            {"view.ShowMap", &ShowMap},
            {"application.GetPath", &GetPath},
            {"calcman.AddCalcStage", &AddCalcStage},
            {"view.GetSelectedArea", &SelectedArea},
            {"file.GetExt", &FileGetExt},
            {"file.Copy", &FileCopy},
            {"project.GetMap", &ProjectGetMap},
            {"project.CreateMap", &ProjectCreateMap},
            {"project.GetMapAlternateName", &AlternateName},
            {"settings.SetWndSetting", &SetWndSetting},
            {"settings.GetWndSetting", &GetWndSetting},
        };
        for (const auto& p : provided)
            ASSERT_TRUE(Env.Functions.Provide(p.first, p.second)) << p.first;
        // The reports are cleared after binding, so a test that expects an error count of 0 sees
        // only what its own calls reported.
        ASSERT_TRUE(Env.BindInProcess());
        Env.ClearReports();
    }

    // The argument names in the prototype are the ones the library fills and RunScript2 reads; a
    // different spelling of ScriptStr would leave the recorded text empty.
    void RegisterRunScript()
    {
        CVar proto;
        ASSERT_TRUE(proto.Create(VarID_varlist, "Args"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_string, "ScriptStr"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_hvar, "hOptions"));
        ASSERT_NE(Env.Manager.LoadQelFuncLocal(&RunScript2, "QelScript.RunScript2", VarID_bool, &proto),
                  nullptr);
    }

    // Counts the variables in the temporary list of the in-process plug-in. A list that does not
    // exist counts as 0, so a before and after comparison works even if no temporary was ever
    // made.
    static int TempCount()
    {
        CVar* pTemp = SdkEnv::Var(std::string("Qelmite.mem.temp.") + kInProcessName);
        return pTemp && pTemp->GetList() ? pTemp->GetList()->nItems() : 0;
    }

    SdkEnv Env;
};
} // namespace

TEST_F(Services, ServiceCallsTheRegisteredFunctionWithItsArguments)
{
    EXPECT_TRUE(qview_ShowMap("HF"));
    EXPECT_EQ(g_Seen["view.ShowMap"], std::vector<std::string>{"HF"});

    CqStr path;
    EXPECT_TRUE(qapp_GetPath("M4TR.Resources", path));
    EXPECT_STREQ(path.GetText(), "/res");
    // The stub succeeds here with an empty string, and the library turns that into a failure with
    // its own report.
    EXPECT_FALSE(qapp_GetPath("Nowhere", path));
    EXPECT_TRUE(Env.HasError("qapp_GetPath error:\r\n - application.GetPath function returned no string"));

    // The stage name is an argument, never part of a script line.
    EXPECT_TRUE(qCalcMan_AddCalcStage("Erode \"deep\"; calcman.Abort"));
    // The quotes and the semicolon must arrive unchanged as one argument; pasted into a script
    // line, they would end the string and start a second command.
    EXPECT_EQ(g_Seen["calcman.AddCalcStage"], std::vector<std::string>{"Erode \"deep\"; calcman.Abort"});

    CqStr mapName;
    qelRect rect;
    EXPECT_TRUE(qview_GetSelectedArea(mapName.GetHandle(), &rect));
    EXPECT_STREQ(mapName.GetText(), "HF");
    // The rect32 holds x1, x2, y1, y2: top is y1, bottom y2.
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 2);
    EXPECT_EQ(rect.right, 5);
    EXPECT_EQ(rect.bottom, 9);
}

TEST_F(Services, MissingFunctionsFailAtTheirFirstStep)
{
    // A return of 0 could also mean an empty backup, so the report is what shows that the function
    // was not found.
    EXPECT_EQ(qbackup_nRecords(), 0);
    EXPECT_TRUE(Env.HasError("qbackup_nRecords error:\r\n - cannot get function"));
    EXPECT_FALSE(qview_GetActiveMap());
    EXPECT_TRUE(Env.HasError("qview_GetActiveMap error:\r\n - cannot get function handle"));

    // The menu and calculation services fail without a word.
    Env.ClearReports();
    EXPECT_EQ(qmenu_InsertItem("script", "Item", 0, 0), -1);
    EXPECT_FALSE(qCalc_HF_ShiftMap(nullptr, 1.0f, false));
    EXPECT_EQ(Env.ErrorCount(), 0u);

    // Without the script plug-in, the one-line scripts fail.
    EXPECT_FALSE(qproj_IsInit());
    EXPECT_FALSE(qCalcMan_IsBusy());
}

TEST_F(Services, MenuItemNamesThePluginThatAddsIt)
{
    CVar proto;
    ASSERT_TRUE(proto.Create(VarID_varlist, "Args"));
    // Names and types must match what InsertItem reads: Context as an unsigned integer and hID as
    // an untyped pointer.
    for (const auto& [name, id] : std::vector<std::pair<const char*, VarID>>{{"Script", VarID_string},
                                                                             {"ItemText", VarID_string},
                                                                             {"Context", VarID_uint},
                                                                             {"hID", VarID_voidptr},
                                                                             {"Flags", VarID_uint}})
        ASSERT_TRUE(proto.GetList()->Create(id, name));
    ASSERT_NE(Env.Manager.LoadQelFuncLocal(&InsertItem, "menu.InsertItem", VarID_int, &proto), nullptr);
    EXPECT_EQ(qmenu_InsertItem("x", "Tools.Item", 0, 0), 3);
    // The caller passes no id, so the last part of the entry shows that the library added its own
    // handle.
    EXPECT_EQ(g_Seen["menu.InsertItem"],
              std::vector<std::string>{"Tools.Item|0|" +
                                       std::to_string(reinterpret_cast<uintptr_t>(qelGetIDHandle()))});
}

TEST_F(Services, ScriptServiceRefusesANullReturnVariableAndForgetsItsHandleAtUnload)
{
    RegisterRunScript();
    // A pointer to a null handle is refused before the script function is reached, whereas a null
    // pointer, used further down, simply means that no result is wanted.
    qelVar none = nullptr;
    EXPECT_FALSE(qs_Execute("a", nullptr, &none));
    EXPECT_TRUE(Env.HasError("qs_Execute error:\r\n - ppRval points to NULL handle for return value"));
    EXPECT_TRUE(g_Seen["QelScript.RunScript2"].empty());

    CqVar result(qVarID_bool, nullptr);
    qelVar handle = result.GetHandle();
    EXPECT_TRUE(qs_Execute("first", nullptr, &handle));
    EXPECT_TRUE(qs_Execute("second", nullptr, nullptr));
    EXPECT_EQ(g_Seen["QelScript.RunScript2"], (std::vector<std::string>{"first", "second"}));
}

// The kept handle of the script function must not outlive the binding: the
// next host (or the same one after a reload) has other variables.
TEST(ScriptService, KeptFunctionHandleDoesNotOutliveTheBinding)
{
    // This test runs without the fixture, so it has to empty the shared record itself.
    g_Seen.clear();
    for (int round = 0; round < 2; ++round)
    {
        SdkEnv env;
        // The script function is registered only after binding, so the library can find it no
        // earlier than the call to qs_Execute.
        ASSERT_TRUE(env.BindInProcess());
        CVar proto;
        ASSERT_TRUE(proto.Create(VarID_varlist, "Args"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_string, "ScriptStr"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_hvar, "hOptions"));
        ASSERT_NE(env.Manager.LoadQelFuncLocal(&RunScript2, "QelScript.RunScript2", VarID_bool, &proto),
                  nullptr);
        EXPECT_TRUE(qs_Execute(round == 0 ? "one" : "two", nullptr, nullptr)) << round;
        // The environment unbinds and deletes the registry with the function.
    }
    EXPECT_EQ(g_Seen["QelScript.RunScript2"], (std::vector<std::string>{"one", "two"}));
}

TEST_F(Services, FileFunctionsCheckTheResultVariableAndCopyTheHostsText)
{
    // The list is a valid handle of the wrong type, and null is no handle at all. Each gets its
    // own report, and neither reaches the host function.
    CqList list;
    EXPECT_FALSE(qfile_GetExt("a.b.c", list.GetHandle()));
    EXPECT_TRUE(Env.HasError("qfile_GetExt error:\r\n - invalid result type"));
    EXPECT_FALSE(qfile_GetExt("a.b.c", nullptr));
    EXPECT_TRUE(Env.HasError("qfile_GetExt error:\r\n - invalid result handle"));
    EXPECT_TRUE(g_Seen["file.GetExt"].empty());

    CqStr ext;
    ASSERT_TRUE(qfile_GetExt("/d.x/a.b.c", ext.GetHandle()));
    // The extension starts at the first dot of the file name, giving "b.c" rather than "c", and
    // the dot in the directory "d.x" does not count.
    EXPECT_STREQ(ext.GetText(), "b.c");

    // The result variable is valid here, so the check on it passes and the failing step is the
    // lookup of the function.
    EXPECT_FALSE(qfile_GetDir("/a/b", ext.GetHandle()));
    EXPECT_TRUE(Env.HasError("qfile_GetDir error:\r\n - cannot get 'file.GetDir' function handle"));
}

TEST_F(Services, RestoreAnswersTheStatusOfTheBackupPluginsVoidFunction)
{
    CVar proto;
    ASSERT_TRUE(proto.Create(VarID_varlist, "Args"));
    ASSERT_NE(Env.Manager.LoadQelFuncLocal(&BackupRestore, "M4TRio_Backup.Restore", VarID_void, &proto), nullptr);
    g_RestoreWorks = true;
    EXPECT_TRUE(qbackup_Restore());
    g_RestoreWorks = false;
    EXPECT_FALSE(qbackup_Restore());
    g_RestoreWorks = true;
    // Two entries show that the failed restore also reached the plug-in function, so its false is
    // the function's status and not a failed lookup.
    EXPECT_EQ(g_Seen["M4TRio_Backup.Restore"].size(), 2u);
}

TEST_F(Services, CopyFileCallsTheHostsCopy)
{
    EXPECT_TRUE(qfile_CopyFile("/src/a.hff", "/dst/a.hff", 0));
    EXPECT_EQ(g_Seen["file.Copy"], std::vector<std::string>{"/src/a.hff>/dst/a.hff>0"});
}

TEST_F(Services, ProjectMapsAreFoundOrCreatedAndArgumentListsNeverLeak)
{
    CVar* pExisting = SdkEnv::NewVar(VarID_map, "Project.HF");
    ASSERT_NE(pExisting, nullptr);
    // Taken before the first library call, so the comparison at the end covers all three paths: a
    // map found, a map created and a call refused.
    const int before = TempCount();
    EXPECT_EQ(qproj_GetOrCreateMap("HF"), ToHandle(pExisting));
    EXPECT_TRUE(g_Seen["project.CreateMap"].empty());

    qelVar created = qproj_GetOrCreateMap("WM");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created, ToHandle(ProjectMap("WM")));
    EXPECT_EQ(g_Seen["project.CreateMap"], std::vector<std::string>{"WM"});

    // A refused call leaves no argument list behind either.
    EXPECT_EQ(qproj_GetMap("Refused"), nullptr);
    EXPECT_EQ(TempCount(), before);
}

TEST_F(Services, AlternateNameFallsBackToThePlainName)
{
    CqStr name;
    // The answer is false although the name is filled in, so the return value tells whether the
    // host supplied an alternate name, not whether the text can be used.
    EXPECT_FALSE(qproj_GetMapAlternateName("HF", name.GetHandle(), true));
    EXPECT_STREQ(name.GetText(), "HF");
}

TEST_F(Services, WindowSettingsReadTheHostsAnswer)
{
    // The start value 100 differs from both 640, the found answer, and -1, the value left behind
    // when nothing is found, so the result shows which one reached the caller.
    int value = 100;
    EXPECT_TRUE(qsettings_GetWndSetting(96, "Width", qVarID_int, &value, false, false));
    EXPECT_EQ(value, 640);

    // Not found: the caller's default stays, whatever the host left behind.
    g_Found = false;
    value = 100;
    EXPECT_FALSE(qsettings_GetWndSetting(96, "Height", qVarID_int, &value, false, false));
    EXPECT_EQ(value, 100);
    EXPECT_FALSE(qsettings_SetWndSetting(96, "Height", qVarID_int, &value));
    g_Found = true;
    EXPECT_TRUE(qsettings_SetWndSetting(96, "Height", qVarID_int, &value));

    // A type the host cannot make fails before the host is asked.
    const size_t asked = g_Seen["settings.SetWndSetting"].size();
    EXPECT_FALSE(qsettings_SetWndSetting(96, "Odd", 9999, &value));
    EXPECT_TRUE(Env.HasError("qsettings_SetWndSetting error:\r\n - cannot create value var"));
    EXPECT_EQ(g_Seen["settings.SetWndSetting"].size(), asked);
}
