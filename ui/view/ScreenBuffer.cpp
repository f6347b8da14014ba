/*
 * Colours the visible part of the shown map into a store of cells, one per step of map pixels, and
 * paints it stretched to the window. PrepareBuffer sizes the stores and starts the render,
 * RedrawBufferThreadProc readies the mip levels and goes through the rectangle block by block, and
 * ColourRegion colours one block and publishes it. Colouring writes the back stores and painting
 * reads the front stores, so a paint waits only for the copy between them, not for the colouring.
 * m_StoreLock guards the back, m_FrontLock the front; code that needs both takes m_StoreLock
 * first, or two threads could block each other.
 */
#include "ui/view/ScreenBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "host/CProgressBox.h"
#include "host/FunctionCalls.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MipMaps.h"
#include "maps/ProjectMapList.h"
#include "project/CMapGroup.h"
#include "project/CThreadManager.h"
#include "project/CurrentProject.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "ui/view/ImageDrape.h"
#include "ui/view/ImageDrapeRules.h"

namespace
{
constexpr int kCalcViewRedrawBuffer = 3001;
constexpr uint32_t kBlankCell = 0xFFFFFF;

bool IsNamed(const std::string& name, const char* what)
{
    return EqualNoCase(name, what);
}

// An initialised height field of the project by name, or null.
CMapWrap* ProjectHeightField(const char* name)
{
    CMapWrap* map = nullptr;
    if (!GetMap(name, &map) || !map || !map->IsInitialisedAs(MAPTYPE_HF))
        return nullptr;
    return map;
}

// Builds the mip-maps of a map that has none (base zoom only).
bool EnsureMipMaps(CMapWrap* map, int increment, int topDivisor)
{
    if (mxMip_nMipMaps(map) > 0)
        return true;
    if (mxMip_GenMipMaps(map, increment, topDivisor, true))
        return true;
    return ReportFailure("CM4TRView::RedrawBufferThreadProc", "call to mxMip_GenMipMaps failed");
}
// One cell for every step begun: a rectangle narrower than the step (a
// strip of a map far wider than high) still gets its row of cells, each
// showing the map pixel at its corner.
int CellCount(int first, int last, int step)
{
    // For pixels 0 to 9 and step 4 this is (9 - 0 + 4) / 4 = 3 cells, at 0, 4 and 8; a single
    // pixel still gives (0 + 4) / 4 = 1. A reversed rectangle could go negative and is held at 0.
    return std::max((last - first + step) / step, 0);
}

// Pixel (x, y) of a w x h store; false outside or when the store is empty.
bool ReadStore(const std::vector<uint32_t>& store, int w, int h, int x, int y, uint32_t& colour)
{
    if (x < 0 || y < 0 || x >= w || y >= h || store.empty())
        return false;
    colour = store[static_cast<size_t>(y) * w + x];
    return true;
}

// Below this many buffer rows a rectangle is coloured on the calling thread:
// starting the workers would cost more than they save.
constexpr int kMinRowsToSplit = 64;

// One band of buffer rows (arguments "r1", "r2") as a function the thread
// manager calls on its workers.
class CRowBandFn final : public IQelFunc
{
  public:
    explicit CRowBandFn(std::function<bool(int, int)> rows) : m_Rows(std::move(rows)) {}
    bool CallFunction(CVar* pArgs, CVar* pRval) override
    {
        const CVarList* list = pArgs ? pArgs->GetList() : nullptr;
        int32_t first = 0, last = -1;
        if (!list || !list->GetItemValueA("r1", VarID_int, &first) || !list->GetItemValueA("r2", VarID_int, &last))
            return false;
        const bool ok = m_Rows(first, last);
        if (pRval)
            pRval->SetValue2(VarID_bool, &ok);
        return ok;
    }
    const CVarList* GetArgPrototype() const override { return nullptr; }

  private:
    std::function<bool(int, int)> m_Rows;
};

// Readies what the colour rules would otherwise fill in lazily on first use,
// so that the workers only read the maps. False when a map cannot be read.
bool PrepareForWorkers(CMapWrap* map, CVarList* aux)
{
    std::vector<CMapWrap*> maps{map};
    if (aux)
        for (int i = 0; i < aux->nItems(); ++i)
        {
            void* data = nullptr;
            if (aux->GetItemTypeI(i) == VarID_map && aux->GetItemDataI(i, VarID_map, &data) && data)
                maps.push_back(static_cast<CMapWrap*>(data));
        }
    for (CMapWrap* m : maps)
        if (m->IsMapType(MAPTYPE_HF) && !m->GetMinMaxAlt(nullptr, nullptr))
            return false;
    return true;
}
} // namespace

CScreenBuffer::CScreenBuffer(IScreenBufferHost& host) : m_Host(host) {}

void CScreenBuffer::BaseZoom()
{
    NotifyOnException("CM4TRView::BaseZoom", [&] {
        CMapWrap* map = m_Host.GetShownMap();
        Geom.MapW = map ? map->GetWidth() : 0;
        Geom.MapH = map ? map->GetHeight() : 0;
        // Set before the size test, so the screen rectangle follows the window even when no map is
        // shown.
        Geom.ScrRect = Geom.DrawRect;
        if (Geom.MapW < 2 || Geom.MapH < 2)
            return;
        // While redraws are not allowed the view may still go to base zoom, provided a finished
        // buffer is there and no rebuild is pending.
        if (!m_Host.MapRedrawAllowed() && !(Flags.BufferReady.load() && !Flags.RebuildPending.load()))
            return;
        Geom.BaseZoom();
    });
}

bool CScreenBuffer::ZoomIn()
{
    return NotifyOnException("CM4TRView::ZoomIn", [&] {
        if (!m_Host.MapRedrawAllowed())
            return false;
        MapRect32 rect;
        if (!Geom.ZoomInRect(m_Host.GetDisplayType(), rect))
            return false;
        // The view is saved while ViewRect still holds the old rectangle. A refused zoom has
        // returned before this and leaves both untouched.
        Geom.SaveViewRect();
        Geom.ViewRect = rect;
        Geom.CalcZoom();
        return true;
    });
}

bool CScreenBuffer::ZoomOut()
{
    return NotifyOnException("CM4TRView::ZoomOut", [&] {
        if (!m_Host.MapRedrawAllowed() || Geom.BaseZoomFlag)
            return false;
        MapRect32 rect;
        const int held = Geom.ZoomOutRect(rect);
        Geom.SaveViewRect();
        if (held >= 3)
            BaseZoom();
        else
        {
            Geom.ViewRect = rect;
            Geom.CalcZoom();
        }
        return true;
    });
}

bool CScreenBuffer::PrepareBuffer(bool rebuild)
{
    return NotifyOnException("CM4TRView::PrepareBuffer", [&] {
        // A running render works from the rectangle it read at its start, so the buffer must not
        // be planned anew under it.
        if (!m_Host.MapRedrawAllowed() || Flags.RenderRunning.load())
            return false;
        rebuild = rebuild || Flags.RebuildPending.load();
        CMapGroup* group = MapGroupOrNull();
        if (group && group->Calc().IsBusy())
            return false;
        CMapWrap* map = m_Host.GetShownMap();
        if (!map || map->GetBusyFlag() || map->GetPixelCount() <= 0)
            return false;
        // Cleared only after the refusals above, so a call turned away leaves the pending rebuild
        // for the next one.
        Flags.RebuildPending.store(false);
        Geom.MapW = map->GetWidth();
        Geom.MapH = map->GetHeight();

        const BufferSettings settings = ReadBufferSettings();
        BufferPlan plan = PlanBuffer(Geom, settings, rebuild, GetBufferRect(), GetStep());
        // A shown drape needs its bitmap beside the cells.
        int drapeW = 0, drapeH = 0;
        CImageDrape* drape = m_Host.GetImageDrape();
        const bool draped = drape && drape->GetShownSize(drapeW, drapeH);
        auto drapeSizeFor = [&](const BufferPlan& p) {
            const int step = std::max(p.Step, 1);
            return Drape_BitmapSize(CellCount(p.Rect.x1, p.Rect.x2, step), CellCount(p.Rect.y1, p.Rect.y2, step),
                                    drapeW, drapeH, Geom.MapW, Geom.MapH, settings.MaxSize);
        };
        // A kept buffer can lack a bitmap for the drape, having been made while none was shown; it
        // is then made afresh even if the plan would keep it.
        bool recreate = plan.Recreate || !HasBitmap() || (draped && (GetDrapeWidth() <= 0 || GetDrapeHeight() <= 0));
        if (!recreate && draped)
        {
            // Zoomed in, a buffer made afresh may hold a large drape finer
            // than the one kept: then it is made afresh.
            const BufferPlan fresh = PlanBuffer(Geom, settings, true, GetBufferRect(), GetStep());
            const MapRect32 kept = GetBufferRect();
            const int64_t keptW = int64_t(kept.x2) - kept.x1 + 1, freshW = int64_t(fresh.Rect.x2) - fresh.Rect.x1 + 1;
            // Compares drape pixels per map pixel, cross-multiplied to avoid fractions. A kept
            // drape of 1000 pixels over 1000 map pixels loses to a fresh one of 1000 over 500, as
            // 1000 x 1000 is more than 1000 x 500. The products are 64-bit because they can pass
            // the range of int.
            if (int64_t(drapeSizeFor(fresh).W) * keptW > int64_t(GetDrapeWidth()) * freshW)
            {
                plan = fresh;
                recreate = true;
            }
        }
        if (recreate)
        {
            const DrapeBitmapSize drapeSize = draped ? drapeSizeFor(plan) : DrapeBitmapSize{};
            Allocate(plan.Rect, plan.Step, drapeSize.W, drapeSize.H);
            if (!group)
                return false;
            // A render that does not start is only logged; the blank buffer stays in place and the
            // call still returns true.
            if (!group->Calc().Begin(kCalcViewRedrawBuffer))
                WriteLogStr("CM4TRView::PrepareBuffer warning:\r\n - cannot start the buffer render");
        }
        else if (!group)
            return false;
        return true;
    });
}

bool CScreenBuffer::RedrawBufferThreadProc()
{
    try
    {
        const MapRect32 rect = GetBufferRect();
        const int bw = rect.x2 - rect.x1 + 1, bh = rect.y2 - rect.y1 + 1;
        CMapWrap* map = m_Host.GetShownMap();
        CMapGroup* group = MapGroupOrNull();
        if (!map || !group || !map->IsInitialised())
            return false;

        const int increment = MipIncrementForType(map->GetMapType());
        const int step = GetStep();
        if (step >= increment)
        {
            int factor = MipFactorForStep(step, increment);
            const int top = TopMipDivisor(map->GetWidth(), map->GetHeight(), increment);
            // RGB levels made with an increment above 2 are dropped, so that the test below finds
            // none and a buffer made at base zoom gets new ones with this type's increment.
            if (map->GetMapType() == MAPTYPE_RGB && mxMip_nMipMaps(map) > 0 && map->GetMipIncrement() > 2)
                mxMip_ClearMipMaps(map);
            if (mxMip_nMipMaps(map) <= 0)
            {
                // Levels are built only for a buffer made at base zoom. The test uses the value
                // Allocate stored with the buffer, since Geom.BaseZoomFlag can change with a later
                // zoom. Zoomed in without levels, the render reads the full-size map.
                if (!m_MadeAtBaseZoom.load())
                    factor = 1;
                else if (!EnsureMipMaps(map, increment, top))
                {
                    SetMipFactor(1);
                    return false;
                }
            }
            // ColourRegion reads the companions at the same level as the water map and leaves out
            // one without that level, so they are given levels here.
            if (factor > 1 && IsNamed(m_Host.GetShownMapName(), "WM"))
                for (const char* name : {"HF", "WS"})
                {
                    CMapWrap* aux = ProjectHeightField(name);
                    if (aux && m_MadeAtBaseZoom.load() && !EnsureMipMaps(aux, increment, top))
                        return false;
                }
            SetMipFactor(factor);
        }

        Flags.RenderRunning.store(true);
        Flags.BufferComplete.store(false);
        Flags.BufferReady.store(false);
        group->Calc().StartProgress("Preparing display", true, false);
        group->Calc().AddStage("Render display buffer");

        const int block = RenderBlockSize(bw, bh, map->IsMosaic(), map->GetMosaicTileSize(), GetMipFactor());
        const std::vector<MapRect32> blocks = CheckerboardBlocks(rect, block);
        bool aborted = false;
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            // SetProgress answers false when the render is to stop. The blocks coloured so far
            // stay, and the flags below are still set.
            if (!group->Calc().SetProgress(i, blocks.size()))
            {
                aborted = true;
                break;
            }
            const MapRect32& b = blocks[i];
            ColourRegion(b.x1, b.y1, b.x2, b.y2, false);
            // Set after each block, so the picture can fill in while the render goes on.
            Flags.RepaintPending.store(true);
        }
        Flags.BufferReady.store(true);
        Flags.BufferComplete.store(true);
        group->Calc().AdvanceStage();
        // RenderRunning is still set during this call, so a PrepareBuffer made from it would be
        // refused. After a stopped render the call is left out.
        if (!aborted)
            m_Host.OnRenderFinished();
        Flags.RenderRunning.store(false);
        return !aborted;
    }
    catch (...)
    {
        // If this stayed set, PrepareBuffer would refuse every later call.
        Flags.RenderRunning.store(false);
        ShowNotification("CM4TRView::RedrawBufferThreadProc exception", platform::MB_ICONERROR);
        throw;
    }
}

void CScreenBuffer::RedrawBufferRegion(int x1, int y1, int x2, int y2, bool showProgress)
{
    NotifyOnException("CM4TRView::RedrawBufferRegion", [&] { ColourRegion(x1, y1, x2, y2, showProgress); });
}

// Colours the cells whose corners lie in the given map rectangle: picks the mip level, clips to
// the map and the buffer, fills the back store row by row, lays the drape over it and publishes
// the part. False when nothing was coloured or a colour could not be got.
bool CScreenBuffer::ColourRegion(int x1, int y1, int x2, int y2, bool showProgress)
{
    CMapWrap* map = m_Host.GetShownMap();
    // A freed map (its project closed, or the map replaced) has nothing to show.
    if (!map || !map->IsInitialised())
        return false;
    const std::string mapName = m_Host.GetShownMapName();

    // The water map shows the height field and the salinity map beside it.
    struct Aux
    {
        const char* Name;
        const char* MipName;
        CMapWrap* Map;
    };
    Aux aux[2] = {{"HF", "AuxHF", nullptr}, {"WS", "AuxWS", nullptr}};
    const bool waterMap = map->GetMapType() == MAPTYPE_WM && IsNamed(mapName, "WM");
    if (waterMap)
        for (Aux& a : aux)
        {
            a.Map = ProjectHeightField(a.Name);
            // The companions are read at the water map's own coordinates, so one of another size
            // cannot be used.
            if (a.Map && (a.Map->GetWidth() != map->GetWidth() || a.Map->GetHeight() != map->GetHeight()))
            {
                WriteLogStr(std::string("CM4TRView::RedrawBufferRegion warning:\r\n - ") + a.Name +
                            " is not same size as WM!");
                a.Map = nullptr;
            }
        }

    const int step = std::max(GetStep(), 1);
    CMapWrap* colourMap = map;
    if (mxMip_nMipMaps(map) > 0)
    {
        // Full size until proved otherwise: only a level that exists and is ready switches both
        // the factor and the map read, and these two must change together.
        SetMipFactor(1);
        const int m = MipFactorForStep(step, map->GetMipIncrement());
        CMapWrap* level = nullptr;
        if (m >= map->GetMipIncrement() && mxMip_GetMipMap(map, m, &level) && level &&
            level->GetMapFlag(MAPFLAG_READY))
        {
            SetMipFactor(m);
            colourMap = level;
            for (Aux& a : aux)
            {
                if (!a.Map)
                    continue;
                CMapWrap* auxLevel = nullptr;
                if (!mxMip_GetMipMap(a.Map, m, &auxLevel) || !auxLevel)
                    WriteLogStr(std::string("CM4TRView::RedrawBufferRegion warning:\r\n - cannot get ") + a.MipName +
                                " mipmap");
                else if (!auxLevel->GetMapFlag(MAPFLAG_READY))
                    WriteLogStr(std::string("CM4TRView::RedrawBufferRegion warning:\r\n - ") + a.MipName +
                                " mipmap isn't ready");
                // Without a ready level the companion is dropped, not read at full size, because
                // the coordinates now belong to the level.
                a.Map = auxLevel && auxLevel->GetMapFlag(MAPFLAG_READY) ? auxLevel : nullptr;
            }
        }
    }

    // The colour rules read the water map's companions from a list of
    // borrowed maps; a dropped one stays as an empty entry.
    CVarList auxList;
    CVarList* auxArg = nullptr;
    if (waterMap)
    {
        auxArg = &auxList;
        for (Aux& a : aux)
        {
            if (a.Map && a.Map->GetPixelCount() != colourMap->GetPixelCount())
            {
                ReportError(FormatStr("CM4TRView::RedrawBufferRegion error:\r\nmismatch in size b/w base map '%s' and "
                                      "%s (%dx%d vs %dx%d)",
                                      mapName.c_str(), a.MipName, colourMap->GetWidth(), colourMap->GetHeight(),
                                      a.Map->GetWidth(), a.Map->GetHeight()));
                a.Map = nullptr;
            }
            CVar* var = nullptr;
            if (auxList.Create(VarID_map, a.Name, &var) && var && a.Map)
                var->AttachData(a.Map, true, false);
        }
    }

    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, map->GetWidth() - 1);
    y2 = std::min(y2, map->GetHeight() - 1);
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);

    // Has to come before m_StoreLock is taken: Allocate locks the same mutex, which cannot be
    // locked twice by one thread. The colours come with the render that PrepareBuffer starts, so
    // this call ends with false.
    if (!HasBitmap())
    {
        PrepareBuffer(true);
        return false;
    }

    // Held to the end of the function, so the stores and their sizes cannot be changed by Allocate
    // or FreeScreenBuffer while cells are written.
    std::unique_lock<std::mutex> store(m_StoreLock);
    const MapRect32 buf = m_Rect;
    x1 = std::max(x1, buf.x1);
    y1 = std::max(y1, buf.y1);
    x2 = std::min(x2, buf.x2);
    y2 = std::min(y2, buf.y2);
    // Each cell shows the map pixel at its corner: start at the first corner
    // inside the rectangle.
    x1 = buf.x1 + (x1 - buf.x1 + step - 1) / step * step;
    // Rounded up: with buf.y1 10 and step 4, y1 13 gives 10 + (3 + 3) / 4 * 4 = 14, and 14 stays
    // 14. The rectangle can end up empty when it lies between two corners.
    y1 = buf.y1 + (y1 - buf.y1 + step - 1) / step * step;
    if (x1 > x2 || y1 > y2)
        return false;

    // The box's Cancel would not stop the colouring: it offers none.
    std::unique_ptr<CProgressBox> box;
    const int progressRows = (y2 - y1 + 1) / step;
    if (showProgress)
    {
        box = std::make_unique<CProgressBox>();
        (void)box->SetTitle("Preparing buffer, please wait..."); // only stores the text and shows it
        if (!box->ShowWnd(0))
            box.reset();
    }
    // The flag goes on the map actually read, which may be a mip level. From here on the function
    // must not return before the flag is cleared below.
    if (!colourMap->SetBusyFlag(true))
    {
        if (box)
            box->HideWnd();
        return false;
    }

    const int mip = std::max(GetMipFactor(), 1);
    m_Host.BeginColouring(step, mip);
    const int cw = colourMap->GetWidth(), ch = colourMap->GetHeight();
    const int cellX1 = (x1 - buf.x1) / step, cellY1 = (y1 - buf.y1) / step;
    const int cellX2 = std::min((x2 - buf.x1) / step, m_W - 1), cellY2 = std::min((y2 - buf.y1) / step, m_H - 1);
    // The cells of a row whose map pixel lies inside the (mip-level) map.
    int cellXEnd = cellX1;
    // With a level 100 wide, mip 4, step 4 and buf.x1 0, cell 99 reads pixel 99 and is in, cell
    // 100 would read pixel 100 and ends the run.
    while (cellXEnd <= cellX2 && (buf.x1 + cellXEnd * step) / mip < cw)
        ++cellXEnd;
    auto colourRows = [&](int rFirst, int rLast) {
        for (int r = rFirst; r <= rLast; ++r)
        {
            if (box)
                (void)box->SetProgress(r - cellY1 + 1, progressRows); // the colouring goes on after a Cancel
            const int y = buf.y1 + r * step;
            // A row beyond the map is passed over and keeps what its cells held; it is no failure.
            if (y / mip >= ch || cellXEnd <= cellX1)
                continue;
            uint32_t* line = &m_Back[static_cast<size_t>(r) * m_W];
            if (!m_Host.GetRowColours(buf.x1 + cellX1 * step, y, step, mip, cellXEnd - cellX1, colourMap,
                                      line + cellX1, auxArg))
                return false;
        }
        return true;
    };
    bool failed = false;
    const int rows = cellY2 - cellY1 + 1;
    // Mosaic reads pin their tile, and the rows of a block share one: there
    // the workers only wait for each other, so a mosaic is coloured on one
    // thread.
    const bool split = !box && rows >= kMinRowsToSplit && !colourMap->IsMosaic() && MapGroupOrNull();
    // A shown progress box rules the split out, so SetProgress is only called from this thread.
    const int workers = split ? threadman_GetWorkerCount() : 1;
    if (workers > 1 && PrepareForWorkers(colourMap, auxArg))
    {
        // Rows are independent and each band writes its own rows of the
        // back store.
        const int bands = std::min(rows, workers * 2);
        // The rows function refers to this function's locals, so the bands must have ended before
        // threadman_RunTiles returns.
        CRowBandFn bandFn(colourRows);
        CVar list;
        failed = !list.Create(VarID_varlist, "Bands") || !list.GetList();
        for (int b = 0; b < bands && !failed; ++b)
        {
            CVar* item = nullptr;
            // Each band ends one row before the next begins, so no row is missed or done twice:
            // 100 rows in 8 bands from row 0 give 0 to 11, then 12 to 24. As there are never more
            // bands than rows, none is empty.
            const int32_t first = cellY1 + rows * b / bands, last = cellY1 + rows * (b + 1) / bands - 1;
            failed = !list.GetList()->Create(VarID_varlist, nullptr, &item) || !item || !item->GetList() ||
                     !item->GetList()->AddValue(VarID_int, "r1", &first) ||
                     !item->GetList()->AddValue(VarID_int, "r2", &last);
        }
        failed = failed || !threadman_RunTiles(&bandFn, list.GetList());
    }
    else
        failed = cellY2 >= cellY1 && !colourRows(cellY1, cellY2);
    // A failure is reported but does not end the function: the busy flag has to be cleared and the
    // cells done so far are still published.
    if (failed)
        ReportFailure("CM4TRView::RedrawBufferRegion", "cannot get pixel colour");
    // The drape over the cells coloured: each row's cells up to cellXEnd,
    // the rows whose map pixels lie inside the map.
    DrapeSpan span;
    int cellYEnd = cellY1;
    while (cellYEnd <= cellY2 && (buf.y1 + cellYEnd * step) / mip < ch)
        ++cellYEnd;
    // The drape is mixed into the finished cells of m_Back, so it has to come after them and is
    // left out when they failed.
    if (CImageDrape* drape = m_Host.GetImageDrape();
        !failed && drape && m_DW > 0 && m_DH > 0 && cellXEnd > cellX1 && cellYEnd > cellY1)
        span = ColourDrape(*drape, cellX1, cellY1, cellXEnd - 1, cellYEnd - 1, map->GetWidth(), map->GetHeight(),
                           box.get());
    colourMap->SetBusyFlag(false);
    if (box)
        box->HideWnd();
    if (cellX2 >= cellX1 && cellY2 >= cellY1)
        Publish(cellX1, cellY1, cellX2, cellY2, span.U1, span.V1, span.U2, span.V2);
    return !failed;
}

// Fills the drape's back store for the inclusive cell range given and returns the pixels written,
// with the ends not included. The caller must hold m_StoreLock, since m_Back, the sizes and
// m_DrapeBack are used without locking here.
CScreenBuffer::DrapeSpan CScreenBuffer::ColourDrape(CImageDrape& drape, int cx1, int cy1, int cx2, int cy2,
                                                    int mapW, int mapH, CProgressBox* box)
{
    const CImageDrape::Reader reader(drape, "CM4TRView::RedrawBufferRegion");
    if (!reader.Locked())
    {
        ReportFailure("CM4TRView::RedrawBufferRegion", "cannot get drape lock");
        return {};
    }
    if (!reader.Ready() || mapW <= 0 || mapH <= 0)
        return {};
    const int step = std::max(m_Step.load(), 1);
    const int64_t dw = reader.Width(), dh = reader.Height();
    const int64_t bx1 = m_Rect.x1, by1 = m_Rect.y1;
    // Map colour m under drape pixel (dx, dy); m itself where the drape
    // cannot be read.
    auto mixed = [&reader](int dx, int dy, uint32_t m) {
        uint32_t d = 0;
        return reader.Sample(dx, dy, d) ? (m & 0xFF000000u) | Drape_MixColour(m, d, reader.Mix()) : m;
    };

    if (m_DW == m_W && m_DH == m_H)
    {
        // One drape pixel per cell, sampled at the cell's corner.
        for (int cy = cy1; cy <= cy2; ++cy)
            for (int cx = cx1; cx <= cx2; ++cx)
            {
                const size_t at = static_cast<size_t>(cy) * m_W + cx;
                // A map position is scaled to the drape: on a map 2000 wide, x 1000 falls on pixel
                // 1000 x 500 / 2000 = 250 of a drape 500 wide. The 64-bit types keep the product
                // from overflowing.
                const int64_t x = bx1 + int64_t(cx) * step, y = by1 + int64_t(cy) * step;
                m_DrapeBack[at] = mixed(static_cast<int>(x * dw / mapW), static_cast<int>(y * dh / mapH), m_Back[at]);
            }
        return {cx1, cy1, cx2 + 1, cy2 + 1};
    }

    // A large drape: the drape pixels whose own cell (u * W / DW) lies in
    // the span, each sampled at its own corner on the map, between the
    // corners of the cells.
    const int64_t w = m_W, h = m_H, bdw = m_DW, bdh = m_DH;
    auto firstOf = [](int64_t cell, int64_t cells, int64_t pixels) {
        // Rounded up to the first drape pixel that belongs to the cell. With 4 cells and 10
        // pixels, cell 1 starts at (10 + 3) / 4 = 3, and indeed 3 * 4 / 10 = 1 while 2 * 4 / 10 =
        // 0. One span therefore ends exactly where its neighbour begins.
        return static_cast<int>(std::min((cell * pixels + cells - 1) / cells, pixels));
    };
    DrapeSpan span{firstOf(cx1, w, bdw), firstOf(cy1, h, bdh), firstOf(cx2 + 1, w, bdw), firstOf(cy2 + 1, h, bdh)};
    if (box)
        (void)box->SetTitle("Preparing drape buffer"); // only stores the text and shows it
    for (int v = span.V1; v < span.V2; ++v)
    {
        if (box)
            (void)box->SetProgress(v - span.V1 + 1, span.V2 - span.V1); // the colouring goes on after a Cancel
        const int64_t cy = std::min<int64_t>(v * h / bdh, h - 1);
        // The row's corner on the map is yNum / DH' (by1 + v x H' / DH' x step).
        const int64_t yNum = by1 * bdh + int64_t(v) * h * step;
        // Divided once, at the end, to keep the fraction of a map row: with by1 0, 4 cell rows,
        // step 2, 16 bitmap rows, a map 8 high and a drape 16 high, v 3 gives 24 * 16 / (16 * 8) =
        // 3. Cutting to whole map rows first would give 24 / 16 = 1 and then row 2.
        const int dy = static_cast<int>(yNum * dh / (bdh * mapH));
        const uint32_t* cells = &m_Back[static_cast<size_t>(cy) * m_W];
        uint32_t* out = &m_DrapeBack[static_cast<size_t>(v) * m_DW];
        for (int u = span.U1; u < span.U2; ++u)
        {
            const int64_t cx = std::min<int64_t>(u * w / bdw, w - 1);
            const int64_t xNum = bx1 * bdw + int64_t(u) * w * step;
            out[u] = mixed(static_cast<int>(xNum * dw / (bdw * mapW)), dy, cells[cx]);
        }
    }
    return span;
}

void CScreenBuffer::DrawToScreenBuffer()
{
    const MapRect32 rect = GetBufferRect();
    RedrawBufferRegion(rect.x1, rect.y1, rect.x2, rect.y2, true);
}

void CScreenBuffer::FreeScreenBuffer()
{
    NotifyOnException("CM4TRView::FreeScreenBuffer", [&] {
        std::lock_guard<std::mutex> store(m_StoreLock);
        std::lock_guard<std::mutex> front(m_FrontLock);
        m_W = m_H = 0;
        m_Back.clear();
        // clear keeps the memory, so the vectors are also asked to give it up. m_Rect and the step
        // stay as they were; the zero sizes mark the buffer as gone.
        m_Back.shrink_to_fit();
        m_Front.clear();
        m_Front.shrink_to_fit();
        m_DW = m_DH = 0;
        m_DrapeBack.clear();
        m_DrapeBack.shrink_to_fit();
        m_DrapeFront.clear();
        m_DrapeFront.shrink_to_fit();
    });
}

void CScreenBuffer::Allocate(const MapRect32& rect, int step, int drapeW, int drapeH)
{
    step = std::max(step, 1);
    const int w = CellCount(rect.x1, rect.x2, step), h = CellCount(rect.y1, rect.y2, step);
    // A negative size would turn into a huge one in the size_t casts below.
    drapeW = std::max(drapeW, 0);
    drapeH = std::max(drapeH, 0);
    // The rectangle and sizes are read under m_StoreLock while colouring and under m_FrontLock
    // while painting, so a change needs both.
    std::lock_guard<std::mutex> store(m_StoreLock);
    std::lock_guard<std::mutex> front(m_FrontLock);
    m_MadeAtBaseZoom.store(Geom.BaseZoomFlag);
    m_Rect = rect;
    m_Step.store(step);
    m_W = w;
    m_H = h;
    m_Back.assign(static_cast<size_t>(w) * static_cast<size_t>(h), kBlankCell);
    m_Front = m_Back;
    m_DW = drapeW;
    m_DH = drapeH;
    m_DrapeBack.assign(static_cast<size_t>(drapeW) * static_cast<size_t>(drapeH), kBlankCell);
    m_DrapeFront = m_DrapeBack;
}

void CScreenBuffer::Publish(int cx1, int cy1, int cx2, int cy2, int u1, int v1, int u2, int v2)
{
    // The caller still holds m_StoreLock, so only the front needs locking; the lock lasts just for
    // the copy.
    std::lock_guard<std::mutex> front(m_FrontLock);
    if (m_Front.size() != m_Back.size() || m_DrapeFront.size() != m_DrapeBack.size())
        return;
    for (int y = cy1; y <= cy2; ++y)
    {
        const size_t at = static_cast<size_t>(y) * m_W + cx1;
        std::memcpy(&m_Front[at], &m_Back[at], sizeof(uint32_t) * static_cast<size_t>(cx2 - cx1 + 1));
    }
    // Cells are given with their last row and column, drape pixels with the ends left out. An
    // empty or reversed span copies nothing; without the test on u2 a reversed width would become
    // a huge size.
    for (int v = v1; v < v2 && u2 > u1; ++v)
    {
        const size_t at = static_cast<size_t>(v) * m_DW + u1;
        std::memcpy(&m_DrapeFront[at], &m_DrapeBack[at], sizeof(uint32_t) * static_cast<size_t>(u2 - u1));
    }
}

MapRect32 CScreenBuffer::GetBufferRect() const
{
    // The front lock suffices, as Allocate changes the rectangle under both, and the caller does
    // not wait for a colouring that holds m_StoreLock.
    std::lock_guard<std::mutex> front(m_FrontLock);
    return m_Rect;
}

int CScreenBuffer::GetBufferWidth() const
{
    std::lock_guard<std::mutex> front(m_FrontLock);
    return m_W;
}

int CScreenBuffer::GetBufferHeight() const
{
    std::lock_guard<std::mutex> front(m_FrontLock);
    return m_H;
}

int CScreenBuffer::GetDrapeWidth() const
{
    std::lock_guard<std::mutex> front(m_FrontLock);
    return m_DW;
}

int CScreenBuffer::GetDrapeHeight() const
{
    std::lock_guard<std::mutex> front(m_FrontLock);
    return m_DH;
}

bool CScreenBuffer::GetPublishedDrapePixel(int u, int v, uint32_t& colour) const
{
    std::lock_guard<std::mutex> front(m_FrontLock);
    return ReadStore(m_DrapeFront, m_DW, m_DH, u, v, colour);
}

bool CScreenBuffer::HasPublished() const
{
    std::lock_guard<std::mutex> front(m_FrontLock);
    // A blank buffer that no block has reached yet counts as published too, since Allocate fills
    // the front store.
    return m_W > 0 && m_H > 0 && !m_Front.empty();
}

bool CScreenBuffer::GetPublishedPixel(int bx, int by, uint32_t& colour) const
{
    std::lock_guard<std::mutex> front(m_FrontLock);
    return ReadStore(m_Front, m_W, m_H, bx, by, colour);
}

void CScreenBuffer::PaintBufferToScr(wxDC& dc, bool halftoneFlag, const ScrRect32* area)
{
    NotifyOnException("CM4TRView::PaintBufferToScr", [&] {
        // Cleared before the store is read: a block published during the paint sets it again and
        // is not lost.
        Flags.RepaintPending.store(false);
        const bool smooth = UseHalftone(halftoneFlag, m_Host.GetDisplayType(), Geom.Zoom);
        std::vector<uint8_t> rgb;
        ScrRect32 out;
        {
            // Held only until the stretch has filled rgb, so the bitmap is made and drawn without
            // holding up Publish.
            std::lock_guard<std::mutex> front(m_FrontLock);
            if (m_W <= 0 || m_H <= 0 || m_Front.empty())
            {
                ReportFailure("CM4TRView::PaintBufferToScr", "bitmap not allocated");
                return;
            }
            int left = 0, right = 0, top = 0, bottom = 0;
            Geom.GetScrXEx(left, m_Rect.x1, false);
            Geom.GetScrXEx(right, m_Rect.x2 + 1, false);
            // Map rows count upwards and screen rows downwards, so the first map row gives the
            // bottom edge. The + 1 takes the far edge of the last pixel, not its near one.
            Geom.GetScrYEx(bottom, m_Rect.y1, false);
            Geom.GetScrYEx(top, m_Rect.y2 + 1, false);
            // The drape bitmap while the drape shows (blinking hides it
            // every other period), else the cells.
            const CImageDrape* drape = m_Host.GetImageDrape();
            const bool draped = drape && drape->IsVisible();
            if (draped && (m_DW <= 0 || m_DH <= 0 || m_DrapeFront.empty()))
            {
                ReportFailure("CM4TRView::PaintBufferToScr", "drape bitmap not allocated");
                return;
            }
            const uint32_t* cells = draped ? m_DrapeFront.data() : m_Front.data();
            // The stretch samples by the whole picture's place, so a part of
            // it matches the whole pixel for pixel.
            ScrRect32 clip = Geom.ScrRect;
            if (area)
                clip = ScrRect32{std::max(clip.left, area->left), std::max(clip.top, area->top),
                                 std::min(clip.right, area->right), std::min(clip.bottom, area->bottom)};
            if (!StretchBuffer(cells, draped ? m_DW : m_W, draped ? m_DH : m_H, left, top, right - left,
                               bottom - top, clip, smooth, rgb, out))
                return;
        }
        // wxImage takes the bytes over and frees them with free().
        const size_t bytes = rgb.size();
        auto* data = static_cast<unsigned char*>(std::malloc(bytes));
        if (!data)
        {
            WriteLogStr("CM4TRView::PaintBufferToScr error:\r\n - call to StretchBlt failed");
            return;
        }
        std::memcpy(data, rgb.data(), bytes);
        const wxImage image(out.right - out.left, out.bottom - out.top, data);
        const wxBitmap bitmap(image);
        if (!bitmap.IsOk())
        {
            WriteLogStr("CM4TRView::PaintBufferToScr error:\r\n - call to StretchBlt failed");
            return;
        }
        dc.DrawBitmap(bitmap, out.left, out.top, false);
    });
}

void CScreenBuffer::ClearWindow(wxDC& dc, bool all)
{
    NotifyOnException("CM4TRView::ClearWindow", [&] {
        const ScrRect32& s = Geom.ScrRect;
        const ScrRect32& m = Geom.MapScrRect;
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        auto fill = [&dc](int l, int t, int r, int b) {
            if (r > l && b > t)
                dc.DrawRectangle(l, t, r - l, b - t);
        };
        CMapWrap* map = m_Host.GetShownMap();
        if (all || !map || map->GetWidth() <= 0)
        {
            fill(s.left, s.top, s.right, s.bottom);
            Flags.BufferComplete.store(false);
        }
        else
        {
            // Up to four strips around the map are filled and the map itself is left alone, so
            // what it shows stays until the next paint.
            if (m.left > 0)
                fill(s.left, s.top, std::min(m.left, s.right), s.bottom);
            fill(std::max(m.right + 1, s.left), s.top, s.right, s.bottom);
            if (m.top > 0)
                fill(s.left, s.top, s.right, std::min(m.top, s.bottom));
            fill(s.left, std::max(m.bottom + 1, s.top), s.right, s.bottom);
        }
        Flags.ScreenStale.store(true);
    });
}

bool CScreenBuffer::RenderViewBitmap(wxBitmap& bitmap, bool halftoneFlag,
                                     const std::function<void(wxDC&)>& drawOverlays)
{
    const ScrRect32& m = Geom.MapScrRect;
    const int left = std::min(m.left, m.right), right = std::max(m.left, m.right);
    const int top = std::min(m.top, m.bottom), bottom = std::max(m.top, m.bottom);
    if (right <= left || bottom <= top || !HasBitmap())
        return false;
    bitmap = wxBitmap(right - left, bottom - top, 24);
    if (!bitmap.IsOk())
        return false;
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // Painting uses window coordinates; with the map's left edge at 120, this shift puts x 120 at
    // bitmap column 0.
    dc.SetDeviceOrigin(-left, -top);
    // Clips to Geom.ScrRect as on the screen, so map parts outside the window stay white, and also
    // clears RepaintPending.
    PaintBufferToScr(dc, halftoneFlag);
    if (drawOverlays)
        drawOverlays(dc);
    // The bitmap has to be released from the DC before the caller can use it elsewhere.
    dc.SelectObject(wxNullBitmap);
    return true;
}

bool CScreenBuffer::CopyViewToClipboard(bool halftoneFlag, const std::function<void(wxDC&)>& drawOverlays)
{
    return NotifyOnException("CM4TRView::CopyViewToClipboard", [&] {
        wxBitmap bitmap;
        // Rendered before the clipboard is opened, so a failure here leaves nothing to close.
        if (!RenderViewBitmap(bitmap, halftoneFlag, drawOverlays))
            return false;
        if (!wxTheClipboard->Open())
            return ReportFailure("CM4TRView::CopyViewToClipboard", "cannot open the clipboard");
        // The clipboard takes the data object over.
        const bool ok = wxTheClipboard->SetData(new wxBitmapDataObject(bitmap));
        // Closed whether or not the data was accepted, or other programs would stay locked out of
        // the clipboard.
        wxTheClipboard->Close();
        return ok ? true : ReportFailure("CM4TRView::CopyViewToClipboard", "cannot hand the bitmap to the clipboard");
    });
}
