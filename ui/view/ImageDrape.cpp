/*
 * Keeps the image draped over the map view, which is either a project's RGB map used in place or a
 * map of its own, loaded from a file or rendered from another map. Load clears the old drape,
 * fills m_Map under m_Lock and only then marks it shown. Readers hold the same lock for their
 * whole life and check that a project map is still the one remembered before following its
 * pointer. DropIfStale clears a drape whose project map has changed, and Tick drives the blinking.
 */
#include "ui/view/ImageDrape.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <wx/thread.h>

#include "app/TexMapOps.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "maps/MapDefs.h"
#include "maps/MapSettings.h"
#include "maps/ProjectMapList.h"
#include "project/dialogs/CCalcProgress_dlg.h"

namespace
{
// Lock and unlock by name, releasing on every way out.
class DrapeLockGuard
{
  public:
    // The caller's name is kept as a pointer for the unlock, so it must outlive the guard; string
    // literals do.
    DrapeLockGuard(CmyCriticalSection& lock, const char* caller) : m_Lock(lock), m_Caller(caller)
    {
        m_Held = m_Lock.Lock(caller);
    }
    ~DrapeLockGuard()
    {
        // A lock that was not obtained must not be released.
        if (m_Held)
            m_Lock.Unlock(m_Caller);
    }
    bool Held() const { return m_Held; }

  private:
    CmyCriticalSection& m_Lock;
    const char* m_Caller;
    bool m_Held = false;
};

constexpr const char* kDrapeFolder = "ImageDrape";
constexpr int kDrapeTileSize = 512;

// The session's folder of the drape rendered from a map.
std::string DrapeFolder()
{
    return Join(maps_GetSessionTempDir(), kDrapeFolder);
}

// Removes the tiles of a drape rendered before: the folder holds nothing else.
void RemoveDrapeFiles()
{
    const std::filesystem::path folder(DrapeFolder());
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec))
        return;
    // Errors come back in ec instead of being thrown. A folder that can't be removed is logged,
    // and the caller carries on.
    std::filesystem::remove_all(folder, ec);
    if (ec)
        WriteLogStr("CM4TRView::ClearImageDrape warning:\r\n - cannot remove " + folder.string() + ": " + ec.message());
}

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
    // Only the drape's own map is freed. A project map belongs to the project and is merely
    // forgotten below.
    if (m_Own.IsInitialised())
        m_Own.FreeMap(true);
    // The files go only after the map built on them has been released.
    if (!m_Own.IsInitialised())
        RemoveDrapeFiles();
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
        // This scope ends before the Clear below, which takes the same lock itself.
        DrapeLockGuard lock(m_Lock, "CM4TRView::LoadImageDrape");
        if (!lock.Held())
            return ReportFailure("CM4TRView::LoadImageDrape", "cvannot get lock");
        loaded = LoadLocked(name, nameMode, colourOf);
        // Settings and blink state change only on success, and the new drape starts its blink
        // cycle from zero.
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
        // An RGB map is used where it is, without a copy. Its name and size are noted so that
        // ProjectMapStillValid can later tell whether it was replaced or resized.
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
        // The project name stays empty for an own map, so the check for a stale project map
        // doesn't apply to it.
        m_Map = &m_Own;
        return true;
    }
    // Other modes load nothing; refusing them beats showing a drape of nothing.
    return false;
}

bool CImageDrape::RenderMap(CMapWrap* source, const PixelColourFn& colourOf)
{
    const DrapeBuildSize size = Drape_BuildSize(source->GetWidth(), source->GetHeight());
    RemoveDrapeFiles();
    const std::string path = Join(DrapeFolder(), std::string(kDrapeFolder) + ".mmf");
    if (!m_Own.InitMosaic(size.W, size.H, kDrapeTileSize, MAPTYPE_RGB, kDrapeFolder, path, nullptr, 1.0f, false,
                          true))
        return ReportFailure("CM4TRView::LoadImageDrape", "cannot initialise image drape mosaic");
    m_Own.SetName(kDrapeFolder);
    // The box shows how far the build is; the build runs to its end, so the
    // box offers no Cancel. Windows are the user-interface thread's: a
    // script's thread builds without one.
    std::unique_ptr<CCalcProgress_dlg> box;
    if (wxThread::IsMain())
    {
        box = std::make_unique<CCalcProgress_dlg>();
        box->SetText("Creating drape");
        // Widened before multiplying: 50000 by 50000 is 2,500,000,000, more than a 32-bit int
        // holds.
        box->SetRange(static_cast<int64_t>(size.W) * size.H);
        if (!box->ShowProgress(0))
            box.reset();
    }
    int64_t done = 0;
    bool written = true;
    for (int j = 0; j < size.H && written; ++j)
        for (int i = 0; i < size.W; ++i)
        {
            if (box)
                (void)box->SetPos(++done); // false only once hidden or cancelled; the build goes on either way
            uint32_t colour = 0;
            // Each drape pixel samples one source pixel: with Step 2, pixel (10, 5) reads (20,
            // 10). The colour stays black if no function is given or it sets none.
            if (colourOf)
                colourOf(i * size.Step, j * size.Step, source, colour);
            const uint8_t px[3] = {static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>((colour >> 8) & 0xFF),
                                   static_cast<uint8_t>((colour >> 16) & 0xFF)};
            // The break leaves only the inner loop; the outer one stops on the written flag.
            if (!m_Own.SetPixel(i, j, px))
            {
                written = false;
                break;
            }
        }
    if (box)
        box->HideProgress();
    if (!written)
    {
        // Frees the map before its files are removed, so a failed build leaves no half-written
        // drape.
        m_Own.FreeMap(true);
        RemoveDrapeFiles();
        return ReportFailure("CM4TRView::LoadImageDrape", "cannot write the image drape");
    }
    m_Map = &m_Own;
    return true;
}

bool CImageDrape::ProjectMapStillValid() const
{
    if (m_ProjectName.empty())
        return true;
    CMapWrap* map = ProjectMap(m_ProjectName);
    // The pointers are compared first, so m_Map is never followed here. A map deleted or replaced
    // under the same name fails this test before its type and size are read.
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
    // Clear takes the lock itself, so it is called after the guard's scope has ended.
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

CMapWrap* CImageDrape::ReadableMap() const
{
    // The project map is looked up before the pointer is followed.
    if (!m_Shown || !m_Map || !ProjectMapStillValid() || !m_Map->IsInitialised() || m_Map->GetWidth() <= 0 ||
        m_Map->GetHeight() <= 0)
        return nullptr;
    return m_Map;
}

bool CImageDrape::GetShownSize(int& w, int& h) const
{
    const Reader reader(*this, "CM4TRView::PrepareBuffer");
    if (!reader.Ready())
        return false;
    w = reader.Width();
    h = reader.Height();
    return true;
}

// The lock is held until the destructor runs, even when no map is readable, so a reader should be
// short-lived. Size and mix are copied for use while sampling.
CImageDrape::Reader::Reader(const CImageDrape& drape, const char* caller) : m_Drape(drape), m_Caller(caller)
{
    m_Locked = m_Drape.m_Lock.Lock(caller);
    if (!m_Locked)
        return;
    m_Map = m_Drape.ReadableMap();
    if (!m_Map)
        return;
    m_W = m_Map->GetWidth();
    m_H = m_Map->GetHeight();
    m_Mix = m_Drape.m_Settings.Mix;
}

CImageDrape::Reader::~Reader()
{
    // Depends on the lock and not on m_Map, as a reader without a map still holds the lock.
    if (m_Locked)
        m_Drape.m_Lock.Unlock(m_Caller);
}

bool CImageDrape::Reader::Sample(int x, int y, uint32_t& colour) const
{
    uint8_t px[3] = {};
    if (!m_Map || x < 0 || y < 0 || x >= m_W || y >= m_H || !m_Map->GetPixel(x, y, px))
        return false;
    // Packs red into the lowest byte, the order RenderMap unpacks: the bytes 10, 20, 30 become
    // 0x1E140A.
    colour = px[0] | (px[1] << 8) | (static_cast<uint32_t>(px[2]) << 16);
    return true;
}
