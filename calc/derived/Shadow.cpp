/*
 * Casts the project's shadow map by marching rays down and away from the sun, starting at each
 * light-map pixel that is not already deep in shadow. calc_SH_GenMap reads the settings, derives
 * the direction with calc_SH_Direction and hands the blocks from calc_SH_BlockOrder to SweepBlock,
 * which calls calc_SH_CastRay. The samplers and ShadowCounts hide whether a map is read from rows,
 * mosaic tiles or single pixels. Order matters: the sweep runs the way the rays run, so a pixel's
 * count is complete before the pixel is asked whether it still needs to cast. Sweeping threads
 * share progress and stop flags through SweepShared.
 */
#include "calc/derived/Shadow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/M4TRMath.h"
#include "base/TextUtils.h"
#include "calc/CalcThrottle.h"
#include "calc/CalcTileJob.h"
#include "calc/CalcWrapper.h"
#include "calc/water/WaterPixels.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/Time.h"
#include "project/model/CMapGroup.h"
#include "vars/SettingsTree.h"

namespace
{
// The stored maps were cast with this value of pi.
constexpr float kPi = 3.14159f;
// calc_SH_Direction multiplies the cosine of the elevation by this to bend a ray at the water
// surface.
constexpr double kWaterIndexInv = 0.7518797; // 1 / 1.33
// Side of a block in light-map pixels. SweepBlock's 4096 is this squared, so the two must change
// together.
constexpr int kBlock = 64;
constexpr int kRamTileSize = 512;
constexpr int32_t kThrottleInterval = 4096;

constexpr const char* kHeading = "calc_SH_GenMap error:";

// Rounds up, so a partly filled last block or tile still counts: 65 pixels in blocks of 64 make
// (65 + 63) / 64 = 2.
int CeilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

bool Fail(const char* reason)
{
    return ReportFailureHeaded(kHeading, reason);
}

// The cell corner at or below v; false far outside any map.
inline bool Corner(double v, int& c)
{
    // Written as a negated range test so that NaN fails too. The bound also keeps the cast to int
    // defined and leaves room to add 1 for the neighbouring corner.
    if (!(v > -1.0e9 && v < 1.0e9))
        return false;
    c = static_cast<int>(v);
    // The cast truncates towards zero, which is upwards for negative values: -0.5 gives 0 and has
    // to become -1, or the weights would fall outside 0 to 1.
    if (c > v)
        --c;
    return true;
}

// The cell corner (X0, Y0) at or below a point and the bilinear weights of
// the cell's corners in the order x0y0, x1y0, x0y1, x1y1.
struct Cell
{
    int X0 = 0;
    int Y0 = 0;
    double W[4] = {};
};

// False far outside any map.
bool CellAt(double x, double y, Cell& c)
{
    if (!Corner(x, c.X0) || !Corner(y, c.Y0))
        return false;
    const double fx = x - c.X0;
    const double fy = y - c.Y0;
    // Bit 0 of j picks the right column and bit 1 the lower row. The weights add up to 1: for
    // (2.25, 3.5) the corner is (2, 3) and the weights are 0.375, 0.125, 0.375, 0.125.
    for (int j = 0; j < 4; ++j)
        c.W[j] = ((j & 1) ? fx : 1.0 - fx) * ((j >> 1) ? fy : 1.0 - fy);
    return true;
}

// The unit direction from the sun at that elevation, scaled so that one step
// moves one pixel along the dominant axis.
void StepDirection(float azimRad, double elevRad, double out[3])
{
    out[0] = -std::sin(azimRad) * std::cos(elevRad);
    out[1] = -std::cos(azimRad) * std::cos(elevRad);
    out[2] = -std::sin(elevRad);
    // Dividing by the larger horizontal part makes that part exactly 1 or -1, so out[2] becomes
    // the drop per pixel step. For azimuth 0 and elevation 45 degrees the result is about (0, -1,
    // -1).
    double f = std::max(std::fabs(out[0]), std::fabs(out[1]));
    // Keeps the division defined when there is no horizontal part at all.
    if (!(f > 0.0))
        f = 1.0;
    for (int i = 0; i < 3; ++i)
        out[i] /= f;
}

// The application's preset of that name, written with its default when absent.
template <typename T>
T Preset(const char* path, VarID id, T def)
{
    // A preset that exists but cannot be read as the type asked for is treated like an absent one:
    // the default is written over it and returned.
    T value = def;
    if (AppValueExists(path) && GetAppValue(path, id, &value))
        return value;
    SetAppValue(path, id, &def);
    return def;
}

// Clears the shadow map's busy flag however the cast ends.
struct BusyRelease
{
    CMapWrap* Map = nullptr;
    ~BusyRelease()
    {
        if (Map)
            Map->SetBusyFlag(false);
    }
};

// What the blocks of one cast share, whichever thread sweeps them.
struct SweepShared
{
    CMapGroup& Group;
    const ShadowDirection& Dir;
    CMapWrap* Grid;
    int K; // blocks per grid pixel along each axis
    int Nx;
    int Ny;
    int LmInHF;
    double HfInLM;
    double Divergence;
    int64_t PerStep; // light-map pixels per progress step
    uint64_t Total;  // progress steps
    std::atomic<int64_t> Pixels{0};
    std::atomic<bool> Aborted{false};
    std::atomic<bool> Failed{false};

    bool Stopped() const
    {
        return Aborted.load(std::memory_order_relaxed) || Failed.load(std::memory_order_relaxed);
    }
};

// One sweeping thread's own readers of the maps (their tile pins are not
// shared) and its rays' set-up.
struct Sweeper
{
    Sweeper(CMapGroup& group, CMapWrap& hf, CMapWrap* pWM, CMapWrap& sh, const ShadowCast& shared)
        : HF(hf), SH(sh), Throttle(group, kThrottleInterval), Cast(shared)
    {
        // WM has to be filled before its address is taken below; without a water map Cast.WM stays
        // null and the rays never bend.
        if (pWM)
            WM.emplace(*pWM);
        Cast.HF = &HF;
        Cast.WM = WM ? &*WM : nullptr;
        Cast.SH = &SH;
        Cast.Throttle = &Throttle;
    }

    HeightSampler HF;
    std::optional<WaterSampler> WM;
    ShadowCounts SH;
    CalcThrottle Throttle;
    ShadowCast Cast;
};

// Sweeps one block: its rows in the order of the sweep's sign, each pixel
// not already deep in shadow casting its rays. False after a reported
// failure or once the cast stopped (aborted, or failed elsewhere).
bool SweepBlock(SweepShared& s, Sweeper& w, const ShadowBlock& block)
{
    const ShadowDirection& dir = s.Dir;
    // With K above 1 several blocks share one progress pixel, and the one at the top left of each
    // K x K group draws for all of them. At K = 2, block (2, 4) paints grid pixel (1, 2) and block
    // (3, 4) paints nothing.
    const bool marks = block.bx % s.K == 0 && block.by % s.K == 0;
    if (marks)
    {
        const uint8_t busy = 246;
        s.Grid->SetPixel(block.bx / s.K, block.by / s.K, &busy);
    }
    const int xa = block.bx * kBlock;
    const int xb = std::min(xa + kBlock - 1, s.Nx - 1);
    const int ya = block.by * kBlock;
    const int yb = std::min(ya + kBlock - 1, s.Ny - 1);
    const int64_t rowPixels = xb - xa + 1;
    int shaded = 0;
    for (int yi = 0; yi <= yb - ya; ++yi)
    {
        if (s.Stopped())
            return false;
        // The row is counted before it is swept. As fetch_add gives each thread its own interval,
        // just the thread whose row crosses a multiple of PerStep reports: with PerStep 4096,
        // going from 4032 to 4096 changes the quotient from 0 to 1.
        const int64_t done = s.Pixels.fetch_add(rowPixels, std::memory_order_relaxed) + rowPixels;
        if (done / s.PerStep != (done - rowPixels) / s.PerStep &&
            !s.Group.Calc().SetProgress(static_cast<uint64_t>(done / s.PerStep), s.Total))
        {
            // A refused progress call is the abort signal. The flag makes the other threads stop
            // at their next row, and no error is reported.
            s.Aborted.store(true, std::memory_order_relaxed);
            return false;
        }
        // Rows and columns are walked in the direction the rays travel. Walking against it would
        // let pixels cast before the pixels nearer the sun had raised their counts.
        const int y = dir.sy > 0 ? ya + yi : yb - yi;
        for (int xi = 0; xi <= xb - xa; ++xi)
        {
            const int x = dir.sx > 0 ? xa + xi : xb - xi;
            float h = 0.0f;
            // At one light-map pixel per height-field pixel or less the height is read directly.
            // Otherwise it is interpolated: with LmInHF = 4, column 10 reads the height field at
            // 2.5.
            if (!(s.LmInHF < 2 ? w.HF.Pixel(x, y, h) : w.HF.Interp(x * s.HfInLM, y * s.HfInLM, h)))
            {
                s.Failed.store(true, std::memory_order_relaxed);
                return ReportFailureHeaded("calc_SH_GenMap error", "cannot retrieve heightfield pixel");
            }
            uint8_t c = 0;
            // A count that cannot be read skips the pixel; unlike an unreadable height it does not
            // fail the cast.
            if (!w.SH.Get(x, y, c))
                continue;
            if (c != 0)
                ++shaded;
            // A pixel this deep in shadow lies well below rays already cast, so its own rays are
            // left out. With the limit at 4, a count of 4 still casts and 5 does not.
            if (c > dir.ShadowCountLimit)
                continue;
            int last = 0;
            for (int i = 0; i < dir.MultiCastMax; ++i)
            {
                // When the previous ray ended within two steps, the remaining rays of this pixel
                // are dropped. Any ray of the series can trigger this, not just the first.
                if (i >= 1 && last <= 2)
                    break;
                if (i == 0)
                {
                    // The first ray follows the exact direction; the later ones are spread
                    // sideways by up to Divergence times the random draw, with the same drop per
                    // step.
                    last = calc_SH_CastRay(w.Cast, x, y, h, dir.v, dir.refv);
                    continue;
                }
                // The draws are taken in a fixed order, x before y, and pixel after pixel.
                // Changing how many are taken, or when, changes the counts of every later pixel.
                const double r1 = myRandSigned();
                const double r2 = myRandSigned();
                const double ray[3] = {dir.v[0] + r1 * s.Divergence, dir.v[1] + r2 * s.Divergence, dir.v[2]};
                last = calc_SH_CastRay(w.Cast, x, y, h, ray, dir.refv);
            }
        }
    }
    if (marks)
    {
        // Maps the shaded share of a full block to a grid value: 0 shaded pixels give 10 and so
        // 150, 2048 give 5 and so 145, and 4096 give 0, which is written as 0 and not as 140.
        const int a = 10 - std::min(10, 10 * shaded / 4096);
        const uint8_t done = a != 0 ? static_cast<uint8_t>(a + 140) : 0;
        s.Grid->SetPixel(block.bx / s.K, block.by / s.K, &done);
    }
    return true;
}

} // namespace

// --- Samplers ---------------------------------------------------------------------------

HeightSampler::HeightSampler(CMapWrap& map) : m_Map(map)
{
    m_nx = map.GetWidth();
    m_ny = map.GetHeight();
    // With neither rows nor tiles set up, Sample falls back to the map's own GetPixel, so this
    // early return is a slower path and not an error.
    if (!map.IsInitialised() || map.GetPixelSize() != 4)
        return;
    if (map.IsMosaic())
    {
        m_Tiles = std::make_unique<MapPixels<float>>(map);
        return;
    }
    m_Rows.resize(static_cast<size_t>(m_ny));
    // Row pointers are used for the whole map or not at all: one missing line clears the table.
    // They stay valid only while the map keeps its buffer.
    for (int y = 0; y < m_ny; ++y)
        if (!(m_Rows[static_cast<size_t>(y)] = reinterpret_cast<const float*>(map.GetLinePtr(y))))
        {
            m_Rows.clear();
            return;
        }
}

// Defined here because the header only declares MapPixels, and unique_ptr needs the complete type
// to delete it.
HeightSampler::~HeightSampler() = default;

// Returns a pointer either into the map's row or to the caller's spare, so the result must not
// outlive spare. Null means that there is no readable sample.
const float* HeightSampler::Sample(int x, int y, float& spare)
{
    // The cast to unsigned turns a negative coordinate into a huge one, so one comparison per axis
    // checks both ends.
    const bool inside =
        static_cast<unsigned>(x) < static_cast<unsigned>(m_nx) && static_cast<unsigned>(y) < static_cast<unsigned>(m_ny);
    if (!m_Rows.empty() && inside)
        return m_Rows[static_cast<size_t>(y)] + x;
    if (m_Tiles && inside)
        return m_Tiles->Get(x, y, spare) ? &spare : nullptr;
    return m_Map.GetPixel(x, y, &spare) ? &spare : nullptr;
}

bool HeightSampler::Pixel(int x, int y, float& out)
{
    float spare = 0.0f;
    const float* p = Sample(x, y, spare);
    if (!p)
        return false;
    out = *p;
    return true;
}

bool HeightSampler::Interp(double x, double y, float& out)
{
    // The samples in the order and with the weights of the map's own
    // interpolation, so that both give the same value.
    Cell c;
    if (!CellAt(x, y, c))
        return false;
    double sum = 0.0;
    double weights = 0.0;
    // The direct path needs the right and lower neighbours inside the map too, hence the limits of
    // m_nx - 1 and m_ny - 1. Cells on the edge go through Sample, which can wrap.
    if (!m_Rows.empty() && c.X0 >= 0 && c.Y0 >= 0 && c.X0 < m_nx - 1 && c.Y0 < m_ny - 1)
    {
        const float* r0 = m_Rows[static_cast<size_t>(c.Y0)] + c.X0;
        const float* r1 = m_Rows[static_cast<size_t>(c.Y0) + 1] + c.X0;
        const float v[4] = {r0[0], r0[1], r1[0], r1[1]};
        for (int j = 0; j < 4; ++j)
        {
            sum += v[j] * c.W[j];
            weights += c.W[j];
        }
    }
    else
    {
        for (int j = 0; j < 4; ++j)
        {
            float spare = 0.0f;
            const float* p = Sample(c.X0 + (j & 1), c.Y0 + (j >> 1), spare);
            // An unreadable corner is left out and the rest are reweighted by the division below.
            // At x = 99.25 on an unwrapped map 100 wide, column 100 drops out and the result is
            // the value of column 99.
            if (!p)
                continue;
            sum += *p * c.W[j];
            weights += c.W[j];
        }
    }
    // Covers both no readable corner and readable corners that all have weight 0, where the mean
    // would be 0 / 0.
    if (weights == 0.0)
        return false;
    out = static_cast<float>(sum / weights);
    return true;
}

WaterSampler::WaterSampler(CMapWrap& map) : m_Map(map)
{
    // Typed access is used when the stored pixel has the size of WMPixel; otherwise Pixel picts
    // the fields out of raw bytes.
    if (map.IsInitialised() && map.GetPixelSize() == static_cast<int>(sizeof(WMPixel)))
        m_Pixels = std::make_unique<MapPixels<WMPixel>>(map);
}

WaterSampler::~WaterSampler() = default;

bool WaterSampler::Pixel(int x, int y, WaterSample& out)
{
    if (m_Pixels)
    {
        WMPixel px;
        // MapPixels is given coordinates already brought into the map, so WrapCoords has to come
        // first.
        if (!m_Map.WrapCoords(x, y) || !m_Pixels->Get(x, y, px))
            return false;
        out.Type = px.Type;
        out.Level = px.Level;
        return true;
    }
    // Raw layout: the type is byte 2 and the level is the float in bytes 4 to 7. It is copied out
    // because the byte buffer has no float alignment.
    uint8_t px[8];
    if (!m_Map.GetPixel(x, y, px))
        return false;
    out.Type = px[2];
    std::memcpy(&out.Level, px + 4, 4);
    return true;
}

bool WaterSampler::Interp(double x, double y, WaterSample& out)
{
    Cell c;
    if (!CellAt(x, y, c))
        return false;
    int found = 0;
    WaterSample only;
    double sum = 0.0;
    double wet = 0.0;
    int lastType = -1;
    for (int j = 0; j < 4; ++j)
    {
        WaterSample s;
        if (!Pixel(c.X0 + (j & 1), c.Y0 + (j >> 1), s))
            continue;
        ++found;
        only = s;
        // Dry samples count as found but add no level, so a shore does not pull the water surface
        // down. Wet levels 10 and 20 with weights 0.375 and 0.125 give 6.25 / 0.5 = 12.5.
        if (s.Type == 0)
            continue;
        const double w = c.W[j];
        sum += s.Level * w;
        wet += w;
        lastType = s.Type;
    }
    if (found == 0)
        return false;
    // A single readable corner is passed on as it is, dry or wet, whatever its weight.
    if (found == 1)
    {
        out = only;
        return true;
    }
    out.Type = lastType < 0 ? 0 : static_cast<uint8_t>(lastType);
    // Wet corners can all have weight 0 when the point falls exactly on a dry pixel. The type is
    // then still the wet one, and the level is the plain sum, 0.
    out.Level = lastType < 0 ? 0.0f : static_cast<float>(wet > 0.0 ? sum / wet : sum);
    return true;
}

// --- Shadow counts ------------------------------------------------------------------------

ShadowCounts::ShadowCounts(CMapWrap& map) : m_Map(map)
{
    if (!map.IsInitialised())
        return;
    // A mosaic whose pixels are not one byte wide gets neither tiles nor rows, and Get and Raise
    // then work through GetPixel and SetPixel.
    if (map.IsMosaic())
    {
        if (map.GetPixelSize() == 1)
            m_Tiles = std::make_unique<MapPixels<uint8_t>>(map);
        return;
    }
    m_Rows.resize(static_cast<size_t>(map.GetHeight()));
    for (int y = 0; y < map.GetHeight(); ++y)
        if (!(m_Rows[static_cast<size_t>(y)] = map.GetLinePtr(y)))
        {
            m_Rows.clear();
            return;
        }
}

ShadowCounts::~ShadowCounts() = default;

bool ShadowCounts::Get(int x, int y, uint8_t& c)
{
    if (m_Tiles)
        return m_Map.WrapCoords(x, y) && m_Tiles->Get(x, y, c);
    if (m_Rows.empty())
        return m_Map.GetPixel(x, y, &c);
    // The row table has no bounds check, so the index is valid only after WrapCoords has accepted
    // the position and moved it into the map.
    if (!m_Map.WrapCoords(x, y))
        return false;
    c = m_Rows[static_cast<size_t>(y)][x];
    return true;
}

// Reads, adds and writes back without a lock or an atomic. Threads must therefore never raise the
// same pixel, which calc_SH_GenMap ensures by splitting the sweep only when rays cannot leave
// their band.
void ShadowCounts::Raise(int x, int y)
{
    if (!m_Rows.empty())
    {
        if (!m_Map.WrapCoords(x, y))
            return;
        uint8_t& c = m_Rows[static_cast<size_t>(y)][x];
        // The count stops at 255. One more would wrap it to 0, and a deeply shaded pixel would
        // read as lit.
        if (c < 255)
            ++c;
        return;
    }
    uint8_t c = 0;
    if (m_Tiles)
    {
        if (m_Map.WrapCoords(x, y) && m_Tiles->Get(x, y, c) && c < 255)
        {
            ++c;
            m_Tiles->Set(x, y, c);
        }
        return;
    }
    if (m_Map.GetPixel(x, y, &c) && c < 255)
    {
        ++c;
        m_Map.SetPixel(x, y, &c);
    }
}

// --- Set-up -------------------------------------------------------------------------------

ShadowDirection calc_SH_Direction(double azimDeg, double elevDeg, int multiCastMax, double thresholdDeg)
{
    ShadowDirection d;
    double a = azimDeg;
    if (std::isfinite(a))
        a = std::fmod(a, 360.0);
    else
        a = 0.0;
    if (a < 0.0)
        a += 360.0;
    // Angles less than one degree from an axis are moved onto it: 359.5 and 0.5 become 0, while
    // exactly 1 or 89 stay as they are. The exact comparisons for the axial flags below depend on
    // this.
    if (a > 359.0 || a < 1.0)
        a = 0.0;
    else if (a > 89.0 && a < 91.0)
        a = 90.0;
    else if (a > 179.0 && a < 181.0)
        a = 180.0;
    else if (a > 269.0 && a < 271.0)
        a = 270.0;
    d.AzimDeg = a;
    d.IsAxialY = a == 0.0 || a == 180.0;
    d.IsAxialX = a == 90.0 || a == 270.0;
    d.AzimRad = static_cast<float>(a) / 180.0f * kPi;
    d.ElevRad = static_cast<float>(elevDeg) / 180.0f * kPi;
    d.MultiCastMax = std::max(multiCastMax, 1);
    if (d.IsAxialX || d.IsAxialY)
    {
        // One ray per pixel means that no ray leaves its row or column and no random number is
        // drawn. calc_SH_GenMap relies on both when it sweeps bands in parallel.
        d.MultiCastMax = 1;
        d.MultiCastOff = "calc_SH_GenMap event:\r\n - Disabling shadow multi-casting for axial lighting";
    }
    else if (thresholdDeg > 0.0)
    {
        const double t = thresholdDeg / 180.0 * 3.14159;
        if (std::fabs(std::cos(d.AzimRad)) > std::cos(t) && std::fabs(std::sin(d.AzimRad)) > std::sin(t))
        {
            d.MultiCastMax = 1;
            d.MultiCastOff = "calc_SH_GenMap event:\r\n - Disabling shadow multi-casting for off-axis lighting";
        }
    }
    StepDirection(d.AzimRad, d.ElevRad, d.v);
    // Refraction divides the cosine of the elevation by 1.33: 30 degrees gives 0.866 * 0.752 =
    // 0.651, or about 49.4 degrees. StepDirection rescales the result, so a ray under water still
    // moves one pixel per step and just drops faster.
    StepDirection(d.AzimRad, std::acos(std::cos(static_cast<double>(d.ElevRad)) * kWaterIndexInv), d.refv);
    // A positive step component sweeps that axis upwards. At azimuth 225 both components are
    // positive, so rows and columns ascend.
    d.sx = d.v[0] > 0.0 ? 1 : -1;
    d.sy = d.v[1] > 0.0 ? 1 : -1;
    // A pixel with a larger ray budget also tolerates more shadow before it stops casting. The
    // limit is at least 4, and at 255 no count can exceed it.
    d.ShadowCountLimit = std::clamp(d.MultiCastMax, 4, 255);
    return d;
}

std::vector<ShadowBlock> calc_SH_BlockOrder(int nx, int ny, int tileSize, int sx, int sy)
{
    std::vector<ShadowBlock> order;
    if (nx <= 0 || ny <= 0 || tileSize <= 0)
        return order;
    const int nbx = CeilDiv(nx, kBlock);
    const int nby = CeilDiv(ny, kBlock);
    const int ntx = CeilDiv(nx, tileSize);
    const int nty = CeilDiv(ny, tileSize);
    // The blocks a tile owns; the last tile also takes any block that a tile
    // size off the block grid would leave to none.
    const auto owned = [](int t, int nTiles, int nBlocks, int size, int& first, int& last) {
        // Worked in 64 bits because t * size can pass the int range. For 300 pixels in tiles of
        // 100 the tiles own blocks 0, 1 to 2 and 3 to 4; a tile of 32 may own none, and its range
        // is then empty.
        first = static_cast<int>(int64_t{t} * size / kBlock);
        last = t == nTiles - 1 ? nBlocks - 1 : std::min(static_cast<int>(int64_t{t + 1} * size / kBlock) - 1, nBlocks - 1);
    };
    const auto each = [](int first, int last, int sign, auto&& fn) {
        if (sign > 0)
            for (int i = first; i <= last; ++i)
                fn(i);
        else
            for (int i = last; i >= first; --i)
                fn(i);
    };
    order.reserve(static_cast<size_t>(nbx) * static_cast<size_t>(nby));
    // The same signs steer all four levels, so tiles and the blocks inside them both run with the
    // rays while each tile is finished before the next begins.
    each(0, nty - 1, sy, [&](int ty) {
        each(0, ntx - 1, sx, [&](int tx) {
            int bx1 = 0, bx2 = 0, by1 = 0, by2 = 0;
            owned(tx, ntx, nbx, tileSize, bx1, bx2);
            owned(ty, nty, nby, tileSize, by1, by2);
            each(by1, by2, sy, [&](int by) { each(bx1, bx2, sx, [&](int bx) { order.push_back({bx, by}); }); });
        });
    });
    return order;
}

// --- The cast -----------------------------------------------------------------------------

int calc_SH_CastRay(const ShadowCast& cast, int x0, int y0, double h0, const double dir[3], const double refv[3])
{
    // Returning 0 also ends the multi-cast loop in SweepBlock, which goes on only after a ray
    // longer than two steps.
    if (cast.kLimit < 2 || !cast.HF || !cast.SH)
        return 0;
    double d[3] = {dir[0], dir[1], dir[2]};
    double px = x0;
    double py = y0;
    double z = h0;
    bool refracted = false;
    const double s = cast.HorizScale;
    for (int i = 1; i < cast.kLimit; ++i)
    {
        if (cast.Throttle)
            cast.Throttle->Tick();
        // Under an axial sun the cross component should be zero but can be a tiny remainder of the
        // rounded pi. Leaving it out keeps the ray in its own line, which the parallel bands
        // depend on.
        if (!cast.IsAxialY)
            px += d[0];
        if (!cast.IsAxialX)
            py += d[1];
        const int ix = static_cast<int>(px);
        const int iy = static_cast<int>(py);
        const double hx = px * cast.HF_in_LM;
        const double hy = py * cast.HF_in_LM;
        z += s * d[2];
        // Without wrapping, a ray ends as soon as it leaves the height field. With wrapping, the
        // position goes on and the samplers and ShadowCounts bring it back into the map.
        if (!cast.HFWrap && (hx < 0.0 || hx > cast.HFWidth || hy < 0.0 || hy > cast.HFHeight))
            return i;
        float h = 0.0f;
        if (!cast.HF->Interp(hx, hy, h))
            return i;
        // Ground above the ray stops it: whatever lies behind is shaded by that ground's own rays
        // instead.
        if (h - z > 0.0)
        {
            // The caster's own slope may rise over the first steps.
            if (i > 2)
                return i;
            continue;
        }
        // A spread ray may move slightly less than one pixel in a step, such as from 10 to 10.998,
        // which truncates back to 10. A pixel must not shade itself.
        if (ix != x0 || iy != y0)
            cast.SH->Raise(ix, iy);
        // A ray bends at most once, at the first step that finds it below the water level, and the
        // new direction applies from the next step. A spread ray takes the common refracted
        // direction and loses its spread.
        if (cast.WM && !refracted)
        {
            WaterSample w;
            if (cast.WM->Interp(hx, hy, w) && w.Type != 0 && w.Level > z)
            {
                std::copy(refv, refv + 3, d);
                refracted = true;
            }
        }
    }
    return cast.kLimit - 1;
}

bool calc_SH_GenMap(CMapGroup& group, bool oneThread)
{
    WriteLogStr("Calculating shadow map");
    const uint64_t startMs = platform::GetTickCount64();
    CMapWrap* pLM = nullptr;
    CMapWrap* pSH = nullptr;
    CMapWrap* pHF = nullptr;
    if (!GetMap("LM", &pLM) || !pLM)
        return Fail("cannot get light map handle");
    if (!GetMap("SH", &pSH) || !pSH)
        return Fail("cannot get shadow map handle");
    // Placed right after the shadow map is known, so that each return below clears the flag.
    const BusyRelease release{pSH};
    if (!GetMap("HF", &pHF) || !pHF)
        return Fail("cannot get heightfield handle");

    float azim = 0.0f;
    float elev = 0.0f;
    bool useWM = false;
    int32_t lmInHF = 1;
    if (!group.Settings().Get("LM.Azim", VarID_float, &azim))
        return Fail("cannot get Azim setting");
    if (!group.Settings().Get("LM.Elev", VarID_float, &elev))
        return Fail("cannot get Elev setting");
    if (!group.Settings().Get("LM.UseWM", VarID_bool, &useWM))
        return Fail("cannot get UseWM setting");
    if (!group.Settings().Get("LM.LM_in_HF", VarID_int, &lmInHF) || lmInHF < 1)
        lmInHF = 1;
    const int32_t multiCastPreset = Preset<int32_t>("Presets.Calcs.LM.CastShadows.MultiCastMax", VarID_int, 4);
    const double divergence =
        Preset<double>("Presets.Calcs.LM.CastShadows.MultiCastDivergence", VarID_double, 0.005);
    const float threshold = Preset<float>("Presets.Calcs.LM.CastShadows.MultiCastThreshold", VarID_float, 10.0f);
    CMapWrap* pWM = nullptr;
    if (useWM && (!GetMap("WM", &pWM) || !pWM))
        return Fail("cannot get water map handle");
    // A water map that is there but not initialised leaves the rays unbent and does not fail the
    // cast.
    const bool water = useWM && pWM && pWM->IsInitialised();

    if (!pHF->IsInitialised())
        return Fail("heightfield not initialised");
    // The sweep uses one pair of coordinates for the light map and the shadow map, so their sizes
    // have to agree.
    if (!pLM->IsInitialised() || pSH->GetWidth() != pLM->GetWidth() ||
        pSH->GetHeight() != pLM->GetHeight())
        return Fail("shadow map is incorrect size");
    if (!pSH->IsInitialisedAs(MAPTYPE_BYTE))
        return Fail("shadow map is incorrect type");

    const int nx = pLM->GetWidth();
    const int ny = pLM->GetHeight();
    const ShadowDirection dir = calc_SH_Direction(azim, elev, multiCastPreset, threshold);
    if (dir.MultiCastOff)
        WriteLogStr(dir.MultiCastOff);
    // The map's diagonal in pixels bounds the length of a ray: a 1024 x 1024 map gives 1448, and a
    // ray takes at most 1447 steps.
    const int kLimit = static_cast<int>(std::sqrt(static_cast<float>(nx) * static_cast<float>(nx) +
                                                  static_cast<float>(ny) * static_cast<float>(ny)));
    const double hfInLM = 1.0 / lmInHF;
    const int tileSize = pLM->IsMosaic() ? pLM->GetMosaicTileSize() : kRamTileSize;
    int k = 1;
    // Enlarges the block group per progress pixel until the grid has at most 16384 pixels. A 16384
    // x 16384 map has 256 x 256 blocks, which is too many at k = 1; k = 2 gives 128 x 128 and
    // fits.
    while (int64_t{CeilDiv(nx, kBlock * k)} * CeilDiv(ny, kBlock * k) > 16384)
        ++k;
    CMapWrap* pGrid = group.Calc().ProgMapInit2(CeilDiv(nx, kBlock * k), CeilDiv(ny, kBlock * k), MAPTYPE_BYTE, false);
    if (!pGrid)
        return ReportFailureHeaded("calc_SH_GenMap error", "cannot create progress map");
    group.Calc().StartProgressGrid("Casting shadows", 1, true, false);

    const float horizScale = pLM->GetHorizScale();
    WriteLogStr(FormatStr(
        "\r\nStarting calc_SH_GenMap with following settings:\r\nLM.nx = %d\r\nLM.ny = %d\r\nTileSize = %d\r\nnTilesX = "
        "%d\r\nnTilesY = %d\r\nBlockSize = %d\r\nLM_in_HF = %d\r\nHF_in_LM = %f\r\nAzimDeg = %f\r\nElevDeg = "
        "%f\r\nAzimRad = %f\r\nElevRad = %f\r\nv = { %f, %f, %f}\r\nrefv = { %f, %f, %f}\r\nIsAxialX = %d\r\nIsAxialY = "
        "%d\r\nWaterFlag = %d\r\nShadowCountLimit = %d\r\nMultiCastMax = %d\r\nkLimit = %d\r\nHF.nx = %d\r\nHF.ny = "
        "%d\r\nHF.HorizScale = %f\r\nHF.WrapFlag = %d\r\n",
        nx, ny, tileSize, CeilDiv(nx, tileSize), CeilDiv(ny, tileSize), kBlock, lmInHF, hfInLM, dir.AzimDeg,
        static_cast<double>(elev), static_cast<double>(dir.AzimRad), static_cast<double>(dir.ElevRad), dir.v[0],
        dir.v[1], dir.v[2], dir.refv[0], dir.refv[1], dir.refv[2], dir.IsAxialX ? 1 : 0, dir.IsAxialY ? 1 : 0,
        water ? 1 : 0, dir.ShadowCountLimit, dir.MultiCastMax, kLimit, pHF->GetWidth(), pHF->GetHeight(),
        static_cast<double>(pHF->GetHorizScale()), pHF->GetWrapFlag() ? 1 : 0));

    // What each sweeper completes with its own readers and throttle.
    const ShadowCast cast{nullptr,
                          nullptr,
                          nullptr,
                          hfInLM,
                          static_cast<double>(pHF->GetWidth()),
                          static_cast<double>(pHF->GetHeight()),
                          pHF->GetWrapFlag(),
                          horizScale,
                          dir.IsAxialX,
                          dir.IsAxialY,
                          kLimit,
                          nullptr};
    // Progress once per 4096 height-field pixels' worth of light-map pixels.
    const int64_t perStep = std::max<int64_t>(4096 / (int64_t{lmInHF} * lmInHF), 1);
    SweepShared shared{group, dir, pGrid, k, nx, ny, lmInHF, hfInLM, divergence, perStep,
                       static_cast<uint64_t>(int64_t{nx} * ny / perStep)};
    CMapWrap* const pWater = water ? pWM : nullptr;
    const std::vector<ShadowBlock> order = calc_SH_BlockOrder(nx, ny, tileSize, dir.sx, dir.sy);
    if (!oneThread && (dir.IsAxialX || dir.IsAxialY))
    {
        // Under an axial sun every ray keeps to its own row or column (and
        // one ray per pixel draws no random numbers), so the lines of
        // blocks across the sun are swept apart, each in the sweep's order.
        const bool columns = dir.IsAxialY;
        std::vector<std::vector<ShadowBlock>> bands(static_cast<size_t>(CeilDiv(columns ? nx : ny, kBlock)));
        // The blocks are appended in the order of the full sweep, so each band keeps that order.
        for (const ShadowBlock& block : order)
            bands[static_cast<size_t>(columns ? block.bx : block.by)].push_back(block);
        const bool ran = calc_RunTileJobs(static_cast<int>(bands.size()), [&](int band) {
            // Built inside the job, so each band has its own tile pins, throttle and ray set-up.
            Sweeper sweeper(group, *pHF, pWater, *pSH, cast);
            for (const ShadowBlock& block : bands[static_cast<size_t>(band)])
                if (!SweepBlock(shared, sweeper, block))
                    return !shared.Failed.load(); // an abort ends the band quietly
            return true;
        });
        // Checked before ran, because a failed pixel has already been reported and needs no second
        // message.
        if (shared.Failed.load())
            return false;
        if (!ran)
            return Fail("call to threadman_RunTiles failed");
    }
    else
    {
        // Otherwise a ray may cross any line, and the pixels' random rays
        // take their draws in the sweep's order: one thread sweeps all.
        Sweeper sweeper(group, *pHF, pWater, *pSH, cast);
        for (const ShadowBlock& block : order)
            if (!SweepBlock(shared, sweeper, block))
                break;
        if (shared.Failed.load())
            return false;
    }
    // An aborted cast returns without the ready flag, leaving the partial counts in the map.
    const bool aborted = shared.Aborted.load();
    pSH->SetBusyFlag(false);
    if (aborted)
        return false;
    pSH->SetMapFlag(MAPFLAG_READY, true);
    pSH->SetMapFlag(MAPFLAG_INVALID, false);
    const float seconds = static_cast<float>(platform::GetTickCount64() - startMs) / 1000.0f;
    group.Settings().Set("CalcTimers.LM.CastShadows", VarID_float, &seconds);
    return true;
}

std::span<const HostFnRow> Calc_ShadowRows()
{
    // The cast has no registered name: only the light map calls it.
    return {};
}
