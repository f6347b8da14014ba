#pragma once
// The numbers behind the vertical scale dialog: a new altitude range for the
// height field, edited by its ends, its average, its range or the share of
// the terrain above sea level, with the histogram of the current altitudes
// and its running total (the integral). Plain functions: no window needed.
#include <string>
#include <vector>

struct VertScaleState
{
    float MinAlt = 0.0f;
    float MaxAlt = 0.0f;
    float AvgAlt = 0.0f;
    float Range = 0.0f;
    float Percent = 0.0f;         // 0..100, share above altitude 0
    std::vector<float> Histogram; // counts per bin; empty: no histogram
    std::vector<float> Integral;  // running share per bin, ending at 1

    bool HasIntegral() const { return !Integral.empty(); }
    int Bins() const { return static_cast<int>(Histogram.size()); }
    // Lower edge of bin i for the edited minimum and maximum.
    float BinEdge(int i, int n) const;
};

// Takes the histogram, builds the integral and recomputes the average and
// percent. False (histogram and integral dropped) when the counts sum to 0
// or less: the caller reports "Histogram is empty!".
[[nodiscard]] bool VertScale_SetHistogram(VertScaleState& s, std::vector<float> histogram);
// Average and percent from the stored integral; nothing without one.
void VertScale_Recompute(VertScaleState& s);

// The edits. Each takes the number read from its text and answers whether
// anything changed. A NaN changes nothing.
bool VertScale_EditMin(VertScaleState& s, double value);
bool VertScale_EditMax(VertScaleState& s, double value);
bool VertScale_EditAverage(VertScaleState& s, double value);
// Only r > 0 counts. A flat range (minimum = maximum) has no shape to scale:
// it is kept as it is.
bool VertScale_EditRange(VertScaleState& s, double value);
// Only with an integral. held: the value was outside 0..100 and was held.
bool VertScale_EditPercent(VertScaleState& s, double value, bool& held);

// The leading decimal number of an edit's text (0 when there is none).
double VertScale_ReadNumber(const std::string& text);
// "%.0f" from a magnitude of 1000 on, else "%.2f".
std::string VertScale_FormatAlt(float alt);
// "%.2f", or "%.0f" after the value was held to its limits.
std::string VertScale_FormatPercent(float percent, bool held);

// Bin count and sampling step of the histogram for a map of that many pixels.
void VertScale_HistogramSize(long long pixelCount, int& bins, int& step);

// Plot geometry: markers at 20, 40, 60, 80 % (the bins where they fall), the
// bin of the average and the sea-level bin.
std::vector<int> VertScale_ShareMarkers(const VertScaleState& s);
int VertScale_AverageBin(const VertScaleState& s);
int VertScale_SeaBin(const VertScaleState& s);
