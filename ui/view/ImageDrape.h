#pragma once
// The picture laid over the map in the 2D view: a project map, a map
// rendered in its display colours, or an image file, mixed with the map's
// colours by the drape rule (ImageDrapeRules.h). The view keeps one; the
// screen buffer reads it under its lock while painting, from any thread.
//
// A drape of an RGB project map reads that map itself. The map may be
// freed, resized or replaced while draped, so every read first checks that
// the project still holds the same map, initialised, at the size it had when
// draped; otherwise the drape is dropped.
//
// A drape rendered from a map is a tiled file mosaic in the session's
// temporary folder ("ImageDrape/ImageDrape.mmf"), so a large one never
// needs one large block of memory; the next such drape replaces it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/CmyCriticalSection.h"
#include "maps/CMapWrap.h"
#include "ui/view/ImageDrapeRules.h"

struct DrapeSettings
{
    DrapeMix Mix;
    bool Blink = false;
    int BlinkPeriodMs = 1000;
};

class CImageDrape
{
  public:
    // Display colour of map pixel (x, y) with the view's palettes and schemes.
    using PixelColourFn = std::function<bool(int x, int y, CMapWrap* map, uint32_t& colour)>;

    CImageDrape();
    CImageDrape(const CImageDrape&) = delete;
    CImageDrape& operator=(const CImageDrape&) = delete;

    // nameMode 0: name is a project map; 1: an image file. Clears first;
    // true when a drape is shown afterwards.
    [[nodiscard]] bool Load(const std::string& name, int nameMode, const DrapeSettings& settings,
                            const PixelColourFn& colourOf);
    // False only when the lock cannot be had.
    bool Clear();
    bool IsShown() const { return m_Shown; }
    DrapeSettings Settings() const { return m_Settings; }
    // The map the drape reads: the own drape map or a project map; null when
    // none is shown.
    const CMapWrap* DrapeMap() const { return m_Map; }
    const CMapWrap& OwnMap() const { return m_Own; }

    // One tick of the view's timer; true when the window must repaint.
    bool Tick(int timerMs);
    // Whether the painter draws the drape now (shown, and not hidden by blinking).
    bool IsVisible() const { return m_Shown && (!m_Settings.Blink || m_Blink.Phase); }
    const DrapeBlink& Blink() const { return m_Blink; }

    // The size of the shown drape's map; false when no drape with pixels is
    // shown.
    bool GetShownSize(int& w, int& h) const;

    // The drape as the screen buffer reads it, the drape's lock held for the
    // reader's life.
    class Reader
    {
      public:
        Reader(const CImageDrape& drape, const char* caller);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        // Whether the lock was had, and whether a drape with pixels is shown.
        bool Locked() const { return m_Locked; }
        bool Ready() const { return m_Map != nullptr; }
        int Width() const { return m_W; }
        int Height() const { return m_H; }
        const DrapeMix& Mix() const { return m_Mix; }
        // Drape pixel (x, y), red in the low byte; false when it cannot be read.
        bool Sample(int x, int y, uint32_t& colour) const;

      private:
        const CImageDrape& m_Drape;
        const char* m_Caller;
        bool m_Locked = false;
        CMapWrap* m_Map = nullptr;
        int m_W = 0, m_H = 0;
        DrapeMix m_Mix;
    };

    // Drops a drape of a project map that has gone or changed; true when it did.
    bool DropIfStale();

  private:
    // Under the lock: the map to read, or null when no drape with pixels is
    // shown.
    CMapWrap* ReadableMap() const;
    bool LoadLocked(const std::string& name, int nameMode, const PixelColourFn& colourOf);
    bool RenderMap(CMapWrap* source, const PixelColourFn& colourOf);
    // Under the lock: the project map draped directly is still the one draped.
    bool ProjectMapStillValid() const;

    mutable CmyCriticalSection m_Lock;
    CMapWrap m_Own;
    CMapWrap* m_Map = nullptr;
    bool m_Shown = false;
    DrapeSettings m_Settings;
    DrapeBlink m_Blink;
    // The project map draped directly, as it was when draped.
    std::string m_ProjectName;
    int m_ProjectW = 0, m_ProjectH = 0;
};
