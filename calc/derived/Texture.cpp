/*
 * Colours the texture map from land types, their materials, and light. calc_TX_GenMapAA renews the
 * map and calls calc_TX_GenMapArea, which checks the maps, cuts the area into tiles and has the
 * thread manager run the registered tile function on each. There a TextureTile resolves the land
 * types once, then works through the tile in row segments: it finds the pixel's land type, blends
 * neighbouring types by counts from summed area tables, applies light and writes the result.
 * Materials have to be loaded before the tiles run, and the map is marked ready only when all of
 * them succeed.
 */
#include "calc/derived/Texture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/CalcWrapper.h"
#include "calc/MapChecks.h"
#include "calc/derived/TileJobs.h"
#include "calc/derived/TileRows.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapBusyHold.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "project/model/CMapGroup.h"
#include "project/thread/CThreadManager.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
// Looked up by name in calc_TX_GenMapArea, so it has to match the name in kRows below.
constexpr const char* kTileFunction = "calc.TX.GenTile";
constexpr int32_t kThrottleInterval = 1024;
// The light scale: slightly above 1/255, so that full light keeps a colour
// whole after truncation.
constexpr double kInv255 = 0.003921569;
constexpr int kCodeLimit = 256; // a code holds a climate and a land type index of one byte each
// Window entries that hold no land type.
constexpr uint16_t kEmpty = 0xFFFF;  // outside the attributes map
constexpr uint16_t kNoType = 0xFFFE; // a code that names no land type
// Land type indices stay below both markers: the highest is 0xFFFD, so an index can never be
// mistaken for kNoType or kEmpty.
constexpr size_t kMaxTypes = kNoType;
// The window's counts are made over bands of at least this many rows.
constexpr int kMinBandRows = 16;

constexpr const char* kPixelError = "qelfunc_calc_TX_GenTile error:";
constexpr const char* kPixelWarning = "qelfunc_calc_TX_GenTile warning";

// Indexes the tile's map array, so the order has to be that of kTileMaps.
enum TileMapIndex : size_t
{
    kHF,
    kAM,
    kTX,
    kLM,
    kSpec,
};
const TileMapDesc kTileMaps[] = {{"pHF", "heightfield", true},
                                 {"pAM", "attributes map", true},
                                 {"pTX", "texture map", true},
                                 {"pLM", "light map", false},
                                 {"pSpecLM", "specular light map", false}};
const TileFnDesc kTileDesc{"qelfunc_calc_TX_GenTile error", kTileMaps};

int CeilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// A texture position in a map whose pixels are k texture pixels wide; floor,
// so that positions left of the map stay outside it.
int Scale(int m, double k, bool same)
{
    // Equal resolutions skip the floating-point step and so its rounding. At k = 0.5, position -1
    // gives floor(-0.5) = -1, where plain truncation would give 0 and read the first pixel.
    return same ? m : static_cast<int>(std::floor(m * k));
}

// Pixels of one row from column X0 on, as a row reader or writer gave them.
template <typename T>
struct RowView
{
    T* P = nullptr;
    int X0 = 0;
    int Bpp = 3;

    explicit operator bool() const { return P != nullptr; }
    // P is the pixel at column X0, not at column 0, and nothing checks x: the caller keeps it
    // within the columns it asked for. Bpp counts elements of T per pixel.
    T* At(int x) const { return P + static_cast<ptrdiff_t>(x - X0) * Bpp; }
};

// --- The tile ---------------------------------------------------------------------------

struct TXParams
{
    // The three factors are pixels of the attributes, light and texture map per height-field
    // pixel. Their ratios turn texture positions into positions in the other maps.
    double fAM = 1.0;
    double fLM = 1.0;
    double fTX = 1.0;
    bool UseTX = false;
    bool UseLM = false;
    bool UseStrata = false;
    bool Specular = false;
    bool UpdateMipmaps = false;
    int MaxRad = 0;
};

// A fractional resolution under realName wins; without a readable one the whole number under
// intName is required. calc_TX_GenMapArea passes just the whole numbers.
bool ReadResolution(const TileInfo& tile, const char* realName, const char* intName, double& out)
{
    if (tile.Params && tile.Params->ItemExistsA(realName) && tile.Params->GetItemValueA(realName, VarID_double, &out))
        return true;
    int32_t value = 0;
    if (!tile.Param(kTileDesc, intName, VarID_int, &value))
        return false;
    out = value;
    return true;
}

bool OptionalFlag(const TileInfo& tile, const char* name)
{
    // A missing list, a missing item and an unreadable value all mean off, so a caller may leave
    // the flag out.
    bool value = false;
    return tile.Params && tile.Params->ItemExistsA(name) && tile.Params->GetItemValueA(name, VarID_bool, &value) &&
           value;
}

bool ReadParams(const TileInfo& tile, TXParams& p)
{
    int32_t maxRad = 0;
    if (!ReadResolution(tile, "fAM_in_HF", "AM_in_HF", p.fAM) || !ReadResolution(tile, "fLM_in_HF", "LM_in_HF", p.fLM) ||
        !ReadResolution(tile, "fTX_in_HF", "TX_in_HF", p.fTX) ||
        !tile.Param(kTileDesc, "UseTX", VarID_bool, &p.UseTX) || !tile.Param(kTileDesc, "UseLM", VarID_bool, &p.UseLM) ||
        !tile.Param(kTileDesc, "UseStrata", VarID_bool, &p.UseStrata) ||
        !tile.Param(kTileDesc, "MaxRadAA", VarID_int, &maxRad))
        return false;
    // A negative radius becomes 0, which turns blending off and opens the fast path in Segment.
    p.MaxRad = std::max(maxRad, 0);
    p.Specular = OptionalFlag(tile, "SpecularFlag");
    p.UpdateMipmaps = OptionalFlag(tile, "UpdateMipmaps");
    // Negated comparisons reject NaN along with zero and negative values. fTX must pass because
    // Prepare and Altitude divide by it.
    if (!(p.fTX > 0.0))
        return ReportFailureHeaded(kTileDesc.Heading, "invalid TX_in_HF parameter");
    if (!(p.fAM > 0.0))
        return ReportFailureHeaded(kTileDesc.Heading, "invalid AM_in_HF parameter");
    if (p.UseLM && !(p.fLM > 0.0))
        return ReportFailureHeaded(kTileDesc.Heading, "invalid LM_in_HF parameter");
    return true;
}

// One land type as the tile uses it, resolved once per tile.
struct TypeInfo
{
    CLandType* Type = nullptr;
    CMaterial* Material = nullptr;
    // Never above MaxRad. The band grid is widened by exactly that much, and Band::Count does not
    // check its bounds.
    int Radius = 0;       // its window's half side at the centre, and its reach into others
    double Col[3] = {};   // its colour where it is the same at every pixel
    double Spec = 0.0;    // the specular strength
    bool Fixed = true;    // the colour does not depend on the pixel
    // A fixed colour needs 256 results per channel, so each lit pixel costs three lookups.
    // Specular light depends on a second value and cannot use the table.
    uint8_t Lut[3][256]; // fixed colours without specular light: light byte -> texture byte
};

// The land types of the project's climates by attributes-map code.
class TypeTable
{
public:
    bool Build(CMapGroup& group, const TXParams& p)
    {
        const int nClimates = std::min(group.nClimates(), kCodeLimit);
        // Climates and land types that cannot be fetched keep their place: an absent climate
        // leaves an empty list and an absent type kNoType. The codes of the others are therefore
        // not shifted.
        m_Index.assign(static_cast<size_t>(nClimates), {});
        for (int ci = 0; ci < nClimates; ++ci)
        {
            CClimate* pClimate = nullptr;
            if (!group.GetClimate(ci, &pClimate) || !pClimate)
                continue;
            const int n = std::min(pClimate->nLandTypes(), kCodeLimit);
            m_Index[static_cast<size_t>(ci)].assign(static_cast<size_t>(std::max(n, 0)), kNoType);
            for (int li = 0; li < n && Types.size() < kMaxTypes; ++li)
            {
                CLandType* pType = nullptr;
                if (!pClimate->GetLandType(li, &pType) || !pType)
                    continue;
                // The index is stored before the push, when the size of Types is exactly the place
                // the new entry will get.
                m_Index[static_cast<size_t>(ci)][static_cast<size_t>(li)] = static_cast<uint16_t>(Types.size());
                Types.push_back(Describe(*pType, p));
            }
        }
        return true;
    }

    // The index of the code's land type, or kNoType.
    uint16_t Find(uint16_t code) const
    {
        // The low byte of a code is the climate and the high byte the land type: 0x0203 is land
        // type 2 of climate 3. Codes beyond either list give kNoType.
        const size_t ci = code & 0xFF;
        const size_t li = code >> 8;
        if (ci >= m_Index.size() || li >= m_Index[ci].size())
            return kNoType;
        return m_Index[ci][li];
    }

    std::vector<TypeInfo> Types;

private:
    static TypeInfo Describe(CLandType& type, const TXParams& p)
    {
        TypeInfo t;
        t.Type = &type;
        CMaterial* pMaterial = nullptr;
        if (type.GetMaterial(&pMaterial))
            t.Material = pMaterial;
        // A negative blend radius means that the type has none of its own and takes the tile's
        // full radius. A larger one is cut to MaxRad: 12 with MaxRad 8 gives 8.
        t.Radius = type.BlendRadius >= 0 ? std::min(type.BlendRadius, p.MaxRad) : p.MaxRad;
        t.Col[0] = type.DisplayCol.r;
        t.Col[1] = type.DisplayCol.g;
        t.Col[2] = type.DisplayCol.b;
        if (t.Material)
        {
            t.Spec = t.Material->SpecStrength;
            // A type with a material varies by pixel when textures are on or when strata apply to
            // it. A type without a material always keeps its display colour.
            t.Fixed = !p.UseTX && !(p.UseStrata && t.Material->StrataEnabled.load(std::memory_order_acquire));
        }
        for (int c = 0; c < 3; ++c)
            for (int l = 0; l < 256; ++l)
                t.Lut[c][l] = static_cast<uint8_t>(std::clamp(l * t.Col[c] * kInv255, 0.0, 255.0));
        return t;
    }

    std::vector<std::vector<uint16_t>> m_Index;
};

// The window counts of one band of tile rows: every texture position of the
// band widened by the radius holds a land type (or is empty), and a summed
// area table per land type present gives the count of any square at once.
struct Band
{
    int Row0 = 0;
    int Row1 = -1;
    int GW = 0; // the grid: the tile's columns and the band's rows, widened by the radius
    int GH = 0;
    std::vector<uint16_t> Grid;
    std::vector<uint16_t> Present; // the land types of the grid
    std::vector<int> Slot;         // per land type: its place in Present, or -1
    std::vector<int32_t> Sums;     // tables: entries held, entries without a land type, then Present's
    bool HasNoType = false;

    // One row and one column more than the grid. They hold zeros, so a square touching the grid's
    // edge needs no special case.
    size_t TableSize() const { return static_cast<size_t>(GW + 1) * static_cast<size_t>(GH + 1); }
    const int32_t* Table(size_t s) const { return Sums.data() + s * TableSize(); }
    // Entries of table s in the square of half side r around grid cell (cx, cy).
    int32_t Count(size_t s, int cx, int cy, int r) const
    {
        // Takes the total up to the square's far corner, subtracts the parts above and left of it,
        // and adds back the corner subtracted twice. At r = 1 the far edges are cx + 2 and cy + 2
        // and nine entries are counted. The whole square must lie in the grid.
        const int32_t* t = Table(s);
        const size_t w = static_cast<size_t>(GW + 1);
        const size_t xa = static_cast<size_t>(cx - r);
        const size_t xb = static_cast<size_t>(cx + r + 1);
        const size_t ya = static_cast<size_t>(cy - r);
        const size_t yb = static_cast<size_t>(cy + r + 1);
        return t[yb * w + xb] - t[ya * w + xb] - t[yb * w + xa] + t[ya * w + xa];
    }
};

class TextureTile
{
public:
    TextureTile(const TileInfo& tile, const TXParams& p) : m_Tile(tile), m_P(p) {}

    bool Run()
    {
        // Comes first because it sets the factors, the block size and the light switches that the
        // rectangles below are worked out from.
        if (!Prepare())
            return false;
        TileWalk walk;
        walk.Heading = kPixelError;
        walk.BlockSize = m_Block;
        walk.Width = m_TX->GetWidth();
        walk.Height = m_TX->GetHeight();
        const TileArea& a = m_Tile.Area;
        const int r = m_P.MaxRad;
        // A failed lock fails the tile before any pixel is calculated.
        const TileArea txRect = AddLock(walk, m_TX, "TX", a, 1.0);
        // Widened by the blend radius, since the window of a pixel on the tile's edge reads
        // attributes of the neighbouring tiles.
        const TileArea amRect = AddLock(walk, m_AM, "AM", {a.x1 - r, a.x2 + 1 + r, a.y1 - r, a.y2 + 1 + r}, m_KA);
        TileArea lmRect{};
        TileArea specRect{};
        if (m_UseLM)
            lmRect = AddLock(walk, m_LM, "LM", {a.x1, a.x2 + 1, a.y1, a.y2 + 1}, m_KL);
        if (m_Specular)
            specRect = AddLock(walk, m_Spec, "SpecLM", {a.x1, a.x2 + 1, a.y1, a.y2 + 1}, m_KL);
        AddLock(walk, m_HF, "HF", {a.x1, a.x2 + 1, a.y1, a.y2 + 1}, 1.0 / m_P.fTX);
        // Rows of maps in RAM or of the mosaic tiles just locked; a texture
        // map whose levels must follow goes pixel by pixel.
        m_AMRows.emplace(m_AM, amRect);
        // Gets null when light is off, so the reader yields no rows, and m_RowsLM follows from
        // that.
        m_LMRows.emplace(m_UseLM ? m_LM : nullptr, lmRect);
        m_SpecRows.emplace(m_Specular ? m_Spec : nullptr, specRect);
        m_TXRows.emplace(m_TX, txRect, false);
        m_RowsAM = static_cast<bool>(*m_AMRows);
        m_RowsLM = static_cast<bool>(*m_LMRows);
        m_RowsSpec = static_cast<bool>(*m_SpecRows);
        m_RowsTX = !m_P.UpdateMipmaps;
        const bool ok = calc_WalkTile(
            m_Tile, walk, [this](int x, int y) { return Pixel(x, y); },
            [this](int, int) { return BlockDone(); });
        // An abort makes the walk fail like an error does; the log line tells the two apart.
        if (!ok && m_Tile.Group && m_Tile.Group->Calc().IsAborted())
            WriteLogStr("qelfunc_calc_TX_GenTile event\r\n - calculation aborted by user");
        return ok;
    }

private:
    bool Prepare()
    {
        CMapWrap* const* maps = m_Tile.Maps.data();
        m_HF = maps[kHF];
        m_AM = maps[kAM];
        m_TX = maps[kTX];
        m_LM = maps[kLM];
        m_Spec = maps[kSpec];
        if (!m_TX->IsInitialisedAs(MAPTYPE_RGB))
            return ReportFailureHeaded(kTileDesc.Heading, "texture map is not initialised");
        if (!m_AM->IsInitialisedAs(MAPTYPE_AM))
            return ReportFailureHeaded(kTileDesc.Heading, "attributes map is not initialised");
        // A light map missing or of another kind switches the light off, and
        // the specular light with it.
        if (m_LM && !m_LM->IsInitialisedAs(MAPTYPE_RGB))
            m_LM = nullptr;
        m_UseLM = m_P.UseLM && m_LM;
        m_Specular = m_UseLM && m_P.Specular && m_Spec && m_Spec->IsInitialisedAs(MAPTYPE_RGB);
        // Both light maps are read at the same position with the same factor m_KL, so specular
        // light is dropped when their sizes differ.
        if (m_Specular && (m_Spec->GetWidth() != m_LM->GetWidth() || m_Spec->GetHeight() != m_LM->GetHeight()))
        {
            ReportFailureHeaded("qelfunc_calc_TX_GenTile warning:",
                                "Specular light map size does nor match light map; disabling specular lighting");
            m_Specular = false;
        }
        // Attributes pixels per texture pixel: with AM_in_HF = 1 and TX_in_HF = 4 the factor is
        // 0.25, and texture column 10 reads attributes column 2.
        m_KA = m_P.fAM / m_P.fTX;
        m_KL = m_P.fLM / m_P.fTX;
        m_SameAM = m_P.fAM == m_P.fTX;
        m_SameLM = m_P.fLM == m_P.fTX;
        m_nT = std::max(1, static_cast<int>(m_P.fTX));
        m_R = m_P.MaxRad;
        const int gridW = m_Tile.ProgMap ? m_Tile.ProgMap->GetWidth() : 0;
        // Has to follow the same formula as the block size given to PlanTiles, or the number of
        // blocks walked would not match the progress total. A 1000 wide map with a grid of 32
        // columns has blocks of 31 pixels, not 32.
        m_Block = gridW > 0 ? std::max(m_TX->GetWidth() / gridW, 1) : 1;
        // The smallest whole number of blocks with at least 16 rows: blocks of 5 give bands of 20
        // rows, blocks of 32 give 32. Block rows thus never straddle two bands of a tile.
        m_BandRows = m_Block * CeilDiv(kMinBandRows, m_Block);
        return m_Types.Build(*m_Tile.Group, m_P);
    }

    // The tile's rectangle [x1, x2) x [y1, y2) of texture pixels in a map
    // whose pixels are 1/k texture pixels wide, clipped to that map.
    // Gives the rectangle locked (none for a map not there).
    TileArea AddLock(TileWalk& walk, CMapWrap* pMap, const char* name, const TileArea& half, double k)
    {
        // A map that is absent or not initialised adds no lock and gives an empty rectangle.
        if (!pMap || !pMap->IsInitialised())
            return {};
        const int w = pMap->GetWidth() - 1;
        const int h = pMap->GetHeight() - 1;
        const auto at = [k](int v) { return static_cast<int>(std::floor(v * k)); };
        // Positions beyond the map move to its nearest edge pixel: a left edge of -8, from a
        // radius of 8 at column 0, becomes 0.
        const TileArea rect{std::clamp(at(half.x1), 0, w), std::clamp(at(half.x2), 0, w),
                            std::clamp(at(half.y1), 0, h), std::clamp(at(half.y2), 0, h)};
        walk.Locks.push_back({pMap, name, rect});
        return rect;
    }

    bool Fail(const std::string& reason) const { return ReportFailureHeaded(kPixelError, reason); }

    // The land type of the attributes-map code at the texture position's
    // attributes position, read as the position's own entry.
    bool CentreType(int x, int y, uint16_t& type)
    {
        int ax = Scale(x, m_KA, m_SameAM);
        int ay = Scale(y, m_KA, m_SameAM);
        uint16_t code = 0;
        if (!m_AM->GetPixel(ax, ay, &code))
            return Fail(FormatStr("cannot get AM pixel x%dy%d of %dx%d%s", ax, ay, m_AM->GetWidth(),
                                  m_AM->GetHeight(), m_AM->IsMosaic() ? " (case 3)" : ""));
        type = m_Types.Find(code);
        // The pixel's own land type is essential, so an unknown code here fails the tile. Unknown
        // codes around it matter only when a blend window reaches them.
        if (type == kNoType)
            return Fail("cannot get land type handle");
        return true;
    }

    // The attributes-map code at an attributes position inside the map,
    // from the band row's codes when there are any.
    bool ReadCode(const RowView<const uint8_t>& row, int ax, int ay, uint16_t& code)
    {
        if (row)
        {
            // Copied bytewise, because a row is a byte pointer with no promise of 16-bit
            // alignment.
            std::memcpy(&code, row.At(ax), 2);
            return true;
        }
        if (m_AM->GetPixel(ax, ay, &code))
            return true;
        return ReportFailureHeaded(kPixelWarning, "GetPixel failed for AM (6)");
    }

    // The band of rows holding row y: its land types and their counts.
    bool MakeBand(int y)
    {
        const TileArea& a = m_Tile.Area;
        // Bands start at multiples of m_BandRows counted from the top of the map and are then
        // clipped to the tile. With 32 rows per band, row 70 belongs to rows 64 to 95, and a
        // radius of 8 makes the grid 48 rows high.
        const int start = y / m_BandRows * m_BandRows;
        m_Band.Row0 = std::max(start, a.y1);
        m_Band.Row1 = std::min({start + m_BandRows - 1, a.y2, m_TX->GetHeight() - 1});
        Band& b = m_Band;
        const int x1 = a.x1;
        const int x2 = std::min(a.x2, m_TX->GetWidth() - 1);
        b.GW = x2 - x1 + 1 + 2 * m_R;
        b.GH = b.Row1 - b.Row0 + 1 + 2 * m_R;
        // Everything starts as outside the map. Positions skipped below keep kEmpty and are
        // counted in no table.
        b.Grid.assign(static_cast<size_t>(b.GW) * static_cast<size_t>(b.GH), kEmpty);
        b.Slot.assign(m_Types.Types.size(), -1);
        b.Present.clear();
        b.HasNoType = false;
        uint16_t lastCode = 0;
        // Has to agree with lastCode = 0. Otherwise a grid starting with code 0 would take over a
        // type that was never looked up.
        uint16_t lastType = m_Types.Find(0);
        for (int gy = 0; gy < b.GH; ++gy)
        {
            const int ay = Scale(b.Row0 - m_R + gy, m_KA, m_SameAM);
            if (ay < 0 || ay >= m_AM->GetHeight())
                continue;
            uint16_t* row = b.Grid.data() + static_cast<size_t>(gy) * static_cast<size_t>(b.GW);
            RowView<const uint8_t> codes{nullptr, 0, 2};
            const int axLo = std::max(Scale(x1 - m_R, m_KA, m_SameAM), 0);
            const int axHi = std::min(Scale(x1 - m_R + b.GW - 1, m_KA, m_SameAM), m_AM->GetWidth() - 1);
            // When no row can be had, codes stays null and ReadCode fetches each code from the map
            // instead.
            if (m_RowsAM && axLo <= axHi)
                codes.P = m_AMRows->Row(ay, axLo, axHi);
            codes.X0 = axLo;
            for (int gx = 0; gx < b.GW; ++gx)
            {
                const int ax = Scale(x1 - m_R + gx, m_KA, m_SameAM);
                if (ax < 0 || ax >= m_AM->GetWidth())
                    continue;
                uint16_t code = 0;
                if (!ReadCode(codes, ax, ay, code))
                    return false;
                // Neighbouring pixels mostly share a code, so the lookup is repeated only when it
                // changes.
                if (code != lastCode)
                {
                    lastCode = code;
                    lastType = m_Types.Find(code);
                }
                row[gx] = lastType;
                if (lastType == kNoType)
                    b.HasNoType = true;
                else if (b.Slot[lastType] < 0)
                {
                    // Slots are given out in the order in which types are met. Tables exist just
                    // for the types in this grid, which limits the memory to what the band needs.
                    b.Slot[lastType] = static_cast<int>(b.Present.size());
                    b.Present.push_back(lastType);
                }
            }
        }
        // Tables: 0 every entry held, 1 entries without a land type, 2 + i Present[i].
        const size_t tables = 2 + b.Present.size();
        const size_t size = b.TableSize();
        b.Sums.assign(tables * size, 0);
        std::vector<int32_t> rowSums(tables);
        const size_t w = static_cast<size_t>(b.GW + 1);
        for (int gy = 0; gy < b.GH; ++gy)
        {
            std::fill(rowSums.begin(), rowSums.end(), 0);
            const uint16_t* row = b.Grid.data() + static_cast<size_t>(gy) * static_cast<size_t>(b.GW);
            const size_t above = static_cast<size_t>(gy) * w;
            const size_t here = above + w;
            for (int gx = 0; gx < b.GW; ++gx)
            {
                const uint16_t v = row[gx];
                if (v != kEmpty)
                {
                    ++rowSums[0];
                    // Each entry held goes into table 0 and exactly one other, so table 0 is the
                    // sum of the rest. kNoType has to be tested first, since as an index it would
                    // run past Slot.
                    ++rowSums[v == kNoType ? 1 : 2 + static_cast<size_t>(b.Slot[v])];
                }
                const size_t col = static_cast<size_t>(gx) + 1;
                for (size_t s = 0; s < tables; ++s)
                {
                    int32_t* t = b.Sums.data() + s * size;
                    // The entry is the row's running count plus the total above it, that is, the
                    // count of the rectangle from the grid's top left corner to this cell. Rows
                    // must be filled from the top down.
                    t[here + col] = t[above + col] + rowSums[s];
                }
            }
        }
        return true;
    }

    // The altitude of the texture pixel, once per pixel; false: no strata.
    bool Altitude(int x, int y, double& h)
    {
        // Several strata types can meet in one blend window, so the altitude is interpolated once
        // and kept. Segment clears m_HasAlt for each new pixel; without that the previous pixel's
        // altitude would be reused.
        if (!m_HasAlt)
        {
            m_HasAlt = true;
            float v = 0.0f;
            m_AltOk = m_HF && m_HF->IsInitialised() && m_HF->LinInterpHF(x / m_P.fTX, y / m_P.fTX, &v);
            m_Alt = v;
        }
        h = m_Alt;
        return m_AltOk;
    }

    // The colour of a land type at the pixel, each channel 0..255.
    bool TypeColour(const TypeInfo& t, int x, int y, double out[3])
    {
        std::copy(std::begin(t.Col), std::end(t.Col), out);
        // The display colour stands when nothing varies by pixel. The texture, if on, replaces it
        // below, and the strata then tint whichever of the two is there.
        if (t.Fixed || !t.Material)
            return true;
        if (m_P.UseTX)
        {
            colour c{};
            if (!t.Material->GetTexCol(x, y, m_nT, c))
                return Fail("Cannot retrieve texture map pixel");
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
            if (t.Type->ColModEnabled)
            {
                out[0] *= t.Type->ColModR;
                out[1] *= t.Type->ColModG;
                out[2] *= t.Type->ColModB;
            }
        }
        double h = 0.0;
        // An altitude that cannot be read leaves the strata out for this pixel, while a strata
        // colour that cannot be read fails the tile.
        if (m_P.UseStrata && t.Material->StrataEnabled.load(std::memory_order_acquire) && Altitude(x, y, h))
        {
            colour sc{};
            if (!t.Material->GetStrataCol(static_cast<float>(h), sc))
                return Fail("Cannot retrieve strata map pixel");
            const double k = t.Material->StrataStrength;
            const uint8_t s[3] = {sc.r, sc.g, sc.b};
            // A strata value of 128 is neutral: (128 + 127) / 255 = 1. At full strength 0 darkens
            // to about 0.5 and 255 brightens to about 1.5; at strength 0.5 a value of 0 gives
            // about 0.75.
            for (int c = 0; c < 3; ++c)
                out[c] *= (s[c] + 127) * kInv255 * k + 1.0 - k;
        }
        // Colour modifiers and strata can lift a channel above 255. It is cut here, before
        // blending, so that one bright type cannot outweigh its share.
        for (int c = 0; c < 3; ++c)
            out[c] = std::clamp(out[c], 0.0, 255.0);
        return true;
    }

    // The light (or specular light) of the pixel; out holds its value for
    // a failed interpolation.
    bool Light(CMapWrap* pMap, bool rows, const RowView<const uint8_t>& row, int x, int y, const char* name,
               uint8_t out[3])
    {
        // At differing resolutions the light is interpolated. A failure is reported once per tile
        // and leaves out as the caller set it: full light for the light map, none for the specular
        // map.
        if (!m_SameLM)
        {
            colour c{};
            if (!pMap->LinInterp(x * m_KL, y * m_KL, &c))
            {
                if (!m_InterpWarned)
                    ReportFailureHeaded(kPixelWarning, std::string("LinInterp failed for ") + name);
                m_InterpWarned = true;
                return true;
            }
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
            return true;
        }
        if (rows)
        {
            // Segment reads the row only as far as the light map goes, so a column beyond its
            // width must not be taken from the row and is an error.
            if (!row || x >= pMap->GetWidth())
                return Fail(std::string("GetPixel failed for ") + name);
            std::memcpy(out, row.At(x), 3);
            return true;
        }
        if (!pMap->GetPixel(x, y, out))
            return ReportFailureHeaded(kPixelWarning, std::string("GetPixel failed for ") + name + " (3)");
        return true;
    }

    // The plain case, whole rows at a time: no blending, land types of one
    // colour everywhere, light read straight from its row, no specular light.
    // Gives the column it stopped at: the end, or the first pixel it leaves
    // to the general case.
    int PlainRun(const RowView<const uint8_t>& amRow, const RowView<const uint8_t>& lmRow,
                 const RowView<uint8_t>& txRow, int xa, int xb)
    {
        static constexpr uint8_t kFull[3] = {255, 255, 255};
        const int end = std::min(xb, m_AM->GetWidth() - 1);
        uint16_t lastCode = 0;
        const TypeInfo* t = nullptr;
        int x = xa;
        for (; x <= end; ++x)
        {
            uint16_t code;
            std::memcpy(&code, amRow.At(x), 2);
            // The test on t forces a lookup at the first pixel, whatever its code. lastCode
            // changes only once the type has proved usable.
            if (!t || code != lastCode)
            {
                const uint16_t type = m_Types.Find(code);
                // Unknown and pixel-dependent types end the run before anything is written for
                // that pixel, and the general path then handles or reports it.
                if (type == kNoType || !m_Types.Types[type].Fixed)
                    break;
                t = &m_Types.Types[type];
                lastCode = code;
            }
            // Without a light row the table is read at 255, which gives the colour unchanged.
            const uint8_t* l = lmRow ? lmRow.At(x) : kFull;
            uint8_t* o = txRow.At(x);
            o[0] = t->Lut[0][l[0]];
            o[1] = t->Lut[1][l[1]];
            o[2] = t->Lut[2][l[2]];
        }
        return x;
    }

    // One row of a block: pixels xa..xb of row y, written at once.
    bool Segment(int y, int xa, int xb)
    {
        const TileArea& a = m_Tile.Area;
        const int bs = m_Block;
        // Clipped to the tile, so a block cut by the tile's edge takes its samples relative to its
        // first visible pixel.
        const int blockX0 = std::max(xa / bs * bs, a.x1);
        const int blockY0 = std::max(y / bs * bs, a.y1);
        // The progress picture shows the mean of up to four pixels per block: rows 0 and bs / 2,
        // and the same two columns. For a block of 32 these are 0 and 16.
        const bool sampleRow = y - blockY0 == 0 || y - blockY0 == bs / 2;
        // The band is built when the walk first enters it and then serves all its rows. Row1
        // starts at -1, so the first row of the tile always builds one.
        if (m_R > 0 && (y < m_Band.Row0 || y > m_Band.Row1) && !MakeBand(y))
            return false;
        const RowView<uint8_t> txRow{m_RowsTX ? m_TXRows->Row(y, xa, xb) : nullptr, xa, 3};
        RowView<const uint8_t> amRow{nullptr, 0, 2};
        const int ay = Scale(y, m_KA, m_SameAM);
        // Needed just without a blend radius; with one, the band grid already holds the land type
        // of every pixel.
        if (m_R == 0 && m_RowsAM && ay >= 0 && ay < m_AM->GetHeight())
        {
            amRow.X0 = std::max(Scale(xa, m_KA, m_SameAM), 0);
            const int last = std::min(Scale(xb, m_KA, m_SameAM), m_AM->GetWidth() - 1);
            if (amRow.X0 <= last)
                amRow.P = m_AMRows->Row(ay, amRow.X0, last);
        }
        // The light's row as far as the light map goes.
        const auto lightRow = [&](bool rows, CMapWrap* pMap, std::optional<CTileRowReader>& reader) {
            RowView<const uint8_t> view{nullptr, xa, 3};
            // Whole light rows make sense only at equal resolution, where a texture column is also
            // a light column.
            if (rows && m_SameLM && y < pMap->GetHeight() && xa < pMap->GetWidth())
                view.P = reader->Row(y, xa, std::min(xb, pMap->GetWidth() - 1));
            return view;
        };
        const RowView<const uint8_t> lmRow = lightRow(m_RowsLM, m_LM, m_LMRows);
        const RowView<const uint8_t> specRow = lightRow(m_RowsSpec, m_Spec, m_SpecRows);
        uint16_t lastCode = 0;
        uint16_t lastType = kNoType;
        // PlainRun indexes all three rows with the texture column and checks none of them, so the
        // resolutions must agree and the light row must cover the whole segment.
        const bool plain = m_R == 0 && m_SameAM && amRow && txRow && !m_Specular &&
                           (!m_UseLM || (m_SameLM && lmRow && xb < m_LM->GetWidth()));
        for (int x = xa; x <= xb; ++x)
        {
            if (plain)
            {
                const int stop = PlainRun(amRow, m_UseLM ? lmRow : RowView<const uint8_t>{}, txRow, x, xb);
                if (sampleRow)
                    for (int i = 0; i < (bs / 2 > 0 ? 2 : 1); ++i)
                    {
                        const int sx = blockX0 + i * (bs / 2);
                        // A segment can consist of several plain runs. This takes just the samples
                        // the current run wrote, and a pixel at stop is sampled by the general
                        // path.
                        if (sx < x || sx >= stop)
                            continue;
                        for (int c = 0; c < 3; ++c)
                            m_Sum[c] += txRow.At(sx)[c];
                        ++m_Samples;
                    }
                // The general path below colours this one pixel, and the next round tries a plain
                // run again. If pixel 10 of 0 to 31 is textured, the run writes 0 to 9, the
                // general path 10, and a new run starts at 11.
                x = stop;
                if (x > xb)
                    break;
            }
            m_HasAlt = false;
            uint16_t centre = kNoType;
            const int ax = amRow ? Scale(x, m_KA, m_SameAM) : -1;
            if (ax >= 0 && ax < m_AM->GetWidth())
            {
                uint16_t code = 0;
                std::memcpy(&code, amRow.At(ax), 2);
                // The test on lastType forces the first lookup, since code 0 is a valid code and
                // equals the starting lastCode.
                if (code != lastCode || lastType == kNoType)
                {
                    lastCode = code;
                    lastType = m_Types.Find(code);
                }
                centre = lastType;
                if (centre == kNoType)
                    return Fail("cannot get land type handle");
            }
            else if (m_R > 0)
            {
                // Tile coordinates become grid coordinates by adding the radius, because the grid
                // starts m_R columns and rows before the band.
                const uint16_t v = m_Band.Grid[static_cast<size_t>(y - m_Band.Row0 + m_R) * static_cast<size_t>(m_Band.GW) +
                                               static_cast<size_t>(x - a.x1 + m_R)];
                if (v == kNoType)
                    return Fail("cannot get land type handle");
                // The position lies outside the attributes map, so the map's own GetPixel decides
                // whether it can still be read, for example by wrapping.
                if (v == kEmpty)
                {
                    if (!CentreType(x, y, centre))
                        return false;
                }
                else
                    centre = v;
            }
            else if (!CentreType(x, y, centre))
                return false;

            // The light first: a uniform window of a fixed colour without
            // specular light is a table lookup.
            uint8_t lm[3] = {255, 255, 255};
            // These are the values kept when there is no light map or its interpolation fails:
            // full light and no specular light.
            uint8_t sp[3] = {0, 0, 0};
            if (m_UseLM && !Light(m_LM, m_RowsLM, lmRow, x, y, "LM", lm))
                return false;
            if (m_Specular && !Light(m_Spec, m_RowsSpec, specRow, x, y, "SpecLM", sp))
                return false;
            uint8_t out[3];
            const TypeInfo& ct = m_Types.Types[centre];
            int single = -1; // the one land type of the window, if so
            // Without a radius of its own the centre takes nothing from its neighbours, even where
            // their radius would reach it.
            if (ct.Radius == 0 || m_R == 0)
                single = centre;
            else
            {
                const int cx = x - a.x1 + m_R;
                const int cy = y - m_Band.Row0 + m_R;
                const int slot = m_Band.Slot[centre];
                const int32_t held = m_Band.Count(0, cx, cy, ct.Radius);
                // When the centre's type accounts for every entry held, the window is uniform and
                // blending would give the same colour. Inside large areas of one type this saves
                // most of the work.
                if (slot >= 0 && m_Band.Count(2 + static_cast<size_t>(slot), cx, cy, ct.Radius) == held)
                    single = centre;
                else if (held == 0)
                    single = centre; // no entry at all: the centre's own colour
                else
                {
                    bool blended = false;
                    if (!Blend(ct.Radius, cx, cy, x, y, lm, sp, out, blended))
                        return false;
                    if (!blended)
                        single = centre;
                }
            }
            if (single >= 0)
            {
                const TypeInfo& t = m_Types.Types[static_cast<size_t>(single)];
                // Specular light is added per pixel and is not in the table, so it forces the full
                // calculation even for a fixed colour.
                if (t.Fixed && !m_Specular)
                {
                    out[0] = t.Lut[0][lm[0]];
                    out[1] = t.Lut[1][lm[1]];
                    out[2] = t.Lut[2][lm[2]];
                }
                else
                {
                    double col[3];
                    if (!TypeColour(t, x, y, col))
                        return false;
                    Finish(col, t.Material ? t.Spec : 0.0, lm, sp, out);
                }
            }
            if (!Write(x, y, txRow, out))
                return false;
            // The same two columns as in the plain run, so a block's mean does not depend on which
            // path coloured it.
            if (sampleRow && (x == blockX0 || x - blockX0 == bs / 2))
            {
                for (int c = 0; c < 3; ++c)
                    m_Sum[c] += out[c];
                ++m_Samples;
            }
        }
        // A row obtained from m_TXRows is finished by Commit after its last pixel. Without one,
        // Write has already set the pixels singly and nothing is left to do.
        return !txRow || m_TXRows->Commit() || Fail(FormatStr("cannot set TX row %d", y));
    }

    // The weighted colour of every land type of the window; blended stays
    // false when no entry of the window counts.
    bool Blend(int radius, int cx, int cy, int x, int y, const uint8_t lm[3], const uint8_t sp[3], uint8_t out[3],
               bool& blended)
    {
        // The flag is a cheap test that spares most bands the count. A code without a land type
        // inside the window fails the tile instead of being left out of the mean.
        if (m_Band.HasNoType && m_Band.Count(1, cx, cy, radius) > 0)
            return Fail("cannot get land type handle (2)");
        double sum[3] = {0.0, 0.0, 0.0};
        double specShare = 0.0;
        int64_t total = 0;
        for (size_t i = 0; i < m_Band.Present.size(); ++i)
        {
            const TypeInfo& t = m_Types.Types[m_Band.Present[i]];
            // A type counts only within the smaller of the two radii: with a centre radius of 8
            // and a neighbour's radius of 2, that neighbour has no effect from 5 pixels away.
            const int32_t w = m_Band.Count(2 + i, cx, cy, std::min(radius, t.Radius));
            if (w == 0)
                continue;
            double col[3];
            if (!TypeColour(t, x, y, col))
                return false;
            for (int c = 0; c < 3; ++c)
                sum[c] += w * col[c];
            // A type without a material adds nothing here but still counts in total, so it lowers
            // the specular strength of the mix.
            if (t.Material)
                specShare += w * t.Spec;
            total += w;
        }
        // Nothing lay within reach. blended stays false, and Segment uses the centre's own colour.
        if (total == 0)
            return true;
        blended = true;
        for (int c = 0; c < 3; ++c)
            sum[c] /= static_cast<double>(total);
        Finish(sum, specShare / static_cast<double>(total), lm, sp, out);
        return true;
    }

    void Finish(const double col[3], double specShare, const uint8_t lm[3], const uint8_t sp[3], uint8_t out[3]) const
    {
        for (int c = 0; c < 3; ++c)
        {
            double v = lm[c] * col[c] * kInv255;
            // Specular light is added after the land colour has been lit, so it can brighten a
            // dark surface. The sum may pass 255 and is cut below, before the cast to a byte.
            if (m_Specular)
                v += specShare * sp[c];
            out[c] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    }

    bool Write(int x, int y, const RowView<uint8_t>& txRow, const uint8_t out[3])
    {
        if (txRow)
        {
            std::memcpy(txRow.At(x), out, 3);
            return true;
        }
        // Used when mipmaps must follow each pixel, or when no row could be had.
        if (m_TX->SetPixel(x, y, out))
            return true;
        return Fail(FormatStr("cannot set TX pixel %d, %d%s\r\n - TX size was %d x %d\r\n - fTX_in_HF was %f", x, y,
                              m_TX->IsMosaic() ? " (case 3)" : "", m_TX->GetWidth(), m_TX->GetHeight(), m_P.fTX));
    }

    // The walk asks pixel by pixel; the tile answers a block's row at once.
    bool Pixel(int x, int y)
    {
        // The first pixel asked for in a block's row colours the row to the block's end, and the
        // following requests are answered from this record. With blocks of 32, asking for column
        // 40 covers 40 to 63.
        if (y == m_SegY && x >= m_SegX1 && x <= m_SegX2)
            return true;
        // Ends at the block, the tile or the map, whichever comes first. Stopping at the block
        // keeps the samples apart, since BlockDone collects them once per block.
        const int xb = std::min({x / m_Block * m_Block + m_Block - 1, m_Tile.Area.x2, m_TX->GetWidth() - 1});
        m_SegY = y;
        m_SegX1 = x;
        m_SegX2 = xb;
        return Segment(y, x, xb);
    }

    std::optional<colour> BlockDone()
    {
        if (m_Samples == 0)
            return std::nullopt;
        const colour mean{static_cast<uint8_t>(m_Sum[0] / m_Samples), static_cast<uint8_t>(m_Sum[1] / m_Samples),
                          static_cast<uint8_t>(m_Sum[2] / m_Samples)};
        // The sums start afresh for the next block; otherwise its mean would include this one.
        m_Sum[0] = m_Sum[1] = m_Sum[2] = 0;
        m_Samples = 0;
        return mean;
    }

    // Held by reference, so the tile information has to outlive this object.
    const TileInfo& m_Tile;
    TXParams m_P;
    CMapWrap* m_HF = nullptr;
    CMapWrap* m_AM = nullptr;
    CMapWrap* m_TX = nullptr;
    CMapWrap* m_LM = nullptr;
    CMapWrap* m_Spec = nullptr;
    bool m_UseLM = false;
    bool m_Specular = false;
    bool m_SameAM = true;
    bool m_SameLM = true;
    bool m_RowsAM = false;
    bool m_RowsLM = false;
    bool m_RowsSpec = false;
    bool m_RowsTX = false;
    std::optional<CTileRowReader> m_AMRows;
    std::optional<CTileRowReader> m_LMRows;
    std::optional<CTileRowReader> m_SpecRows;
    std::optional<CTileRowWriter> m_TXRows;
    double m_KA = 1.0;
    double m_KL = 1.0;
    int m_nT = 1;
    int m_R = 0;
    int m_Block = 1;
    int m_BandRows = kMinBandRows;
    TypeTable m_Types;
    Band m_Band;
    // No row has the number -1, so the first pixel of a tile always starts a segment.
    int m_SegY = -1;
    int m_SegX1 = 0;
    int m_SegX2 = -1;
    bool m_HasAlt = false;
    bool m_AltOk = false;
    double m_Alt = 0.0;
    bool m_InterpWarned = false;
    uint64_t m_Sum[3] = {};
    uint64_t m_Samples = 0;
};

// --- The area function --------------------------------------------------------------------

constexpr const char* kArea = "calc_TX_GenMapArea error";
constexpr const char* kAA = "calc_TX_GenMapAA error";

bool FailArea(const char* reason)
{
    return ReportFailureHeaded(kArea, reason);
}

// Takes a map's busy flag for the run; an absent optional map is no check.
bool TakeBusy(CMapBusyHold& busy, CMapWrap* pMap, const char* reason)
{
    // A null map has nothing to hold and counts as success, which is how light maps that are
    // switched off get through.
    return !pMap || busy.Take(*pMap) || FailArea(reason);
}

struct TXSettings
{
    bool UseLM = false;
    bool UseTX = false;
    bool UseStrata = false;
    int32_t TXinHF = 1;
    bool Specular = false;
};

bool ReadSettings(CMapGroup& group, const char* heading, TXSettings& s)
{
    if (!group.Settings().Get("TX.UseLM", VarID_bool, &s.UseLM))
        return ReportFailureHeaded(heading, "cannot get UseLM setting");
    if (!group.Settings().Get("TX.UseTX", VarID_bool, &s.UseTX))
        return ReportFailureHeaded(heading, "cannot get UseTX setting");
    if (!group.Settings().Get("TX.UseStrata", VarID_bool, &s.UseStrata))
        return ReportFailureHeaded(heading, "cannot get UseStrata setting");
    if (!group.Settings().Get("TX.TX_in_HF", VarID_int, &s.TXinHF))
        return ReportFailureHeaded(heading, "cannot get TX_in_HF setting");
    // Unlike the four settings above, this one may be missing and then means no specular light.
    if (!group.Settings().Get("LM.SpecularFlag", VarID_bool, &s.Specular))
        s.Specular = false;
    return true;
}

bool LightInvalid(const CMapWrap& lm)
{
    return calc_NotifyIfInvalid(
        lm, "Light map data has been invalidated\r\nPlease re-calculate map before proceeding");
}

std::string ProgressTitle(int nx, int ny)
{
    // Sizes that are multiples of 1024 are shortened: 4096 x 2048 reads as 4k x 2k, while 1000 x
    // 1000 is written out.
    if (nx % 1024 == 0 && ny % 1024 == 0)
        return FormatStr("Calculating texture (%dk x %dk)", nx / 1024, ny / 1024);
    return FormatStr("Calculating texture (%d x %d)", nx, ny);
}

// Run with load set before the tiles and without it after them, always from the calling thread, so
// the tiles find the material textures ready. Climates that cannot be fetched are skipped.
void ForEachClimate(CMapGroup& group, bool load)
{
    for (int i = 0; i < group.nClimates(); ++i)
    {
        CClimate* pClimate = nullptr;
        if (group.GetClimate(i, &pClimate) && pClimate)
            load ? pClimate->LoadAllMaterialTex() : pClimate->UnloadMaterials();
    }
}

// The tiles of the area, and the blocks their walks visit.
struct AreaTiles
{
    std::vector<TileArea> Areas;
    uint64_t Blocks = 0;
};

AreaTiles PlanTiles(int x1, int y1, int x2, int y2, int g, int bs)
{
    AreaTiles plan;
    // Tiles lie on multiples of g and are then clipped to the area: columns 100 to 700 with g =
    // 512 give 100 to 511 and 512 to 700. The coordinates must not be negative, since the division
    // truncates towards zero.
    for (int ty = y1 / g; ty <= y2 / g; ++ty)
        for (int tx = x1 / g; tx <= x2 / g; ++tx)
        {
            const TileArea a{std::max(tx * g, x1), std::min(tx * g + g - 1, x2), std::max(ty * g, y1),
                             std::min(ty * g + g - 1, y2)};
            plan.Areas.push_back(a);
            // Counts the blocks each tile touches, cut ones included: columns 100 to 511 in blocks
            // of 32 run from block 3 to block 15, which is 13. A block split between two tiles
            // counts for both.
            plan.Blocks += static_cast<uint64_t>(a.x2 / bs - a.x1 / bs + 1) * static_cast<uint64_t>(a.y2 / bs - a.y1 / bs + 1);
        }
    return plan;
}

// The four maps a texture run reads and writes (heightfield, attributes,
// light and texture map), each reported under the run's heading when it
// cannot be had, and then the run's settings.
using TextureMaps = std::array<CMapWrap*, 4>;

bool BeginTextureRun(CMapGroup& group, TextureMaps& maps, TXSettings& s, const char* heading)
{
    // The order is the one in which both callers unpack the array: height field, attributes,
    // light, texture.
    static const char* const kNames[] = {"HF", "AM", "LM", "TX"};
    static const char* const kReasons[] = {"cannot get heightfield handle",
                                           "cannot get attributes map handle", "cannot get light map handle",
                                           "cannot get texture map handle"};
    for (size_t i = 0; i < maps.size(); ++i)
        if (!GetMap(kNames[i], &maps[i]) || !maps[i])
            return ReportFailureHeaded(heading, kReasons[i]);
    return ReadSettings(group, heading, s);
}
} // namespace

bool calc_TX_GenMapArea(CMapGroup& group, int x1, int y1, int x2, int y2)
{
    WriteLogStr("Calculating texture map area (with anti-aliasing)");
    TextureMaps maps{};
    TXSettings s;
    if (!BeginTextureRun(group, maps, s, kArea))
        return false;
    auto [pHF, pAM, pLM, pTX] = maps;
    int32_t maxRad = 8;
    // Radius and resolutions fall back to defaults when they cannot be read, whereas the settings
    // read in BeginTextureRun are required.
    if (!group.Settings().Get("TX.MaxRadAA", VarID_int, &maxRad))
        maxRad = 8;
    int32_t lmInHF = 1;
    if (!group.Settings().Get("LM.LM_in_HF", VarID_int, &lmInHF))
        lmInHF = 1;
    int32_t amInHF = 1;
    if (!group.Settings().Get("AM.AM_in_HF", VarID_int, &amInHF))
        amInHF = 1;
    if (!pAM->IsInitialisedAs(MAPTYPE_AM))
        return FailArea("attributes map is not initialised");

    CMapWrap* pSpec = nullptr;
    if (s.UseLM)
    {
        // An invalidated light map stops the run here, before any map has been changed.
        if (LightInvalid(*pLM))
            return false;
        if (!pLM->IsInitialised())
        {
            ReportFailureHeaded("calc_TX_GenMapArea warning", "light map is not initialised");
            // The run goes on without light. The UseLM parameter still says yes, and each tile
            // switches light off when it finds no light map.
            pLM = nullptr;
        }
    }
    else
        pLM = nullptr;
    if (pLM && s.Specular)
    {
        if (!GetMap("SpecLM", &pSpec) || !pSpec)
            return ReportFailureHeaded("calc_TX_GenMapAA error:", "cannot get specular light map handle");
        if (pSpec->GetWidth() != pLM->GetWidth() || pSpec->GetHeight() != pLM->GetHeight() || !pSpec->IsInitialised())
        {
            ReportFailureHeaded("calc_TX_GenMapAA warning:",
                                "specular light map size does not match light map; disabling specular lighting");
            // Dropping the pointer also clears the SpecularFlag passed to the tiles, so they do
            // not look for the map.
            pSpec = nullptr;
        }
    }
    const bool specular = pSpec != nullptr;

    // An existing texture map is kept, so that an area can be redone within it; only a missing one
    // is created.
    if (!pTX->IsInitialised() && (!group.AutoInitTX() || !pTX->IsInitialised()))
        return FailArea("cannot initialise map");
    const int nx = pTX->GetWidth();
    const int ny = pTX->GetHeight();
    // The area may reach over the edges and is cut to the map. This must come before PlanTiles,
    // which needs coordinates from 0 up.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, nx - 1);
    y2 = std::min(y2, ny - 1);
    if (x2 < x1 || y2 < y1)
        return FailArea("the area lies outside the texture map");

    // A mosaic is worked in its own tiles. A map in RAM is cut into squares of about a sixteenth
    // of its pixels: 4096 x 4096 gives a side of 1024 and so 16 tiles.
    int g = pTX->IsMosaic() ? pTX->GetMosaicTileSize() : 0;
    if (g <= 0)
        g = static_cast<int>(std::sqrt(static_cast<double>(std::max<int64_t>(1, pTX->GetPixelCount() / 16))));
    g = std::max(g, 1);
    const int cell = std::min(g, 32);
    CMapWrap* pGrid = group.Calc().ProgMapInit2(CeilDiv(nx, cell), CeilDiv(ny, cell), MAPTYPE_RGB, false);
    if (!pGrid)
        return FailArea("cannot create progress map");
    group.Calc().StartProgressGrid(ProgressTitle(nx, ny).c_str(), 2, true, true);
    group.Calc().AddStage("Generate texture map");
    group.Calc().ResetProgressWindow();
    // The block size is taken back from the grid's width, as each tile does in Prepare, so that
    // plan.Blocks is the number of blocks actually walked.
    const AreaTiles plan = PlanTiles(x1, y1, x2, y2, g, std::max(nx / pGrid->GetWidth(), 1));
    const CTileRun run(group, plan.Blocks, kThrottleInterval);

    IQelFunc* pTileFn = FN_GetQelFunc(kTileFunction);
    if (!pTileFn)
        return FailArea("Cannot retrieve tile function)");
    CVar params;
    const int32_t txInHF = s.TXinHF;
    if (!params.Create(VarID_varlist, "params") || !params.GetList() ||
        !params.GetList()->AddValue(VarID_int, "AM_in_HF", &amInHF) ||
        !params.GetList()->AddValue(VarID_int, "LM_in_HF", &lmInHF) ||
        !params.GetList()->AddValue(VarID_int, "TX_in_HF", &txInHF) ||
        !params.GetList()->AddValue(VarID_bool, "UseTX", &s.UseTX) ||
        !params.GetList()->AddValue(VarID_bool, "UseLM", &s.UseLM) ||
        !params.GetList()->AddValue(VarID_bool, "SpecularFlag", &specular) ||
        !params.GetList()->AddValue(VarID_bool, "UseStrata", &s.UseStrata) ||
        !params.GetList()->AddValue(VarID_int, "MaxRadAA", &maxRad))
        return FailArea("Cannot create tile info (list)");
    const TileCommon common{
        {{"pHF", pHF}, {"pAM", pAM}, {"pLM", pLM}, {"pSpecLM", pSpec}, {"pTX", pTX}}, params.GetList(), pGrid, run.Id()};
    CVar tiles;
    if (!tiles.Create(VarID_varlist, "TileList") || !tiles.GetList())
        return FailArea("Cannot create tile info (list)");
    // Every tile shares the maps, parameters, progress grid and run id in common and differs just
    // in its area.
    for (const TileArea& a : plan.Areas)
        if (!calc_AddTileInfo(*tiles.GetList(), common, a))
            return FailArea("Cannot create tile info (list)");

    ForEachClimate(group, true);
    CMapBusyHold busy;
    if (!TakeBusy(busy, pTX, "Texture map is busy") || !TakeBusy(busy, pLM, "Light map map is busy") ||
        !TakeBusy(busy, pSpec, "Specular light map map is busy"))
        return false;

    bool ok = threadman_RunTiles(pTileFn, tiles.GetList());
    if (!ok)
        FailArea("call to calcman failed");

    // Done whether or not the tiles succeeded, so a failed run does not keep the materials loaded.
    group.Calc().SetTitle("Unloading materials");
    group.Calc().ResetProgressWindow();
    ForEachClimate(group, false);
    group.Calc().SetTitle("Finalising texture map");
    group.Calc().ResetProgressWindow();
    // The busy flags go before the result flags are set below, on success and failure alike.
    busy.ReleaseAll();

    if (!ok)
    {
        // The pixels already made stay, as with every failed generator; the
        // map says they are not to be trusted.
        FailArea("Operation failed or was aborted by user");
        pTX->SetMapFlag(MAPFLAG_INVALID, true);
        if (pTX->IsMosaic())
            pTX->SetMapFlag(MAPFLAG_SAVED, false);
        return false;
    }
    group.Settings().SetOpFlag("GenTX", true);
    // Later operations in the list were based on the old texture, so they are removed once the new
    // one stands.
    group.Settings().DelOpsFollowing("GenTX");
    pTX->SetMapFlag(MAPFLAG_READY, true);
    pTX->SetMapFlag(MAPFLAG_INVALID, false);
    pTX->SetMapFlag(MAPFLAG_MODIFIED, true);
    group.Calc().SetTitle("Texture complete");
    group.Calc().ResetProgressWindow();
    group.Calc().AdvanceStage();
    return true;
}

bool calc_TX_GenMapAA(CMapGroup& group)
{
    const uint64_t startMs = platform::GetTickCount64();
    WriteLogStr("Calculating texture map (with anti-aliasing)");
    TextureMaps maps{};
    TXSettings s;
    if (!BeginTextureRun(group, maps, s, kAA))
        return false;
    auto [pHF, pAM, pLM, pTX] = maps;
    bool mosaic = false;
    if (!group.Settings().Get("TX.MosaicFlag", VarID_bool, &mosaic))
        mosaic = false;
    // A mosaic needs a project location for its files. If the project has none and the user does
    // not save it now, the run ends before the old map is touched.
    if (mosaic && !group.HasProjectPath() && !group.DemandSaveGroup())
    {
        ShowNotification("Calculation aborted", platform::MB_ICONINFORMATION);
        return false;
    }
    // The light map's own warnings come from the area run; a refusal must
    // come before the old texture map is given up.
    if (s.UseLM && LightInvalid(*pLM))
        return false;
    // The map is freed and set up again so that it takes the size and kind of the current
    // settings; calc_TX_GenMapArea alone would keep an existing one.
    if (pTX->IsInitialised() && !pTX->FreeMap(true))
        return ReportFailureHeaded(kAA, "cannot initialise map");
    if (!group.AutoInitTX() || !pTX->IsInitialised())
        return ReportFailureHeaded(kAA, "cannot initialise map");
    // The area's last column and row are inclusive, hence the - 1.
    if (!calc_TX_GenMapArea(group, 0, 0, pTX->GetWidth() - 1, pTX->GetHeight() - 1))
        return ReportFailureHeaded(kAA, "call to GenMapArea failed");
    // A mosaic is saved together with the project file as part of the calculation, and a failed
    // save fails the whole call. A map in RAM is left for the user to save.
    if (pTX->GetAllocMode() == MAPALLOC_MOSAIC && (!group.AutoSaveMap("TX") || !group.SaveProjectFile()))
        return ReportFailureHeaded(kAA, "cannot save the texture map");
    const float seconds = static_cast<float>(platform::GetTickCount64() - startMs) / 1000.0f;
    group.Settings().Set("CalcTimers.TX.GenMap", VarID_float, &seconds);
    return true;
}

// --- Registered names ---------------------------------------------------------------------

bool qelfunc_calc_TX_GenMap(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.TX.GenMap", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project(kAA, "cannot get group handle");
        // The null test comes first, so a missing project returns false without starting the
        // calculation.
        return g && calc_TX_GenMapAA(*g);
    });
}

bool qelfunc_calc_TX_GenMapArea(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.TX.GenMapArea", pRval, pArgs,
                    [](CalcArgs& a) {
        CMapGroup* g = a.Project(kArea, "cannot get group handle");
        return g && calc_TX_GenMapArea(*g, a.Int(0), a.Int(1), a.Int(2), a.Int(3));
    });
}

bool qelfunc_calc_TX_GenTile(CVar* pRval, CVar* pArgs)
{
    return calc_TileFunction(kTileDesc, pRval, pArgs, [](const TileInfo& tile) {
        TXParams p;
        // The parameters are checked before the tile object exists, since its set-up divides by
        // fTX.
        if (!ReadParams(tile, p))
            return false;
        TextureTile run(tile, p);
        return run.Run();
    });
}

namespace
{
// Static storage, so the span that Calc_TextureRows returns stays valid for the whole run of the
// program.
const HostFnRow kRows[] = {
    CalcRow("calc.TX.GenTile", qelfunc_calc_TX_GenTile, "qelfunc_calc_TX_GenTile"),
    CalcRow("calc.TX.GenMapArea", qelfunc_calc_TX_GenMapArea, "qelfunc_calc_TX_GenMapArea",
            CalcForm::Numbered),
    CalcRow("calc.TX.GenMap", qelfunc_calc_TX_GenMap, "qelfunc_calc_TX_GenMap", CalcForm::NoArgs),
};
} // namespace

std::span<const HostFnRow> Calc_TextureRows()
{
    return kRows;
}
