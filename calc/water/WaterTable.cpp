#include "calc/water/WaterTable.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "app/ProjectAccess.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/CalcThrottle.h"
#include "calc/water/WaterMapState.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/CMapGroup.h"
#include "vars/CVarList.h"
#include "vars/CWaterBody.h"
#include "vars/VarTypes.h"

namespace
{
constexpr const char* kFlood = "CMapGroup::WM_FloodWaterTable";
constexpr float kDiagonal = 1.414f;
constexpr float kDryLevel = -1.0e10f;

void (*g_Probe)(int, int, int, int) = nullptr;

enum : uint8_t
{
    BLOCK_PENDING = 1,
    BLOCK_SETTLED = 2,
    BLOCK_RUNNING = 3,
};

struct Sweep
{
    bool RowMajor;
    int Dx;
    int Dy;
};
constexpr Sweep kSweeps[8] = {{true, 1, 1},   {true, -1, -1}, {false, 1, 1}, {false, -1, -1},
                              {true, 1, -1},  {true, -1, 1},  {false, 1, -1}, {false, -1, 1}};

bool IsSea(uint8_t t)
{
    return t == WATER_SEA || t == WATER_SEASHORE;
}

bool IsLake(uint8_t t)
{
    return t == WATER_LAKE || t == WATER_LAKESHORE;
}

int CeilDiv(int64_t a, int64_t b)
{
    return static_cast<int>((a + b - 1) / b);
}

// One neighbour as a pixel of the pass reads it.
struct Neighbour
{
    bool Readable = false;
    float Ground = 0.0f;
    WMPixel Water;
    float Salinity = 0.0f;
    float Distance = 1.0f;
};

class WtablePass
{
public:
    WtablePass(CMapGroup& group, CMapWrap& hf, CMapWrap& wm, CMapWrap* pWS, CMapWrap& blocks, int D,
               const WtableParams& p)
        : m_Group(group), m_WM(wm), m_Hp(hf), m_Wp(wm), m_Blocks(blocks), m_Bp(blocks), m_D(D), m_P(p),
          m_W(wm.GetWidth()), m_H(wm.GetHeight()), m_Throttle(group, 8192)
    {
        if (pWS)
            m_Sp.emplace(*pWS);
    }

    bool Run(int nIter)
    {
        const int nbx = m_Blocks.GetWidth();
        const int nby = m_Blocks.GetHeight();
        const uint64_t total = static_cast<uint64_t>(nbx) * static_cast<uint64_t>(nby) * 8u *
                               static_cast<uint64_t>(std::max(nIter, 0));
        uint64_t counter = 0;
        for (int iter = 0; iter < nIter && !m_Error; ++iter)
        {
            if (!SetAllBlocks(BLOCK_PENDING))
                return false;
            for (int s = 0; s < 8 && !m_Error; ++s)
            {
                const Sweep& sw = kSweeps[s];
                m_Group.Calc().SetTitle(
                    FormatStr("Flooding water table (level %d of %d)", 8 * iter + s + 1, 8 * nIter).c_str());
                const int nOuter = sw.RowMajor ? nby : nbx;
                const int nInner = sw.RowMajor ? nbx : nby;
                const int dOuter = sw.RowMajor ? sw.Dy : sw.Dx;
                const int dInner = sw.RowMajor ? sw.Dx : sw.Dy;
                for (int a = 0; a < nOuter && !m_Error; ++a)
                    for (int b = 0; b < nInner && !m_Error; ++b)
                    {
                        const int o = dOuter > 0 ? a : nOuter - 1 - a;
                        const int i = dInner > 0 ? b : nInner - 1 - b;
                        VisitBlock(iter, s, sw.RowMajor ? i : o, sw.RowMajor ? o : i, counter, total);
                    }
            }
        }
        return !m_Error;
    }

private:
    bool SetAllBlocks(uint8_t state)
    {
        for (int by = 0; by < m_Blocks.GetHeight(); ++by)
            for (int bx = 0; bx < m_Blocks.GetWidth(); ++bx)
                if (!m_Bp.Set(bx, by, state))
                {
                    m_Error = true;
                    return ReportFailure("calc_WM_FloodWaterTableTile", "SetPixel returned false for pByteMap");
                }
        return true;
    }

    void MarkBlock(int bx, int by)
    {
        if (bx < 0 || by < 0 || bx >= m_Blocks.GetWidth() || by >= m_Blocks.GetHeight())
            return;
        if (!m_Bp.Set(bx, by, BLOCK_PENDING))
            Fail("calc_WM_FloodWaterTableTile error:\r\n - SetPixel returned false for pByteMap");
    }

    void VisitBlock(int iter, int s, int bx, int by, uint64_t& counter, uint64_t total)
    {
        if (!m_Group.Calc().SetProgress(counter, total))
            m_Error = true;
        ++counter;
        uint8_t state = 0;
        if (!m_Bp.Get(bx, by, state))
            return Fail("calc_WM_FloodWaterTableTile error:\r\n - GetPixel returned false for pByteMap");
        if (state != BLOCK_PENDING || m_Error)
            return;
        if (!m_Bp.Set(bx, by, BLOCK_RUNNING))
            return Fail("calc_WM_FloodWaterTableTile error:\r\n - SetPixel returned false for pByteMap");
        const Sweep& sw = kSweeps[s];
        int changes = 0;
        Block(iter, s, bx, by, changes);
        if (changes == 0)
        {
            if (!m_Bp.Set(bx, by, BLOCK_SETTLED))
                Fail("calc_WM_FloodWaterTableTile error:\r\n - SetPixel returned false for pByteMap");
            return;
        }
        MarkBlock(bx, by);
        MarkBlock(bx + sw.Dx, by);
        MarkBlock(bx, by + sw.Dy);
    }

    void Block(int iter, int s, int bx, int by, int& changes)
    {
        const Sweep& sw = kSweeps[s];
        const int x0 = bx * m_D;
        const int y0 = by * m_D;
        const int nx = std::min(m_W - x0, m_D);
        const int ny = std::min(m_H - y0, m_D);
        const int nOuter = sw.RowMajor ? ny : nx;
        const int nInner = sw.RowMajor ? nx : ny;
        const int dOuter = sw.RowMajor ? sw.Dy : sw.Dx;
        const int dInner = sw.RowMajor ? sw.Dx : sw.Dy;
        for (int a = 0; a < nOuter && !m_Error; ++a)
            for (int b = 0; b < nInner && !m_Error; ++b)
            {
                const int o = dOuter > 0 ? a : nOuter - 1 - a;
                const int i = dInner > 0 ? b : nInner - 1 - b;
                Pixel(iter, s, x0 + (sw.RowMajor ? i : o), y0 + (sw.RowMajor ? o : i), changes);
            }
    }

    void Fail(const std::string& text)
    {
        ReportError(text);
        m_Error = true;
    }

    // N0 lies outside a map that does not wrap: dry land like the pixel.
    bool Read(int x, int y, Neighbour& n, bool always, float h, float s)
    {
        if (!m_WM.WrapCoords(x, y))
        {
            if (!always)
                return true;
            n.Readable = true;
            n.Ground = h;
            n.Salinity = s;
            return true;
        }
        n.Readable = true;
        if (!m_Wp.Get(x, y, n.Water) || !m_Hp.Get(x, y, n.Ground))
        {
            Fail(FormatStr("calc_WM_FloodWaterTableBlock error:\r\n - GetPixel returned false for WM pixel %d, %d", x, y));
            return false;
        }
        if (m_Sp && !m_Sp->Get(x, y, n.Salinity))
        {
            Fail("calc_WM_FloodWaterTableBlock error:\r\n - GetPixel returned false for WS");
            return false;
        }
        return true;
    }

    void Pixel(int iter, int s, int x, int y, int& changes)
    {
        if (g_Probe)
            g_Probe(iter, s, x, y);
        if (m_Group.Calc().IsAborted())
            m_Error = true;
        WMPixel wm;
        float h = 0.0f;
        float sal = 0.0f;
        if (!m_Wp.Get(x, y, wm) || !m_Hp.Get(x, y, h))
            return Fail(
                FormatStr("calc_WM_FloodWaterTableBlock error:\r\n - GetPixel returned false for WM pixel %d, %d", x, y));
        if (m_Sp && !m_Sp->Get(x, y, sal))
            return Fail("calc_WM_FloodWaterTableBlock error:\r\n - GetPixel returned false for WS");
        m_Throttle.Tick();

        const bool first = iter == 0 && s == 0;
        if (first)
        {
            const float initial = h - m_P.MaxDepth;
            if (wm.Type == WATER_NONE || (wm.Type == WATER_TABLE && wm.Level < initial))
            {
                wm.Type = WATER_TABLE;
                wm.WaterBodyID = 0;
                wm.Level = initial;
                if (!m_Wp.Set(x, y, wm))
                    return Fail("calc_WM_FloodWaterTableBlock error:\r\n - SetPixel returned false for WM");
            }
        }

        const Sweep& sw = kSweeps[s];
        // N0 the pixel just visited, N1 and N2 the diagonals behind, N3 and
        // N4 beside along the outer axis.
        int nx[5];
        int ny[5];
        if (sw.RowMajor)
        {
            const int px = x - sw.Dx;
            nx[0] = px, ny[0] = y;
            nx[1] = px, ny[1] = y + sw.Dy;
            nx[2] = px, ny[2] = y - sw.Dy;
            nx[3] = x, ny[3] = y + sw.Dy;
            nx[4] = x, ny[4] = y - sw.Dy;
        }
        else
        {
            const int py = y - sw.Dy;
            nx[0] = x, ny[0] = py;
            nx[1] = x + sw.Dx, ny[1] = py;
            nx[2] = x - sw.Dx, ny[2] = py;
            nx[3] = x + sw.Dx, ny[3] = y;
            nx[4] = x - sw.Dx, ny[4] = y;
        }
        Neighbour nb[5];
        for (int k = 0; k < 5; ++k)
        {
            nb[k].Distance = k == 1 || k == 2 ? kDiagonal : 1.0f;
            if (!Read(nx[k], ny[k], nb[k], k == 0, h, sal))
                return;
        }

        // Candidates: the neighbour's level carried over the ground between.
        float change[5] = {};
        int best = -1;
        float bestLevel = 0.0f;
        for (int k = 0; k < 5; ++k)
        {
            const Neighbour& n = nb[k];
            if (!n.Readable || n.Water.Type == WATER_NONE)
                continue;
            const float Lk = n.Water.Level;
            float loss = m_P.LossPerPixel * n.Distance;
            if (Lk > h)
                loss += Lk - h;
            const float factor = h > n.Ground ? m_P.RiseParam : m_P.FallParam;
            const float C = Lk + (h - n.Ground) * factor - loss;
            change[k] = C - Lk;
            if (best < 0 || C > bestLevel)
            {
                best = k;
                bestLevel = C;
            }
        }
        if (best >= 0)
        {
            const bool dry = wm.Type == WATER_NONE;
            const bool rises =
                wm.Type == WATER_TABLE && bestLevel - wm.Level > m_P.Tolerance && bestLevel - wm.Level > 0.0f;
            if (dry || rises)
            {
                wm.Type = WATER_TABLE;
                wm.Level = bestLevel;
                wm.WaterBodyID = nb[best].Water.WaterBodyID;
                if (!m_Wp.Set(x, y, wm))
                    return Fail("calc_WM_FloodWaterTableBlock error:\r\n - SetPixel returned false for WM");
                ++changes;
            }
        }

        if (!m_Sp)
            return;
        float next = sal;
        bool counted = true;
        if (IsSea(wm.Type))
        {
            if (!first)
                return;
            next = 1.0f;
            counted = false;
        }
        else if (IsLake(wm.Type))
        {
            float M = 0.0f;
            bool any = false;
            for (const Neighbour& n : nb)
                if (n.Readable && (!any || n.Salinity > M))
                {
                    M = n.Salinity;
                    any = true;
                }
            if (!any)
                return;
            if (M > 0.0f && m_P.LakeLoss >= 0.0f)
                M = std::max(0.0f, M - m_P.LakeLoss);
            if (!(M - sal > m_P.SalTolerance))
                return;
            next = M;
        }
        else if (wm.Type == WATER_TABLE)
        {
            float top = sal;
            for (int k = 0; k < 5; ++k)
            {
                const Neighbour& n = nb[k];
                if (!n.Readable || n.Water.Type == WATER_NONE)
                    continue;
                float c = 0.0f;
                if (change[k] > 0.0f)
                    c = std::max(0.0f, std::exp(-change[k] * m_P.GradExpon) * n.Salinity);
                else if (n.Salinity > sal)
                    c = n.Salinity;
                else
                    continue;
                if (c > 0.0f)
                    c = std::max(0.0f, c - m_P.SalLossPerPixel * n.Distance);
                top = std::max(top, c);
            }
            if (!(top - sal > m_P.SalTolerance))
                return;
            next = top;
        }
        else
            return;
        if (!m_Sp->Set(x, y, next))
            return Fail("calc_WM_FloodWaterTableBlock error:\r\n - SetPixel returned false for WS");
        if (counted)
            ++changes;
    }

    CMapGroup& m_Group;
    CMapWrap& m_WM;
    MapPixels<float> m_Hp;
    MapPixels<WMPixel> m_Wp;
    std::optional<MapPixels<float>> m_Sp;
    CMapWrap& m_Blocks;
    MapPixels<uint8_t> m_Bp;
    const int m_D;
    const WtableParams m_P;
    const int m_W;
    const int m_H;
    CalcThrottle m_Throttle;
    bool m_Error = false;
};

// The settings of the pass, missing keys at their defaults.
struct WtableSettings
{
    int32_t nIter = 0;
    bool ClearFirst = false;
    float MaxDepth = 1.0f;
    float Rise = 1.0f;
    float Fall = 1.0f;
    float Loss = 1.0f;
    float Tolerance = 0.01f;
    bool Salinity = false;
    float SalLoss = 1.0f;
    float GradExpon = 1.0f;
    float LakeLoss = 1.0f;
    float SalTolerance = 0.0005f;

    void Read(const CVarList& list)
    {
        auto get = [&list](const char* key, VarID id, void* pValue) { list.GetItemValueA(key, id, pValue); };
        get("nIter", VarID_int, &nIter);
        get("ClearWtableBeforeCalc", VarID_bool, &ClearFirst);
        get("Wtable.MaxDepth", VarID_float, &MaxDepth);
        get("Wtable.RiseParam", VarID_float, &Rise);
        get("Wtable.FallParam", VarID_float, &Fall);
        get("Wtable.LossParam", VarID_float, &Loss);
        get("Wtable.Tolerance", VarID_float, &Tolerance);
        get("Salin.EnableFlag", VarID_bool, &Salinity);
        get("Salin.LossParam", VarID_float, &SalLoss);
        get("Salin.GradExpon", VarID_float, &GradExpon);
        get("Salin.LakeLoss", VarID_float, &LakeLoss);
        get("Salin.Tolerance", VarID_float, &SalTolerance);
    }
};

bool HasSeaBody(CMapGroup& group)
{
    for (int i = 0; i < group.WBL_nBodies(); ++i)
    {
        CWaterBody* pWB = nullptr;
        if (group.WBL_GetWB(i, &pWB) && pWB && IsSea(static_cast<uint8_t>(pWB->Type)))
            return true;
    }
    return false;
}

} // namespace

void calc_WM_SetWaterTableProbe(void (*probe)(int iter, int sweep, int x, int y))
{
    g_Probe = probe;
}

bool calc_WM_FloodWaterTable(CMapGroup& group, CMapWrap& hf, CMapWrap& wm, CMapWrap* pWS, CMapWrap& blocks, int D,
                             int nIter, const WtableParams& p)
{
    WtablePass pass(group, hf, wm, pWS, blocks, D, p);
    return pass.Run(nIter);
}

bool MapGroup_WM_FloodWaterTable(CMapGroup& group)
{
    const auto start = std::chrono::steady_clock::now();
    WriteLogStr("Flooding water table");
    CMapWrap* pHF = nullptr;
    CMapWrap* pWM = nullptr;
    CMapWrap* pWS = nullptr;
    if (!GetMap("HF", &pHF) || !pHF || !GetMap("WM", &pWM) || !pWM || !GetMap("WS", &pWS) || !pWS)
        return false;
    if (!pHF->IsInitialised())
    {
        // This report keeps its older form: a lone line feed after the heading.
        ReportError(std::string(kFlood) + " error\n - heightfield isn't initialised");
        return false;
    }
    if (!pWM->IsInitialised() || pWM->GetWidth() != pHF->GetWidth() || pWM->GetHeight() != pHF->GetHeight())
    {
        WM_FreeWhole(*pWM);
        if (!group.AutoInitWM())
            return ReportFailureHeaded(std::string(kFlood) + " error", "cannot initialise map");
        group.Settings().DelOpFlag("FloodSea");
        group.Settings().DelOpsFollowing("FloodSea");
    }

    void* pList = nullptr;
    if (!group.Settings().List().GetItemDataA("WM.Wtable", VarID_varlist, &pList) || !pList)
        return ReportFailure(kFlood, "cannot get setting list");
    WtableSettings set;
    set.Read(*static_cast<const CVarList*>(pList));
    const float HSW = pWM->GetHorizScale();
    const float HSH = pHF->GetHorizScale();
    WtableParams p;
    p.MaxDepth = set.MaxDepth;
    p.RiseParam = set.Rise;
    p.FallParam = set.Fall;
    p.LossPerPixel = HSW * set.Loss / 1000.0f;
    p.Tolerance = set.Tolerance * HSH;
    p.SalLossPerPixel = HSW * (set.SalLoss * 0.01f / 1000.0f);
    p.GradExpon = set.GradExpon / HSW;
    p.LakeLoss = set.LakeLoss;
    p.SalTolerance = set.SalTolerance;

    const bool salinityAsked = set.Salinity && HasSeaBody(group);
    if (set.ClearFirst)
    {
        WM_ClearWaterTable(group);
        WM_FreeWhole(*pWS);
    }
    bool salinity = false;
    if (salinityAsked)
    {
        if (pWS->IsInitialised() &&
            (pWS->GetWidth() != pWM->GetWidth() || pWS->GetHeight() != pWM->GetHeight()))
            WM_FreeWhole(*pWS);
        salinity = pWS->IsInitialised() || group.AutoInitWS();
    }
    else
        WM_FreeWhole(*pWS);

    const int W = pWM->GetWidth();
    const int H = pWM->GetHeight();
    const int64_t pixels = int64_t{W} * H;
    int D = 4;
    if (pixels > 16 * 1048576LL)
        while (pixels / (int64_t{D} * D) > 1048576)
            D *= 2;
    CMapWrap* pBlocks = group.Calc().ProgMapInit2(CeilDiv(W, D), CeilDiv(H, D), MAPTYPE_BYTE, false);
    if (!pBlocks)
        return ReportFailureHeaded(std::string(kFlood) + " error", "cannot create progress map");
    pBlocks->SetHorizScale(static_cast<float>(D));

    if (!pWM->SetBusyFlag(true))
        return ReportFailure(kFlood, "Water map is busy");
    if (!pHF->SetBusyFlag(true))
    {
        pWM->SetBusyFlag(false);
        return ReportFailure(kFlood, "Heightfield s busy");
    }
    if (salinity && !pWS->SetBusyFlag(true))
    {
        pWM->SetBusyFlag(false);
        pHF->SetBusyFlag(false);
        return ReportFailure(kFlood, "Salinity map is busy");
    }

    group.Calc().StartProgressGrid("Flooding water table", 1, true, true);
    group.Calc().AddStage("Flood water table");
    const bool ok = calc_WM_FloodWaterTable(group, *pHF, *pWM, salinity ? pWS : nullptr, *pBlocks, D, set.nIter, p);
    pWM->SetBusyFlag(false);
    pHF->SetBusyFlag(false);
    if (salinity)
        pWS->SetBusyFlag(false);
    group.Calc().AdvanceStage();

    if (!ok || group.Calc().IsAborted())
    {
        WM_ClearWaterTable(group);
        // The salinity written so far came from a table that is gone again.
        pWS->SetMapFlag(MAPFLAG_INVALID, true);
        return false;
    }

    WM_MarkWritten(*pWM);
    if (salinity)
    {
        WM_MarkWritten(*pWS);
        if (pWS->IsEmpty() &&
            ShowQuery("The salinity map is empty.\nDo you want to close this map and free memory?",
                      platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES) == platform::IDYES)
        {
            WM_FreeWhole(*pWS);
            group.Settings().Delete("WM.Wtable.SalinFlag");
        }
    }
    SetMapFlag("AM", MAPFLAG_INVALID, true);
    group.Settings().SetOpFlag("WaterTable", true);
    group.Settings().DelOpsFollowing("WaterTable");
    const float seconds = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    group.Settings().Set("CalcTimers.WM.FloodWtable", VarID_float, &seconds);
    return true;
}

bool WM_ClearWaterTable(CMapGroup& group)
{
    WriteLogStr("Clearing water table");
    CMapWrap* pWM = nullptr;
    if (!group.IsInit() || !GetMap("WM", &pWM) || !pWM || !pWM->IsInitialised())
        return false;
    if (!pWM->SetBusyFlag(true))
        return ReportFailure("CMapGroup::WM_ClearWaterTable", "Water map is busy");
    bool ok = true;
    {
        MapPixels<WMPixel> pixels(*pWM);
        for (int y = 0; ok && y < pWM->GetHeight(); ++y)
            for (int x = 0; x < pWM->GetWidth(); ++x)
            {
                WMPixel px;
                if (!pixels.Get(x, y, px))
                {
                    ok = ReportFailure("CMapGroup::WM_ClearWaterTable", "cannot get water map pixel");
                    break;
                }
                if (px.Type != WATER_TABLE)
                    continue;
                px.Type = WATER_NONE;
                px.WaterBodyID = 0;
                px.Level = kDryLevel;
                if (!pixels.Set(x, y, px))
                {
                    ok = ReportFailure("CMapGroup::WM_ClearWaterTable", "cannot set water map pixel");
                    break;
                }
            }
    }
    pWM->SetBusyFlag(false);
    pWM->SetMapFlag(MAPFLAG_MODIFIED, true);
    SetMapFlag("WS", MAPFLAG_INVALID, true);
    group.Settings().DelOpFlag("WaterTable");
    group.Settings().DelOpsFollowing("WaterTable");
    return ok;
}
