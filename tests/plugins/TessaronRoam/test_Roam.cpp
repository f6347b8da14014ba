// The terrain tessellation against a small height source: patch grid
// limits, variance trees, crack-free meshes within and across patches, the
// map edge, visibility, the pool running dry, brute-force neighbours and
// the frame variance controller.
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CtRoamMesh.h"

namespace
{
// A view whose answers are plain public fields. They are looked up at each call, so a test can
// change the threshold, the camera or the visibility rule between two frames without setting the
// view again.
class TestView : public IRoamView
{
  public:
    int GetPatchSize() const override { return PatchSize; }
    bool GetOptimiseForView() const override { return Optimise; }
    float GetFrameVariance() const override { return FrameVariance; }
    double GetFarDistance() const override { return Far; }
    void GetCameraPosition(double& x, double& y, double& z) const override
    {
        x = CamX;
        y = CamY;
        z = CamZ;
    }
    double GetViewConeAngle() const override { return 0.5; }
    // Passes on x and y alone. Height, radius and near distance are dropped, so a test's rule
    // decides by map position, and any nearness that still makes a patch visible comes from the
    // mesh code itself.
    bool IsInView(double x, double y, double, double, double) const override { return InView(x, y); }

    int PatchSize = 16;
    bool Optimise = false;
    float FrameVariance = 0.0f;
    double Far = 0.0; // no far limit
    double CamX = 0.0, CamY = 0.0, CamZ = 100.0;
    std::function<bool(double, double)> InView = [](double, double) { return true; };
};

struct Triangle
{
    CtRoamPoint l, r, a;
};

// A mesh over a height function that records what the tessellation does: triangles go to Drawn,
// brute-force patches to BruteForced and reports to Errors. A small pool can be passed to make it
// run dry.
class TestMesh : public CtRoamMesh
{
  public:
    TestMesh(int w, int h, std::size_t pool = kPoolSize) : CtRoamMesh(pool), W(w), H(h)
    {
        // View is already constructed when the constructor body runs, so its address can be handed
        // over here. It would be too early in the base class initialiser.
        SetRoamView(&View);
    }
    int GetMapWidth() const override { return W; }
    int GetMapHeight() const override { return H; }
    bool GetAltitude(int x, int y, float& altitude) override
    {
        // Failed reads count too, so Reads measures how often the mesh asks and not how often it
        // gets an answer.
        ++Reads;
        if (x < 0 || y < 0 || x >= W || y >= H)
            return false;
        altitude = Height(x, y);
        return true;
    }
    // As the surfaces do: a triangle wholly beyond the map is not drawn.
    int RenderTriangle(CtRoamPoint l, CtRoamPoint r, CtRoamPoint a) override
    {
        // The two axes are tested apart, and all three corners must be past the same limit. With W
        // = 65, corners at x = 65, 65 and 128 are dropped, while 64, 128 and 128 are kept because
        // one corner still touches the map.
        if ((l.x >= W && r.x >= W && a.x >= W) || (l.y >= H && r.y >= H && a.y >= H))
            return 0;
        Drawn.push_back({l, r, a});
        return 0;
    }
    bool PatchRenderBegin(int, int, CtRoamPatch*) override { return true; }
    bool PatchRenderEnd(CtRoamPatch*) override { return true; }
    bool PatchRenderBruteForce(int column, int row, CtRoamPatch*) override
    {
        // A brute-force patch leaves its position here and adds nothing to Drawn, so vertices
        // found in Drawn come from tessellated patches.
        BruteForced.emplace_back(column, row);
        return true;
    }
    void ReportRoamError(const std::string& text) override { Errors.push_back(text); }

    // Reset, tessellate and draw every visible patch.
    bool Frame()
    {
        // RoamInit must have succeeded before, since RoamReset fails on an empty patch grid. Drawn
        // is cleared so that it holds one frame; BruteForced and Errors keep growing across
        // frames.
        Drawn.clear();
        // The reset comes first because it returns the last frame's triangles to the pool and
        // settles which patches are visible. Tessellating without it would go on from the old
        // triangles.
        if (!RoamReset(nullptr) || !RoamTessellate())
            return false;
        for (int row = 0; row < PatchRows(); ++row)
            for (int col = 0; col < PatchColumns(); ++col)
                if (GetPatch(col, row)->IsVisible() && !GetPatch(col, row)->Render())
                    return false;
        return true;
    }

    int W, H;
    TestView View;
    std::function<float(int, int)> Height = [](int, int) { return 0.0f; };
    std::vector<Triangle> Drawn;
    std::vector<std::pair<int, int>> BruteForced;
    std::vector<std::string> Errors;
    long Reads = 0;
};

// Bumpy ground that makes every triangle worth splitting.
float Bumpy(int x, int y)
{
    // Whole numbers from 0 to 14, the same on each run. At (1,1) the terms are 20 % 11 = 9 and 1 %
    // 5 = 1, which gives 10.
    return static_cast<float>((x * 7 + y * 13) % 11) + static_cast<float>((x * y) % 5);
}

// A vertex lying inside another triangle's edge is a crack (a T-junction).
std::vector<std::string> Cracks(const std::vector<Triangle>& tris)
{
    // All corners are gathered first, since the triangle that puts a vertex on another one's edge
    // may come later in the list.
    std::set<std::pair<int, int>> vertices;
    for (const Triangle& t : tris)
        for (const CtRoamPoint& p : {t.l, t.r, t.a})
            vertices.insert({p.x, p.y});
    std::vector<std::string> cracks;
    for (const Triangle& t : tris)
    {
        const CtRoamPoint corners[3] = {t.l, t.r, t.a};
        for (int e = 0; e < 3; ++e)
        {
            const CtRoamPoint p = corners[e], q = corners[(e + 1) % 3];
            // The greatest common divisor tells how many equal whole-pixel steps the edge has.
            // From (0,0) to (8,8) it is 8, so k runs over the seven points (1,1) to (7,7). The
            // corners are left out, and an edge one step long has nothing to check.
            const int g = std::gcd(std::abs(q.x - p.x), std::abs(q.y - p.y));
            for (int k = 1; k < g; ++k)
            {
                const int x = p.x + (q.x - p.x) / g * k, y = p.y + (q.y - p.y) / g * k;
                if (vertices.count({x, y}))
                    cracks.push_back(std::to_string(x) + "," + std::to_string(y));
            }
        }
    }
    return cracks;
}

long TwiceArea(const std::vector<Triangle>& tris)
{
    // The cross product gives twice the area, which stays a whole number. The absolute value is
    // taken per triangle, so differing winding cannot cancel out. A right triangle with legs of 16
    // adds 256.
    long sum = 0;
    for (const Triangle& t : tris)
        sum += std::labs(static_cast<long>(t.r.x - t.l.x) * (t.a.y - t.l.y) -
                         static_cast<long>(t.a.x - t.l.x) * (t.r.y - t.l.y));
    return sum;
}

TEST(RoamGrid, PatchSizeLimitsAndTheGridOverTheMap)
{
    // 7 and 257 lie just outside the accepted range, 8 and 256 on its ends. A map 65 wide with
    // patches of 64 needs a second column for its last pixel, so the count is rounded up.
    const struct
    {
        int Width, PatchSize;
        bool Accepted;
        int Columns;
    } cases[] = {
        {64, 7, false, 0}, {64, 257, false, 0}, {64, 8, true, 8}, {256, 256, true, 1}, {65, 64, true, 2}};
    for (const auto& c : cases)
    {
        TestMesh mesh(c.Width, 64);
        mesh.View.PatchSize = c.PatchSize;
        EXPECT_EQ(mesh.RoamAllocatePatches(nullptr), c.Accepted) << c.PatchSize;
        if (!c.Accepted)
        {
            ASSERT_EQ(mesh.Errors.size(), 1u);
            EXPECT_EQ(mesh.Errors[0],
                      "CtHeightfield::RoamAllocatePatches error:\r\n - invalid patch size (8->256)");
            continue;
        }
        EXPECT_EQ(mesh.PatchColumns(), c.Columns);
        // The last column starts inside the map and the next index yields null. For the 65-wide
        // map that is column 1 at x = 64, with column 2 refused.
        EXPECT_EQ(mesh.GetPatch(c.Columns - 1, 0)->X0(), (c.Columns - 1) * c.PatchSize);
        EXPECT_EQ(mesh.GetPatch(c.Columns, 0), nullptr);
        EXPECT_FALSE(mesh.RoamAllocatePatches(nullptr)) << "a second allocation is refused";
    }
    TestMesh empty(0, 10);
    // RoamInit fails in its allocation step, which is the first report. No patches exist after
    // that, so the reset fails with a report of its own, found at the back of the list.
    EXPECT_FALSE(empty.RoamInit(nullptr));
    EXPECT_EQ(empty.Errors[0], "CtHeightfield::RoamAllocatePatches error:\r\n - invalid map size");
    EXPECT_FALSE(empty.RoamReset(nullptr));
    EXPECT_EQ(empty.Errors.back(), "CtHeightfield::RoamReset error:\r\n - Roam array is empty");
}

TEST(RoamGrid, CancelledProgressFailsWithoutAReport)
{
    struct Cancel : IRoamProgress
    {
        void SetTitle(const std::string& t) override { Title = t; }
        // Returning false asks the allocation to stop. Positions 0 and 1 pass and 2 cancels. The
        // call then fails like an error would, so the empty error list is what tells a cancel from
        // a fault.
        bool SetPos(std::size_t pos, std::size_t) override { return pos < 2; }
        std::string Title;
    } cancel;
    TestMesh mesh(64, 64);
    EXPECT_FALSE(mesh.RoamAllocatePatches(&cancel));
    EXPECT_EQ(cancel.Title, "Allocating ROAM patches");
    EXPECT_TRUE(mesh.Errors.empty());
}

TEST(RoamVariance, TreesHoldTheLargestMidpointErrorBelowEachNode)
{
    // One bump in the middle of an 8-pixel patch: both roots split across it.
    TestMesh mesh(9, 9);
    // The map is 9 pixels wide so that the far corners of the 8-pixel patch, at coordinate 8, can
    // still be read.
    mesh.View.PatchSize = 8;
    mesh.Height = [](int x, int y) { return x == 4 && y == 4 ? 10.0f : 0.0f; };
    ASSERT_TRUE(mesh.RoamInit(nullptr));
    CtRoamPatch* patch = mesh.GetPatch(0, 0);
    ASSERT_TRUE(patch->HasVariance());
    EXPECT_FALSE(patch->IsVarianceDirty());
    // Index 1 is the root. Its long edge runs from (0,8) to (8,0), both at height 0, and the
    // midpoint (4,4) is at 10, so the error is 10. That is larger than the 5 found below it, and a
    // node keeps the larger of its own error and those of its children.
    EXPECT_FLOAT_EQ(patch->LeftVariance()[1], 10.0f);
    EXPECT_FLOAT_EQ(patch->RightVariance()[1], 10.0f);
    // Node 2 of the left tree is (A, L, C) = ((0,0), (0,8), (4,4)): its
    // midpoint (0,4) lies on flat ground between 0 and 0, but its child
    // (C, A, (0,4)) has the midpoint (2,2) between 10 and 0.
    EXPECT_FLOAT_EQ(patch->LeftVariance()[2], 5.0f);
    // A midpoint outside the map gives 0 and stores nothing.
    TestMesh edge(5, 5);
    // The pixels run from 0 to 4 while the patch spans 0 to 8, so some midpoints have no height to
    // read. RoamInit must succeed all the same.
    edge.View.PatchSize = 8;
    edge.Height = Bumpy;
    ASSERT_TRUE(edge.RoamInit(nullptr));
    EXPECT_FLOAT_EQ(edge.GetPatch(0, 0)->LeftVariance()[511], 0.0f);
}

TEST(RoamTessellation, FlatGroundStaysTwoTrianglesAndBumpsRefineWithoutCracks)
{
    TestMesh flat(64, 64);
    ASSERT_TRUE(flat.RoamInit(nullptr));
    ASSERT_TRUE(flat.Frame());
    // The default threshold is 0 and the error of flat ground is also 0, so an error equal to the
    // threshold does not split. The 64 x 64 map has 4 x 4 patches of 16.
    EXPECT_EQ(flat.Drawn.size(), 2u * 16u) << "two roots per patch";

    TestMesh bumpy(64, 64);
    bumpy.Height = Bumpy;
    bumpy.View.FrameVariance = 3.0f;
    ASSERT_TRUE(bumpy.RoamInit(nullptr));
    ASSERT_TRUE(bumpy.Frame()) << ::testing::PrintToString(bumpy.Errors);
    EXPECT_GT(bumpy.Drawn.size(), 2u * 16u);
    EXPECT_EQ(TwiceArea(bumpy.Drawn), 2L * 64 * 64) << "the patches are covered exactly once";
    EXPECT_EQ(Cracks(bumpy.Drawn), std::vector<std::string>{});
    // A lower threshold refines further.
    const std::size_t coarse = bumpy.Drawn.size();
    // Only the threshold changes. Frame resets before it tessellates, so the finer mesh grows
    // again from the roots and is not a refinement of the coarse one.
    bumpy.View.FrameVariance = 0.0f;
    ASSERT_TRUE(bumpy.Frame());
    EXPECT_GT(bumpy.Drawn.size(), coarse);
    EXPECT_EQ(Cracks(bumpy.Drawn), std::vector<std::string>{});
}

// Every leaf edge inside the map is shared by exactly two leaves, on random
// ground, for several patch sizes and a map that is no multiple of them.
TEST(RoamTessellation, EveryInnerEdgeIsSharedOnRandomGround)
{
    // Twelve meshes in all. The width of 100 is a multiple of none of the patch sizes, and the
    // height of 80 is a multiple of 8 and 16 only, so partly filled patches at the map edge are
    // covered as well.
    for (const int patchSize : {8, 16, 32, 64})
        for (const unsigned seed : {1u, 7u, 12345u})
        {
            TestMesh mesh(100, 80);
            unsigned state = seed;
            std::vector<float> heights(100 * 80);
            for (float& h : heights)
            {
                // Unsigned arithmetic wraps by definition, so a seed gives the same heights on
                // each run and the seed in a failure message is enough to repeat it. The upper
                // bits are used because the low bits of such a generator repeat quickly. Heights
                // run from 0 to 63.
                state = state * 1103515245u + 12345u;
                h = static_cast<float>((state >> 16) % 64);
            }
            mesh.Height = [&heights](int x, int y) { return heights[static_cast<std::size_t>(y) * 100 + x]; };
            mesh.View.PatchSize = patchSize;
            mesh.View.Optimise = true;
            // Far enough to keep the whole map in reach of the camera. A patch that was not drawn
            // would leave the edges along its border with one triangle and spoil the count.
            mesh.View.Far = 300.0;
            mesh.View.CamX = 30.0;
            mesh.View.CamY = 20.0;
            mesh.View.FrameVariance = 2.0f;
            ASSERT_TRUE(mesh.RoamInit(nullptr));
            ASSERT_TRUE(mesh.Frame()) << ::testing::PrintToString(mesh.Errors);
            std::map<std::pair<std::pair<int, int>, std::pair<int, int>>, int> edges;
            for (const Triangle& t : mesh.Drawn)
            {
                const CtRoamPoint c[3] = {t.l, t.r, t.a};
                for (int e = 0; e < 3; ++e)
                {
                    std::pair<int, int> p{c[e].x, c[e].y}, q{c[(e + 1) % 3].x, c[(e + 1) % 3].y};
                    // Neighbouring triangles may run along a shared edge in opposite directions.
                    // Sorting the ends gives both the same key: (16,0) to (0,0) is counted as
                    // (0,0) to (16,0).
                    if (q < p)
                        std::swap(p, q);
                    ++edges[{p, q}];
                }
            }
            int unmatched = 0;
            for (const auto& [edge, count] : edges)
            {
                // An edge with an end on or past the map border is skipped, because the triangle
                // on its other side may not exist or may not be drawn. Between inner points, a
                // count of 1 means a gap or a T-junction and more than 2 means an overlap.
                const auto inside = [](std::pair<int, int> v)
                { return v.first > 0 && v.first < 99 && v.second > 0 && v.second < 79; };
                if (inside(edge.first) && inside(edge.second) && count != 2)
                    ++unmatched;
            }
            EXPECT_EQ(unmatched, 0) << "patch size " << patchSize << ", seed " << seed;
            EXPECT_EQ(Cracks(mesh.Drawn), std::vector<std::string>{}) << "patch size " << patchSize;
        }
}

TEST(RoamTessellation, SplitsCrossIntoNeighbourPatchesEvenWhenTheyAreOutOfView)
{
    // A ridge along the border between two patches; the right one is out of view.
    TestMesh mesh(32, 16);
    mesh.Height = [](int x, int) { return x == 15 || x == 16 ? 50.0f : 0.0f; };
    mesh.View.InView = [](double x, double) { return x < 16; };
    mesh.View.CamX = -1000.0; // far enough that the near test does not apply
    ASSERT_TRUE(mesh.RoamInit(nullptr));
    ASSERT_TRUE(mesh.GetPatch(0, 0)->IsVisible());
    ASSERT_FALSE(mesh.GetPatch(1, 0)->IsVisible());
    // RoamInit has already settled visibility, as the two checks above show, so the tessellation
    // can run without another reset.
    ASSERT_TRUE(mesh.RoamTessellate());
    // The right patch is out of view, so its root is not refined for its own sake. It splits
    // because a triangle along the border in the left patch cannot split alone without leaving a
    // crack.
    EXPECT_NE(mesh.GetPatch(1, 0)->LeftRoot().LeftChild, nullptr)
        << "the neighbour across the border split too";
}

TEST(RoamTessellation, TrianglesBeyondTheMapEdgeStayWholeAndStraddlingOnesSplit)
{
    TestMesh mesh(65, 64);
    // The second column spans x = 64 to 128, of which only x = 64 is on the map. The ground is
    // flat, so splits here come from the map edge and not from height errors.
    mesh.View.PatchSize = 64;
    ASSERT_TRUE(mesh.RoamInit(nullptr));
    ASSERT_EQ(mesh.PatchColumns(), 2);
    ASSERT_TRUE(mesh.Frame());
    for (const Triangle& t : mesh.Drawn)
    {
        EXPECT_FALSE(t.l.x >= 65 && t.r.x >= 65 && t.a.x >= 65)
            << "a triangle wholly beyond the map was drawn";
        if (t.l.x > 64 || t.r.x > 64 || t.a.x > 64)
        {
            // The last pixel is at 64, so 65 is one step past it. A triangle reaching from the map
            // to x = 128 would be mostly off the map and has to be split until what is drawn ends
            // within that one step.
            for (const CtRoamPoint& p : {t.l, t.r, t.a})
                EXPECT_LE(p.x, 65) << "no drawn corner lies beyond x = 65";
        }
    }
    EXPECT_EQ(Cracks(mesh.Drawn), std::vector<std::string>{});
}

TEST(RoamVisibility, NearPatchesAreAlwaysSeenFarOnesNeverAndSamplesAreReadOnce)
{
    TestMesh mesh(64, 64);
    mesh.View.InView = [](double, double) { return false; };
    // Twice the patch size is 32. Measured on the map from (8,8), the centre of patch (1,1) is
    // about 22.6 away and counts as near, while (2,2) at about 45.3 and (3,3) at about 67.9 do
    // not.
    mesh.View.Far = 40.0;
    mesh.View.CamX = 8.0;
    mesh.View.CamY = 8.0;
    ASSERT_TRUE(mesh.RoamInit(nullptr));
    EXPECT_TRUE(mesh.GetPatch(0, 0)->IsVisible()) << "centre within twice the patch size";
    EXPECT_TRUE(mesh.GetPatch(1, 1)->IsVisible());
    EXPECT_FALSE(mesh.GetPatch(2, 2)->IsVisible()) << "neither near nor in view";
    EXPECT_FALSE(mesh.GetPatch(3, 3)->IsVisible()) << "beyond the far distance";
    // The weight is the far distance divided by the distance to the camera. The camera stands 100
    // above the centre of this patch, (8,8), so it is 40 / 100 = 0.4.
    EXPECT_NEAR(mesh.GetPatch(0, 0)->DistanceWeight(), 40.0 / 100.0, 1e-9);
    const long reads = mesh.Reads;
    ASSERT_TRUE(mesh.RoamReset(nullptr));
    EXPECT_EQ(mesh.Reads, reads) << "samples and clean variances are not read again";
    // A patch none of whose samples can be read fails the reset.
    TestMesh broken(64, 64);
    broken.View.CamX = -1000.0;
    // Only the patches are allocated here. RoamInit would read and keep the samples while reading
    // still works, and the later reset would then have no need to ask for them. The distant camera
    // keeps the near test from accepting a patch before its samples matter.
    ASSERT_TRUE(broken.RoamAllocatePatches(nullptr));
    broken.Height = Bumpy;
    broken.W = 0; // every read now fails
    EXPECT_FALSE(broken.RoamReset(nullptr));
    ASSERT_GE(broken.Errors.size(), 1u);
    // rfind with position 0 is a test for a prefix, so the details that follow in the message are
    // left open.
    EXPECT_EQ(
        broken.Errors[0].rfind("CtRoamPatch::TestVisible error:\r\n - cannot get edge pixels for patch", 0),
        0u);
}

TEST(RoamVisibility, DistanceWeightsSplittingOnlyWhenOptimisingForView)
{
    const auto count = [](bool optimise, double camX)
    {
        TestMesh mesh(64, 64);
        mesh.Height = Bumpy;
        mesh.View.Optimise = optimise;
        mesh.View.FrameVariance = 2.0f;
        mesh.View.Far = 1000.0; // every patch stays within reach
        mesh.View.CamX = camX;
        EXPECT_TRUE(mesh.RoamInit(nullptr));
        EXPECT_TRUE(mesh.Frame());
        return mesh.Drawn.size();
    };
    // With optimising off, moving the camera away must not change the mesh. With it on, the weight
    // of the corner patch falls from roughly 10 to roughly 2 as the camera moves 500 away, so
    // fewer triangles are worth splitting.
    EXPECT_EQ(count(false, 0.0), count(false, -500.0));
    EXPECT_GT(count(true, 0.0), count(true, -500.0));
}

TEST(RoamPool, AnEmptyPoolStopsRefiningAndTheNextResetStartsAfresh)
{
    TestMesh mesh(64, 64, 64);
    mesh.Height = Bumpy;
    ASSERT_TRUE(mesh.RoamInit(nullptr));
    ASSERT_TRUE(mesh.Frame()) << ::testing::PrintToString(mesh.Errors);
    // The roots are not counted, as the zero after the next reset shows. With a threshold of 0 the
    // bumpy ground asks for far more than 64 triangles, so the pool is used to the last one.
    // Triangles that can no longer split are drawn whole, which keeps the area complete.
    EXPECT_EQ(mesh.TrianglesInUse(), 64u);
    EXPECT_TRUE(mesh.Errors.empty()) << "running dry is silent";
    EXPECT_EQ(TwiceArea(mesh.Drawn), 2L * 64 * 64) << "every patch still draws whole";
    ASSERT_TRUE(mesh.RoamReset(nullptr));
    EXPECT_EQ(mesh.TrianglesInUse(), 0u);
}

TEST(RoamBruteForce, NeighboursGetEdgeFlagsAndSplitDownToThePixelsAlongTheEdge)
{
    TestMesh mesh(48, 48);
    ASSERT_TRUE(mesh.RoamInit(nullptr));
    ASSERT_TRUE(mesh.RoamTessellate());
    CtRoamPatch* centre = mesh.GetPatch(1, 1);
    centre->SetBruteForce(true);
    // The flag names the neighbour's own edge that touches the centre patch. The patch at row 2
    // meets it with its low-y edge and gets NEAR_Y, and the one at row 0 meets it with its high-y
    // edge and gets FAR_Y. Columns work the same way with X.
    const struct
    {
        int Col, Row, Flag;
    } neighbours[] = {{1, 2, CtRoamPatch::ROAMFLAG_SPLIT_NEAR_Y},
                      {1, 0, CtRoamPatch::ROAMFLAG_SPLIT_FAR_Y},
                      {2, 1, CtRoamPatch::ROAMFLAG_SPLIT_NEAR_X},
                      {0, 1, CtRoamPatch::ROAMFLAG_SPLIT_FAR_X}};
    for (const auto& n : neighbours)
    {
        EXPECT_TRUE(mesh.GetPatch(n.Col, n.Row)->TestFlags(n.Flag)) << n.Col << "," << n.Row;
        EXPECT_TRUE(mesh.GetPatch(n.Col, n.Row)->IsVarianceDirty());
    }
    // The patches are rendered directly and not through Frame. The tessellation dates from before
    // SetBruteForce, so the fine edge must appear without another reset.
    mesh.Drawn.clear();
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            ASSERT_TRUE(mesh.GetPatch(col, row)->Render());
    EXPECT_EQ(mesh.BruteForced, (std::vector<std::pair<int, int>>{{1, 1}}));
    std::set<std::pair<int, int>> vertices;
    for (const Triangle& t : mesh.Drawn)
        for (const CtRoamPoint& p : {t.l, t.r, t.a})
            vertices.insert({p.x, p.y});
    // The centre patch spans 16 to 32 and leaves no triangles in Drawn, and flat ground gives no
    // reason to split. The vertices between the two corners of this edge therefore come from the
    // split flag on patch (1,2).
    for (int x = 16; x <= 32; ++x)
        EXPECT_TRUE(vertices.count({x, 32})) << "the patch below meets every pixel of the edge at x = " << x;
    centre->SetBruteForce(false);
    for (const auto& n : neighbours)
        EXPECT_FALSE(mesh.GetPatch(n.Col, n.Row)->TestFlags(n.Flag));
}

TEST(RoamVariance, TreesOfPatchesLongOutOfViewAreGivenBack)
{
    TestMesh mesh(32, 16);
    mesh.Height = Bumpy;
    bool seeRight = true;
    // seeRight is captured by reference, so flipping the variable later takes the right patch out
    // of view or brings it back.
    mesh.View.InView = [&](double x, double) { return x < 16 || seeRight; };
    mesh.View.CamX = -1000.0;
    ASSERT_TRUE(mesh.RoamInit(nullptr));
    CtRoamPatch* right = mesh.GetPatch(1, 0);
    ASSERT_TRUE(right->HasVariance());
    // A frame with the patch in view comes first, so the resets counted below start from a patch
    // that has just been seen.
    ASSERT_TRUE(mesh.Frame());
    seeRight = false;
    // Eleven resets out of view leave the trees in place, so a short turn of the camera costs no
    // rebuild. The next one frees them and marks them dirty, which is what makes a later reset in
    // view build them again.
    for (int reset = 1; reset <= 11; ++reset)
    {
        ASSERT_TRUE(mesh.RoamReset(nullptr));
        EXPECT_TRUE(right->HasVariance()) << "reset " << reset;
    }
    ASSERT_TRUE(mesh.RoamReset(nullptr));
    EXPECT_FALSE(right->HasVariance()) << "the twelfth reset out of view frees the trees";
    EXPECT_TRUE(right->IsVarianceDirty());
    seeRight = true;
    ASSERT_TRUE(mesh.RoamReset(nullptr));
    EXPECT_TRUE(right->HasVariance()) << "rebuilt when seen again";
}

TEST(RoamFrameVariance, TracksTheTargetTriangleCount)
{
    // From 1.0, twice the target raises the variance to 1.2 and no triangles at all lowers it to
    // 0.8, while 34000 against 32768, about 4% over, changes nothing. Results stay between 0.01
    // and 20 even when the given minimum is 0. In the last row the minimum lifts 5 to 6 without
    // counting as a change.
    const struct
    {
        float Variance;
        long long Drawn, Target;
        float Minimum, Expected;
        bool Changed;
    } cases[] = {
        {1.0f, 32768, 32768, 0.01f, 1.0f, false},   {1.0f, 34000, 32768, 0.01f, 1.0f, false},
        {1.0f, 65536, 32768, 0.01f, 1.2f, true},    {1.0f, 0, 32768, 0.01f, 0.8f, true},
        {0.011f, 0, 32768, 0.01f, 0.01f, true},     {0.011f, 0, 32768, 0.0f, 0.01f, true},
        {19.0f, 131072, 32768, 0.01f, 20.0f, true}, {5.0f, 32768, 32768, 6.0f, 6.0f, false},
    };
    for (const auto& c : cases)
    {
        // No variance in the table is -1, so it marks an untouched value. When the controller
        // takes a step it stores the old variance here, and the exact comparison below works
        // because the value is copied, not computed.
        float previous = -1.0f;
        RoamVarianceLimits limits;
        limits.Minimum = c.Minimum;
        EXPECT_FLOAT_EQ(Roam_UpdateFrameVariance(c.Variance, previous, c.Drawn, c.Target, limits), c.Expected)
            << c.Variance << " " << c.Drawn;
        EXPECT_EQ(previous == c.Variance, c.Changed);
    }
}
} // namespace
