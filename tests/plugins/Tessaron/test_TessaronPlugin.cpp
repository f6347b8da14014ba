// The renderer plug-in as the host sees it without a display: its
// registered functions and menu items, the named settings access, the
// graphics memory editor, pauses, scene objects by id, and what is left
// after its shutdown.
#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TessaronTestEnv.h"
#include "host/HostShell.h"
#include "project/model/ProjectHostShell.h"
#include "sdk/qelSDK.h"
#include "host/CExtDLL.h"

using tessaron_test::Args;
using tessaron_test::TessaronTest;
namespace fs = std::filesystem;

namespace
{
// The host's value editor answered by the test: it records the choice it was
// shown with and picks another.
class ChoosingShell : public CProjectHostShell
{
  public:
    // Runs inside the plug-in's call to the editor. The selection is read before it is changed, so
    // Shown holds what the plug-in preselected. An empty Pick acts as a cancelled dialog: it
    // returns false and leaves the selection alone.
    bool EditVarUI(CVar& var, const std::string& title, CVarList*) override
    {
        Title = title;
        auto* handle = ToHandle(&var);
        Shown = qcombosel_GetCurSelI(handle);
        if (Pick.empty())
            return false;
        return qcombosel_SetCurSelA(handle, Pick.c_str());
    }
    std::string Title;
    std::string Pick;
    // Starts at a value no case expects, so an editor that was never opened fails the comparison.
    int Shown = -2;
};

// Helpers that call the registered functions by name through the fixture's Call. Each builds the
// argument list and a return variable of the type the function writes, and keeps two results
// apart: the success flag of the call and the value left in the return variable.
class PluginTest : public TessaronTest
{
  protected:
    // Calls a function whose return variable has the type given; the
    // registered function's success flag.
    bool Run(const std::string& name, Args& args, VarID rvalType, CVar* pRval = nullptr)
    {
        CVar own;
        if (!pRval)
        {
            // A caller that passes no return variable cares about the success flag alone, but the
            // function is still given one of the right type to write to.
            EXPECT_TRUE(own.Create(rvalType, "rval"));
            pRval = &own;
        }
        return Call(name, args.Get(), pRval);
    }
    bool Run(const std::string& name, VarID rvalType = VarID_bool)
    {
        Args none;
        return Run(name, none, rvalType);
    }
    // Returns the success flag of the call. The bool that the function wrote to its return
    // variable goes to pRval if one is given, so a test can check that a refusal shows in both.
    template <typename T> bool SetParam(const char* path, VarID type, T value, bool* pRval = nullptr)
    {
        Args args;
        args.Add(VarID_string, path).Add(type, value);
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_bool, "rval"));
        const bool ok = Call("Tessaron.SetParam", args.Get(), &rval);
        if (pRval)
        {
            EXPECT_TRUE(rval.GetValue(pRval));
        }
        return ok;
    }
    // The second argument carries the result: it goes in as T{} of the requested type, the
    // function overwrites it, and it is read back from index 1 of the same list. The type passed
    // in is therefore also the type asked for, and a setting of another type is refused. On
    // failure out is left as it was.
    template <typename T> bool GetParam(const char* path, VarID type, T& out)
    {
        Args args;
        args.Add(VarID_string, path).Add(type, T{});
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_bool, "rval"));
        if (!Call("Tessaron.GetParam", args.Get(), &rval))
            return false;
        CVar* pItem = nullptr;
        return args.Get()->GetList()->GetItemI(1, &pItem) && pItem->GetValue(&out);
    }
    // The value written to a voidptr return variable.
    void* Handle(const std::string& name, Args& args, bool* pOk = nullptr)
    {
        // The id travels as a pointer-sized value. It is compared and passed back in these tests,
        // never dereferenced.
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_voidptr, "rval"));
        const bool ok = Call(name, args.Get(), &rval);
        if (pOk)
            *pOk = ok;
        void* value = nullptr;
        EXPECT_TRUE(rval.GetValue(&value));
        return value;
    }
    // Counts exact matches of the whole error text, not of a part of it.
    int Count(const std::string& text)
    {
        int n = 0;
        for (const std::string& e : Errors())
            n += e == text;
        return n;
    }
};

// The order matters: the shutdown test pairs each name with the export at the same index in
// kExports, so an entry added here needs its partner at the same place there.
const char* const kFunctions[] = {
    "Tessaron.ShowWnd", "Tessaron.ShowWndEx", "Tessaron.HideWnd", "Tessaron.ToggleWnd", "Tessaron.IsShown",
    "Tessaron.GetHWND", "Tessaron.RenderFrame", "Tessaron.EditHF", "Tessaron.EditAM", "Tessaron.EditTX",
    "Tessaron.SetTexture", "Tessaron.IsPaused", "Tessaron.SetPause", "Tessaron.Camera.GetPos3dv",
    "Tessaron.Camera.GetPosX", "Tessaron.Camera.GetPosY", "Tessaron.Camera.GetPosZ", "Tessaron.Camera.SetPos3d",
    "Tessaron.Camera.SetElev", "Tessaron.Camera.GetElev", "Tessaron.Camera.SetAzim", "Tessaron.Camera.GetAzim",
    "Tessaron.Camera.LookAt", "Tessaron.ScreenCap", "Tessaron.ScreenCap2", "Tessaron.SetMouseMode",
    "Tessaron.FrameScriptQueue.AddScript", "Tessaron.GetBrushRadius", "Tessaron.SetBrushRadius",
    "Tessaron.RefreshHF", "Tessaron.RefreshTX", "Tessaron.Settings.EditRendererCfg",
    "Tessaron.Settings.EditHardwareCfg", "Tessaron.SetParam", "Tessaron.GetParam", "Tessaron.Help.OpenWiki",
    "Tessaron.Obj.NewMesh", "Tessaron.Obj.DeleteMesh", "Tessaron.Obj.LoadMesh", "Tessaron.Obj.NewProxy",
    "Tessaron.Obj.DeleteProxy", "Tessaron.Obj.nChildren", "Tessaron.Obj.GetChild", "Tessaron.Obj.SetPos3f",
    "Tessaron.Obj.SetScale3f", "Tessaron.Obj.Move3f", "Tessaron.Obj.Scale3f", "Tessaron.Obj.RotateX",
    "Tessaron.Obj.RotateY", "Tessaron.Obj.RotateZ",
};
// Their exports, in the same order.
const char* const kExports[] = {
    "ExtShowWnd", "ExtShowWndEx", "ExtHideWnd", "ExtToggleWnd", "ExtIsOpen", "ExtGetHWND", "ExtRenderFrame",
    "ExtEditHF", "ExtEditAM", "ExtEditTX", "ExtSetTexture", "ExtGetPause", "ExtSetPause", "ExtGetCameraPos3dv",
    "ExtGetCameraPosX", "ExtGetCameraPosY", "ExtGetCameraPosZ", "ExtSetCameraPos3d", "ExtSetCameraElev",
    "ExtGetCameraElev", "ExtSetCameraAzim", "ExtGetCameraAzim", "ExtCameraLookAt", "ExtScreenCap", "ExtScreenCap2",
    "ExtSetMouseMode", "ExtAddScriptToFrameQueue", "ExtGetBrushRadius", "ExtSetBrushRadius",
    "ExtRefreshHeightfield", "ExtRefreshTexture", "ExtEditSettings", "ExtEditHwSettings", "ExtSetParam",
    "ExtGetParam", "ExtWikiPage", "ExtMeshNew", "ExtMeshDelete", "ExtMeshLoad", "ExtProxyNew", "ExtProxyDelete",
    "ExtObjChildCount", "ExtObjGetChild", "ExtObjSetPos3f", "ExtObjSetScale3f", "ExtObjMove3f", "ExtObjScale3f",
    "ExtObjRotateX", "ExtObjRotateY", "ExtObjRotateZ",
};
} // namespace

// Loading the plug-in in the fixture is what registers the functions and fills the menu; the test
// itself calls nothing in the plug-in.
TEST_F(PluginTest, RegistersItsFiftyFunctionsAndFourMenuItems)
{
    static_assert(std::size(kFunctions) == 50);
    for (const char* name : kFunctions)
    {
        CQelFunc* pFunc = nullptr;
        EXPECT_TRUE(Plugins.Manager()->GetQelFunc(name, &pFunc)) << name;
    }
    CVar* pMenu = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemA("Qelmite.Menu.Tree.Extensions.Tessaron", &pMenu));
    std::vector<std::string> items;
    for (int i = 0; i < pMenu->GetList()->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        ASSERT_TRUE(pMenu->GetList()->GetItemI(i, &pItem));
        items.push_back(pItem->GetName());
    }
    // Comparing whole lists checks the order of the items as well as their names and number.
    EXPECT_EQ(items, (std::vector<std::string>{"Open 3D renderer", "Renderer settings", "Hardware settings",
                                               "Visit project page"}));
}

TEST_F(PluginTest, SetParamRefusesUnknownPathsAndOtherTypesAndCreatesNothing)
{
    // Starts true, so the false expected below must have been written by the call.
    bool done = true;
    EXPECT_FALSE(SetParam("Terrain.NoSuchKey", VarID_int, int32_t{5}, &done));
    EXPECT_FALSE(done);
    EXPECT_TRUE(HasError("Tessaron::SetParam error:\r\n - cannot get setting"));
    int32_t value = 0;
    EXPECT_FALSE(GetParam("Terrain.NoSuchKey", VarID_int, value));
    EXPECT_TRUE(HasError("Tessaron::GetParam error:\r\n - cannot get setting"));
    CVar* pSetting = nullptr;
    // A refused path must not leave a new setting behind. The lookup of FarDistance next to it
    // finds an existing setting under the same prefix, which shows that the miss is due to the key
    // and not to a wrong prefix.
    EXPECT_FALSE(SettingsTree().GetItemA("Qelmite.mem.shared.Tessaron.Settings.Terrain.NoSuchKey", &pSetting));
    EXPECT_TRUE(SettingsTree().GetItemA("Qelmite.mem.shared.Tessaron.Settings.Terrain.FarDistance", &pSetting));

    // PatchSize is an int. The value 32 would fit it, but the float is refused and not converted,
    // and the same goes for reading it as a float.
    EXPECT_FALSE(SetParam("Terrain.ROAM.PatchSize", VarID_float, 32.0f, &done));
    EXPECT_TRUE(HasError("Tessaron::SetParam error:\r\n - variable type mismatch (2)"));
    float wrong = 0.0f;
    EXPECT_FALSE(GetParam("Terrain.ROAM.PatchSize", VarID_float, wrong));
    EXPECT_TRUE(HasError("Tessaron::GetParam error:\r\n - variable type mismatch (2)"));

    EXPECT_TRUE(SetParam("Terrain.ROAM.PatchSize", VarID_int, int32_t{32}, &done));
    EXPECT_TRUE(done);
    ASSERT_TRUE(GetParam("Terrain.ROAM.PatchSize", VarID_int, value));
    EXPECT_EQ(value, 32);
}

TEST_F(PluginTest, AFramePeriodBelowOneMillisecondIsRefused)
{
    // Zero is the nearest value below the limit and -5 stands for the negative ones.
    for (int32_t period : {0, -5})
    {
        bool done = true;
        EXPECT_FALSE(SetParam("Timers.Loop", VarID_int, period, &done));
        EXPECT_FALSE(done);
    }
    EXPECT_TRUE(ErrorContains("'Timers.Loop' must be at least 1 millisecond"));
    int32_t period = 0;
    ASSERT_TRUE(GetParam("Timers.Loop", VarID_int, period));
    // The period is still 10 after both refusals, so a bad value is turned down and not clamped to
    // 1.
    EXPECT_EQ(period, 10);
    EXPECT_TRUE(SetParam("Timers.Loop", VarID_int, int32_t{40}));
    ASSERT_TRUE(GetParam("Timers.Loop", VarID_int, period));
    EXPECT_EQ(period, 40);
}

// Each case sets a total, lets ChoosingShell answer the editor, then reads the three settings
// back. With 512MB picked, the shares are 0.7 and 0.336 of the total in single precision: 0.7 of
// 536870912 is 375809638.4, and floats of that size are 32 apart, which gives 375809632.
TEST_F(PluginTest, HardwareEditorPreselectsTheBudgetAndWritesTheChosenShares)
{
    ChoosingShell shell;
    InstallHostShell(&shell);
    struct Case
    {
        int32_t Total;
        int Preselected;
        const char* Pick;
        int32_t NewTotal, NewMax, NewMin;
    };
    // The cases must stay in this order. The last one cancels the editor and writes no shares, so
    // the maximum and minimum it expects are those the "2GB+" choice left behind. That choice is
    // 2147483648 bytes, one more than a signed 32-bit total can hold, so INT32_MAX is stored.
    const Case cases[] = {
        {300 * 1048576, 2, "512MB", 536870912, 375809632, 180388624},
        {536870912, 3, "2GB+", INT32_MAX, 1503238552, 721554504},
        {INT32_MAX, 7, "", INT32_MAX, 1503238552, 721554504},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Pick);
        // This sets the total alone; the two shares keep their values from the case before until a
        // choice is made.
        ASSERT_TRUE(SetParam("Terrain.Texture.TotalVram", VarID_int, c.Total));
        shell.Pick = c.Pick;
        // The call succeeds in the cancelled case too: closing the editor without a choice is not
        // an error.
        EXPECT_TRUE(Run("Tessaron.Settings.EditHardwareCfg", VarID_void));
        EXPECT_EQ(shell.Title, "Select GFx VRAM");
        EXPECT_EQ(shell.Shown, c.Preselected);
        int32_t total = 0, max = 0, min = 0;
        ASSERT_TRUE(GetParam("Terrain.Texture.TotalVram", VarID_int, total));
        ASSERT_TRUE(GetParam("Terrain.Texture.MaxUsedVram", VarID_int, max));
        ASSERT_TRUE(GetParam("Terrain.Texture.MinUsedVram", VarID_int, min));
        EXPECT_EQ(total, c.NewTotal);
        EXPECT_EQ(max, c.NewMax);
        EXPECT_EQ(min, c.NewMin);
    }
    // The local shell ends with this test, so the fixture's own shell is put back as the host's.
    InstallHostShell(&ShellForHost);
}

// Two pauses need two resumes: the count goes 2, 1, 0, and the renderer is still paused at 1.
TEST_F(PluginTest, PausesNestAndAnUnmatchedResumeIsLogged)
{
    const auto setPause = [&](bool pause) {
        Args args;
        args.Add(VarID_bool, pause);
        return Run("Tessaron.SetPause", args, VarID_bool);
    };
    // IsPaused answers through its return variable; the success flag of the call tells nothing
    // about the pause.
    const auto paused = [&] {
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_bool, "rval"));
        Args none;
        EXPECT_TRUE(Call("Tessaron.IsPaused", none.Get(), &rval));
        bool value = false;
        EXPECT_TRUE(rval.GetValue(&value));
        return value;
    };
    EXPECT_TRUE(setPause(true));
    EXPECT_TRUE(setPause(true));
    EXPECT_TRUE(setPause(false));
    EXPECT_TRUE(paused());
    EXPECT_TRUE(setPause(false));
    EXPECT_FALSE(paused());
    // A resume with the count at zero still succeeds and leaves a log line. The count must not go
    // below zero, or the pause after it would bring it back to zero and have no effect.
    EXPECT_TRUE(setPause(false));
    EXPECT_FALSE(paused());
    EXPECT_TRUE(LogContains("resume without a pause"));
    EXPECT_TRUE(setPause(true));
    EXPECT_TRUE(paused());
}

// A refusal to show is not a failed call: the function returns success and puts false in its
// return variable.
TEST_F(PluginTest, ShowWithoutAHeightfieldTellsTheUserAndStaysHidden)
{
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    Args none;
    EXPECT_TRUE(Call("Tessaron.ShowWnd", none.Get(), &rval));
    // Starts true so that the false has to come from the return variable.
    bool shown = true;
    ASSERT_TRUE(rval.GetValue(&shown));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(LogContains("The heightfield does not exist"));
    // The window object never made a window.
    void* hwnd = reinterpret_cast<void*>(1);
    CVar hwndVar;
    ASSERT_TRUE(hwndVar.Create(VarID_voidptr, "rval"));
    EXPECT_TRUE(Call("Tessaron.GetHWND", none.Get(), &hwndVar));
    // hwnd held a non-null value until here, so the null was read from the variable.
    ASSERT_TRUE(hwndVar.GetValue(&hwnd));
    EXPECT_EQ(hwnd, nullptr);
}

// The steps build on each other: a mesh and a proxy are made, counted and moved, then the mesh is
// deleted so that its id becomes stale for the calls after it.
TEST_F(PluginTest, SceneObjectsTravelAsCheckedIds)
{
    Args noParent;
    noParent.Add(VarID_voidptr, static_cast<void*>(nullptr));
    void* mesh = Handle("Tessaron.Obj.NewMesh", noParent);
    ASSERT_NE(mesh, nullptr);

    Args proxyArgs;
    // The first argument is the parent, the second the mesh that the proxy shows.
    proxyArgs.Add(VarID_voidptr, static_cast<void*>(nullptr)).Add(VarID_voidptr, mesh);
    void* proxy = Handle("Tessaron.Obj.NewProxy", proxyArgs);
    ASSERT_NE(proxy, nullptr);

    CVar count;
    ASSERT_TRUE(count.Create(VarID_int, "rval"));
    Args landscape;
    landscape.Add(VarID_voidptr, static_cast<void*>(nullptr));
    // Null stands for the top of the scene. Both objects were made with a null parent, so both are
    // counted here, the proxy as well as the mesh it refers to.
    ASSERT_TRUE(Call("Tessaron.Obj.nChildren", landscape.Get(), &count));
    int32_t children = 0;
    ASSERT_TRUE(count.GetValue(&children));
    EXPECT_EQ(children, 2);

    Args past;
    // With two children the valid indices are 0 and 1. Asking for index 2 is a successful call
    // that gives null, so a caller can walk the children until null comes back.
    past.Add(VarID_voidptr, static_cast<void*>(nullptr)).Add(VarID_int, int32_t{2});
    bool ok = false;
    EXPECT_EQ(Handle("Tessaron.Obj.GetChild", past, &ok), nullptr);
    EXPECT_TRUE(ok);
    Args first;
    first.Add(VarID_voidptr, static_cast<void*>(nullptr)).Add(VarID_int, int32_t{0});
    // Children keep the order in which they were made, so the mesh comes first.
    EXPECT_EQ(Handle("Tessaron.Obj.GetChild", first), mesh);

    Args move;
    // This list is used twice: now, while the mesh exists, and after its deletion, when the same
    // id must be refused.
    move.Add(VarID_voidptr, mesh).Add(VarID_float, 1.0f).Add(VarID_float, 2.0f).Add(VarID_float, 3.0f);
    EXPECT_TRUE(Run("Tessaron.Obj.SetPos3f", move, VarID_void));

    // The wrong class, a stale id and an id nobody handed out are refused.
    Args meshArg;
    meshArg.Add(VarID_voidptr, mesh);
    // The refusal leaves the mesh in place, which the successful DeleteMesh after it depends on.
    EXPECT_FALSE(Run("Tessaron.Obj.DeleteProxy", meshArg, VarID_void));
    EXPECT_TRUE(HasError("Tessaron::ProxyDelete error:\r\n - object is of another class"));
    EXPECT_TRUE(Run("Tessaron.Obj.DeleteMesh", meshArg, VarID_void));
    EXPECT_FALSE(Run("Tessaron.Obj.DeleteMesh", meshArg, VarID_void));
    EXPECT_FALSE(Run("Tessaron.Obj.SetPos3f", move, VarID_void));
    Args foreign;
    // The address of a local variable is a valid pointer but no id of the plug-in's. The call must
    // find that out by looking the value up, not by reading what it points to.
    foreign.Add(VarID_voidptr, reinterpret_cast<void*>(&count)).Add(VarID_float, 0.5f);
    EXPECT_FALSE(Run("Tessaron.Obj.RotateZ", foreign, VarID_void));
    EXPECT_GE(Count("Tessaron::ObjRotateZ error:\r\n - invalid object handle"), 1);

    // A mesh file needs a mesh reader: the load fails, the call does not.
    void* mesh2 = Handle("Tessaron.Obj.NewMesh", noParent);
    Args load;
    load.Add(VarID_voidptr, mesh2).Add(VarID_string, "cursor.qmesh");
    CVar loaded;
    ASSERT_TRUE(loaded.Create(VarID_bool, "rval"));
    EXPECT_TRUE(Call("Tessaron.Obj.LoadMesh", load.Get(), &loaded));
    bool value = true;
    ASSERT_TRUE(loaded.GetValue(&value));
    EXPECT_FALSE(value);
    Args loadProxy;
    loadProxy.Add(VarID_voidptr, proxy).Add(VarID_string, "cursor.qmesh");
    // A proxy id does not pass as a mesh. Unlike the unreadable file above, this makes the call
    // itself fail.
    EXPECT_FALSE(Call("Tessaron.Obj.LoadMesh", loadProxy.Get(), &loaded));
    EXPECT_TRUE(HasError("Tessaron::MeshLoad errorL:\r\n - invalid mesh handle") ||
                ErrorContains("invalid mesh handle"));
}

TEST_F(PluginTest, CameraFunctionsMoveAndTurnTheCameraWhileHidden)
{
    Args pos;
    pos.Add(VarID_double, 10.0).Add(VarID_double, 20.0).Add(VarID_double, 30.0);
    EXPECT_TRUE(Run("Tessaron.Camera.SetPos3d", pos, VarID_void));
    Args at;
    // The target differs from the camera in y alone, 10 against 20, so the camera looks along
    // negative y. That is half a turn of azimuth.
    at.Add(VarID_double, 10.0).Add(VarID_double, 10.0).Add(VarID_double, 30.0);
    EXPECT_TRUE(Run("Tessaron.Camera.LookAt", at, VarID_void));
    CVar azim;
    ASSERT_TRUE(azim.Create(VarID_double, "rval"));
    Args none;
    ASSERT_TRUE(Call("Tessaron.Camera.GetAzim", none.Get(), &azim));
    double value = 0;
    ASSERT_TRUE(azim.GetValue(&value));
    // Pi is expected with eight decimals. The comparison allows a few units in the last place of a
    // double, so a result computed with full pi would not match.
    EXPECT_DOUBLE_EQ(value, 3.14159265);
    CVar z;
    ASSERT_TRUE(z.Create(VarID_double, "rval"));
    ASSERT_TRUE(Call("Tessaron.Camera.GetPosZ", none.Get(), &z));
    ASSERT_TRUE(z.GetValue(&value));
    // Turning the camera towards a point leaves its position alone.
    EXPECT_EQ(value, 30.0);
}

TEST_F(PluginTest, AfterShutdownEveryFunctionButTheHelpLinkHasNoWindow)
{
    // The host stops calling a plug-in it has shut down; its exports are
    // called here directly, as a caller holding an old binding would.
    const fs::path library = Env.Env.Root() / "plugins" / "ext" / "Tessaron_x64.qel";
    // RTLD_NOLOAD gives a handle to the library only if it is already loaded. The exports called
    // below therefore belong to the copy that the host has been using, with its state, and not to
    // a fresh one.
    void* module = dlopen(library.string().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr) << dlerror();
    auto shutdown = reinterpret_cast<void (*)()>(dlsym(module, "qelShutdown"));
    ASSERT_NE(shutdown, nullptr);
    shutdown();

    static_assert(std::size(kExports) == std::size(kFunctions));
    for (size_t i = 0; i < std::size(kFunctions); ++i)
    {
        const std::string name = kFunctions[i];
        SCOPED_TRACE(name);
        // The exports take the return variable first and the argument list second.
        auto fn = reinterpret_cast<bool (*)(qelVar, qelVar)>(dlsym(module, kExports[i]));
        ASSERT_NE(fn, nullptr);
        CVar rval;
        // One bool variable and no arguments serve all the functions, even those that return a
        // double or a pointer. This works because the window is looked for before the arguments or
        // the return type are checked, so its absence is the one error reported.
        ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
        const size_t before = Errors().size();
        const bool ok = fn(ToHandle(&rval), nullptr);
        const std::vector<std::string> errors = Errors();
        // The help link needs no window, so it succeeds and skips the error checks below.
        if (name == "Tessaron.Help.OpenWiki")
        {
            EXPECT_TRUE(ok);
            continue;
        }
        EXPECT_FALSE(ok);
        // Exactly one new error is required before errors[before] is read; with none, that index
        // would be past the end.
        ASSERT_EQ(errors.size(), before + 1);
        const std::string& text = errors[before];
        // The text for SetTexture has no " error" before the colon, so it is spelled out apart
        // from the pattern the others share.
        const std::string expected = name == "Tessaron.SetTexture"
                                         ? "CTessaron::ExtSetTexture:\r\n - cannot get window handle"
                                         : "CTessaron::" + std::string(kExports[i]) + " error:\r\n - cannot get window handle";
        EXPECT_EQ(text, expected);
    }
    // dlopen raised the library's reference count even with RTLD_NOLOAD, and this gives that
    // reference back.
    dlclose(module);
}
