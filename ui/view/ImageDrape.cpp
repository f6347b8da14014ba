#include "ui/view/ImageDrape.h"

#include <memory>

#include "app/TexMapOps.h"
#include "base/Log.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/dialogs/CCalcProgress_dlg.h"

namespace
{
// Lock and unlock by name, releasing on every way out.
class DrapeLockGuard
{
  public:
    DrapeLockGuard(CmyCriticalSection& lock, const char* caller) : m_Lock(lock), m_Caller(caller)
    {
        m_Held = m_Lock.Lock(caller);
    }
    ~DrapeLockGuard()
    {
        if (m_Held)
            m_Lock.Unlock(m_Caller);
    }
    bool Held() const { return m_Held; }

  private:
    CmyCriticalSection& m_Lock;
    const char* m_Caller;
    bool m_Held = false;
};

CMapWrap* ProjectMap(const std::string& name)
{
    CMapWrap* map = nullptr;
    if (name.empty() || !GetMap(name.c_str(), &map))
        return nullptr;
    return map;
}
} // namespace

CImageDrape::CImageDrape()
{
    m_Lock.SetName("CM4TRView::m_DrapeLock");
}

bool CImageDrape::Clear()
{
    DrapeLockGuard lock(m_Lock, "CM4TRView::ClearImageDrape");
    if (!lock.Held())
        return ReportFailure("CM4TRView::ClearImageDrape", "cannot get lock");
    m_Shown = false;
    if (m_Own.IsInitialised())
        m_Own.FreeMap(true);
    m_Map = nullptr;
    m_ProjectName.clear();
    return true;
}

bool CImageDrape::Load(const std::string& name, int nameMode, const DrapeSettings& settings,
                       const PixelColourFn& colourOf)
{
    Clear();
    if (name.empty())
    {
        Clear();
        return false;
    }
    bool loaded = false;
    {
        DrapeLockGuard lock(m_Lock, "CM4TRView::LoadImageDrape");
        if (!lock.Held())
            return ReportFailure("CM4TRView::LoadImageDrape", "cvannot get lock");
        loaded = LoadLocked(name, nameMode, colourOf);
        if (loaded)
        {
            m_Settings = settings;
            m_Blink = DrapeBlink{0, false};
            m_Shown = true;
        }
    }
    if (!loaded)
        Clear();
    return loaded;
}

bool CImageDrape::LoadLocked(const std::string& name, int nameMode, const PixelColourFn& colourOf)
{
    if (nameMode == 0)
    {
        CMapWrap* map = ProjectMap(name);
        if (!map)
            return false;
        if (map->GetMapType() == 0 || !map->IsInitialised())
        {
            WriteLogStr("CM4TRView::LoadImageDrape warning:\r\n - map is not initialised");
            return false;
        }
        if (map->GetMapType() == MAPTYPE_RGB)
        {
            m_Map = map;
            m_ProjectName = name;
            m_ProjectW = map->GetWidth();
            m_ProjectH = map->GetHeight();
            return true;
        }
        return RenderMap(map, colourOf);
    }
    if (nameMode == 1)
    {
        if (!TEXMAPS_LoadMapFile(name, &m_Own, MAPTYPE_RGB, 1.0f, false, false) || !m_Own.IsInitialised())
            return ReportFailure("CM4TRView::LoadImageDrape", "cannot load image");
        m_Map = &m_Own;
        return true;
    }
    // Other modes load nothing; refusing them beats showing a drape of nothing.
    return false;
}

bool CImageDrape::RenderMap(CMapWrap* source, const PixelColourFn& colourOf)
{
    const DrapeBuildSize size = Drape_BuildSize(source->GetWidth(), source->GetHeight());
    // The map's own storage choice: a tiled mosaic in the session's folder
    // once the drape is large, so it never needs one large block of memory.
    if (!m_Own.InitMap2(size.W, size.H, MAPTYPE_RGB, 1.0f, false, 0, 512))
        return ReportFailure("CM4TRView::LoadImageDrape", "cannot initialise image drape mosaic");
    // A large drape takes a while: the box shows how far the build is, and
    // its Cancel stops it without leaving half a drape behind.
    auto box = std::make_unique<CCalcProgress_dlg>();
    box->SetText("Creating drape");
    box->SetRange(static_cast<int64_t>(size.W) * size.H);
    const bool boxShown = box->ShowProgress(CCalcProgress_dlg::STYLE_CANCEL);
    auto closeBox = [&box, boxShown] {
        if (boxShown)
            box->HideProgress();
    };
    int64_t done = 0;
    for (int j = 0; j < size.H; ++j)
        for (int i = 0; i < size.W; ++i)
        {
            if (boxShown)
                (void)box->SetPos(++done);
            if (box->IsCancelled())
            {
                WriteLogStr("CM4TRView::LoadImageDrape: drape creation cancelled");
                m_Own.FreeMap(true);
                closeBox();
                return false;
            }
            uint32_t colour = 0;
            if (colourOf)
                colourOf(i * size.Step, j * size.Step, source, colour);
            const uint8_t px[3] = {static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>((colour >> 8) & 0xFF),
                                   static_cast<uint8_t>((colour >> 16) & 0xFF)};
            if (!m_Own.SetPixel(i, j, px))
            {
                closeBox();
                ReportError("CM4TRView::LoadImageDrape error:\r\n - cannot write the image drape");
                m_Own.FreeMap(true);
                return false;
            }
        }
    closeBox();
    m_Map = &m_Own;
    return true;
}

bool CImageDrape::ProjectMapStillValid() const
{
    if (m_ProjectName.empty())
        return true;
    CMapWrap* map = ProjectMap(m_ProjectName);
    return map == m_Map && map->IsInitialisedAs(MAPTYPE_RGB) && map->GetWidth() == m_ProjectW &&
           map->GetHeight() == m_ProjectH;
}

bool CImageDrape::DropIfStale()
{
    bool stale = false;
    {
        DrapeLockGuard lock(m_Lock, "CM4TRView::DropStaleDrape");
        if (!lock.Held() || !m_Shown)
            return false;
        stale = !ProjectMapStillValid();
    }
    if (stale)
    {
        WriteLogStr("CM4TRView: the draped map changed; the image drape is cleared");
        Clear();
    }
    return stale;
}

bool CImageDrape::Tick(int timerMs)
{
    if (!m_Shown || !m_Settings.Blink)
        return false;
    return Drape_BlinkTick(m_Blink, m_Settings.BlinkPeriodMs, timerMs);
}

bool CImageDrape::MixInto(std::vector<uint32_t>& cells, int w, int h, int x1, int y1, int step, int mapW, int mapH)
{
    DrapeLockGuard lock(m_Lock, "CM4TRView::PaintBufferToScr");
    // The project map is looked up before the pointer is followed.
    if (!lock.Held() || !m_Shown || !m_Map || !ProjectMapStillValid() || !m_Map->IsInitialised() || mapW <= 0 ||
        mapH <= 0 || step <= 0 || cells.size() < static_cast<size_t>(w) * h)
        return false;
    const int dw = m_Map->GetWidth(), dh = m_Map->GetHeight();
    for (int by = 0; by < h; ++by)
    {
        const int y = y1 + by * step;
        const int dy = static_cast<int>(static_cast<int64_t>(y) * dh / mapH);
        for (int bx = 0; bx < w; ++bx)
        {
            const int x = x1 + bx * step;
            const int dx = static_cast<int>(static_cast<int64_t>(x) * dw / mapW);
            uint8_t px[3] = {};
            if (dx < 0 || dy < 0 || dx >= dw || dy >= dh || !m_Map->GetPixel(dx, dy, px))
                continue;
            const uint32_t d = px[0] | (px[1] << 8) | (static_cast<uint32_t>(px[2]) << 16);
            uint32_t& cell = cells[static_cast<size_t>(by) * w + bx];
            cell = (cell & 0xFF000000u) | Drape_MixColour(cell, d, m_Settings.Mix);
        }
    }
    return true;
}
