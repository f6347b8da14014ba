/*
 * Turns the project's attributes map into alpha images with one channel per material, in two steps
 * that must run in this order. calc_Alpha_GenLayerList scans the map with LayerScan and writes
 * type, material and alpha lists to the project's working list, where a material's place is its
 * layer number. calc_Alpha_GenMaps reads those lists back into a CodeTable, creates the images and
 * computes them in pieces, each an AlphaPiece working on one shared AlphaRun. A piece blends land
 * types by counting neighbours. The layers are then recorded in the settings and, on request,
 * exported with an XML descriptor.
 */
#include "calc/derived/Alpha.h"

#include <algorithm>
#include <iterator>
#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "app/ResourceLists.h"
#include "base/Colours.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "calc/CalcThrottle.h"
#include "calc/CalcTileJob.h"
#include "calc/derived/AttrLookups.h"
#include "calc/derived/AttrPixel.h"
#include "calc/derived/TileJobs.h"
#include "calc/derived/TileRows.h"
#include "host/CFileConfigTileFormat.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapBusyHold.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "platform/Time.h"
#include "project/model/CMapGroup.h"
#include "project/model/ProjectShell.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace fs = std::filesystem;

namespace
{
// Tables indexed by a code have this many entries, so a uint16_t code is a valid index without a
// range check.
constexpr int kCodes = 65536;

// The type list names a land type climate x 256 + land type, while a code
// holds the climate in its low byte: the two bytes swapped, both ways.
int TypeKey(int codeOrKey)
{
    // Code 770 (climate 2, land type 3) becomes 2 * 256 + 3 = 515, and 515 becomes 770 again.
    // WriteLists uses it to name the entries and BuildCodeTable to get back to the code.
    return ((codeOrKey & 0xFF) << 8) | (codeOrKey >> 8);
}
constexpr int kScanBlock = 64;
constexpr int32_t kThrottleInterval = 8192;
// Pieces of the image computed by one worker when the images are not tiled.
constexpr int kPieceSize = 256;
constexpr int kMinPieceSize = 32;

// Paths in the project's working list. The layer list step writes under them and the map step
// looks the first three up again, so both must keep using the same constants.
constexpr const char* kTypeList = "Alpha.TypeList";
constexpr const char* kMtlList = "Alpha.MtlList";
constexpr const char* kAlphaList = "Alpha.AlphaList";
constexpr const char* kMiniAM = "Alpha.MiniAM";

// The result is false whatever the reason, so that a caller can report and fail in a single return
// statement; MapsFail does the same for the second step.
bool ListFail(const std::string& reason)
{
    ReportError("calc_Alpha_GenLayerList error\r\n - " + reason);
    return false;
}

bool MapsFail(const std::string& reason)
{
    ReportError("calc_Alpha_GenMaps error\r\n - " + reason);
    return false;
}

// Rounds up for a >= 0 and b > 0: 65 pixels in blocks of 64 need 2 blocks, 64 need 1 and 0 need
// none.
int CeilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// T has to be the type that id stands for, because the value is read through its address.
template <typename T> T Setting(CMapGroup& group, const char* key, VarID id, T def)
{
    T value = def;
    // Set again on failure, so the default is returned even if the failed read had touched the
    // variable.
    if (!group.Settings().Get(key, id, &value))
        value = def;
    return value;
}

// A working list of the project's, created when missing.
CVarList* WorkListList(CMapGroup& group, const char* path)
{
    CVarList* pList = nullptr;
    return group.WorkList().GetOrCreateList(path, &pList) ? pList : nullptr;
}

// A working list that must exist.
CVarList* ExistingWorkList(CMapGroup& group, const char* path)
{
    CVar* pVar = nullptr;
    return group.WorkList().GetItem(path, &pVar) && pVar ? pVar->GetList() : nullptr;
}

// A null grid is accepted, so the scan also runs without a progress map, and cells past the right
// or bottom edge are dropped. The colour holds red in its lowest byte: 0x332211 is written as the
// bytes 0x11, 0x22, 0x33.
void PaintCell(CMapWrap* pGrid, int cx, int cy, COLORREF c)
{
    if (!pGrid || cx >= pGrid->GetWidth() || cy >= pGrid->GetHeight())
        return;
    const uint8_t rgb[3] = {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                            static_cast<uint8_t>((c >> 16) & 0xFF)};
    pGrid->SetPixel(cx, cy, rgb);
}

// --- The layer list ---------------------------------------------------------------

struct FoundType
{
    uint16_t Code = 0;
    std::string TypeName;
    std::string MtlName;
    // Stays 0 until WriteLists has sorted the materials; it cannot be known during the scan,
    // because the order depends on the final counts.
    int MtlIndex = 0;
};

struct FoundMaterial
{
    std::string Name;
    // Sum over the land types that use this material, in 64 bits because a large map can hold more
    // pixels than an int counts.
    int64_t Count = 0;
    std::string Files[3]; // TexFile, NormFile, DetailFile; empty where the material has none
};

// The order matches the indices of the Files arrays in FoundMaterial and LayerDesc; changing one
// without the other would store a file under the wrong key.
constexpr const char* kFileKeys[3] = {"TexFile", "NormFile", "DetailFile"};

// Reads the codes of the attributes map in the order of its tiles and
// blocks, counting each code and noting the order codes first appear in.
class LayerScan
{
  public:
    LayerScan(CMapGroup& group, CMapWrap& am, CMapWrap* pMini, int step, CMapWrap* pGrid)
        : m_Group(group), m_AM(am), m_pMini(pMini), m_Step(step), m_pGrid(pGrid),
          m_Throttle(group, kThrottleInterval)
    {
        Counts.assign(kCodes, 0);
    }

    // False when stopped (aborted, or an error reported).
    bool Run()
    {
        const int nx = m_AM.GetWidth();
        const int ny = m_AM.GetHeight();
        const bool mosaic = m_AM.IsMosaic() && m_AM.GetMosaicTileSize() > 0;
        // A map that is not a mosaic is treated as one tile as large as its longer side, so the
        // tile loops run once and the same code serves both kinds.
        const int tile = mosaic ? m_AM.GetMosaicTileSize() : std::max(nx, ny);
        const int tilesX = CeilDiv(nx, tile);
        const int tilesY = CeilDiv(ny, tile);
        const uint64_t blocks = static_cast<uint64_t>(CeilDiv(nx, kScanBlock)) * CeilDiv(ny, kScanBlock);
        uint64_t done = 0;
        for (int ty = 0; ty < tilesY; ++ty)
            for (int tx = 0; tx < tilesX; ++tx)
            {
                const int x0 = tx * tile;
                const int y0 = ty * tile;
                const int x1 = std::min(x0 + tile, nx); // exclusive
                const int y1 = std::min(y0 + tile, ny);
                // The block range covers whatever the tile touches: rows 0 to 99 end in block
                // CeilDiv(100, 64) - 1 = 1. With tiles of 100, block 1 is therefore visited by the
                // first tile for rows 64 to 99 and by the second for rows 100 to 127.
                for (int by = y0 / kScanBlock; by <= CeilDiv(y1, kScanBlock) - 1; ++by)
                    for (int bx = x0 / kScanBlock; bx <= CeilDiv(x1, kScanBlock) - 1; ++bx)
                    {
                        if (!m_Group.Calc().SetProgress(done++, blocks))
                            return false;
                        PaintCell(m_pGrid, bx, by, GetColour(246));
                        // The block's pixels inside this tile, so that a block
                        // across a tile border is not counted twice.
                        uint16_t last = 0;
                        for (int y = std::max(by * kScanBlock, y0); y < std::min((by + 1) * kScanBlock, y1);
                             ++y)
                            for (int x = std::max(bx * kScanBlock, x0);
                                 x < std::min((bx + 1) * kScanBlock, x1); ++x)
                            {
                                if (m_Group.Calc().IsAborted())
                                    return false;
                                if (!Pixel(x, y, last))
                                    return false;
                                m_Throttle.Tick();
                            }
                        // The finished cell takes the colour of the last pixel read in the block,
                        // in place of the marker painted before the block was read. If no colour
                        // can be found the marker stays.
                        uint32_t packed = 0;
                        if (calc_AM_GetPixelColour(m_Group, last, &packed))
                            PaintCell(m_pGrid, bx, by, packed);
                    }
            }
        return true;
    }

    // Results of the scan, for WriteLists: the codes in order of first appearance, and the number
    // of pixels per code. Both are incomplete when Run returns false.
    std::vector<FoundType> Types;
    std::vector<int64_t> Counts;

  private:
    bool Pixel(int x, int y, uint16_t& code)
    {
        if (!m_AM.GetPixel(x, y, &code))
            return Fail("calc_TX_GetSlpatTextureList error\r\n - GetPixel failed for AM");
        // The mini map takes the pixels whose coordinates are multiples of the step. Its size is
        // rounded down, so the bounds test is needed: a width of 1001 with step 4 gives 250
        // columns, while x = 1000 would land in column 250.
        if (m_pMini && x % m_Step == 0 && y % m_Step == 0 && x / m_Step < m_pMini->GetWidth() &&
            y / m_Step < m_pMini->GetHeight())
            m_pMini->SetPixel(x / m_Step, y / m_Step, &code);
        // Codes with land type index 0 are copied to the mini map but not counted, so they get no
        // entry in the type list and hence no layer.
        if ((code >> 8) == 0)
            return true;
        // The count before the increment is 0 exactly once per code, which makes NewType run a
        // single time for it.
        if (Counts[code]++ == 0)
            return NewType(code);
        return true;
    }

    bool NewType(uint16_t code)
    {
        CLandType* pType = nullptr;
        CClimate* pClimate = nullptr;
        // Both lookups have to succeed: the land type gives the names that are stored, and the
        // climate is needed to say where a land type without a material is found.
        if (!calc_AM_GetLandType(m_Group, code, &pType) || !pType ||
            !calc_AM_GetClimate(m_Group, code, &pClimate) || !pClimate)
            return ListFail(FormatStr("cannot get land type of code %d", code));
        // Stops the scan, since a land type without a material could not be given a layer later.
        if (pType->MaterialName.empty())
            return ListFail(FormatStr("Land type '%s' in climate '%s' has no material assigned. Please fix.",
                                      pType->Name.c_str(), pClimate->Name.c_str()));
        Types.push_back({code, pType->Name, pType->MaterialName, 0});
        return true;
    }

    static bool Fail(const std::string& text)
    {
        ReportError(text);
        return false;
    }

    CMapGroup& m_Group;
    CMapWrap& m_AM;
    CMapWrap* m_pMini;
    int m_Step;
    CMapWrap* m_pGrid;
    CalcThrottle m_Throttle;
};

// The mini map's step: halved sizes until both fit 256 pixels (the width
// checked after each doubling, the height before).
int MiniStep(int nx, int ny)
{
    // A map no wider than 256 keeps step 1. For 1000 x 1000 the step goes 1, 2, 4 and stops there,
    // because 1000 / 4 = 250 fits.
    int s = 1;
    if (nx > 256)
        while (true)
        {
            if (ny / s <= 256)
                break;
            s *= 2;
            if (nx / s <= 256)
                break;
        }
    return s;
}

bool WriteLists(CMapGroup& group, std::vector<FoundType>& types, const std::vector<int64_t>& counts,
                int64_t pixels)
{
    // Materials in the order their land types were found, then by pixel
    // count, largest first (a stable sort: equal counts keep that order).
    std::vector<FoundMaterial> materials;
    for (FoundType& t : types)
    {
        // Names are compared exactly, letter case included, so land types share a layer when their
        // material names are identical.
        auto it = std::find_if(materials.begin(), materials.end(),
                               [&](const FoundMaterial& m) { return m.Name == t.MtlName; });
        if (it == materials.end())
        {
            FoundMaterial m;
            m.Name = t.MtlName;
            CMaterial* pMaterial = nullptr;
            // A material that cannot be found still gets its layer and its count; it just has no
            // file names. The same goes for a single file that cannot be resolved.
            if (GetMaterialByName(m.Name.c_str(), &pMaterial) && pMaterial)
            {
                if (!pMaterial->GetSplatBaseFile(m.Files[0], false))
                    m.Files[0].clear();
                if (!pMaterial->GetSplatNormalFile(m.Files[1], false))
                    m.Files[1].clear();
                if (!pMaterial->GetSplatDetailFile(m.Files[2], false))
                    m.Files[2].clear();
            }
            materials.push_back(std::move(m));
            it = materials.end() - 1;
        }
        it->Count += counts[t.Code];
    }
    std::stable_sort(materials.begin(), materials.end(),
                     [](const FoundMaterial& a, const FoundMaterial& b) { return a.Count > b.Count; });
    // Has to follow the sort: the position in the sorted list is what becomes the layer number.
    // The search always succeeds, because the loop above added a material for every type.
    for (FoundType& t : types)
        t.MtlIndex =
            static_cast<int>(std::find_if(materials.begin(), materials.end(),
                                          [&](const FoundMaterial& m) { return m.Name == t.MtlName; }) -
                             materials.begin());

    CVarList* pTypes = WorkListList(group, kTypeList);
    CVarList* pMtls = WorkListList(group, kMtlList);
    CVarList* pAlphas = WorkListList(group, kAlphaList);
    if (!pTypes || !pMtls || !pAlphas)
        return ListFail("cannot create alpha lists");
    // Emptied only after all three lists are at hand, so a failure to create one leaves the
    // earlier contents in place.
    pTypes->DeleteAll();
    for (const FoundType& t : types)
    {
        CVar* pEntry = nullptr;
        // The entry is named with the swapped key, not the code; BuildCodeTable parses this name
        // as a decimal number.
        if (!pTypes->CreateAsStored(VarID_varlist, std::to_string(TypeKey(t.Code)).c_str(), &pEntry) || !pEntry ||
            !pEntry->GetList())
            return ListFail("cannot create type list entry");
        CVarList& e = *pEntry->GetList();
        // The lists hold 32-bit integers, so a larger count is stored as INT32_MAX instead of
        // wrapping to a negative number.
        const int32_t count = static_cast<int32_t>(std::min<int64_t>(counts[t.Code], INT32_MAX));
        const int32_t index = t.MtlIndex;
        e.AddValue(VarID_int, "Count", &count);
        e.AddValue(VarID_string, "TypeName", &t.TypeName);
        e.AddValue(VarID_string, "MtlName", &t.MtlName);
        e.AddValue(VarID_int, "MtlIndex", &index);
    }
    pMtls->DeleteAll();
    pAlphas->DeleteAll();
    for (size_t k = 0; k < materials.size(); ++k)
    {
        const FoundMaterial& m = materials[k];
        CVar* pEntry = nullptr;
        if (!pMtls->CreateAsStored(VarID_varlist, m.Name.c_str(), &pEntry) || !pEntry || !pEntry->GetList())
            return ListFail("cannot create material list entry");
        CVarList& e = *pEntry->GetList();
        const int32_t count = static_cast<int32_t>(std::min<int64_t>(m.Count, INT32_MAX));
        e.AddValue(VarID_int, "Count", &count);
        for (int f = 0; f < 3; ++f)
            if (!m.Files[f].empty())
                e.AddValue(VarID_string, kFileKeys[f], &m.Files[f]);
        // Uses the full 64-bit count and is a share of the whole map, from 0 to 1. Pixels skipped
        // by the scan are part of the total, so the coverages can add up to less than 1.
        const float coverage = pixels > 0 ? static_cast<float>(static_cast<double>(m.Count) / pixels) : 0.0f;
        // The position in this list, the AlphaID, the types' MtlIndex and the position in the
        // alpha list are the same number k. The map step relies on that when it uses the alpha
        // list's length as the number of layers and names them from the material list.
        const int32_t id = static_cast<int32_t>(k);
        e.AddValue(VarID_float, "Coverage", &coverage);
        e.AddValue(VarID_int, "AlphaID", &id);
        CVar* pLayer = nullptr;
        if (!pAlphas->Create(VarID_varlist, nullptr, &pLayer) || !pLayer || !pLayer->GetList() ||
            !pLayer->GetList()->CreateAsStored(VarID_void, m.Name.c_str()))
            return ListFail("cannot create alpha list entry");
    }
    return true;
}

// --- The alpha maps ---------------------------------------------------------------

// The read rule's land type of every code: its layer and how far it reaches.
struct CodeTable
{
    std::vector<int16_t> Layer; // -1: no layer
    std::vector<int32_t> Blend; // the land type's BlendRadius (-1 for codes without one)
    std::vector<int16_t> Class; // -1: never counted as a neighbour
    struct ClassInfo
    {
        int Layer;
        int Reach; // neighbours count within this Chebyshev distance
    };
    std::vector<ClassInfo> Classes;
};

// What the pieces of one calculation share. It is filled in before they start; after that they
// change just the atomic counters, the once flag and, each in its own area, the pixels of the
// images and the grid.
struct AlphaRun
{
    CMapGroup* Group = nullptr;
    CMapWrap* AM = nullptr;
    CMapWrap* DM = nullptr;
    CMapWrap* HF = nullptr;
    CMapWrap* WM = nullptr;
    CMapWrap* WS = nullptr;
    std::vector<CMapWrap*> Images;
    int Width = 0;
    int Height = 0;
    int H = 1; // alpha pixels per height-field pixel
    int A = 1; // attributes pixels per height-field pixel
    // Upper limit of the blending radius in alpha pixels. It also sets how far a piece reads
    // beyond its own edges.
    int MaxR = 0;
    int PerImage = 1;
    int Layers = 0;
    int GridBlock = 1;
    CMapWrap* Grid = nullptr;
    const CodeTable* Codes = nullptr;
    // Pieces started so far, used for the progress display; atomic because pieces may run at the
    // same time.
    std::atomic<uint64_t> Done{0};
    uint64_t Pieces = 0;
    std::atomic<int32_t> SleepCount{0};
    // Lets one piece write the warning about a pixel without counted neighbours, so that a map
    // full of them does not flood the log.
    std::once_flag WarningOnce;
};

struct PieceArea
{
    int X0, X1, Y0, Y1; // inclusive
};

// One piece: the land types of the piece widened by the radius, read once
// (a fine map computed once where the images are finer than the attributes
// map), then each pixel's window counted from summed-area tables.
class AlphaPiece
{
  public:
    AlphaPiece(AlphaRun& run, const PieceArea& area) : m_Run(run), m_Area(area) {}

    // Reads, counts, computes and writes in this order, since each stage uses the members filled
    // by the one before. Nothing reaches the images until the whole piece has been computed, so a
    // piece stopped earlier leaves its area of them untouched.
    bool Run()
    {
        AlphaRun& r = m_Run;
        if (!r.Group->Calc().SetProgress(r.Done.fetch_add(1), r.Pieces))
            return false;
        PaintBlocks(246);
        // The read area is the piece plus MaxR on every side, cut at the image border. With MaxR =
        // 8 a piece covering x 256 to 511 reads 248 to 519, so blending sees the same neighbours
        // on both sides of a piece border and no seam appears.
        m_GX0 = std::max(m_Area.X0 - r.MaxR, 0);
        m_GX1 = std::min(m_Area.X1 + r.MaxR, r.Width - 1);
        m_GY0 = std::max(m_Area.Y0 - r.MaxR, 0);
        m_GY1 = std::min(m_Area.Y1 + r.MaxR, r.Height - 1);
        m_GW = m_GX1 - m_GX0 + 1;
        m_GH = m_GY1 - m_GY0 + 1;
        bool ok = LockAM(true);
        ok = ok && ReadCodes();
        // The unlock stands first in the condition so that it also runs after a failed read; the
        // other way round, && would skip it and leave the tiles locked.
        ok = LockAM(false) && ok;
        if (!ok)
            return false;
        MakeTables();
        if (!Compute())
            return false;
        if (!Write())
            return false;
        PaintBlocks(m_LastCell);
        return true;
    }

  private:
    // The attributes-map rectangle that the piece's reads fall in.
    TileArea AMRect() const
    {
        const AlphaRun& r = m_Run;
        // Converts an alpha coordinate to an attributes one, multiplying in 64 bits to avoid
        // overflow. With H = 4 and A = 1, x = 100 falls in column 25; with H = 1 and A = 2 it
        // falls in column 200.
        const auto at = [&](int v) { return static_cast<int>(static_cast<int64_t>(v) * r.A / r.H); };
        const int margin = r.H > r.A ? 2 : 0; // the mask neighbourhood of the fine pixel choice
        return {std::clamp(at(m_GX0) - margin, 0, r.AM->GetWidth() - 1),
                std::clamp(at(m_GX1) + margin, 0, r.AM->GetWidth() - 1),
                std::clamp(at(m_GY0) - margin, 0, r.AM->GetHeight() - 1),
                std::clamp(at(m_GY1) + margin, 0, r.AM->GetHeight() - 1)};
    }

    bool LockAM(bool lock)
    {
        if (!m_Run.AM->IsMosaic())
            return true;
        // Computed the same way for locking and unlocking, from members that do not change in
        // between, so the same tiles are released that were taken.
        const TileArea a = AMRect();
        if (m_Run.AM->SetMosaicLockArea(a.x1, a.x2, a.y1, a.y2, lock))
            return true;
        return MapsFail(lock ? "cannot lock AM tile" : "cannot unlock AM tile");
    }

    // Fills m_Grid with one code per pixel of the widened area, row by row. Images finer than the
    // attributes map get their codes computed by a CAMPixelSource; otherwise the codes are copied
    // from the map.
    bool ReadCodes()
    {
        AlphaRun& r = m_Run;
        m_Grid.assign(static_cast<size_t>(m_GW) * m_GH, 0);
        std::unique_ptr<CAMPixelSource> pSource;
        if (r.H > r.A)
        {
            // Bound per piece and not shared, so each piece has its own source object while others
            // are running.
            pSource = std::make_unique<CAMPixelSource>();
            if (!pSource->Bind(*r.Group, r.DM, r.HF, r.WM, r.WS, r.AM, "calc_AM_GenPixelEx error:\r\n - "))
                return false;
        }
        CTileRowReader amRows(r.AM, AMRect());
        const int amWidth = r.AM->GetWidth();
        const int ax0 = static_cast<int>(static_cast<int64_t>(m_GX0) * r.A / r.H);
        // The last column taken from the row span. It stops at the map's edge, while the loop over
        // gx may go on past it and then asks GetPixel.
        const int ax1 = std::min(static_cast<int>(static_cast<int64_t>(m_GX1) * r.A / r.H), amWidth - 1);
        for (int gy = 0; gy < m_GH; ++gy)
        {
            if (r.Group->Calc().IsAborted())
                return false;
            const int y = m_GY0 + gy;
            uint16_t* row = m_Grid.data() + static_cast<size_t>(gy) * m_GW;
            if (pSource)
            {
                if (!pSource->GenRowEx(y, m_GX0, m_GX1, r.H, r.A, row, true))
                    return false;
                continue;
            }
            const int ay = static_cast<int>(static_cast<int64_t>(y) * r.A / r.H);
            // The codes of this row's span of the map, through the map's own
            // rows (a mosaic's locked tiles); pixels past its edge as they are.
            const uint8_t* pSpan = nullptr;
            if (ay < r.AM->GetHeight() && ax0 <= ax1)
            {
                pSpan = amRows.Row(ay, ax0, ax1);
                if (!pSpan)
                    return MapsFail(FormatStr("cannot read AM row %d", ay));
            }
            if (pSpan && r.A == r.H && m_GX1 < amWidth)
            {
                // With equal resolution and no column past the edge, grid column gx is exactly map
                // column m_GX0 + gx, so the row is copied whole at two bytes per code.
                std::memcpy(row, pSpan, static_cast<size_t>(m_GW) * 2);
                continue;
            }
            for (int gx = 0; gx < m_GW; ++gx)
            {
                const int ax = static_cast<int>(static_cast<int64_t>(m_GX0 + gx) * r.A / r.H);
                // ax is never below ax0, because both are computed with the same rounding and gx
                // starts at 0; the upper bound is all that needs testing. The span is a byte
                // pointer, hence the factor 2.
                if (pSpan && ax <= ax1)
                    std::memcpy(&row[gx], pSpan + static_cast<size_t>(ax - ax0) * 2, 2);
                else if (!r.AM->GetPixel(ax, ay, &row[gx]))
                    return MapsFail(FormatStr("GetPixel failed for AM (x%d y%d)", ax, ay));
            }
        }
        return true;
    }

    // Builds one summed-area table per class that occurs in the grid. An entry holds the number of
    // cells of that class above and to the left of it, so Box can count a window of any size with
    // four reads instead of visiting its cells.
    void MakeTables()
    {
        const CodeTable& codes = *m_Run.Codes;
        m_Slot.assign(codes.Classes.size(), -1);
        m_Present.clear();
        for (uint16_t code : m_Grid)
        {
            const int c = codes.Class[code];
            if (c >= 0 && m_Slot[c] < 0)
            {
                // Classes are numbered in the order they turn up, so tables are allocated just for
                // those present and not for every class of the project.
                m_Slot[c] = static_cast<int>(m_Present.size());
                m_Present.push_back(c);
            }
        }
        const size_t w = static_cast<size_t>(m_GW) + 1;
        const size_t size = w * (static_cast<size_t>(m_GH) + 1);
        // The tables have one row and one column more than the grid. These stay 0, which lets Box
        // subtract at the grid's left and top edges without a special case.
        m_Sums.assign(size * m_Present.size(), 0);
        // A row's slots, then each table's row: the row's running count of
        // its slot on top of the row above.
        std::vector<int32_t> slots(static_cast<size_t>(m_GW));
        for (int gy = 0; gy < m_GH; ++gy)
        {
            const uint16_t* row = m_Grid.data() + static_cast<size_t>(gy) * m_GW;
            for (int gx = 0; gx < m_GW; ++gx)
            {
                const int c = codes.Class[row[gx]];
                slots[static_cast<size_t>(gx)] = c >= 0 ? m_Slot[c] : -1;
            }
            // The + 1 skips the zero column: grid cell (gx, gy) is stored at table column gx + 1
            // of row gy + 1, and above is the same column one row higher.
            const size_t above = static_cast<size_t>(gy) * w + 1;
            const size_t here = above + w;
            for (size_t s = 0; s < m_Present.size(); ++s)
            {
                int32_t* t = m_Sums.data() + s * size;
                const int32_t slot = static_cast<int32_t>(s);
                int32_t count = 0;
                for (int gx = 0; gx < m_GW; ++gx)
                {
                    // The comparison adds 1 or 0, so the loop has no branch. Cells without a class
                    // have slot -1, which equals no table number.
                    count += slots[static_cast<size_t>(gx)] == slot;
                    t[here + static_cast<size_t>(gx)] = t[above + static_cast<size_t>(gx)] + count;
                }
            }
        }
    }

    // Entries of table s within Chebyshev distance rad of grid cell (cx, cy),
    // clipped to the grid (which holds everything of the image within reach).
    int32_t Box(size_t s, int cx, int cy, int rad) const
    {
        const size_t w = static_cast<size_t>(m_GW) + 1;
        const size_t size = w * (static_cast<size_t>(m_GH) + 1);
        const int32_t* t = m_Sums.data() + s * size;
        // The lower bounds are inclusive and the upper ones exclusive, to fit the extra row and
        // column. For cx = 5 and rad = 2 they are 3 and 8, which covers columns 3 to 7.
        const size_t xa = static_cast<size_t>(std::max(cx - rad, 0));
        const size_t xb = static_cast<size_t>(std::min(cx + rad + 1, m_GW));
        const size_t ya = static_cast<size_t>(std::max(cy - rad, 0));
        const size_t yb = static_cast<size_t>(std::min(cy + rad + 1, m_GH));
        // The corner above and to the left is removed by both subtractions and so has to be added
        // back once.
        return t[yb * w + xb] - t[ya * w + xb] - t[yb * w + xa] + t[ya * w + xa];
    }

    // Gives each pixel a share per layer, from the neighbours that count for it. A neighbour
    // counts when it lies within the smaller of two distances: the pixel's own radius and the
    // reach of the neighbour's class.
    bool Compute()
    {
        AlphaRun& r = m_Run;
        const CodeTable& codes = *r.Codes;
        const int pw = m_Area.X1 - m_Area.X0 + 1;
        const int ph = m_Area.Y1 - m_Area.Y0 + 1;
        // At least 1, so that the buffers are not empty when the alpha list has no entries.
        const int layers = std::max(r.Layers, 1);
        m_Out.assign(static_cast<size_t>(pw) * ph * layers, 0);
        // 32-bit counts: a window of radius 128 or more holds more than 65535 pixels.
        std::vector<uint32_t> hits(static_cast<size_t>(layers), 0);
        int lastLayer = 0;
        for (int y = m_Area.Y0; y <= m_Area.Y1; ++y)
        {
            if (r.Group->Calc().IsAborted())
                return false;
            const int cy = y - m_GY0;
            for (int x = m_Area.X0; x <= m_Area.X1; ++x)
            {
                CalcThrottle::TickShared(*r.Group, r.SleepCount, kThrottleInterval);
                const int cx = x - m_GX0;
                const uint16_t code = m_Grid[static_cast<size_t>(cy) * m_GW + cx];
                const int layer = codes.Layer[code];
                // Ends the calculation, because the type list has no entry for a code found in the
                // image. That happens, for example, when the map got new land types after the list
                // was made.
                if (layer < 0)
                    return MapsFail(FormatStr("invalid alpha layer ID (code %d at x%d y%d)", code, x, y));
                lastLayer = layer;
                uint8_t* out =
                    m_Out.data() +
                    (static_cast<size_t>(y - m_Area.Y0) * pw + static_cast<size_t>(x - m_Area.X0)) * layers;
                // The radius is the land type's own, limited by MaxR; -1 means that the land type
                // sets no limit. With MaxR = 8, a blend radius of 3 gives 3, while 20 and -1 both
                // give 8.
                int rad = r.MaxR;
                const int blend = codes.Blend[code];
                if (blend != -1 && blend < rad)
                    rad = blend;
                // No neighbours to look at, so the pixel belongs wholly to its own layer. The hit
                // counters have not been touched yet and can be left alone.
                if (rad <= 0)
                {
                    out[layer] = 255;
                    continue;
                }
                // Inside a patch every cell in reach is of the pixel's own
                // class (whose reach is at least rad): all hits are its own.
                const int own = codes.Class[code];
                if (own >= 0)
                {
                    // The number of grid cells in the window, clipped in the same way as in Box;
                    // without the clipping the comparison would never hold near the image border.
                    const int area = (std::min(cx + rad + 1, m_GW) - std::max(cx - rad, 0)) *
                                     (std::min(cy + rad + 1, m_GH) - std::max(cy - rad, 0));
                    if (Box(static_cast<size_t>(m_Slot[static_cast<size_t>(own)]), cx, cy, rad) == area)
                    {
                        out[layer] = 255;
                        continue;
                    }
                }
                uint32_t count = 0;
                for (size_t s = 0; s < m_Present.size(); ++s)
                {
                    const CodeTable::ClassInfo& ci = codes.Classes[static_cast<size_t>(m_Present[s])];
                    // Also keeps INT_MAX, the reach of a class without a limit, out of Box, where
                    // adding it to a coordinate would overflow.
                    const int reach = std::min(rad, ci.Reach);
                    const uint32_t n = static_cast<uint32_t>(Box(s, cx, cy, reach));
                    // Classes of one layer but different reach add to the same counter, so a
                    // material used by several land types appears as one share.
                    hits[static_cast<size_t>(ci.Layer)] += n;
                    count += n;
                }
                if (count == 0)
                {
                    std::string typeName;
                    CLandType* pType = nullptr;
                    if (calc_AM_GetLandType(*r.Group, code, &pType) && pType)
                        typeName = pType->Name;
                    std::call_once(
                        r.WarningOnce,
                        [&]
                        {
                            WriteLogStr(
                                FormatStr("calc_Alpha_GenMaps warning:\r\n - no hits in LandTypeHitBuf\r\n - "
                                          "i/j = %d/%d\r\n - MaxRadAA = %d\r\nTempRadAA = %d\r\nLT0 = %s",
                                          x, y, r.MaxR, rad, typeName.c_str()));
                        });
                    // With nothing counted the pixel's own layer gets the full value, 1 * 255 / 1,
                    // and the division below cannot be by zero.
                    hits[static_cast<size_t>(layer)] = 1;
                    count = 1;
                }
                const float total = static_cast<float>(count);
                for (int l = 0; l < layers; ++l)
                    if (hits[static_cast<size_t>(l)] != 0)
                    {
                        // The fraction is cut off, so the layers of a pixel can add up to slightly
                        // less than 255: 40 and 41 hits of 81 give 125 and 129, together 254.
                        const float v = static_cast<float>(hits[static_cast<size_t>(l)]) * 255.0f / total;
                        out[l] = static_cast<uint8_t>(std::min(static_cast<int>(v), 255));
                        // Cleared as soon as it is used, which leaves the counters at zero for the
                        // next pixel without a pass over the whole buffer.
                        hits[static_cast<size_t>(l)] = 0;
                    }
            }
        }
        const int n = r.PerImage;
        static constexpr uint8_t kChannelCell[4] = {37, 27, 17, 7};
        // Picks the value for the finished progress cells from the layer of the piece's last
        // pixel.
        m_LastCell = n == 1 ? kChannelCell[lastLayer % 4] : kChannelCell[lastLayer % n];
        return true;
    }

    // Spreads the layers of m_Out over the images: image i takes PerImage layers starting at i *
    // PerImage. Every image is locked, written and unlocked before the next one is begun.
    bool Write()
    {
        AlphaRun& r = m_Run;
        const int pw = m_Area.X1 - m_Area.X0 + 1;
        const int layers = std::max(r.Layers, 1);
        const int n = r.PerImage;
        for (size_t i = 0; i < r.Images.size(); ++i)
        {
            CMapWrap* pImage = r.Images[i];
            const int first = static_cast<int>(i) * n;
            const bool mosaic = pImage->IsMosaic();
            if (mosaic && !pImage->SetMosaicLockArea(m_Area.X0, m_Area.X1, m_Area.Y0, m_Area.Y1, true))
                return MapsFail("cannot lock alpha map tile");
            bool ok = true;
            // Channels beyond the last layer are written as 0 and not read from m_Out, where they
            // would be the next pixel's bytes. With 5 layers and 3 per image, the second image has
            // used = 2 and its third channel stays 0.
            const int used = std::min(n, layers - first); // channels of layers that exist
            CTileRowWriter rows(pImage, TileArea{m_Area.X0, m_Area.X1, m_Area.Y0, m_Area.Y1});
            // The channels of a pixel, a count the compiler knows.
            const auto copyRow = [&]<int N>(const uint8_t* src, uint8_t* dst) {
                for (int x = 0; x < pw; ++x, src += layers, dst += N)
                    for (int c = 0; c < N; ++c)
                        dst[c] = c < used ? src[c] : 0;
            };
            for (int y = m_Area.Y0; y <= m_Area.Y1 && ok; ++y)
            {
                // The row's pixels of this image, straight into the map's row.
                const uint8_t* src = m_Out.data() + static_cast<size_t>(y - m_Area.Y0) * pw * layers + first;
                // A null row ends the loop but not the function: the tiles still have to be
                // unlocked before the failure is reported.
                uint8_t* dst = rows.Row(y, m_Area.X0, m_Area.X1);
                if (!dst)
                {
                    ok = false;
                    break;
                }
                switch (n)
                {
                case 1:
                    copyRow.template operator()<1>(src, dst);
                    break;
                case 2:
                    copyRow.template operator()<2>(src, dst);
                    break;
                case 3:
                    copyRow.template operator()<3>(src, dst);
                    break;
                case 4:
                    copyRow.template operator()<4>(src, dst);
                    break;
                default:
                    for (int x = 0; x < pw; ++x, src += layers, dst += n)
                        for (int c = 0; c < n; ++c)
                            dst[c] = c < used ? src[c] : 0;
                }
                ok = rows.Commit();
            }
            // Reached after a failed row too, so the lock taken above is given back in either
            // case.
            if (mosaic && !pImage->SetMosaicLockArea(m_Area.X0, m_Area.X1, m_Area.Y0, m_Area.Y1, false))
                ok = false;
            if (!ok)
                return MapsFail("cannot write alpha map pixel");
        }
        return true;
    }

    // The progress cells whose corner lies in the piece (so that no two
    // pieces paint one cell).
    void PaintBlocks(uint8_t value)
    {
        AlphaRun& r = m_Run;
        if (!r.Grid)
            return;
        const int j = r.GridBlock;
        // Starts at the first cell corner inside the piece. For X0 = 100 and cells of 31 pixels
        // that is cell 4, with its corner at 124; cell 3 begins at 93 and belongs to the piece on
        // the left.
        for (int cy = CeilDiv(m_Area.Y0, j); cy * j <= m_Area.Y1; ++cy)
            for (int cx = CeilDiv(m_Area.X0, j); cx * j <= m_Area.X1; ++cx)
                if (cx < r.Grid->GetWidth() && cy < r.Grid->GetHeight())
                    r.Grid->SetPixel(cx, cy, &value);
    }

    AlphaRun& m_Run;
    PieceArea m_Area;
    // The widened read area in image coordinates, inclusive, and its size. Grid cell (0, 0) is
    // image pixel (m_GX0, m_GY0), which is why Compute subtracts these before it indexes.
    int m_GX0 = 0, m_GX1 = 0, m_GY0 = 0, m_GY1 = 0, m_GW = 0, m_GH = 0;
    std::vector<uint16_t> m_Grid;
    // Per class of the code table: the number of its summed-area table in this piece, or -1 when
    // the class does not occur here.
    std::vector<int> m_Slot;
    // The reverse of m_Slot: per table, the class it counts.
    std::vector<int> m_Present;
    // The tables one after another, each (m_GW + 1) * (m_GH + 1) entries long.
    std::vector<int32_t> m_Sums;
    std::vector<uint8_t> m_Out; // per pixel of the piece, one byte per layer
    uint8_t m_LastCell = 37;
};

// The codes' layers from the type list, and every land type's reach.
bool BuildCodeTable(CMapGroup& group, const CVarList& types, const CVarList& mtls, CodeTable& t)
{
    // Everything starts as -1, so a code that neither loop reaches has no layer, no radius limit
    // and no class.
    t.Layer.assign(kCodes, -1);
    t.Blend.assign(kCodes, -1);
    t.Class.assign(kCodes, -1);
    for (int i = 0; i < types.nItems(); ++i)
    {
        std::string name;
        CVar* pEntry = nullptr;
        if (!types.GetItemNameI(i, name) || !types.GetItemI(i, &pEntry) || !pEntry || !pEntry->GetList())
            return MapsFail("cannot get type list entry");
        int key = 0;
        // The length limit keeps std::stoi within range: the largest accepted text is 999999,
        // which the check on key then refuses.
        const bool digits =
            !name.empty() && name.size() <= 6 &&
            std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits)
            key = std::stoi(name);
        if (!digits || key < 1 || key > 65535)
            return MapsFail(FormatStr("invalid type list key '%s'", name.c_str()));
        int32_t mtlIndex = -1;
        CVar* pMtl = nullptr;
        // The type entry names its material by index, and the material entry holds the layer
        // number; a break in this chain fails the whole table.
        if (!pEntry->GetList()->GetItemValueA("MtlIndex", VarID_int, &mtlIndex) ||
            !mtls.GetItemI(mtlIndex, &pMtl) || !pMtl || !pMtl->GetList())
            return MapsFail(FormatStr("invalid material index for type '%s'", name.c_str()));
        int32_t alphaID = -1;
        if (!pMtl->GetList()->GetItemValueA("AlphaID", VarID_int, &alphaID))
            return MapsFail(FormatStr("cannot get AlphaID of material %d", mtlIndex));
        if (alphaID < 0 || alphaID > 255)
            return MapsFail(FormatStr("invalid AlphaID %d", alphaID));
        // The layers have to be filled in before the climates are walked below, because a class is
        // made from a code's layer and its reach.
        t.Layer[static_cast<size_t>(TypeKey(key))] = static_cast<int16_t>(alphaID);
    }
    // Every land type of the project's climates: its reach, and a class per
    // (layer, reach) that occurs.
    const int nClimates = std::min(group.nClimates(), 256);
    for (int ci = 0; ci < nClimates; ++ci)
    {
        CClimate* pClimate = nullptr;
        if (!group.GetClimate(ci, &pClimate) || !pClimate)
            continue;
        const int n = std::min(pClimate->nLandTypes(), 256);
        for (int li = 0; li < n; ++li)
        {
            CLandType* pType = nullptr;
            if (!pClimate->GetLandType(li, &pType) || !pType)
                continue;
            const size_t code = static_cast<size_t>(ci + 256 * li);
            t.Blend[code] = pType->BlendRadius;
            const int layer = t.Layer[code];
            const int blend = pType->BlendRadius;
            // Codes that are not in the type list need no class, and a radius below -1 keeps a
            // land type from being counted as a neighbour. Such a land type's own pixels still
            // take the full value of their layer, since their radius is not positive.
            if (layer < 0 || blend < -1)
                continue;
            // A land type without a limit of its own is counted as far as the pixel's radius
            // allows.
            const int reach = blend == -1 ? INT_MAX : blend;
            // Land types with the same layer and reach are counted alike, so they share a class.
            // Two land types of one material with radius 4 need one table between them, while
            // radius 4 and radius 6 need two.
            auto it = std::find_if(t.Classes.begin(), t.Classes.end(),
                                   [&](const CodeTable::ClassInfo& c)
                                   { return c.Layer == layer && c.Reach == reach; });
            if (it == t.Classes.end())
            {
                t.Classes.push_back({layer, reach});
                it = t.Classes.end() - 1;
            }
            t.Class[code] = static_cast<int16_t>(it - t.Classes.begin());
        }
    }
    return true;
}

// The one-channel name differs between the two uses: the XML descriptor says "white" and the
// settings say "greyscale". With several channels the names follow the channel order of the image.
const char* LayerColour(int perImage, int channel, bool descriptor)
{
    static constexpr const char* kColours[4] = {"red", "green", "blue", "alpha"};
    if (perImage == 1)
        return descriptor ? "white" : "greyscale";
    return kColours[channel & 3];
}

struct LayerDesc
{
    std::string MtlName;
    std::string Files[3];
};

std::vector<LayerDesc> Layers(const CVarList& mtls)
{
    std::vector<LayerDesc> out;
    for (int k = 0; k < mtls.nItems(); ++k)
    {
        LayerDesc d;
        CVar* pEntry = nullptr;
        mtls.GetItemNameI(k, d.MtlName);
        if (mtls.GetItemI(k, &pEntry) && pEntry && pEntry->GetList())
            for (int f = 0; f < 3; ++f)
                if (pEntry->GetList()->ItemExistsA(kFileKeys[f]))
                    pEntry->GetList()->GetItemValueA(kFileKeys[f], VarID_string, &d.Files[f]);
        // Added even when the entry could not be read, so that the index in the result remains the
        // layer number.
        out.push_back(std::move(d));
    }
    return out;
}

bool WriteImagesSetting(CMapGroup& group, int images, int perImage, const std::vector<LayerDesc>& layers)
{
    // Removed first, so that no image or layer of an earlier run survives when this one has fewer.
    // DeleteEarlierImages needs the old list and therefore has to have run before.
    group.Settings().Delete("Alpha.Images");
    CVar* pVar = nullptr;
    if (!group.Settings().List().CreateEx(VarID_varlist, "Alpha.Images", &pVar) || !pVar || !pVar->GetList())
        return MapsFail("cannot create Alpha.Images");
    CVarList& list = *pVar->GetList();
    for (int i = 1; i <= images; ++i)
    {
        CVar* pImage = nullptr;
        if (!list.Create(VarID_varlist, FormatStr("Alpha_%d", i).c_str(), &pImage) || !pImage ||
            !pImage->GetList())
            return MapsFail("cannot create Alpha.Images entry");
        for (int j = 1; j <= perImage; ++j)
        {
            // Layers fill the images in order. With 3 per image, layer 4 is "Layer 2" of
            // "Alpha_2": (2 - 1) * 3 + 2 - 1 = 4. The last image simply gets fewer entries when
            // the layers run out.
            const size_t k = static_cast<size_t>((i - 1) * perImage + j - 1);
            if (k >= layers.size())
                break;
            CVar* pLayer = nullptr;
            if (!pImage->GetList()->Create(VarID_varlist, FormatStr("Layer %d", j).c_str(), &pLayer) ||
                !pLayer || !pLayer->GetList())
                return MapsFail("cannot create Alpha.Images layer");
            CVarList& l = *pLayer->GetList();
            const std::string colour = LayerColour(perImage, j - 1, false);
            l.AddValue(VarID_string, "LayerColour", &colour);
            l.AddValue(VarID_string, "MtlName", &layers[k].MtlName);
            for (int f = 0; f < 3; ++f)
                if (!layers[k].Files[f].empty())
                    l.AddValue(VarID_string, kFileKeys[f], &layers[k].Files[f]);
        }
    }
    const int32_t imageCount = images;
    const int32_t layerCount = static_cast<int32_t>(layers.size());
    group.Settings().Set("Alpha.ImageCount", VarID_int, &imageCount);
    group.Settings().Set("Alpha.LayerCount", VarID_int, &layerCount);
    return true;
}

// Text escaped for an XML element's content.
std::string XmlEscape(const std::string& text)
{
    struct Entity
    {
        char Char;
        const char* Text;
    };
    static constexpr Entity kEntities[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}};
    std::string out;
    // Each character of the input is looked at once and the inserted entities are not scanned
    // again, so the & of "&lt;" is not escaped a second time.
    for (char c : text)
    {
        const auto* e = std::find_if(std::begin(kEntities), std::end(kEntities),
                                     [c](const Entity& k) { return k.Char == c; });
        if (e != std::end(kEntities))
            out += e->Text;
        else
            out += c;
    }
    return out;
}

struct DescriptorInfo
{
    int Images = 0;
    int PerImage = 1;
    std::string Ext;
    int Width = 0;
    int Height = 0;
    int HiResRatio = 1;
    bool Mosaic = false;
    int TileSize = 0;
    std::string Base;
};

// Builds the whole descriptor in memory. Its layer order is that of WriteImagesSetting, so the XML
// and the settings describe the same channels.
std::string DescriptorText(const DescriptorInfo& d, const std::vector<LayerDesc>& layers)
{
    std::string s;
    const auto line = [&s](const std::string& text) { s += text + "\r\n"; };
    line("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    line("<AlphaData>");
    line(FormatStr("\t<nImages>%d</nImages>", d.Images));
    line(FormatStr("\t<nLayers>%d</nLayers>", static_cast<int>(layers.size())));
    line(FormatStr("\t<LayersPerImage>%d</LayersPerImage>", d.PerImage));
    line("\t<ImageFileExt>" + XmlEscape(d.Ext) + "</ImageFileExt>");
    line(FormatStr("\t<Width>%d</Width>", d.Width));
    line(FormatStr("\t<Height>%d</Height>", d.Height));
    line(FormatStr("\t<HiResRatio>%d</HiResRatio>", d.HiResRatio));
    if (d.Mosaic)
    {
        line("\t<MosaicImages>true</MosaicImages>");
        line(FormatStr("\t<MosaicTileSize>%d</MosaicTileSize>", d.TileSize));
    }
    else
        line("\t<MosaicImages>false</MosaicImages>");
    line("\t<ImageList>");
    for (int i = 1; i <= d.Images; ++i)
    {
        line("\t\t<Image>");
        // These names are relative to the descriptor's folder and must agree with the paths
        // calc_Alpha_GenMaps exports to. The numbers are not padded here, unlike those in the
        // names of the maps.
        const std::string file = d.Mosaic ? FormatStr("%s_Alpha%d\\Alpha%d.mmf", d.Base.c_str(), i, i)
                                          : FormatStr("%s_Alpha%d.%s", d.Base.c_str(), i, d.Ext.c_str());
        line("\t\t\t<FileName>\"" + XmlEscape(file) + "\"</FileName>");
        line("\t\t\t<LayerList>");
        for (int j = 0; j < d.PerImage; ++j)
        {
            const size_t k = static_cast<size_t>((i - 1) * d.PerImage + j);
            if (k >= layers.size())
                break;
            line("\t\t\t\t<Layer>");
            line(FormatStr("\t\t\t\t\t<LayerColour>%s</LayerColour>", LayerColour(d.PerImage, j, true)));
            line("\t\t\t\t\t<TexList>");
            if (!layers[k].Files[0].empty())
                line("\t\t\t\t\t\t<TextureFile>\"" + XmlEscape(layers[k].Files[0]) + "\"</TextureFile>");
            line("\t\t\t\t\t</TexList>");
            line("\t\t\t\t\t<MtlList>");
            line("\t\t\t\t\t\t<MtlName>" + XmlEscape(layers[k].MtlName) + "</MtlName>");
            line("\t\t\t\t\t</MtlList>");
            line("\t\t\t\t</Layer>");
        }
        line("\t\t\t</LayerList>");
        line("\t\t</Image>");
    }
    line("\t</ImageList>");
    line("</AlphaData>");
    return s;
}

// The maps an earlier run made, as its "Alpha.Images" names them (with the
// image numbers padded as now, too); no other map is touched.
bool DeleteEarlierImages(CMapGroup& group, int padding)
{
    CVar* pImages = nullptr;
    // No list means that there was no earlier run to clear up, which counts as success.
    if (!group.Settings().List().GetItemA("Alpha.Images", &pImages) || !pImages || !pImages->GetList())
        return true;
    CVarList* pMaps = nullptr;
    if (!GetMapList(&pMaps) || !pMaps)
        return MapsFail("cannot get map list");
    const CVarList& images = *pImages->GetList();
    for (int i = 0; i < images.nItems(); ++i)
    {
        std::string name;
        if (!images.GetItemNameI(i, name) || name.rfind("Alpha_", 0) != 0)
            continue;
        // The settings hold the plain name, such as "Alpha_2", while the map may have been made
        // with padding; with a padding of 3, "Alpha_002" is tried as well.
        std::vector<std::string> names{name};
        const std::string number = name.substr(6);
        if (!number.empty() &&
            std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            names.push_back(FormatStr("Alpha_%0*d", padding, std::stoi(number)));
        for (const std::string& n : names)
        {
            CVar* pVar = nullptr;
            if (!GetMapVar(n.c_str(), &pVar) || !pVar)
                continue;
            CMapWrap* pMap = nullptr;
            // Stops before this map is removed while it is in use; maps handled earlier in the
            // loop are already gone by then.
            if (GetMap(n.c_str(), &pMap) && pMap && pMap->GetBusyFlag())
                return MapsFail("Alpha map is busy");
            const int index = pMaps->GetItemIndex(pVar);
            if (index >= 0)
                pMaps->DeleteItemI(index);
        }
    }
    return true;
}

int32_t AppPreset(const char* path, int32_t def)
{
    int32_t value = def;
    if (AppValueExists(path) && GetAppValue(path, VarID_int, &value))
        return value;
    // Stores the default when the value is missing or cannot be read, so the preset exists in the
    // application's settings from then on.
    SetAppValue(path, VarID_int, &def);
    return def;
}
} // namespace

// Runs the first step: check the map, make the mini map, scan, write the lists. On success it also
// clears the dirty mark of the type list.
bool calc_Alpha_GenLayerList(CMapGroup& group)
{
    WriteLogStr("Generating alpha list");
    CMapWrap* pAM = nullptr;
    if (!GetMap("AM", &pAM) || !pAM || !pAM->IsInitialisedAs(MAPTYPE_AM))
        return ReportFailureHeaded("calc_Alpha_GenLayerList", "attributes map is not initialised");
    // A map marked out of date is refused, as its land types would give a layer list that no
    // longer fits once it is calculated again.
    if (pAM->GetMapFlag(MAPFLAG_INVALID))
    {
        platform::MessageBox(
            "Attributes map data has been invalidated\r\nPlease re-calculate map before proceeding",
            platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    const int nx = pAM->GetWidth();
    const int ny = pAM->GetHeight();
    CMapWrap* pGrid =
        group.Calc().ProgMapInit2(CeilDiv(nx, kScanBlock), CeilDiv(ny, kScanBlock), MAPTYPE_RGB, false);
    CMapBusyHold busy;
    if (!busy.Take(*pAM))
        return ListFail("attributes map is busy");

    const int step = MiniStep(nx, ny);
    CVar* pMiniVar = nullptr;
    void* pMiniData = nullptr;
    if (!group.WorkList().GetOrCreateItem(VarID_map, kMiniAM, &pMiniVar) || !pMiniVar ||
        !pMiniVar->GetData2(VarID_map, &pMiniData) || !pMiniData)
        return ListFail("cannot create mini map");
    CMapWrap* pMini = static_cast<CMapWrap*>(pMiniData);
    pMini->FreeMap(true);
    // The sizes are at least 1, because for a narrow map the division by the step can give 0.
    if (!pMini->InitMap(std::max(nx / step, 1), std::max(ny / step, 1), MAPTYPE_AM, 1.0f, false))
        return ListFail("cannot initialise mini map");

    group.Calc().StartProgressGrid("Preparing texture list", 0, true, false);
    group.Calc().AddStage("Prepare texture list");
    // Emptied before the scan, so that a scan which stops early leaves an empty type list and not
    // that of an earlier map.
    if (CVarList* pTypes = WorkListList(group, kTypeList))
        pTypes->DeleteAll();

    LayerScan scan(group, *pAM, pMini, step, pGrid);
    const bool scanned = scan.Run();
    // Released, and the progress display closed, before the result is looked at, so that a stopped
    // scan is cleaned up in the same way as a finished one.
    busy.ReleaseAll();
    group.Calc().HideProgress();
    group.Calc().AdvanceStage();
    // Covers an abort and an error alike; in the case of an error the scan has already reported
    // its own reason.
    if (!scanned)
        return ListFail("Calculation aborted prematurely");
    if (!WriteLists(group, scan.Types, scan.Counts, static_cast<int64_t>(nx) * ny))
        return false;
    if (group.Settings().Exists("Alpha.TypeListIsDirty"))
    {
        const bool clean = false;
        group.Settings().Set("Alpha.TypeListIsDirty", VarID_bool, &clean);
    }
    return true;
}

// Runs the second step from the lists of the first. Settings, maps and lists are checked before
// anything is changed; then the earlier images go, the new ones are created and computed, and
// after that settings, files and flags are brought up to date.
bool calc_Alpha_GenMaps(CMapGroup& group)
{
    WriteLogStr("Generating alpha maps");
    const uint64_t startMs = platform::GetTickCount64();
    const int32_t h = Setting<int32_t>(group, "Alpha.HiResRatio", VarID_int, 1);
    if (h < 1 || h > 32)
        return ReportFailure("calc_Alpha_GenMaps", "Invalid res ratio");
    const std::string ext = Setting<std::string>(group, "Alpha.FileExt", VarID_string, "bmp");
    const int32_t perImage = Setting<int32_t>(group, "Alpha.nAlphasPerImage", VarID_int, 1);
    const int32_t maxR = std::max(Setting<int32_t>(group, "Alpha.MaxRadiusAA", VarID_int, 8), 0);
    // At least 1, because the sizes and coordinates below are divided by it.
    const int32_t a = std::max(Setting<int32_t>(group, "AM.AM_in_HF", VarID_int, 1), 1);
    const int32_t padding = std::clamp(AppPreset("Local.Calc.GenAlphaMaps.OrdinalPadding", 0), 0, 9);

    CMapWrap* pAM = nullptr;
    if (!GetMap("AM", &pAM) || !pAM || !pAM->IsInitialisedAs(MAPTYPE_AM))
        return ReportFailure("calc_Alpha_GenMaps", "attributes map is not initialised");
    const bool mosaic = Setting<bool>(group, "Alpha.MosaicFlag", VarID_bool, pAM->IsMosaic());
    // The attributes map's tile size where it has one; 512 where the images
    // are to be mosaics of a map in RAM.
    int32_t tileSize = pAM->IsMosaic() ? pAM->GetMosaicTileSize() : 512;
    // A tile size from the settings applies just to mosaic images. Otherwise the value chosen
    // above still serves as the piece size when the attributes map is a mosaic.
    if (mosaic)
        tileSize = Setting<int32_t>(group, "Alpha.TileSize", VarID_int, tileSize);
    tileSize = std::max(tileSize, 1);

    CMapWrap* pDM = nullptr;
    CMapWrap* pHF = nullptr;
    CMapWrap* pWM = nullptr;
    CMapWrap* pWS = nullptr;
    const auto usable = [](const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) && pMap && pMap->IsInitialised() ? pMap : nullptr;
    };
    if (h > 1)
    {
        pDM = usable("DM");
        pWM = usable("WM");
        pWS = usable("WS");
        pHF = usable("HF");
        // The height field has to be there since its size sets the size of the images when h > 1;
        // the other three may stay null.
        if (!pHF)
            return MapsFail("heightfield is not initialised");
    }
    const CVarList* pTypes = ExistingWorkList(group, kTypeList);
    if (!pTypes)
        return MapsFail("TypeList not found");
    const CVarList* pMtls = ExistingWorkList(group, kMtlList);
    if (!pMtls)
        return MapsFail("TexList not found");
    const CVarList* pAlphas = ExistingWorkList(group, kAlphaList);
    if (!pAlphas)
        return MapsFail("AlphaList not found");

    bool exportFlag = false;
    std::string fileName;
    CVar* pVar = nullptr;
    // Both items are optional: without them nothing is exported and the name stays empty.
    if (group.WorkList().GetItem("Alpha.ExportFlag", &pVar) && pVar)
        pVar->GetValue(&exportFlag);
    if (group.WorkList().GetItem("Alpha.FileName", &pVar) && pVar)
        pVar->GetValue(&fileName);
    // For "out/map.xml" the folder is "out" and the base "map", so the first image is exported as
    // "out/map_Alpha1.bmp".
    const fs::path descriptorPath(fileName);
    const std::string dir = descriptorPath.parent_path().string();
    const std::string base = descriptorPath.stem().string();
    if (!dir.empty())
        CreateDir(dir);
    if (exportFlag && base.empty())
        return MapsFail("no descriptor file name");

    // With h = 4 a height field 512 wide gives images 2048 wide. With h = 1 the attributes map
    // sets the size: 2048 wide with a = 2 gives 1024.
    const int width =
        h > 1 ? pHF->GetWidth() * h : static_cast<int>(static_cast<int64_t>(pAM->GetWidth()) * h / a);
    const int height =
        h > 1 ? pHF->GetHeight() * h : static_cast<int>(static_cast<int64_t>(pAM->GetHeight()) * h / a);
    if (width < 1 || height < 1)
        return MapsFail("invalid alpha map size");
    // The spacing of the alpha pixels: an attributes scale of 1 with a = 2 and h = 4 gives 1 / 4 *
    // 2 = 0.5.
    const float scale = pAM->GetHorizScale() / h * a;
    if (perImage != 1 && perImage != 3 && perImage != 4)
        return MapsFail("Invalid nAlphasPerMap");
    const int layers = pAlphas->nItems();
    // Rounded up, so 5 layers at 3 per image take 2 images.
    const int images = CeilDiv(layers, perImage);
    const int type = perImage == 1 ? MAPTYPE_BYTE : perImage == 3 ? MAPTYPE_RGB : MAPTYPE_RGBA;
    // Has to come before the new images are created, since they may have the same names and would
    // otherwise be deleted again.
    if (!DeleteEarlierImages(group, padding))
        return false;
    CVar* pFormat = GetFormatByExt(nullptr, type, ext.c_str());
    if (!pFormat)
        return MapsFail("Cannot find file format");

    AlphaRun run;
    run.Group = &group;
    for (int i = 1; i <= images; ++i)
    {
        const std::string name = FormatStr("Alpha_%0*d", padding, i);
        CMapWrap* pMap = nullptr;
        if (!GetOrCreateMap(name.c_str(), &pMap) || !pMap)
            return MapsFail(FormatStr("cannot create map '%s'", name.c_str()));
        if (pMap->GetBusyFlag())
            return MapsFail("Alpha map is busy");
        if (pMap->IsInitialised() && !pMap->FreeMap(true))
            return MapsFail("Alpha map is busy");
        if (mosaic)
        {
            if (!group.AutoInitMap(pMap, width, height, type, scale, pAM->GetWrapFlag(), true, tileSize,
                                   pFormat))
                return MapsFail(FormatStr("cannot initialise alpha map '%s'", name.c_str()));
        }
        else
        {
            const auto format = CFileConfigTileFormat::FromVar(pFormat);
            if (!pMap->InitMap(width, height, type, scale, pAM->GetWrapFlag()) || !format ||
                !pMap->SetFormat(format.get()))
                return MapsFail(FormatStr("cannot initialise alpha map '%s'", name.c_str()));
        }
        // The order of this list is the image number less one, which Write uses to find the layers
        // that belong to an image.
        run.Images.push_back(pMap);
    }

    CodeTable codes;
    if (!BuildCodeTable(group, *pTypes, *pMtls, codes))
        return false;

    // About 32 progress cells across the width, halved for mosaics until a cell is no larger than
    // a tile: 1000 pixels give 31, and with tiles of 16 that becomes 15.
    int j = std::max(width / 32, 1);
    if (mosaic)
        while (j > tileSize)
            j /= 2;
    j = std::max(j, 1);
    run.Grid = group.Calc().ProgMapInit2(CeilDiv(width, j), CeilDiv(height, j), MAPTYPE_BYTE, false);
    run.GridBlock = j;
    CMapBusyHold busy;
    if (!busy.Take(*pAM))
        return MapsFail("attributes map is busy");
    group.Calc().StartProgressGrid("Creating alpha maps", 0, true, false);
    group.Calc().AddStage("Generate alpha maps");

    run.AM = pAM;
    run.DM = pDM;
    run.HF = pHF;
    run.WM = pWM;
    run.WS = pWS;
    run.Width = width;
    run.Height = height;
    run.H = h;
    run.A = a;
    run.MaxR = maxR;
    run.PerImage = perImage;
    run.Layers = layers;
    run.Codes = &codes;
    // Done once on this thread before any piece starts, under the same condition that makes
    // ReadCodes compute fine codes.
    if (h > a)
        calc_AM_OrderAltitudeLimits(group);

    const bool tiled = mosaic || pAM->IsMosaic();
    int piece = tiled ? tileSize : kPieceSize;
    // Small tiles are grouped into larger pieces by a whole factor, so piece borders stay on tile
    // borders: a tile size of 10 becomes 10 * 4 = 40. Simply raising it to 32 would make
    // neighbouring pieces share tiles.
    if (piece < kMinPieceSize)
        piece *= CeilDiv(kMinPieceSize, piece);
    std::vector<PieceArea> pieces;
    // The pieces cover the image without overlap. A width of 600 in pieces of 256 gives 0 to 255,
    // 256 to 511 and 512 to 599, bounds inclusive.
    for (int y = 0; y < height; y += piece)
        for (int x = 0; x < width; x += piece)
            pieces.push_back({x, std::min(x + piece, width) - 1, y, std::min(y + piece, height) - 1});
    run.Pieces = pieces.size();
    // The lambda refers to run and pieces of this function, which both outlive the call; each job
    // gets its own AlphaPiece with its own buffers.
    const bool ok = calc_RunTileJobs(static_cast<int>(pieces.size()),
                                     [&](int i)
                                     {
                                         AlphaPiece p(run, pieces[static_cast<size_t>(i)]);
                                         return p.Run();
                                     });
    busy.ReleaseAll();
    group.Calc().HideProgress();
    group.Calc().AdvanceStage();
    // An abort by the user fails without a further report, while any other failure is reported
    // here in addition to the piece's own reason.
    if (!ok)
        return group.Calc().IsAborted() ? false : MapsFail("calculation of the alpha maps failed");

    const std::vector<LayerDesc> layerDescs = Layers(*pMtls);
    if (!WriteImagesSetting(group, images, perImage, layerDescs))
        return false;

    for (int i = 1; i <= images; ++i)
    {
        CMapWrap* pMap = run.Images[static_cast<size_t>(i - 1)];
        if (exportFlag && pMap->IsMosaic())
        {
            const fs::path path =
                fs::path(dir) / FormatStr("%s_Alpha%d", base.c_str(), i) / FormatStr("Alpha%d.mmf", i);
            // The folder and file names have to match those DescriptorText writes for mosaics,
            // since the descriptor is how they are found again.
            if (!group.ExportMosaic(pMap, path.string().c_str(), pFormat, FormatStr("Alpha%d", i).c_str(),
                                    tileSize, width, height))
                return MapsFail("Failed to export mosaic");
        }
        else if (exportFlag)
        {
            const fs::path path = fs::path(dir) / FormatStr("%s_Alpha%d.%s", base.c_str(), i, ext.c_str());
            if (!group.ExportMap(pMap, path.string().c_str(), pFormat, width, height))
                return MapsFail("Failed to export image file");
        }
        if (!pMap->IsMosaic())
            pMap->SetMapFlag(MAPFLAG_SAVED, false);
        pMap->SetMapFlag(MAPFLAG_MODIFIED, true);
        pMap->SetMapFlag(MAPFLAG_INVALID, false);
        pMap->SetMapFlag(MAPFLAG_READY, true);
    }

    group.Settings().SetOpFlag("GenAlpha", true);
    if (group.HasProjectPath())
        group.SaveAll(false);

    // Written last: a failed image export has already returned, so a descriptor appears only when
    // all the images it lists have been exported.
    if (exportFlag)
    {
        DescriptorInfo d;
        d.Images = images;
        d.PerImage = perImage;
        d.Ext = ext;
        d.Width = width;
        d.Height = height;
        d.HiResRatio = h;
        d.Mosaic = mosaic;
        d.TileSize = tileSize;
        d.Base = base;
        const std::string text = DescriptorText(d, layerDescs);
        int error = 0;
        if (!platform::WriteFileReplacing(fileName, text.data(), text.size(), false, error))
            return MapsFail("Cannot create text file");
    }

    const float seconds = static_cast<float>(platform::GetTickCount64() - startMs) / 1000.0f;
    group.Settings().Set("CalcTimers.Alpha.GenMap", VarID_float, &seconds);
    // Without any layers there are no images, and front() of an empty list would be undefined.
    if (images > 0)
        if (IProjectView* pView = GetProjectView())
            pView->ShowMap(run.Images.front()->GetName(), true, false);
    return true;
}
