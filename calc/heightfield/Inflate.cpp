/*
 * Enlarges a height field by 2^levels and fills the new pixels by diamond-square subdivision, with
 * random displacement scaled by the roughness in a design map. A copy step first spreads the old
 * samples over the larger map, O pixels apart. Then each level halves the spacing, a full diamond
 * turn before the square turn that reads its results, with LevelPainter working out and writing
 * each point. PlainRun does this in RAM and swaps the result into the source map; MosaicRun writes
 * to a separate file mosaic tile by tile, on workers where there are several. The project's group
 * carries state between runs: the offset balance, the tile order and the current scales.
 */
#include "calc/heightfield/Inflate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/M4TRMath.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "calc/CalcThrottle.h"
#include "calc/CalcTileJob.h"
#include "calc/heightfield/FloatPixels.h"
#include "calc/CalcWrapper.h"
#include "host/CFileConfigTileFormat.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"
#include "maps/MapSettings.h"
#include "project/model/CMapGroup.h"
#include "project/thread/CThreadManager.h"
#include "vars/CVar.h"
#include "vars/VarFactory.h"

namespace
{
constexpr const char* kPlainChecks = "calc_HF_Inflate error:\r\n - ";
constexpr const char* kPlain = "calc_HF_Inflate error\r\n - ";
constexpr const char* kMosaic = "calc_HF_InflateMosaic error\r\n - ";
// Appears only in the error text. The test itself compares pixel counts with kInflateMaxPixels.
constexpr int kMaxSide = 8192;
constexpr int kMaxLevels = 24; // beyond this 2^n overflows any map side
// Progress grid values: busy is set before a tile is worked on, copied once its samples are
// placed.
constexpr uint8_t kCellBusy = 70;
constexpr uint8_t kCellCopied = 6;

// Returns false in every case, so a caller can report and leave in one statement.
bool Fail(const char* prefix, const std::string& reason)
{
    ReportError(prefix + reason);
    return false;
}

// The % operator keeps the sign of the dividend, so a negative remainder is moved up by m: -3 with
// m = 8 gives 5. m must be positive.
int FloorMod(int64_t v, int m)
{
    v %= m;
    return static_cast<int>(v < 0 ? v + m : v);
}

// Altitudes under the map's wrap rule: rows of a map in RAM or of a mosaic's
// tiles directly, a map with mip levels through its pixel access.
using HFPixels = FloatPixels;

// Two values give their mean; three or four the mean of the lowest, the
// highest and the mean of the rest.
double NeighbourAverage(const std::array<float, 4>& v, int k)
{
    // k must be at least 1: v[0] seeds both extremes, and the mean divides by k.
    double sum = 0.0;
    double lo = v[0];
    double hi = v[0];
    for (int i = 0; i < k; ++i)
    {
        sum += v[static_cast<size_t>(i)];
        lo = std::min<double>(lo, v[static_cast<size_t>(i)]);
        hi = std::max<double>(hi, v[static_cast<size_t>(i)]);
    }
    if (k <= 2)
        return sum / k;
    // The values 1, 2, 3 and 10 give (1 + 10 + 2.5) / 3 = 4.5, where the plain mean is 4. With
    // three values the rest is the middle one, so the result is their ordinary mean. The return
    // for k <= 2 keeps k - 2 from being zero here.
    return (lo + hi + (sum - lo - hi) / (k - 2)) / 3.0;
}

// The diamond turn reads the four diagonal neighbours, the square turn the four along the axes.
enum class Turn
{
    Diamond,
    Square
};

// Which pixels one level's turns visit. The samples of the first level sit
// at s + k x o; after each turn the set points form a grid offset by s, so
// both turns are shifted by s too: the diamond turn takes the centres
// halfway between set points in both directions, the square turn the
// midpoints of the grid's edges. For s = 0 and for the step-2 level this is
// exactly the plain diamond-square order; on larger steps with s = 1 the row
// and column before the first sample stay for the step-2 level to fill.
struct LevelGrid
{
    // E is the spacing of the set points at the start of the level, G half of it and the distance
    // to the near neighbours, L = E * 3 / 2 the distance to the far ones, S the offset of the
    // samples. The first of three levels has E = 8, G = 4, L = 12.
    int E, G, L, S;

    // Serves rows and columns alike. With S = 1 and E = 8 the centres start at 5; with E = 2 the
    // sum wraps to 0, which is how row and column 0 get filled.
    int DiamondStart() const { return (S + G) % E; }
    // The first square-turn row; rows then step by G.
    int SquareRowStart() const { return S % G; }
    // Rows holding set points of the previous level (and the diamond rows
    // between them) alternate; the turn takes the other half of each row.
    int SquareColStart(int y) const
    {
        // Square-turn rows lie a multiple of G from S, so the remainder is 0 on a sample row and G
        // on a centre row. With E = 8 and S = 1, row 1 starts at column 5 and row 5 at column 1.
        // Row 0 at S = 1 gives y - S = -1, hence the floored modulo.
        const bool sampleRow = FloorMod(int64_t{y} - S, E) < G;
        return (S + (sampleRow ? G : 0)) % E;
    }
};

// The first position >= from with position = start (mod step).
int FirstAtOrAfter(int from, int start, int step)
{
    // For a tile starting at 512, with start 5 and step 8, the remainder of 5 - 512 is 5 and the
    // result 517, which lies on the same grid as 5, 13, 21. Walking tile by tile therefore visits
    // the same positions as walking the whole map.
    return from + FloorMod(int64_t{start} - from, step);
}

// One inflation's levels over a map at its new size: estimates, displacements
// and writes; each failure is reported once with the calculation's words.
class LevelPainter
{
public:
    // The message texts that differ between the in-memory and the mosaic calculation, so that both
    // can share the painter.
    struct Words
    {
        const char* Prefix;
        const char* DiamondWrite;
        const char* SquareWrite;
        const char* DiamondWarning;
        const char* SquareWarning;
    };

    // The pixel access and the design map are held by reference and must outlive the painter.
    // tileSizeDM is the width of one design-map pixel in pixels of the enlarged map.
    LevelPainter(CMapGroup& group, HFPixels& px, CMapWrap& dm, int tileSizeDM, const Words& words)
        : m_Px(px), m_DM(dm), m_TileSizeDM(tileSizeDM), m_Words(words), m_Throttle(group, 4096)
    {
    }

    // Must be called before the points of a level are painted, since both the neighbour distances
    // and the displacement depend on it. The initial amplitude of 0 would leave bare estimates.
    void SetLevel(const LevelGrid& grid, double amplitude)
    {
        m_Grid = grid;
        m_Amplitude = amplitude;
    }
    const LevelGrid& Grid() const { return m_Grid; }
    double Amplitude() const { return m_Amplitude; }
    float LastWritten() const { return m_Last; }
    // Draws from this stream instead of the process-wide generator.
    void DrawFrom(CRandStream* rand) { m_Rand = rand; }

    // Writes the estimate from the neighbours plus a random displacement. At roughness 255 the
    // displacement reaches the full amplitude when the draw is at its limit of 1 or -1; at
    // roughness 0 it vanishes. A failed estimate or write ends the calculation, a failed roughness
    // lookup only warns.
    bool Point(Turn turn, int x, int y)
    {
        m_Throttle.Tick();
        double estimate = 0.0;
        if (!Estimate(turn, x, y, estimate))
            return Fail(m_Words.Prefix, turn == Turn::Diamond ? "all GetPixel ops failed in diamond turn"
                                                               : "all GetPixel ops failed in square turn");
        const int r = mxDM_GetR_at(&m_DM, m_TileSizeDM, x, y);
        // Drawn even when the roughness lookup failed, so that each point uses exactly one number.
        // TurnOnWorkers counts points to place its random streams and depends on this.
        const double d = m_Rand ? m_Rand->NextSigned() : myRandSigned();
        double value = estimate;
        if (r < 0)
            ReportError(turn == Turn::Diamond ? m_Words.DiamondWarning : m_Words.SquareWarning);
        else
            value += d * r * m_Amplitude / 255.0;
        m_Last = static_cast<float>(value);
        if (!m_Px.Set(x, y, m_Last))
            return Fail(m_Words.Prefix, turn == Turn::Diamond ? m_Words.DiamondWrite : m_Words.SquareWrite);
        return true;
    }

private:
    // Combines the neighbours at distance G with, where readable, those at L in the same
    // directions. It returns false only when none of the near ones could be read.
    bool Estimate(Turn turn, int x, int y, double& out)
    {
        static constexpr std::array<std::array<int, 2>, 4> kDiamond = {{{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}};
        static constexpr std::array<std::array<int, 2>, 4> kSquare = {{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
        const auto& dirs = turn == Turn::Diamond ? kDiamond : kSquare;
        const int G = m_Grid.G;
        const int L = m_Grid.L;
        std::array<float, 4> inner{};
        int k = 0;
        double extrapolated = 0.0;
        int nExtrapolated = 0;
        for (const auto& dir : dirs)
        {
            float v = 0.0f;
            // A neighbour that cannot be read is left out, and the far one behind it is not tried.
            // The readable values are packed at the front of inner, as NeighbourAverage expects.
            if (!m_Px.Get(x + dir[0] * G, y + dir[1] * G, v))
                continue;
            inner[static_cast<size_t>(k++)] = v;
            float u = 0.0f;
            if (m_Px.Get(x + dir[0] * L, y + dir[1] * L, u))
            {
                // Continues the slope between the far and near neighbours to the point. They lie
                // 2G apart and the point a further G on, hence the factor 0.5: u = 80 and v = 100
                // give 110.
                extrapolated += v + (static_cast<double>(v) - u) * 0.5;
                ++nExtrapolated;
            }
        }
        if (k == 0)
            return false;
        const double a = NeighbourAverage(inner, k);
        // A single extrapolation would pull the point to one side, so at least two are required.
        // Their mean then counts one third and the neighbour average two thirds: 110 and 100 give
        // about 103.3.
        out = nExtrapolated >= 2 ? (extrapolated / nExtrapolated + 2.0 * a) / 3.0 : a;
        return true;
    }

    HFPixels& m_Px;
    CMapWrap& m_DM;
    int m_TileSizeDM;
    Words m_Words;
    CalcThrottle m_Throttle;
    LevelGrid m_Grid{2, 1, 3, 0};
    double m_Amplitude = 0.0;
    float m_Last = 0.0f;
    // Null means that Point draws from the process-wide generator. The stream is not owned.
    CRandStream* m_Rand = nullptr;
};

// Grows with the pixel spacing hs but levels off at 50 * fractalFactor. With a factor of 1, hs =
// 30 gives about 7.12 and hs = 15 about 3.70, so finer levels add smaller displacements.
double Amplitude(double hs, float fractalFactor)
{
    return (1.0 - std::exp(-0.00512 * hs)) * 50.0 * fractalFactor;
}

// The sample offset for a result W wide over a design map D wide: the
// project's counter alternates it so that repeated inflations do not pile
// their samples on one side.
int ChooseOffset(CMapGroup& group, int D, int W, int64_t K)
{
    // The product is formed in 64 bits before the division. With D = 16, W = 4096 and K = 32768
    // delta is 128: a balance of 0 rises to 128 and the offset is 1, and the next equal run brings
    // it back to 0 with offset 0.
    const int32_t delta = static_cast<int32_t>(int64_t{D} * K / W);
    if (group.InflateOffsetBalance > 0)
    {
        group.InflateOffsetBalance -= delta;
        return 0;
    }
    group.InflateOffsetBalance += delta;
    return 1;
}

// A level with spacing E walks rows / E diamond rows and twice as many square rows, 3 * rows / E
// together. For 1024 rows and two levels that is 1536 + 768 = 2304. The sum runs from the finest
// level to the coarsest, which does not change the total.
uint64_t LevelProgressMax(int64_t rows, int nLevels)
{
    uint64_t total = 0;
    for (int i = 0; i < nLevels; ++i)
        total += static_cast<uint64_t>(rows * 3 / 2) >> i;
    return total;
}

// --- In memory ----------------------------------------------------------------------------

struct PlainRun
{
    // The state of one in-memory run. Result holds the enlarged map until Adopt moves it into the
    // source, so an aborted run leaves the source pixels as they were. O is 2^nLevels, and S is
    // filled in once Result exists.
    CMapGroup& Group;
    CMapWrap& Src;
    CMapWrap& DM;
    int O;
    int S;
    int nLevels;
    float FractalFactor;
    CMapWrap Result;

    // Places each source sample in the enlarged map and leaves the pixels between for Levels.
    // Returns false on a pixel failure, which is reported, or when the progress asks to stop.
    bool Copy()
    {
        HFPixels src(Src);
        HFPixels dst(Result);
        CalcThrottle throttle(Group, 32768);
        const int sh = src.Height();
        Group.Calc().StartProgress("Preparing heightfield for inflation", true, true);
        for (int j = 0; j < sh; ++j)
        {
            if (!Group.Calc().SetProgress(static_cast<uint64_t>(j), static_cast<uint64_t>(sh)))
                return false;
            // With O = 8 and S = 1, source rows 0, 1 and 2 land on rows 1, 9 and 17. The product
            // is formed in 64 bits.
            const int64_t y = S + int64_t{j} * O;
            if (y >= dst.Height())
                continue;
            for (int i = 0; i < src.Width(); ++i)
            {
                throttle.Tick();
                const int64_t x = S + int64_t{i} * O;
                if (x >= dst.Width())
                    break;
                float v = 0.0f;
                if (!src.Get(i, j, v))
                    return Fail(kPlain, "Call to GetPixel failed (1)");
                if (!dst.Set(static_cast<int>(x), static_cast<int>(y), v))
                    return Fail(kPlain, "Call to SetPixel failed (1)");
            }
        }
        return true;
    }

    // Runs the levels from the coarsest to the finest. hs comes in as the source's spacing and is
    // halved before each level, so the amplitude belongs to the spacing being filled: three levels
    // from 40 use 20, 10 and 5.
    bool Levels(float hs, int tileSizeDM)
    {
        HFPixels px(Result);
        const LevelPainter::Words words{kPlain, "Call to SetPixel failed (2)", "Call to SetPixel failed (3)",
                                        "calc_HF_Inflate WARNING\n - roughness interpolation failed, defaulting to 0",
                                        "calc_HF_Inflate WARNING\n - roughness interpolation failed, defaults to 0"};
        LevelPainter painter(Group, px, DM, tileSizeDM, words);
        const int W = px.Width();
        const int H = px.Height();
        const uint64_t maximum = LevelProgressMax(H, nLevels);
        uint64_t step = 0;
        Group.Calc().StartProgress("Inflating heightfield", true, true);
        // E runs from O down to 2, which makes nLevels passes. Each relies on the one before
        // having set the points E apart.
        for (int E = O; E >= 2; E /= 2)
        {
            hs /= 2;
            Group.SetCurHorizScaleHF(hs);
            const LevelGrid grid{E, E / 2, E * 3 / 2, S};
            painter.SetLevel(grid, Amplitude(hs, FractalFactor));
            // The diamond turn covers the whole map before the square turn begins, because square
            // points take centres from the rows above and below as neighbours.
            for (int y = grid.DiamondStart(); y < H; y += E)
            {
                if (!Group.Calc().SetProgress(step++, maximum))
                    return false;
                for (int x = grid.DiamondStart(); x < W; x += E)
                    if (!painter.Point(Turn::Diamond, x, y))
                        return false;
            }
            // Rows step by G here, since missing edge midpoints lie both on the sample rows and on
            // the centre rows. The starting column alternates between the two.
            for (int y = grid.SquareRowStart(); y < H; y += grid.G)
            {
                if (!Group.Calc().SetProgress(step++, maximum))
                    return false;
                for (int x = grid.SquareColStart(y); x < W; x += E)
                    if (!painter.Point(Turn::Square, x, y))
                        return false;
            }
        }
        return true;
    }
};

// The result takes the height field's place; its handle stays the same.
bool Adopt(CMapWrap& hf, CMapWrap& result, float scale)
{
    // The quick way exchanges the pixel storage without copying. When it is refused, the map is
    // built again at the new size and filled from the result.
    if (!hf.SwapRamPixels(result))
    {
        // Storage other than plain RAM on either side: re-create and copy.
        hf.SetBusyFlag(false);
        // The busy flag is lifted for the rebuild and set again before success is tested, so the
        // caller's release fits both outcomes. After a failure here the old pixels are gone.
        const bool made = hf.FreeMap(false) && hf.InitMap(result.GetWidth(), result.GetHeight(), MAPTYPE_HF, scale,
                                                          result.GetWrapFlag());
        hf.SetBusyFlag(true);
        if (!made)
            return Fail(kPlain, "Cannot initialise map");
        if (!hf.CopyArea(0, 0, &result, 0, 0, result.GetWidth() - 1, result.GetHeight() - 1))
            return Fail(kPlain, "Cannot copy inflated map");
    }
    // Done for both ways: the pixels now lie closer together, and the stored altitude range
    // belongs to the old ones.
    hf.SetHorizScale(scale);
    hf.ResetMinMaxAlt();
    hf.SetMapFlag(MAPFLAG_MODIFIED, true);
    return true;
}

// --- File mosaic ---------------------------------------------------------------------------

// The counter that names temporary inflation mosaics, for the session.
int NextTempNumber()
{
    // The first number is 1, which lets calc_HF_InflateMosaic use 0 for "none taken yet". Being
    // atomic, it gives no number twice to concurrent calls.
    static std::atomic<int> s_Counter{0};
    return ++s_Counter;
}

struct TileRect
{
    // TX and TY address the tile, and its cell in the progress grid; the other four are map
    // pixels.
    int TX, TY;
    int X1, Y1, X2, Y2; // ends exclusive
};

// The tiles of a map (a map in RAM is one tile as large as its larger side),
// rows of tiles and tiles within a row both reversed when asked.
std::vector<TileRect> TilesInOrder(CMapWrap& map, bool reversed)
{
    const bool mosaic = map.IsMosaic() && map.GetMosaicTileSize() > 0;
    const int size = mosaic ? map.GetMosaicTileSize() : std::max(map.GetWidth(), map.GetHeight());
    const int nx = mosaic ? map.GetMosaicTilesX() : 1;
    const int ny = mosaic ? map.GetMosaicTilesY() : 1;
    std::vector<TileRect> tiles;
    tiles.reserve(static_cast<size_t>(nx) * static_cast<size_t>(ny));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
        {
            // Reversing both indices gives the exact opposite order. Tiles at the right and bottom
            // are cut to the map: with a width of 1200 and size 512 the third column covers 1024
            // up to 1200.
            const int tx = reversed ? nx - 1 - i : i;
            const int ty = reversed ? ny - 1 - j : j;
            const int x1 = tx * size;
            const int y1 = ty * size;
            tiles.push_back({tx, ty, x1, y1, std::min(x1 + size, map.GetWidth()), std::min(y1 + size, map.GetHeight())});
        }
    return tiles;
}

// Returns the present direction and flips it for the next pass. The copy and each turn of a level
// call it once, so in walk order a turn begins with the tile where the previous one ended.
bool ReadOrderFlag(CMapGroup& group)
{
    const bool reversed = group.TileOrderFlag.load();
    group.TileOrderFlag.store(!reversed);
    return reversed;
}

// The format the mosaic is written in; null, reported, when unusable.
std::shared_ptr<CFileConfigTileFormat> MosaicFormat(CVar* pFormat)
{
    if (!pFormat)
    {
        // Without a format from the caller, the one registered for the height field extension
        // "hfz" is used.
        pFormat = GetFormatByExt(nullptr, MAPTYPE_HF, "hfz");
        if (!pFormat)
        {
            Fail(kMosaic, "cannot get heightfield format");
            return nullptr;
        }
    }
    else if (!pFormat->IsType(VarID_FileConfig))
    {
        Fail(kMosaic, "format data is incorrect type");
        ReportError(FormatStr("calc_HF_InflateMosaic error\r\n - format variable is of type '%s'",
                              VARFAC_TypeName(pFormat->GetTypeID()).c_str()));
        return nullptr;
    }
    std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(pFormat);
    if (!format)
    {
        Fail(kMosaic, "cannot get format data");
        return nullptr;
    }
    // Both flags are required: a format that is native but cannot hold a mosaic is refused, and so
    // is the reverse.
    constexpr int kNeeded = MAPFORMAT_NATIVE | MAPFORMAT_MOSAIC;
    if ((format->GetFlags() & kNeeded) != kNeeded)
    {
        ReportError(FormatStr("calc_HF_InflateMosaic error\r\n - Cannot use non-native/non-mosaic format '%s'.\r\n"
                              " - Please select a 'native' heightfield format in the file preferences window.",
                              format->GetName().c_str()));
        return nullptr;
    }
    return format;
}

struct MosaicRun
{
    // The state of one mosaic run. Copy records the lowest and highest sample, which Shade later
    // uses to colour the progress cells. pGrid is null while a plain bar is shown.
    CMapGroup& Group;
    CMapWrap& Src;
    CMapWrap& Dest;
    CMapWrap& DM;
    int O;
    int S;
    int nLevels;
    float FractalFactor;
    CMapWrap* pGrid = nullptr;
    float Lowest = std::numeric_limits<float>::max();
    float Highest = std::numeric_limits<float>::lowest();

    // Without a grid this succeeds and does nothing, so callers need not ask which kind of
    // progress is shown. The text in which tells the call places apart in the error.
    bool Cell(const TileRect& t, uint8_t value, const char* which)
    {
        if (!pGrid || pGrid->SetPixel(t.TX, t.TY, &value))
            return true;
        return Fail(kMosaic, std::string("Call to SetPixel failed for progress map") + which);
    }

    // A grid of one cell per tile when there are two or more, else a bar.
    bool StartProgress(CMapWrap& map, const char* title)
    {
        // Cleared first, because the source and the destination may differ in tile count: the copy
        // may have a grid where the levels have a bar, or the other way round.
        pGrid = nullptr;
        const int nx = map.IsMosaic() ? map.GetMosaicTilesX() : 1;
        const int ny = map.IsMosaic() ? map.GetMosaicTilesY() : 1;
        if (int64_t{nx} * ny < 2)
        {
            Group.Calc().StartProgress(title, true, true);
            return true;
        }
        pGrid = Group.Calc().ProgMapInit2(nx, ny, MAPTYPE_BYTE, false);
        if (!pGrid)
            return Fail(kMosaic, "cannot create prog map");
        Group.Calc().StartProgressGrid(title, 1, true, true);
        return true;
    }

    // Does the work of PlainRun::Copy tile by tile over the source. Progress is counted per pixel,
    // and the altitude range is gathered on the way.
    bool Copy()
    {
        const bool reversed = ReadOrderFlag(Group);
        if (!StartProgress(Src, "Preparing heightfield for inflation"))
            return false;
        HFPixels src(Src);
        HFPixels dst(Dest);
        CalcThrottle throttle(Group, 32768);
        const uint64_t total = static_cast<uint64_t>(Src.GetPixelCount());
        uint64_t step = 0;
        for (const TileRect& t : TilesInOrder(Src, reversed))
        {
            if (!Cell(t, kCellBusy, ""))
                return false;
            for (int j = t.Y1; j < t.Y2; ++j)
                for (int i = t.X1; i < t.X2; ++i)
                {
                    if (!Group.Calc().SetProgress(step++, total))
                        return false;
                    throttle.Tick();
                    const int64_t x = S + int64_t{i} * O;
                    const int64_t y = S + int64_t{j} * O;
                    if (x >= dst.Width() || y >= dst.Height())
                        continue;
                    float v = 0.0f;
                    if (!src.Get(i, j, v) || !dst.Set(static_cast<int>(x), static_cast<int>(y), v))
                        return Fail(kMosaic, "Get/Set pixel failed in copy stage");
                    // Only samples really placed in the destination count towards the range.
                    Lowest = std::min(Lowest, v);
                    Highest = std::max(Highest, v);
                }
            if (!Cell(t, kCellCopied, " (2)"))
                return false;
        }
        return true;
    }

    // Turns the last altitude written in a tile into a cell value in tenths of the copied range.
    // With a range of 0 to 1000, 370 gives q = 3, so 133 for base 130 and 73 for base 70.
    // Displaced points can lie outside the range, so q is not confined to 0..10. A flat source
    // gives 0.
    uint8_t Shade(float last, int base) const
    {
        const double range = static_cast<double>(Highest) - Lowest;
        const int q = range > 0.0 ? static_cast<int>(10.0 * (static_cast<double>(last) - Lowest) / range) : 0;
        return q == 0 ? uint8_t{0} : static_cast<uint8_t>(base + q);
    }

    // The same sequence of levels as in memory, but each turn goes over the tiles. A turn finishes
    // on every tile before the next starts, because points near a tile's edge read neighbours from
    // the adjoining tiles.
    bool Levels(float hs, int tileSizeDM)
    {
        if (!StartProgress(Dest, "Inflating heightfield"))
            return false;
        HFPixels px(Dest);
        const LevelPainter::Words words{
            kMosaic, "Call to SetPixel failed (1)", "Call to SetPixel failed (1)",
            "calc_HF_InflateMosaic WARNING\n - roughness interpolation failed, defaults to 0",
            "calc_HF_InflateMosaic WARNING\n - roughness interpolation failed, defaults to 0"};
        LevelPainter painter(Group, px, DM, tileSizeDM, words);
        // Progress advances once per row of points within a tile, so a map row counts once for
        // each tile across. Tiles are taken at full size, and cut ones at the edges make the real
        // count smaller.
        const int64_t rows = int64_t{Dest.GetMosaicTilesX()} * Dest.GetMosaicTilesY() * Dest.GetMosaicTileSize();
        const uint64_t maximum = LevelProgressMax(rows, nLevels);
        uint64_t step = 0;
        for (int E = O; E >= 2; E /= 2)
        {
            hs /= 2;
            Group.SetCurHorizScaleHF(hs);
            const LevelGrid grid{E, E / 2, E * 3 / 2, S};
            painter.SetLevel(grid, Amplitude(hs, FractalFactor));
            for (const Turn turn : {Turn::Diamond, Turn::Square})
            {
                Group.Calc().SetTitle(turn == Turn::Diamond ? "Inflating mosaic (diamond turn)"
                                                            : "Inflating mosaic (square turn)");
                const bool reversed = ReadOrderFlag(Group);
                // With one worker or none, the tiles are walked on this thread with the shared
                // painter and the process-wide random numbers.
                if (threadman_GetWorkerCount() > 1)
                {
                    if (!TurnOnWorkers(painter, words, tileSizeDM, turn, TilesInOrder(Dest, reversed), step, maximum))
                        return false;
                    continue;
                }
                for (const TileRect& t : TilesInOrder(Dest, reversed))
                {
                    if (!Cell(t, kCellBusy, " (3)") || !Tile(painter, turn, t, step, maximum) ||
                        !Cell(t, Shade(painter.LastWritten(), turn == Turn::Diamond ? 130 : 70), " (4)"))
                        return false;
                }
            }
        }
        return true;
    }

    // The points of one turn read only points of the turns before (at G and
    // L = 3G / 2 along the axes or diagonals, which fall on the grid of an
    // earlier turn), so the tiles of a turn are independent: they go to the
    // workers, each drawing the random numbers the walk in tile order would
    // have given its points (the draws are reserved at once and each tile
    // starts at its own place in them). The map is the same to the bit.
    bool TurnOnWorkers(LevelPainter& painter, const LevelPainter::Words& words, int tileSizeDM, Turn turn,
                       const std::vector<TileRect>& tiles, uint64_t& step, uint64_t maximum)
    {
        // Running totals of points, which tell each tile how many draws come before its own. Tiles
        // with 4, 0 and 6 points give 0, 4, 4, 10, so the third skips 4 numbers and 10 are
        // reserved.
        std::vector<uint64_t> first(tiles.size() + 1, 0);
        for (size_t n = 0; n < tiles.size(); ++n)
            first[n + 1] = first[n] + Points(painter.Grid(), turn, tiles[n]);
        const uint32_t state = myRandReserve(first.back());
        // Several workers advance the row count at once, hence the atomic. It starts from the
        // caller's count and is copied back after the jobs, so the next turn carries on from
        // there.
        std::atomic<uint64_t> rows{step};
        const bool ok = calc_RunTileJobs(static_cast<int>(tiles.size()), [&](int n) {
            const TileRect& t = tiles[static_cast<size_t>(n)];
            HFPixels px(Dest, false);
            // Each job has its own pixel access, painter and random stream, because these change
            // with every point. Only the level settings are taken over from the shared painter.
            LevelPainter own(Group, px, DM, tileSizeDM, words);
            own.SetLevel(painter.Grid(), painter.Amplitude());
            CRandStream rand(state);
            rand.Skip(first[static_cast<size_t>(n)]);
            own.DrawFrom(&rand);
            // A tile without points of this turn is shown as unchanged.
            return Cell(t, kCellBusy, " (3)") && Tile(own, turn, t, rows, maximum) &&
                   Cell(t, first[static_cast<size_t>(n) + 1] > first[static_cast<size_t>(n)]
                               ? Shade(own.LastWritten(), turn == Turn::Diamond ? 130 : 70)
                               : uint8_t{0},
                        " (4)");
        });
        step = rows.load();
        // The tile walkers leave the stored range to us.
        Dest.ResetMinMaxAlt();
        return ok;
    }

    // How many points of the turn lie in the tile.
    static uint64_t Points(const LevelGrid& g, Turn turn, const TileRect& t)
    {
        // Must select exactly the points that Tile visits. If the two drift apart, tiles start at
        // wrong places in the random sequence and the result no longer matches the walk on one
        // thread.
        const int rowStart = turn == Turn::Diamond ? g.DiamondStart() : g.SquareRowStart();
        const int rowStep = turn == Turn::Diamond ? g.E : g.G;
        uint64_t count = 0;
        for (int y = FirstAtOrAfter(t.Y1, rowStart, rowStep); y < t.Y2; y += rowStep)
        {
            const int colStart = turn == Turn::Diamond ? g.DiamondStart() : g.SquareColStart(y);
            const int x = FirstAtOrAfter(t.X1, colStart, g.E);
            if (x < t.X2)
                count += static_cast<uint64_t>((t.X2 - x + g.E - 1) / g.E);
        }
        return count;
    }

    // The points of one turn inside one tile: the same set the in-memory
    // form visits, cut to the tile.
    template <typename Step>
    bool Tile(LevelPainter& painter, Turn turn, const TileRect& t, Step& step, uint64_t maximum)
    {
        // Step is a plain counter on the single-threaded walk and an atomic one on the workers;
        // only its increment is used. Starts are found from the tile's edge, so no points outside
        // the tile are stepped through.
        const LevelGrid& g = painter.Grid();
        const int rowStart = turn == Turn::Diamond ? g.DiamondStart() : g.SquareRowStart();
        const int rowStep = turn == Turn::Diamond ? g.E : g.G;
        for (int y = FirstAtOrAfter(t.Y1, rowStart, rowStep); y < t.Y2; y += rowStep)
        {
            if (!Group.Calc().SetProgress(step++, maximum))
                return false;
            const int colStart = turn == Turn::Diamond ? g.DiamondStart() : g.SquareColStart(y);
            for (int x = FirstAtOrAfter(t.X1, colStart, g.E); x < t.X2; x += g.E)
                if (!painter.Point(turn, x, y))
                    return false;
        }
        return true;
    }
};
} // namespace

// Tells whether a map of nx by ny may grow by nLevels; zero levels are accepted here, though the
// calculations refuse them. The level range is tested before the shift, which would be undefined
// for a negative or too large count.
bool calc_HF_InflateSizeAllowed(int nx, int ny, int nLevels)
{
    if (nx <= 0 || ny <= 0 || nLevels < 0 || nLevels > kMaxLevels)
        return false;
    const int64_t o = int64_t{1} << nLevels;
    // Each side alone first, so that the product cannot overflow.
    if (nx * o > kInflateMaxPixels || ny * o > kInflateMaxPixels)
        return false;
    return int64_t{nx} * ny * o * o <= kInflateMaxPixels;
}

// Inflates a height field in place. The work goes into a separate map which replaces the old
// pixels only at the end, so a stop during the copy or the levels leaves them unchanged.
bool calc_HF_Inflate(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM, int nLevels, float FractalFactor)
{
    if (!pHF)
        return Fail(kPlainChecks, "invaid handle to HF");
    if (!pDM)
        return Fail(kPlainChecks, "invaid handle to DM");
    if (!pDM->IsInitialisedAs(MAPTYPE_DM))
        return Fail(kPlainChecks, "DM is not initialised");
    if (!pHF->IsInitialisedAs(MAPTYPE_HF))
        return Fail(kPlainChecks, "HF is not initialised");
    if (pHF->IsMosaic() && (pHF->GetAllocMode() == MAPALLOC_MOSAIC || pHF->GetAllocMode() == MAPALLOC_TEMPMOSAIC))
        return Fail(kPlainChecks, "HF is a mosaic; should use HF_InfalteMosaic instead");
    WriteLogStr("Inflating heightfield");
    CMapGroup* pGroup = &group;
    if (nLevels < 1)
        return Fail(kPlainChecks, "levels <= 0");
    const int w = pHF->GetWidth();
    const int h = pHF->GetHeight();
    const int dw = pDM->GetWidth();
    // Each design-map pixel must span a whole number of height field pixels. A width of 1000 over
    // 128 leaves 104 and is refused, while 1024 over 128 gives 8.
    if (w % dw != 0)
    {
        ReportError(FormatStr("calc_HF_Inflate error\r\n - remainder in HF/DM ratio (%d %% %d = %d)", w, dw, w % dw));
        return false;
    }
    if (!calc_HF_InflateSizeAllowed(w, h, nLevels))
    {
        // Too many levels would make the shift invalid, so o becomes 0 and the message shows a
        // size of 0 x 0. Other sides are held to the int range, because the format prints ints.
        const int64_t o = nLevels <= kMaxLevels ? int64_t{1} << nLevels : 0;
        const auto side = [&](int n) {
            return static_cast<int>(std::min<int64_t>(n * o, std::numeric_limits<int>::max()));
        };
        ReportError(FormatStr("calc_HF_Inflate error:\r\n - cannot inflate to a map size larger than %d x %d. \r\n"
                              "   (%d x %d was attempted, with a DM of %d x %d.)",
                              kMaxSide, kMaxSide, side(w), side(h), dw, pDM->GetHeight()));
        return false;
    }
    const int T = w / dw;
    const int O = 1 << nLevels;
    // Both maps are held busy for the whole run. If the second is taken, the first must be
    // released again before leaving.
    if (!pDM->SetBusyFlag(true))
        return Fail(kPlain, "Design map is busy");
    if (!pHF->SetBusyFlag(true))
    {
        pDM->SetBusyFlag(false);
        return Fail(kPlain, "Heightfield is busy");
    }
    const float hs = pHF->GetHorizScale();
    PlainRun run{*pGroup, *pHF, *pDM, O, 0, nLevels, FractalFactor, {}};
    // The result covers the same ground with O times the pixels per side, so its spacing is
    // divided by O: 40 over three levels becomes 5.
    bool ok = run.Result.InitMap(w * O, h * O, MAPTYPE_HF, hs / O, pHF->GetWrapFlag());
    if (!ok)
        ReportError(std::string(kPlain) + "Cannot initialise map");
    if (ok)
    {
        // Chosen only once the result map exists, because the choice changes the project's
        // balance; a failed creation leaves that untouched.
        run.S = ChooseOffset(*pGroup, dw, w * O, 32768);
        ok = run.Copy();
        if (!ok)
            ReportError(std::string(kPlain) + "Calculation aborted due to errors");
    }
    if (ok)
    {
        // The design-map pixel measured in pixels of the result: 8 source pixels inflated by 8
        // make 64. The roughness lookup needs this size from the first level on, as points are
        // addressed in the final map.
        const int tileSizeDM = T * O;
        pGroup->SetCurTileSizeDM(tileSizeDM);
        // Adopt runs only after every level has succeeded.
        ok = run.Levels(hs, tileSizeDM) && Adopt(*pHF, run.Result, hs / O);
    }
    pHF->SetBusyFlag(false);
    pDM->SetBusyFlag(false);
    if (!ok)
        return Fail(kPlain, "operation aborted due to errors");
    return true;
}

// Inflates into a file mosaic and uses up the source: it is freed once its samples are copied,
// even if a later level fails. The destination's former content is dropped before the new mosaic
// is created.
bool calc_HF_InflateMosaic(CMapGroup& group, CMapWrap* pMapSrc, CMapWrap* pMapDest, const std::string& FileName,
                           const std::string& MapName, int TileSize, CVar* pFormat, CMapWrap* pDM, int nLevels,
                           float FractalFactor)
{
    WriteLogStr("Inflating heightfield (mosaic)");
    CMapGroup* pGroup = &group;
    if (!pDM)
        return Fail(kMosaic, "invalid DM handle");
    if (!pMapSrc)
        return Fail(kMosaic, "invalid MapSrc handle");
    if (!pMapDest)
        return Fail(kMosaic, "invalid MapDest handle");
    if (!pDM->IsInitialisedAs(MAPTYPE_DM))
        return Fail(kMosaic, "design map not initialsed");
    if (!pMapSrc->IsInitialisedAs(MAPTYPE_HF))
        return Fail(kMosaic, "source heightfield not initialsed");
    const int w = pMapSrc->GetWidth();
    const int h = pMapSrc->GetHeight();
    const int dw = pDM->GetWidth();
    if (w % dw != 0)
    {
        ReportError(FormatStr("calc_HF_InflateMosaic error\r\n - remainder in HF/DM ratio (%d %% %d = %d)", w, dw,
                              w % dw));
        return false;
    }
    if (nLevels < 1)
    {
        ReportError("calc_HF_InflateMosaic error\nlevels <= 0");
        return false;
    }
    // No overall size limit here, but each side must still be a map side.
    if (nLevels > kMaxLevels || (int64_t{std::max(w, h)} << nLevels) > std::numeric_limits<int>::max())
        return Fail(kMosaic, "could not initialise maps");
    // The destination is freed before the source is read, so the two must be different maps.
    if (pMapDest == pMapSrc)
        return Fail(kMosaic, "invalid MapDest handle");

    // Stays 0 until a temporary number is needed. Name and file then share one number, so a call
    // that leaves both empty takes a single one.
    int number = 0;
    std::string name = MapName;
    // The destination's own name is the second choice and has to be read here, before FreeMap
    // below.
    if (name.empty())
        name = pMapDest->GetName();
    if (name.empty())
    {
        number = NextTempNumber();
        name = FormatStr("FracInflate_temp%d", number);
    }
    std::string file = FileName;
    if (file.empty())
    {
        if (number == 0)
            number = NextTempNumber();
        // The numbered folder keeps files apart when several runs use the same map name.
        file = Join(Join(maps_GetSessionTempDir(), FormatStr("FracInflate_temp%d", number)), name + ".mmf");
    }
    // Settled before the destination is freed, so an unusable format leaves that map as it was.
    const std::shared_ptr<CFileConfigTileFormat> format = MosaicFormat(pFormat);
    if (!format)
        return false;

    const int O = 1 << nLevels;
    const int T = w / dw;
    const float hs = pMapSrc->GetHorizScale();
    pMapDest->FreeMap(false);
    if (!pMapDest->InitMosaic(w * O, h * O, TileSize, MAPTYPE_HF, name.c_str(), file, format.get(), hs / O,
                              pMapSrc->GetWrapFlag(), true))
        return Fail(kMosaic, "could not initialise maps");
    pMapDest->SetName(name);
    if (!pMapSrc->SetBusyFlag(true))
        return Fail(kMosaic, "source map was busy");
    // From here on, each way out has to release the flags already taken.
    if (!pMapDest->SetBusyFlag(true))
    {
        pMapSrc->SetBusyFlag(false);
        return Fail(kMosaic, "dest map was busy");
    }

    MosaicRun run{*pGroup, *pMapSrc, *pMapDest, *pDM, O, 0, nLevels, FractalFactor};
    run.S = ChooseOffset(*pGroup, dw, w * O, 256);
    if (!run.Copy())
    {
        pMapSrc->SetBusyFlag(false);
        pMapDest->SetBusyFlag(false);
        ReportError("calc_HF_InflateMosaic error\n - operation terminated prematurely");
        return false;
    }
    // The samples now stand in the destination and the levels read only that and the design map,
    // so the source's storage can go before the long part begins.
    pMapSrc->SetBusyFlag(false);
    pMapSrc->FreeMap(false);
    const int tileSizeDM = T * O;
    pGroup->SetCurTileSizeDM(tileSizeDM);
    const bool ok = run.Levels(hs, tileSizeDM);
    // Done after a failed run as well, since some tiles may already have new altitudes.
    pMapDest->ResetMinMaxAlt();
    pMapDest->SetMapFlag(MAPFLAG_MODIFIED, true);
    pMapDest->SetBusyFlag(false);
    if (!ok)
    {
        ReportError("calc_HF_InflateMosaic error\n - operation terminated prematurely");
        return false;
    }
    return true;
}

// --- Registered names ----------------------------------------------------------------

namespace
{
bool qelfunc_calc_HF_Inflate(CVar* pRval, CVar* pArgs)
{
    // Unpacks the script arguments by position, in the order of kInflateArgs. Without a project
    // the calculation is not called and the result is false.
    return CalcWrap("calc.HF.Inflate", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project("calc_HF_Inflate error:", "Could not get group handle");
        return g && calc_HF_Inflate(*g, a.Map(0), a.Map(1), a.Int(2), a.Float(3));
    });
}

bool qelfunc_calc_HF_InflateMosaic(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.InflateMosaic", pRval, pArgs, [](CalcArgs& a) {
        // Its lack of a project has always gone unreported.
        CMapGroup* g = a.Group();
        return g && calc_HF_InflateMosaic(*g, a.Map(0), a.Map(1), a.Str(2), a.Str(3), a.Int(4), a.Handle(5),
                                          a.Map(6), a.Int(7), a.Float(8));
    });
}

constexpr HostFnArgs kInflateArgs = {HostFnArg{"hHF"}, HostFnArg{"hDM"}, HostFnArg{"levels"},
                                     HostFnArg{"FractalFactor"}};

// The order must match the indices read in the wrapper above: hFormat is argument 5 and the design
// map 6. A null format there selects the default.
constexpr HostFnArgs kInflateMosaicArgs = {
    HostFnArg{"hMapSrc"}, HostFnArg{"hMapDest"}, HostFnArg{"FileName"},
    HostFnArg{"MapName"}, HostFnArg{"TileSize"}, HostFnArg{"hFormat", HostFnHandle::Raw, true},
    HostFnArg{"hDM"},     HostFnArg{"levels"},   HostFnArg{"FractalFactor"}};

const HostFnRow kRows[] = {
    CalcRow("calc.HF.Inflate", qelfunc_calc_HF_Inflate, "qelfunc_calc_HF_Inflate", CalcForm::Ordinary, false,
            " input", kInflateArgs),
    CalcRow("calc.HF.InflateMosaic", qelfunc_calc_HF_InflateMosaic, "qelfunc_calc_HF_InflateMosaic",
            CalcForm::Ordinary, false, " input", kInflateMosaicArgs),
};
} // namespace

// The span refers to a static table, so it remains valid for as long as the program runs.
std::span<const HostFnRow> Calc_InflateRows()
{
    return kRows;
}
