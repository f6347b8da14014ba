#include "calc/heightfield/ChannelErosion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "app/ProjectAccess.h"
#include "base/Log.h"
#include "base/M4TRMath.h"
#include "base/TextUtils.h"
#include "calc/CalcWrapper.h"
#include "calc/CalcThrottle.h"
#include "calc/heightfield/BlockWalk.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/FloatPixels.h"
#include "calc/heightfield/SmoothFilters.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"
#include "project/CMapGroup.h"
#include "vars/CVar.h"

namespace
{
constexpr const char* kEngine = "calc_HF_ErodeChannelEx error";
constexpr const char* kOverlay = "calc_HF_CalcChannelOverlay error";

int CeilDiv(int a, int b)
{
    return static_cast<int>((int64_t{a} + b - 1) / b);
}

// A count of levels as a mask byte: held at the ends instead of keeping the
// low eight bits, so that 256 does not become 0.
uint8_t LevelByte(int64_t levels)
{
    return static_cast<uint8_t>(std::clamp<int64_t>(levels, 0, 255));
}

// The block edge a mask's scale gives (0 below 1).
int BlockOf(CMapWrap& mask)
{
    const float scale = mask.GetHorizScale();
    return scale >= 1.0f && scale < 2147483648.0f ? static_cast<int>(scale) : 0;
}

// The progress grid of the engine: mask pixel (i, k) shown at (i/f, k/f)
// when both are multiples of f.
class ProgressGrid
{
public:
    bool Create(CMapGroup& group, int mw, int mh)
    {
        const int64_t pixels = int64_t{mw} * mh;
        while (pixels / (m_F * m_F) > 16384)
            m_F *= 2;
        m_Map = group.Calc().ProgMapInit2(std::max<int64_t>(1, mw / m_F), std::max<int64_t>(1, mh / m_F), MAPTYPE_BYTE,
                                   false);
        return m_Map != nullptr;
    }
    CMapWrap* Map() const { return m_Map; }
    int Step() const { return static_cast<int>(m_F); }
    // True when nothing is to be shown or the write succeeded.
    bool Show(int i, int k, int value) const
    {
        if (!m_Map || i % m_F != 0 || k % m_F != 0)
            return true;
        const int gx = static_cast<int>(i / m_F);
        const int gy = static_cast<int>(k / m_F);
        if (gx >= m_Map->GetWidth() || gy >= m_Map->GetHeight())
            return true;
        const uint8_t v = static_cast<uint8_t>(std::clamp(value, 0, 255));
        return m_Map->SetPixel(gx, gy, &v);
    }

private:
    CMapWrap* m_Map = nullptr;
    int64_t m_F = 1;
};

// One run of the engine.
struct ChannelRun
{
    CMapGroup& Group;
    CMapWrap& HF;
    CMapWrap& Mask;
    CMapWrap& Delta;
    CMapWrap& Result;
    ProgressGrid Grid;
    int G = 1;
    int MW = 0;
    int MH = 0;
    int M = 0;
    bool ShowProgress = false;
    bool Aborted = false;
    uint64_t Counter = 0;
    uint64_t Total = 0;

    ChannelRun(CMapGroup& group, CMapWrap& hf, CMapWrap& mask, CMapWrap& delta, CMapWrap& result)
        : Group(group), HF(hf), Mask(mask), Delta(delta), Result(result)
    {
    }

    bool Fail(const std::string& reason) const { return ReportFailureHeaded(kEngine, reason); }
    bool MaskAt(int i, int k, uint8_t& v) const { return Mask.GetPixel(i, k, &v); }

    // Visits the mask pixels tile by tile of the height field, reading and
    // inverting the project's tile-order flag. visit returns false to stop.
    template <typename Fn>
    bool Walk(Fn&& visit)
    {
        const bool reversed = Group.TileOrderFlag.load();
        Group.TileOrderFlag.store(!reversed);
        return WalkTileBlocks(TileLayout(HF), reversed, G, MW, MH, std::forward<Fn>(visit));
    }

    bool ShowRemaining()
    {
        for (int k = 0; k < MH; k += Grid.Step())
            for (int i = 0; i < MW; i += Grid.Step())
            {
                uint8_t v = 0;
                if (!MaskAt(i, k, v))
                    return Fail("GetPixel returned false for pMaskMap (4)");
                if (!Grid.Show(i, k, 10 * v / M))
                    return Fail("SetPixel returned false for pProgMap");
            }
        return true;
    }

    // The sum of the 2 x 2 mask pixels from (i, k) that lie in the mask.
    bool Neighbourhood(int i, int k, int& sum) const
    {
        sum = 0;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
            {
                int x = i + dx;
                int y = k + dy;
                if (!Mask.WrapCoords(x, y))
                    continue;
                uint8_t v = 0;
                if (!Mask.GetPixel(x, y, &v))
                    return false;
                sum += v;
            }
        return true;
    }

    // Traces the paths of every block whose neighbourhood has levels left;
    // counted is the number of such blocks.
    bool Trace(int MinLength, int MaxLength, float DeltaHF, float MemDecay, bool BlurDir, int& counted)
    {
        CalcThrottle throttle(Group, 4096 / (int64_t{G} * G));
        const int W = HF.GetWidth();
        const int H = HF.GetHeight();
        return Walk([&](int i, int k) {
            if (ShowProgress ? !Group.Calc().SetProgress(Counter++, Total) : Group.Calc().IsAborted())
            {
                Aborted = true;
                return false;
            }
            int sum = 0;
            if (!Neighbourhood(i, k, sum))
                return Fail("GetPixel returned false for pMaskMap");
            if (sum == 0)
                return Grid.Show(i, k, 0) || Fail("SetPixel returned false for pProgMap (2)");
            if (!Grid.Show(i, k, 70))
                return Fail("SetPixel returned false for pProgMap (3)");
            throttle.Tick();
            ++counted;
            rect32 rect{};
            rect.Set(i * G, k * G, std::min(i * G + G - 1, W - 1), std::min(k * G + G - 1, H - 1));
            if (calc_HF_CalcChannelOverlay(Group, &HF, &Delta, &Result, &Mask, rect, MinLength, MaxLength, DeltaHF, MemDecay,
                                           BlurDir) < 0)
            {
                if (Group.Calc().IsAborted())
                {
                    Aborted = true;
                    return false;
                }
                return Fail("calc_HF_CalcChannelOverlay failed");
            }
            uint8_t v = 0;
            if (!MaskAt(i, k, v))
                return Fail("GetPixel returned false for pMaskMap (4)");
            return Grid.Show(i, k, 70 + 10 * v / M) || Fail("SetPixel returned false for pProgMap (4)");
        });
    }

    bool Decrement()
    {
        for (int k = 0; k < MH; ++k)
            for (int i = 0; i < MW; ++i)
            {
                uint8_t v = 0;
                if (!MaskAt(i, k, v))
                    return Fail("GetPixel returned false for pMaskMap");
                if (v == 0)
                    continue;
                --v;
                if (!Mask.SetPixel(i, k, &v))
                    return Fail("SetPixel returned false for pMaskMap");
            }
        return true;
    }

    // Adds the delta of the blocks that paths reached to the height field
    // and clears it there and in the result map.
    bool Apply()
    {
        CalcThrottle throttle(Group, 8 * (4096 / (int64_t{G} * G)));
        FloatPixels hf(HF);
        FloatPixels delta(Delta);
        const int W = HF.GetWidth();
        const int H = HF.GetHeight();
        return Walk([&](int i, int k) {
            if (!Grid.Show(i, k, 10))
                return Fail("SetPixel returned false for pProgMap (6)");
            uint8_t mark = 0;
            if (!Result.GetPixel(i, k, &mark))
                return Fail("GetPixel returned false for ResultMap (in application pass)");
            if (mark == 2)
            {
                if (Group.Calc().IsAborted())
                {
                    Aborted = true;
                    return false;
                }
                throttle.Tick();
                const int yEnd = std::min(k * G + G, H);
                const int xEnd = std::min(i * G + G, W);
                for (int y = k * G; y < yEnd; ++y)
                    for (int x = i * G; x < xEnd; ++x)
                    {
                        float d = 0.0f;
                        if (!delta.Get(x, y, d))
                            return Fail("GetPixel returned false for DeltaMap (in application pass)");
                        if (d == 0.0f)
                            continue;
                        if (!hf.Add(x, y, d))
                            return Fail("mxHF_Overlay returned false");
                        if (!delta.Set(x, y, 0.0f))
                            return Fail("mxHF_SetAlt returned false");
                    }
                if (!Grid.Show(i, k, 130))
                    return Fail("SetPixel returned false for pProgMap (7)");
            }
            else if (!Grid.Show(i, k, 0))
                return Fail("SetPixel returned false for pProgMap (8)");
            const uint8_t zero = 0;
            return Result.SetPixel(i, k, &zero) || Fail("SetPixel returned false for result map)");
        });
    }
};

// Paths of one call of the block step.
class PathTracer
{
public:
    PathTracer(CMapWrap& hf, CMapWrap& delta, CMapWrap& result, int G, int MinLength, int MaxLength, float DeltaHF,
               bool BlurDir)
        : m_HF(hf), m_Delta(delta), m_Result(result), m_G(G), m_MinLength(MinLength), m_MaxLength(MaxLength),
          m_DeltaHF(DeltaHF), m_BlurDir(BlurDir)
    {
    }

    // False after a failed delta write (reported).
    bool Trace(int sx, int sy)
    {
        int cx = sx, cy = sy;
        int px = sx, py = sy;
        int dir = 4;
        for (int step = 0; step < m_MaxLength; ++step)
        {
            float h = 0.0f;
            if (!m_HF.Get(cx, cy, h))
                return ReportFailureHeaded(kOverlay, "GetPixel returned false for heightfield");
            int best = -1;
            float low = 0.0f;
            for (int n = 0; n < 9; ++n)
            {
                if (n == 4 || (m_BlurDir && n == dir))
                    continue;
                const int nx = cx + n % 3 - 1;
                const int ny = cy + n / 3 - 1;
                if (nx == px && ny == py)
                    continue;
                float hn = 0.0f;
                if (!m_HF.Get(nx, ny, hn))
                    continue;
                if (best < 0 || hn < low)
                {
                    best = n;
                    low = hn;
                }
            }
            if (best >= 0)
            {
                float drop = h - low;
                // A climb erodes at half weight.
                if (drop < 0.0f)
                    drop = -0.5f * drop;
                px = cx;
                py = cy;
                dir = best;
                cx += best % 3 - 1;
                cy += best / 3 - 1;
                const float amount = drop * m_DeltaHF;
                if (step >= m_MinLength && (!m_Delta.Add(px, py, -amount) || !m_Delta.Add(cx, cy, 0.5f * amount)))
                    return ReportFailureHeaded(kOverlay, "mxHF_Overlay returned false");
            }
            Mark(cx, cy);
        }
        return true;
    }

private:
    // The block of the path's pixel, found after wrapping the pixel into the
    // map, so that a path that left a wrapping map marks the block it is in.
    void Mark(int x, int y)
    {
        if (!m_HF.Place(x, y))
            return;
        const int bx = x / m_G;
        const int by = y / m_G;
        if (bx == m_LastX && by == m_LastY)
            return;
        const uint8_t two = 2;
        if (!m_Result.SetPixel(bx, by, &two))
        {
            WriteLogStr(FormatStr("calc_HF_CalcChannelOverlay WARNING:\r\n - SetPixel returned false for x%dy%d in "
                                  "pResultMaskMap (%dx%d)",
                                  bx, by, m_Result.GetWidth(), m_Result.GetHeight()));
            return;
        }
        m_LastX = bx;
        m_LastY = by;
    }

    FloatPixels m_HF;
    FloatPixels m_Delta;
    CMapWrap& m_Result;
    int m_G;
    int m_MinLength;
    int m_MaxLength;
    float m_DeltaHF;
    bool m_BlurDir;
    int m_LastX = -1;
    int m_LastY = -1;
};

// The delta map of the engine: a mosaic of the height field's tiles for a
// mosaic (virtual when the height field is), else the storage InitMap picks.
bool MakeDelta(CMapWrap& delta, CMapWrap& hf)
{
    const int W = hf.GetWidth();
    const int H = hf.GetHeight();
    if (!hf.IsMosaic())
    {
        if (!delta.InitMap(W, H, MAPTYPE_HF, hf.GetHorizScale(), hf.GetWrapFlag()))
            return ReportFailureHeaded(kEngine, "delta map cannot be initialised");
        return true;
    }
    const int virtualModes = MAPALLOC_VIRTUAL | MAPALLOC_VIRTUALFILE;
    const int mode = (hf.GetAllocMode() & virtualModes) ? hf.GetAllocMode() : MAPALLOC_TEMPMOSAIC;
    delta.SetName("EC_Delta");
    if (!delta.InitMap2(W, H, MAPTYPE_HF, hf.GetHorizScale(), hf.GetWrapFlag(), mode, hf.GetMosaicTileSize()))
        return ReportFailureHeaded(kEngine, "delta map cannot be initialised as mosaic");
    return true;
}

// Releases the maps of a run on every way out.
class RunCleanup
{
public:
    RunCleanup(CMapWrap& delta, CMapWrap& result) : m_Delta(delta), m_Result(result) {}
    ~RunCleanup()
    {
        if (m_HF)
            m_HF->SetBusyFlag(false);
        if (m_Mask)
            m_Mask->SetBusyFlag(false);
        m_Delta.FreeMap(true);
        m_Result.FreeMap(true);
    }
    RunCleanup(const RunCleanup&) = delete;
    RunCleanup& operator=(const RunCleanup&) = delete;
    void Hold(CMapWrap* hf, CMapWrap* mask)
    {
        m_HF = hf;
        m_Mask = mask;
    }

private:
    CMapWrap& m_Delta;
    CMapWrap& m_Result;
    CMapWrap* m_HF = nullptr;
    CMapWrap* m_Mask = nullptr;
};
} // namespace

bool calc_HF_ErodeChannelEx(CMapGroup& group, CMapWrap* pHF, CMapWrap* pMask, int MinLength, int MaxLength,
                            float DeltaHF, float MemDecay, bool BlurDir, bool ShowProgress)
{
    CMapGroup* pGroup = &group;
    if (!pHF)
        return ReportFailureHeaded(kEngine, "heightfield handle is NULL");
    if (!pHF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailureHeaded(kEngine, "heightfield not initialised");
    if (!pMask)
        return ReportFailureHeaded(kEngine, "mask map handle is NULL");
    if (!pMask->IsInitialised())
        return ReportFailureHeaded(kEngine, "mask map not initialised");
    if (pMask->GetPixelSize() != 1)
        return ReportFailureHeaded(kEngine, "mask map has incorrect pixel size");
    const int G = BlockOf(*pMask);
    if (G < 1)
        return ReportFailureHeaded(kEngine, FormatStr("mask map scale %g gives no block size (must be at least 1)",
                                                      static_cast<double>(pMask->GetHorizScale())));
    const int W = pHF->GetWidth();
    const int H = pHF->GetHeight();
    const int MW = pMask->GetWidth();
    const int MH = pMask->GetHeight();
    if (MW > W || MH > H)
        return ReportFailureHeaded(kEngine, FormatStr("mask map is larger than the heightfield\r\n>> %d x %d for %d x %d",
                                                      MW, MH, W, H));

    CMapWrap delta;
    CMapWrap result;
    RunCleanup cleanup(delta, result);
    if (!MakeDelta(delta, *pHF))
        return false;
    ChannelRun run(*pGroup, *pHF, *pMask, delta, result);
    run.G = G;
    run.MW = MW;
    run.MH = MH;
    run.ShowProgress = ShowProgress;
    if (ShowProgress && !run.Grid.Create(*pGroup, MW, MH))
        return ReportFailureHeaded(kEngine, "cannot create progress map");
    if (!result.InitMap(MW, MH, MAPTYPE_BYTE, static_cast<float>(G), pHF->GetWrapFlag()))
        return ReportFailureHeaded(kEngine, "cannot initialise result map");

    if (!pHF->SetBusyFlag(true))
        return ReportFailureHeaded(kEngine, "Heightfield is busy");
    if (!pMask->SetBusyFlag(true))
    {
        pHF->SetBusyFlag(false);
        return ReportFailureHeaded(kEngine, "Mask map busy");
    }
    cleanup.Hold(pHF, pMask);

    for (int k = 0; k < MH; ++k)
        for (int i = 0; i < MW; ++i)
        {
            uint8_t v = 0;
            if (!pMask->GetPixel(i, k, &v))
                return ReportFailureHeaded(kEngine, "GetPixel returned false for pMaskMap");
            run.M = std::max<int>(run.M, v);
        }
    run.Total = static_cast<uint64_t>(MW) * static_cast<uint64_t>(MH) * static_cast<uint64_t>(run.M);
    if (ShowProgress)
        pGroup->Calc().StartProgressGrid("Channelling erosion", 1, true, false);

    bool ok = true;
    for (int L = 1; L <= run.M && ok; ++L)
    {
        if (ShowProgress)
        {
            pGroup->Calc().SetTitle(FormatStr("Channelling erosion (level %d of %d)", L, run.M).c_str());
            if (!run.ShowRemaining())
            {
                ok = false;
                break;
            }
        }
        int counted = 0;
        ok = run.Trace(MinLength, MaxLength, DeltaHF, MemDecay, BlurDir, counted) && run.Decrement();
        if (!ok || counted == 0)
            break;
        if (ShowProgress)
            pGroup->Calc().SetTitle("Filtering erosion overlay");
        if (!calc_HF_CurvFilterBlocks(*pGroup, &delta, G, 1, 2, 0.0f, ShowProgress ? 2 : 0, &result, run.Grid.Map(), nullptr))
        {
            if (pGroup->Calc().IsAborted())
                run.Aborted = true;
            else
                ReportFailureHeaded(kEngine, "HF_CurvFilter returned false");
            ok = false;
            break;
        }
        if (ShowProgress)
            pGroup->Calc().SetTitle("Applying erosion overlay");
        ok = run.Apply();
    }
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    return ok && !run.Aborted;
}

int calc_HF_CalcChannelOverlay(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDelta, CMapWrap* pResult, CMapWrap* pMask, const rect32& rect,
                               int MinLength, int MaxLength, float DeltaHF, float /*MemDecay*/, bool BlurDir)
{
    auto fail = [](const std::string& reason) {
        ReportFailureHeaded(kOverlay, reason);
        return -1;
    };
    CMapGroup* pGroup = &group;
    if (!pHF)
        return fail("NULL pointer to heightfield");
    if (!pDelta)
        return fail("NULL pointer to delta map");
    if (!pResult)
        return fail("NULL pointer to result map");
    if (!pMask)
        return fail("NULL pointer to mask map");
    if (!pHF->IsInitialisedAs(MAPTYPE_HF))
        return fail("heightfield argument isn't initialised");
    if (!pResult->IsInitialised())
        return fail("result map isn't initialised");
    const int G = BlockOf(*pResult);
    if (G < 1)
        return fail("invalid block size in pResultMaskMap");
    const int W = pHF->GetWidth();
    const int H = pHF->GetHeight();
    if (pResult->GetWidth() != CeilDiv(W, G) || pResult->GetHeight() != CeilDiv(H, G))
        return fail(FormatStr("result map is incorrect size\r\n>> %d x %d instead of %d x %d", pResult->GetWidth(),
                              pResult->GetHeight(), CeilDiv(W, G), CeilDiv(H, G)));

    int x1 = std::min(rect.x1, rect.x2), x2 = std::max(rect.x1, rect.x2);
    int y1 = std::min(rect.y1, rect.y2), y2 = std::max(rect.y1, rect.y2);
    if (!pHF->GetWrapFlag())
    {
        x1 = std::max(x1, 0);
        y1 = std::max(y1, 0);
        if (x2 >= W)
            x2 = W - 1;
        if (y2 >= H)
            y2 = H - 1;
    }
    if (x2 < x1 || y2 < y1)
        return fail(FormatStr("invalid coordinates (%d...%d, %d...%d", x1, x2, y1, y2));
    if (!pDelta->IsInitialised() || pDelta->GetWidth() != W || pDelta->GetHeight() != H)
    {
        if (pDelta->IsInitialised())
            pDelta->FreeMap(false);
        WriteLogStr("calc_HF_CalcChannelOverlay warning\r\n - delta map should be initialsied as mosaic");
        if (!pDelta->InitMap(W, H, MAPTYPE_HF, pHF->GetHorizScale(), pHF->GetWrapFlag()))
            return fail("delta map cannot be initialised");
    }

    const int MW = pMask->GetWidth();
    const int MH = pMask->GetHeight();
    const int bx1 = std::min(x1 / G, MW - 1), bx2 = std::min(x2 / G, MW - 1);
    const int by1 = std::min(y1 / G, MH - 1), by2 = std::min(y2 / G, MH - 1);
    const int samples = std::max(1, G * G / 4);
    const bool maskWraps = pMask->GetWrapFlag();
    PathTracer tracer(*pHF, *pDelta, *pResult, G, MinLength, MaxLength, DeltaHF, BlurDir);

    // The blocks of the rectangle, tile by tile.
    int result = 0;
    WalkTileBlocks(TileLayout(*pHF), false, G, MW, MH, [&](int bx, int by) {
        if (bx < bx1 || bx > bx2 || by < by1 || by > by2)
            return true;
        if (pGroup->Calc().IsAborted())
        {
            result = -1;
            return false;
        }
        for (int v = 0; v < samples; ++v)
        {
            int sx = bx * G;
            int sy = by * G;
            if (G > 1)
            {
                const double r1 = myRand();
                const double r2 = myRand();
                sx = static_cast<int>(r1 * G + static_cast<double>(bx) * G);
                sy = static_cast<int>(r2 * G + static_cast<double>(by) * G);
            }
            if (sx < x1 || sx > x2 || sy < y1 || sy > y2)
                continue;
            const double mx = static_cast<double>(sx) / G;
            const double my = static_cast<double>(sy) / G;
            float m = 0.0f;
            if ((maskWraps || (static_cast<int>(mx) < MW && static_cast<int>(my) < MH)) &&
                !mxByte_LinInterp_AsFloat(pMask, mx, my, &m))
            {
                result = fail(FormatStr("call to mxByte_LinInterp_AsFloat failed on pixel %f,%f", mx, my));
                return false;
            }
            if (m <= 0.0f)
                continue;
            if (!tracer.Trace(sx, sy))
            {
                result = -1;
                return false;
            }
        }
        return true;
    });
    return result;
}

bool calc_HF_ErodeChannel(CMapGroup& group, CMapWrap* pHF, int MaxCycles, int MinLength, int MaxLength, float DeltaHF, float MemDecay,
                          bool BlurDir, bool ShowProgress)
{
    static const char* const kHeading = "calc_HF_ErodeChannel error";
    if (!pHF)
        return ReportFailureHeaded(kHeading, "heightfield handle is NULL");
    if (!pHF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailureHeaded(kHeading, "heightfield not initialised");
    CMapWrap mask;
    if (!mask.InitMap(CeilDiv(pHF->GetWidth(), 32), CeilDiv(pHF->GetHeight(), 32), MAPTYPE_BYTE, 32.0f,
                      pHF->GetWrapFlag()))
        return ReportFailureHeaded(kHeading, "cannot initialise mask map");
    const uint8_t levels = LevelByte(MaxCycles);
    for (int k = 0; k < mask.GetHeight(); ++k)
        for (int i = 0; i < mask.GetWidth(); ++i)
            if (!mask.SetPixel(i, k, &levels))
                return ReportFailureHeaded(kHeading, "cannot initialise mask map");
    return calc_HF_ErodeChannelEx(group, pHF, &mask, MinLength, MaxLength, DeltaHF, MemDecay, BlurDir, ShowProgress);
}

bool calc_HF_ChannelPass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM, int LevelMultiplier, int LevelOffset, int MinLength,
                         int MaxLength, float DeltaHF, float MemDecay, bool BlurDir)
{
    static const char* const kHeading = "calc_HF_ChannelPass error";
    WriteLogStr("Applying erosion pass (channelling erosion)");
    if (!pHF)
        return ReportFailureHeaded(kHeading, "heightfield handle is NULL");
    if (!pHF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailureHeaded(kHeading, "heightfield not initialised");
    if (!pDM)
        return ReportFailureHeaded(kHeading, "design map handle is NULL");
    if (!pDM->IsInitialisedAs(MAPTYPE_DM))
        return ReportFailureHeaded(kHeading, "design map not initialised");
    const int nx = pDM->GetWidth();
    const int ny = pDM->GetHeight();
    const int block = pHF->GetWidth() / nx;
    if (block < 1)
        return ReportFailureHeaded(kHeading, FormatStr("design map of %d x %d gives no block size for a %d x %d "
                                                       "heightfield",
                                                       nx, ny, pHF->GetWidth(), pHF->GetHeight()));
    CMapWrap mask;
    if (!mask.InitMap(nx, ny, MAPTYPE_BYTE, static_cast<float>(block), pDM->GetWrapFlag()))
        return ReportFailureHeaded(kHeading, "cannot initialise mask map");
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
        {
            DMPixel px;
            if (!pDM->GetPixel(x, y, &px))
                return ReportFailureHeaded(kHeading, "cannot get design map pixel");
            const uint8_t levels = LevelByte(int64_t{LevelMultiplier} * (int64_t{px.Erosion} + LevelOffset));
            if (!mask.SetPixel(x, y, &levels))
                return ReportFailureHeaded(kHeading, "cannot set mask pixel");
        }
    return calc_HF_ErodeChannelEx(group, pHF, &mask, MinLength, MaxLength, DeltaHF, MemDecay, BlurDir, true);
}

bool calc_HF_ErodeChannelAreaRad(CMapGroup& group, CMapWrap* pHF, int xPos, int yPos, int Radius, int MaxCycles, int MinLength,
                                 int MaxLength, float DeltaHF, float MemDecay, bool BlurDir)
{
    static const char* const kCaller = "qelfunc_calc_HF_ErodeChannelAreaRad";
    if (!pHF || !pHF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(kCaller, "heightfield not initialised");
    const int W = pHF->GetWidth();
    const int H = pHF->GetHeight();
    const bool wrap = pHF->GetWrapFlag();
    const int reach = MaxLength + Radius;
    int x0 = xPos - reach, x1 = xPos + reach;
    int y0 = yPos - reach, y1 = yPos + reach;
    if (!wrap)
    {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, W - 1);
        y1 = std::min(y1, H - 1);
    }
    if (x1 < x0 || y1 < y0)
        return ReportFailure(kCaller, "area lies outside the heightfield");
    const int nx = (x1 - x0) / 2 + 1;
    const int ny = (y1 - y0) / 2 + 1;
    const float halfScale = 2.0f * pHF->GetHorizScale();

    CMapWrap temp, orig, mask;
    if (!temp.InitMap(nx, ny, MAPTYPE_HF, halfScale, false) || !orig.InitMap(nx, ny, MAPTYPE_HF, halfScale, false) ||
        !mask.InitMap(nx, ny, MAPTYPE_BYTE, 1.0f, false))
        return false;
    const uint8_t levels = LevelByte(MaxCycles);
    float h = 0.0f;
    for (int y = y0; y <= y1; y += 2)
        for (int x = x0; x <= x1; x += 2)
        {
            // A pixel that cannot be read keeps the value read before it.
            if (!pHF->GetPixel(x, y, &h))
                ReportFailure(kCaller, "cannot get pixel");
            const int u = (x - x0) / 2;
            const int t = (y - y0) / 2;
            if (!temp.SetPixel(u, t, &h))
                return ReportFailure(kCaller, "cannot set TempHF pixel");
            if (!orig.SetPixel(u, t, &h))
                return ReportFailure(kCaller, "cannot set OrigHF pixel");
            const float dx = static_cast<float>(x - xPos);
            const float dy = static_cast<float>(y - yPos);
            if (static_cast<float>(Radius) > std::sqrt(dx * dx + dy * dy) && !mask.SetPixel(u, t, &levels))
                return ReportFailure(kCaller, "cannot set mask pixel");
        }
    if (!calc_HF_ErodeChannelEx(group, &temp, &mask, MinLength, MaxLength, DeltaHF, MemDecay, BlurDir, false))
        return ReportFailure(kCaller, "call to calc_HF_ErodeChannel failed");

    CMapWrap diff;
    if (!diff.InitMap(nx, ny, MAPTYPE_HF, halfScale, false))
        return false;
    for (int t = 0; t < ny; ++t)
        for (int u = 0; u < nx; ++u)
        {
            float a = 0.0f, b = 0.0f;
            if (!temp.GetPixel(u, t, &a) || !orig.GetPixel(u, t, &b))
                return false;
            const float d = a - b;
            if (!diff.SetPixel(u, t, &d))
                return false;
        }
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            float v = 0.0f;
            if (!diff.LinInterp((x - x0) * 0.5, (y - y0) * 0.5, &v) || !mxHF_Overlay(pHF, x, y, v))
                return false;
        }
    return true;
}

// --- Registered names ----------------------------------------------------------------

namespace
{
bool qelfunc_calc_HF_ErodeChannel(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ErodeChannel", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project(kEngine, "cannot get group handle");
        return g && calc_HF_ErodeChannel(*g, a.Map(0), a.Int(1), a.Int(2), a.Int(3), a.Float(4), a.Float(5),
                                         a.Bool(6), a.Bool(7));
    });
}

bool qelfunc_calc_HF_ErodeChannelEx(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ErodeChannelEx", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project(kEngine, "cannot get group handle");
        return g && calc_HF_ErodeChannelEx(*g, a.Map(0), a.Map(1), a.Int(2), a.Int(3), a.Float(4), a.Float(5),
                                           a.Bool(6), a.Bool(7));
    });
}

bool qelfunc_calc_HF_ChannelPass(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ChannelPass", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project(kEngine, "cannot get group handle");
        return g && calc_HF_ChannelPass(*g, a.Map(0), a.Map(1), a.Int(2), a.Int(3), a.Int(4), a.Int(5), a.Float(6),
                                        a.Float(7), a.Bool(8));
    });
}

// A failed calculation fails the call as well.
bool qelfunc_calc_HF_ErodeChannelAreaRad(CVar* pRval, CVar* pArgs)
{
    if (!CalcWrap("calc.HF.ErodeChannelAreaRad", pRval, pArgs, [](CalcArgs& a) {
            CMapGroup* g = a.Project(kEngine, "cannot get group handle");
            return g && calc_HF_ErodeChannelAreaRad(*g, a.Map(0), a.Int(1), a.Int(2), a.Int(3), a.Int(4), a.Int(5),
                                                    a.Int(6), a.Float(7), a.Float(8), a.Bool(9));
        }))
        return false;
    bool done = false;
    return pRval->GetValue(&done) && done;
}

constexpr HostFnArgs kPassArgs = {HostFnArg{"hHF"}, HostFnArg{"hDM"}};

const HostFnRow kRows[] = {
    CalcRow("calc.HF.ErodeChannel", qelfunc_calc_HF_ErodeChannel, "qelfunc_calc_HF_ErodeChannel"),
    CalcRow("calc.HF.ErodeChannelEx", qelfunc_calc_HF_ErodeChannelEx, "qelfunc_calc_HF_ErodeChannelEx"),
    CalcRow("calc.HF.ChannelPass", qelfunc_calc_HF_ChannelPass, "qelfunc_calc_HF_ChannelPass",
            CalcForm::Ordinary, false, " input", kPassArgs),
    CalcRow("calc.HF.ErodeChannelAreaRad", qelfunc_calc_HF_ErodeChannelAreaRad,
            "qelfunc_calc_HF_ErodeChannelAreaRad"),
};
} // namespace

std::span<const HostFnRow> Calc_ChannelRows()
{
    return kRows;
}
