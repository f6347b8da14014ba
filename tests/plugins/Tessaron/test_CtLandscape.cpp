// The landscape and the water map against the real host's maps, with the
// OpenGL calls recorded instead of made: render modes from the flags, the
// water map's size check, the busy flags of the held maps, the texture check
// and the water triangles.
#include <cstring>
#include <string>
#include <vector>

#include "CtCamera.h"
#include "CtLandscape.h"
#include "CtTextureMap.h"
#include "NullTextureGL.h"
#include "CtWaterMap.h"
#include "TessaronFrame.h"
#include "TessaronRules.h"
#include "TessaronTestEnv.h"
#include "maps/CMapWrap.h"
#include "sdk/qelSDK.h"

using tessaron_test::TessaronTest;

namespace
{
// Records the vertices and colours; every texture is made and every check passes.
class RecordingTerrainGL : public CtTerrainGL
{
  public:
    void PushAttrib(uint32_t) override {}
    void PopAttrib() override {}
    void Enable(uint32_t) override {}
    void Disable(uint32_t) override {}
    void Begin(uint32_t) override {}
    void End() override {}
    void Vertex(float x, float y, float z) override { Vertices.push_back({x, y, z}); }
    void Normal(float, float, float) override {}
    void Colour(float r, float g, float b, float a) override { LastColour = {r, g, b, a}; }
    void TexCoord(float, float) override {}
    void MultiTexCoord(uint32_t, float, float) override {}
    void ActiveTexture(uint32_t) override {}
    void BindTexture(uint32_t) override {}
    void TexEnvCombineRGB(int) override {}
    void BlendFunc(uint32_t, uint32_t) override {}
    void DepthMask(bool) override {}
    uint32_t CreateTexture() override { return ++m_Next; }
    void UploadRGB(int, int, const void*) override {}
    bool IsTexture(uint32_t name) override { return name != 0; }
    void SetLinearClamp() override {}
    void DeleteTexture(uint32_t) override {}
    bool Check(const std::string&) override { return true; }

    struct V
    {
        float x, y, z;
    };
    std::vector<V> Vertices;
    std::vector<float> LastColour;

  private:
    uint32_t m_Next = 0;
};

class StubWindow : public ILandscapeWindow
{
  public:
    bool HasMultiTexture() const override { return false; }
    bool SetPause(bool pause) override
    {
        Pauses += pause ? 1 : -1;
        return true;
    }
    bool AskOkCancel(const std::string& text) override
    {
        Asked.push_back(text);
        return AnswerOk;
    }
    bool GetFogEnabled() const override { return Fog; }
    bool SetFogEnabled(bool enabled) override
    {
        Fog = enabled;
        return true;
    }
    int Pauses = 0;
    bool AnswerOk = false;
    bool Fog = false;
    std::vector<std::string> Asked;
};

void SetWater(CMapWrap* wm, int x, int y, uint8_t type, float level)
{
    unsigned char pixel[8] = {1, 0, type, 0, 0, 0, 0, 0};
    std::memcpy(pixel + 4, &level, sizeof level);
    ASSERT_TRUE(wm->SetPixel(x, y, pixel));
}

class LandscapeTest : public TessaronTest
{
  protected:
    void SetUp() override
    {
        TessaronTest::SetUp();
        if (IsSkipped())
            return;
        Landscape.Heightfield().SetGL(&GL);
        Landscape.Heightfield().SetTextureGL(&TexGL);
        Landscape.WaterMap().SetGL(&GL);
        Landscape.WaterMap().SetTextureGL(&TexGL);
        Landscape.SetWindow(&Window);
        ASSERT_NE(MakeMap("HF", 65, 65, 20), nullptr);
    }
    void TearDown() override
    {
        Landscape.FreeData();
        for (qelVar& map : m_Loose)
            EXPECT_TRUE(qvar_Delete(&map));
        TessaronTest::TearDown();
    }
    static qelVar Map(const char* name) { return qproj_GetMap(name); }
    // An RGB map outside the project: it has no project name, so no mip-maps
    // are asked for.
    qelVar LooseTexture()
    {
        qelVar map = qvar_Create(qVarID_map);
        EXPECT_NE(map, nullptr);
        EXPECT_TRUE(qmap_Init(map, 65, 65, qMapType_RGB, 1.0f, false));
        m_Loose.push_back(map);
        return map;
    }

  private:
    std::vector<qelVar> m_Loose;

  protected:

    RecordingTerrainGL GL;
    NullTextureGL TexGL;
    StubWindow Window;
    CtCamera Camera;
    CtLandscape Landscape{1 << 16};
};
} // namespace

TEST_F(LandscapeTest, RenderModeFollowsTheLoadedTextureAndTheFlags)
{
    qelVar tx = LooseTexture();
    struct Case
    {
        bool Texture;
        uint32_t Flags;
        int Mode;
    };
    const Case cases[] = {
        {true, 0, tessaron::RENDER_TEXTURED},
        {true, 4 | 16, tessaron::RENDER_TEXTURED},
        {true, 4, tessaron::RENDER_WIREFRAME},
        {false, 0, tessaron::RENDER_POLYGON},
        {false, 16, tessaron::RENDER_TEXTURED}, // drawn as polygons by the height field
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "texture " << c.Texture << " flags " << c.Flags);
        Landscape.RenderMode = tessaron::RENDER_POLYGON;
        ASSERT_TRUE(Landscape.InitLandscape(Map("HF"), nullptr, c.Texture ? tx : nullptr, &Camera, c.Flags));
        EXPECT_EQ(Landscape.GetRenderMode(), c.Mode);
        EXPECT_EQ(Landscape.TextureMapHandle() != nullptr, c.Texture);
    }
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(LandscapeTest, AWaterMapOfAnotherSizeIsLeftOutWithAWarning)
{
    ASSERT_NE(MakeMap("WM", 64, 65, 50), nullptr);
    ASSERT_TRUE(Landscape.InitLandscape(Map("HF"), Map("WM"), nullptr, &Camera, 0));
    EXPECT_TRUE(Landscape.IsInitialised());
    EXPECT_TRUE(HasError("CtLandscape::InitLandscape warning:\r\n - water map rendering disabled; map is incorrect "
                         "size."));
    EXPECT_EQ(Landscape.WaterMapHandle(), nullptr);
    EXPECT_FALSE(Landscape.WaterMap().IsInitialised());
    EXPECT_FALSE(qmap_GetBusyFlag(Map("WM")));
}

TEST_F(LandscapeTest, HeldMapsAreBusyAndOnlyTheFlagsItSetAreCleared)
{
    ASSERT_NE(MakeMap("WM", 65, 65, 50), nullptr);
    qelVar tx = LooseTexture(), t2 = LooseTexture();
    // Somebody else has the water map busy: it stays busy after the landscape.
    ASSERT_TRUE(qmap_SetBusyFlag(Map("WM"), true));
    ASSERT_TRUE(Landscape.InitLandscape(Map("HF"), Map("WM"), tx, &Camera, 0));
    EXPECT_TRUE(Landscape.WaterMap().IsInitialised());
    for (qelVar map : {Map("HF"), Map("WM"), tx})
        EXPECT_TRUE(qmap_GetBusyFlag(map));

    // A texture set later is held busy like the others; the one it replaces is let go.
    ASSERT_TRUE(Landscape.SetTerrainTexture(t2));
    EXPECT_FALSE(qmap_GetBusyFlag(tx));
    EXPECT_TRUE(qmap_GetBusyFlag(t2));

    ASSERT_TRUE(Landscape.FreeData());
    EXPECT_FALSE(qmap_GetBusyFlag(Map("HF")));
    EXPECT_FALSE(qmap_GetBusyFlag(t2));
    EXPECT_TRUE(qmap_GetBusyFlag(Map("WM")));
    EXPECT_EQ(Landscape.HeightfieldMap(), nullptr);

    // A texture that cannot be had leaves none, and polygons.
    ASSERT_TRUE(Landscape.InitLandscape(Map("HF"), nullptr, tx, &Camera, 0));
    ASSERT_EQ(Landscape.GetRenderMode(), tessaron::RENDER_TEXTURED);
    EXPECT_FALSE(Landscape.SetTerrainTexture(nullptr));
    EXPECT_EQ(Landscape.GetRenderMode(), tessaron::RENDER_POLYGON);
    EXPECT_FALSE(qmap_GetBusyFlag(tx));
}

TEST_F(LandscapeTest, MissingMipmapsAreRegeneratedOnlyWhenTheUserAgrees)
{
    ASSERT_NE(MakeMap("TX", 65, 65, 3), nullptr);
    Window.AnswerOk = false;
    ASSERT_TRUE(Landscape.InitLandscape(Map("HF"), nullptr, Map("TX"), &Camera, 0));
    ASSERT_EQ(Window.Asked.size(), 1u);
    EXPECT_NE(Window.Asked[0].find("The mipmaps for the texture map are unavailable."), std::string::npos);
    EXPECT_TRUE(LogContains("CtLandscape::InitLandscape warning:\r\n - no mipmaps in map TX"));
    EXPECT_EQ(Window.Pauses, 0); // paused for the question and released
    EXPECT_EQ(Landscape.TextureMapHandle(), nullptr);
    EXPECT_EQ(Landscape.GetRenderMode(), tessaron::RENDER_POLYGON);
    EXPECT_EQ(qmap_nMipmaps(Map("TX")), 0);

    // Agreed: the map itself goes to the registered mip-map function (no
    // script text is built from its name). This project has no tile format
    // for the levels, so the generation fails: reported, and no texture.
    Window.AnswerOk = true;
    ASSERT_TRUE(Landscape.InitLandscape(Map("HF"), nullptr, Map("TX"), &Camera, 0));
    EXPECT_TRUE(LogContains("CtLandscape::InitLandscape - generating mipmaps"));
    EXPECT_TRUE(LogContains("mxMip_GenMipMaps"));
    EXPECT_TRUE(HasError("CtLandscape::InitLandscape error:\r\n - cannot generate mipmaps for map TX"));
    EXPECT_EQ(Window.Pauses, 0);
    EXPECT_EQ(Landscape.TextureMapHandle(), nullptr);
    EXPECT_EQ(Landscape.GetRenderMode(), tessaron::RENDER_POLYGON);
    EXPECT_TRUE(Landscape.IsInitialised());
}

TEST_F(LandscapeTest, WaterTrianglesLiftDryCornersAndSkipAllDryOnes)
{
    CMapWrap* wm = MakeMap("WM", 65, 65, 50);
    ASSERT_NE(wm, nullptr);
    const float none = -1.0e6f;
    for (int y = 0; y < 65; ++y)
        for (int x = 0; x < 65; ++x)
            SetWater(wm, x, y, 0, none);
    SetWater(wm, 2, 0, 'S', 4.0f);  // sea
    SetWater(wm, 10, 0, 'Z', 1.5f); // water table
    ASSERT_TRUE(qmap_SetHorizScale(Map("HF"), 2.0f));
    ASSERT_TRUE(Landscape.InitLandscape(Map("HF"), Map("WM"), nullptr, &Camera, 8));
    CtWaterMap& water = Landscape.WaterMap();
    ASSERT_TRUE(water.IsInitialised());

    // Two dry corners and the sea: flat at the sea level (times the vertical factor).
    Landscape.TrianglesDrawn = 0;
    GL.Vertices.clear();
    EXPECT_EQ(water.RenderTriangle({0, 0}, {1, 0}, {2, 0}), 1);
    ASSERT_EQ(GL.Vertices.size(), 3u);
    for (const auto& v : GL.Vertices)
        EXPECT_FLOAT_EQ(v.z, 2.0f);
    EXPECT_EQ(GL.LastColour, (std::vector<float>{0.1f, 0.3f, 0.5f, 0.5f}));
    EXPECT_EQ(Landscape.TrianglesDrawn, 1);

    // Three dry corners, and a water table among dry land: nothing drawn, nothing counted.
    GL.Vertices.clear();
    EXPECT_EQ(water.RenderTriangle({4, 4}, {5, 4}, {4, 5}), 0);
    EXPECT_EQ(water.RenderTriangle({9, 0}, {10, 0}, {11, 0}), 0);
    EXPECT_TRUE(GL.Vertices.empty());
    EXPECT_EQ(Landscape.TrianglesDrawn, 1);

    // Corners beyond the map read the edge pixels but keep their places.
    SetWater(wm, 64, 64, 'S', 6.0f);
    GL.Vertices.clear();
    EXPECT_EQ(water.RenderTriangle({64, 64}, {70, 64}, {70, 70}), 1);
    ASSERT_EQ(GL.Vertices.size(), 3u);
    EXPECT_FLOAT_EQ(GL.Vertices[1].x, 70.0f);
    EXPECT_FLOAT_EQ(GL.Vertices[1].z, 3.0f);

    // Wireframe: three lines; the altitude is the level whatever the type.
    Landscape.SetRenderMode(tessaron::RENDER_WIREFRAME);
    GL.Vertices.clear();
    EXPECT_EQ(water.RenderTriangle({0, 0}, {1, 0}, {2, 0}), 1);
    EXPECT_EQ(GL.Vertices.size(), 6u);
    float level = 0.0f;
    ASSERT_TRUE(water.GetAltitude(10, 0, level));
    EXPECT_FLOAT_EQ(level, 0.75f);
    EXPECT_FALSE(water.GetAltitudeInterp(2.0, 0.0, level));
}

TEST_F(LandscapeTest, FramesDrawTerrainAndWaterWithoutFogAndRebuildWhileTheVarianceMoves)
{
    CMapWrap* wm = MakeMap("WM", 65, 65, 50);
    ASSERT_NE(wm, nullptr);
    for (int y = 0; y < 65; ++y)
        for (int x = 0; x < 65; ++x)
            SetWater(wm, x, y, x < 20 ? 'S' : 0, x < 20 ? 1.0f : -1.0e6f);
    Camera.Position = {32.0, -20.0, 30.0};
    Camera.LookAt(32.0, 32.0, 0.0);
    Window.Fog = true;
    ASSERT_TRUE(Landscape.InitLandscape(Map("HF"), Map("WM"), nullptr, &Camera, 0));
    ASSERT_TRUE(Landscape.RenderObject());
    EXPECT_GT(Landscape.TrianglesDrawn, 0);
    EXPECT_TRUE(Window.Fog); // switched off for the water and back on
    EXPECT_FALSE(GL.Vertices.empty());
    // The target is far above what a flat 65 x 65 field gives: the variance
    // falls to its minimum, then every tenth frame rebuilds.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(Landscape.RenderObject());
    EXPECT_FLOAT_EQ(Landscape.FrameVariance, Landscape.MinFrameVariance);
    const int counter = Landscape.RetessCounter;
    ASSERT_TRUE(Landscape.RenderObject());
    EXPECT_EQ(Landscape.RetessCounter, (counter + 1) % Landscape.RetessPeriod);
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(TessaronTest, FrameScriptsRunOnlyWhatWasQueuedAtTheStartOfTheTick)
{
    qelVar queue = qvar_Create(qVarID_varlist);
    ASSERT_NE(queue, nullptr);
    const auto add = [queue](const char* text) {
        qelVar item = qlist_CreateItem(queue, qVarID_string, nullptr);
        return item && qstr_SetText(item, text);
    };
    ASSERT_TRUE(add("first"));
    ASSERT_TRUE(add("again"));
    // "again" queues itself each time it runs; the tick still ends.
    std::vector<std::string> ran;
    const auto run = [&](const std::string& script) {
        ran.push_back(script);
        return script != "again" || add("again");
    };
    EXPECT_EQ(tessaron::RunQueuedScripts(queue, run), 2);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "again"}));
    EXPECT_EQ(qlist_nItems(queue), 1);
    EXPECT_EQ(tessaron::RunQueuedScripts(queue, run), 1);
    EXPECT_EQ(qlist_nItems(queue), 1);
    // A failing script is logged and taken off the queue.
    ASSERT_TRUE(qlist_DelAll(queue));
    ASSERT_TRUE(add("broken"));
    EXPECT_EQ(tessaron::RunQueuedScripts(queue, [](const std::string&) { return false; }), 1);
    EXPECT_EQ(qlist_nItems(queue), 0);
    EXPECT_TRUE(LogContains("frame script failed"));
    EXPECT_EQ(tessaron::RunQueuedScripts(nullptr, run), 0);
    ASSERT_TRUE(qvar_Delete(&queue));
}
