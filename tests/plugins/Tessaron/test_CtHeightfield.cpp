// The height-field terrain against real host maps, with its OpenGL calls
// recorded: refused maps, tile locks on mosaics and their release after idle
// renders and on a failed initialisation, altitudes, and what the
// tessellated terrain draws in each render mode.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CtHeightfield.h"
#include "CtTextureMap.h"
#include "NullTextureGL.h"
#include "TessaronTestEnv.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicMap.h"
#include "sdk/qelSDK.h"
#include "host/CExtDLL.h"

using tessaron_test::TessaronTest;

namespace
{
class TestLandscape : public IHeightfieldHost
{
  public:
    int GetPatchSize() const override { return PatchSize; }
    bool GetOptimiseForView() const override { return false; }
    float GetFrameVariance() const override { return FrameVariance; }
    double GetFarDistance() const override { return Far; }
    void GetCameraPosition(double& x, double& y, double& z) const override
    {
        x = CamX;
        y = CamY;
        z = 100.0;
    }
    double GetViewConeAngle() const override { return 0.5; }
    bool IsInView(double, double, double, double, double) const override { return InView; }
    int GetRenderMode() const override { return Mode; }
    // The terrain itself may call this: when textured mode has no texture to use, the change to
    // polygons arrives here, and the tests read it back from Mode.
    void SetRenderMode(int mode) override { Mode = mode; }
    double GetVertScale() const override { return VertScale; }
    void AddDrawnTriangles(int count) override { Drawn += count; }
    bool HasMultiTexture() const override { return MultiTexture; }

    // Out of sight: every patch lies beyond the far distance, so nothing is
    // read while the patches are reset.
    void LookAway()
    {
        // The mosaic test depends on this: with nothing read during InitData, it can start from
        // zero locked tiles and attribute each later lock to one GetMapPixel call.
        CamX = CamY = 1.0e6;
        Far = 10.0;
        InView = false;
    }

    int PatchSize = 16;
    // The error the tessellation tolerates. 0 refines the terrain, while 1000, far above the
    // altitude differences in these maps, leaves two triangles per patch.
    float FrameVariance = 0.0f;
    // Tests that draw leave this at 0 and still expect the whole map, so 0 does not cull the
    // patches.
    double Far = 0.0;
    double CamX = 0.0, CamY = 0.0;
    bool InView = true;
    int Mode = CtHeightfield::MODE_POLYGON;
    double VertScale = 1.0;
    int Drawn = 0;
    bool MultiTexture = false;
};

// One recorded vertex. The three Has flags say whether that attribute was sent since the previous
// vertex; the numbers beside a false flag are left over from earlier calls and mean nothing.
struct Vertex
{
    float x, y, z;
    bool HasNormal;
    float nx, ny, nz;
    bool HasTex;
    float u, v;     // unit 0
    bool HasDetail; // unit 1
    float du, dv;
    float r, g, b, a;
};

struct Primitive
{
    uint32_t Mode;
    std::vector<Vertex> Vertices;
};

// Records the drawing; flags calls that OpenGL would refuse.
class RecordingGL : public CtTerrainGL
{
  public:
    void PushAttrib(uint32_t) override { ++AttribDepth; }
    void PopAttrib() override
    {
        // The depth drops before the test, so a pop at depth 0 gives -1 and is caught at once.
        // Pushes without a pop show up only as a depth above 0 at the end of a frame.
        if (--AttribDepth < 0)
            Misuse = "unmatched PopAttrib";
    }
    void Enable(uint32_t cap) override { Enabled.push_back(cap); }
    void Disable(uint32_t cap) override { Disabled.push_back(cap); }
    void Begin(uint32_t primitive) override
    {
        // A misuse is noted but the call still takes effect, so recording goes on and the test
        // fails later on the Misuse text, not here.
        if (m_Open)
            Misuse = "Begin inside Begin";
        m_Open = true;
        Prims.push_back({primitive, {}});
    }
    void End() override
    {
        if (!m_Open)
            Misuse = "End without Begin";
        m_Open = false;
    }
    void Vertex(float x, float y, float z) override
    {
        if (!m_Open)
        {
            Misuse = "Vertex outside Begin";
            return;
        }
        m_Next.x = x;
        m_Next.y = y;
        m_Next.z = z;
        Prims.back().Vertices.push_back(m_Next);
        // Only the flags are reset. The colour carries over to the next vertex, as OpenGL's
        // current colour does, but a normal or texture coordinate must be sent again for each
        // vertex to count as given.
        m_Next.HasNormal = m_Next.HasTex = m_Next.HasDetail = false;
    }
    void Normal(float x, float y, float z) override
    {
        m_Next.HasNormal = true;
        m_Next.nx = x;
        m_Next.ny = y;
        m_Next.nz = z;
    }
    void Colour(float r, float g, float b, float a) override
    {
        m_Next.r = r;
        m_Next.g = g;
        m_Next.b = b;
        m_Next.a = a;
    }
    void TexCoord(float u, float v) override { MultiTexCoord(GL_TEXTURE0, u, v); }
    void MultiTexCoord(uint32_t unit, float u, float v) override
    {
        // Unit 1 is recorded as the detail texture; another unit, including the one TexCoord
        // passes on, lands in the unit 0 fields.
        if (unit == GL_TEXTURE1)
        {
            m_Next.HasDetail = true;
            m_Next.du = u;
            m_Next.dv = v;
            return;
        }
        m_Next.HasTex = true;
        m_Next.u = u;
        m_Next.v = v;
    }
    void ActiveTexture(uint32_t) override {}
    void BindTexture(uint32_t name) override { Bound.push_back(name); }
    void TexEnvCombineRGB(int) override {}
    void BlendFunc(uint32_t, uint32_t) override {}
    void DepthMask(bool) override {}
    // Names count up from 1 and are not taken back, because DeleteTexture does nothing here.
    // IsTexture can therefore accept the whole range from 1 to the last name given out.
    uint32_t CreateTexture() override { return ++m_Names; }
    void UploadRGB(int, int, const void*) override {}
    bool IsTexture(uint32_t name) override { return name != 0 && name <= m_Names; }
    void SetLinearClamp() override {}
    void DeleteTexture(uint32_t) override {}
    // Only the check whose label equals FailCheck fails, which lets a test break the terrain at
    // one chosen step.
    bool Check(const std::string& label) override { return label != FailCheck; }

    // The drawn triangles of GL_TRIANGLES primitives, three vertices each.
    std::vector<const ::Vertex*> TriangleVertices() const
    {
        // The pointers lead into Prims, so they hold only until the next Begin or Clear. The type
        // is written ::Vertex because inside this class the plain name means the Vertex method.
        // Strips and lines are left out, which the brute-force test relies on when it compares
        // counts.
        std::vector<const ::Vertex*> out;
        for (const Primitive& p : Prims)
            if (p.Mode == GL_TRIANGLES)
                for (const ::Vertex& v : p.Vertices)
                    out.push_back(&v);
        return out;
    }
    size_t CountPrims(uint32_t mode) const
    {
        size_t n = 0;
        for (const Primitive& p : Prims)
            n += p.Mode == mode ? 1 : 0;
        return n;
    }
    // Drops the drawing of the last frame only. Misuse and AttribDepth stay, so a fault in an
    // earlier frame still fails the test, and the name counter stays because the terrain may hold
    // textures made before.
    void Clear()
    {
        Prims.clear();
        Enabled.clear();
        Disabled.clear();
        Bound.clear();
    }

    std::vector<Primitive> Prims;
    std::vector<uint32_t> Enabled, Disabled, Bound;
    int AttribDepth = 0;
    std::string Misuse;
    std::string FailCheck;

  private:
    bool m_Open = false;
    ::Vertex m_Next{};
    uint32_t m_Names = 0;
};

// Land, GL and TextureGL are declared before Terrain, so they are destroyed after it; the terrain
// keeps pointers to them. Keep that order when adding members.
class HeightfieldTest : public TessaronTest
{
  protected:
    void SetUp() override
    {
        TessaronTest::SetUp();
        // The base class may skip the test, in which case Terrain stays null. TearDown still runs
        // then, and resetting a null pointer is harmless.
        if (IsSkipped())
            return;
        Terrain = std::make_unique<CtHeightfield>(1 << 16);
        Terrain->SetGL(&GL);
    }
    void TearDown() override
    {
        // The terrain goes before the base class takes down the environment its maps came from.
        Terrain.reset();
        TessaronTest::TearDown();
    }

    // A height field whose pixel (x, y) holds Height(x, y).
    static float Height(int x, int y) { return static_cast<float>((x * 7 + y * 13) % 11) + 0.25f * x; }
    // Makes a host map, as a mosaic when tileSize is above 0. Only height fields are filled, so
    // the attribute and RGB maps keep the content Init2 gives them. Pixel (15, 3), for example,
    // holds (105 + 39) % 11 + 3.75 = 4.75.
    std::unique_ptr<CqMap> MakeMap(int w, int h, int type = qMapType_HF, int tileSize = 0)
    {
        auto map = std::make_unique<CqMap>();
        EXPECT_TRUE(map->Init2(w, h, type, 1.0f, false, tileSize > 0 ? 16u : 0u, tileSize));
        if (type == qMapType_HF)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const float v = Height(x, y);
                    EXPECT_TRUE(map->SetPixel(x, y, &v));
                }
        return map;
    }
    // Reaches the host's own mosaic object, so locks are checked where the host keeps them and not
    // by the terrain's account. The cast is unchecked: the handle must belong to a map. A map
    // without tiles is expected to give null, hence the assertions after each call.
    static CMosaicMap* MosaicOf(const CqMap& map)
    {
        return static_cast<CMapWrap*>(FromHandle(map.GetHandle())->GetDataPtr())->GetMosaic();
    }
    // Reset and tessellation as the landscape runs them, then one frame.
    bool Frame()
    {
        GL.Clear();
        Land.Drawn = 0;
        // The order matters, since rendering walks what the tessellation built on the reset
        // patches. The first stage that fails ends the frame and the later ones do not run.
        return Terrain->RoamReset(nullptr) && Terrain->RoamTessellate() && Terrain->DoRenderMethod();
    }

    TestLandscape Land;
    RecordingGL GL;
    // Outlives the terrain, whose texture maps give their names back to it.
    NullTextureGL TextureGL;
    std::unique_ptr<CtHeightfield> Terrain;
};

// Area of the triangle's footprint in x and y, half the absolute cross product of two sides.
// Altitude is ignored so that the footprints can be summed against the map's size: (0,0), (4,0),
// (0,4) gives 16 / 2 = 8.
double TriangleArea(const Vertex& a, const Vertex& b, const Vertex& c)
{
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
}
} // namespace

TEST_F(HeightfieldTest, RefusedMapsLeaveTheObjectEmpty)
{
    auto attributes = MakeMap(8, 8, qMapType_AM);
    struct Case
    {
        qelVar Map;
        const char* Report;
    };
    const Case cases[] = {
        {nullptr, "CtHeightfield::InitData error:\r\n - invalid handle to heightfield"},
        {attributes->GetHandle(),
         "CtHeightfield::InitData error:\r\n - heightfield is initialised incorrectly (code = 40)"},
    };
    // Both cases use the same terrain, so the second also shows that a refusal does not stop the
    // next InitData from giving its own report.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Report);
        EXPECT_FALSE(Terrain->InitData(c.Map, &Land));
        EXPECT_TRUE(HasError(c.Report));
        EXPECT_FALSE(Terrain->IsInitialised());
        EXPECT_EQ(Terrain->nTiles(), 0);
        EXPECT_EQ(Terrain->nPatches(), 0);
    }
}

TEST_F(HeightfieldTest, MissingDetailAndElevationImagesAreWarningsAndTurnThoseLayersOff)
{
    auto map = MakeMap(16, 16);
    Land.LookAway();
    Terrain->DetailMapFileName = (IniDir() / "no-detail.png").string();
    Terrain->ElevLutFileName = (IniDir() / "no-colours.png").string();
    Terrain->ElevAutoRange = true;
    // Missing images must not fail the initialisation: it succeeds, logs two warnings and clears
    // the two layer switches.
    ASSERT_TRUE(Terrain->InitData(map->GetHandle(), &Land));
    EXPECT_TRUE(
        HasError("CtHeightfield::InitData warning:\r\n - CtTextureMap::LoadFromFile failed for detail map"));
    EXPECT_TRUE(HasError("CtHeightfield::InitData warning:\r\n - LoadMapFile failed for linear map"));
    EXPECT_FALSE(Terrain->DetailShown);
    EXPECT_FALSE(Terrain->ElevLutEnabled);
    EXPECT_EQ(Terrain->GetElevTexture(), 0u);
    // The automatic range is the larger absolute altitude of the map.
    float lo = 0.0f, hi = 0.0f;
    ASSERT_TRUE(qmap_GetMinMaxAlt(map->GetHandle(), &lo, &hi));
    // Altitudes here run from 0 to 13.75, the latter at (15, 2), so the range is 13.75 and the
    // texture scale its reciprocal, about 0.073.
    EXPECT_FLOAT_EQ(Terrain->ElevRange, std::max(std::fabs(lo), std::fabs(hi)));
    EXPECT_FLOAT_EQ(Terrain->GetElevTexScale(), 1.0f / Terrain->ElevRange);
}

TEST_F(HeightfieldTest, MosaicTilesLockOnReadAndAreGivenBackAfterAHundredIdleRenders)
{
    // 20 x 12 with tiles of 8: ceil() gives 3 x 2 tiles, the last ones partly outside.
    auto map = MakeMap(20, 12, qMapType_HF, 8);
    CMosaicMap* mosaic = MosaicOf(*map);
    ASSERT_NE(mosaic, nullptr);
    Land.PatchSize = 8;
    Land.LookAway();
    ASSERT_TRUE(Terrain->InitData(map->GetHandle(), &Land));
    ASSERT_TRUE(Terrain->IsMosaic());
    EXPECT_EQ(Terrain->TileColumns(), 3);
    EXPECT_EQ(Terrain->TileRows(), 2);
    EXPECT_EQ(Terrain->nTiles(), 6);
    EXPECT_EQ(mosaic->nLockedTiles(), 0);

    float pixel = 0.0f;
    ASSERT_TRUE(Terrain->GetMapPixel(19, 11, &pixel));
    EXPECT_EQ(pixel, Height(19, 11));
    // Tiles are numbered row by row: pixel (19, 11) is in column 19 / 8 = 2 and row 11 / 8 = 1, so
    // its index is 1 * 3 + 2 = 5.
    EXPECT_TRUE(mosaic->GetTileLock(5));
    EXPECT_EQ(mosaic->nLockedTiles(), 1);
    EXPECT_TRUE(Terrain->GetTile(5)->IsLocked());

    // This makes 99 renders, one short of the limit. DoRenderMethod is called alone because it is
    // what advances the idle count.
    for (int render = 1; render < 100; ++render)
        ASSERT_TRUE(Terrain->DoRenderMethod());
    EXPECT_TRUE(mosaic->GetTileLock(5)) << "unlocked before 100 idle renders";
    // A read restarts the count.
    ASSERT_TRUE(Terrain->GetMapPixel(16, 8, &pixel));
    // Pixel (16, 8) is the first one of the same tile 5. After 99 more renders, 198 since the
    // first read, the lock must still be held, which only a restarted count explains.
    for (int render = 1; render < 100; ++render)
        ASSERT_TRUE(Terrain->DoRenderMethod());
    EXPECT_TRUE(mosaic->GetTileLock(5));
    // The hundredth render since the last read: the tile goes back to the host, and an idle count
    // of -1 marks it as not locked.
    ASSERT_TRUE(Terrain->DoRenderMethod());
    EXPECT_FALSE(mosaic->GetTileLock(5));
    EXPECT_FALSE(Terrain->GetTile(5)->IsLocked());
    EXPECT_EQ(Terrain->GetTile(5)->IdleCount(), -1);

    // The next read locks it again; freeing gives every tile back.
    ASSERT_TRUE(Terrain->GetMapPixel(19, 11, &pixel));
    EXPECT_TRUE(mosaic->GetTileLock(5));
    // Pixel (0, 0) lies in tile 0, so a second tile is now held and FreeData has more than one
    // lock to give back.
    ASSERT_TRUE(Terrain->GetMapPixel(0, 0, &pixel));
    EXPECT_EQ(mosaic->nLockedTiles(), 2);
    ASSERT_TRUE(Terrain->FreeData());
    EXPECT_EQ(mosaic->nLockedTiles(), 0);
    EXPECT_EQ(Terrain->nTiles(), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(HeightfieldTest, AFailedInitialisationGivesBackTheTileLocksItTook)
{
    auto map = MakeMap(24, 16, qMapType_HF, 8);
    CMosaicMap* mosaic = MosaicOf(*map);
    ASSERT_NE(mosaic, nullptr);
    Land.PatchSize = 8;
    // In view: resetting the patches reads (and locks) every tile.
    GL.FailCheck = "CtHeightfield::InitData (OpenGL - end of function)";
    // The failing check is labelled as the end of InitData, so the tiles and patches are already
    // set up at that point and have to be undone, locks included.
    EXPECT_FALSE(Terrain->InitData(map->GetHandle(), &Land));
    EXPECT_FALSE(Terrain->IsInitialised());
    EXPECT_EQ(Terrain->nTiles(), 0);
    EXPECT_EQ(Terrain->nPatches(), 0);
    EXPECT_EQ(mosaic->nLockedTiles(), 0);

    // Without the fault the same map initialises with its tiles held.
    GL.FailCheck.clear();
    ASSERT_TRUE(Terrain->InitData(map->GetHandle(), &Land));
    // 24 x 16 pixels in tiles of 8 make 3 x 2 = 6 tiles, and resetting the visible patches has
    // read from each of them.
    EXPECT_EQ(mosaic->nLockedTiles(), 6);
    // A refused map frees the earlier one first.
    auto other = MakeMap(8, 8, qMapType_AM);
    EXPECT_FALSE(Terrain->InitData(other->GetHandle(), &Land));
    EXPECT_EQ(mosaic->nLockedTiles(), 0);
}

TEST_F(HeightfieldTest, AltitudesAreScaledAndOutsideTheMapSilentlyFail)
{
    auto map = MakeMap(16, 16);
    Land.VertScale = 0.5;
    Land.LookAway();
    ASSERT_TRUE(Terrain->InitData(map->GetHandle(), &Land));
    EXPECT_FALSE(Terrain->IsMosaic());
    EXPECT_EQ(Terrain->nTiles(), 1);
    float z = 0.0f;
    ASSERT_TRUE(Terrain->GetAltitude(15, 3, z));
    // Height(15, 3) is 4.75, so the scaled altitude is 2.375.
    EXPECT_FLOAT_EQ(z, Height(15, 3) * 0.5f);
    ASSERT_TRUE(Terrain->GetAltitudeInterp(2.5, 3.0, z));
    // Halfway between columns 2 and 3 the result is the mean, (9.5 + 5.75) / 2 = 7.625, times the
    // vertical scale 0.5 = 3.8125. The factor 0.25 joins the two halves.
    EXPECT_FLOAT_EQ(z, (Height(2, 3) + Height(3, 3)) * 0.25f);
    // One step outside each of the four edges. The call returns false, and the empty error list
    // below shows that it reports nothing to the host.
    for (auto [x, y] : {std::pair{16, 0}, {0, 16}, {-1, 0}, {0, -1}})
        EXPECT_FALSE(Terrain->GetAltitude(x, y, z)) << x << "," << y;
    EXPECT_EQ(Errors(), std::vector<std::string>{});

    // A plane rising along x: the normal leans back against x, also at the borders.
    auto plane = std::make_unique<CqMap>();
    ASSERT_TRUE(plane->Init2(4, 4, qMapType_HF, 1.0f, false, 0, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const float v = 2.0f * static_cast<float>(x);
            ASSERT_TRUE(plane->SetPixel(x, y, &v));
        }
    Land.VertScale = 1.0;
    ASSERT_TRUE(Terrain->InitData(plane->GetHandle(), &Land));
    for (auto [x, y] : {std::pair{1, 1}, {0, 0}, {3, 3}})
    {
        // A rise of 2 per column gives the normal (-2, 0, 1) divided by its length, the square
        // root of 5. At (0, 0) and (3, 3) a neighbour is missing, so the slope must come from the
        // shorter distance; dividing by two columns there would halve it to 1.
        const tessaron::Vec3d n = Terrain->GetVertexNormal(x, y);
        EXPECT_NEAR(n.x, -2.0 / std::sqrt(5.0), 1e-6) << x << "," << y;
        EXPECT_NEAR(n.y, 0.0, 1e-6);
        EXPECT_NEAR(n.z, 1.0 / std::sqrt(5.0), 1e-6);
    }
}

TEST_F(HeightfieldTest, TheTessellatedTerrainDrawsTrianglesThatCoverTheMapOnce)
{
    auto map = MakeMap(64, 48);
    Land.PatchSize = 16;
    ASSERT_TRUE(Terrain->InitData(map->GetHandle(), &Land));
    // 64 / 16 = 4 patches across and 48 / 16 = 3 down.
    ASSERT_EQ(Terrain->nPatches(), 12);

    struct Case
    {
        float Variance;
        bool Refined;
    };
    // Altitudes stay below 26 on this map, so a variance of 1000 permits no split and gives the
    // coarsest mesh, 12 * 2 = 24 triangles.
    const Case cases[] = {{1000.0f, false}, {0.5f, true}, {0.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Variance);
        Land.FrameVariance = c.Variance;
        Land.Drawn = 0;
        ASSERT_TRUE(Frame());
        EXPECT_EQ(GL.Misuse, "");
        EXPECT_EQ(GL.AttribDepth, 0);
        const auto vertices = GL.TriangleVertices();
        ASSERT_EQ(vertices.size() % 3, 0u);
        const size_t triangles = vertices.size() / 3;
        EXPECT_EQ(static_cast<size_t>(Land.Drawn), triangles);
        if (c.Refined)
            EXPECT_GT(triangles, 24u);
        else
            EXPECT_EQ(triangles, 24u); // two roots per patch
        double area = 0.0;
        for (size_t i = 0; i < vertices.size(); i += 3)
        {
            area += TriangleArea(*vertices[i], *vertices[i + 1], *vertices[i + 2]);
            for (size_t k = i; k < i + 3; ++k)
            {
                const Vertex& v = *vertices[k];
                // Polygon mode: the default colour and a face normal that points up.
                EXPECT_FLOAT_EQ(v.g, 1.0f);
                ASSERT_TRUE(v.HasNormal);
                EXPECT_GT(v.nz, 0.0f);
                EXPECT_FALSE(v.HasTex);
                // Vertices reach x = 64 and y = 48, one past the last pixel. They keep that place
                // but take the altitude of column 63 or row 47, hence the clamping here.
                EXPECT_FLOAT_EQ(
                    v.z, Height(std::min(static_cast<int>(v.x), 63), std::min(static_cast<int>(v.y), 47)));
            }
        }
        // A gap would lower the sum and an overlap would raise it. In the coarse case it is 24
        // triangles of 16 * 16 / 2 = 128, which makes 3072.
        EXPECT_DOUBLE_EQ(area, 64.0 * 48.0);
    }
}

TEST_F(HeightfieldTest, RenderTriangleClampsLooksUpAndSkipsWhatLiesBeyondTheMap)
{
    auto map = MakeMap(16, 16);
    Land.LookAway();
    ASSERT_TRUE(Terrain->InitData(map->GetHandle(), &Land));
    // RenderTriangle sends vertices only, so the caller has to open a primitive that fits the
    // render mode: triangles here, lines for the wireframe below.
    GL.Begin(GL_TRIANGLES);

    // Wholly beyond the right or the bottom edge: nothing drawn or counted.
    EXPECT_EQ(Terrain->RenderTriangle({16, 0}, {20, 4}, {16, 4}), 0);
    EXPECT_EQ(Terrain->RenderTriangle({0, 16}, {4, 20}, {0, 20}), 0);
    EXPECT_TRUE(GL.Prims.back().Vertices.empty());
    EXPECT_EQ(Land.Drawn, 0);

    // Straddling the edge: the vertex at x = 16 keeps its place and takes
    // the altitude of column 15. Drawing order L, A, R.
    EXPECT_EQ(Terrain->RenderTriangle({12, 4}, {16, 0}, {12, 0}), 1);
    EXPECT_EQ(Land.Drawn, 1);
    // A reference into GL.Prims; it must not be used after the next Begin, which may move the
    // recorded primitives.
    const auto& drawn = GL.Prims.back().Vertices;
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].x, 12.0f);
    EXPECT_EQ(drawn[0].y, 4.0f);
    EXPECT_EQ(drawn[1].x, 12.0f);
    EXPECT_EQ(drawn[1].y, 0.0f);
    EXPECT_EQ(drawn[2].x, 16.0f);
    // Height(15, 0) is 105 % 11 + 3.75 = 9.75.
    EXPECT_EQ(drawn[2].z, Height(15, 0));
    EXPECT_FLOAT_EQ(drawn[2].r, Terrain->DefaultColour[0]);
    GL.End();

    // Wireframe: the lines L-A, R-A and L-R.
    Land.Mode = CtHeightfield::MODE_WIREFRAME;
    GL.Begin(GL_LINES);
    // The arguments are L, R, A. The call still returns 1, since it counts triangles and not the
    // three lines or six vertices it sends.
    EXPECT_EQ(Terrain->RenderTriangle({0, 4}, {4, 0}, {0, 0}), 1);
    const auto& lines = GL.Prims.back().Vertices;
    ASSERT_EQ(lines.size(), 6u);
    const float expected[6][2] = {{0, 4}, {0, 0}, {4, 0}, {0, 0}, {0, 4}, {4, 0}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(lines[i].x, expected[i][0]) << i;
        EXPECT_EQ(lines[i].y, expected[i][1]) << i;
    }
    GL.End();
    EXPECT_EQ(GL.Misuse, "");
}

TEST_F(HeightfieldTest, TexturedModeMapsTheTerrainTextureAndFallsBackToPolygonsWithoutOne)
{
    auto map = MakeMap(32, 32);
    Land.Mode = CtHeightfield::MODE_TEXTURED;
    Land.MultiTexture = true;
    ASSERT_TRUE(Terrain->InitData(map->GetHandle(), &Land));
    // No detail map named: the detail texture is off, single texturing.
    EXPECT_FALSE(Terrain->DetailShown);

    // Without a terrain texture the landscape goes over to polygons.
    ASSERT_TRUE(Frame());
    // The frame itself succeeds; the fallback shows only as the mode written back to the
    // landscape.
    EXPECT_EQ(Land.Mode, CtHeightfield::MODE_POLYGON);

    Terrain->SetTextureGL(&TextureGL);
    auto colours = MakeMap(32, 32, qMapType_RGB);
    ASSERT_TRUE(Terrain->TextureMap().LoadFromQMAP(colours->GetHandle(), GL_LINEAR, GL_LINEAR,
                                                   GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, false, 0.0f));
    // The fallback above overwrote the mode, so it has to be set again before the texture can be
    // used.
    Land.Mode = CtHeightfield::MODE_TEXTURED;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Land.Mode, CtHeightfield::MODE_TEXTURED);
    EXPECT_EQ(GL.Misuse, "");
    const auto vertices = GL.TriangleVertices();
    ASSERT_FALSE(vertices.empty());
    EXPECT_EQ(static_cast<size_t>(Land.Drawn), vertices.size() / 3);
    for (const Vertex* v : vertices)
    {
        ASSERT_TRUE(v->HasTex);
        EXPECT_FALSE(v->HasDetail);
        EXPECT_FALSE(v->HasNormal); // no run-time light
        EXPECT_FLOAT_EQ(v->r, 1.0f);
        // The texture spans the map once.
        EXPECT_NEAR(v->u, v->x / 32.0f, 1e-6);
        // A vertex at y = 16 has v = 0.5, and one on the far edge at y = 32 has exactly 1.
        EXPECT_NEAR(v->v, v->y / 32.0f, 1e-6);
    }
    // Frame clears the recorded calls before it draws, so this Disable belongs to the textured
    // frame and not to the earlier polygon one.
    EXPECT_NE(std::find(GL.Disabled.begin(), GL.Disabled.end(), static_cast<uint32_t>(GL_LIGHTING)),
              GL.Disabled.end());
}

TEST_F(HeightfieldTest, BruteForcePatchesDrawEveryPixelInStripsUncounted)
{
    auto map = MakeMap(32, 32);
    Land.PatchSize = 16;
    // Keeps the ordinary patches coarse, so the full detail in the counts below can come only from
    // the brute-force patch.
    Land.FrameVariance = 1000.0f;
    ASSERT_TRUE(Terrain->InitData(map->GetHandle(), &Land));
    Terrain->SetTextureGL(&TextureGL);
    auto colours = MakeMap(32, 32, qMapType_RGB);
    ASSERT_TRUE(Terrain->TextureMap().LoadFromQMAP(colours->GetHandle(), GL_LINEAR, GL_LINEAR,
                                                   GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, false, 0.0f));
    CtRoamPatch* patch = Terrain->GetPatch(0, 0);
    ASSERT_NE(patch, nullptr);
    // Set after InitData, which creates the patches. It has to survive the RoamReset in each of
    // the three frames below.
    patch->SetBruteForce(true);

    for (int mode :
         {CtHeightfield::MODE_POLYGON, CtHeightfield::MODE_TEXTURED, CtHeightfield::MODE_WIREFRAME})
    {
        SCOPED_TRACE(mode);
        Land.Mode = mode;
        Land.Drawn = 0;
        ASSERT_TRUE(Frame());
        EXPECT_EQ(GL.Misuse, "");
        EXPECT_EQ(GL.AttribDepth, 0);
        if (mode == CtHeightfield::MODE_WIREFRAME)
        {
            // One line strip per row, four vertices per pixel of the row.
            EXPECT_EQ(GL.CountPrims(GL_LINE_STRIP), 17u);
            EXPECT_EQ(GL.CountPrims(GL_TRIANGLE_STRIP), 0u);
            // The counted comparison at the end of the loop does not apply to wireframe, where the
            // other patches draw lines and TriangleVertices finds none.
            continue;
        }
        // Rows 0 to 16 of columns 0 to 16, each with its faint edge overlay.
        EXPECT_EQ(GL.CountPrims(GL_TRIANGLE_STRIP), 17u);
        EXPECT_EQ(GL.CountPrims(GL_LINE_STRIP), 17u);
        for (const Primitive& p : GL.Prims)
        {
            if (p.Mode == GL_LINE_STRIP)
            {
                EXPECT_FLOAT_EQ(p.Vertices[0].a, 0.1f);
                continue;
            }
            if (p.Mode != GL_TRIANGLE_STRIP)
                continue;
            // 17 columns with two vertices each, one on either side of the row.
            ASSERT_EQ(p.Vertices.size(), 34u);
            const Vertex& first = p.Vertices[0];
            // Each pair starts with the vertex at the higher y. The strip of row 16 therefore
            // reaches y = 17, which is still inside this 32 x 32 map, so Height needs no clamping
            // here.
            EXPECT_EQ(first.y, p.Vertices[1].y + 1.0f);
            EXPECT_EQ(first.z, Height(static_cast<int>(first.x), static_cast<int>(first.y)));
            EXPECT_EQ(first.HasTex, mode == CtHeightfield::MODE_TEXTURED);
        }
        // Only the other patches' triangles are counted.
        EXPECT_EQ(static_cast<size_t>(Land.Drawn), GL.TriangleVertices().size() / 3);
    }
}
