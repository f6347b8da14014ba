// The arithmetic of the RAM chart and the CPU throttle window: grid
// periods, the self-adjusting scale, byte texts, the property values and the
// throttle's feedback loop.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ui/frame/UtilityWindowRules.h"

namespace
{
// Steps the scale until it stops moving; the scales it passed through.
std::vector<int64_t> UtwScaleSteps(int64_t& scale, int64_t& step, int64_t maxSample, int limit = 100)
{
    std::vector<int64_t> seen;
    for (int i = 0; i < limit; ++i)
    {
        RamChart_StepScale(scale, step, maxSample);
        seen.push_back(scale);
        if (step == 0)
            break;
    }
    return seen;
}
} // namespace

TEST(RamChartRules, GridLinesFallOnWholeSecondsTensOfSecondsOrMinutes)
{
    const struct
    {
        int RefreshMs;
        int Samples;
    } cases[] = {{100, 10},   {200, 50}, {1000, 10}, {5000, 12},
                 {20000, 10}, {1999, 5}, {2000, 30}, {10000, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(RamChart_GridPeriod(c.RefreshMs), c.Samples) << c.RefreshMs << " ms";
}

TEST(RamChartRules, ScaleClimbsByAThirdOfTheGapAndSettlesExactlyOnTheTarget)
{
    int64_t scale = 0;
    int64_t step = 0;
    // 1.1 x 3000 = 3300: three steps of 1100.
    EXPECT_EQ(UtwScaleSteps(scale, step, 3000), (std::vector<int64_t>{1100, 2200, 3300}));
    EXPECT_EQ(step, 0);
    // A drop to 1000 (target 1100) shrinks by a tenth of the gap per sample.
    const std::vector<int64_t> down = UtwScaleSteps(scale, step, 1000);
    ASSERT_EQ(down.size(), 10u);
    EXPECT_EQ(down[0], 3300 - 220);
    EXPECT_EQ(down[1], 3300 - 440);
    EXPECT_EQ(down.back(), 1100);
    EXPECT_EQ(step, 0);
    // A further rise while climbing takes the larger step.
    scale = 0;
    step = 0;
    RamChart_StepScale(scale, step, 3000); // step 1100
    RamChart_StepScale(scale, step, 30000);
    EXPECT_EQ(step, (33000 - 1100) / 3);
}

TEST(RamChartRules, GapsTooSmallForAStepStillSettle)
{
    // 1.1 x 2 = 2 and 1.1 x 1 = 1: gaps of 1 and 2 bytes give no third.
    for (const int64_t target : {1, 2, 5})
    {
        int64_t scale = 0;
        int64_t step = 0;
        const auto seen = UtwScaleSteps(scale, step, target);
        EXPECT_EQ(scale, static_cast<int64_t>(target * 1.1)) << target;
        EXPECT_EQ(step, 0) << target;
        EXPECT_LE(seen.size(), 5u) << target;
    }
    int64_t scale = 12;
    int64_t step = 0;
    UtwScaleSteps(scale, step, 5); // down by 7: a tenth is 0
    EXPECT_EQ(scale, 5);
    EXPECT_EQ(step, 0);
}

TEST(RamChartRules, ByteTextsOfTheAxisAndTheList)
{
    const struct
    {
        double Bytes;
        const char* Axis;
        const char* List;
    } cases[] = {
        {0, "0B", "0B"},
        {512, "512B", "512B"},
        {1536, "1.5kB", "1.5kB"},
        {2048, "2kB", "2.0kB"},
        {3.0 * 1048576, "3MB", "3.0MB"},
        {1.5 * 1048576, "1.5MB", "1.5MB"},
        {1073741824.0, "1GB", "1.00GB"},
        {1.5 * 1073741824.0, "1.5GB", "1.50GB"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(RamChart_AxisText(c.Bytes), c.Axis) << c.Bytes;
        EXPECT_EQ(RamChart_ListText(static_cast<int64_t>(c.Bytes)), c.List) << c.Bytes;
    }
    // Grid lines a quarter of the largest power of two below the scale.
    EXPECT_EQ(RamChart_HGridStep(0), 0.0);
    EXPECT_EQ(RamChart_HGridStep(8192), 2048.0);
    EXPECT_EQ(RamChart_HGridStep(8191), 1024.0);
}

TEST(RamChartRules, PropertyValuesShowADashWhileNoMapIsInMemory)
{
    CRamFigures f;
    f.ProcLoad = 7;
    f.SysLoad = 42;
    f.WorkingSet = 1536;
    f.AvailPhys = -1; // a failed figure is listed as it came
    const auto none = RamChart_PropertyValues(f, 0);
    ASSERT_EQ(none.size(), RamChart_PropertyNames().size());
    EXPECT_EQ(none[0], "7%");
    EXPECT_EQ(none[1], "42%");
    EXPECT_EQ(none[2], "Hold");
    EXPECT_EQ(none[3], "-");
    EXPECT_EQ(none[4], "-");
    EXPECT_EQ(none[5], "0.0%");
    EXPECT_EQ(none[6], "1.5kB");
    EXPECT_EQ(none[7], "-1B");

    f.RamMaps = 3 * 1024;
    f.PagedMaps = 1024;
    const auto some = RamChart_PropertyValues(f, -1);
    EXPECT_EQ(some[2], "Purge");
    EXPECT_EQ(some[3], "3.0kB");
    EXPECT_EQ(some[4], "1.0kB");
    EXPECT_EQ(some[5], "25.0%");
    EXPECT_EQ(RamChart_PropertyValues(f, 1)[2], "Expand");
}

TEST(RamChartRules, HistoriesShiftNewestFirstAndOnlyMapsAndWorkingSetSetTheScale)
{
    CRamChartData data;
    data.TakeSample(CRamFigures{}, 200);
    EXPECT_EQ(data.SampleCount(), 0) << "nothing is sampled while stopped";
    data.Start();
    for (int i = 1; i <= 3; ++i)
    {
        CRamFigures f;
        f.RamMaps = i;
        f.WorkingSet = 10 * i;
        f.AvailPhys = 1000000000; // huge, but not counted for the scale
        data.TakeSample(f, 200);
    }
    EXPECT_EQ(data.SampleCount(), 3);
    EXPECT_EQ(data.Sample(CRamChartData::RAM_MAPS, 0), 3);
    EXPECT_EQ(data.Sample(CRamChartData::RAM_MAPS, 2), 1);
    EXPECT_EQ(data.Sample(CRamChartData::WORKING_SET, 1), 20);
    EXPECT_EQ(data.TickCounter(), 3);
    EXPECT_EQ(data.GridPeriod(), 50);
    EXPECT_LE(data.Scale(), 33);
    for (int i = 0; i < CRamChartData::kCapacity + 5; ++i)
        data.TakeSample(CRamFigures{}, 200);
    EXPECT_EQ(data.SampleCount(), CRamChartData::kCapacity);
    // The scale and tick carry over to the next showing; the history does not.
    const int tick = data.TickCounter();
    data.Stop();
    data.Start();
    EXPECT_EQ(data.SampleCount(), 0);
    EXPECT_EQ(data.TickCounter(), tick);
}

TEST(CpuThrottleRules, FullLoadDoublesTheDelayUpTo200ForAnyTargetBelowFullLoad)
{
    for (const int target : {1, 50, 97})
    {
        CCpuThrottleControl control;
        control.Set = target;
        std::vector<int> delays;
        for (int i = 0; i < 8; ++i)
        {
            control.Adjust(100, true);
            delays.push_back(control.Delay);
            EXPECT_EQ(control.Period, 1) << target;
        }
        EXPECT_EQ(delays, (std::vector<int>{4, 10, 21, 43, 87, 175, 200, 200})) << "target " << target;
    }
}

TEST(CpuThrottleRules, NoThrottlingAtFullTargetOrWithoutACalculation)
{
    const struct
    {
        int Set;
        bool Busy;
        int Delay;
        int Period;
    } cases[] = {
        {100, true, 0, 1}, // the slider at the top
        {30, false, 0, 1}, // no calculation
        {0, false, 0, 1},
        {0, true, 200, 3}, // a target of 0 % sleeps the longest, the period kept
    };
    for (const auto& c : cases)
    {
        CCpuThrottleControl control;
        control.Set = c.Set;
        control.Delay = 50;
        control.Period = 3;
        control.Adjust(100, c.Busy);
        EXPECT_EQ(control.Delay, c.Delay) << c.Set << " " << c.Busy;
        EXPECT_EQ(control.Period, c.Period) << c.Set << " " << c.Busy;
    }
}

TEST(CpuThrottleRules, TenReadingsMakeOneAverageAndFailedReadingsCountAsZero)
{
    CCpuThrottleControl control;
    control.Set = 50;
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(control.AddReading(i < 5 ? 100 : -1, true));
    EXPECT_EQ(control.Delay, 0) << "nothing before the tenth reading";
    EXPECT_TRUE(control.AddReading(99, true));
    EXPECT_EQ(control.CPU, (5 * 100 + 99) / 10); // 59
    // A load above the target raises the delay from 0.
    EXPECT_GT(control.Delay, 0);
    // A load of 0 drops it back.
    for (int i = 0; i < 10; ++i)
        control.AddReading(0, true);
    EXPECT_EQ(control.CPU, 0);
    EXPECT_EQ(control.Delay, 0);
    EXPECT_EQ(control.Period, 1);
}
