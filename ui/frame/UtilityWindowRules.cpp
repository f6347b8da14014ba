/*
 * Does the arithmetic behind a RAM chart and a processor throttle. For the chart, Start creates
 * the histories, TakeSample shifts them, adds the new figures and moves the vertical scale through
 * RamChart_StepScale, and Stop frees them; free functions turn scales and byte counts into grid
 * steps and texts. For the throttle, AddReading collects loads and calls Adjust once per ten,
 * which steers Delay and Period. The two halves share no state.
 */
#include "ui/frame/UtilityWindowRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
std::string Printf(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

constexpr double kKiB = 1024.0;
constexpr double kMiB = 1048576.0;
constexpr double kGiB = 1073741824.0;
} // namespace

// A zero or negative period is answered first, so nothing divides by zero. In the bands, 100 ms
// gives 10, 500 ms gives 20 and 5000 ms gives 12.
int RamChart_GridPeriod(int refreshMs)
{
    if (refreshMs <= 0)
        return 10;
    if (refreshMs < 200)
        return 1000 / refreshMs;
    if (refreshMs < 2000)
        return 10000 / refreshMs;
    if (refreshMs >= 10000)
        return 10;
    return 60000 / refreshMs;
}

// From scale 0 and step 0 with a largest sample of 1000, the target is 1100 and the step 366: the
// scale goes 366, 732, 1098 and then settles at 1100 with step 0. A gap in the other direction
// replaces the running step at once.
void RamChart_StepScale(int64_t& scale, int64_t& step, int64_t maxSample)
{
    const int64_t target = static_cast<int64_t>(static_cast<double>(std::max<int64_t>(maxSample, 0)) * 1.1);
    const int64_t gap = target - scale;
    if (gap > 0 && gap > 3 * step)
        step = gap / 3;
    else if (gap < 0 && gap < 10 * step)
        step = gap / 10;
    // A gap smaller than three (or ten) bytes gives no step: close it now.
    if (step == 0 && gap != 0)
        step = gap;
    if (step == 0)
        return;
    scale += step;
    if ((step > 0 && scale >= target) || (step < 0 && scale <= target))
    {
        scale = target;
        step = 0;
    }
}

double RamChart_HGridStep(int64_t scale)
{
    if (scale < 1)
        return 0.0;
    // The scale is at least 1 here, so the logarithm is not negative and the cast rounds down:
    // 1000 gives 9, less 2 is 7, a step of 128.
    const int exponent = static_cast<int>(std::log(static_cast<double>(scale)) / std::log(2.0)) - 2;
    return std::ldexp(1.0, exponent);
}

std::string RamChart_AxisText(double bytes)
{
    const auto scaled = [](double value, const char* whole, const char* tenths)
    { return Printf(value == std::floor(value) ? whole : tenths, value); };
    if (bytes < kKiB)
        return Printf("%.0fB", bytes);
    if (bytes < kMiB)
        return scaled(bytes / kKiB, "%.0fkB", "%.1fkB");
    if (bytes < kGiB)
        return scaled(bytes / kMiB, "%.0fMB", "%.1fMB");
    return scaled(bytes / kGiB, "%.0fGB", "%.1fGB");
}

std::string RamChart_ListText(int64_t bytes)
{
    const double value = static_cast<double>(bytes);
    if (value < kKiB)
        return Printf("%.0fB", value);
    if (value < kMiB)
        return Printf("%.1fkB", value / kKiB);
    if (value < kGiB)
        return Printf("%.1fMB", value / kMiB);
    return Printf("%.2fGB", value / kGiB);
}

void CRamChartData::Start()
{
    m_History.assign(SERIES_COUNT, {});
    for (auto& series : m_History)
        series.fill(0);
    m_Count = 0;
}

void CRamChartData::Stop()
{
    m_History.clear();
    m_History.shrink_to_fit();
}

void CRamChartData::TakeSample(const CRamFigures& figures, int refreshMs)
{
    if (m_History.empty() || refreshMs <= 0)
        return;
    m_GridPeriod = RamChart_GridPeriod(refreshMs);
    // Copying from the back keeps the overlapping elements intact; the oldest value drops out and
    // slot 0 is free for the new one.
    for (auto& series : m_History)
        std::copy_backward(series.begin(), series.end() - 1, series.end());
    m_History[RAM_MAPS][0] = figures.RamMaps;
    m_History[PAGED_MAPS][0] = figures.PagedMaps;
    m_History[WORKING_SET][0] = figures.WorkingSet;
    m_History[AVAIL_PHYS][0] = figures.AvailPhys;
    m_Current = figures;
    m_Count = std::min(m_Count + 1, kCapacity);
    // Tests for at least, not equal: a longer refresh period can shrink the grid period below the
    // tick, as from 20 to 12 with the tick at 15, and the counter must still wrap.
    if (++m_Tick >= m_GridPeriod)
        m_Tick = 0;

    // The available memory is drawn but does not set the scale.
    int64_t largest = 0;
    // The whole history is searched, so a peak holds the scale up until it has been shifted out.
    for (const Series s : {RAM_MAPS, PAGED_MAPS, WORKING_SET})
        for (const int64_t v : m_History[s])
            largest = std::max(largest, v);
    RamChart_StepScale(m_Scale, m_Step, largest);
}

int64_t CRamChartData::Sample(Series series, int age) const
{
    if (m_History.empty() || age < 0 || age >= kCapacity)
        return 0;
    return m_History[series][static_cast<std::size_t>(age)];
}

const std::vector<std::string>& RamChart_PropertyNames()
{
    static const std::vector<std::string> names = {
        "Process",     "System",        "Compactor",     "Maps (RAM)",    "Maps (Paged)",  "Page ratio",
        "Working set", "Avail (Phys.)", "Total (Phys.)", "Avail (Virt.)", "Total (Virt.)", "Commit"};
    return names;
}

std::vector<std::string> RamChart_PropertyValues(const CRamFigures& f, int compactorState)
{
    const auto percent = [](int value) { return std::to_string(value) + "%"; };
    const auto mapBytes = [](int64_t value)
    { return value == 0 ? std::string("-") : RamChart_ListText(value); };
    std::string compactor;
    switch (compactorState)
    {
    case -1:
        compactor = "Purge";
        break;
    case 0:
        compactor = "Hold";
        break;
    case 1:
        compactor = "Expand";
        break;
    default:
        compactor = std::to_string(compactorState);
        break;
    }
    // Two empty counters give 0 instead of a division by zero. 1 GB paged beside 3 GB in RAM gives
    // 25.0%.
    const double both = static_cast<double>(f.PagedMaps) + static_cast<double>(f.RamMaps);
    const double ratio = both == 0.0 ? 0.0 : static_cast<double>(f.PagedMaps) * 100.0 / both;
    return {percent(f.ProcLoad),
            percent(f.SysLoad),
            compactor,
            mapBytes(f.RamMaps),
            mapBytes(f.PagedMaps),
            Printf("%.1f%%", ratio),
            RamChart_ListText(f.WorkingSet),
            RamChart_ListText(f.AvailPhys),
            RamChart_ListText(f.TotalPhys),
            RamChart_ListText(f.AvailVirtual),
            RamChart_ListText(f.TotalVirtual),
            RamChart_ListText(f.CommitTotal)};
}

bool CCpuThrottleControl::AddReading(int load, bool calcRunning)
{
    m_Sum += std::max(load, 0);
    if (++m_Count < kAverageLength)
        return false;
    // The average is cut to a whole number, so a sum of 455 gives 45, and calcRunning counts only
    // from the tenth reading.
    const int average = m_Sum / kAverageLength;
    m_Sum = 0;
    m_Count = 0;
    Adjust(average, calcRunning);
    return true;
}

// Scales Delay by how far the load is from the target. With Set 50, load 75, Delay 20 and Period
// 1, the factor is 1.4 and Delay becomes 28; the nudge for an unchanged Delay then makes it 29.
void CCpuThrottleControl::Adjust(int load, bool calcRunning)
{
    CPU = load;
    const int c = Set;
    const int d = load;
    if (!calcRunning || c == 100)
    {
        Delay = 0;
        Period = 1;
    }
    else if (c == 0)
    {
        Delay = 200;
    }
    else if (d != c)
    {
        if (Delay == 0)
            Delay = 1;
        if (d == 100)
            Delay *= 2;
        else if (d == 0)
            Delay = 0;
        else
            Delay = static_cast<int>((static_cast<float>(d) / static_cast<float>(c) * 0.8f + 0.2f) *
                                     static_cast<float>(Delay));
        const int d0 = Delay;
        const int p0 = Period;
        const int e = d - c;
        if (d0 > 100 && p0 > 1)
            Period = p0 - 1;
        else if (d0 > 0 && d0 <= 5 && p0 < 10 && e <= 0)
            Period = p0 + 1;
        Delay =
            static_cast<int>(static_cast<float>(Period) * (static_cast<float>(d0) / static_cast<float>(p0)));
        // Rounding down can leave a small Delay stuck, so a load more than 2 off the target moves
        // it by hand: 3 becomes 5 when the load is too high and 2 when it is too low.
        if (Delay == d0 && std::abs(e) > 2)
        {
            if (e <= 0)
                --Delay;
            else if (++Delay < 10)
                ++Delay;
            if (Period > 5)
                --Period;
        }
        if (Period > 2 && Delay / Period > 5)
            --Period;
        if (Delay > 200)
        {
            --Period;
            Delay = 200;
        }
        if (Delay == 0)
            Period = 1;
    }
    // The steps above can take Period to 0 or Delay to -1. The lower limit of 1 also keeps p0 from
    // being zero in the next call's division.
    Period = std::clamp(Period, 1, 10);
    Delay = std::max(Delay, 0);
}
