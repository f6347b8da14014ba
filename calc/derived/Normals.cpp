/*
 * Turns the slopes of the height field into stored three-byte normals and, where asked, bends them
 * by the bump maps of the land types' materials. A whole-map run makes the map afresh and passes
 * its full rectangle to the area run, which checks settings and maps, holds the maps busy and cuts
 * the rectangle into tiles for the thread manager. Each tile comes back through the registered
 * tile function and is filled a row at a time from the height rows, or pixel by pixel when bumps,
 * a tangent map or another resolution are involved. The outcome is left in map flags and step
 * records that later calculations go by. Another pass can write plain normals itself, between the
 * calls that start and finish a plain map.
 */
#include "calc/derived/Normals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "base/Colours.h"
#include "base/Log.h"
#include "base/TargetClones.h"
#include "base/TextUtils.h"
#include "base/ValueTypes.h"
#include "calc/CalcWrapper.h"
#include "calc/derived/AttrLookups.h"
#include "calc/derived/DryLight.h"
#include "calc/derived/NormalRule.h"
#include "calc/derived/TileJobs.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapBusyHold.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "project/model/CMapGroup.h"
#include "project/thread/CThreadManager.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
// RunTiles finds the tile function by this name, so it must stay equal to the first name in kRows.
constexpr const char* kTileFunction = "calc.TN.GenTile";
constexpr const char* kTangentName = "TN-tangent";
constexpr int32_t kThrottleInterval = 1024;
constexpr int64_t kMinTilePixels = 512 * 512;

// --- One pixel -------------------------------------------------------------------------

bool PixelFail(const std::string& reason)
{
    return ReportFailureHeaded("calc_TN_GenPixel error", reason);
}

// The normal (-dx, -dy, 1) of slopes dx, dy, normalised and stored.
inline void StoreNormal(float dx, float dy, int8_t* out)
{
    // The length is at least 1, so the divisions cannot fail. Flat ground gives (0, 0, 127), the
    // 128 being limited; dx = 1 with dy = 0 gives a length of 1.414 and stores (-90, 0, 90).
    const float len = tn_rule::Length(dx, dy);
    out[0] = tn_rule::Byte(-dx / len);
    out[1] = tn_rule::Byte(-dy / len);
    out[2] = tn_rule::Byte(1.0f / len);
}

// A unit vector as a bump or tangent pixel: 127 x component, truncated.
void StoreUnit(const vector3f& v, int8_t* out)
{
    // The scale is 127 here but 128 in StoreNormal. Nothing is limited, so components must lie
    // within -1 .. 1; 0.6 becomes 76.2 and is stored as 76.
    out[0] = static_cast<int8_t>(static_cast<int>(127.0 * static_cast<double>(v.x)));
    out[1] = static_cast<int8_t>(static_cast<int>(127.0 * static_cast<double>(v.y)));
    out[2] = static_cast<int8_t>(static_cast<int>(127.0 * static_cast<double>(v.z)));
}

// Slopes of the height field under normals pixel (x, y), with k normals pixels to one height pixel
// along each axis. At k = 1 the pixels coincide and the slopes are taken at the pixel; otherwise
// they are taken at a fractional position.
bool Slopes(int x, int y, int k, CMapWrap* pHF, float& dx, float& dy)
{
    if (k == 1)
    {
        if (!mxHF_xDiff(pHF, x, y, &dx))
            return PixelFail(FormatStr("mx_HF_xDiff failed for pixel x%dy%d (TN_in_HF = %d)", x, y, k));
        if (!mxHF_yDiff(pHF, x, y, &dy))
            return PixelFail(FormatStr("mx_HF_yDiff failed for pixel x%dy%d (TN_in_HF = %d)", x, y, k));
        return true;
    }
    // Without wrap the last normals pixel lands on the last height pixel.
    double fx = static_cast<double>(x) / k;
    double fy = static_cast<double>(y) / k;
    if (!pHF->GetWrapFlag())
    {
        // Four height pixels at k = 2 have normals pixels 0 .. 7. Pixel 7 maps to 7 * 3 / 7 = 3,
        // the last height pixel, where x / k would give 3.5, a place only a wrapping map has.
        const double nx = pHF->GetWidth();
        const double ny = pHF->GetHeight();
        fx = x * (nx - 1.0) / (k * nx - 1.0);
        fy = y * (ny - 1.0) / (k * ny - 1.0);
    }
    if (!mxHF_xDiffEx(pHF, fx, fy, &dx))
        return PixelFail(FormatStr("mx_HF_xDiffEx failed for TN pixel x%dy%d (HF %f,%f) (TN_in_HF = %d)", x, y, fx,
                                   fy, k));
    if (!mxHF_yDiffEx(pHF, fx, fy, &dy))
        return PixelFail(FormatStr("mx_HF_yDiffEx failed for TN pixel x%dy%d (HF %f,%f) (TN_in_HF = %d)", x, y, fx,
                                   fy, k));
    return true;
}

// How strongly the bump map applies at normals pixel (x, y): 1 inside a land
// type, falling towards neighbours of another code. The 3 x 3 weights around
// attributes pixel (ax, ay) are sampled bilinearly, wrapping, as a map of
// floats would be.
float BumpWeight(CMapWrap& am, int ax, int ay, uint16_t centre, int x, int y, int k, int r)
{
    // A neighbour that cannot be read counts as the same land type, so the bump does not fade
    // towards it.
    double cells[9];
    for (int i = 0; i < 9; ++i)
    {
        uint16_t code = 0;
        const bool other = am.GetPixel(ax + i % 3 - 1, ay + i / 3 - 1, &code) && code != centre;
        cells[i] = other ? 0.0 : 1.0;
    }
    // Normals pixels per attributes pixel. The caller comes here only with k > r, which keeps this
    // at 1 or more and the remainders below defined.
    const int ratio = k / r;
    // The position within the attributes pixel, stretched over the three cells. With k = 4 and r =
    // 1, x = 5 has remainder 1 and lands at 0.75: a quarter of column 0 and three quarters of
    // column 1.
    const double px = static_cast<double>(x % ratio) / k * r * 3.0;
    const double py = static_cast<double>(y % ratio) / k * r * 3.0;
    const int x0 = static_cast<int>(px);
    const int y0 = static_cast<int>(py);
    const double fx = px - x0;
    const double fy = py - y0;
    // The position stays below 3, and the cell after the last is the first again: 2.25 mixes
    // columns 2 and 0 as 0.75 and 0.25.
    const int xs[2] = {x0 % 3, (x0 + 1) % 3};
    const int ys[2] = {y0 % 3, (y0 + 1) % 3};
    double sum = 0.0;
    // The low bit of j picks the column and its upper half the row. The four weights add up to 1,
    // so the result stays within 0 .. 1 and is 1 when all cells are.
    for (int j = 0; j < 4; ++j)
    {
        const double w = ((j & 1) ? fx : 1.0 - fx) * (j >= 2 ? fy : 1.0 - fy);
        sum += cells[ys[j >= 2 ? 1 : 0] * 3 + xs[j & 1]] * w;
    }
    return static_cast<float>(sum);
}

// Steps of bump mapping after the plain normal is stored in out.
bool BumpPixel(CMapGroup& group, int x, int y, int k, int r, int8_t* out, int8_t* tangent, CMapWrap& hf,
               CMapWrap& am)
{
    // Multiplied in 64 bits, since r * x could overflow an int on a large map. With r = 1 and k =
    // 4, x = 11 falls in attributes pixel 2.
    const int ax = static_cast<int>(static_cast<int64_t>(r) * x / k);
    const int ay = static_cast<int>(static_cast<int64_t>(r) * y / k);
    if (!am.GetWrapFlag() && (ax < 0 || ay < 0 || ax >= am.GetWidth() || ay >= am.GetHeight()))
    {
        ReportError(FormatStr("calc_TN_GenPixel error\r\n - invalid coords for AMpxl when bump-mapping\r\n - AM coords "
                              "were (%d, %d)\r\n - AM size was %d x %d\r\n - TN coords were (%d, %d)\r\n - HF size was "
                              "%d x %d\r\n - AM_in_HF was %d\r\n - TN_in_HF was %d\r\n",
                              ax, ay, am.GetWidth(), am.GetHeight(), x, y, hf.GetWidth(), hf.GetHeight(), r, k));
        return false;
    }
    uint16_t code = 0;
    if (!am.GetPixel(ax, ay, &code))
        return PixelFail(FormatStr("cannot get AMpxl (%d,%d) for bump-mapping", ax, ay));
    CLandType* pLandType = nullptr;
    if (!calc_AM_GetLandType(group, code, &pLandType) || !pLandType)
        return PixelFail("call to calc_AM_GetLandType failed for bump-mapping");
    CMaterial* pMaterial = nullptr;
    // No material or no bump is a success, not a failure: the plain normal already in out stays,
    // and so does the upright tangent that calc_TN_GenPixel has stored.
    if (!pLandType->GetMaterial(&pMaterial) || !pMaterial || !pMaterial->BumpEnabled)
        return true;
    // Fading needs several normals pixels per attributes pixel; at equal or coarser resolution the
    // bump applies in full.
    const float w = k > r ? BumpWeight(am, ax, ay, code, x, y, k, r) : 1.0f;
    vector3c b{0, 0, 0};
    if (!pMaterial->GetBumpCol(x, y, k, b))
        return PixelFail("call to GetPixel failed for bump-map");
    // The bump takes as much of the result as it is long, and the plain normal keeps the rest. A
    // bump of (0, 0, 127) at w = 0.5 has length 0.5 and leaves keep at 0.5; w = 0 leaves the plain
    // normal alone.
    const vector3f v(b.x / 127.0f * w, b.y / 127.0f * w, b.z / 127.0f * w);
    const float keep = 1.0f - v.Length();
    // Written before the test for an upright bump below, so the tangent map gets its pixel even
    // where the normal is not changed.
    if (tangent)
        StoreUnit(vector3f::Normalised(vector3f::Add(vector3f(0.0f, 0.0f, keep), v)), tangent);
    // A bump without a sideways part cannot turn the normal, so the stored bytes are left exactly
    // as they are.
    if (b.x == 0 && b.y == 0)
        return true;
    // Read back from the stored bytes, so StoreNormal must have filled out first.
    const vector3f n = vector3f::Normalised(vector3f(out[0], out[1], out[2]));
    vector3f bump = v;
    // A z of 0.95 is about 18 degrees off upright. On flatter ground the bump is added along the
    // map's own axes, without turning it.
    if (n.z < 0.95f)
    {
        // A steep surface tilts the bump with it.
        matrix3f frame;
        frame.BasisFromNormal(n);
        bump = matrix3f::Transform(frame, v);
    }
    StoreUnit(vector3f::Normalised(vector3f::Add(vector3f::Scale(n, keep), bump)), out);
    return true;
}

} // namespace

// --- The row source ---------------------------------------------------------------------

CTN_RowSource::CTN_RowSource(CMapWrap* pHF, const TileArea& locked)
    : m_Up(pHF, locked), m_Row(pHF, locked), m_Down(pHF, locked), m_Edge(pHF, locked)
{
    // GenTile passes a null height field when it does not want rows. The constructor then stops
    // before m_Usable is set, and GenTile tests the object before asking it for a row.
    if (!pHF || !pHF->IsInitialisedAs(MAPTYPE_HF) || !m_Row)
        return;
    m_Width = pHF->GetWidth();
    m_Height = pHF->GetHeight();
    m_Wrap = pHF->GetWrapFlag();
    // A mosaic's own scale, read without the wrapper's copy, which
    // GetHorizScale writes and the other tiles' workers read meanwhile.
    const CMosaicMap* pMosaic = pHF->IsMosaic() ? pHF->GetMosaic() : nullptr;
    const float scale = pMosaic && pMosaic->GetnPxls() > 0 ? pMosaic->GetHorizScale() : pHF->GetHorizScale();
    // Divisors for a slope with one neighbour and with two. At scale 10, a left edge of height 5
    // beside height 8 gives (0 + 3) / 10 = 0.3, the missing side adding a difference of 0.
    m_Den1 = static_cast<double>(scale * 1);
    m_Den2 = static_cast<double>(scale * 2);
    // A map one pixel wide or high is not served by rows; GenTile then goes through the pixel
    // path.
    m_Usable = m_Width > 1 && m_Height > 1;
}

// Writes the normals of pixels xa .. xb of row y to out, three bytes each, with xa at out[0]. With
// light given, the same pixels are lit into lm at the same offsets, so lm must then be valid and
// as large. The columns must lie inside the map.
bool CTN_RowSource::Row(int y, int xa, int xb, int8_t* out, const DryLightTerms* light, uint8_t* lm)
{
    const int nx = m_Width;
    const int ny = m_Height;
    // Each row from one pixel before xa to one after xb, as far as the map goes.
    const int w0 = std::max(xa - 1, 0);
    const int w1 = std::min(xb + 1, nx - 1);
    const bool hasUp = y > 0 || m_Wrap;
    const bool hasDown = y < ny - 1 || m_Wrap;
    const auto* row = reinterpret_cast<const float*>(m_Row.Row(y, w0, w1));
    // Without wrap a missing row is replaced by the row itself, which makes that difference 0.
    // With wrap, row 0 takes the last row as its upper neighbour and the last row takes row 0 as
    // its lower one.
    const auto* up = hasUp ? reinterpret_cast<const float*>(m_Up.Row(y > 0 ? y - 1 : ny - 1, w0, w1)) : row;
    const auto* down = hasDown ? reinterpret_cast<const float*>(m_Down.Row(y < ny - 1 ? y + 1 : 0, w0, w1)) : row;
    if (!row || !up || !down)
        return false;
    // The far ends of a wrapping row, where its first or last pixel needs them.
    float first = 0.0f;
    float last = 0.0f;
    // The pixel right of the last column is column 0. It is already in the row when the window
    // starts there; otherwise m_Edge fetches that single pixel.
    if (m_Wrap && xb == nx - 1)
    {
        const auto* p = w0 == 0 ? row : reinterpret_cast<const float*>(m_Edge.Row(y, 0, 0));
        if (!p)
            return false;
        first = *p;
    }
    // The mirror case: the pixel left of column 0 is the last column, taken from the window if it
    // reaches that far.
    if (m_Wrap && xa == 0)
    {
        const auto* p = w1 == nx - 1 ? row + (nx - 1 - w0) : reinterpret_cast<const float*>(m_Edge.Row(y, nx - 1, nx - 1));
        if (!p)
            return false;
        last = *p;
    }
    // The same for the whole row, since all its pixels have the same upper and lower neighbours.
    const double denY = hasUp && hasDown ? m_Den2 : m_Den1;
    // One pixel with the border rules applied: wrapped values where the map wraps, the pixel's own
    // height where a neighbour is missing. Slower than the inner run, so it is used only for the
    // first and last columns.
    const auto edge = [&](int x) {
        const bool hasLeft = x > 0 || m_Wrap;
        const bool hasRight = x < nx - 1 || m_Wrap;
        const int i = x - w0;
        const float h = row[i];
        const float left = hasLeft ? (x > 0 ? row[i - 1] : last) : h;
        const float right = hasRight ? (x < nx - 1 ? row[i + 1] : first) : h;
        int8_t* o = out + 3 * (x - xa);
        StoreNormal(tn_rule::Slope(h, left, right, hasLeft && hasRight ? m_Den2 : m_Den1),
                    tn_rule::Slope(h, up[i], down[i], denY), o);
        // Lit from the bytes just stored, not from the unrounded slopes, so the light agrees with
        // the normal in the map.
        if (light)
            calc_DryLightRun(*light, reinterpret_cast<const uint8_t*>(o), lm + 3 * (x - xa), 1);
    };
    int x = xa;
    if (x == 0)
        edge(x++);
    // Columns 1 .. nx - 2 have both neighbours in the window and go to the inner run together.
    // With nx = 8 and the whole row asked for, that is edge(0), six pixels from column 1, then
    // edge(7).
    const int ib = std::min(xb, nx - 2);
    if (ib >= x)
    {
        calc_TN_InnerRun(up, row, down, x - w0, ib - x + 1, m_Den2, denY, out + 3 * (x - xa), light,
                         light ? lm + 3 * (x - xa) : nullptr);
        x = ib + 1;
    }
    // Runs at most once, for the last column; a piece that ends before it is finished by now.
    for (; x <= xb; ++x)
        edge(x);
    return true;
}

namespace
{
// --- The tile ----------------------------------------------------------------------------

enum TileMapIndex : size_t
{
    // These values index tile.Maps, so their order must match the entries of kTileMaps.
    kHF,
    kTN,
    kAM,
    kTangent,
};
// GenTile uses the first two maps without a test but checks the last two for null. The names must
// be those under which calc_TN_GenMapArea passes the maps.
const TileMapDesc kTileMaps[] = {{"pHF", "heightfield", true},
                                 {"pTN", "normals map", true},
                                 {"pAM", "attributes map", false},
                                 {"pTangentTN", "tangent normals map", false}};
const TileFnDesc kTileDesc{"qelfunc_calc_TN_GenTile error", kTileMaps};
constexpr const char* kAreaHeading = "calc_TN_GenArea error";

// One output map of a tile: written straight into its rows when it is in
// RAM or into the in-memory mosaic tile that holds the tile, else pixel by
// pixel.
class TileOutput
{
public:
    TileOutput(CMapWrap* pMap, const char* name) : m_pMap(pMap), m_Name(name) {}

    explicit operator bool() const { return m_pMap != nullptr; }

    // Under the tile's locks, before its first pixel. A mosaic tile is
    // marked modified here, while locked, so the compactor never drops it
    // unwritten.
    void Open(const TileArea& area)
    {
        // Called again for each row; only the first call has an effect, and an absent map has
        // none.
        if (!m_pMap || m_Opened)
            return;
        m_Opened = true;
        if (!m_pMap->IsMosaic())
        {
            // A map with mip maps gets no direct rows, so its pixels go through SetPixel.
            if (m_pMap->GetAllocMode() == MAPALLOC_RAM && !m_pMap->GetMipMapsEnabled())
                m_pRows = m_pMap->GetSubMap();
            return;
        }
        const int e = m_pMap->GetMosaicTileSize();
        if (e <= 0 || area.x1 < 0 || area.y1 < 0)
            return;
        // Only the mosaic tile under the area's first corner is opened. With tiles of 256, an area
        // starting at x = 512 opens tile 2 with origin 512; pixels outside that tile make Row
        // return null and go through the map.
        const int tx = area.x1 / e;
        const int ty = area.y1 / e;
        m_pTile = m_pMap->GetMosaicSubMap(tx, ty);
        if (!m_pTile)
            return; // reported; the pixels go through the map
        m_OriginX = e * tx;
        m_OriginY = e * ty;
        m_pMap->MarkMosaicTileModified(tx, ty);
    }

    // Where pixels xa .. xb of row y go in memory, or null.
    int8_t* Row(int y, int xa, int xb) const
    {
        // The whole span must fit. A null result is no error but tells the caller to use the pixel
        // path.
        if (m_pRows)
            return y >= 0 && y < m_pRows->GetHeight() && xa >= 0 && xb < m_pRows->GetWidth()
                       ? reinterpret_cast<int8_t*>(m_pRows->LinePtrFast(y)) + 3 * static_cast<int64_t>(xa)
                       : nullptr;
        if (!m_pTile || y < m_OriginY || y >= m_OriginY + m_pTile->GetHeight() || xa < m_OriginX ||
            xb >= m_OriginX + m_pTile->GetWidth())
            return nullptr;
        return reinterpret_cast<int8_t*>(m_pTile->GetPixelPtr(xa - m_OriginX, y - m_OriginY));
    }

    bool Set(int x, int y, const int8_t* px) const
    {
        if (int8_t* pDst = Row(y, x, x))
        {
            std::memcpy(pDst, px, 3);
            return true;
        }
        if (m_pMap->SetPixel(x, y, px))
            return true;
        return ReportFailureHeaded(kAreaHeading, FormatStr("cannot set %s pixel %d, %d (size is %d x %d)%s", m_Name, x,
                                                           y, m_pMap->GetWidth(), m_pMap->GetHeight(),
                                                           m_pMap->IsMosaic() ? ", case 3" : ""));
    }

private:
    CMapWrap* m_pMap;
    const char* m_Name;
    bool m_Opened = false;
    CSubMap* m_pRows = nullptr; // the map in RAM
    CSubMap* m_pTile = nullptr;
    int m_OriginX = 0;
    int m_OriginY = 0;
};

// One tile on a worker thread: reads the run's parameters, lists the areas to lock, chooses
// between the row and the pixel path, and lets calc_WalkTileRows call back for the rows and
// finished blocks.
bool GenTile(const TileInfo& tile)
{
    int32_t amInHF = 1;
    int32_t tnInHF = 1;
    bool bumpMap = false;
    if (!tile.Param(kTileDesc, "AM_in_HF", VarID_int, &amInHF) ||
        !tile.Param(kTileDesc, "TN_in_HF", VarID_int, &tnInHF) ||
        !tile.Param(kTileDesc, "BumpMapFlag", VarID_bool, &bumpMap))
        return false;
    CMapWrap* const pHF = tile.Maps[kHF];
    CMapWrap& tn = *tile.Maps[kTN];
    CMapWrap* const pAM = tile.Maps[kAM];
    TileOutput normals(&tn, "TN");
    TileOutput tangents(tile.Maps[kTangent], "TangentTN");

    TileWalk walk;
    walk.Heading = kAreaHeading;
    walk.Width = tn.GetWidth();
    walk.Height = tn.GetHeight();
    const int gridWidth = tile.ProgMap ? tile.ProgMap->GetWidth() : 0;
    // Normals pixels per cell of the progress grid: a map 4096 wide with 128 cells gives 32. It
    // never drops below 1, so the divisions that follow hold.
    walk.BlockSize = walk.Width > 0 && gridWidth > 0 ? std::max(walk.Width / gridWidth, 1) : 1;
    walk.Busy.FromCOLORREF(GetColour(246));
    walk.Locks.push_back({&tn, "TN", tile.Area});
    if (tangents)
        walk.Locks.push_back({tile.Maps[kTangent], "TangentTN", tile.Area});
    // The tile's pixels scaled as in BumpPixel, with the end taken from one pixel further on. At r
    // = 1 and k = 4, pixels 256 .. 511 lock attributes columns 64 .. 128, which includes the
    // right-hand neighbour of the last one; the clamp keeps the area on the map.
    if (pAM && pAM->IsInitialised() && tnInHF > 0)
    {
        const int64_t r = amInHF;
        const auto clipX = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, pAM->GetWidth() - 1)); };
        const auto clipY = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, pAM->GetHeight() - 1)); };
        walk.Locks.push_back({pAM, "AM",
                              {clipX(r * tile.Area.x1 / tnInHF), clipX(r * (tile.Area.x2 + 1) / tnInHF),
                               clipY(r * tile.Area.y1 / tnInHF), clipY(r * (tile.Area.y2 + 1) / tnInHF)}});
    }
    if (pHF->IsInitialised())
        walk.Locks.push_back({pHF, "HF", calc_TileAreaIn(tile.Area, std::max(tnInHF, 1), 2, *pHF)});

    // Plain normals at the height field's resolution come a row at a time
    // from its rows; everything else pixel by pixel.
    const bool plain = tnInHF == 1 && !(bumpMap && pAM) && !tangents;
    // Gets the same area as the height field's lock above, so the rows it reads are those held by
    // the walk.
    CTN_RowSource rows(plain ? pHF : nullptr,
                       plain && pHF->IsInitialised() ? calc_TileAreaIn(tile.Area, 1, 2, *pHF) : TileArea{});
    const bool byRows = plain && rows;
    // The preview takes every sample-th pixel both ways: a block of 32 gives 16, so four pixels
    // stand for the block.
    const int sample = std::max(walk.BlockSize / 2, 1);
    TileBlockMean mean;
    const auto preview = [&](int x, int y, const int8_t* px) {
        if (x % sample != 0 || y % sample != 0)
            return;
        // Shifts the signed bytes to 0 .. 255 for the mean colour; straight up, (0, 0, 127), shows
        // as (128, 128, 255).
        mean.Add(static_cast<uint64_t>(px[0] + 128), static_cast<uint64_t>(px[1] + 128),
                 static_cast<uint64_t>(px[2] + 128));
    };
    const auto row = [&](int y, int xa, int xb) {
        normals.Open(tile.Area);
        tangents.Open(tile.Area);
        // Rows go straight into the map's memory. When the output has no memory row for this span,
        // the pixel loop below does the work, even for plain normals.
        if (int8_t* pDst = byRows ? normals.Row(y, xa, xb) : nullptr)
        {
            if (!rows.Row(y, xa, xb, pDst))
                return ReportFailureHeaded(kAreaHeading, FormatStr("cannot read the heightfield around row %d", y));
            // Starts at the first multiple of sample not before xa: with sample 16 and xa = 20,
            // (20 + 15) / 16 * 16 = 32.
            if (y % sample == 0)
                for (int x = (xa + sample - 1) / sample * sample; x <= xb; x += sample)
                    preview(x, y, pDst + 3 * (x - xa));
            return true;
        }
        for (int x = xa; x <= xb; ++x)
        {
            int8_t px[3] = {};
            int8_t tangent[3] = {};
            if (!calc_TN_GenPixel(*tile.Group, x, y, tnInHF, amInHF, bumpMap, px, tangents ? tangent : nullptr, pHF,
                                  pAM))
                return ReportFailureHeaded(kAreaHeading, FormatStr("cannot calc TN pixel %d, %d (size is %d x %d)", x,
                                                                   y, walk.Width, walk.Height));
            if (!normals.Set(x, y, px) || (tangents && !tangents.Set(x, y, tangent)))
                return false;
            preview(x, y, px);
        }
        return true;
    };
    const auto blockDone = [&](int, int) { return mean.Take(); };
    return calc_WalkTileRows(tile, walk, row, blockDone);
}

// --- The area ----------------------------------------------------------------------------

template <typename T>
T Setting(CMapGroup& group, const char* path, VarID id, T fallback)
{
    T value = fallback;
    // Puts the fallback back when the read fails, whatever Get has left in value.
    if (!group.Settings().Get(path, id, &value))
        value = fallback;
    return value;
}

// Calls fn on each climate that can be fetched. Its result is dropped, so one climate that fails
// does not stop the others.
void ForEachClimate(CMapGroup& group, bool (CClimate::*fn)())
{
    for (int i = 0; i < group.nClimates(); ++i)
    {
        CClimate* pClimate = nullptr;
        if (group.GetClimate(i, &pClimate) && pClimate)
            (pClimate->*fn)();
    }
}

struct RunMaps
{
    CMapWrap* TN = nullptr;
    CMapWrap* HF = nullptr;
};

// The project's maps, and the height field's checks, as both entry points
// take them.
bool GetRunMaps(const char* heading, RunMaps& maps)
{
    const auto fail = [heading](const char* reason) { return ReportFailureHeaded(heading, reason); };
    if (!GetMap("TN", &maps.TN) || !maps.TN)
        return fail("cannot get terrain normals handle");
    if (!GetMap("HF", &maps.HF) || !maps.HF)
        return fail("cannot get heightfield handle");
    // Only the height field must hold data here; the normals map may still be empty, as the
    // callers create it.
    if (!maps.HF->IsInitialised())
        return fail("heightfield not initialised");
    if (maps.HF->GetMapFlag(MAPFLAG_INVALID))
    {
        ShowNotification("Heightfield data has been invalidated\r\nPlease re-calculate map before proceeding",
                         platform::MB_ICONWARNING);
        return false;
    }
    return true;
}

// After normals were calculated: the maps lit or textured from them are
// stale, the step is done and the normals maps are ready.
void MarkNormalsDone(CMapGroup& group, CMapWrap& tn, CMapWrap* pTangent)
{
    group.Settings().SetOpFlag("GenTN", true);
    group.Settings().DelOpsFollowing("GenTN");
    static constexpr const char* kStale[] = {"LM", "TX"};
    MarkMapsInvalid(kStale);
    for (CMapWrap* pMap : {&tn, pTangent})
        if (pMap)
        {
            pMap->SetMapFlag(MAPFLAG_READY, true);
            pMap->SetMapFlag(MAPFLAG_INVALID, false);
            pMap->SetMapFlag(MAPFLAG_MODIFIED, true);
        }
}

bool AreaFail(const std::string& reason)
{
    return ReportFailureHeaded("calc_TN_GenMapArea error", reason);
}

// The tiles of the rectangle on a grid of f-pixel tiles, rows first; the
// tiles of the edges end at the rectangle.
std::vector<TileArea> AreaTiles(int x1, int y1, int x2, int y2, int f)
{
    // Needs coordinates of 0 or more and f of at least 1. For x from 100 to 600 and f = 256 the
    // columns are 100 .. 255, 256 .. 511 and 512 .. 600. The grid starts at 0, not at x1, so on a
    // mosaic an area stays within one mosaic tile, which TileOutput::Open relies on.
    std::vector<TileArea> areas;
    for (int ty = y1 / f; ty <= y2 / f; ++ty)
        for (int tx = x1 / f; tx <= x2 / f; ++tx)
            areas.push_back({std::max(tx * f, x1), std::min(tx * f + f - 1, x2), std::max(ty * f, y1),
                             std::min(ty * f + f - 1, y2)});
    return areas;
}

bool RunTiles(const std::vector<TileArea>& areas, const TileCommon& common)
{
    // Looks the tile function up, adds one entry per area to a list and runs it. The list lives
    // here and the caller lets go of the maps afterwards, so the tiles must be finished when
    // threadman_RunTiles returns.
    IQelFunc* pTileFn = FN_GetQelFunc(kTileFunction);
    if (!pTileFn)
        return AreaFail("Cannot retrieve tile function");
    CVar tiles;
    if (!tiles.Create(VarID_varlist, "TileList") || !tiles.GetList())
        return AreaFail("Cannot create tile info (list)");
    for (const TileArea& a : areas)
        if (!calc_AddTileInfo(*tiles.GetList(), common, a))
            return AreaFail("Cannot create tile info (list)");
    if (!threadman_RunTiles(pTileFn, tiles.GetList()))
        return AreaFail("call to calcman failed");
    return true;
}
} // namespace

// Calculates one normal and, if tangentPixel is given, its tangent-space pixel. A bump needs both
// the flag and an attributes map; without either the result is the plain normal. AM_in_HF matters,
// and is checked, only with a bump.
bool calc_TN_GenPixel(CMapGroup& group, int x, int y, int TN_in_HF, int AM_in_HF, bool bumpMap, int8_t* normalPixel,
                      int8_t* tangentPixel, CMapWrap* pHF, CMapWrap* pAM)
{
    if (!pHF)
        return PixelFail("invalid HF handle");
    if (!normalPixel)
        return PixelFail("invalid TNpxl handle");
    if (TN_in_HF < 1)
        return PixelFail("invalid TN_in_HF");
    const bool bump = bumpMap && pAM;
    if (bump && AM_in_HF < 1)
        return PixelFail("invalid AM_in_HF");
    // Set to straight up first, because several ways through the code below succeed without
    // writing a tangent.
    if (tangentPixel)
    {
        tangentPixel[0] = 0;
        tangentPixel[1] = 0;
        tangentPixel[2] = 127;
    }
    float dx = 0.0f;
    float dy = 0.0f;
    if (!Slopes(x, y, TN_in_HF, pHF, dx, dy))
        return false;
    // The order matters: BumpPixel starts from the normal stored here and overwrites it.
    StoreNormal(dx, dy, normalPixel);
    return !bump || BumpPixel(group, x, y, TN_in_HF, AM_in_HF, normalPixel, tangentPixel, *pHF, *pAM);
}

// The corners are inclusive and are cut to the map. The maps are checked and held first, then the
// tiles run, then the holds are dropped and the flags set to match the outcome.
bool calc_TN_GenMapArea(CMapGroup& group, int x1, int y1, int x2, int y2)
{
    WriteLogStr("Calculating terrain normals map area");
    RunMaps maps;
    if (!GetRunMaps("calc_TN_GenMapArea error", maps))
        return false;
    CMapWrap& tn = *maps.TN;
    // An empty normals map is created here, so its size may be read only after this.
    if (!tn.IsInitialised() && (!group.AutoInitTN() || !tn.IsInitialised()))
        return AreaFail("cannot initialise map");
    const int nx = tn.GetWidth();
    const int ny = tn.GetHeight();
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, nx - 1);
    y2 = std::min(y2, ny - 1);
    // Only an area wholly outside is refused: on a map 1024 wide, x from 2000 to 2100 is cut to
    // 2000 .. 1023, which is empty.
    if (x2 < x1 || y2 < y1)
        return AreaFail("area lies outside the map");

    const int32_t tnInHF = Setting<int32_t>(group, "TN.TN_in_HF", VarID_int, 1);
    const int32_t amInHF = Setting<int32_t>(group, "AM.AM_in_HF", VarID_int, 1);
    bool bump = Setting<bool>(group, "TN.BumpMapping", VarID_bool, false);
    const bool tangentFlag = Setting<bool>(group, "TN.TangentFlag", VarID_bool, false);
    CMapWrap* pAM = nullptr;
    CMapWrap* pTangent = nullptr;
    if (bump)
    {
        if (!GetMap("AM", &pAM) || !pAM)
            return AreaFail("cannot get AM handle");
        if (!pAM->IsInitialised())
        {
            ReportError("calc_TN_GenMapArea warning\r\n - attributes map not initialised\r\n - bump-mapping disabled!");
            // The run goes on with plain normals. The null handle also keeps the map out of the
            // busy holds and the tile locks.
            pAM = nullptr;
            bump = false;
        }
        if (tangentFlag)
        {
            if (!GetMap(kTangentName, &pTangent) || !pTangent)
                return AreaFail("cannot get TN-Tangent handle");
            if (!pTangent->IsInitialised())
            {
                ReportError("calc_TN_GenMapArea warning\r\n - TN-tangent map not initialised\r\n - tangent space bump "
                            "mapping disabled!");
                pTangent = nullptr;
            }
            else if (pTangent->GetWidth() != nx || pTangent->GetHeight() != ny)
            {
                // Tiles write both maps at the same coordinates, so a tangent map of another size
                // cannot be used.
                ReportError("calc_TN_GenMapArea warning\r\n - TN-tangent map is incorrect size\r\n - tangent space "
                            "bump mapping disabled!");
                pTangent = nullptr;
            }
        }
        // Loaded before any tile starts, so that the workers find the bump maps in place when they
        // call GetBumpCol.
        if (bump)
            ForEachClimate(group, &CClimate::LoadAllMaterialBumps);
    }

    // About 4 x 4 tiles over a map in RAM, but none smaller than
    // kMinTilePixels, whose hand-over would cost more than its pixels; the
    // mosaic's own tiles otherwise. The progress grid keeps the cells of 4 x 4.
    int f = 1;
    int gridTile = 1;
    if (tn.IsMosaic())
        f = gridTile = std::max(tn.GetMosaicTileSize(), 1);
    else
    {
        // A map of 4096 x 4096 gives g = 1048576 and tiles of 1024, sixteen in all. One of 1024 x
        // 1024 gives g = 65536, so gridTile is 256, but the minimum raises f to 512 and leaves
        // four tiles.
        const int64_t g = std::max<int64_t>(tn.GetPixelCount() / 16, 1);
        gridTile = std::max(static_cast<int>(std::sqrt(static_cast<double>(g))), 1);
        f = std::max(static_cast<int>(std::sqrt(static_cast<double>(std::max(g, kMinTilePixels)))), 1);
    }
    // Cells are at most 32 pixels wide, and the division below rounds up so that a partial cell at
    // the edge counts: 1000 pixels need 32 cells.
    const int cell = std::min(gridTile, 32);
    CMapWrap* pGrid = group.Calc().ProgMapInit2((nx + cell - 1) / cell, (ny + cell - 1) / cell, MAPTYPE_RGB, false);
    if (!pGrid)
        return AreaFail("cannot create progress map");

    // The maps are held before the progress display starts and before any tile runs; if one is
    // refused, the call ends here.
    CMapBusyHold busy;
    if (!TakeBusyOrTell(busy, maps.HF, "Heightfield is busy") || !TakeBusyOrTell(busy, &tn, "Normals map is busy") ||
        !TakeBusyOrTell(busy, pAM, "Attributes map is busy") || !TakeBusyOrTell(busy, pTangent, "Tangnet normals map is busy"))
        return false;

    group.Calc().StartProgressGrid("Calculating normals", 2, true, true);
    group.Calc().AddStage("Generate terrain normals");
    bool ok = false;
    {
        // The run's total is the number of grid cells. The enclosing block ends the run, and drops
        // the parameters, before the busy holds are released.
        const CTileRun run(group, static_cast<uint64_t>(pGrid->GetWidth()) * static_cast<uint64_t>(pGrid->GetHeight()),
                           kThrottleInterval);
        CVar params;
        // GenTile reads its parameters by these names, so a name changed here must be changed
        // there too.
        if (!params.Create(VarID_varlist, "params") || !params.GetList() ||
            !params.GetList()->AddValue(VarID_int, "AM_in_HF", &amInHF) ||
            !params.GetList()->AddValue(VarID_int, "TN_in_HF", &tnInHF) ||
            !params.GetList()->AddValue(VarID_bool, "BumpMapFlag", &bump) ||
            !params.GetList()->AddValue(VarID_bool, "TangentFlag", &tangentFlag))
            ok = AreaFail("Cannot create tile info (list)");
        else
        {
            const TileCommon common{{{"pHF", maps.HF}, {"pTN", &tn}, {"pAM", pAM}, {"pTangentTN", pTangent}},
                                    params.GetList(),
                                    pGrid,
                                    run.Id()};
            ok = RunTiles(AreaTiles(x1, y1, x2, y2, f), common);
        }
    }

    busy.ReleaseAll();
    // AreaFail stands first so that its message is reported even when the tiles had already
    // failed.
    if (maps.HF->GetAllocMode() == MAPALLOC_MOSAIC && !maps.HF->FlushMosaic(true))
        ok = AreaFail("call to SaveMosaic failed") && ok;
    ForEachClimate(group, &CClimate::UnloadMaterials);
    group.Calc().AdvanceStage();
    if (!ok)
    {
        // What was calculated stays; the maps say they need calculating again.
        tn.SetMapFlag(MAPFLAG_INVALID, true);
        if (pTangent)
            pTangent->SetMapFlag(MAPFLAG_INVALID, true);
        return false;
    }
    MarkNormalsDone(group, tn, pTangent);
    return true;
}

namespace
{
// The start of a whole normals map: "TN" freed and made afresh at the
// project's size. Null, reported, when it cannot be.
CMapWrap* FreshNormalsMap(CMapGroup& group)
{
    // The height field is checked before the old normals are freed, so a run refused for its sake
    // leaves them in place.
    WriteLogStr("Calculating terrain normals map");
    RunMaps maps;
    if (!GetRunMaps("calc_TN_GenMap error", maps))
        return nullptr;
    CMapWrap& tn = *maps.TN;
    if (tn.IsInitialised())
        tn.FreeMap(true);
    if (!group.AutoInitTN() || !tn.IsInitialised())
    {
        ReportFailureHeaded("calc_TN_GenMap error", "cannot initialise map");
        return nullptr;
    }
    return &tn;
}
} // namespace

// Calculates the whole map: a fresh normals map, a fresh tangent map if the setting asks for one,
// then the area run over everything. The time is stored only after success.
bool calc_TN_GenMap(CMapGroup& group)
{
    const uint64_t startMs = platform::GetTickCount64();
    const auto fail = [](const char* reason) { return ReportFailureHeaded("calc_TN_GenMap error", reason); };
    CMapWrap* pTN = FreshNormalsMap(group);
    if (!pTN)
        return false;
    CMapWrap& tn = *pTN;
    // The tangent map must be ready, at the size of the normals map, before the area run, which
    // would otherwise go on without it.
    if (Setting<bool>(group, "TN.TangentFlag", VarID_bool, false))
    {
        CMapWrap* pTangent = nullptr;
        if (!GetOrCreateMap(kTangentName, &pTangent) || !pTangent)
            return fail("cannot get tangent terrain normals handle");
        if (pTangent->IsInitialised())
            pTangent->FreeMap(true);
        // Only a mosaic is stored in a file format.
        CVar* pFormat = nullptr;
        // Tries qmap first and png second; a map in RAM passes a null format.
        if (tn.IsMosaic())
        {
            pFormat = GetFormatByExt(kTangentName, MAPTYPE_TN, "qmap");
            if (!pFormat)
                pFormat = GetFormatByExt(kTangentName, MAPTYPE_TN, "png");
        }
        if (!group.AutoInitMap(pTangent, tn.GetWidth(), tn.GetHeight(), MAPTYPE_TN, tn.GetHorizScale(),
                               tn.GetWrapFlag(), tn.IsMosaic(), std::max(tn.GetMosaicTileSize(), 0), pFormat) ||
            !pTangent->IsInitialised())
            return fail("cannot initialise tangent map");
    }
    // The corners are inclusive, hence the - 1.
    if (!calc_TN_GenMapArea(group, 0, 0, tn.GetWidth() - 1, tn.GetHeight() - 1))
        return fail("call to calc_TN_GenMapArea failed");
    const float seconds = static_cast<float>(platform::GetTickCount64() - startMs) / 1000.0f;
    group.Settings().Set("CalcTimers.TN.GenMap", VarID_float, &seconds);
    return true;
}

// True when the settings ask for nothing beyond what CTN_RowSource delivers. The tangent flag
// counts even without bump mapping, because calc_TN_GenMap makes that map on the flag alone.
bool calc_TN_PlainAtHF(CMapGroup& group)
{
    return Setting<int32_t>(group, "TN.TN_in_HF", VarID_int, 1) == 1 &&
           !Setting<bool>(group, "TN.BumpMapping", VarID_bool, false) &&
           !Setting<bool>(group, "TN.TangentFlag", VarID_bool, false);
}

// Prepares an empty map for a pass that writes the normals itself; no normal is calculated here.
// The caller reports the outcome through calc_TN_FinishPlainMap.
bool calc_TN_NewPlainMap(CMapGroup& group)
{
    if (!FreshNormalsMap(group))
        return false;
    WriteLogStr("Calculating terrain normals map area");
    return true;
}

// Closes what calc_TN_NewPlainMap began. startMs is a tick count taken by the caller, and the time
// since then is stored in seconds, 1500 ms as 1.5.
void calc_TN_FinishPlainMap(CMapGroup& group, bool ok, uint64_t startMs)
{
    CMapWrap* pTN = nullptr;
    if (!GetMap("TN", &pTN) || !pTN)
        return;
    if (!ok)
    {
        pTN->SetMapFlag(MAPFLAG_INVALID, true);
        return;
    }
    // This also marks "LM" and "TX" invalid, so a pass that has lit the map as well must set the
    // light map's own flags after this call.
    MarkNormalsDone(group, *pTN, nullptr);
    const float seconds = static_cast<float>(platform::GetTickCount64() - startMs) / 1000.0f;
    group.Settings().Set("CalcTimers.TN.GenMap", VarID_float, &seconds);
}

// --- Registered names ----------------------------------------------------------------------

bool qelfunc_calc_TN_GenTile(CVar* pRval, CVar* pArgs)
{
    // calc_TileFunction takes the tile apart by kTileDesc and hands it to GenTile; the thread
    // manager reaches it under the name in kTileFunction.
    return calc_TileFunction(kTileDesc, pRval, pArgs, GenTile);
}

bool qelfunc_calc_TN_GenMap(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.TN.GenMap", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project("calc_TN_GenMap error", "cannot get group handle");
        // Without a project handle the calculation is not started and the call fails.
        return g && calc_TN_GenMap(*g);
    });
}

bool qelfunc_calc_TN_GenMapArea(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.TN.GenMapArea", pRval, pArgs,
                    [](CalcArgs& a) {
        CMapGroup* g = a.Project("calc_TN_GenMapArea error", "cannot get group handle");
        // The four numbers are the inclusive corners in the order x1, y1, x2, y2;
        // calc_TN_GenMapArea cuts them to the map.
        return g && calc_TN_GenMapArea(*g, a.Int(0), a.Int(1), a.Int(2), a.Int(3));
    });
}

namespace
{
const HostFnRow kRows[] = {
    CalcRow("calc.TN.GenTile", qelfunc_calc_TN_GenTile, "qelfunc_calc_TN_GenTile"),
    CalcRow("calc.TN.GenMap", qelfunc_calc_TN_GenMap, "qelfunc_calc_TN_GenMap", CalcForm::NoArgs),
    CalcRow("calc.TN.GenMapArea", qelfunc_calc_TN_GenMapArea, "qelfunc_calc_TN_GenMapArea",
            CalcForm::Numbered),
};
} // namespace

std::span<const HostFnRow> Calc_NormalsRows()
{
    // The span points at a static table, so it stays valid for as long as the program runs.
    return kRows;
}
