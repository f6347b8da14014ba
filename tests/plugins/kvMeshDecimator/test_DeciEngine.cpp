// The decimation engine against the real host: patch layout and stretch,
// exact counts on flat and full-resolution fields, the variance threshold,
// brute-force edges, repeatable renders and output spread over many pages,
// each checked for the properties every decimated mesh keeps.
#include <cmath>
#include <functional>

#include "CDeciHF.h"
#include "MeshCheck.h"
#include "SdkTestSupport.h"
#include "host/CProgressBox.h"
#include "support/CancellingProgressShell.h"
#include "host/HostShell.h"

using namespace sdk_test;
using namespace deci_test;

namespace
{
using DeHeight = std::function<float(int, int)>;

float DeRough(int x, int y)
{
    return 20.0f * std::sin(x * 0.37f) * std::cos(y * 0.23f) + 0.05f * float((x * 7 + y * 13) % 11);
}

class DeciEngineTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Env.BindInProcess());
        // The proxies make their host variables once the SDK is bound.
        ASSERT_TRUE(HF.Create() && Verts.Create() && Faces.Create());
        Env.ClearReports();
    }

    // A height field of w x h pixels with the given heights.
    void MakeHF(int w, int h, const DeHeight& height, float scale = 1.0f)
    {
        (void)HF.Free();
        ASSERT_TRUE(HF.Init2(w, h, qMapType_HF, scale, false, 0, 0));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const float z = height(x, y);
                ASSERT_TRUE(HF.SetPixel(x, y, &z));
            }
    }

    // Renders into fresh buffers and checks the mesh's properties.
    void Render(CDeciHF& deci, float maxError)
    {
        ASSERT_TRUE(deci.RenderMesh(maxError, Verts.GetHandle(), Faces.GetHandle(), false)) << Env.LogText();
        V = Vec3s(Verts.GetHandle());
        F = Ints(Faces.GetHandle());
        ASSERT_EQ(int(V.size()), deci.nVertices);
        ASSERT_EQ(int(F.size()), deci.nFaceIndices);
        const float s = HF.GetHorizScale();
        EXPECT_EQ(MeshFault(V, F, float(HF.GetWidth() - 1) * s, float(HF.GetHeight() - 1) * s), "");
    }

    SdkEnv Env;
    CqMap HF;
    CqBuffer Verts;
    CqBuffer Faces;
    std::vector<qel::vector3f> V;
    std::vector<int32_t> F;
};
} // namespace

TEST_F(DeciEngineTest, FlatFieldGivesTwoTrianglesPerPatch)
{
    MakeHF(
        129, 129, [](int, int) { return 5.0f; }, 2.0f);
    CDeciHF deci;
    ASSERT_TRUE(deci.InitData(HF.GetHandle(), 0, false));
    EXPECT_EQ(deci.PatchesPerRow(), 2);
    EXPECT_EQ(deci.PatchesPerColumn(), 2);
    Render(deci, 1.0f);
    EXPECT_EQ(V.size(), 9u);
    EXPECT_EQ(F.size(), 24u);
    // World units: column and row times the horizontal scale.
    for (const qel::vector3f& p : V)
    {
        EXPECT_TRUE(p.x == 0.0f || p.x == 128.0f || p.x == 256.0f) << p.x;
        EXPECT_EQ(p.z, 5.0f);
    }
}

TEST_F(DeciEngineTest, NegativeMaximumErrorGivesTheFullGrid)
{
    MakeHF(65, 65, DeRough);
    CDeciHF deci;
    ASSERT_TRUE(deci.InitData(HF.GetHandle(), 0, false));
    Render(deci, -1.0f);
    EXPECT_EQ(V.size(), 4225u);
    EXPECT_EQ(F.size(), 3u * 8192u);
    for (const qel::vector3f& p : V)
        EXPECT_EQ(p.z, DeRough(int(p.x), int(p.y)));
}

TEST_F(DeciEngineTest, PatchCountsAndStretchFollowTheWidth)
{
    struct Case
    {
        int width;
        uint32_t flags;
        int patches;
        bool lastStretched;
        float stretch;
    };
    const Case cases[] = {
        {129, 0, 2, false, 1.0f},         // n * 64 + 1 fits exactly
        {128, 0, 2, true, 63.0f / 64.0f}, // n * 64: the last column spans 63 spacings
        {130, 0, 3, true, 1.0f / 64.0f},  // n * 64 + 2
        {191, 0, 3, true, 62.0f / 64.0f}, // n * 64 + 63
        {30, 0, 1, true, 29.0f / 64.0f},  // smaller than a patch
        {128, 1, 2, false, 1.0f},         // brute-force edges cut instead
        {191, 1, 3, false, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        MakeHF(c.width, 65, [](int x, int y) { return float(x + y); });
        CDeciHF deci;
        ASSERT_TRUE(deci.InitData(HF.GetHandle(), c.flags, false));
        ASSERT_EQ(deci.PatchesPerRow(), c.patches);
        EXPECT_EQ(deci.PatchesPerColumn(), 1);
        const CDeciPatch* last = deci.GetPatch(c.patches - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->IsStretched(), c.lastStretched);
        EXPECT_FLOAT_EQ(last->StretchX(), c.stretch);
        if (c.patches > 1)
        {
            EXPECT_FALSE(deci.GetPatch(0)->IsStretched());
        }
        Render(deci, 0.5f);
    }

    const int rendered = Verts.nItems();
    Env.ClearReports();
    MakeHF(1, 65, [](int, int) { return 0.0f; });
    CDeciHF deci;
    EXPECT_FALSE(deci.InitData(HF.GetHandle(), 0, false));
    EXPECT_TRUE(Env.HasError("CDeciHF::InitData error:\r\n - RoamInit failed"));
    // Not initialised: a render does nothing and leaves the buffers alone.
    EXPECT_TRUE(deci.RenderMesh(1.0f, Verts.GetHandle(), Faces.GetHandle(), false));
    EXPECT_EQ(Verts.nItems(), rendered);
}

TEST_F(DeciEngineTest, BruteForceEdgesMeshTheBorderAtEveryPixel)
{
    const int w = 100, h = 70;
    MakeHF(w, h, [](int, int) { return 1.0f; });
    CDeciHF deci;
    ASSERT_TRUE(deci.InitData(HF.GetHandle(), 0x1, false));
    Render(deci, 10.0f);
    std::set<std::pair<int, int>> points;
    for (const qel::vector3f& p : V)
    {
        // Nothing lies past the last column or row.
        EXPECT_LE(p.x, float(w - 1));
        EXPECT_LE(p.y, float(h - 1));
        EXPECT_EQ(p.x, std::floor(p.x));
        points.insert({int(p.x), int(p.y)});
    }
    for (int x = 0; x < w; ++x)
    {
        EXPECT_TRUE(points.count({x, 0})) << x;
        EXPECT_TRUE(points.count({x, h - 1})) << x;
    }
    for (int y = 0; y < h; ++y)
    {
        EXPECT_TRUE(points.count({0, y})) << y;
        EXPECT_TRUE(points.count({w - 1, y})) << y;
    }
    // The flag is read at every render: without it the flat interior and
    // border stay coarse.
    const size_t fine = V.size();
    deci.SetFlags(0x1, false);
    Render(deci, 10.0f);
    EXPECT_LT(V.size(), fine);
}

TEST_F(DeciEngineTest, VarianceEqualToTheMaximumErrorDoesNotSplit)
{
    // One raised pixel at the centre of both base triangles' hypotenuse.
    MakeHF(65, 65, [](int x, int y) { return x == 32 && y == 32 ? 2.0f : 0.0f; });
    CDeciHF deci;
    ASSERT_TRUE(deci.InitData(HF.GetHandle(), 0, false));
    Render(deci, 2.0f);
    EXPECT_EQ(F.size(), 6u);
    EXPECT_EQ(V.size(), 4u);
    Render(deci, 1.99f);
    EXPECT_GT(F.size(), 6u);
    bool peak = false;
    for (const qel::vector3f& p : V)
        peak = peak || (p.x == 32.0f && p.y == 32.0f && p.z == 2.0f);
    EXPECT_TRUE(peak);
}

TEST_F(DeciEngineTest, RoughStretchedFieldRendersTheSameTwiceWithoutCracks)
{
    const int w = 150, h = 100;
    MakeHF(w, h, DeRough, 3.0f);
    CDeciHF deci;
    ASSERT_TRUE(deci.InitData(HF.GetHandle(), 0, false));
    Render(deci, 2.0f);
    const auto v1 = V;
    const auto f1 = F;
    ASSERT_GT(f1.size(), 3u * 100u);
    Render(deci, 2.0f);
    EXPECT_EQ(F, f1);
    ASSERT_EQ(V.size(), v1.size());
    for (size_t i = 0; i < V.size(); ++i)
        EXPECT_TRUE(V[i].x == v1[i].x && V[i].y == v1[i].y && V[i].z == v1[i].z) << i;
    // Counting only gives the same numbers.
    ASSERT_TRUE(deci.RenderMesh(2.0f, nullptr, nullptr, false));
    EXPECT_EQ(deci.nVertices, int(v1.size()));
    EXPECT_EQ(deci.nFaceIndices, int(f1.size()));
    // A stretched vertex takes the height interpolated at its map position.
    for (const qel::vector3f& p : V)
    {
        float expect = 0.0f;
        ASSERT_TRUE(qmap_LinInterp(HF.GetHandle(), p.x / 3.0, p.y / 3.0, &expect));
        EXPECT_NEAR(p.z, expect, 1e-3f);
    }
}

TEST_F(DeciEngineTest, LargeOutputContinuesOnNewPagesInOrder)
{
    // 257 x 257 at full resolution: 66049 vertices and 131072 faces, so
    // both outputs span several pages.
    auto height = [](int x, int y) { return float(x * 1000 + y); };
    MakeHF(257, 257, height);
    CDeciHF deci;
    ASSERT_TRUE(deci.InitData(HF.GetHandle(), 0, false));
    Render(deci, -1.0f);
    ASSERT_EQ(V.size(), 66049u);
    ASSERT_EQ(F.size(), 3u * 131072u);
    // Every vertex carries its own grid point's height, also past the
    // first vertex page.
    for (const qel::vector3f& p : V)
        ASSERT_EQ(p.z, height(int(p.x), int(p.y)));
}

TEST_F(DeciEngineTest, RefusesWhatIsNotAHeightField)
{
    CDeciHF deci;
    EXPECT_FALSE(deci.InitData(nullptr, 0, false));
    EXPECT_TRUE(Env.HasError("CDeciHF::InitData error:\r\n - invalid handle to heightfield"));
    CqMap rgb;
    ASSERT_TRUE(rgb.Init2(8, 8, qMapType_RGB, 1.0f, false, 0, 0));
    EXPECT_FALSE(deci.InitData(rgb.GetHandle(), 0, false));
    EXPECT_TRUE(
        Env.HasError("CDeciHF::InitData error:\r\n - heightfield is initialised incorrectly (code = 3)"));
    EXPECT_FALSE(deci.IsInitialised());
}


TEST_F(DeciEngineTest, CancelInTheProgressBoxStopsInitialisationAndRender)
{
    MakeHF(200, 130, DeRough);
    m4tr::test::CancellingProgressShell<CHostShellDefaults> shell;
    InstallHostShell(&shell);
    CDeciHF deci;
    const bool initialised = deci.InitData(HF.GetHandle(), 0, true);
    InstallHostShell(nullptr);
    EXPECT_FALSE(initialised);
    EXPECT_FALSE(deci.IsInitialised());

    ASSERT_TRUE(deci.InitData(HF.GetHandle(), 0, false));
    Render(deci, 1.0f);
    const auto faces = F;
    InstallHostShell(&shell);
    const bool rendered = deci.RenderMesh(1.0f, Verts.GetHandle(), Faces.GetHandle(), true);
    InstallHostShell(nullptr);
    EXPECT_FALSE(rendered);
    // The output of the cancelled render never reaches the buffers.
    EXPECT_EQ(Ints(Faces.GetHandle()), faces);
    // Without the box the decimator still works.
    Render(deci, 1.0f);
    EXPECT_EQ(F, faces);
}
