// The renderer's window on the test display with Mesa's OpenGL: shown on a
// project with a height field, one frame drawn with the sky of the settings
// read back from the frame buffer, the pause title, the settings file at the
// hide, a second show, and a picture of the frame under the build folder
// (program-images/tessaron_window.png). Further down: editing strokes and
// their undo, the menus, the speed and teleport dialogs, camera paths, video
// capture, meshes and the selected area's box.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/frame.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/glcanvas.h>
#include <wx/textctrl.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/eventfilter.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include "PluginTestEnv.h"
#include "RendererHostSetup.h"
#include "platform/gui/ToolkitLeakSuppressions.h"
#include "support/gui/ToolkitStart.h"
#include "support/gui/WindowSnapshot.h"
#include "support/MessageBoxRecorder.h"
#include "support/QuietMapView.h"
#include "base/ProgramState.h"
#include "calc/CalcWrapper.h"
#include "vars/SettingsTree.h"
#include "ProjectTestEnv.h"
#include "host/CQelFunc.h"
#include "host/FunctionCalls.h"
#include "app/ServiceTypes.h"
#include "host/HostFunctionTable.h"
#include "project/calllist/HostFn_Common.h"
#include "vars/CFileSelector.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/VarFactory.h"
#include "vars/CComboSelector.h"
#include "host/CExtDLL.h"
#include "host/HostShell.h"
#include "project/model/ProjectHostShell.h"
#include "project/calllist/HostFnSeams.h"
#include "TessaronPaths.h"
#include "sdk/CqList.h"
#include "sdk/CqPointList.h"
#include "sdk/qelSDK.h"

namespace fs = std::filesystem;

M4TR_TOOLKIT_LEAK_SUPPRESSIONS()

namespace
{
const auto* const g_Toolkit =
    ::testing::AddGlobalTestEnvironment(new m4tr::test::ToolkitTestEnvironment("test_tessaron_gui", true));

class TessaronWindow : public m4tr::test::ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        if (const std::string missing = m4tr::test::LoadedPlugins::Missing({"Tessaron"}); !missing.empty())
            GTEST_SKIP() << "the renderer plug-in is not built: " << missing;
        // As in the program, the 2D view stands behind the renderer: its
        // window stops and restarts the view's drawing through scripts.
        Shell.View = &MainView;
        tessaron_test::RegisterRendererHost(Functions);
        if (HasFatalFailure())
            return;
        RegisterMoreHost();
        if (HasFatalFailure())
            return;
        Resources = MakeResources();
        // The image-file plug-in reads the sky's images when it is built.
        std::vector<std::string> names;
        for (const std::string& name : ExtraPlugins())
            if (m4tr::test::LoadedPlugins::Missing({name}).empty())
                names.push_back(name);
        const fs::path root = Env.Env.Root() / "plugins";
        if (names.empty())
            ASSERT_TRUE(Plugins.Load(root, {"Tessaron"}, &Functions));
        else if (names.size() == 1)
            ASSERT_TRUE(Plugins.Load(root, {names[0], "Tessaron"}, &Functions));
        else if (names.size() == 2)
            ASSERT_TRUE(Plugins.Load(root, {names[0], names[1], "Tessaron"}, &Functions));
        else if (names.size() == 3)
            ASSERT_TRUE(Plugins.Load(root, {names[0], names[1], names[2], "Tessaron"}, &Functions));
        else if (names.size() == 4)
            ASSERT_TRUE(Plugins.Load(root, {names[0], names[1], names[2], names[3], "Tessaron"}, &Functions));
        else
            ASSERT_TRUE(
                Plugins.Load(root, {names[0], names[1], names[2], names[3], names[4], "Tessaron"}, &Functions));
        CMapWrap* hf = MakeMap("HF", 64, 64, 20);
        ASSERT_NE(hf, nullptr);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const float alt = static_cast<float>(x + y);
                ASSERT_TRUE(hf->SetPixel(x, y, &alt));
            }
    }
    virtual std::vector<std::string> ExtraPlugins() const { return {"M4TRio_Image"}; }
    // Host functions registered before the plug-ins load.
    virtual void RegisterMoreHost() {}

    void TearDown() override
    {
        if (Plugins.Manager())
        {
            Call("Tessaron.HideWnd", {});
            Settle();
        }
        Plugins.Unload();
        ProjectTest::TearDown();
    }

    static void Settle()
    {
        for (int i = 0; i < 10; ++i)
            wxTheApp->Yield(true);
    }

    struct Arg
    {
        VarID Type;
        std::vector<uint8_t> Bytes;
    };
    template <typename T> static Arg A(VarID type, T value)
    {
        Arg a{type, std::vector<uint8_t>(sizeof(T))};
        std::memcpy(a.Bytes.data(), &value, sizeof(T));
        return a;
    }
    static Arg S(const std::string& text) { return Arg{VarID_string, std::vector<uint8_t>(text.begin(), text.end())}; }

    // Calls a registered function; the bool written to its return variable
    // (false when it has none).
    bool Call(const std::string& name, const std::vector<Arg>& args, bool* pResult = nullptr)
    {
        CQelFunc* pFunc = nullptr;
        if (!Plugins.Manager()->GetQelFunc(name.c_str(), &pFunc))
            return false;
        CVar list;
        EXPECT_TRUE(list.Create(VarID_varlist, "args"));
        for (size_t i = 0; i < args.size(); ++i)
        {
            CVar* pItem = nullptr;
            EXPECT_TRUE(list.GetList()->Create(args[i].Type, ("arg" + std::to_string(i)).c_str(), &pItem));
            if (args[i].Type == VarID_string)
            {
                const std::string text(args[i].Bytes.begin(), args[i].Bytes.end());
                EXPECT_TRUE(pItem->SetValue(&text));
            }
            else
                EXPECT_TRUE(pItem->SetValue(args[i].Bytes.data()));
        }
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_bool, "rval"));
        const bool ok = pFunc->CallFunction(&list, &rval);
        bool value = false;
        if (rval.GetTypeID() == VarID_bool)
        {
            EXPECT_TRUE(rval.GetValue(&value));
        }
        if (pResult)
            *pResult = value;
        return ok;
    }
    bool Shown()
    {
        bool shown = false;
        EXPECT_TRUE(Call("Tessaron.IsShown", {}, &shown));
        return shown;
    }
    wxFrame* Window()
    {
        CQelFunc* pFunc = nullptr;
        EXPECT_TRUE(Plugins.Manager()->GetQelFunc("Tessaron.GetHWND", &pFunc));
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_voidptr, "rval"));
        EXPECT_TRUE(pFunc->CallFunction(nullptr, &rval));
        void* handle = nullptr;
        EXPECT_TRUE(rval.GetValue(&handle));
        return static_cast<wxFrame*>(handle);
    }
    // The last frame drawn, bottom row first as OpenGL gives it; the
    // renderer's context is current on this thread after a frame.
    std::vector<uint8_t> ReadFrame(GLint& w, GLint& h)
    {
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        w = viewport[2];
        h = viewport[3];
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    std::string SettingsFileText()
    {
        std::ifstream in(Env.Env.Root() / "plugins" / "ini" / "Tessaron.ini.xml");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void SavePicture(const std::vector<uint8_t>& frame, GLint w, GLint h, const char* name)
    {
        wxImage image(w, h);
        for (int y = 0; y < h; ++y)
            std::memcpy(image.GetData() + static_cast<size_t>(h - 1 - y) * w * 3,
                        &frame[static_cast<size_t>(y) * w * 3], static_cast<size_t>(w) * 3);
        const fs::path pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
        fs::create_directories(pictures);
        EXPECT_TRUE(image.SaveFile((pictures / name).string(), wxBITMAP_TYPE_PNG));
    }

    std::string Resources;
    m4tr::test::QuietMapView MainView;
    // The host functions of this test, and the plug-ins that bind to them.
    CHostFnTable Functions;
    m4tr::test::LoadedPlugins Plugins;
};

struct Colour
{
    uint8_t r, g, b;
};
} // namespace

TEST_F(TessaronWindow, ShowsTheSkyOfTheSettingsPausesHidesAndShowsAgain)
{
    bool done = false;
    ASSERT_TRUE(Call("Tessaron.SetParam", {S("Atmosphere.SkyColour"), A(VarID_colour, Colour{40, 90, 200})}, &done));
    ASSERT_TRUE(done);
    ASSERT_TRUE(Call("Tessaron.SetParam", {S("UI.StartMaximised"), A(VarID_bool, false)}, &done));
    ASSERT_FALSE(fs::exists(Env.Env.Root() / "plugins" / "ini" / "Tessaron.ini.xml"));

    bool shown = false;
    ASSERT_TRUE(Call("Tessaron.ShowWnd", {}, &shown));
    ASSERT_TRUE(shown) << ::testing::PrintToString(Errors());
    Settle();
    EXPECT_TRUE(LogContains("User OpenGL version: "));
    EXPECT_FALSE(ErrorContains("OpenGL"));
    // Settings are not touched while rendering.
    EXPECT_TRUE(Call("Tessaron.SetParam", {S("Timers.Loop"), A(VarID_int, int32_t{20})}, &done));
    EXPECT_FALSE(done);
    EXPECT_TRUE(HasError("Tessaron::SetParam error:\r\n - Cannot edit settings whilst rendering"));

    // One frame with the HUD hidden, looking up: the sky alone fills it.
    ASSERT_TRUE(Call("Tessaron.Camera.SetElev", {A(VarID_double, 0.6)}));
    ASSERT_TRUE(Call("Tessaron.RenderFrame", {A(VarID_uint, uint32_t{0x40})}, &done));
    EXPECT_TRUE(done);
    GLint w = 0, h = 0;
    std::vector<uint8_t> frame = ReadFrame(w, h);
    ASSERT_GT(w, 16);
    ASSERT_GT(h, 16);
    for (const auto& [x, y] : {std::pair{w / 2, h / 2}, std::pair{2, 2}, std::pair{w - 3, h - 3}})
    {
        const uint8_t* p = &frame[(static_cast<size_t>(y) * w + x) * 3];
        EXPECT_EQ(p[0], 40) << x << "," << y;
        EXPECT_EQ(p[1], 90) << x << "," << y;
        EXPECT_EQ(p[2], 200) << x << "," << y;
    }

    // With the HUD: its text box darkens the top left corner. This frame is
    // what a person looks at.
    ASSERT_TRUE(Call("Tessaron.RenderFrame", {A(VarID_uint, uint32_t{0x20})}, &done));
    frame = ReadFrame(w, h);
    const uint8_t* corner = &frame[(static_cast<size_t>(h - 6) * w + 6) * 3];
    EXPECT_LT(corner[2], 200);
    SavePicture(frame, w, h, "tessaron_window.png");

    // Two pauses and one resume leave it paused, and the title says so. A
    // calculation script pauses from its own thread; the title follows on
    // this one.
    ASSERT_TRUE(Call("Tessaron.SetPause", {A(VarID_bool, true)}, &done));
    std::thread calculation([&] { EXPECT_TRUE(Call("Tessaron.SetPause", {A(VarID_bool, true)})); });
    calculation.join();
    ASSERT_TRUE(Call("Tessaron.SetPause", {A(VarID_bool, false)}, &done));
    Settle();
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->GetTitle(), "Tessaron - PAUSED");
    ASSERT_TRUE(Call("Tessaron.SetPause", {A(VarID_bool, false)}, &done));
    Settle();
    EXPECT_EQ(Window()->GetTitle(), "Tessaron");

    // Hiding writes every setting, the window's state included.
    ASSERT_TRUE(Call("Tessaron.HideWnd", {}, &done));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(Window(), nullptr);
    const std::string text = SettingsFileText();
    for (const char* key : {"FarDistance", "SkyColour", "PatchSize", "TotalVram", "front_ypos", "TurboToggle",
                            "CursorMesh", "StartMaximised"})
        EXPECT_NE(text.find(key), std::string::npos) << key;
    EXPECT_TRUE(LogContains("CTessaronWnd::HideWnd - done"));

    // And it shows again with a fresh context.
    ASSERT_TRUE(Call("Tessaron.ShowWnd", {}, &shown));
    EXPECT_TRUE(shown);
    ASSERT_TRUE(Call("Tessaron.RenderFrame", {A(VarID_uint, uint32_t{0x40})}, &done));
    frame = ReadFrame(w, h);
    EXPECT_EQ(frame[(static_cast<size_t>(h / 2) * w + w / 2) * 3 + 2], 200);
    ASSERT_TRUE(Call("Tessaron.HideWnd", {}, &done));
    EXPECT_FALSE(Shown());
}

TEST_F(TessaronWindow, TheShippedSkyboxLoadsItsSixFacesAndCoversTheClearColour)
{
    if (!m4tr::test::LoadedPlugins::Missing({"M4TRio_Image"}).empty())
        GTEST_SKIP() << "the image-file plug-in is not built";
    const fs::path shipped =
        fs::path(M4TR_TEST_DATA_DIR) / ".." / ".." / "resources" / "Resources (default)" / "Tessaron";
    fs::copy(shipped, fs::path(Resources) / "Tessaron", fs::copy_options::recursive);
    bool done = false;
    ASSERT_TRUE(Call("Tessaron.SetParam", {S("Skybox.IsShown"), A(VarID_bool, true)}, &done));
    ASSERT_TRUE(done);
    ASSERT_TRUE(Call("Tessaron.SetParam", {S("UI.StartMaximised"), A(VarID_bool, false)}, &done));

    bool shown = false;
    ASSERT_TRUE(Call("Tessaron.ShowWnd", {}, &shown));
    ASSERT_TRUE(shown) << ::testing::PrintToString(Errors());
    EXPECT_FALSE(ErrorContains("CtSkybox::LoadTextures")) << ::testing::PrintToString(Errors());
    // Looking a little up from the start pose, the horizon is in view.
    ASSERT_TRUE(Call("Tessaron.Camera.SetElev", {A(VarID_double, 0.25)}));
    ASSERT_TRUE(Call("Tessaron.RenderFrame", {A(VarID_uint, uint32_t{0x20})}, &done));
    GLint w = 0, h = 0;
    const std::vector<uint8_t> frame = ReadFrame(w, h);
    ASSERT_GT(w, 16);
    // The default sky is clear blue (153, 179, 230): wherever the box is
    // drawn the frame shows its images instead.
    int clear = 0, other = 0;
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 7)
        {
            const uint8_t* p = &frame[(static_cast<size_t>(y) * w + x) * 3];
            (p[0] == 153 && p[1] == 179 && p[2] == 230 ? clear : other)++;
        }
    EXPECT_EQ(clear, 0);
    EXPECT_GT(other, 0);
    SavePicture(frame, w, h, "tessaron_skybox.png");
}

TEST_F(TessaronWindow, ShowWndExWithoutAHeightfieldReportsAndHidesAgain)
{
    bool shown = true;
    ASSERT_TRUE(Call("Tessaron.ShowWndEx",
                     {A(VarID_hvar, static_cast<CVar*>(nullptr)), A(VarID_hvar, static_cast<CVar*>(nullptr)),
                      A(VarID_hvar, static_cast<CVar*>(nullptr)), A(VarID_uint, uint32_t{0})},
                     &shown));
    EXPECT_FALSE(shown);
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(HasError("CtLandscape::InitLandscape error:\r\n - no heightfield found"));
    EXPECT_TRUE(HasError("CTessaronWnd::ShowWnd error:\r\n -  call to InitLandscape failed"));
    EXPECT_TRUE(LogContains("CTessaronWnd::HideWnd - done"));
}

TEST_F(TessaronWindow, TheFileWrittenAtTheHideHoldsTheWindowStateOfThatHide)
{
    bool done = false;
    ASSERT_TRUE(Call("Tessaron.SetParam", {S("UI.StartMaximised"), A(VarID_bool, true)}, &done));
    bool shown = false;
    ASSERT_TRUE(Call("Tessaron.ShowWnd", {}, &shown));
    ASSERT_TRUE(shown);
    Settle();
    // Without a window manager the window may not become maximised; the
    // file must say what the window was when it was hidden either way.
    const bool maximised = Window()->IsMaximized();
    ASSERT_TRUE(Call("Tessaron.HideWnd", {}, &done));
    const std::string expected =
        std::string("<bool name=\"StartMaximised\">") + (maximised ? "true" : "false") + "</bool>";
    EXPECT_NE(SettingsFileText().find(expected), std::string::npos) << SettingsFileText().substr(0, 400);
}

// The program's main window, as the renderer finds it, for one test.
class TessaronOverMainWindow : public TessaronWindow
{
  protected:
    void SetUp() override
    {
        TessaronWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Main = new wxFrame(nullptr, wxID_ANY, "M4TR", wxPoint(60, 40), wxSize(1000, 760));
        Main->Show();
        Before = wxTheApp->GetTopWindow();
        wxTheApp->SetTopWindow(Main);
        ASSERT_TRUE(m4tr::test::WaitUntilPlaced(Main));
    }
    void TearDown() override
    {
        TessaronWindow::TearDown();
        if (Main)
        {
            wxTheApp->SetTopWindow(Before);
            Main->Destroy();
            Settle();
        }
    }
    // Shows the renderer and checks that it covers three quarters of the
    // main window's client area, centred on it (unless the display
    // maximised it).
    void ExpectFirstShowOverMain(bool maximised)
    {
        bool done = false;
        ASSERT_TRUE(Call("Tessaron.SetParam", {S("UI.StartMaximised"), A(VarID_bool, maximised)}, &done));
        const wxRect client(Main->ClientToScreen(wxPoint(0, 0)), Main->GetClientSize());
        bool shown = false;
        ASSERT_TRUE(Call("Tessaron.ShowWnd", {}, &shown));
        ASSERT_TRUE(shown) << ::testing::PrintToString(Errors());
        Settle();
        wxFrame* window = Window();
        ASSERT_NE(window, nullptr);
        if (window->IsMaximized())
            return;
        const wxRect first = window->GetScreenRect();
        EXPECT_NEAR(first.width, client.width * 3 / 4, 2);
        EXPECT_NEAR(first.height, client.height * 3 / 4, 2);
        EXPECT_NEAR(first.x + first.width / 2, client.x + client.width / 2, 4);
        EXPECT_NEAR(first.y + first.height / 2, client.y + client.height / 2, 4);
    }
    wxFrame* Main = nullptr;
    wxWindow* Before = nullptr;
};

TEST_F(TessaronOverMainWindow, AFirstShowToBeMaximisedIsPlacedOverTheMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(ExpectFirstShowOverMain(true));
}

TEST_F(TessaronOverMainWindow, AFirstShowCoversMostOfTheMainWindowAndAStoredSizeWinsAfterwards)
{
    ASSERT_NO_FATAL_FAILURE(ExpectFirstShowOverMain(false));
    // The size the user gave it is kept at the hide and used from then on.
    Window()->SetSize(700, 420);
    Settle();
    bool done = false, shown = false;
    ASSERT_TRUE(Call("Tessaron.HideWnd", {}, &done));
    ASSERT_TRUE(Call("Tessaron.ShowWnd", {}, &shown));
    ASSERT_TRUE(shown);
    Settle();
    EXPECT_EQ(Window()->GetSize(), wxSize(700, 420));
}

namespace
{
void SetWaterPixel(CMapWrap* wm, int x, int y, uint8_t type, float level)
{
    unsigned char pixel[8] = {1, 0, type, 0, 0, 0, 0, 0};
    std::memcpy(pixel + 4, &level, sizeof level);
    ASSERT_TRUE(wm->SetPixel(x, y, pixel));
}
} // namespace

// The project's terrain for the frames below: a height field, a water map of
// its size and an RGB texture. The texture is a map outside the project: a
// project texture without mip-maps would ask for them in a box. Flat and
// plain unless asked.
class TessaronTerrain : public TessaronWindow
{
  protected:
    void MakeTerrain(bool hill, int size = 65)
    {
        // The fixture's height field is made anew at this size.
        CMapWrap* hf = MakeMap("HF", 0, 0);
        ASSERT_NE(hf, nullptr);
        hf->FreeMap(true);
        ASSERT_TRUE(hf->InitMap2(size, size, 20, 1.0f, false, MAPALLOC_RAM, 0));
        CMapWrap* wm = MakeMap("WM", size, size, 50);
        void* data = nullptr;
        ASSERT_TRUE(Texture.Create(VarID_map, "TX") && Texture.GetData2(VarID_map, &data) && data);
        auto* tx = static_cast<CMapWrap*>(data);
        ASSERT_TRUE(tx->InitMap2(size, size, 3, 1.0f, false, MAPALLOC_RAM, 0));
        ASSERT_TRUE(hf && wm);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const double r2 = (x - 36.0) * (x - 36.0) + (y - 36.0) * (y - 36.0);
                const float alt = hill ? static_cast<float>(24.0 * std::exp(-r2 / 160.0)) : 0.0f;
                ASSERT_TRUE(hf->SetPixel(x, y, &alt));
                // Sea up to 4 m; the land above it is dry.
                if (hill && alt < 4.0f)
                    SetWaterPixel(wm, x, y, 'S', 4.0f);
                else
                    SetWaterPixel(wm, x, y, 0, -1.0e6f);
                // Sand, grass and rock by height, with a check pattern.
                const bool check = ((x / 4) + (y / 4)) % 2 == 0;
                uint8_t rgb[3] = {200, 180, 120};
                if (alt > 16.0f)
                    rgb[0] = 130, rgb[1] = 110, rgb[2] = 90;
                else if (alt > 5.0f)
                    rgb[0] = 60, rgb[1] = check ? 150 : 120, rgb[2] = 40;
                ASSERT_TRUE(tx->SetPixel(x, y, rgb));
            }
        bool done = false;
        for (const char* flag : {"UI.StartMaximised", "Lighting.EnableFlag", "Atmosphere.FogEnabled",
                                 "Skybox.IsShown", "UI.ShowHUD", "Terrain.ElevLUT.EnableFlag"})
        {
            ASSERT_TRUE(Call("Tessaron.SetParam", {S(flag), A(VarID_bool, false)}, &done));
            ASSERT_TRUE(done) << flag;
        }
    }
    void Look(double x, double y, double z, double elevation)
    {
        ASSERT_TRUE(Call("Tessaron.Camera.SetPos3d", {A(VarID_double, x), A(VarID_double, y), A(VarID_double, z)}));
        ASSERT_TRUE(Call("Tessaron.Camera.SetAzim", {A(VarID_double, 0.0)}));
        ASSERT_TRUE(Call("Tessaron.Camera.SetElev", {A(VarID_double, elevation)}));
    }
    static const uint8_t* Pixel(const std::vector<uint8_t>& frame, GLint w, int x, int y)
    {
        return &frame[(static_cast<size_t>(y) * w + x) * 3];
    }
    // Shows the project's height field and water map with the texture.
    bool ShowTerrain(uint32_t flags)
    {
        CVar* hf = nullptr;
        CVar* wm = nullptr;
        if (!GetMapVar("HF", &hf) || !GetMapVar("WM", &wm))
            return false;
        bool shown = false;
        return Call("Tessaron.ShowWndEx",
                    {A(VarID_hvar, hf), A(VarID_hvar, wm), A(VarID_hvar, &Texture), A(VarID_uint, flags)}, &shown) &&
               shown;
    }
    // No report but the cursor mesh's (this build has no mesh reader).
    void ExpectNoErrorButTheCursorMesh()
    {
        for (const std::string& e : Errors())
            EXPECT_NE(e.find("CtMesh::LoadMesh error"), std::string::npos) << e;
    }
    CVar Texture;
};

TEST_F(TessaronTerrain, APolygonFrameShowsTheDefaultColourBelowTheHorizonAndTheSkyAbove)
{
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(false));
    ASSERT_TRUE(ShowTerrain(0)) << ::testing::PrintToString(Errors());
    // Ten metres up at the near edge, looking along the map a little down:
    // the centre ray meets the ground some 33 pixels in, the top rays miss it.
    Look(32.0, -10.0, 10.0, -0.3);
    bool done = false;
    ASSERT_TRUE(Call("Tessaron.RenderFrame", {A(VarID_uint, uint32_t{0x08 | 0x40})}, &done));
    ASSERT_TRUE(done);
    GLint w = 0, h = 0;
    const std::vector<uint8_t> frame = ReadFrame(w, h);
    ASSERT_GT(h, 16);
    const uint8_t* centre = Pixel(frame, w, w / 2, h / 2);
    EXPECT_EQ(centre[0], 153);
    EXPECT_EQ(centre[1], 255);
    EXPECT_EQ(centre[2], 76);
    const uint8_t* sky = Pixel(frame, w, w / 2, h - 2);
    EXPECT_EQ(sky[0], 153);
    EXPECT_EQ(sky[1], 179);
    EXPECT_EQ(sky[2], 230);
    ExpectNoErrorButTheCursorMesh();
}

TEST_F(TessaronTerrain, ATexturedHillRisesFromTheSea)
{
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(true));
    ASSERT_TRUE(ShowTerrain(0)) << ::testing::PrintToString(Errors());
    Look(32.0, -28.0, 34.0, -0.42);
    bool done = false;
    ASSERT_TRUE(Call("Tessaron.RenderFrame", {A(VarID_uint, uint32_t{0x10 | 0x40})}, &done));
    ASSERT_TRUE(done);
    GLint w = 0, h = 0;
    const std::vector<uint8_t> frame = ReadFrame(w, h);
    ASSERT_GT(h, 16);
    SavePicture(frame, w, h, "tessaron_terrain.png");
    // Sky at the top; below it texture (green and sand, the texture has no
    // blue) and water (blue over sand).
    const uint8_t* sky = Pixel(frame, w, w / 2, h - 2);
    EXPECT_EQ(sky[2], 230);
    int green = 0, water = 0;
    for (int y = 0; y < h / 2; y += 3)
        for (int x = 0; x < w; x += 3)
        {
            const uint8_t* p = Pixel(frame, w, x, y);
            if (p[1] > p[0] + 30 && p[1] > p[2] + 30)
                ++green;
            if (p[2] > p[0] + 10 && !(p[0] == 153 && p[1] == 179 && p[2] == 230))
                ++water;
        }
    EXPECT_GT(green, 20);
    EXPECT_GT(water, 20);
    ExpectNoErrorButTheCursorMesh();
}

TEST_F(TessaronTerrain, TheMenusFunctionShowsTheProjectsTerrainAndTheFrameLoopDrawsIt)
{
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(false));
    // The function of the plug-in's menu item "Open 3D renderer": the
    // project's height field and water map.
    bool shown = false;
    ASSERT_TRUE(Call("Tessaron.ToggleWnd", {}, &shown));
    ASSERT_TRUE(shown) << ::testing::PrintToString(Errors());
    // Paints draw frames too, so the timer's reports may skip a number:
    // wait for any timer cycle from the fourth frame on.
    const auto timerReachedCycle3 = [this] {
        const std::string log = Env.ReadLog();
        const std::string lead = "Tessaron::OnTimer report - frame cycle ";
        for (size_t at = log.find(lead); at != std::string::npos; at = log.find(lead, at + 1))
            if (std::atoi(log.c_str() + at + lead.size()) >= 3)
                return true;
        return false;
    };
    for (int i = 0; i < 2000 && !timerReachedCycle3(); ++i)
    {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(LogContains("CTessaronWnd::DrawScene - rendering terrain"));
    EXPECT_TRUE(LogContains("CTessaronWnd::DrawScene - done!"));
    EXPECT_TRUE(timerReachedCycle3());
    ExpectNoErrorButTheCursorMesh();
}

namespace
{
// The terrain with the plug-ins a stroke needs: the backup plug-in keeps its
// edit records, the script plug-in runs the sculpting scripts with the
// host's height-field functions.
class TessaronEditing : public TessaronTerrain
{
  protected:
    void SetUp() override
    {
        TessaronTerrain::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* name : {"M4TRio_Native", "QelScript", "M4TRio_Backup", "M4TRio_ExportArea"})
            if (!m4tr::test::LoadedPlugins::Missing({name}).empty())
                GTEST_SKIP() << "the plug-in is not built: " << name;
        const fs::path temp = Env.Env.Root() / "temp";
        fs::create_directories(temp);
        fs::permissions(temp, fs::perms::owner_all);
        ProgramState().TempDir = temp.string();
        void* presets = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "Presets", &presets));
        // Host scripts reach the plug-ins' functions as in the program.
        m_PreviousRegistry = GetFunctionRegistry();
        SetFunctionRegistry(Plugins.Manager());
        m_RegistrySet = true;
    }
    void TearDown() override
    {
        if (m_RegistrySet)
            SetFunctionRegistry(m_PreviousRegistry);
        TessaronTerrain::TearDown();
        SettingsTree().DeleteItemA("Presets");
    }
    IFunctionRegistry* m_PreviousRegistry = nullptr;
    bool m_RegistrySet = false;
    void RegisterMoreHost() override { ASSERT_TRUE(CALC_RegisterHostFunctions(Functions)); }
    std::vector<std::string> ExtraPlugins() const override
    {
        return {"M4TRio_Native", "QelScript", "M4TRio_Backup", "M4TRio_ExportArea"};
    }

    wxWindow* Canvas()
    {
        for (wxWindow* child : Window()->GetChildren())
            if (child->IsKindOf(wxCLASSINFO(wxGLCanvas)))
                return child;
        return nullptr;
    }
    void Mouse(wxEventType type, wxPoint at, int wheel = 0)
    {
        wxWindow* canvas = Canvas();
        ASSERT_NE(canvas, nullptr);
        wxMouseEvent event(type);
        event.SetEventObject(canvas);
        event.SetPosition(at);
        event.m_wheelRotation = wheel;
        event.m_wheelDelta = 120;
        canvas->GetEventHandler()->ProcessEvent(event);
    }
    // Commands above the toolkit's id range sit 30000 lower on the menu.
    static int ToolkitId(int command) { return command >= 32767 ? command - 30000 : command; }
    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, ToolkitId(id));
        event.SetEventObject(Window());
        Window()->GetEventHandler()->ProcessEvent(event);
    }
    int BrushRadius()
    {
        CQelFunc* pFunc = nullptr;
        EXPECT_TRUE(Plugins.Manager()->GetQelFunc("Tessaron.GetBrushRadius", &pFunc));
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_int, "rval"));
        EXPECT_TRUE(pFunc->CallFunction(nullptr, &rval));
        int32_t radius = 0;
        EXPECT_TRUE(rval.GetValue(&radius));
        return radius;
    }
    int Records()
    {
        CQelFunc* pFunc = nullptr;
        EXPECT_TRUE(Plugins.Manager()->GetQelFunc("M4TRio_Backup.GetRecordCount", &pFunc));
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_int, "rval"));
        EXPECT_TRUE(pFunc->CallFunction(nullptr, &rval));
        int32_t count = -1;
        EXPECT_TRUE(rval.GetValue(&count));
        return count;
    }
    wxWindow* Palette()
    {
        for (wxWindow* top : wxTopLevelWindows)
            if (top->IsShown() && top->GetLabel() == "Heightfield tools")
                return top;
        return nullptr;
    }
    float Height(int x, int y)
    {
        CMapWrap* hf = MakeMap("HF", 0, 0);
        float h = -1.0f;
        EXPECT_TRUE(hf && hf->GetPixel(x, y, &h));
        return h;
    }
    // Runs the frame loop for a while.
    static void Ticks(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
        {
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    bool MenuChecked(int id)
    {
        wxMenuItem* item = Window()->GetMenuBar()->FindItem(ToolkitId(id));
        EXPECT_NE(item, nullptr) << id;
        return item && item->IsChecked();
    }
    // Chooses a tool of the sculpting palette's list as a click does.
    static void ChooseTool(wxListBox* tools, int index)
    {
        tools->SetSelection(index);
        wxCommandEvent chosen(wxEVT_LISTBOX, 12001);
        chosen.SetEventObject(tools);
        chosen.SetInt(index);
        tools->GetEventHandler()->ProcessEvent(chosen);
    }
    // Looks straight down from above (x, y, z), draws a frame for the
    // pointer to find the ground in, and chooses the tool in mode 2; the
    // palette's tool list, or null.
    wxListBox* SculptLookingDown(double x, double y, double z, int tool)
    {
        Look(x, y, z, -1.5707963);
        bool done = false;
        if (!Call("Tessaron.RenderFrame", {A(VarID_uint, uint32_t{0x08 | 0x40})}, &done) ||
            !Call("Tessaron.SetMouseMode", {A(VarID_int, int32_t{2})}) || !Palette())
            return nullptr;
        auto* tools = dynamic_cast<wxListBox*>(Palette()->FindWindow(12001));
        if (tools)
            ChooseTool(tools, tool);
        return tools;
    }
};
} // namespace

TEST_F(TessaronEditing, ARaiseStrokeLiftsTheGroundUnderThePointerAndUndoPutsItBack)
{
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(false));
    ASSERT_TRUE(ShowTerrain(0)) << ::testing::PrintToString(Errors());
    // Above the middle of the map looking straight down: the centre of the
    // view stays on the same pixel while the ground rises, so every tick
    // adds the same area to the edit record.
    Look(32.5, 30.5, 40.0, -1.5707963);
    bool done = false;
    ASSERT_TRUE(Call("Tessaron.RenderFrame", {A(VarID_uint, uint32_t{0x08 | 0x40})}, &done));
    ASSERT_TRUE(Call("Tessaron.SetMouseMode", {A(VarID_int, int32_t{2})}));
    EXPECT_FALSE(ErrorContains("not available"));
    wxWindow* palette = Palette();
    ASSERT_NE(palette, nullptr) << "the sculpting palette shows in mode 2";
    EXPECT_TRUE(MenuChecked(12015));
    auto* tools = dynamic_cast<wxListBox*>(palette->FindWindow(12001));
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->GetCount(), 13u);
    ChooseTool(tools, 1); // "Raise brush"
    auto* settings = dynamic_cast<wxListCtrl*>(palette->FindWindow(12023));
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->GetItemCount(), 2);
    EXPECT_EQ(settings->GetItemText(1, 0), "Strength (%)");
    EXPECT_EQ(settings->GetItemText(1, 1), "50");

    // The wheel changes the brush radius by at least one a notch.
    const wxSize size = Canvas()->GetClientSize();
    const wxPoint centre(size.GetWidth() / 2, size.GetHeight() / 2);
    Mouse(wxEVT_MOTION, centre);
    ASSERT_EQ(BrushRadius(), 10);
    Mouse(wxEVT_MOUSEWHEEL, centre, 120);
    EXPECT_EQ(BrushRadius(), 11);
    Mouse(wxEVT_MOUSEWHEEL, centre, -120);
    Mouse(wxEVT_MOUSEWHEEL, centre, -120);
    EXPECT_EQ(BrushRadius(), 9);
    EXPECT_EQ(settings->GetItemText(0, 1), "9") << "the palette shows the new radius";

    Ticks(100);
    // The press opens the stroke's edit record, the ticks raise the ground,
    // the release files the record.
    Mouse(wxEVT_LEFT_DOWN, centre);
    EXPECT_TRUE(LogContains("Edit HF") || Errors().empty()) << ::testing::PrintToString(Errors());
    Ticks(400);
    Mouse(wxEVT_LEFT_UP, centre);
    EXPECT_EQ(Records(), 1) << ::testing::PrintToString(Errors());
    int raised = 0;
    float top = 0.0f;
    for (int y = 0; y < 65; ++y)
        for (int x = 0; x < 65; ++x)
        {
            const float v = Height(x, y);
            raised += v > 0.0f;
            top = std::max(top, v);
        }
    EXPECT_GT(raised, 20);
    if (raised == 0)
    {
        const std::string log = Env.ReadLog();
        ADD_FAILURE() << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
    }
    EXPECT_GT(top, 0.01f);
    for (const std::string& e : Errors())
        EXPECT_NE(e.find("CtMesh::LoadMesh error"), std::string::npos) << e;

    // A wireframe frame from the side with the raised ground and the
    // brush's sphere, for a person.
    Look(32.5, -20.0, 30.0, -0.45);
    ASSERT_TRUE(Call("Tessaron.RenderFrame", {A(VarID_uint, uint32_t{0x04 | 0x40})}, &done));
    GLint w = 0, h = 0;
    const std::vector<uint8_t> frame = ReadFrame(w, h);
    SavePicture(frame, w, h, "tessaron_sculpt.png");
    m4tr::test::SaveWindowSnapshot(palette, fs::path(M4TR_BINARY_DIR) / "dialog-images", "tessaron_hf_tools", false);

    // Undo from the window's Edit menu gives back the flat ground.
    Command(57643);
    EXPECT_EQ(Records(), 0);
    float residue = 0.0f;
    for (int y = 0; y < 65; ++y)
        for (int x = 0; x < 65; ++x)
            residue = std::max(residue, std::fabs(Height(x, y)));
    EXPECT_LT(residue, 1e-6f) << "of a stroke " << top << " m high";

    // Leaving mode 2 in the middle of a stroke files its record and hides
    // the palette.
    Mouse(wxEVT_LEFT_DOWN, centre);
    Command(12015);
    EXPECT_TRUE(LogContains("CTessaronWnd::SetMouseMode warning:\r\n - HF edit record is still open when changing mouse mode"));
    EXPECT_EQ(Records(), 1);
    EXPECT_EQ(Palette(), nullptr);
    EXPECT_FALSE(MenuChecked(12015));
    Mouse(wxEVT_LEFT_UP, centre);
    EXPECT_FALSE(ErrorContains("FinaliseEditRecord failed"));
}

TEST_F(TessaronEditing, BrushModesWithoutTheirMapsFallBackToNormalWithABox)
{
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(false));
    ASSERT_TRUE(ShowTerrain(0)) << ::testing::PrintToString(Errors());
    ASSERT_TRUE(Call("Tessaron.SetMouseMode", {A(VarID_int, int32_t{3})}));
    EXPECT_TRUE(LogContains("Please generate the attributes map."));
    EXPECT_FALSE(MenuChecked(12030));
    ASSERT_TRUE(Call("Tessaron.SetMouseMode", {A(VarID_int, int32_t{4})}));
    EXPECT_FALSE(MenuChecked(12031));
    // Undo without records says so and leaves the renderer running.
    Command(12015);
    Command(57643);
    EXPECT_TRUE(LogContains("Nothing to undo."));
    bool paused = true;
    ASSERT_TRUE(Call("Tessaron.IsPaused", {}, &paused));
    EXPECT_FALSE(paused);
}

TEST_F(TessaronEditing, MenuChecksFollowTheFlagsAndScreenCapTwoGivesTheWholeViewport)
{
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(false));
    ASSERT_TRUE(ShowTerrain(0)) << ::testing::PrintToString(Errors());
    Window()->SetClientSize(wxSize(401, 300));
    Settle();
    EXPECT_TRUE(MenuChecked(32786)) << "toolbar";
    Command(12004);
    EXPECT_TRUE(MenuChecked(12004)) << "polygon";
    EXPECT_FALSE(MenuChecked(12005));
    Command(12003);
    EXPECT_TRUE(MenuChecked(12003));
    EXPECT_FALSE(MenuChecked(12004));
    Command(12004);
    Command(12008);
    EXPECT_FALSE(MenuChecked(12008)) << "water off";
    Command(12008);
    EXPECT_TRUE(MenuChecked(12008));
    // Typed: pause, and the render mode key.
    wxKeyEvent key(wxEVT_CHAR);
    key.m_keyCode = 'm';
    Canvas()->GetEventHandler()->ProcessEvent(key);
    EXPECT_TRUE(MenuChecked(12003)) << "polygon becomes wireframe";
    Command(12004);

    // A frame of sky alone (looking up, HUD off) into a host map.
    Look(32.0, 20.0, 40.0, 0.9);
    CVar map;
    ASSERT_TRUE(map.Create(VarID_map, "capture"));
    bool done = false;
    ASSERT_TRUE(Call("Tessaron.RenderFrame", {A(VarID_uint, uint32_t{0x40})}, &done));
    ASSERT_TRUE(Call("Tessaron.ScreenCap2", {A(VarID_hvar, &map)}, &done));
    ASSERT_TRUE(done) << ::testing::PrintToString(Errors());
    void* data = nullptr;
    ASSERT_TRUE(map.GetData2(VarID_map, &data));
    auto* captured = static_cast<CMapWrap*>(data);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int vw = viewport[2], vh = viewport[3];
    ASSERT_GT(vw, 16);
    EXPECT_EQ(captured->GetWidth(), (vw + 3) / 4 * 4);
    EXPECT_EQ(captured->GetWidth() % 4, 0);
    EXPECT_EQ(captured->GetHeight(), vh);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < vh; ++y)
        for (int x = 0; x < captured->GetWidth(); ++x)
        {
            uint8_t p[3] = {};
            ASSERT_TRUE(captured->GetPixel(x, y, p));
            const bool expected = x < vw ? (p[0] == 153 && p[1] == 179 && p[2] == 230) : (p[0] == 0 && p[1] == 0 && p[2] == 0);
            if (!expected && first.empty())
                first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(p[0]) + " " +
                        std::to_string(p[1]) + " " + std::to_string(p[2]);
            wrong += !expected;
        }
    EXPECT_EQ(wrong, 0) << first << " of " << vw << " x " << vh;

    // A file name of a format the host does not have fails with a report.
    const std::string tga = (Env.Env.Root() / "capture.tga").string();
    ASSERT_TRUE(Call("Tessaron.ScreenCap", {S(tga)}, &done));
    EXPECT_FALSE(done);
    EXPECT_TRUE(ErrorContains("CTessaronWnd::ScreenCap error:\r\n - cannot find format"));
    EXPECT_FALSE(fs::exists(tga));
}

namespace
{
wxDialog* OpenDialog(const char* title)
{
    for (wxWindow* top : wxTopLevelWindows)
        if (top->IsShown() && top->GetLabel() == title)
            return dynamic_cast<wxDialog*>(top);
    return nullptr;
}

void Click(wxWindow* dialog, int id)
{
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(dialog->FindWindow(id));
    dialog->GetEventHandler()->ProcessEvent(event);
}

std::string BoxText(wxWindow* dialog, int id)
{
    auto* box = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id));
    return box ? box->GetValue().ToStdString() : "<none>";
}
} // namespace

TEST_F(TessaronEditing, TheSpeedDialogConvertsUnitsAndTheTeleportDialogsCancelTakesBackApply)
{
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(false));
    ASSERT_TRUE(ShowTerrain(0)) << ::testing::PrintToString(Errors());
    Look(32.0, 20.0, 40.0, -0.5);
    const fs::path pictures = fs::path(M4TR_BINARY_DIR) / "dialog-images";

    // Vertices per frame to km/h and back gives the speeds again; Defaults
    // after miles per hour sets the unit back to vertices per frame.
    bool checked = false;
    wxTheApp->CallAfter([&] {
        wxDialog* dialog = OpenDialog("Movement speed");
        ASSERT_NE(dialog, nullptr);
        auto* units = dynamic_cast<wxChoice*>(dialog->FindWindow(12018));
        ASSERT_NE(units, nullptr);
        EXPECT_EQ(units->GetSelection(), 2);
        const auto choose = [&](int unit) {
            units->SetSelection(unit);
            wxCommandEvent e(wxEVT_CHOICE, 12018);
            e.SetEventObject(units);
            e.SetInt(unit);
            units->GetEventHandler()->ProcessEvent(e);
        };
        choose(0);
        EXPECT_NE(BoxText(dialog, 12014), "1");
        choose(2);
        EXPECT_EQ(BoxText(dialog, 12014), "1");
        EXPECT_EQ(BoxText(dialog, 12017), "15");
        choose(1);
        m4tr::test::SaveWindowSnapshot(dialog, pictures, "tessaron_speed", false);
        Click(dialog, 12019);
        EXPECT_EQ(units->GetSelection(), 2);
        EXPECT_EQ(BoxText(dialog, 12016), "5");
        static_cast<wxTextCtrl*>(dialog->FindWindow(12014))->ChangeValue("2");
        checked = true;
        Click(dialog, wxID_OK);
    });
    Command(32827);
    EXPECT_TRUE(checked);
    // OK kept the walking speed typed: the dialog shows it when opened again.
    std::string walk;
    wxTheApp->CallAfter([&] {
        wxDialog* dialog = OpenDialog("Movement speed");
        ASSERT_NE(dialog, nullptr);
        walk = BoxText(dialog, 12014);
        dialog->EndModal(wxID_CANCEL);
    });
    Command(32827);
    EXPECT_EQ(walk, "2");

    // Teleport: Apply moves the camera while the dialog is open, Cancel
    // puts it back.
    double applied = 0.0;
    wxTheApp->CallAfter([&] {
        wxDialog* dialog = OpenDialog("Teleport to...");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(BoxText(dialog, 12002), "32");
        EXPECT_EQ(BoxText(dialog, 12003), "20");
        auto* presets = dynamic_cast<wxListBox*>(dialog->FindWindow(12007));
        ASSERT_NE(presets, nullptr);
        EXPECT_EQ(presets->GetString(0), "[ New preset ]");
        EXPECT_FALSE(dialog->FindWindow(12009)->IsEnabled()) << "Load needs a preset";
        static_cast<wxTextCtrl*>(dialog->FindWindow(12002))->ChangeValue("10");
        Click(dialog, 12012);
        CQelFunc* pFunc = nullptr;
        ASSERT_TRUE(Plugins.Manager()->GetQelFunc("Tessaron.Camera.GetPosX", &pFunc));
        CVar rval;
        ASSERT_TRUE(rval.Create(VarID_double, "rval"));
        ASSERT_TRUE(pFunc->CallFunction(nullptr, &rval));
        ASSERT_TRUE(rval.GetValue(&applied));
        m4tr::test::SaveWindowSnapshot(dialog, pictures, "tessaron_teleport", false);
        dialog->EndModal(wxID_CANCEL);
    });
    Command(12010);
    EXPECT_DOUBLE_EQ(applied, 10.0);
    CQelFunc* pFunc = nullptr;
    ASSERT_TRUE(Plugins.Manager()->GetQelFunc("Tessaron.Camera.GetPosX", &pFunc));
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_double, "rval"));
    ASSERT_TRUE(pFunc->CallFunction(nullptr, &rval));
    double x = 0.0;
    ASSERT_TRUE(rval.GetValue(&x));
    EXPECT_DOUBLE_EQ(x, 32.0);
}

namespace
{
// The host's value editor answered by the test: Answer gets each variable
// with the prompt it was shown with.
class AnsweringShell : public CProjectHostShell
{
  public:
    bool EditVarUI(CVar& var, const std::string& title, CVarList*) override
    {
        Titles.push_back(title);
        return Answer ? Answer(var, title) : false;
    }
    std::vector<std::string> Titles;
    std::function<bool(CVar&, const std::string&)> Answer;
};

bool Choose(CVar& var, const char* option)
{
    void* data = nullptr;
    return var.GetData2(VarID_combosel, &data) && static_cast<CComboSelector*>(data)->SetCurSelA(option);
}

// A stand-in for the outside video plug-in: what the renderer sent it.
struct VideoCalls
{
    int Opens = 0, Closes = 0;
    int Width = 0, Height = 0, Rate = 0;
    std::string File, Codec;
    std::vector<int> FrameWidths;
    bool AddResult = true;
};

VideoCalls& Video()
{
    static VideoCalls calls;
    return calls;
}

bool VideoOpen(CVar* pRval, CVar* pArgs)
{
    CVarList* args = pArgs->GetList();
    VideoCalls& v = Video();
    ++v.Opens;
    EXPECT_TRUE(args->GetItemValueI(0, VarID_string, &v.File));
    EXPECT_TRUE(args->GetItemValueI(1, VarID_int, &v.Width));
    EXPECT_TRUE(args->GetItemValueI(2, VarID_int, &v.Height));
    EXPECT_TRUE(args->GetItemValueI(3, VarID_int, &v.Rate));
    EXPECT_TRUE(args->GetItemValueI(4, VarID_string, &v.Codec));
    const bool ok = true;
    return pRval->SetValue(&ok);
}

bool VideoAddFrame(CVar* pRval, CVar* pArgs)
{
    // The host keeps a variable argument as its own variable's address.
    CVar* map = nullptr;
    EXPECT_TRUE(pArgs->GetList()->GetItemValueI(0, VarID_hvar, &map));
    void* data = nullptr;
    EXPECT_TRUE(map && map->GetData2(VarID_map, &data));
    Video().FrameWidths.push_back(data ? static_cast<CMapWrap*>(data)->GetWidth() : -1);
    const bool ok = Video().AddResult;
    return pRval->SetValue(&ok);
}

bool VideoClose(CVar* pRval, CVar*)
{
    ++Video().Closes;
    const bool ok = true;
    return pRval->SetValue(&ok);
}

// The renderer's window with the test playing the user in its prompts, the
// OBJ mesh reader, and the SDK bound in this process to read and write the
// project's path and preset lists.
class TessaronScenery : public TessaronEditing
{
  protected:
    std::vector<std::string> ExtraPlugins() const override
    {
        return {"M4TRio_Native", "QelScript", "M4TRio_Backup", "M4TRio_ExportArea", "M4TRio_OBJ"};
    }
    void SetUp() override
    {
        TessaronEditing::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        InstallHostShell(&Answers);
        m_ShellSet = true;
        auto finder = reinterpret_cast<qelFindFuncProc>(Plugins.Manager()->GetFuncHandle("app.GetFuncHandle"));
        ASSERT_NE(finder, nullptr);
        const char* path = "Extensions.DllHandles.TessaronGuiTest";
        void* pData = nullptr;
        CVar* pID = nullptr;
        const std::string file = "TessaronGuiTest_x64.qel";
        ASSERT_TRUE(SettingsTree().CreateDataEx(VarID_ExtDLL, path, &pData) && SettingsTree().GetItemA(path, &pID) &&
                    SetAppValue("Extensions.DllInfo.TessaronGuiTest.FileName", VarID_string, &file) &&
                    qelInitAPI(finder, ToHandle(pID)));
        m_Bound = true;
    }
    void TearDown() override
    {
        if (m_Bound)
            qelUnloadAPI();
        if (m_ShellSet)
            InstallHostShell(&ShellForHost);
        TessaronEditing::TearDown();
    }
    // A list of the project's settings, made when missing.
    qelVar ProjectList(const char* name)
    {
        CqList project;
        EXPECT_TRUE(project.Attach(qproj_GetSettingsList()));
        return project.GetOrCreateItem(qVarID_varlist, name);
    }
    double Get(const char* function)
    {
        CQelFunc* pFunc = nullptr;
        EXPECT_TRUE(Plugins.Manager()->GetQelFunc(function, &pFunc));
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_double, "rval"));
        EXPECT_TRUE(pFunc && pFunc->CallFunction(nullptr, &rval));
        double value = 0.0;
        EXPECT_TRUE(rval.GetValue(&value));
        return value;
    }
    bool Enabled(int id)
    {
        wxMenuItem* item = Window()->GetMenuBar()->FindItem(ToolkitId(id));
        return item && item->IsEnabled();
    }
    void Register(HostFuncProc proc, const char* name, std::vector<std::pair<const char*, VarID>> args)
    {
        CVar proto;
        ASSERT_TRUE(proto.Create(VarID_varlist, "Args"));
        for (const auto& a : args)
            ASSERT_TRUE(proto.GetList()->Create(a.second, a.first));
        ASSERT_NE(Plugins.Manager()->LoadQelFuncLocal(proc, name, VarID_bool, &proto), nullptr);
    }
    // Waits until the window's frame timer has ticked n times, for at most
    // five seconds: on a slow (checked) build a fixed time may pass without
    // one frame.
    bool FrameTicks(int n)
    {
        struct Counter final : wxEventFilter
        {
            wxWindow* Owner = nullptr;
            int Count = 0;
            int FilterEvent(wxEvent& e) override
            {
                if (e.GetEventType() == wxEVT_TIMER && static_cast<wxTimerEvent&>(e).GetTimer().GetOwner() == Owner)
                    ++Count;
                return Event_Skip;
            }
        } counter;
        counter.Owner = Window();
        wxEvtHandler::AddFilter(&counter);
        for (int i = 0; i < 500 && counter.Count < n; ++i)
            Ticks(10);
        wxEvtHandler::RemoveFilter(&counter);
        return counter.Count >= n;
    }
    // Frames until the condition holds, for at most two seconds.
    template <typename F> bool TicksUntil(F done)
    {
        for (int i = 0; i < 200 && !done(); ++i)
            Ticks(10);
        return done();
    }

    AnsweringShell Answers;
    bool m_ShellSet = false;
    bool m_Bound = false;
};
} // namespace

TEST_F(TessaronScenery, APathIsRecordedPlayedBackRecordedOverAndDrawnWithTheTeleportMarkers)
{
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(true));
    ASSERT_TRUE(ShowTerrain(0)) << ::testing::PrintToString(Errors());
    Look(32.0, 4.0, 40.0, -0.6);

    // A name with a '.' is asked for again.
    std::vector<std::string> names = {"a.b", "tour"};
    Answers.Answer = [&](CVar& var, const std::string& title) {
        if (title != "Enter path name" || names.empty())
            return false;
        const std::string name = names.front();
        names.erase(names.begin());
        return var.SetValue(&name);
    };
    Command(32818);
    EXPECT_TRUE(LogContains("A path name must not be empty or contain '.'."));
    EXPECT_TRUE(MenuChecked(32818)) << ::testing::PrintToString(Errors());
    EXPECT_FALSE(Enabled(32819)) << "no playing while recording";
    ASSERT_TRUE(FrameTicks(3));
    Look(40.0, 4.0, 40.0, -0.6);
    ASSERT_TRUE(FrameTicks(3));
    Command(32818);
    EXPECT_FALSE(MenuChecked(32818));
    EXPECT_TRUE(Enabled(32819));

    qelVar paths = ProjectList("Tessaron.PathList");
    ASSERT_EQ(qlist_nItems(paths), 1) << "no list was made of the refused name";
    CqPointList tour;
    ASSERT_TRUE(tour.Attach(qlist_GetItemA(paths, "tour")));
    ASSERT_EQ(tour.nPoints(), 2);
    double xyz[3] = {};
    int32_t hold0 = 0, hold1 = 0;
    ASSERT_TRUE(tour.GetPointXYZ(0, xyz) && tour.GetPointParamI(0, &hold0) && tour.GetPointParamI(1, &hold1));
    EXPECT_DOUBLE_EQ(xyz[0], 32.0);
    EXPECT_GT(hold0, 0);
    EXPECT_GT(hold1, 0);
    ASSERT_TRUE(tour.GetPointXYZ(1, xyz));
    EXPECT_DOUBLE_EQ(xyz[0], 40.0);
    tour.Detach();

    // Playing puts the camera on the first pose at once and on the last
    // one when the path ends.
    Answers.Answer = [](CVar& var, const std::string& title) {
        return title == "Please select path" && Choose(var, "tour");
    };
    Look(10.0, 10.0, 40.0, -0.6);
    Command(32819);
    EXPECT_DOUBLE_EQ(Get("Tessaron.Camera.GetPosX"), 32.0);
    EXPECT_TRUE(MenuChecked(32819));
    EXPECT_FALSE(Enabled(32818));
    ASSERT_TRUE(TicksUntil([&] { return !MenuChecked(32819); }));
    EXPECT_TRUE(LogContains("Path finished!"));
    EXPECT_DOUBLE_EQ(Get("Tessaron.Camera.GetPosX"), 40.0);

    // Choosing the path by name records it over.
    Answers.Answer = [](CVar& var, const std::string& title) {
        return title == "Please select path name" && Choose(var, "tour");
    };
    Command(32818);
    Ticks(60);
    Command(32818);
    ASSERT_TRUE(tour.Attach(qlist_GetItemA(paths, "tour")));
    EXPECT_EQ(tour.nPoints(), 1);
    tour.Detach();
    EXPECT_EQ(qlist_nItems(paths), 1);
    // A path of one pose ends as it starts.
    Answers.Answer = [](CVar& var, const std::string& title) {
        return title == "Please select path" && Choose(var, "tour");
    };
    const size_t finished = Env.ReadLog().find("Path finished!");
    Command(32819);
    EXPECT_FALSE(MenuChecked(32819));
    EXPECT_NE(Env.ReadLog().find("Path finished!", finished + 1), std::string::npos);

    // A second path along the map and two teleport presets, drawn while the
    // overlay is on.
    qelVar second = tessaron::BeginPath(paths, "along");
    ASSERT_NE(second, nullptr);
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(tessaron::AppendPathPoint(second, {20.0 + 5.0 * i, 30.0 + 3.0 * i, 30.0, 0, 0, 1}, 10));
    CqPointList presets;
    ASSERT_TRUE(presets.Create(ProjectList("Tessaron.TeleportList"), 0x02010001));
    for (const double x : {26.0, 40.0})
    {
        const int i = presets.CreatePoint(x < 30.0 ? "west" : "east");
        ASSERT_TRUE(presets.SetPointXYZ(i, x, 24.0, 26.0) && presets.SetPointYPR(i, 0.0, 0.0, 0.0));
    }
    presets.Detach();
    Look(32.0, -6.0, 45.0, -0.55);
    bool done = false;
    GLint w = 0, h = 0;
    ASSERT_TRUE(Call("Tessaron.RenderFrame", {A(VarID_uint, uint32_t{0x40})}, &done));
    const std::vector<uint8_t> plain = ReadFrame(w, h);
    Command(32826);
    EXPECT_TRUE(MenuChecked(32826));
    ASSERT_TRUE(Call("Tessaron.RenderFrame", {A(VarID_uint, uint32_t{0x40})}, &done));
    const std::vector<uint8_t> overlay = ReadFrame(w, h);
    ASSERT_EQ(plain.size(), overlay.size());
    int changed = 0;
    for (size_t i = 0; i < plain.size(); i += 3)
        changed += plain[i] != overlay[i] || plain[i + 1] != overlay[i + 1] || plain[i + 2] != overlay[i + 2];
    EXPECT_GT(changed, 100) << "markers and path lines show";
    SavePicture(overlay, w, h, "tessaron_paths.png");
    EXPECT_EQ(Errors(), std::vector<std::string>{});

    // Hiding the window while a path records ends the recording and says so.
    Answers.Answer = [](CVar& var, const std::string& title) {
        return title == "Please select path name" && Choose(var, "tour");
    };
    Command(32818);
    ASSERT_TRUE(MenuChecked(32818));
    ASSERT_TRUE(Call("Tessaron.HideWnd", {}));
    EXPECT_TRUE(LogContains("CTessaronWnd::HideWnd - stopping path capture"));
    EXPECT_FALSE(LogContains("CTessaronWnd::HideWnd - stopping path replay"));
    EXPECT_FALSE(LogContains("CTessaronWnd::HideWnd - stopping video"));
}

TEST_F(TessaronScenery, VideoFramesKeepTheirWidthAndWithoutTheVideoPlugInNothingIsRecorded)
{
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(false));
    // A window manager keeps a maximised window at the screen's size.
    bool done = false;
    ASSERT_TRUE(Call("Tessaron.SetParam", {S("UI.StartMaximised"), A(VarID_bool, false)}, &done));
    ASSERT_TRUE(ShowTerrain(0)) << ::testing::PrintToString(Errors());
    Window()->SetClientSize(wxSize(801, 300));
    // The window manager answers the new size.
    ASSERT_TRUE(m4tr::test::WaitUntilPlaced(Window()));
    ASSERT_EQ(Canvas()->GetClientSize().x, 801);
    GLint w = 0, h = 0;
    ASSERT_TRUE(Call("Tessaron.RenderFrame", {A(VarID_uint, uint32_t{0x40})}, &done));
    (void)ReadFrame(w, h);
    EXPECT_EQ(w, 801);
    const std::string file = (Env.Env.Root() / "flight.avi").string();
    std::vector<int32_t> rates;
    Answers.Answer = [&](CVar& var, const std::string& title) {
        if (title == "Select video output file")
        {
            void* data = nullptr;
            if (!var.GetData2(VarID_filesel, &data))
                return false;
            static_cast<CFileSelector*>(data)->FileName = file;
            return true;
        }
        if (title != "Enter output frame rate" || rates.empty())
            return false;
        const int32_t rate = rates.front();
        rates.erase(rates.begin());
        return var.SetValue(&rate);
    };

    // Rates outside 1 to 60 are asked for again; without the plug-in a box
    // says so and nothing records.
    rates = {0, 61, 60};
    Command(32797);
    EXPECT_TRUE(rates.empty());
    EXPECT_TRUE(LogContains("Please enter a frame rate between 1 and 60 inclusive."));
    EXPECT_TRUE(LogContains("Cannot start video capture!\r\n\r\nThe M4TRio_VFW plugin is not installed."));
    EXPECT_FALSE(MenuChecked(32797));
    EXPECT_EQ(Errors(), std::vector<std::string>{});

    Video() = VideoCalls{};
    ASSERT_NO_FATAL_FAILURE(Register(&VideoOpen, "file.AVI_VFW.OpenStream",
                                     {{"FileName", VarID_string}, {"Width", VarID_int}, {"Height", VarID_int},
                                      {"FrameRate", VarID_int}, {"Codec", VarID_string}}));
    ASSERT_NO_FATAL_FAILURE(Register(&VideoAddFrame, "file.AVI_VFW.AddFrame", {{"hMap", VarID_hvar}}));
    ASSERT_NO_FATAL_FAILURE(Register(&VideoClose, "file.AVI_VFW.CloseStream", {}));
    rates = {1};
    Command(32797);
    ASSERT_EQ(Video().Opens, 1) << ::testing::PrintToString(Errors());
    EXPECT_EQ(Video().File, file);
    EXPECT_EQ(Video().Codec, "CVID");
    EXPECT_EQ(Video().Rate, 1);
    EXPECT_EQ(Video().Width, (w + 3) / 4 * 4) << "804 for a view 801 wide";
    EXPECT_EQ(Video().Width % 4, 0);
    EXPECT_EQ(Video().Height, h);
    EXPECT_TRUE(MenuChecked(32797));
    ASSERT_TRUE(TicksUntil([] { return Video().FrameWidths.size() >= 3; }));
    // A smaller window later still gives frames of the width of the start.
    Window()->SetClientSize(wxSize(500, 300));
    Settle();
    const size_t before = Video().FrameWidths.size();
    ASSERT_TRUE(TicksUntil([&] { return Video().FrameWidths.size() >= before + 3; }));
    for (const int width : Video().FrameWidths)
        EXPECT_EQ(width, Video().Width);
    Command(32797);
    EXPECT_EQ(Video().Closes, 1);
    EXPECT_FALSE(MenuChecked(32797));

    // A frame the plug-in refuses ends the recording.
    Video().AddResult = false;
    rates = {10};
    Command(32797);
    ASSERT_TRUE(TicksUntil([] { return Video().Closes == 2; }));
    EXPECT_TRUE(ErrorContains("CTessaronWnd::DrawScene error:\r\n - terminating video capture following errors."));
    EXPECT_FALSE(MenuChecked(32797));
}

TEST_F(TessaronScenery, AMeshReadFromAnObjFileIsDrawnInItsMaterialsColour)
{
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(false));
    {
        std::ofstream(Env.Env.Root() / "tile.mtl") << "newmtl red\nKd 1 0 0\nKa 1 0 0\nKs 0 0 0\nillum 1\n";
        std::ofstream(Env.Env.Root() / "tile.obj") << "mtllib tile.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                                                      "usemtl red\nf 1 2 3\nf 1 3 4\n";
    }
    ASSERT_TRUE(ShowTerrain(0)) << ::testing::PrintToString(Errors());
    CQelFunc* pNew = nullptr;
    ASSERT_TRUE(Plugins.Manager()->GetQelFunc("Tessaron.Obj.NewMesh", &pNew));
    CVar args, rval;
    ASSERT_TRUE(args.Create(VarID_varlist, "args") && rval.Create(VarID_voidptr, "rval"));
    CVar* pParent = nullptr;
    ASSERT_TRUE(args.GetList()->Create(VarID_voidptr, "hParentObj", &pParent));
    ASSERT_TRUE(pNew->CallFunction(&args, &rval));
    void* mesh = nullptr;
    ASSERT_TRUE(rval.GetValue(&mesh));
    ASSERT_NE(mesh, nullptr);
    bool loaded = false;
    ASSERT_TRUE(Call("Tessaron.Obj.LoadMesh", {A(VarID_voidptr, mesh), S((Env.Env.Root() / "tile.obj").string())},
                     &loaded));
    ASSERT_TRUE(loaded) << ::testing::PrintToString(Errors());
    ASSERT_TRUE(Call("Tessaron.Obj.SetPos3f", {A(VarID_voidptr, mesh), A(VarID_float, 32.0f), A(VarID_float, 30.0f),
                                               A(VarID_float, 3.0f)}));
    ASSERT_TRUE(Call("Tessaron.Obj.SetScale3f", {A(VarID_voidptr, mesh), A(VarID_float, 6.0f), A(VarID_float, 6.0f),
                                                 A(VarID_float, 6.0f)}));
    Look(32.0, 30.0, 40.0, -1.5707963);
    bool done = false;
    ASSERT_TRUE(Call("Tessaron.RenderFrame", {A(VarID_uint, uint32_t{0x04 | 0x40})}, &done));
    GLint w = 0, h = 0;
    const std::vector<uint8_t> frame = ReadFrame(w, h);
    const uint8_t* centre = Pixel(frame, w, w / 2, h / 2);
    EXPECT_GT(centre[0], 200);
    EXPECT_LT(centre[1], 60);
    EXPECT_LT(centre[2], 60);
    SavePicture(frame, w, h, "tessaron_mesh.png");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(TessaronEditing, UndoOfAStrokeWhosePointerDriftsAcrossEditCellsLeavesNoResidue)
{
    // A map of three edit cells a side; the stroke starts in the first
    // column of cells and the pointer drifts into the second.
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(true, 160));
    std::vector<float> before(160 * 160);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
            before[y * 160 + x] = Height(x, y);
    ASSERT_TRUE(ShowTerrain(0)) << ::testing::PrintToString(Errors());
    ASSERT_NE(SculptLookingDown(64.5, 60.5, 60.0, 1), nullptr); // "Raise brush"

    const wxSize size = Canvas()->GetClientSize();
    const int cy = size.GetHeight() / 2;
    wxPoint at(size.GetWidth() / 4, cy);
    Mouse(wxEVT_MOTION, at);
    Ticks(60);
    Mouse(wxEVT_LEFT_DOWN, at);
    for (int step = 0; step < 40; ++step)
    {
        at.x += size.GetWidth() / 80;
        at.y += (step % 3 == 0 ? 3 : -1) * size.GetHeight() / 100;
        Mouse(wxEVT_MOTION, at);
        Ticks(15);
    }
    Mouse(wxEVT_LEFT_UP, at);
    ASSERT_EQ(Records(), 1) << ::testing::PrintToString(Errors());
    int raised = 0, lowX = 160, highX = -1;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
            if (Height(x, y) != before[y * 160 + x])
            {
                ++raised;
                lowX = std::min(lowX, x);
                highX = std::max(highX, x);
            }
    ASSERT_GT(raised, 50);
    EXPECT_LT(lowX, 64) << "the stroke starts in the first cell column";
    EXPECT_GT(highX, 64) << "and reaches into the second";

    Command(57643);
    EXPECT_EQ(Records(), 0);
    float residue = 0.0f;
    int left = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
        {
            const float h = std::fabs(Height(x, y) - before[y * 160 + x]);
            residue = std::max(residue, h);
            left += h > 0.0f;
        }
    EXPECT_EQ(left, 0) << "largest residue " << residue;
}

namespace
{
// The host's view with a selected area on the height field.
class SelectingView final : public m4tr::test::QuietMapView
{
  public:
    SelectingView()
    {
        Active = SelMap = "HF";
        Sel = {20, 44, 24, 40};
    }
};
} // namespace

TEST_F(TessaronScenery, TheViewsSelectedAreaShowsAsABoxOverTheTerrain)
{
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(true));
    ASSERT_TRUE(ShowTerrain(0)) << ::testing::PrintToString(Errors());
    Look(32.0, -12.0, 40.0, -0.6);
    bool done = false;
    GLint w = 0, h = 0;
    ASSERT_TRUE(Call("Tessaron.RenderFrame", {A(VarID_uint, uint32_t{0x40})}, &done));
    const std::vector<uint8_t> plain = ReadFrame(w, h);

    // The selection is taken at the show.
    SelectingView view;
    Shell.View = &view;
    ASSERT_TRUE(Call("Tessaron.HideWnd", {}));
    Settle();
    const bool shown = ShowTerrain(0);
    Look(32.0, -12.0, 40.0, -0.6);
    ASSERT_TRUE(shown) << ::testing::PrintToString(Errors());
    ASSERT_TRUE(Call("Tessaron.RenderFrame", {A(VarID_uint, uint32_t{0x40})}, &done));
    const std::vector<uint8_t> boxed = ReadFrame(w, h);
    Shell.View = &MainView;
    ASSERT_EQ(plain.size(), boxed.size());
    int lighter = 0;
    for (size_t i = 0; i < plain.size(); i += 3)
        lighter += boxed[i] > plain[i] && boxed[i + 1] > plain[i + 1] && boxed[i + 2] > plain[i + 2];
    EXPECT_GT(lighter, 500) << "the box's white walls lighten what lies behind them";
    SavePicture(boxed, w, h, "tessaron_selection.png");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

namespace
{
// The project's application shell, keeping the links it was asked to open
// in place of opening them.
class LinkRecordingAppShell : public CProjectAppShell
{
  public:
    bool OpenLink(const std::string& url) override
    {
        Links.push_back(url);
        return true;
    }
    std::vector<std::string> Links;
};
} // namespace

TEST_F(TessaronEditing, TheListOfControlsOpensTheResourcesFileOrOffersTheOnlinePage)
{
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(false));
    ASSERT_TRUE(ShowTerrain(0)) << ::testing::PrintToString(Errors());
    wxMenuBar* menus = Window()->GetMenuBar();
    for (const auto& [id, text] : std::vector<std::pair<int, const char*>>{
             {32797, "Record video..."}, {32818, "Path record..."}, {32819, "Path playback..."}})
    {
        wxMenuItem* item = menus->FindItem(ToolkitId(id));
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->GetItemLabelText(), text);
    }

    LinkRecordingAppShell links;
    InstallAppShell(&links);
    m4tr::test::MessageBoxRecorder boxes;
    const std::string file = (fs::path(Resources) / "Tessaron" / "tessaron-controls.pdf").string();
    const std::string question =
        "The file '" + file + "' was not found.\r\n\r\nWould you like to read the on-line version?";
    const auto paused = [this] {
        bool value = false;
        EXPECT_TRUE(Call("Tessaron.IsPaused", {}, &value));
        return value;
    };

    // No file in the resources: Cancel opens nothing, OK the online page;
    // the renderer runs on either way.
    boxes.QueueAnswer(platform::IDCANCEL);
    boxes.QueueAnswer(platform::IDOK);
    Command(12021);
    EXPECT_TRUE(links.Links.empty());
    Command(12021);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{question, question}));
    ASSERT_EQ(links.Links.size(), 1u);
    EXPECT_EQ(links.Links[0].rfind("https://", 0), 0u) << links.Links[0];
    EXPECT_NE(links.Links[0].find("controls"), std::string::npos) << links.Links[0];
    EXPECT_FALSE(paused());

    // The users' guide is another page.
    Command(12016);
    ASSERT_EQ(links.Links.size(), 2u);
    EXPECT_NE(links.Links[1], links.Links[0]);

    // The file in the resources opens without a question; the renderer
    // stays paused and the mouse leaves sculpting.
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file) << "%PDF-1.4\n";
    ASSERT_TRUE(Call("Tessaron.SetMouseMode", {A(VarID_int, int32_t{2})}));
    ASSERT_TRUE(MenuChecked(12015));
    Command(12021);
    EXPECT_EQ(boxes.Count(), 2u);
    ASSERT_EQ(links.Links.size(), 3u);
    EXPECT_EQ(links.Links[2], file);
    EXPECT_TRUE(paused());
    EXPECT_FALSE(MenuChecked(12015));
    InstallAppShell(&ShellForApp);
}

namespace
{
// The sculpting palette with the road plug-in, which draws the ramps.
class TessaronRamps : public TessaronEditing
{
  protected:
    std::vector<std::string> ExtraPlugins() const override
    {
        return {"M4TRio_Native", "QelScript", "M4TRio_Backup", "M4TRio_ExportArea", "kvRoads"};
    }
    std::vector<float> Heights()
    {
        std::vector<float> all;
        for (int y = 0; y < 65; ++y)
            for (int x = 0; x < 65; ++x)
                all.push_back(Height(x, y));
        return all;
    }
};
} // namespace

TEST_F(TessaronRamps, ARampReleasedOnItsStartPixelLeavesTheGroundAndOneDraggedAwayCutsIt)
{
    if (!m4tr::test::LoadedPlugins::Missing({"kvRoads"}).empty())
        GTEST_SKIP() << "the road plug-in is not built";
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(true));
    ASSERT_TRUE(ShowTerrain(0)) << ::testing::PrintToString(Errors());
    // Straight down over the hill's flank; "Leveller" makes a level road at
    // the start's height.
    ASSERT_NE(SculptLookingDown(30.5, 30.5, 60.0, 9), nullptr);

    const wxSize size = Canvas()->GetClientSize();
    const wxPoint centre(size.GetWidth() / 2, size.GetHeight() / 2);
    const std::vector<float> before = Heights();
    const size_t reports = Errors().size();
    Mouse(wxEVT_MOTION, centre);
    Mouse(wxEVT_LEFT_DOWN, centre);
    Ticks(50);
    Mouse(wxEVT_LEFT_UP, centre);
    EXPECT_EQ(Heights(), before) << "no ramp of no length";
    EXPECT_EQ(Errors().size(), reports) << ::testing::PrintToString(Errors());

    // The same press dragged along a map axis, across the hill's round
    // contours, cuts a level road.
    const wxPoint across(centre.x + size.GetWidth() / 6, centre.y);
    Mouse(wxEVT_LEFT_DOWN, centre);
    Mouse(wxEVT_MOTION, across);
    Ticks(50);
    Mouse(wxEVT_LEFT_UP, across);
    const std::vector<float> after = Heights();
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i)
        changed += std::fabs(after[i] - before[i]) > 1e-3f;
    EXPECT_GT(changed, 10) << ::testing::PrintToString(Errors());
    EXPECT_EQ(Errors().size(), reports) << ::testing::PrintToString(Errors());
}

TEST_F(TessaronScenery, AnInvalidStoredPresetListIsReportedOnceByTheFrameAndRemadeByTheTeleportDialog)
{
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(true));
    // A stored list of a later version: no point list this build reads.
    qelVar stored = ProjectList("Tessaron.TeleportList");
    ASSERT_NE(stored, nullptr);
    const uint32_t version = 2;
    ASSERT_NE(qlist_CreateItem(stored, qVarID_uint, "Version"), nullptr);
    ASSERT_TRUE(qvar_SetValueEx(qlist_GetItemI(stored, 0), qVarID_uint, &version));
    ASSERT_TRUE(ShowTerrain(0)) << ::testing::PrintToString(Errors());
    Look(32.0, -6.0, 45.0, -0.55);
    Command(32826);
    ASSERT_TRUE(MenuChecked(32826));

    // The frames and repaints report the bad list once and go on drawing.
    ASSERT_TRUE(FrameTicks(5));
    Window()->Refresh();
    Settle();
    const auto count = [this](const std::string& part) {
        int n = 0;
        for (const std::string& e : Errors())
            n += e.find(part) != std::string::npos;
        return n;
    };
    EXPECT_EQ(count("cannot get teleport point list"), 1) << ::testing::PrintToString(Errors());
    bool paused = true;
    ASSERT_TRUE(Call("Tessaron.IsPaused", {}, &paused));
    EXPECT_FALSE(paused);

    // The teleport dialog, its source switched to the project, warns,
    // empties the list and makes it a point list.
    std::vector<std::string> shown;
    wxTheApp->CallAfter([&] {
        wxDialog* dialog = OpenDialog("Teleport to...");
        ASSERT_NE(dialog, nullptr);
        auto* source = dynamic_cast<wxChoice*>(dialog->FindWindow(12011));
        ASSERT_NE(source, nullptr);
        source->SetSelection(0);
        wxCommandEvent e(wxEVT_CHOICE, 12011);
        e.SetEventObject(source);
        e.SetInt(0);
        source->GetEventHandler()->ProcessEvent(e);
        auto* presets = dynamic_cast<wxListBox*>(dialog->FindWindow(12007));
        ASSERT_NE(presets, nullptr);
        for (unsigned i = 0; i < presets->GetCount(); ++i)
            shown.push_back(presets->GetString(i).ToStdString());
        dialog->EndModal(wxID_CANCEL);
    });
    Command(12010);
    EXPECT_EQ(shown, std::vector<std::string>{"[ New preset ]"});
    EXPECT_TRUE(ErrorContains("CTeleportDlg::GetPresetList warning:\r\n - teleport point list could not be loaded"));
    CqPointList points;
    ASSERT_TRUE(points.Attach(ProjectList("Tessaron.TeleportList")));
    EXPECT_EQ(points.nPoints(), 0);
    points.Detach();

    // Frames now draw the remade list without a further report.
    const size_t reports = Errors().size();
    ASSERT_TRUE(FrameTicks(3));
    EXPECT_EQ(Errors().size(), reports) << ::testing::PrintToString(Errors());
}

TEST_F(TessaronTerrain, TheToolbarShowsItsPicturesInTheirOrderWithTwoTooltips)
{
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(true));
    ASSERT_TRUE(ShowTerrain(0)) << ::testing::PrintToString(Errors());
    wxToolBar* bar = Window()->GetToolBar();
    ASSERT_NE(bar, nullptr);
    const std::vector<int> order = {12022, 32797, 12014, 32771, 0,     12015, 12030, 12031, 0,     57643,
                                    12017, 12019, 0,     32791, 32792, 32795, 0,     12005, 12004, 12003,
                                    0,     12006, 0,     32788, 32787, 32790, 32789};
    ASSERT_EQ(bar->GetToolsCount(), order.size());
    std::vector<std::string> tips;
    for (size_t i = 0; i < order.size(); ++i)
    {
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
        ASSERT_NE(tool, nullptr);
        SCOPED_TRACE(order[i]);
        if (order[i] == 0)
        {
            EXPECT_TRUE(tool->IsSeparator());
            continue;
        }
        EXPECT_EQ(tool->GetId(), order[i] >= 32767 ? order[i] - 30000 : order[i]);
        const wxBitmap picture = tool->GetNormalBitmap();
        ASSERT_TRUE(picture.IsOk());
        EXPECT_EQ(picture.GetWidth(), 20);
        EXPECT_EQ(picture.GetHeight(), 15);
        if (!tool->GetShortHelp().empty())
            tips.push_back(std::to_string(order[i]) + " " + tool->GetShortHelp().ToStdString());
    }
    EXPECT_EQ(tips, (std::vector<std::string>{"12022 Pause or resume rendering", "12014 Save to image file."}));
    // Six menu items carry pictures of their own, the check item of video
    // recording none.
    wxMenuBar* menus = Window()->GetMenuBar();
    for (const int id : {57643, 12017, 12019, 12014, 32771})
    {
        wxMenuItem* item = menus->FindItem(id >= 32767 ? id - 30000 : id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_TRUE(item->GetBitmap().IsOk()) << id;
    }
    // The window with its toolbar, for a person.
    Window()->SetClientSize(wxSize(1000, 360));
    Settle();
    m4tr::test::SaveWindowSnapshot(bar, fs::path(M4TR_BINARY_DIR) / "program-images", "tessaron_toolbar", false);
}
