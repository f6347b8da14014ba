// The renderer's window on the test display with Mesa's OpenGL: shown on a
// project with a height field, one frame drawn with the sky of the settings
// read back from the frame buffer, the pause title, the settings file at the
// hide, a second show, and a picture of the frame under the build folder
// (program-images/tessaron_window.png).
#include <GL/gl.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "PluginTestEnv.h"
#include "RendererHostSetup.h"
#include "platform/gui/ToolkitLeakSuppressions.h"
#include "support/gui/ToolkitStart.h"
#include "ProjectTestEnv.h"
#include "host/CQelFunc.h"
#include "app/ServiceTypes.h"
#include "host/HostFunctionTable.h"
#include "project/HostFn_Common.h"
#include "vars/CFileSelector.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/VarFactory.h"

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
        tessaron_test::RegisterRendererHost();
        if (HasFatalFailure())
            return;
        Resources = MakeResources();
        // The image-file plug-in reads the sky's images when it is built.
        if (m4tr::test::LoadedPlugins::Missing({"M4TRio_Image"}).empty())
            ASSERT_TRUE(Plugins.Load(Env.Env.Root() / "plugins", {"M4TRio_Image", "Tessaron"}));
        else
            ASSERT_TRUE(Plugins.Load(Env.Env.Root() / "plugins", {"Tessaron"}));
        CMapWrap* hf = MakeMap("HF", 64, 64, 20);
        ASSERT_NE(hf, nullptr);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const float alt = static_cast<float>(x + y);
                ASSERT_TRUE(hf->SetPixel(x, y, &alt));
            }
    }
    void TearDown() override
    {
        if (Plugins.Manager())
        {
            Call("Tessaron.HideWnd", {});
            Settle();
        }
        Plugins.Unload();
        HOSTFN_ResetProvided();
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
    void MakeTerrain(bool hill)
    {
        // The fixture's height field is made anew at this size.
        CMapWrap* hf = MakeMap("HF", 0, 0);
        ASSERT_NE(hf, nullptr);
        hf->FreeMap(true);
        ASSERT_TRUE(hf->InitMap2(65, 65, 20, 1.0f, false, MAPALLOC_RAM, 0));
        CMapWrap* wm = MakeMap("WM", 65, 65, 50);
        void* data = nullptr;
        ASSERT_TRUE(Texture.Create(VarID_map, "TX") && Texture.GetData2(VarID_map, &data) && data);
        auto* tx = static_cast<CMapWrap*>(data);
        ASSERT_TRUE(tx->InitMap2(65, 65, 3, 1.0f, false, MAPALLOC_RAM, 0));
        ASSERT_TRUE(hf && wm);
        for (int y = 0; y < 65; ++y)
            for (int x = 0; x < 65; ++x)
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
