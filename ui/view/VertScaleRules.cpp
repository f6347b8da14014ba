/*
 * Keeps the numbers of a VertScaleState in step while one of them is edited.
 * VertScale_SetHistogram turns bin counts into running shares; the edits then move MinAlt and
 * MaxAlt and call VertScale_Recompute to derive average, range and percent again. The shares
 * belong to bins, not altitudes, so they stay as they are while the bin edges move with the two
 * ends. The formatting, sizing and marker functions leave the state alone.
 */
#include "ui/view/VertScaleRules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
std::string Format(const char* fmt, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, fmt, v);
    return text;
}
} // namespace

float VertScaleState::BinEdge(int i, int n) const
{
    return MinAlt + (MaxAlt - MinAlt) * static_cast<float>(i) / static_cast<float>(n);
}

bool VertScale_SetHistogram(VertScaleState& s, std::vector<float> histogram)
{
    double sum = 0.0;
    for (float c : histogram)
        sum += c;
    // Written as a negation so that a NaN sum is refused too; sum <= 0.0 would let it through.
    if (!(sum > 0.0))
    {
        s.Histogram.clear();
        s.Integral.clear();
        return false;
    }
    s.Histogram = std::move(histogram);
    const int n = s.Bins();
    s.Integral.assign(static_cast<size_t>(n), 0.0f);
    s.Percent = 100.0f;
    // With counts 1, 1, 2 over -10..20 the shares are 0.25, 0.5, 1 and the lower edges -10, 0, 10.
    // The last edge with a share up to 0.5 gives the average 0; the last edge not above 0 gives (1
    // - 0.5) * 100 = 50 percent.
    double running = 0.0;
    for (int i = 0; i < n; ++i)
    {
        running += s.Histogram[static_cast<size_t>(i)] / sum;
        s.Integral[static_cast<size_t>(i)] = static_cast<float>(running);
        const float e = s.BinEdge(i, n);
        if (running <= 0.5)
            s.AvgAlt = e;
        if (e <= 0.0f)
            s.Percent = static_cast<float>((1.0 - running) * 100.0);
    }
    s.Range = s.MaxAlt - s.MinAlt;
    return true;
}

void VertScale_Recompute(VertScaleState& s)
{
    s.Range = s.MaxAlt - s.MinAlt;
    if (!s.HasIntegral())
        return;
    const int n = static_cast<int>(s.Integral.size());
    s.Percent = 100.0f;
    for (int i = 0; i < n; ++i)
    {
        const float e = s.BinEdge(i, n);
        const float share = s.Integral[static_cast<size_t>(i)];
        if (share <= 0.5f)
            s.AvgAlt = e;
        if (e <= 0.0f)
            s.Percent = (1.0f - share) * 100.0f;
    }
}

namespace
{
// One end of the range takes the value; one that is not a number is refused.
bool EditEnd(VertScaleState& s, double value, float VertScaleState::*end)
{
    if (std::isnan(value))
        return false;
    s.*end = static_cast<float>(value);
    VertScale_Recompute(s);
    return true;
}
} // namespace

bool VertScale_EditMin(VertScaleState& s, double value)
{
    return EditEnd(s, value, &VertScaleState::MinAlt);
}

bool VertScale_EditMax(VertScaleState& s, double value)
{
    return EditEnd(s, value, &VertScaleState::MaxAlt);
}

bool VertScale_EditAverage(VertScaleState& s, double value)
{
    if (std::isnan(value))
        return false;
    const float d = static_cast<float>(value) - s.AvgAlt;
    s.MinAlt += d;
    s.MaxAlt += d;
    VertScale_Recompute(s);
    // Recompute can move the average to a bin edge, so the requested value is written after it.
    s.AvgAlt = static_cast<float>(value);
    return true;
}

bool VertScale_EditRange(VertScaleState& s, double value)
{
    if (std::isnan(value) || !(value > 0.0))
        return false;
    const float span = s.MaxAlt - s.MinAlt;
    // Both ends scale about the average by their share of the old range; a
    // flat field has none, so its ends stay where they are.
    if (span == 0.0f)
        return false;
    const float r = static_cast<float>(value);
    // With ends 0 and 100, average 25 and a new range of 200, lo is -0.25 * 200 + 25 = -25 and hi
    // is 0.75 * 200 + 25 = 175.
    const float lo = (s.MinAlt - s.AvgAlt) / span * r + s.AvgAlt;
    const float hi = (s.MaxAlt - s.AvgAlt) / span * r + s.AvgAlt;
    s.MinAlt = lo;
    s.MaxAlt = hi;
    VertScale_Recompute(s);
    s.Range = r;
    return true;
}

bool VertScale_EditPercent(VertScaleState& s, double value, bool& held)
{
    held = false;
    if (std::isnan(value) || !s.HasIntegral())
        return false;
    if (value < 0.0 || value > 100.0)
    {
        value = value < 0.0 ? 0.0 : 100.0;
        held = true;
    }
    const int n = static_cast<int>(s.Integral.size());
    const double limit = 1.0 - value / 100.0;
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (s.Integral[static_cast<size_t>(i)] <= limit)
            k = i;
    const float range = s.MaxAlt - s.MinAlt;
    // Puts the lower edge of bin k at altitude 0 and keeps the range. With shares 0.25, 0.5, 1, a
    // range of 30 and 50 percent requested, limit is 0.5, k is 1 and the ends become -10 and 20.
    s.MinAlt = -(static_cast<float>(k) / static_cast<float>(n)) * range;
    s.MaxAlt = s.MinAlt + range;
    VertScale_Recompute(s);
    s.Percent = static_cast<float>(value);
    return true;
}

double VertScale_ReadNumber(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

std::string VertScale_FormatAlt(float alt)
{
    return Format(std::fabs(alt) >= 1000.0f ? "%.0f" : "%.2f", alt);
}

std::string VertScale_FormatPercent(float percent, bool held)
{
    return Format(held ? "%.0f" : "%.2f", percent);
}

void VertScale_HistogramSize(long long pixelCount, int& bins, int& step)
{
    bins = static_cast<int>(std::sqrt(static_cast<double>(pixelCount)) * 0.5);
    if (bins > 4096)
        bins = 4096;
    if (bins < 1)
        bins = 1;
    // Aims at about 1024 samples per bin. A map of 1024 x 1024 pixels gets 512 bins and 1048576 /
    // 512 / 1024 = step 2.
    const long long s = pixelCount / bins / 1024;
    step = s < 1 ? 1 : static_cast<int>(s);
}

std::vector<int> VertScale_ShareMarkers(const VertScaleState& s)
{
    std::vector<int> bins;
    int threshold = 20;
    for (int i = 0; i < static_cast<int>(s.Integral.size()) && threshold <= 80; ++i)
        if (s.Integral[static_cast<size_t>(i)] * 100.0f >= static_cast<float>(threshold))
        {
            bins.push_back(i);
            threshold += 20;
        }
    return bins;
}

int VertScale_AverageBin(const VertScaleState& s)
{
    const float span = s.MaxAlt - s.MinAlt;
    if (span == 0.0f)
        return 0;
    // The cast drops the fraction: 10 bins over 0..100 with an average of 35 give 3.5, so bin 3.
    return static_cast<int>(static_cast<float>(s.Bins()) * (s.AvgAlt - s.MinAlt) / span);
}

int VertScale_SeaBin(const VertScaleState& s)
{
    int t = 0;
    const float limit = 1.0f - s.Percent / 100.0f;
    for (int i = 0; i < static_cast<int>(s.Integral.size()); ++i)
        if (s.Integral[static_cast<size_t>(i)] < limit)
            t = i;
    return t;
}
