/*
 * Merges one map into a height field in two ways: centred on a point with a per-pixel operation
 * (MergeCentred), or shifted by offsets with a mix mode and an optional mask (CombineRun). The
 * public functions check their arguments, take the maps through HoldMaps and only then change
 * altitudes. Both ways work on whole rows where the storage allows it and fall back to the pixel
 * calls elsewhere. A CombineRun needs its fields set, then Prepare, RunRect for each rectangle and
 * Finish, in that order; its atomics let several workers share one run. The table at the end makes
 * most of these functions callable by name.
 */
#include "calc/heightfield/Overlays.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Log.h"
#include "base/M4TRMath.h"
#include "calc/CalcTileJob.h"
#include "calc/CalcWrapper.h"
#include "calc/heightfield/OverlayMerge.h"
#include "maps/CMapWrap.h"
#include "maps/MapBusyHold.h"
#include "maps/MapDefs.h"
#include "maps/MapsShell.h"
#include "project/model/CMapGroup.h"
#include "vars/CVarList.h"

namespace
{
constexpr const char* kApply = "calc_HF_ApplyOverlay";
constexpr const char* kMax = "calc_HF_ApplyOverlayMax";
constexpr const char* kMin = "calc_HF_ApplyOverlayMin";
constexpr const char* kMax2 = "calc_HF_ApplyOverlayMax2";
constexpr const char* kEx = "calc_HF_CombineMapsEx";
constexpr const char* kCM2 = "calc_HF_CombineMaps2";
constexpr int kPieceSize = 512;     // pieces of a map in RAM, as the tiles of a mosaic
constexpr int kChunk = 256;         // pixels read and written at a time through the pixel calls
// Progress is reported once per this many pixels, and CombineRun::Total is counted in the same
// steps.
constexpr uint64_t kProgressStep = 1024;

// Takes the height field (unless the caller holds it) and the others, each
// refusal reported under the caller's name.
bool HoldMaps(CMapBusyHold& holds, const char* caller, OverlayHold hold, CMapWrap& hf, CMapWrap& overlay,
              CMapWrap* pMask = nullptr)
{
    // Any value but Take means that the caller already has the height field busy, so taking it
    // again here would be refused.
    if (hold != OverlayHold::Take)
        holds.Share(hf);
    else if (!holds.Take(hf))
        return ReportFailure(caller, "map is busy");
    if (!holds.Take(overlay))
        return ReportFailure(caller, "overlay is busy");
    if (pMask && !holds.Take(*pMask))
        return ReportFailure(caller, "mask is busy");
    return true;
}

// Rows of a height field in RAM can be changed in place, unless it keeps
// mip levels, which only the pixel setter writes.
bool RowsWritable(CMapWrap& map)
{
    return map.IsMapType(MAPTYPE_HF) && !map.IsMosaic() && map.GetAllocMode() == MAPALLOC_RAM &&
           !map.GetMipMapsEnabled();
}

bool RowsReadable(CMapWrap& map)
{
    // The pixel type is not looked at, so a caller must know it before casting a row; Prepare
    // tests the overlay's type and RowDirect branches on the mask's.
    return !map.IsMosaic() && map.GetAllocMode() == MAPALLOC_RAM;
}

float* FloatRow(CMapWrap& map, int64_t y)
{
    // Only meaningful for a map of 4-byte float pixels. A null row stays null, so callers test the
    // result before adding a column to it.
    return reinterpret_cast<float*>(map.GetLinePtr(static_cast<int>(y)));
}

// A pixel read as a float: its first four bytes (a shorter pixel padded with
// zeros), so that an overlay of any type can be read without overrunning.
bool ReadFloat(CMapWrap& map, int x, int y, float& value)
{
    // The bits are taken over as they stand, not converted: a byte pixel of 200 does not come out
    // as 200.0. The size is tested first because GetPixel fills in a whole pixel.
    uint8_t bytes[64] = {};
    if (map.GetPixelSize() > static_cast<int>(sizeof(bytes)) || !map.GetPixel(x, y, bytes))
        return false;
    std::memcpy(&value, bytes, sizeof(value));
    return true;
}

// Merges the overlay, centred on (xpos, ypos), into the height field:
// altitude = op(altitude, overlay value), rows outer, columns inner; through
// the rows of the field's storage (a mosaic's tiles each locked once), else
// pixel by pixel (mip levels are written by the pixel setter only).
template <typename Op>
bool MergeCentred(CMapWrap& hf, CMapWrap& overlay, int xpos, int ypos, const char* caller, Op op)
{
    const OverlayPlace p = calc_PlaceOverlay(hf, overlay.GetWidth(), overlay.GetHeight(), xpos, ypos);
    {
        // The inner block ends the life of the spans before the loop below goes to the same map
        // through its pixel calls.
        HFTileSpans spans(hf);
        if (spans.Usable())
        {
            OverlayRows rows(overlay);
            // The clip is the whole field, so only the placement itself decides which overlay
            // pixels are dropped.
            if (!calc_MergeOverlayRows(spans, rows, p, PixelRect{0, p.Width, 0, p.Height}, op))
                return ReportFailure(caller, "cannot get map row");
            return true;
        }
    }
    for (int i = 0; i < p.Ny; ++i)
    {
        int y = 0;
        // Without wrapping, overlay rows above or below the field are skipped; with it, each row
        // finds a place.
        if (!calc_OverlayFieldRow(p, i, y))
            continue;
        const bool ok = calc_ForOverlayRuns(p.X0, p.Nx, p.Width, p.Wrap, [&](int j, int64_t x, int len) {
            for (int k = 0; k < len; ++k)
            {
                const int hx = static_cast<int>(x + k);
                float v = 0.0f;
                float h = 0.0f;
                // A pixel that cannot be read is passed over and the merge goes on; a failed write
                // ends it.
                if (!ReadFloat(overlay, j + k, i, v) || !hf.GetPixel(hx, y, &h))
                    continue;
                const float result = op(h, v);
                if (!hf.SetPixel(hx, y, &result))
                    return ReportFailure(caller, "cannot set heightfield pixel");
            }
            return true;
        });
        if (!ok)
            return false;
    }
    return true;
}

// The overlay column (row) that height-field column (row) 0 takes.
int64_t OverlayShift(int64_t offset, int mode, int overlaySize, int mapSize, int64_t otherwise)
{
    // The result is added to a field column to get the overlay column, so a negative shift moves
    // the overlay right or down. The examples below use an overlay 100 wide on a map 300 wide.
    switch (mode)
    {
    // The offset is the field column that overlay column 0 lands on: 10 gives -10, and field
    // column 10 reads overlay column 0.
    case 0:
        return -offset;
    // The offset counts from the centred position: 0 gives (100 - 300) / 2 = -100, covering
    // columns 100..199, and 20 gives -120, covering 120..219.
    case 1:
        return (int64_t{overlaySize} - mapSize) / 2 - offset;
    // The offset counts inwards from the far edge: 0 gives -200, covering columns 200..299, and 20
    // gives -180, covering 180..279.
    case 2:
        return offset + (int64_t{overlaySize} - mapSize);
    default:
        return otherwise;
    }
}

// --- Mixing rows ---------------------------------------------------------------------

// h[j] = mix(h[j], v[j], weight j) over n pixels of rows that do not
// overlap; the weight is u[j] / scale with a mask, 1 without.
template <bool Masked, typename T, typename Mix>
void MixRun(float* __restrict h, const float* __restrict v, const T* __restrict u, float scale, int n, Mix mix)
{
    // Only the chosen arm of the conditional is evaluated, so u may be null when Masked is false.
    for (int j = 0; j < n; ++j)
        h[j] = mix(h[j], v[j], Masked ? static_cast<float>(u[j]) / scale : 1.0f);
}

// Mixes n overlay values v into the altitudes h, weighted by the mask values
// u / scale (no mask: u null).
template <typename T>
void MixRow(int mode, float* h, const float* v, const T* u, float scale, int n)
{
    // The unmasked operations have their own loops, which never touch u or a weight. An unknown
    // mode leaves the altitudes as they are, here and in the masked switch.
    if (!u)
    {
        switch (mode)
        {
        case MIX_REPLACE:
            return MixRun<false>(h, v, u, scale, n, [](float, float b, float) { return b; });
        case MIX_ADD:
            return MixRun<false>(h, v, u, scale, n, [](float a, float b, float) { return a + b; });
        case MIX_SUBTRACT:
            return MixRun<false>(h, v, u, scale, n, [](float a, float b, float) { return a - b; });
        case MIX_MAX:
            return MixRun<false>(h, v, u, scale, n, [](float a, float b, float) { return b > a ? b : a; });
        case MIX_MIN:
            return MixRun<false>(h, v, u, scale, n, [](float a, float b, float) { return b < a ? b : a; });
        case MIX_MULTIPLY:
            return MixRun<false>(h, v, u, scale, n, [](float a, float b, float) { return a * b; });
        default:
            return;
        }
    }
    // Replace, add and subtract scale with the weight; max, min and multiply use it only as a
    // switch, on for anything but 0. With altitude 100, overlay 300 and weight 0.25, replace gives
    // 75 + 75 = 150, add gives 175, but max gives the full 300.
    switch (mode)
    {
    case MIX_REPLACE:
        return MixRun<true>(h, v, u, scale, n, [](float a, float b, float w) { return (1.0f - w) * a + w * b; });
    case MIX_ADD:
        return MixRun<true>(h, v, u, scale, n, [](float a, float b, float w) { return a + w * b; });
    case MIX_SUBTRACT:
        return MixRun<true>(h, v, u, scale, n, [](float a, float b, float w) { return a - w * b; });
    case MIX_MAX:
        return MixRun<true>(h, v, u, scale, n, [](float a, float b, float w) { return w != 0.0f && b > a ? b : a; });
    case MIX_MIN:
        return MixRun<true>(h, v, u, scale, n, [](float a, float b, float w) { return w != 0.0f && b < a ? b : a; });
    case MIX_MULTIPLY:
        return MixRun<true>(h, v, u, scale, n, [](float a, float b, float w) { return w != 0.0f ? a * b : a; });
    default:
        return;
    }
}

// One combination: the maps, the shift, the progress and the stop.
struct CombineRun
{
    CMapWrap& HF;
    CMapWrap& Overlay;
    // Indexed by overlay row and column, not by those of the field; null means full weight
    // everywhere.
    CMapWrap* Mask = nullptr;
    const char* Caller;
    int Mode = 0;
    // Overlay column = field column + Ax, and overlay row = field row + Ay.
    int64_t Ax = 0;
    int64_t Ay = 0;
    // Set by Prepare: whole rows are mixed in place instead of going through GetPixel and
    // SetPixel.
    bool Direct = false;
    bool Aliased = false; // a map given twice: pixel by pixel, in order

    // Must be set whenever CalcProgress is, since Advance then reports through it.
    CMapGroup* Group = nullptr;
    bool CalcProgress = false;
    // Borrowed: calc_HF_CombineMaps2 owns the box and keeps it until the run is over.
    IMapProgressBox* Box = nullptr;
    uint64_t Total = 1; // progress steps
    // Pixels done by all workers together, not by one piece.
    std::atomic<uint64_t> Count{0};
    std::mutex ProgressLock;
    // Set by a failure or a refused progress call and not cleared again; workers look at it before
    // each row.
    std::atomic<bool> Stop{false};

    CombineRun(CMapWrap& hf, CMapWrap& overlay, const char* caller) : HF(hf), Overlay(overlay), Caller(caller) {}

    // Counts n pixels done; false once progress was refused.
    bool Advance(uint64_t n)
    {
        // With nobody to report to, nothing is counted, and a stop is noticed by RunRect at its
        // next row.
        if (!CalcProgress && !Box)
            return true;
        // fetch_add gives each caller its own interval of the count, so just the one that crosses
        // a multiple of 1024 reports. Going from 1000 to 1100 crosses 1024 and reports step 1;
        // going on to 1200 stays in step 1 and takes no lock.
        const uint64_t before = Count.fetch_add(n);
        const uint64_t after = before + n;
        if (after / kProgressStep == before / kProgressStep)
            return !Stop.load();
        std::lock_guard<std::mutex> lock(ProgressLock);
        // Asked again under the lock, because another worker may have been refused while this one
        // waited; the abort is then not reported a second time.
        if (Stop.load())
            return false;
        const uint64_t step = after / kProgressStep;
        const bool going = CalcProgress ? Group->Calc().SetProgress(step, Total) : Box->SetPos(static_cast<int64_t>(step));
        if (!going)
        {
            Stop.store(true);
            return ReportFailure(Caller, "calculation aborted by user");
        }
        return true;
    }

    bool Fail(const char* reason)
    {
        // Raised before the report so that the other workers give up at their next row instead of
        // finishing their pieces.
        Stop.store(true);
        return ReportFailure(Caller, reason);
    }

    // Height-field rows y1..y2 and columns x1..x2 (half-open).
    bool RunRect(int x1, int x2, int y1, int y2)
    {
        // Keeps only the field columns that have an overlay column; nothing wraps here, unlike in
        // MergeCentred. For columns 0..511, Ax = -100 and an overlay 300 wide, lo is 100 and hi is
        // 400. No overlap counts as success.
        const int64_t lo = std::max<int64_t>(x1, -Ax);
        const int64_t hi = std::min<int64_t>(x2, Overlay.GetWidth() - Ax);
        if (lo >= hi)
            return true;
        const int len = static_cast<int>(hi - lo);
        for (int y = y1; y < y2; ++y)
        {
            // Rows beside the overlay are skipped without being counted as progress.
            const int64_t i = y + Ay;
            if (i < 0 || i >= Overlay.GetHeight())
                continue;
            if (Stop.load())
                return false;
            if (!(Direct ? RowDirect(y, static_cast<int>(i), static_cast<int>(lo), len)
                         : RowByPixels(y, static_cast<int>(i), static_cast<int>(lo), len)))
                return false;
            if (!Advance(static_cast<uint64_t>(len)))
                return false;
        }
        return true;
    }

    bool RowDirect(int y, int i, int x, int len)
    {
        // Rows of distinct maps (Prepare sends a map given twice the other way).
        float* h = FloatRow(HF, y);
        const float* v = FloatRow(Overlay, i);
        // The overlay's row number serves for the mask too, which holds because
        // calc_HF_CombineMaps2 refuses a mask of another size.
        const uint8_t* m = Mask ? Mask->GetLinePtr(i) : nullptr;
        if (!h || !v || (Mask && !m))
            return Fail("cannot get map row");
        h += x;
        const int64_t ox = x + Ax;
        v += ox;
        // The type is spelled out because it cannot be deduced from a null pointer. The scales
        // below turn a full byte (255) or word (65535) into weight 1, while a height-field mask is
        // used as it is, without clamping to 0..1. The last branch relies on calc_HF_CombineMaps2
        // admitting just these three types.
        if (!Mask)
            MixRow<float>(Mode, h, v, nullptr, 1.0f, len);
        else if (Mask->IsMapType(MAPTYPE_BYTE))
            MixRow(Mode, h, v, m + ox, 255.0f, len);
        else if (Mask->IsMapType(MAPTYPE_WORD))
            MixRow(Mode, h, v, reinterpret_cast<const uint16_t*>(m) + ox, 65535.0f, len);
        else
            MixRow(Mode, h, v, reinterpret_cast<const float*>(m) + ox, 1.0f, len);
        return true;
    }

    // A whole-number mask pixel as a fraction of full.
    template <typename T> bool ReadScaled(int x, int y, float full, const char* failure, float& u)
    {
        // T has to be the mask's own pixel type, since GetPixel writes the raw pixel into v.
        T v = 0;
        if (!Mask->GetPixel(x, y, &v))
            return Fail(failure);
        u = static_cast<float>(v) / full;
        return true;
    }

    bool ReadWeight(int x, int y, float& u)
    {
        switch (Mask->GetMapType())
        {
        case MAPTYPE_BYTE:
            return ReadScaled<uint8_t>(x, y, 255.0f, "cannot get mask pixel value (BYTE case)", u);
        case MAPTYPE_WORD:
            return ReadScaled<uint16_t>(x, y, 65535.0f, "cannot get mask pixel value (WORD case)", u);
        // Reads straight into a float, which is right only for a height-field mask; the type check
        // in calc_HF_CombineMaps2 leaves nothing else for this case.
        default:
            if (!Mask->GetPixel(x, y, &u))
                return Fail("cannot get mask pixel value (HF case)");
            return true;
        }
    }

    // Through the pixel calls, a chunk at a time (one pixel at a time when
    // a map is given twice, so that each pixel sees the ones before it).
    bool RowByPixels(int y, int i, int x, int len)
    {
        float h[kChunk];
        float before[kChunk];
        float v[kChunk];
        float u[kChunk];
        // With one map as both field and overlay, values 1, 1, 1, Ax = -1 and MIX_ADD, single
        // steps give 1, 2, 3, as the third pixel reads the changed second one. A larger chunk
        // would read it too early and give 1, 2, 2.
        const int chunk = Aliased ? 1 : kChunk;
        for (int start = 0; start < len; start += chunk)
        {
            const int n = std::min(chunk, len - start);
            for (int k = 0; k < n; ++k)
            {
                const int hx = x + start + k;
                // Fits an int and lies inside the overlay, because RunRect has already cut the
                // columns to the overlap.
                const int ox = static_cast<int>(hx + Ax);
                if (!HF.GetPixel(hx, y, &h[k]))
                    return Fail("cannot get heightfield pixel value");
                if (!ReadFloat(Overlay, ox, i, v[k]))
                    return Fail("cannot get overlay pixel value");
                if (Mask && !ReadWeight(ox, i, u[k]))
                    return false;
            }
            // Kept so that only pixels the mix has changed are written back. The bits are compared
            // rather than the values, so an unchanged NaN, which is not equal to itself, also
            // counts as unchanged.
            std::memcpy(before, h, sizeof(float) * static_cast<size_t>(n));
            // The scale is 1 because ReadWeight has already brought the mask values to fractions.
            MixRow<float>(Mode, h, v, Mask ? u : nullptr, 1.0f, n);
            for (int k = 0; k < n; ++k)
                if (std::memcmp(&h[k], &before[k], sizeof(float)) != 0 && !HF.SetPixel(x + start + k, y, &h[k]))
                    return Fail("cannot set heightfield pixel value");
        }
        return true;
    }

    // Has to run after Mask is set and before the first RunRect, since it chooses the path for the
    // whole run.
    void Prepare()
    {
        // MixRun promises the compiler that its rows do not overlap, so a map given twice must not
        // take the direct path.
        Aliased = &HF == &Overlay || (Mask && (Mask == &HF || Mask == &Overlay));
        // One map that does not qualify sends the whole run through the pixel calls, for example a
        // mosaic overlay on a field in RAM.
        Direct = !Aliased && RowsWritable(HF) && RowsReadable(Overlay) && Overlay.IsMapType(MAPTYPE_HF) &&
                 (!Mask || RowsReadable(*Mask));
    }

    void Finish()
    {
        // Rows mixed in place bypass SetPixel, so the map's altitude range is reset here. The
        // callers do this after a failed or aborted run as well, because the rows already mixed
        // stay changed.
        if (Direct)
            HF.ResetMinMaxAlt();
    }
};

// The height field's pieces in tile order: a mosaic's tiles, or squares of
// kPieceSize for a map in RAM.
struct Piece
{
    int X1, X2, Y1, Y2; // half-open
};

std::vector<Piece> TilePieces(CMapWrap& hf)
{
    // The test for a positive tile size keeps the loops below from stepping by 0 and never ending.
    const bool mosaic = hf.IsMosaic() && hf.GetMosaicTileSize() > 0;
    const int tile = mosaic ? hf.GetMosaicTileSize() : kPieceSize;
    const int width = hf.GetWidth();
    const int height = hf.GetHeight();
    std::vector<Piece> pieces;
    // Pieces at the right and bottom edges are cut to the map: 1200 x 600 in RAM gives 3 x 2
    // pieces, the last column being 1024..1199.
    for (int y = 0; y < height; y += tile)
        for (int x = 0; x < width; x += tile)
            pieces.push_back(Piece{x, std::min(x + tile, width), y, std::min(y + tile, height)});
    return pieces;
}
} // namespace

bool calc_HF_ApplyOverlay(CMapWrap* pHF, CMapWrap* pOverlay, int xpos, int ypos, float zStretch, bool FreeMap,
                          OverlayHold hold)
{
    if (!pHF || !pHF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(kApply, "Heightfield is not initialised");
    if (!pOverlay || !pOverlay->IsInitialised())
        return ReportFailure(kApply, "Overlay is not initialised");
    CMapBusyHold holds;
    if (!HoldMaps(holds, kApply, hold, *pHF, *pOverlay))
        return false;
    // A stretch of 0 would add nothing, so the merge is left out, but FreeMap is still honoured
    // below.
    if (zStretch != 0.0f &&
        !MergeCentred(*pHF, *pOverlay, xpos, ypos, kApply, OverlayAdd{zStretch}))
        return false;
    if (FreeMap)
    {
        // Our hold on the overlay is given up before the map is freed. After a failed merge this
        // point is not reached and the overlay stays with the caller.
        holds.Release(*pOverlay);
        pOverlay->FreeMap(false);
    }
    return true;
}

namespace
{
template <typename Op>
bool ApplyAndFree(const char* caller, CMapWrap* pHF, CMapWrap* pOverlay, int xpos, int ypos, OverlayHold hold, Op op)
{
    // Missing or uninitialised maps give false without a report, unlike in calc_HF_ApplyOverlay.
    if (!pHF || !pOverlay || !pHF->IsInitialised() || !pOverlay->IsInitialised())
        return false;
    if (!pHF->IsMapType(MAPTYPE_HF))
        return ReportFailure(caller, "map is not a heightfield");
    CMapBusyHold holds;
    if (!HoldMaps(holds, caller, hold, *pHF, *pOverlay) || !MergeCentred(*pHF, *pOverlay, xpos, ypos, caller, op))
        return false;
    // The overlay is used up only on success. If the merge fails part of the way, it is kept, and
    // so are the altitudes already changed.
    holds.Release(*pOverlay);
    pOverlay->FreeMap(false);
    return true;
}
} // namespace

// Raises the ground to the overlay wherever that is higher. There is no choice to keep the
// overlay, as calc_HF_ApplyOverlay offers.
bool calc_HF_ApplyOverlayMax(CMapWrap* pHF, CMapWrap* pOverlay, int xpos, int ypos, OverlayHold hold)
{
    return ApplyAndFree(kMax, pHF, pOverlay, xpos, ypos, hold, [](float h, float v) { return v > h ? v : h; });
}

bool calc_HF_ApplyOverlayMin(CMapWrap* pHF, CMapWrap* pOverlay, int xpos, int ypos, OverlayHold hold)
{
    return ApplyAndFree(kMin, pHF, pOverlay, xpos, ypos, hold, [](float h, float v) { return v < h ? v : h; });
}

// A softened maximum of the ground and the lifted overlay. The Softness test is written so that
// NaN is refused too, and it comes before either map is touched.
bool calc_HF_ApplyOverlayMax2(CMapWrap* pHF, CMapWrap* pOverlay, int xpos, int ypos, float Lift, float Softness,
                              OverlayHold hold)
{
    // A blend of no width would give 0 x infinity where overlay and ground meet.
    if (!(Softness > 0.0f))
        return ReportFailure(kMax2, "invalid Softness (must be greater than 0)");
    return ApplyAndFree(kMax2, pHF, pOverlay, xpos, ypos, hold, [Lift, Softness](float h, float v) {
        // r is how far the lifted overlay stands above the ground; a ramp of 0 keeps h and a ramp
        // of 1 gives v + Lift. With h = 100, v = 130 and Lift = 5, r is 35, and a ramp of 0.5
        // would give 117.5.
        const float r = v + Lift - h;
        return h + myExpRamp(r, Softness) * r;
    });
}

namespace
{
bool CombineEx(const char* caller, CMapWrap* pHF, CMapWrap* pOverlay, int MixMode, int xOffset, int yOffset,
               int xOffsetMode, int yOffsetMode, OverlayHold hold)
{
    // These cases fail silently. The overlay's type is not checked: one that is not a height field
    // is read by the pixel calls through ReadFloat.
    if (!pHF || !pOverlay || !pHF->IsInitialised() || !pOverlay->IsInitialised())
        return false;
    if (!pHF->IsMapType(MAPTYPE_HF))
        return ReportFailure(caller, "map is not a heightfield");
    CMapBusyHold holds;
    if (!HoldMaps(holds, caller, hold, *pHF, *pOverlay))
        return false;

    const int64_t other = pHF->GetHeight();
    CombineRun run(*pHF, *pOverlay, caller);
    run.Mode = MixMode;
    run.Ax = OverlayShift(xOffset, xOffsetMode, pOverlay->GetWidth(), pHF->GetWidth(), other);
    run.Ay = OverlayShift(yOffset, yOffsetMode, pOverlay->GetHeight(), pHF->GetHeight(), other);
    run.Prepare();
    // The whole field is one rectangle on the calling thread, with no mask and no progress.
    const bool ok = run.RunRect(0, pHF->GetWidth(), 0, pHF->GetHeight());
    run.Finish();
    return ok;
}

// The stage of the running calculation is marked done, when it has one.
void AdvanceStageIfAny(CMapGroup& group)
{
    CVarList stages;
    // The stages are looked at in a copy, and without any there is nothing to advance.
    if (group.Calc().CopyStages(stages) && stages.nItems() > 0)
        group.Calc().AdvanceStage();
}
} // namespace

bool calc_HF_CombineMapsEx(CMapWrap* pHF, CMapWrap* pOverlay, int MixMode, int xOffset, int yOffset, int xOffsetMode,
                           int yOffsetMode, OverlayHold hold)
{
    return CombineEx(kEx, pHF, pOverlay, MixMode, xOffset, yOffset, xOffsetMode, yOffsetMode, hold);
}

bool calc_HF_CombineMaps(CMapWrap* pHF, CMapWrap* pOverlay, int MixMode, int offset_xmid, int offset_ymid,
                         OverlayHold hold)
{
    // Mode 1 on both axes makes the offsets distances from the centred position.
    return CombineEx("calc_HF_CombineMaps", pHF, pOverlay, MixMode, offset_xmid, offset_ymid, 1, 1, hold);
}

bool calc_HF_CombineMaps2(CMapGroup& group, CMapWrap* pHF, CMapWrap* pOverlay, CMapWrap* pMask, int MixMode,
                          int xOffset, int yOffset, int xOffsetMode, int yOffsetMode, uint32_t Flags, OverlayHold hold)
{
    if (!pHF || !pHF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(kCM2, "map not initialised as heightfield");
    if (!pOverlay || !pOverlay->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(kCM2, "overlay not initialised as heightfield");
    CMapGroup* pGroup = &group;
    // A mask that is not initialised is treated like none, so the overlay then counts in full.
    if (pMask && !pMask->IsInitialised())
        pMask = nullptr;
    if (pMask)
    {
        if (pMask->GetWidth() != pOverlay->GetWidth() || pMask->GetHeight() != pOverlay->GetHeight())
            return ReportFailure(kCM2, "mask map size does not match overlay size");
        const int type = pMask->GetMapType();
        if (type != MAPTYPE_BYTE && type != MAPTYPE_WORD && type != MAPTYPE_HF)
            return ReportFailure(kCM2, "invalid mask map type (byte, word, or heightfield supported)");
    }
    CMapBusyHold holds;
    if (!HoldMaps(holds, kCM2, hold, *pHF, *pOverlay, pMask))
        return false;

    const int64_t other = pOverlay->GetWidth();
    CombineRun run(*pHF, *pOverlay, kCM2);
    run.Mask = pMask;
    run.Mode = MixMode;
    run.Ax = OverlayShift(xOffset, xOffsetMode, pOverlay->GetWidth(), pHF->GetWidth(), other);
    run.Ay = OverlayShift(yOffset, yOffsetMode, pOverlay->GetHeight(), pHF->GetHeight(), other);
    run.Group = pGroup;
    // At least 1, as an overlay under 1024 pixels would give 0 steps; 512 x 512 gives 256. Overlay
    // parts beyond the field are not counted, so progress can end below this total.
    run.Total = std::max<uint64_t>(1, static_cast<uint64_t>(pOverlay->GetPixelCount()) / kProgressStep);
    run.Prepare();

    std::unique_ptr<IMapProgressBox> box;
    // Flags is compared as a whole, not tested bit by bit.
    if (Flags == COMBINE_CALCPROGRESS)
    {
        pGroup->Calc().StartProgress("Combining heightfields", true, true);
        run.CalcProgress = true;
    }
    else if (Flags == COMBINE_PROGRESSBOX)
    {
        box = MapsShell().OpenProgressBox("Combining heightfields", static_cast<int64_t>(run.Total), 5);
        // If no box was opened, the pointer stays null and Advance does no counting.
        run.Box = box.get();
    }

    const std::vector<Piece> pieces = TilePieces(*pHF);
    auto runPiece = [&run, &pieces](int k) {
        const Piece& p = pieces[static_cast<size_t>(k)];
        return run.RunRect(p.X1, p.X2, p.Y1, p.Y2);
    };
    bool ok = true;
    if (run.Aliased)
    {
        // A map given twice is worked through piece by piece on this thread, because a pixel may
        // depend on ones changed before it and workers would make the result vary.
        for (int k = 0; k < static_cast<int>(pieces.size()) && ok; ++k)
            ok = runPiece(k);
    }
    else
        ok = calc_RunTileJobs(static_cast<int>(pieces.size()), runPiece);
    // Comes after the last piece, so no worker is still writing rows when the altitude range is
    // reset.
    run.Finish();

    // The stage is advanced after an abort or a failure too.
    if (run.CalcProgress)
        AdvanceStageIfAny(*pGroup);
    // Stop is asked as well, so a failure noted by any worker makes the call fail.
    return ok && !run.Stop.load();
}

// --- Registered names ----------------------------------------------------------------

namespace
{
bool qelfunc_calc_HF_ApplyOverlay(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ApplyOverlay", pRval, pArgs, [](CalcArgs& a) {
        // Arguments are taken by position, and the hold is left to its default. The other wrappers
        // do the same.
        return calc_HF_ApplyOverlay(a.Map(0), a.Map(1), a.Int(2), a.Int(3), a.Float(4), a.Bool(5));
    });
}

bool qelfunc_calc_HF_ApplyOverlayMax(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ApplyOverlayMax", pRval, pArgs,
                    [](CalcArgs& a) { return calc_HF_ApplyOverlayMax(a.Map(0), a.Map(1), a.Int(2), a.Int(3)); });
}

bool qelfunc_calc_HF_ApplyOverlayMin(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ApplyOverlayMin", pRval, pArgs,
                    [](CalcArgs& a) { return calc_HF_ApplyOverlayMin(a.Map(0), a.Map(1), a.Int(2), a.Int(3)); });
}

bool qelfunc_calc_HF_CombineMapsEx(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.CombineMapsEx", pRval, pArgs, [](CalcArgs& a) {
        return calc_HF_CombineMapsEx(a.Map(0), a.Map(1), a.Int(2), a.Int(3), a.Int(4), a.Int(5), a.Int(6));
    });
}

bool qelfunc_calc_HF_CombineMaps(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.CombineMaps", pRval, pArgs, [](CalcArgs& a) {
        return calc_HF_CombineMaps(a.Map(0), a.Map(1), a.Int(2), a.Int(3), a.Int(4));
    });
}

bool qelfunc_calc_HF_CombineMaps2(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.CombineMaps2", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project("calc_HF_CombineMaps2 error:", "cannot get map group");
        // Without a project the combination is not started and the call returns false.
        return g && calc_HF_CombineMaps2(*g, a.Map(0), a.Map(1), a.Map(2), a.Int(3), a.Int(4), a.Int(5), a.Int(6),
                                         a.Int(7), a.UInt(8));
    });
}

constexpr HostFnArgs kApplyArgs = {HostFnArg{"hHF"}, HostFnArg{"hOverlay"}};
constexpr HostFnArgs kExArgs = {HostFnArg{"hHF"},        HostFnArg{"hOverlay"}, HostFnArg{"MixMode"},
                                HostFnArg{"xoffset"},    HostFnArg{"yoffset"},  HostFnArg{"xoffsetmode"},
                                HostFnArg{"yoffsetmode"}};
// The order has to match the positions the wrapper reads: the mask is 2, MixMode is 3, and so on.
constexpr HostFnArgs kCM2Args = {
    HostFnArg{"hHF"},         HostFnArg{"hOverlay"},   HostFnArg{"hMask", HostFnHandle::Map, true},
    HostFnArg{"MixMode"},     HostFnArg{"xoffset"},    HostFnArg{"yoffset"},
    HostFnArg{"xoffsetmode"}, HostFnArg{"yoffsetmode"}};

// Each name here is repeated in its wrapper's CalcWrap call, so the two have to be changed
// together. calc_HF_ApplyOverlayMax2 has no row.
const HostFnRow kRows[] = {
    CalcRow("calc.HF.CombineMaps", qelfunc_calc_HF_CombineMaps, "qelfunc_calc_HF_CombineMaps",
            CalcForm::Ordinary, false, " input", kApplyArgs),
    CalcRow("calc.HF.CombineMapsEx", qelfunc_calc_HF_CombineMapsEx, "qelfunc_calc_HF_CombineMapsEx",
            CalcForm::Ordinary, false, " input", kExArgs),
    CalcRow("calc.HF.CombineMaps2", qelfunc_calc_HF_CombineMaps2, "qelfunc_calc_HF_CombineMaps2",
            CalcForm::Ordinary, false, " input", kCM2Args),
    CalcRow("calc.HF.ApplyOverlay", qelfunc_calc_HF_ApplyOverlay, "qelfunc_calc_HF_ApplyOverlay",
            CalcForm::Ordinary, false, " input", kApplyArgs),
    CalcRow("calc.HF.ApplyOverlayMax", qelfunc_calc_HF_ApplyOverlayMax, "qelfunc_calc_HF_ApplyOverlayMax",
            CalcForm::Ordinary, false, " input", kApplyArgs),
    CalcRow("calc.HF.ApplyOverlayMin", qelfunc_calc_HF_ApplyOverlayMin, "qelfunc_calc_HF_ApplyOverlayMin",
            CalcForm::Ordinary, false, " input", kApplyArgs),
};
} // namespace

std::span<const HostFnRow> Calc_OverlayRows()
{
    // The span refers to a static array, so it stays valid for as long as the program runs.
    return kRows;
}
