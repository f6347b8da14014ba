// The families "application", "settings", "menu" and "qfunc".
#include "HostFnTestSupport.h"
#include "ProjectTestEnv.h"
#include "app/AppShell.h"
#include "app/AppShutdown.h"
#include "base/ProgramState.h"
#include "project/calllist/HostFnSeams.h"
#include "support/TestAppShell.h"
#include "vars/SettingsTree.h"

using m4tr::test::ArgList;
using m4tr::test::CallHostFn;
using m4tr::test::ProjectTest;
using m4tr::test::Rval;

namespace
{
// Calls host functions by name, as a plug-in would, with an ArgList for the arguments and an Rval
// for the answer. Two results count: whether the call itself worked, and the value it left in the
// Rval. Most state behind these functions is global, so TearDown resets the shutdown flag and
// removes the settings that tests created.
class HostFnAppTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        m4tr::test::EnsureHostFnTypes();
    }
    void TearDown() override
    {
        // Cleared here as well as in the test that sets it, so the flag cannot stay on for the
        // base TearDown or the next test.
        ProgramState().ShuttingDown = false;
        // The tree outlives the fixture. A Presets list left in it would break the test that
        // expects the first lookup to fail. A name that the test never created gives a negative
        // index and is passed over.
        for (const char* name : {"Display", "Presets", "Local"})
        {
            const int index = SettingsTree().FindItemA(name);
            if (index >= 0)
                SettingsTree().DeleteItemI(index);
        }
        ProjectTest::TearDown();
    }
};

TEST_F(HostFnAppTest, UniqueIdsAreConsecutive)
{
    Rval<int32_t> first(VarID_int);
    Rval<int32_t> second(VarID_int);
    EXPECT_TRUE(CallHostFn("application.GetUID", first.Get(), nullptr));
    EXPECT_TRUE(CallHostFn("application.GetUID", second.Get(), nullptr));
    // Compares with the first id and not with a fixed number, as the counter may have been used
    // before.
    EXPECT_EQ(second.Value(), first.Value() + 1);
    Rval<std::string> wrong(VarID_string);
    EXPECT_FALSE(CallHostFn("application.GetUID", wrong.Get(), nullptr));
    EXPECT_TRUE(HasError("qelfunc_application_GetUID error:\r\n - rval is incorrect type"));
}

// Plug-ins show their message boxes through the host, which logs them and
// answers for a run without a person.
TEST_F(HostFnAppTest, MessageBoxOfAPlugInIsTheHostsQuery)
{
    // The answer has to be queued before the call, which takes it as the result of the box.
    Env.Boxes.QueueAnswer(2);
    ArgList args;
    args.Str("Overwrite existing map 'Mask'?").Uint(0x21);
    Rval<int32_t> answer(VarID_int);
    EXPECT_TRUE(CallHostFn("application.MessageBox", answer.Get(), args.Get()));
    EXPECT_EQ(answer.Value(), 2);
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text, "Overwrite existing map 'Mask'?");
    // The style given by the plug-in must arrive unchanged.
    EXPECT_EQ(Env.Boxes.Boxes()[0].Style, 0x21u);
    EXPECT_TRUE(LogContains("Overwrite existing map 'Mask'?"));
}

TEST_F(HostFnAppTest, MainWindowIsGivenExceptDuringShutdown)
{
    int window = 0;
    // The address of a local serves as the window handle, as the test only compares it.
    Shell.MainHWND = [&]() -> void* { return &window; };
    Rval<void*> rval(VarID_voidptr);
    EXPECT_TRUE(CallHostFn("application.GetMainHWND", rval.Get(), nullptr));
    EXPECT_EQ(rval.Value(), &window);

    ProgramState().ShuttingDown = true;
    // A fresh Rval, so that a null value afterwards shows that the refused call wrote nothing.
    Rval<void*> untouched(VarID_voidptr);
    EXPECT_FALSE(CallHostFn("application.GetMainHWND", untouched.Get(), nullptr));
    EXPECT_EQ(untouched.Value(), nullptr);
    ArgList font;
    font.Str("StdFont");
    EXPECT_FALSE(CallHostFn("application.GetStdFont", untouched.Get(), font.Get()));
    ProgramState().ShuttingDown = false;
    // Both refusals during shutdown are silent: the calls answer false but log no error.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(HostFnAppTest, ShutdownRestartAndAboutGoToTheMainWindow)
{
    m4tr::test::TestAppShell host;
    // Puts a shell in place that counts the requests to close and to show the about box, so
    // nothing really closes.
    InstallAppShell(&host);
    EXPECT_TRUE(CallHostFn("application.Shutdown", nullptr, nullptr));
    EXPECT_TRUE(LogContains("Preparing to force shutdown"));
    EXPECT_TRUE(CallHostFn("application.Restart", nullptr, nullptr));
    EXPECT_TRUE(LogContains("Preparing to force restart"));
    EXPECT_TRUE(theApp().RestartOnExit);
    EXPECT_NE(theApp().RestartCmdLine.find("/restart"), std::string::npos);
    EXPECT_TRUE(CallHostFn("application.About", nullptr, nullptr));
    // Shutdown and Restart each ask the main window to close, which makes two. Restart also sets
    // the flag and the command line checked above.
    EXPECT_EQ(host.Closes, 2);
    EXPECT_EQ(host.Abouts, 1);
    // Takes back the restart request, which would otherwise stay set in the global application
    // object.
    theApp().CancelRestart();
    // Must come before host goes out of scope, or the application would keep a pointer to a
    // destroyed object.
    InstallAppShell(nullptr);
}

TEST_F(HostFnAppTest, GetPathReportsUnderBothOfItsNames)
{
    Rval<std::string> rval(VarID_string);
    EXPECT_FALSE(CallHostFn("application.GetPath", rval.Get(), nullptr));
    // A missing argument list and a failed lookup report under different function names, and both
    // texts are compared exactly.
    EXPECT_TRUE(HasError("qelfunc_application_GetPath error:\r\n - invalid arglist handle"));
    ArgList unknown;
    unknown.Str("No.Such.Path");
    EXPECT_FALSE(CallHostFn("application.GetPath", rval.Get(), unknown.Get()));
    EXPECT_TRUE(HasError("qelfunc_application_GetGetPath error:\r\n - call to GetPathSetting failed"));

    const std::string folder = "/data/resources";
    // The function looks below "Paths", so the plug-in passes the name without that prefix.
    ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &folder));
    ArgList known;
    known.Str("M4TR.Resources");
    EXPECT_TRUE(CallHostFn("application.GetPath", rval.Get(), known.Get()));
    EXPECT_EQ(rval.Value(), folder);
}

TEST_F(HostFnAppTest, WndSettingAt120DpiIsScaledFromThe96DpiValue)
{
    const int32_t at96 = 100;
    ASSERT_TRUE(SetAppValue("Display.Windows.Dialogs.96DPI.Test.cx", VarID_int, &at96));
    CVar value(VarID_int);
    // Differs from both 100 and 125, so the result below cannot be the value the variable started
    // with.
    const int32_t start = 1;
    ASSERT_TRUE(value.SetValue(&start));
    Rval<bool> rval(VarID_bool);
    ArgList args;
    args.Int(120, "DPI").Str("Test.cx", "SettingName").Handle(&value, "hRval").Bool(true, "INF_Create").Bool(
        true, "INF_Interp96");
    EXPECT_TRUE(CallHostFn("settings.GetWndSetting", rval.Get(), args.Get()));
    EXPECT_TRUE(rval.Value());
    int32_t got = 0;
    ASSERT_TRUE(value.GetValue(&got));
    // 100 * 120 / 96 = 125. There is no value for 120 DPI yet, so the one for 96 DPI is scaled.
    EXPECT_EQ(got, 125);
    int32_t stored = 0;
    // INF_Create also stores the scaled value under its own DPI.
    EXPECT_TRUE(GetAppValue("Display.Windows.Dialogs.120DPI.Test.cx", VarID_int, &stored));
    EXPECT_EQ(stored, 125);

    ArgList empty;
    EXPECT_FALSE(CallHostFn("settings.GetWndSetting", rval.Get(), empty.Get()));
    EXPECT_TRUE(HasError("qelfunc_settings_GetWndSetting error:\r\n - invalid hRval argument"));
    // The Rval held true from the call before, so the failed call must have reset it.
    EXPECT_FALSE(rval.Value());

    const int32_t written = 42;
    ASSERT_TRUE(value.SetValue(&written));
    ArgList set;
    // A DPI of -1 selects the DLU branch of the settings instead of a branch named after a number.
    set.Int(-1, "DPI").Str("Other", "SettingName").Handle(&value, "hRval");
    EXPECT_TRUE(CallHostFn("settings.SetWndSetting", rval.Get(), set.Get()));
    EXPECT_TRUE(GetAppValue("Display.Windows.Dialogs.DLU.Other", VarID_int, &stored));
    EXPECT_EQ(stored, 42);
}

TEST_F(HostFnAppTest, MenuItemsOfUnknownContextsOrForeignIdsGiveMinusOne)
{
    Rval<int32_t> rval(VarID_int);
    ArgList bad;
    bad.Str("print(1)").Str("Item").Uint(7).Add(VarID_voidptr, static_cast<void*>(nullptr)).Uint(0);
    // The call works although the item is refused: the refusal is the id -1 in the Rval together
    // with the report. Context 7 is not known.
    EXPECT_TRUE(CallHostFn("menu.InsertItem", rval.Get(), bad.Get()));
    EXPECT_EQ(rval.Value(), -1);
    EXPECT_TRUE(HasError("AddMenuItem error:\r\n - unknown menu context"));

    // A raw pointer that is no plug-in record of the host is never used.
    int notARecord = 0;
    ArgList foreign;
    // Context 0 needs the id of a plug-in, and the address of a plain int is not one.
    foreign.Str("print(1)").Str("Mine").Uint(0).Add(VarID_voidptr, static_cast<void*>(&notARecord)).Uint(0);
    EXPECT_TRUE(CallHostFn("menu.InsertItem", rval.Get(), foreign.Get()));
    EXPECT_EQ(rval.Value(), -1);
    EXPECT_TRUE(HasError("AddMenuItem error:\r\n - invalid hID value for QMENU_CONTEXT_EXT_CUR"));

    ArgList good;
    // Context 1 accepts a null id, unlike context 0 above.
    good.Str("print(1)").Str("Tools").Uint(1).Add(VarID_voidptr, static_cast<void*>(nullptr)).Uint(0);
    EXPECT_TRUE(CallHostFn("menu.InsertItem", rval.Get(), good.Get()));
    EXPECT_GE(rval.Value(), 0);
    ArgList missing;
    missing.Str("print(1)").Str("Tools");
    // Two arguments are too few, so here the call itself fails. The Rval goes from the valid id of
    // the call before back to -1.
    EXPECT_FALSE(CallHostFn("menu.InsertItem", rval.Get(), missing.Get()));
    EXPECT_TRUE(HasError("qelfunc_menu_InsertItem error:\r\n - cannot get Context arg"));
    EXPECT_EQ(rval.Value(), -1);
}

TEST_F(HostFnAppTest, SettingsListsAndTheFunctionList)
{
    Rval<CVar*> rval(VarID_hvar);
    // Relies on no Presets list being in the tree yet. Once the list is created below, the same
    // call succeeds.
    EXPECT_FALSE(CallHostFn("settings.GetPresetsList", rval.Get(), nullptr));
    EXPECT_TRUE(HasError("qelfunc_settings_GetPresetsListH error:\r\n - cannot fet presets list"));
    CVar* pPresets = nullptr;
    ASSERT_TRUE(SettingsTree().GetOrCreateEx(VarID_varlist, "Presets", &pPresets));
    EXPECT_TRUE(CallHostFn("settings.GetPresetsList", rval.Get(), nullptr));
    // The handle is the tree's own variable, not a copy.
    EXPECT_EQ(rval.Value(), pPresets);
    EXPECT_FALSE(CallHostFn("settings.GetLocalList", rval.Get(), nullptr));
    EXPECT_TRUE(HasError("qelfunc_settings_GetLocalListH error:\r\n - cannot get local list"));
    // No extension manager in this test.
    EXPECT_FALSE(CallHostFn("qfunc.GetFunctionList", rval.Get(), nullptr));
    EXPECT_TRUE(HasError("qelfunc_GetFunctionListH error:\r\n - cannot get function list"));
}

TEST_F(HostFnAppTest, TempDirIsTheSessionsFolder)
{
    ProgramState().TempDir = (Env.Env.Root() / "Temp").string();
    ProgramState().SID = 4;
    Rval<std::string> rval(VarID_string);
    EXPECT_TRUE(CallHostFn("application.GetTempDir", rval.Get(), nullptr));
    // The session folder is the temp folder plus the session id, here ".../Temp/4", and it has to
    // exist once the call returns.
    EXPECT_EQ(rval.Value(), ProgramState().TempDir + "/4");
    EXPECT_TRUE(std::filesystem::is_directory(rval.Value()));
    // Both values are global and TearDown does not reset them, so the test does.
    ProgramState().TempDir.clear();
    ProgramState().SID = -1;
}
} // namespace
