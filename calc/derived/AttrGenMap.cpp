#include "calc/derived/AttrGenMap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/ProjectAccess.h"
#include "base/CmyCriticalSection.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "calc/CalcWrapper.h"
#include "calc/derived/AttrPixel.h"
#include "host/CFileConfigTileFormat.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/MapSettings.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "project/CMapGroup.h"
#include "project/CThreadManager.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
constexpr const char* kTileFunction = "calc.AM.GenTile";
constexpr int kRamTileSize = 512;
constexpr int kSurveyTileSize = 256;
constexpr int32_t kThrottleInterval = 256;

int CeilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// Progress-grid cells may be shared by two tiles whose areas split a block.
CmyCriticalSection& GridLock()
{
    static CmyCriticalSection* const lock = [] {
        auto* p = new CmyCriticalSection;
        p->SetName("calc_AM_GenTile2::GridLock");
        return p;
    }();
    return *lock;
}

void PaintCell(CMapWrap* pGrid, int bx, int by, const colour& c)
{
    if (!pGrid || bx >= pGrid->GetWidth() || by >= pGrid->GetHeight())
        return;
    if (!GridLock().Lock("calc_AM_GenTile2"))
        return;
    (void)pGrid->SetPixel(bx, by, &c);
    GridLock().Unlock("calc_AM_GenTile2");
}

// The display colour of a code, false when it names no land type.
bool CodeColour(const CMapGroup& group, uint16_t code, colour& out)
{
    CClimate* pCli = nullptr;
    CLandType* pLT = nullptr;
    if (!group.GetClimate(code & 0xFF, &pCli) || !pCli || !pCli->GetLandType(code >> 8, &pLT) || !pLT)
        return false;
    out = pLT->DisplayCol;
    return true;
}

// The mosaic tile locks of one tile, released on every path.
class TileLocks
{
public:
    ~TileLocks() { (void)Release(); }

    // Locks the map's area clipped to it; a map in RAM needs none.
    void Take(CMapWrap* pMap, int x1, int x2, int y1, int y2, const char* what)
    {
        if (!pMap || !pMap->IsInitialised() || !pMap->IsMosaic())
            return;
        x1 = std::clamp(x1, 0, pMap->GetWidth() - 1);
        x2 = std::clamp(x2, 0, pMap->GetWidth() - 1);
        y1 = std::clamp(y1, 0, pMap->GetHeight() - 1);
        y2 = std::clamp(y2, 0, pMap->GetHeight() - 1);
        if (!pMap->SetMosaicLockArea(x1, x2, y1, y2, true))
        {
            ReportError(FormatStr("calc_AM_GenTile2 error:\r\n - cannot lock %s tile", what));
            m_Failed = true;
            return;
        }
        m_Held.push_back({pMap, x1, x2, y1, y2, what});
    }
    bool Failed() const { return m_Failed; }

    bool Release()
    {
        bool ok = true;
        for (const Held& h : m_Held)
            if (!h.Map->SetMosaicLockArea(h.x1, h.x2, h.y1, h.y2, false))
            {
                ReportError(FormatStr("calc_AM_GenTile2 error:\r\n - cannot unlock %s tile", h.What));
                ok = false;
            }
        m_Held.clear();
        return ok;
    }

private:
    struct Held
    {
        CMapWrap* Map;
        int x1, x2, y1, y2;
        const char* What;
    };
    std::vector<Held> m_Held;
    bool m_Failed = false;
};

bool WalkBlocks(const AMTile& t)
{
    CMapGroup& group = *t.pGroup;
    const int r = std::max(t.AMinHF, 1);
    const int nx = t.pAM->GetWidth();
    const int ny = t.pAM->GetHeight();
    const int bs = std::max(t.BlockSize, 1);
    const int sample = std::max(bs / 2, 1);
    std::atomic_ref<uint64_t> progress(*t.pProgCnt);
    std::atomic_ref<uint64_t> progressMax(*t.pProgMax);
    std::atomic_ref<int32_t> sleepCount(*t.pSleepCnt);
    const int32_t sleepInterval = *t.pSleepMax;
    // The climates, land types and map buffers are resolved once per tile.
    CAMPixelSource source;
    const bool bound = r < 2 ? source.Bind(t.pDM, t.pHF, t.pWM, t.pWS, nullptr, "calc_AM_GenPixel error:\r\n - ")
                             : source.Bind(t.pDM, t.pHF, t.pWM, t.pWS, t.pMaskAM, "calc_AM_GenPixelEx error:\r\n - ");
    for (int by = t.y1 / bs; by <= t.y2 / bs; ++by)
        for (int bx = t.x1 / bs; bx <= t.x2 / bs; ++bx)
        {
            const uint64_t old = progress.fetch_add(1);
            if (!group.SetCalcProgress(old, progressMax.load()))
                return false;
            PaintCell(t.pProgMap, bx, by, colour{255, 0, 0});
            uint64_t sum[3] = {};
            uint64_t samples = 0;
            const int xa = std::max(bx * bs, t.x1);
            const int xb = std::min({bx * bs + bs - 1, t.x2, nx - 1});
            const int ya = std::max(by * bs, t.y1);
            const int yb = std::min({by * bs + bs - 1, t.y2, ny - 1});
            for (int y = ya; y <= yb; ++y)
                for (int x = xa; x <= xb; ++x)
                {
                    const int32_t sleepMs = group.ThrottleSleep.load(std::memory_order_relaxed);
                    if (sleepMs != 0)
                    {
                        const int32_t before = sleepCount.fetch_add(1);
                        if (before >= group.ThrottleStep.load(std::memory_order_relaxed) * sleepInterval)
                        {
                            platform::Sleep(static_cast<uint32_t>(std::max(sleepMs, 0)));
                            sleepCount.store(0);
                        }
                    }
                    const bool aborted = group.IsAborted();
                    uint16_t code = 0;
                    if (r < 2)
                    {
                        if (!bound || !source.GenPixel(x, y, &code))
                        {
                            ReportError("calc_AM_GenTile2 error\r\n - couldn't calculate attributes-map pixel");
                            return false;
                        }
                    }
                    else if (!bound || !source.GenPixelEx(x, y, r, 1, &code, true))
                    {
                        ReportError("calc_AM_GenTile2 error\r\n - couldn't calculate high-res attributes-map pixel");
                        return false;
                    }
                    if (!t.pAM->SetPixel(x, y, &code))
                    {
                        ReportError(FormatStr("calc_AM_GenTile2 error\r\n - cannot set AMpxl x%dy%d", x, y));
                        return false;
                    }
                    colour c{};
                    if (x % sample == 0 && y % sample == 0 && CodeColour(group, code, c))
                    {
                        sum[0] += c.r;
                        sum[1] += c.g;
                        sum[2] += c.b;
                        ++samples;
                    }
                    if (aborted)
                        return false;
                }
            if (samples > 0)
                PaintCell(t.pProgMap, bx, by,
                          colour{static_cast<uint8_t>(sum[0] / samples), static_cast<uint8_t>(sum[1] / samples),
                                 static_cast<uint8_t>(sum[2] / samples)});
        }
    return true;
}

// --- The generator --------------------------------------------------------------------

bool Fail(const char* reason)
{
    return ReportFailureHeaded("calc_AM_GenMap error", reason);
}

bool FailTiles(const char* reason)
{
    return ReportFailureHeaded("calc_AM_GenMap2 error", reason);
}

// The counters shared by the tiles of a run; their addresses go into the
// tile info lists.
struct RunCounters
{
    uint64_t ProgCnt = 0;
    uint64_t ProgMax = 0;
    int32_t SleepCnt = 0;
    int32_t SleepMax = kThrottleInterval;
};

struct PassMaps
{
    CMapWrap* pAM = nullptr;
    CMapWrap* pDM = nullptr;
    CMapWrap* pHF = nullptr;
    CMapWrap* pWM = nullptr;
    CMapWrap* pWS = nullptr;
    CMapWrap* pMask = nullptr;
};

struct TileArea
{
    int x1, x2, y1, y2;
};

bool AttachMap(CVarList& list, const char* path, CMapWrap* pMap)
{
    if (!pMap)
        return true;
    CVar* pVar = nullptr;
    return list.CreateEx(VarID_map, path, &pVar) && pVar && pVar->AttachData(pMap, true, false);
}

bool SetPointer(CVarList& list, const char* path, void* p)
{
    return list.AddValue(VarID_voidptr, path, &p);
}

bool SetInt(CVarList& list, const char* path, int32_t v)
{
    return list.AddValue(VarID_int, path, &v);
}

// Builds the tile info lists of one pass and runs them.
bool RunPass(const PassMaps& maps, const std::vector<TileArea>& areas, int amInHF, int blockSize,
             RunCounters& counters, CMapWrap* pGrid)
{
    IQelFunc* pTileFn = FN_GetQelFunc(kTileFunction);
    if (!pTileFn)
        return FailTiles("Cannot retrieve tile function)");
    CVar tiles;
    if (!tiles.Create(VarID_varlist, "TileList") || !tiles.GetList())
        return FailTiles("Cannot create tile info (list)");
    for (const TileArea& a : areas)
    {
        CVar* pItem = nullptr;
        if (!tiles.GetList()->Create(VarID_varlist, nullptr, &pItem) || !pItem || !pItem->GetList())
            return FailTiles("Cannot create tile info (list)");
        CVarList& l = *pItem->GetList();
        if (!AttachMap(l, "maps.pAM", maps.pAM) || !AttachMap(l, "maps.pHF", maps.pHF) ||
            !AttachMap(l, "maps.pDM", maps.pDM) || !AttachMap(l, "maps.pWM", maps.pWM) ||
            !AttachMap(l, "maps.pWS", maps.pWS) || !AttachMap(l, "maps.pMaskAM", maps.pMask) ||
            !AttachMap(l, "prog.hProgMap", pGrid))
            return false;
        if (!SetInt(l, "area.x1", a.x1) || !SetInt(l, "area.x2", a.x2) || !SetInt(l, "area.y1", a.y1) ||
            !SetInt(l, "area.y2", a.y2) || !SetInt(l, "params.AM_in_HF", amInHF) ||
            !SetInt(l, "params.BlockSize", blockSize) || !SetPointer(l, "prog.pProgCnt64", &counters.ProgCnt) ||
            !SetPointer(l, "prog.pProgMax64", &counters.ProgMax) ||
            !SetPointer(l, "prog.pSleepCnt32", &counters.SleepCnt) ||
            !SetPointer(l, "prog.pSleepMax32", &counters.SleepMax) || !SetInt(l, "TileStateFlag", 0))
            return FailTiles("Cannot create tile info (list)");
    }
    if (!threadman_RunTiles(pTileFn, tiles.GetList()))
        return FailTiles("call to calcman failed");
    return true;
}

// Tiles of size ts over an nx x ny map, row by row from the top, or from the
// last tile backwards.
std::vector<TileArea> Tiles(int nx, int ny, int ts, bool reversed)
{
    std::vector<TileArea> areas;
    for (int ty = 0; ty < CeilDiv(ny, ts); ++ty)
        for (int tx = 0; tx < CeilDiv(nx, ts); ++tx)
            areas.push_back({tx * ts, std::min(tx * ts + ts - 1, nx - 1), ty * ts, std::min(ty * ts + ts - 1, ny - 1)});
    if (reversed)
        std::reverse(areas.begin(), areas.end());
    return areas;
}

uint64_t BlocksVisited(const std::vector<TileArea>& areas, int bs)
{
    uint64_t n = 0;
    for (const TileArea& a : areas)
        n += static_cast<uint64_t>(a.x2 / bs - a.x1 / bs + 1) * static_cast<uint64_t>(a.y2 / bs - a.y1 / bs + 1);
    return n;
}

// The survey map at height-field size: a file mosaic in the session's
// temporary folder when the height field is a mosaic, else in RAM.
bool InitSurvey(CMapWrap& survey, CMapWrap& hf, std::string& folder)
{
    const float scale = hf.GetHorizScale();
    if (!hf.IsMosaic())
    {
        if (survey.InitMap(hf.GetWidth(), hf.GetHeight(), MAPTYPE_AM, scale, hf.GetWrapFlag()))
            return true;
        return Fail("cannot initialise low-res AM");
    }
    CVar* pFormatVar = GetActiveFormat("AM", MAPTYPE_AM);
    if (!pFormatVar)
        return Fail("Cannot get active format");
    const CFileConfig* pCfg = FileConfigOf(pFormatVar);
    if (!pCfg)
        return Fail("Cannot retrieve config variable");
    if (!(pCfg->Flags & FILECFG_MOSAIC))
    {
        ShowNotification(FormatStr("The file format '%s' is not supported for mosaic maps.\r\nPlease select a different "
                                   "file format.",
                                   pCfg->FileExt.c_str()),
                         platform::MB_ICONINFORMATION);
        return false;
    }
    folder = Join(Join(maps_GetSessionTempDir(), "AM"), "Survey");
    std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(pFormatVar);
    if (format && survey.InitMosaic(hf.GetWidth(), hf.GetHeight(), hf.GetMosaicTileSize(), MAPTYPE_AM, "TempAM",
                                    Join(folder, "TempAM"), format.get(), scale, hf.GetWrapFlag(), true))
        return true;
    return Fail("Cannot initialise TempAM mosaic");
}

// The busy flags of the run, released on every path.
class BusyFlags
{
public:
    ~BusyFlags() { Release(); }
    bool Take(CMapWrap* pMap, const char* log, const char* reason)
    {
        if (!pMap)
            return true;
        WriteLogStr(log);
        if (!pMap->SetBusyFlag(true))
            return Fail(reason);
        m_Held.push_back(pMap);
        return true;
    }
    void Release()
    {
        for (CMapWrap* pMap : m_Held)
            pMap->SetBusyFlag(false);
        m_Held.clear();
    }

private:
    std::vector<CMapWrap*> m_Held;
};

void MarkDependantsStale(CMapGroup& group)
{
    group.SetOpFlag("GenAM", true);
    group.DelOpsFollowing("GenAM");
    CMapWrap* pTX = nullptr;
    if (GetMap("TX", &pTX) && pTX)
        pTX->SetMapFlag(MAPFLAG_INVALID, true);
    CVarList& settings = group.GetSettings();
    CVar* pAlpha = nullptr;
    if (settings.GetItemA("Alpha", &pAlpha) && pAlpha && pAlpha->GetList())
    {
        const bool dirty = true;
        (void)group.SetGroupSetting("Alpha.TypeListIsDirty", VarID_bool, &dirty);
    }
    CVar* pImages = nullptr;
    if (settings.GetItemA("Alpha.Images", &pImages) && pImages && pImages->GetList())
    {
        const CVarList& images = *pImages->GetList();
        for (int i = 0; i < images.nItems(); ++i)
        {
            std::string name;
            CMapWrap* pMap = nullptr;
            if (images.GetItemNameI(i, name) && GetMap(name.c_str(), &pMap) && pMap)
                pMap->SetMapFlag(MAPFLAG_INVALID, true);
        }
    }
}
} // namespace

AMTilePlan calc_AM_PlanTiles(int nx, int ny, int mosaicTileSize)
{
    AMTilePlan plan;
    plan.TileSize = mosaicTileSize > 0 ? mosaicTileSize : kRamTileSize;
    int bs = std::max(std::max(nx, ny) / 64, 1);
    while (bs > plan.TileSize)
        bs /= 2;
    plan.BlockSize = std::max(bs, 1);
    plan.TilesX = CeilDiv(std::max(nx, 0), plan.TileSize);
    plan.TilesY = CeilDiv(std::max(ny, 0), plan.TileSize);
    plan.GridX = CeilDiv(std::max(nx, 0), plan.BlockSize);
    plan.GridY = CeilDiv(std::max(ny, 0), plan.BlockSize);
    return plan;
}

int calc_AM_SurveyBlockSize(int blockSize, int amInHF)
{
    const int bs = amInHF > 0 ? blockSize / amInHF : blockSize;
    return bs > 0 ? bs : 1;
}

bool calc_AM_GenTile2(const AMTile& t)
{
    if (!t.pAM || !t.pHF || !t.pGroup || !t.pProgCnt || !t.pProgMax || !t.pSleepCnt || !t.pSleepMax)
    {
        ReportError("calc_AM_GenTile2 error:\r\n - invalid arguments");
        return false;
    }
    const int r = std::max(t.AMinHF, 1);
    TileLocks locks;
    locks.Take(t.pAM, t.x1, t.x2, t.y1, t.y2, "AM");
    const int hx1 = t.x1 / r - 2;
    const int hx2 = t.x2 / r + 2;
    const int hy1 = t.y1 / r - 2;
    const int hy2 = t.y2 / r + 2;
    locks.Take(t.pHF, hx1, hx2, hy1, hy2, "HF");
    locks.Take(t.pWM, hx1, hx2, hy1, hy2, "WM");
    locks.Take(t.pWS, hx1, hx2, hy1, hy2, "WS");
    if (t.pMaskAM && t.pMaskAM->IsInitialised())
    {
        const int q = std::max(t.pAM->GetWidth() / t.pMaskAM->GetWidth(), 1);
        locks.Take(t.pMaskAM, t.x1 / q - 2, t.x2 / q + 2, t.y1 / q - 2, t.y2 / q + 2, "MaskAM");
    }
    bool ok = !locks.Failed() && WalkBlocks(t);
    ok = locks.Release() && ok;
    return ok;
}

bool calc_AM_GenMap()
{
    WriteLogStr("Calculating attributes map");
    const uint64_t startMs = platform::GetTickCount64();
    CMapGroup* pGroup = nullptr;
    if (!GetMapGroup(&pGroup) || !pGroup)
        return Fail("cannot get group handle");
    CMapGroup& group = *pGroup;
    PassMaps maps;
    if (!GetMap("DM", &maps.pDM))
        return Fail("cannot get design map handle");
    if (!GetMap("HF", &maps.pHF) || !maps.pHF)
        return Fail("cannot get heightfield handle");
    if (!maps.pHF->IsInitialised())
        return Fail("heightfield is not initialised");
    if (!GetMap("AM", &maps.pAM) || !maps.pAM)
        return Fail("cannot get attributes map handle");
    if (!GetMap("WM", &maps.pWM))
        return Fail("cannot get water map handle");
    if (!GetMap("WS", &maps.pWS))
        return Fail("cannot get salinity map handle");
    if (maps.pDM && !maps.pDM->IsInitialised())
        maps.pDM = nullptr;
    if (maps.pHF->GetMapFlag(MAPFLAG_INVALID))
    {
        // A box from the calculation thread goes through the notification
        // interface, which hands it to the user-interface thread.
        ShowNotification("Heightfield data has been invalidated\r\nPlease re-calculate map before proceeding",
                         platform::MB_ICONWARNING);
        return false;
    }
    if (maps.pAM->IsInitialised())
        (void)maps.pAM->FreeMap(true);
    if (!group.AutoInitAM() || !maps.pAM->IsInitialised())
        return Fail("cannot initialise map");

    BusyFlags busy;
    if (!busy.Take(maps.pDM, "Checking DM", "Design map is busy") ||
        !busy.Take(maps.pHF, "Checking HF", "Heightfield is busy") ||
        !busy.Take(maps.pAM, "Checking AM", "Attributes map is busy"))
        return false;
    if (maps.pWM && !maps.pWM->IsInitialised())
        maps.pWM = nullptr;
    if (!busy.Take(maps.pWM, "Checking WM", "Water map is busy"))
        return false;
    if (maps.pWS && !maps.pWS->IsInitialised())
        maps.pWS = nullptr;
    if (!busy.Take(maps.pWS, "Checking WS", "Salinity map is busy"))
        return false;

    // Workers only read the land types: reversed altitude pairs are put in
    // order here, once, before any of them starts.
    calc_AM_OrderAltitudeLimits(group);

    const int nx = maps.pAM->GetWidth();
    const int ny = maps.pAM->GetHeight();
    WriteLogStr("Calculating block size");
    const AMTilePlan plan = calc_AM_PlanTiles(nx, ny, maps.pAM->IsMosaic() ? maps.pAM->GetMosaicTileSize() : 0);
    WriteLogStr("Creating progress display");
    CMapWrap* pGrid = group.ProgMapInit2(plan.GridX, plan.GridY, MAPTYPE_RGB, false);
    if (!pGrid)
        return Fail("cannot create progress map");

    int32_t amInHF = 1;
    if (!group.GetGroupSetting("AM.AM_in_HF", VarID_int, &amInHF))
        amInHF = 1;
    RunCounters counters;
    bool ok = true;
    CMapWrap survey;
    std::string surveyFolder;
    if (amInHF > 1)
    {
        WriteLogStr("Creating survey AM");
        group.StartCalcProgressGrid("Surveying land types", 0, true, false);
        group.AddCalcStage("Generate AM survey");
        if (!InitSurvey(survey, *maps.pHF, surveyFolder))
        {
            group.HideCalcProgress();
            return Fail("cannot create TempAM map");
        }
        PassMaps surveyMaps = maps;
        surveyMaps.pAM = &survey;
        surveyMaps.pMask = nullptr;
        const int surveyBS = calc_AM_SurveyBlockSize(plan.BlockSize, amInHF);
        const int ts = survey.IsMosaic() ? survey.GetMosaicTileSize() : kSurveyTileSize;
        const std::vector<TileArea> areas = Tiles(survey.GetWidth(), survey.GetHeight(), ts, true);
        // The count reaches the number of survey blocks the tiles visit.
        counters.ProgCnt = 0;
        counters.ProgMax = BlocksVisited(areas, surveyBS);
        ok = RunPass(surveyMaps, areas, 1, surveyBS, counters, pGrid) && ok;
        group.AdvanceCalcStage();
        (void)group.ResetProgressWindow();
        for (int y = 0; y < pGrid->GetHeight(); ++y)
            for (int x = 0; x < pGrid->GetWidth(); ++x)
            {
                colour c{};
                if (pGrid->GetPixel(x, y, &c))
                {
                    c = colour{static_cast<uint8_t>(c.r >> 1), static_cast<uint8_t>(c.g >> 1),
                               static_cast<uint8_t>(c.b >> 1)};
                    (void)pGrid->SetPixel(x, y, &c);
                }
            }
        WriteLogStr("Completed survey AM");
    }

    counters.ProgCnt = 0;
    counters.ProgMax = static_cast<uint64_t>(plan.GridX) * static_cast<uint64_t>(plan.GridY);
    if (amInHF <= 1)
        group.StartCalcProgressGrid("Calculating land types", 0, true, false);
    group.SetCalcTitle("Calculating land types");
    group.AddCalcStage("Generate attributes map");
    maps.pMask = &survey;
    ok = RunPass(maps, Tiles(nx, ny, plan.TileSize, false), std::max(amInHF, 1), plan.BlockSize, counters,
                 pGrid) &&
         ok;

    busy.Release();
    group.HideCalcProgress();
    group.AdvanceCalcStage();
    const auto dropSurvey = [&] {
        (void)survey.FreeMap(true);
        if (!surveyFolder.empty())
        {
            std::error_code ec;
            std::filesystem::remove_all(surveyFolder, ec);
        }
    };
    if (!ok)
    {
        (void)maps.pAM->FreeMap(true);
        dropSurvey();
        return false;
    }
    MarkDependantsStale(group);
    maps.pAM->SetMapFlag(MAPFLAG_READY, true);
    maps.pAM->SetMapFlag(MAPFLAG_INVALID, false);
    maps.pAM->SetMapFlag(MAPFLAG_MODIFIED, true);
    const float seconds = static_cast<float>(platform::GetTickCount64() - startMs) / 1000.0f;
    (void)group.SetGroupSetting("CalcTimers.AM.GenMap", VarID_float, &seconds);
    dropSurvey();
    return true;
}

// --- Registered names ----------------------------------------------------------------

bool qelfunc_calc_AM_GenMap(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.AM.GenMap", pRval, pArgs, [](CalcArgs&) { return calc_AM_GenMap(); });
}

bool qelfunc_calc_AM_GenTile(CVar* pRval, CVar* pArgs)
{
    const auto fail = [](const std::string& reason) {
        return ReportFailureHeaded("qelfunc_calc_AM_GenTile error", reason);
    };
    if (!pArgs)
        return fail("invalid arg list handle");
    const CVarList* pList = pArgs->GetList();
    if (!pList)
        return fail("cannot retrieve arg list");
    const auto map = [&](const char* path) -> CMapWrap* {
        void* p = nullptr;
        return pList->GetItemDataA(path, VarID_map, &p) ? static_cast<CMapWrap*>(p) : nullptr;
    };
    AMTile t;
    t.pAM = map("maps.pAM");
    if (!t.pAM)
        return fail("cannot retrieve attributes map");
    t.pHF = map("maps.pHF");
    if (!t.pHF)
        return fail("cannot retrieve heightfield");
    t.pDM = map("maps.pDM");
    t.pWM = map("maps.pWM");
    t.pWS = map("maps.pWS");
    t.pMaskAM = map("maps.pMaskAM");
    int32_t* const ints[] = {&t.x1, &t.x2, &t.y1, &t.y2};
    const char* const names[] = {"area.x1", "area.x2", "area.y1", "area.y2"};
    for (int i = 0; i < 4; ++i)
        if (!pList->GetItemValueA(names[i], VarID_int, ints[i]))
            return fail(std::string("cannot retrieve ") + names[i]);
    if (t.x2 < t.x1)
        return fail("invalid x1/x2 coords");
    if (t.y2 < t.y1)
        return fail("invalid y1/y2 coords");
    if (!pList->GetItemValueA("params.AM_in_HF", VarID_int, &t.AMinHF))
        return fail("cannot retrieve params.AM_in_HF");
    if (!pList->GetItemValueA("params.BlockSize", VarID_int, &t.BlockSize))
        return fail("cannot retrieve params.BlockSize");
    // The shared counters and the project's throttle and abort state are
    // part of every tile; a call without them is refused.
    void* pointers[4] = {};
    const char* const progNames[] = {"prog.pProgCnt64", "prog.pProgMax64", "prog.pSleepCnt32", "prog.pSleepMax32"};
    for (int i = 0; i < 4; ++i)
        if (!pList->GetItemValueA(progNames[i], VarID_voidptr, &pointers[i]) || !pointers[i])
            return fail(std::string("cannot retrieve ") + progNames[i]);
    t.pProgCnt = static_cast<uint64_t*>(pointers[0]);
    t.pProgMax = static_cast<uint64_t*>(pointers[1]);
    t.pSleepCnt = static_cast<int32_t*>(pointers[2]);
    t.pSleepMax = static_cast<int32_t*>(pointers[3]);
    t.pProgMap = map("prog.hProgMap");
    if (!GetMapGroup(&t.pGroup) || !t.pGroup)
        return fail("cannot get group handle");
    const bool ok = calc_AM_GenTile2(t);
    if (pRval)
        (void)pRval->SetValue2(VarID_bool, &ok);
    return ok;
}

namespace
{
const CalcFnRow kRows[] = {
    {"calc.AM.GenPixel2", qelfunc_calc_AM_GenPixel2, "qelfunc_calc_AM_GetPixel2"},
    {"calc.AM.GenMap", qelfunc_calc_AM_GenMap, "qelfunc_calc_AM_GenMap", CalcForm::NoArgs},
    {"calc.AM.GenTile", qelfunc_calc_AM_GenTile, "qelfunc_calc_AM_GenTile"},
};
} // namespace

std::span<const CalcFnRow> Calc_AttributesRows()
{
    return kRows;
}
