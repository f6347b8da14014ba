/*
 * Raises relief in a height field wherever the design map carries a mark of the type a pass
 * handles. Both passes share one frame: count the marks on a byte grid, leave early when there are
 * none, hold both maps busy, open the progress window, then walk the design map and run the pass's
 * own lambda on each mark. The mountain lambda grows a new fractal per mark, while the file lambda
 * takes prepared maps from a cache that lives for one pass. Both add their overlay at a randomly
 * shifted position. Scripts reach the passes through the rows at the end.
 */
#include "calc/heightfield/Mountains.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "app/PathUtils.h"
#include "base/Log.h"
#include "base/M4TRMath.h"
#include "base/TextUtils.h"
#include "calc/CalcWrapper.h"
#include "calc/heightfield/ChannelErosion.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/DiamondSquare.h"
#include "calc/heightfield/MapAreas.h"
#include "calc/heightfield/RangeOps.h"
#include "calc/heightfield/SmoothFilters.h"
#include "calc/heightfield/ThermalErosion.h"
#include "calc/heightfield/ValueFilters.h"
#include "maps/CMapWrap.h"
#include "maps/MapBusyHold.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"
#include "vars/CFileSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace
{
// Cell values of the progress grid. A mark starts at one of the two to-do values, is busy while
// its overlay is made and added, and ends as done.
constexpr uint8_t kCellToDo = 33;
constexpr uint8_t kCellToDoLarge = 40;
constexpr uint8_t kCellBusy = 70;
constexpr uint8_t kCellDone = 240;
constexpr uint8_t kSpecialMountain = 2;
constexpr uint8_t kSpecialFileOverlay = 5;

constexpr const char* kMountainHeading = "calc_HF_MountainPass error";
constexpr const char* kFileHeading = "calc_HF_FileOverlayPass error";

// The height-field position of a feature within 0.2 design-map pixels of the
// centre of (u, w): r1 then r2 drawn.
void JitteredCentre(int u, int w, int R, int& x, int& y)
{
    // Each draw has its own statement, r1 for x before r2 for y, so a given generator state gives
    // the same position. With u = 3, R = 16 and r1 = 0.5, x is (0.1 + 3 + 0.5) * 16 = 57.6, cut to
    // 57; without the shift it would be 56.
    const double r1 = myRandSigned();
    const double r2 = myRandSigned();
    x = static_cast<int>((r1 * 0.2 + u + 0.5) * R);
    y = static_cast<int>((r2 * 0.2 + w + 0.5) * R);
}

// Writes the to-do cell of every design-map pixel of the special type into
// the grid; count receives their number. False when a pixel cannot be read
// or a cell written.
bool MarkGrid(CMapWrap& dm, CMapWrap& grid, uint8_t special, int& count)
{
    count = 0;
    for (int w = 0; w < dm.GetHeight(); ++w)
        for (int u = 0; u < dm.GetWidth(); ++u)
        {
            DMPixel px;
            if (!dm.GetPixel(u, w, &px))
                return false;
            if (px.Special != special)
                continue;
            // The choice affects just the value shown on the grid. The mountain pass reads
            // argument 1 as the large kind; in the file pass the argument is a list index, so
            // marks of overlay 1 get this value too.
            const uint8_t cell = px.SpecialArg == 1 ? kCellToDoLarge : kCellToDo;
            if (!grid.SetPixel(u, w, &cell))
                return false;
            ++count;
        }
    return true;
}

// A marked pass's reports in its own words.
struct MarkedPassTexts
{
    const char* Heading;
    const char* NoGrid; // the progress grid cannot be made
    const char* NoMark; // a mark cannot be put on it
    const char* NoBusy; // a mark cannot be shown as being worked on
    const char* NoDone; // a mark cannot be shown as done
};

// The opening of a pass over the design map's marked pixels: R, the
// height-field pixels per design-map pixel, and the progress grid with the
// marks on it. False after a report; no marks leave nothing to do.
bool OpenMarkedPass(CMapGroup& group, CMapWrap& hf, CMapWrap& dm, uint8_t special, const MarkedPassTexts& texts,
                    int& R, CMapWrap*& pGrid, int& marks)
{
    // Whole-number division: a field 1000 wide over a design map 64 wide gives R = 15, not 15.6.
    // The width ratio serves both axes. Callers check first that the design map is initialised, as
    // a width of zero would divide by zero here.
    R = hf.GetWidth() / dm.GetWidth();
    if (R < 1)
        return ReportFailureHeaded(texts.Heading, "heightfield narrower than design map");
    pGrid = group.Calc().ProgMapInit2(dm.GetWidth(), dm.GetHeight(), MAPTYPE_BYTE, false);
    if (!pGrid)
        return ReportFailureHeaded(texts.Heading, texts.NoGrid);
    if (!MarkGrid(dm, *pGrid, special, marks))
        return ReportFailureHeaded(texts.Heading, texts.NoMark);
    return true;
}

// Opens the pass's progress window, which clears the grid, and puts the
// marks in again.
bool ShowMarkedPass(CMapGroup& group, CMapWrap& dm, CMapWrap& grid, uint8_t special, const MarkedPassTexts& texts,
                    const char* title)
{
    group.Calc().StartProgressGrid(title, 1, true, true);
    // This count is dropped: the caller has it from OpenMarkedPass, and here the walk is repeated
    // for the cells alone.
    int marks = 0;
    if (!MarkGrid(dm, grid, special, marks))
        return ReportFailureHeaded(texts.Heading, texts.NoMark);
    return true;
}

// Holds both maps busy for a pass: the design map first.
bool HoldPassMaps(CMapBusyHold& hold, CMapWrap& hf, CMapWrap& dm, const char* heading)
{
    // Both flags go into the caller's hold object, which therefore has to stay in scope until the
    // walk is over.
    if (!hold.Take(dm))
        return ReportFailureHeaded(heading, "Design map is busy");
    return hold.Take(hf) || ReportFailureHeaded(heading, "Heightfield is busy");
}

// Visits the marked pixels of the design map row by row, each shown on the
// grid as being worked on before and as done after. False after a report
// (the visit makes its own) or when the run was aborted.
template <typename Visit>
bool WalkMarkedPass(CMapGroup& group, CMapWrap& dm, CMapWrap& grid, uint8_t special,
                    const MarkedPassTexts& texts, Visit&& visit)
{
    bool aborted = false;
    for (int w = 0; !aborted && w < dm.GetHeight(); ++w)
        for (int u = 0; !aborted && u < dm.GetWidth(); ++u)
        {
            // Asked at every pixel, marked or not, so that long stretches without marks still
            // react. The pixel at hand is finished before the loop conditions end the walk, and
            // the result is false even if that was the last pixel.
            aborted = group.Calc().IsAborted();
            DMPixel px;
            if (!dm.GetPixel(u, w, &px))
                return ReportFailureHeaded(texts.Heading, "DM GetPixel error");
            if (px.Special != special)
                continue;
            if (!grid.SetPixel(u, w, &kCellBusy))
                return ReportFailureHeaded(texts.Heading, texts.NoBusy);
            // A false visit ends the whole walk and leaves its cell at busy. A visit that merely
            // wants to skip a mark must return true.
            if (!visit(u, w, px))
                return false;
            if (!grid.SetPixel(u, w, &kCellDone))
                return ReportFailureHeaded(texts.Heading, texts.NoDone);
        }
    return !aborted;
}

// --- The file overlays of one pass ------------------------------------------------------

// A setting of an overlay definition, or its default when it is missing.
template <typename T>
T DefValue(const CVarList& def, const char* key, VarID id, T fallback)
{
    // The stored type has to match exactly, with no conversion: a width stored as a float, asked
    // for as VarID_int, gives the default. Booleans are read as uint8_t.
    if (def.GetItemTypeA(key) != id)
        return fallback;
    T value = fallback;
    return def.GetItemValueA(key, id, &value) ? value : fallback;
}

// Prepares overlay maps on demand and keeps them in the list it is given, keyed by definition
// name. Group, cache and definitions are references that must outlive this object; the resources
// path is its own copy. The maps handed out belong to the cache list, so callers must not free
// them or use them after the list is cleared.
class FileOverlayCache
{
public:
    FileOverlayCache(CMapGroup& group, CVarList& cache, const CVarList& overlays, std::string resources)
        : m_Group(group), m_Cache(cache), m_Overlays(overlays), m_Resources(std::move(resources))
    {
    }

    // The prepared overlay of definition `index`: loaded on first use, then
    // taken from the cache. Sets `missing` (and gives null) when the list has
    // no such definition; null with a report for every other failure.
    CMapWrap* Get(int index, bool& missing)
    {
        // A flag of its own lets the pass tell a mark without a definition, which it skips, from a
        // failure, which stops it. With five definitions, index 4 is the last usable one and 5 is
        // missing.
        missing = index >= m_Overlays.nItems();
        if (missing)
            return nullptr;
        CVar* pDefVar = nullptr;
        if (!m_Overlays.GetItemI(index, &pDefVar) || !pDefVar || !pDefVar->GetList())
        {
            ReportFailureHeaded(kFileHeading, FormatStr("overlay definition %d is not a list", index));
            return nullptr;
        }
        const CVarList& def = *pDefVar->GetList();
        // Unnamed definitions get their index as key, such as "#3"; an empty key would make them
        // all share one cache entry.
        const std::string name = pDefVar->GetName().empty() ? "#" + std::to_string(index) : pDefVar->GetName();

        // By name, not by path: a definition's name may hold dots.
        CVar* pMapVar = nullptr;
        const int cached = m_Cache.FindItemA(name.c_str());
        // An entry that is not a map is passed over, and the overlay is loaded as if nothing were
        // cached.
        if (cached >= 0 && m_Cache.GetItemI(cached, &pMapVar) && pMapVar && pMapVar->GetTypeID() == VarID_map)
            return static_cast<CMapWrap*>(pMapVar->GetDataPtr());

        // The name is read and the path resolved before a cache entry exists, so a failure in
        // either leaves nothing to remove.
        std::string fileName;
        if (!ReadFileName(def, fileName))
        {
            ReportFailureHeaded(kFileHeading, FormatStr("overlay '%s' has no FileName", name.c_str()));
            return nullptr;
        }
        std::string path;
        if (!ResolveResourceFileIn(m_Resources, fileName, "Overlays", path))
        {
            ReportFailureHeaded(kFileHeading,
                                FormatStr("overlay file '%s' lies outside the Overlays folder", fileName.c_str()));
            return nullptr;
        }
        // The map is created inside the cache first and then filled in place, so the list owns it
        // from the start.
        if (!m_Cache.Create(VarID_map, name.c_str(), &pMapVar) || !pMapVar)
        {
            ReportFailureHeaded(kFileHeading, FormatStr("cannot create overlay map '%s'", name.c_str()));
            return nullptr;
        }
        auto* pMap = static_cast<CMapWrap*>(pMapVar->GetDataPtr());
        if (!Prepare(*pMap, def, path))
        {
            // A half-prepared overlay must not serve a later mark.
            m_Cache.DeleteItemI(m_Cache.GetItemIndex(pMapVar));
            return nullptr;
        }
        return pMap;
    }

private:
    // Accepts a plain string or a type that SELECTOR_ReadPath can turn into a path. An empty name
    // counts as missing.
    static bool ReadFileName(const CVarList& def, std::string& out)
    {
        CVar* pVar = nullptr;
        if (!def.GetItemA("FileName", &pVar) || !pVar)
            return false;
        const VarID id = pVar->GetTypeID();
        if (id == VarID_string)
            out = *static_cast<const std::string*>(pVar->GetDataPtr());
        else if (!SELECTOR_ReadPath(id, pVar->GetDataPtr(), out))
            return false;
        return !out.empty();
    }

    // Loads the file as a height field, then resizes, then adjusts the heights, the last two only
    // if the definition asks for them. The height step comes last so that it works on the
    // resampled pixels, the ones that will be added. After a false return the map may be partly
    // processed, and the caller has to discard it.
    bool Prepare(CMapWrap& map, const CVarList& def, const std::string& path)
    {
        if (!m_Group.LoadMapFile2(&map, path.c_str(), MAPTYPE_HF, nullptr, false, false) ||
            !map.IsInitialisedAs(MAPTYPE_HF))
            return ReportFailureHeaded(kFileHeading, FormatStr("cannot load overlay file '%s'", path.c_str()));
        if (DefValue<uint8_t>(def, "Resize.DoResize", VarID_bool, 0) != 0)
        {
            const int nx = DefValue<int32_t>(def, "Resize.Width", VarID_int, 512);
            const int ny = DefValue<int32_t>(def, "Resize.Height", VarID_int, 512);
            // A null destination resamples in place. Flags of 0 show no progress box and leave
            // this step without an abort.
            if (!calc_map_Resize(&map, nullptr, nx, ny, 0))
                return ReportFailureHeaded(kFileHeading, FormatStr("cannot resize overlay file '%s'", path.c_str()));
        }
        if (DefValue<uint8_t>(def, "VertScale.ApplyScaling", VarID_bool, 0) != 0)
        {
            const float lo = DefValue<float>(def, "VertScale.MinVal", VarID_float, 0.0f);
            const float hi = DefValue<float>(def, "VertScale.MaxVal", VarID_float, 255.0f);
            if (!calc_HF_ClampMap(m_Group, &map, lo, hi, false))
                return ReportFailureHeaded(kFileHeading, FormatStr("cannot rescale overlay file '%s'", path.c_str()));
        }
        return true;
    }

    CMapGroup& m_Group;
    CVarList& m_Cache;
    const CVarList& m_Overlays;
    std::string m_Resources;
};

// Deletes the project's overlay cache when the pass ends, however it ends.
class CacheScope
{
public:
    explicit CacheScope(CMapGroup& group) : m_Group(group) {}
    ~CacheScope() { m_Group.Settings().Delete("Temp.Overlays"); }
    // A copy would delete the list in its own destructor while the pass is still using it.
    CacheScope(const CacheScope&) = delete;
    CacheScope& operator=(const CacheScope&) = delete;

private:
    CMapGroup& m_Group;
};
} // namespace

// Parameter 1 gives an edge of 2^8 = 256 and T = 800; every other value, 0 included, gives 2^7 =
// 128 and T = 500.
MountainSize calc_MountainSize(int param)
{
    return param == 1 ? MountainSize{8, 800.0f} : MountainSize{7, 500.0f};
}

// The range rises with HS and levels off towards T * 10. For T = 500, HS = 1 gives about 52, HS =
// 10 about 498 and HS = 100 about 3250. The base is e rounded to float, so std::exp in its place
// would shift the results slightly.
float calc_MountainAltRange(float T, float HS)
{
    constexpr float kE = 2.7182817f;
    return static_cast<float>((1.0 - std::pow(static_cast<double>(kE), -0.105 * HS / 10.0)) * T * 10.0);
}

// Builds the mountain in a map of its own and touches the height field just in the final add, so a
// failure while growing or shaping leaves the terrain as it was. The shaping steps are chained
// with &&: the first that fails skips the rest. Their order matters, since each works on the
// heights left by the one before. A caller that already holds the height field busy must say so
// through the hold argument.
bool calc_HF_MountainOverlay(CMapGroup& group, CMapWrap* pHF, int x, int y, int p, float R, float AltRange, int CentreMode,
                             OverlayHold hold)
{
    if (!pHF || !pHF->IsInitialisedAs(MAPTYPE_HF))
        return false;
    CMapWrap mountain;
    if (!calc_HF_DiamondSquareR2(&mountain, p, R, AltRange, CentreMode, 0))
    {
        mountain.FreeMap(true);
        return ReportFailureHeaded("calc_HF_MountainOverlay error", "could not generate fractal overlay");
    }
    // A step that fails leaves no mountain worth adding.
    const bool shaped = mountain.SetHorizScale(pHF->GetHorizScale()) &&
                        calc_HF_CurvFilter(group, &mountain, 5, 1, 0.0f, 0, nullptr, nullptr, nullptr) &&
                        calc_HF_PhaseFilter(&mountain, 1.0f, 0) &&
                        calc_HF_ErodeThermal(group, &mountain, 10, 5, 0.1f, 1.5f, false) &&
                        calc_HF_ErodeChannel(group, &mountain, 3, 1, 5, 0.05f, 0.3f, true, false) &&
                        calc_HF_ErodeThermal(group, &mountain, 20, 5, 0.1f, 1.5f, false);
    if (!shaped)
    {
        mountain.FreeMap(true);
        return ReportFailureHeaded("calc_HF_MountainOverlay error", "could not shape fractal overlay");
    }
    return calc_HF_ApplyOverlay(pHF, &mountain, x, y, 1.0f, true, hold);
}

// Checks the maps after DM_PassMaps, which settles null arguments, and returns false without a
// report of its own if either has the wrong type. An abort also gives false, with the mountains
// added so far kept.
bool calc_HF_MountainPass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM)
{
    WriteLogStr("Applying mountain pass");
    CMapGroup* pGroup = &group;
    if (!DM_PassMaps(pHF, pDM) || !pDM->IsInitialisedAs(MAPTYPE_DM) ||
        !pHF->IsInitialisedAs(MAPTYPE_HF))
        return false;
    // The marks are placed at height-field pixels per design-map pixel.
    static const MarkedPassTexts kTexts{kMountainHeading, "cannot create byte map", "ByteMap SetPixel error",
                                        "ByteMap SetPixel error (2)", "ByteMap SetPixel error (3)"};
    int R = 0;
    CMapWrap* pGrid = nullptr;
    int marks = 0;
    if (!OpenMarkedPass(*pGroup, *pHF, *pDM, kSpecialMountain, kTexts, R, pGrid, marks))
        return false;
    // No marks is a success, reached before a map is held or the progress window opened.
    if (marks == 0)
        return true;

    CMapBusyHold hold;
    if (!HoldPassMaps(hold, *pHF, *pDM, kMountainHeading))
        return false;
    // A missing scale is no reason to stop: the pass warns and goes on with 10, which gives a
    // range of about 498 for a small mountain. The value is set again after a failed read so that
    // the fallback does not depend on what the read left behind.
    float HS = 10.0f;
    if (!pGroup->Settings().Get("HF.HorizScale", VarID_float, &HS))
    {
        HS = 10.0f;
        ReportError("calc_HF_MountainPass warning\r\n - Cannot access HFscale");
    }
    if (!ShowMarkedPass(*pGroup, *pDM, *pGrid, kSpecialMountain, kTexts, "Overlaying mountains"))
        return false;

    return WalkMarkedPass(*pGroup, *pDM, *pGrid, kSpecialMountain, kTexts,
                          [&](int u, int w, const DMPixel& px)
                          {
                              const MountainSize size = calc_MountainSize(px.SpecialArg);
                              const float altRange = calc_MountainAltRange(size.T, HS);
                              int x = 0;
                              int y = 0;
                              // The position is drawn before the mountain is grown. Swapping the
                              // two would change the terrain a given generator state produces.
                              JitteredCentre(u, w, R, x, y);
                              if (!calc_HF_MountainOverlay(*pGroup, pHF, x, y, size.p, 0.45f, altRange, 3,
                                                           OverlayHold::CallerHoldsHF))
                                  return ReportFailureHeaded(kMountainHeading, "MountainOverlay failed");
                              // Set after each mountain rather than once at the end, so the map
                              // counts as modified even if a later mark fails or the run is
                              // aborted.
                              pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
                              return true;
                          });
}

// Sets up the cache and the list of definitions before it looks at the marks; every return after
// the CacheScope is built, early or late, removes the cache again.
bool calc_HF_FileOverlayPass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM)
{
    WriteLogStr("Applying file overlay pass");
    CMapGroup* pGroup = &group;
    if (!DM_PassMaps(pHF, pDM))
        return false;
    std::string resources;
    VarID resourcesType = VarID_none;
    if (!GetPathSetting("M4TR.Resources", resources, resourcesType))
        return ReportFailureHeaded("calc_HF_FileOverlayPass error:",
                                   "cannot retrieve resources path from AppVarList");

    CVar* pCacheVar = nullptr;
    if (!pGroup->Settings().List().GetOrCreateEx(VarID_varlist, "Temp.Overlays", &pCacheVar) || !pCacheVar ||
        !pCacheVar->GetList())
        return false;
    // Declared before the hold and the FileOverlayCache, and so destroyed after them: the list
    // goes away once nothing in this function refers to it.
    CacheScope cacheScope(*pGroup);
    CVarList& cache = *pCacheVar->GetList();
    // GetOrCreateEx may hand back a list that already exists. Clearing it keeps maps prepared from
    // earlier definitions or files from being taken for current ones.
    cache.DeleteAll();
    CVar* pOverlaysVar = nullptr;
    // An absent list is created rather than refused. While it is empty, each mark counts as
    // missing and is skipped, and the pass can still succeed.
    if (!SettingsTree().GetOrCreate(VarID_varlist, "Overlays", &pOverlaysVar) || !pOverlaysVar ||
        !pOverlaysVar->GetList())
        return false;
    if (!pDM->IsInitialisedAs(MAPTYPE_DM) || !pHF->IsInitialisedAs(MAPTYPE_HF))
        return false;
    static const MarkedPassTexts kTexts{kFileHeading, "cannot create prog map", "Cannot set mask pixel",
                                        "Cannot set progress pixel", "Cannot set progress pixel (2)"};
    int R = 0;
    CMapWrap* pGrid = nullptr;
    int marks = 0;
    if (!OpenMarkedPass(*pGroup, *pHF, *pDM, kSpecialFileOverlay, kTexts, R, pGrid, marks))
        return false;
    if (marks == 0)
        return true;

    CMapBusyHold hold;
    if (!HoldPassMaps(hold, *pHF, *pDM, kFileHeading))
        return false;
    if (!ShowMarkedPass(*pGroup, *pDM, *pGrid, kSpecialFileOverlay, kTexts, "Applying file overlays"))
        return false;

    FileOverlayCache overlays(*pGroup, cache, *pOverlaysVar->GetList(), resources);
    return WalkMarkedPass(
        *pGroup, *pDM, *pGrid, kSpecialFileOverlay, kTexts,
        [&](int u, int w, const DMPixel& px)
        {
            bool missing = false;
            CMapWrap* pOverlay = overlays.Get(px.SpecialArg, missing);
            if (missing)
            {
                WriteLogStr(
                    FormatStr("calc_HF_FileOverlayPass - no overlay %d in the overlay list: mark at (%d, %d) "
                              "skipped",
                              px.SpecialArg, u, w));
                // True lets the walk go on, and the cell is shown as done. No random numbers were
                // drawn for this mark, so adding the definition later also moves the overlays of
                // the marks after it.
                return true;
            }
            // Get has already reported the reason, so nothing is added here.
            if (!pOverlay)
                return false;
            int x = 0;
            int y = 0;
            JitteredCentre(u, w, R, x, y);
            // The pass has held the height field since before the walk, so the add is told not to
            // take it itself. The overlay stays in the cache for further marks with the same
            // index.
            if (!calc_HF_ApplyOverlay(pHF, pOverlay, x, y, 1.0f, false, OverlayHold::CallerHoldsHF))
                return ReportFailureHeaded(kFileHeading, "cannot add overlay");
            pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
            return true;
        });
}

// --- Registered names ----------------------------------------------------------------

namespace
{
// The pass is a template argument, so each one needs a small function of its own with the plain
// signature that the table stores.
bool qelfunc_calc_HF_MountainPass(CVar* pRval, CVar* pArgs)
{
    return CalcPassWrap<calc_HF_MountainPass>("calc.HF.MountainPass", pRval, pArgs);
}

bool qelfunc_calc_HF_FileOverlayPass(CVar* pRval, CVar* pArgs)
{
    return CalcPassWrap<calc_HF_FileOverlayPass>("calc.HF.FileOverlayPass", pRval, pArgs);
}

// The script name stands both here and in the wrapper above; change the two together.
const HostFnRow kRows[] = {
    CalcPassRow("calc.HF.MountainPass", qelfunc_calc_HF_MountainPass, "qelfunc_calc_HF_MountainPass"),
    CalcPassRow("calc.HF.FileOverlayPass", qelfunc_calc_HF_FileOverlayPass,
                "qelfunc_calc_HF_FileOverlayPass"),
};
} // namespace

// The span points into a table with static storage, so it stays valid after the call and the
// caller has nothing to free.
std::span<const HostFnRow> Calc_MountainRows()
{
    return kRows;
}
