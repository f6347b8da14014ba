#pragma once
// The arithmetic of the RAM chart and the CPU throttle window, kept apart
// from their windows so that it can be checked without a display: the
// chart's sample histories, grid and vertical scale, its byte texts and
// property values, and the throttle's feedback controller.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// --- RAM chart -------------------------------------------------------------

// Samples between vertical grid lines for a refresh period in milliseconds:
// a line a second below 200 ms, every 10 s below 2 s, a minute below 10 s,
// else every 10 samples.
int RamChart_GridPeriod(int refreshMs);

// Moves the vertical scale one sample towards 1.1 times the largest sample:
// a rise starts a step of a third of the gap, a fall one of a tenth, and the
// scale keeps that step until it reaches the target, where it settles
// exactly. A gap too small to give a step is closed at once.
void RamChart_StepScale(int64_t& scale, int64_t& step, int64_t maxSample);

// Bytes between horizontal grid lines for a scale: a quarter of the largest
// power of two not above it; 0 (no lines) for a scale below 1.
double RamChart_HGridStep(int64_t scale);

// The axis label of a grid line ("512B", "1.5kB", "2kB", "3MB", "1.5GB").
std::string RamChart_AxisText(double bytes);
// A byte figure of the property list ("512B", "1.5kB", "2.0MB", "1.50GB").
std::string RamChart_ListText(int64_t bytes);

// The figures of one sample and the current figures that go with it.
struct CRamFigures
{
    int64_t RamMaps = 0;   // map memory counter 1
    int64_t PagedMaps = 0; // map memory counter 2
    int64_t WorkingSet = 0;
    int64_t AvailPhys = 0;
    int64_t TotalPhys = 0;
    int64_t AvailVirtual = 0;
    int64_t TotalVirtual = 0;
    int64_t CommitTotal = 0;
    int ProcLoad = 0; // percent
    int SysLoad = 0;  // percent
};

// The chart's histories (newest first) with their grid and scale state.
class CRamChartData
{
  public:
    static constexpr int kCapacity = 1024;
    enum Series
    {
        RAM_MAPS,
        PAGED_MAPS,
        WORKING_SET,
        AVAIL_PHYS,
        SERIES_COUNT
    };

    // Empty, zeroed histories; the scale, its step and the tick counter
    // carry over from an earlier showing.
    void Start();
    // Frees the histories.
    void Stop();
    bool IsRunning() const { return !m_History.empty(); }
    // One sample at the refresh period (ms); nothing while stopped or when
    // the period is not positive.
    void TakeSample(const CRamFigures& figures, int refreshMs);

    int64_t Sample(Series series, int age) const;
    int SampleCount() const { return m_Count; }
    int TickCounter() const { return m_Tick; }
    int GridPeriod() const { return m_GridPeriod; }
    int64_t Scale() const { return m_Scale; }
    int64_t ScaleStep() const { return m_Step; }
    const CRamFigures& Current() const { return m_Current; }

  private:
    // One fixed array per series, shifted in place.
    std::vector<std::array<int64_t, kCapacity>> m_History;
    CRamFigures m_Current;
    int m_Count = 0;
    int m_Tick = 0;
    int m_GridPeriod = 10;
    int64_t m_Scale = 0;
    int64_t m_Step = 0;
};

// The Value column of the property list, twelve rows in order: process and
// system load, compactor state (-1 purge, 0 hold, 1 expand), map memory in
// RAM and paged ("-" when 0), page ratio, working set, available and total
// physical, available and total virtual memory, commit total.
std::vector<std::string> RamChart_PropertyValues(const CRamFigures& figures, int compactorState);
// The Property column.
const std::vector<std::string>& RamChart_PropertyNames();

// --- CPU throttle ----------------------------------------------------------

// The throttle's feedback loop: readings of the processor load are averaged
// over ten, and each average moves the sleep time (Delay, ms) and the step
// count (Period, 1 to 10) towards the target load Set.
class CCpuThrottleControl
{
  public:
    static constexpr int kAverageLength = 10;
    int CPU = 0;   // last averaged load, percent
    int Set = 100; // target load, percent; 100 throttles nothing
    int Delay = 0;
    int Period = 1;

    // Adds one reading (a negative one counts as 0); true when it completed
    // an average and Delay and Period were adjusted.
    bool AddReading(int load, bool calcRunning);
    // One adjustment for a measured load.
    void Adjust(int load, bool calcRunning);

  private:
    int m_Count = 0;
    int m_Sum = 0;
};
