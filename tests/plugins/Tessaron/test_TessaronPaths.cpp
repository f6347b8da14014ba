// Camera paths without a window: the recorder's tick counting, paths kept in
// the project's path list (recorded over, names refused), and the overlay's
// colours and pulse.
#include <cmath>
#include <string>
#include <vector>

#include "TessaronPaths.h"
#include "TessaronTestEnv.h"
#include "sdk/CqList.h"
#include "sdk/CqPointList.h"
#include "sdk/qelSDK.h"

using tessaron_test::TessaronTest;
using tessaron::CameraPose;

// A tick is charged to the pose held before it, even when that same tick finds the camera moved.
// Tick hands out the old pose with its count at the move, and Take hands out the last one at the
// stop.
TEST(TessaronPathRecorder, OnePointPerHeldPoseWithItsTicks)
{
    struct Written
    {
        double X;
        int Hold;
    };
    struct Case
    {
        const char* Name;
        std::vector<double> XPerTick; // the camera's x at each tick
        std::vector<Written> Points;  // including the one written at the stop
    };
    // In the second case the camera is at 5 on tick three, but that tick still counts for x 0,
    // which makes 3, and the two ticks left count for 5. In the third case each move closes the
    // pose before it after one tick, and the pose at 3 is left with none.
    const Case cases[] = {
        {"still for 50 ticks", std::vector<double>(50, 0.0), {{0.0, 50}}},
        {"moved at the third tick", {0, 0, 5, 5, 5}, {{0.0, 3}, {5.0, 2}}},
        {"moving every tick", {1, 2, 3}, {{0.0, 1}, {1.0, 1}, {2.0, 1}, {3.0, 0}}},
        {"stopped at once", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        tessaron::PathRecorder recorder;
        // The cases count on the default pose having x 0: the still case must find no move on its
        // first tick.
        recorder.Start(CameraPose{});
        std::vector<Written> got;
        for (double x : c.XPerTick)
        {
            CameraPose now;
            now.X = x;
            CameraPose out;
            int hold = 0;
            if (recorder.Tick(now, out, hold))
                got.push_back({out.X, hold});
        }
        CameraPose out;
        int hold = 0;
        if (recorder.Take(out, hold))
            got.push_back({out.X, hold});
        std::vector<Written> expected;
        // A last pose with no ticks is listed above with hold 0 but is not handed out: Take
        // returns false for it, as it does for a recorder stopped at once.
        for (const Written& w : c.Points)
            if (w.Hold > 0)
                expected.push_back(w);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ(got[i].X, expected[i].X) << i;
            EXPECT_EQ(got[i].Hold, expected[i].Hold) << i;
        }
    }
}

TEST(TessaronPathOverlay, ColoursCycleByEightAndThePulseStaysWithinZeroAndOne)
{
    float rgb[3];
    tessaron::PathColour(0, rgb);
    EXPECT_EQ(rgb[1], 1.0f);
    EXPECT_EQ(rgb[0], 0.0f);
    tessaron::PathColour(9, rgb);
    EXPECT_EQ(rgb[0], 1.0f) << "path 9 is red like path 1";
    EXPECT_EQ(rgb[1], 0.0f);
    tessaron::PathColour(6, rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0.0f);
    // The pulse peaks where the phase is a quarter turn (10 ticks) and
    // moves along the path one tick a frame.
    EXPECT_NEAR(tessaron::PathPulseAlpha(20, 0, 0), 1.0f, 1e-6f);
    // Ten in the second argument has the effect of twenty in the first, and the third is taken off
    // the second: 11 with 1 peaks just as 10 with 0 does.
    EXPECT_NEAR(tessaron::PathPulseAlpha(0, 10, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(tessaron::PathPulseAlpha(0, 11, 1), 1.0f, 1e-6f);
    EXPECT_NEAR(tessaron::PathPulseAlpha(0, -10, 0), 0.0f, 1e-6f);
    // At phase zero the wave is at its middle, 0.5, and the eighth power brings that down to about
    // 0.004.
    EXPECT_NEAR(tessaron::PathPulseAlpha(0, 0, 0), std::pow(0.5f, 8.0f), 1e-6f);
}

TEST_F(TessaronTest, PathsAreKeptInTheProjectRecordedOverByNameAndReadBack)
{
    CqList project;
    ASSERT_TRUE(project.Attach(qproj_GetSettingsList()));
    qelVar list = project.GetOrCreateItem(qVarID_varlist, "Tessaron.PathList");
    ASSERT_NE(list, nullptr);

    qelVar entry = tessaron::BeginPath(list, "flight");
    ASSERT_NE(entry, nullptr);
    // These values have exact binary forms, so the poses read back can be compared with == and no
    // tolerance.
    const CameraPose a{1, 2, 3, 0.5, -0.25, 2.0};
    const CameraPose b{4, 5, 6, 1.0, 0.0, 1.0};
    ASSERT_TRUE(tessaron::AppendPathPoint(entry, a, 7));
    ASSERT_TRUE(tessaron::AppendPathPoint(entry, b, 1));
    CqPointList points;
    ASSERT_TRUE(points.Attach(entry));
    EXPECT_EQ(points.GetFlags(), tessaron::kPathListFlags);
    // The same object is attached again further down, so it lets go of this list first.
    points.Detach();
    CameraPose read;
    int hold = 0, count = 0;
    ASSERT_TRUE(tessaron::ReadPathPoint(entry, 0, read, hold, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(hold, 7);
    EXPECT_TRUE(read == a);
    ASSERT_TRUE(tessaron::ReadPathPoint(entry, 1, read, hold, count));
    EXPECT_TRUE(read == b);
    // Valid indices run from 0 to count - 1, so 2 is refused for a path of two points.
    EXPECT_FALSE(tessaron::ReadPathPoint(entry, 2, read, hold, count));

    // Recording under the same name starts that path again.
    ASSERT_NE(tessaron::BeginPath(list, "other"), nullptr);
    qelVar again = tessaron::BeginPath(list, "flight");
    // The same variable comes back emptied, not replaced, so the path keeps its place: "flight"
    // still stands before "other" in the names below.
    ASSERT_EQ(again, entry);
    ASSERT_TRUE(points.Attach(again));
    EXPECT_EQ(points.nPoints(), 0);
    points.Detach();
    EXPECT_EQ(tessaron::PathNames(list), (std::vector<std::string>{"flight", "other"}));

    // A '.' would make the name a path of nested lists.
    for (const char* bad : {"", "a.b", "."})
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(tessaron::BeginPath(list, bad), nullptr);
    }
    EXPECT_TRUE(ErrorContains("CTessaronWnd::PathCapStart error:\r\n - invalid path name"));
    EXPECT_EQ(tessaron::PathNames(list).size(), 2u);
    // "a.b" has to be refused before its first part is made into a list.
    EXPECT_EQ(qlist_GetItemA(list, "a"), nullptr);
}
