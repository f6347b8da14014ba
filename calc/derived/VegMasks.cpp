/*
 * Computes a byte mask for each vegetation type in the project's list and registers the
 * calculation as a host function. calc_VM_GenMasks checks maps and settings, cleans the list,
 * creates the mask mosaics and fills one weight table per type; only then does MaskRun walk the
 * attributes map, one job per tile. The tables are only read during the walk, and each job writes
 * just the mask pixels of its own tile. Masks are flagged ready and flushed after the whole walk
 * has succeeded.
 */
#include "calc/derived/VegMasks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaskRange.h"
#include "app/CVegType.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "calc/CalcTileJob.h"
#include "calc/CalcCallProject.h"
#include "calc/CalcWrapper.h"
#include "calc/MapChecks.h"
#include "calc/LandTypeWeights.h"
#include "calc/derived/TileRows.h"
#include "calc/derived/MapAreaLock.h"
#include "calc/derived/MaskRows.h"
#include "calc/water/WaterPixels.h"
#include "host/CFileConfigTileFormat.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"
#include "maps/MapSettings.h"
#include "maps/MapsShell.h"
#include "maps/ProjectMapList.h"
#include "maps/SafeNames.h"
#include "platform/MessageBox.h"
#include "project/model/CMapGroup.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
constexpr const char* kFn = "calc_VM_GenMasks";
constexpr const char* kWrapper = "qelfunc_calc_VM_GenMasks";
// Tile edge used when the attributes map is not a mosaic, both for the jobs and for the mask
// mosaics.
constexpr int kRamTile = 512;
constexpr const char* kInvalidHF =
    "Heightfield data has been invalidated.\r\nPlease re-calculate map before proceeding.";

bool Fail(const char* reason)
{
    return ReportFailure(kFn, reason);
}

// Fills the table from the type's land-type entries; false after reporting
// each entry that could not be read or applied (the others still apply).
bool FillWeights(CMapGroup& group, const CVegType& type, std::vector<float>& weights)
{
    return calc_FillLandTypeWeights(group, type.GetLandTypeParams(), "veg's type list", &Fail, weights);
}

// One listed type with the map that receives its mask. Type and Map are borrowed pointers; nothing
// here frees them.
struct Mask
{
    CVegType* Type = nullptr;
    CMapWrap* Map = nullptr;
    // Indexed directly by attributes code, climate index plus 256 times land-type index: climate 3
    // on land type 2 reads entry 515. The lookup has no bounds check, so the table must cover
    // every code the map can hold.
    std::vector<float> Weights;
};

// One run of the masks over the attributes map.
class MaskRun : CMaskRunState
{
  public:
    // Keeps references to the maps and to the list of masks, so these must outlive the run and the
    // list must not change during it.
    MaskRun(CMapGroup& group, CMapWrap& hf, CMapWrap& am, CMapWrap& wm, CMapWrap* ws, int ratio,
            std::vector<Mask>& masks)
        : CMaskRunState(&Fail), m_Group(group), m_HF(hf), m_AM(am), m_WM(wm), m_WS(ws), m_D(ratio),
          m_Masks(masks)
    {
        m_Tile = am.IsMosaic() && am.GetMosaicTileSize() > 0 ? am.GetMosaicTileSize() : kRamTile;
        // Rounded up so that a partial tile at the edge gets its job: width 1300 with tiles of 512
        // gives 3 columns, the last one 276 pixels wide.
        m_TilesX = (am.GetWidth() + m_Tile - 1) / m_Tile;
        m_TilesY = (am.GetHeight() + m_Tile - 1) / m_Tile;
        m_Total = static_cast<uint64_t>(am.GetPixelCount());
        // The row path uses the same x and y in every map, so the sizes must agree as well as the
        // ratio. A missing salinity map counts as agreeing and does not force the slower path.
        const auto same = [&](const CMapWrap* p)
        { return !p || (p->GetWidth() == am.GetWidth() && p->GetHeight() == am.GetHeight()); };
        // At the height field's own resolution the rows are read straight.
        m_Rows = m_D == 1 && same(&hf) && same(&wm) && same(ws);
    }

    bool Run()
    {
        return calc_RunTileJobs(m_TilesX * m_TilesY, [this](int n) { return RunTile(n); }) &&
               !m_Failed.load();
    }

  private:
    // One job, run beside others on worker threads. It reads the inputs of a row once and then
    // writes that row of every mask, so more types cost no more reading. Its buffers, locks and
    // readers are local; failure and progress go through the shared base class.
    bool RunTile(int n)
    {
        const int tx = n % m_TilesX;
        const int ty = n / m_TilesX;
        // Both ends are inclusive, in the order x1, x2, y1, y2. At width 1300 and tiles of 512,
        // column 2 covers x from 1024 to 1299.
        const TileArea a{tx * m_Tile, std::min(m_AM.GetWidth(), (tx + 1) * m_Tile) - 1, ty * m_Tile,
                         std::min(m_AM.GetHeight(), (ty + 1) * m_Tile) - 1};
        const CMapAreaLock amLock(m_AM, a);
        if (!amLock.Ok())
            return Stop("cannot get AM pixel");
        CMaskWriters writers;
        // Added in the order of m_Masks, since the row loop pairs writers[k] with m_Masks[k].
        for (Mask& m : m_Masks)
            if (!writers.Add(m.Map, a))
                return Stop("cannot get veg mask");
        // The height field one pixel around the tile, for the slopes.
        const TileArea around = calc_TileAreaIn(a, 1, m_Rows ? 1 : 0, m_HF);
        // Filled only on the row path; ReadPixels goes through the pixel services without these
        // locks. They are held until the job returns, because the row readers point into the
        // locked tiles.
        std::unique_ptr<CMapAreaLock> hfLock, wmLock, wsLock;
        if (m_Rows)
        {
            hfLock = std::make_unique<CMapAreaLock>(m_HF, around);
            wmLock = std::make_unique<CMapAreaLock>(m_WM, a);
            if (m_WS)
                wsLock = std::make_unique<CMapAreaLock>(*m_WS, a);
            if (!hfLock->Ok())
                return Stop("cannot get altitude");
            if (!wmLock->Ok())
                return Stop("cannot get water pixel");
            if (wsLock && !wsLock->Ok())
                return Stop("cannot get salinity pixel");
        }
        CTileRowReader amRows(&m_AM, a);
        CTileRowReader hfRows(&m_HF, around);
        CTileRowReader wmRows(&m_WM, a);
        std::unique_ptr<CTileRowReader> wsRows = m_WS ? std::make_unique<CTileRowReader>(m_WS, a) : nullptr;
        const int count = a.x2 - a.x1 + 1;
        // Declared outside the row loop, so that their memory is reused from row to row.
        MaskRowInputs in;
        in.Resize(static_cast<size_t>(count));
        std::vector<float> hUp, hMid, hDown;
        for (int y = a.y1; y <= a.y2; ++y)
        {
            // Another job may have failed meanwhile; checking once a row ends this one early
            // without a report of its own.
            if (m_Failed.load())
                return false;
            const uint8_t* am = amRows.Row(y, a.x1, a.x2);
            if (!am)
                return Stop("cannot get AM pixel");
            // Attributes pixels are two bytes each. They are copied with memcpy because a byte row
            // need not be aligned for a wider read.
            for (int i = 0; i < count; ++i)
                std::memcpy(&in.Code[static_cast<size_t>(i)], am + 2 * static_cast<size_t>(i), 2);
            const bool read = m_Rows
                                  ? ReadRows(y, a, around, hfRows, wmRows, wsRows.get(), in, hUp, hMid, hDown)
                                  : ReadPixels(y, a, in);
            // ReadRows and ReadPixels have already reported the reason, so none is passed on here.
            if (!read)
                return Stop(nullptr);
            for (size_t k = 0; k < m_Masks.size(); ++k)
            {
                const Mask& m = m_Masks[k];
                uint8_t* out = writers[k].Row(y, a.x1, a.x2);
                const CVegType& t = *m.Type;
                // Table x altitude x slope x water x salinity, one factor a
                // pass, so that each pass is one simple loop.
                float* w = in.Weight.data();
                for (int i = 0; i < count; ++i)
                    w[i] = m.Weights[in.Code[static_cast<size_t>(i)]];
                // These multiply into w in place, so the table weights must be loaded first. A
                // factor of 0 makes the pixel 0 whatever the others are.
                calc_MulRangeWeights(t.AltRange, in.A.data(), w, count);
                calc_MulRangeWeights(t.GradRange, in.G.data(), w, count);
                calc_MulRangeWeights(t.WtableRange, in.W.data(), w, count);
                calc_MulRangeWeights(t.SalinRange, in.S.data(), w, count);
                // The cast truncates, so a weight of 0.5 gives 127 (from 127.5) and 0.999 gives
                // 254; the clamp holds products above 1 at 255 and negative ones at 0.
                for (int i = 0; i < count; ++i)
                    out[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(w[i] * 255.0), 0, 255));
                // Must come before this writer's next Row, which would drop a row still waiting in
                // its buffer.
                if (!writers[k].Commit())
                    return Stop("cannot set mask pixel");
            }
            // Counted once a row, after all masks have it, so a user's abort takes effect at a
            // row's end and the rows written so far remain.
            if (!CountDone(m_Group, count))
                return Stop("User aborted calculation");
        }
        return true;
    }

    // The inputs of row y at the height field's resolution, from the rows of
    // the maps; the slopes as the pixel services give them (the mean of the
    // one-sided differences), through them at the map's edges.
    bool ReadRows(int y, const TileArea& a, const TileArea& around, CTileRowReader& hfRows,
                  CTileRowReader& wmRows, CTileRowReader* wsRows, MaskRowInputs& in, std::vector<float>& hUp,
                  std::vector<float>& hMid, std::vector<float>& hDown)
    {
        // The callee returns null on success, else the text of what went wrong.
        if (const char* why =
                calc_ReadMaskRow(m_HF, hfRows, &wmRows, wsRows, y, a, around, in, hUp, hMid, hDown))
            return Fail(why);
        return true;
    }

    // The inputs of row y through the pixel services: at the height field's
    // pixels when the resolutions agree, else interpolated at (x / D, y / D).
    bool ReadPixels(int y, const TileArea& a, MaskRowInputs& in)
    {
        const int count = a.x2 - a.x1 + 1;
        for (int i = 0; i < count; ++i)
        {
            // Divided as doubles to keep the fraction: with a ratio of 4, attributes pixel 10 lies
            // at 2.5, halfway between height-field pixels 2 and 3. With a ratio of 1 the positions
            // are whole and nothing is interpolated.
            const double fx = static_cast<double>(a.x1 + i) / m_D;
            const double fy = static_cast<double>(y) / m_D;
            if (const char* why =
                    calc_ReadMaskSample(m_HF, &m_WM, m_WS, fx, fy, m_D != 1, in, static_cast<size_t>(i)))
                return Fail(why);
        }
        return true;
    }

    CMapGroup& m_Group;
    CMapWrap& m_HF;
    CMapWrap& m_AM;
    CMapWrap& m_WM;
    // Null when there is no salinity map.
    CMapWrap* m_WS;
    // Attributes pixels per height-field pixel; at least 1, which calc_VM_GenMasks checks, as
    // ReadPixels divides by it.
    int m_D;
    std::vector<Mask>& m_Masks;
    int m_Tile = kRamTile;
    int m_TilesX = 0;
    int m_TilesY = 0;
    bool m_Rows = false;
};

// The tile format of the masks: the byte maps' "bmp" where it can hold
// mosaics, else the byte maps' default tile format.
std::shared_ptr<CMosaicTileFormat> MaskFormat()
{
    // A format that cannot be made from the variable also falls through to the default. The
    // default may be null too, so the caller checks the result.
    if (CVar* pVar = GetFormatByExt(nullptr, MAPTYPE_BYTE, "bmp"))
        if (auto format = CFileConfigTileFormat::FromVar(pVar);
            format && (format->GetFlags() & FILECFG_MOSAIC))
            return format;
    return MapsShell().DefaultTileFormat("VM", MAPTYPE_BYTE);
}

// Step 4: drops the items naming a type the application does not hold.
void CleanTypeList(CVarList& list, bool& ok)
{
    // The index advances only past items that stay, since a deletion moves the next item into the
    // same place: with A, X, B and X unknown, deleting item 1 leaves B at 1, still to be looked
    // at.
    for (int i = 0; i < list.nItems();)
    {
        std::string name;
        if (!list.GetItemNameI(i, name))
        {
            // An unreadable name ends the cleaning and fails the run; items dropped before it stay
            // dropped.
            ok = Fail("cannot get vegetation name");
            return;
        }
        if (FindVegType(name.c_str()) < 0)
        {
            // The result is ignored on purpose: an unknown type is reported, but does not fail the
            // run.
            Fail(FormatStr("vegetation '%s' cannot be found in app veg list; removing from project list",
                           name.c_str())
                     .c_str());
            list.DeleteItemI(i);
            continue;
        }
        ++i;
    }
}
} // namespace

bool calc_VM_TypeWeights(CMapGroup& group, const std::string& typeName, std::vector<float>& weights)
{
    CVegType* pType = nullptr;
    if (!GetVegTypeByName(typeName.c_str(), &pType) || !pType)
        return Fail("cannot get vegetation type from app");
    return FillWeights(group, *pType, weights);
}

// The input maps and the ratio are checked before anything is changed, the list is cleaned next,
// and only then are masks of an earlier run freed. A missing map or a bad ratio therefore leaves
// those masks in place.
bool calc_VM_GenMasks(CMapGroup* pGroup)
{
    WriteLogStr("Calculating vegetation map");
    if (!pGroup)
        return Fail("cannot get group handle");
    CMapWrap* pHF = nullptr;
    CMapWrap* pAM = nullptr;
    CMapWrap* pWM = nullptr;
    CMapWrap* pWS = nullptr;
    // All four pointers are used below without a null test, so success here has to mean that each
    // is set, the salinity map's included, even if that map is not initialised.
    if (const char* why = calc_GetMaskMaps(pHF, pAM, pWM, pWS))
        return Fail(why);
    if (!pHF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(kWrapper, "heightfield is not initialised");
    if (!pWM->IsInitialisedAs(MAPTYPE_WM))
        return ReportFailure(kWrapper, "water map is not initialised");
    if (!pAM->IsInitialisedAs(MAPTYPE_AM))
        return ReportFailure(kWrapper, "attributes map is not initialised");
    if (!pWS->IsInitialisedAs(MAPTYPE_HF))
        pWS = nullptr; // no salinity: 0 everywhere
    if (calc_NotifyIfInvalid(*pHF, kInvalidHF))
        return false;

    int32_t ratio = 0;
    if (!pGroup->Settings().Get("AM.AM_in_HF", VarID_int, &ratio))
        return Fail("cannot get AM_in_HF setting");
    // The inputs are read at (x / AM_in_HF, y / AM_in_HF).
    if (ratio < 1)
        return Fail("invalid AM_in_HF setting");
    if (GetVegTypeCount() <= 0)
        return Fail("no vegetation resources found");
    CVarList* pList = nullptr;
    if (!pGroup->Settings().List().GetItemDataA("VM.TypeList", VarID_varlist,
                                                reinterpret_cast<void**>(&pList)) ||
        !pList)
        return Fail("no vegetation loaded in project");
    bool listOk = true;
    CleanTypeList(*pList, listOk);
    if (!listOk)
        return false;
    // Tested after the cleaning, which may have removed the last item.
    if (pList->nItems() == 0)
        return Fail("no items found in project vegetation list");

    // One mask per listed type, made anew.
    std::vector<Mask> masks;
    std::vector<std::string> folders;
    // Has to match the tile size MaskRun derives, so that one job covers exactly one tile of each
    // mask and no two jobs write into the same tile.
    const int tile = pAM->IsMosaic() && pAM->GetMosaicTileSize() > 0 ? pAM->GetMosaicTileSize() : kRamTile;
    for (int i = 0; i < pList->nItems(); ++i)
    {
        std::string name;
        if (!pList->GetItemNameI(i, name))
            return Fail("cannot get vegetation name");
        CVarList* pItem = nullptr;
        if (!pList->GetItemDataI(i, VarID_varlist, reinterpret_cast<void**>(&pItem)) || !pItem)
            return Fail("cannot get vegetation type entry from project");
        const std::string maskName = "VegMask-" + name;
        // The project entry and the map carry the name unaltered; only the file path uses the
        // reduced form.
        if (!pItem->SetItemValueA("MaskName", VarID_string, &maskName))
            return Fail("cannot set mask name");
        Mask m;
        if (!GetVegTypeByName(name.c_str(), &m.Type) || !m.Type)
            return Fail("cannot get vegetation type from app");
        if (!GetOrCreateMap(maskName.c_str(), &m.Map) || !m.Map)
            return Fail("cannot neither get nor create mask map");
        // GetOrCreateMap may return the mask of an earlier run, whose size or tiles can differ, so
        // it is emptied before InitMosaic sets it up.
        if (m.Map->IsInitialised())
            m.Map->FreeMap(false);
        const std::shared_ptr<CMosaicTileFormat> format = MaskFormat();
        if (!format)
            return Fail("cannot get format for vegtype mask");
        // The type's name comes from its vegetation file: one safe component
        // under the session's "VM" folder.
        std::string safe = maps_SafeFileName(maskName);
        // Names that reduce alike must not share one mosaic's files.
        for (int n = 2; std::find(folders.begin(), folders.end(), safe) != folders.end(); ++n)
            safe = maps_SafeFileName(maskName) + "_" + std::to_string(n);
        // Remembers the names taken in this run, in list order: if three names reduce to the same
        // T, they become T, T_2 and T_3.
        folders.push_back(safe);
        const std::string path = Join(Join(Join(maps_GetSessionTempDir(), "VM"), safe), safe + ".mmf");
        if (!m.Map->InitMosaic(pAM->GetWidth(), pAM->GetHeight(), tile, MAPTYPE_BYTE, maskName.c_str(), path,
                               format.get(), pAM->GetHorizScale(), pAM->GetWrapFlag(), true))
            return Fail("cannot initialise mosaic map");
        masks.push_back(std::move(m));
    }

    CCalcThread& calc = pGroup->Calc();
    // The two stages pair with the two StartProgress calls below, and each is advanced past even
    // when its work failed.
    calc.AddStage("Initialising type buffers");
    calc.AddStage("Generating veg masks");
    calc.StartProgress("Initialising type buffers", true, true);
    bool ok = true;
    for (size_t i = 0; i < masks.size(); ++i)
    {
        if (!calc.SetProgress(i, masks.size()))
        {
            ok = Fail("User aborted calculation");
            break;
        }
        // FillWeights stands left of the && so that it runs for every type even after one has
        // failed; one run then reports the faulty entries of all types.
        ok = FillWeights(*pGroup, *masks[i].Type, masks[i].Weights) && ok;
    }
    calc.AdvanceStage();
    if (!ok)
        return Fail("calculation aborted following errors");

    calc.StartProgress("Generating veg masks", true, true);
    MaskRun run(*pGroup, *pHF, *pAM, *pWM, pWS, ratio, masks);
    ok = run.Run();
    calc.AdvanceStage();
    if (!ok)
        return Fail("calculation aborted following errors");

    for (Mask& m : masks)
    {
        // Reached only when every tile succeeded, so a failed or aborted run leaves its masks
        // without the ready flag.
        m.Map->SetMapFlag(MAPFLAG_READY, true);
        if (m.Map->IsMosaic() && m.Map->GetAllocMode() == MAPALLOC_MOSAIC)
        {
            if (!m.Map->FlushMosaic(true))
                return Fail("call to SaveMosaic failed");
        }
        else
            m.Map->SetMapFlag(MAPFLAG_MODIFIED, true);
    }
    return true;
}

// --- Registered name ----------------------------------------------------------------------------

namespace
{
// Runs first, then stores the result; a missing return variable is refused
// before anything runs.
bool qelfunc_calc_VM_GenMasks(CVar* pRval, CVar* pArgs)
{
    if (!pRval)
        return ReportFailure(kWrapper, "invalid rval handle");
    // A call by name works on the open project, as the host-function frame has it.
    const bool result = calc_VM_GenMasks(CalcCallProject(kWrapper, pRval, pArgs));
    // A calculation that failed is still a completed call: its false goes into the return variable
    // and this function returns true. False from here means that there was no return variable or
    // that it could not be set.
    if (!pRval->SetValue2(VarID_bool, &result))
        return ReportFailure(kWrapper, "cannot set rval");
    return true;
}

const HostFnRow kRows[] = {
    CalcRow("calc.VM.GenMasks", qelfunc_calc_VM_GenMasks, "qelfunc_calc_VM_GenMasks", CalcForm::NoArgs),
};
} // namespace

// The span refers to a static table, so it stays valid as long as the program runs.
std::span<const HostFnRow> Calc_VegMaskRows()
{
    return kRows;
}
