#pragma once
// The view's screen buffer: the display colours of a rectangle of the shown
// map, one cell per step x step map pixels, coloured by the render job on
// the calculation thread and stretched onto the window by the paint.
//
// The colouring writes a back store and publishes each finished rectangle
// into the front store under a lock; the paint reads only the front store.
// So the render never writes pixels the user-interface thread is painting,
// and a paint during the render shows the blocks finished so far. The
// redraw-state flags that both threads touch are atomics.
//
// Beside the cells the buffer keeps the drape bitmap while an image drape is
// shown: the cells with the drape mixed in, one pixel per cell, or for a
// drape larger than the map, as many pixels as the drape has over the
// buffer's area (up to MaxSize x MaxSize), each with its own drape sample.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ui/view/ViewGeometry.h"

class CImageDrape;
class CMapWrap;
class CProgressBox;
class CVarList;
class wxDC;
class wxBitmap;

// What the buffer asks of the view that holds it. GetPixelColour and
// OnRenderFinished are also called on the calculation thread.
class IScreenBufferHost
{
  public:
    virtual ~IScreenBufferHost() = default;
    virtual bool MapRedrawAllowed() = 0;
    // The shown map (null when none) and its name.
    virtual CMapWrap* GetShownMap() = 0;
    virtual std::string GetShownMapName() = 0;
    virtual int GetDisplayType() = 0;
    // Display colour (red in the low byte) of map pixel (x, y); aux is the
    // water map's list of "HF" and "WS", or null.
    virtual bool GetPixelColour(int x, int y, CMapWrap* map, uint32_t& colour, CVarList* aux) = 0;
    // The colours of count cells of one buffer row: map pixels (x0 + i *
    // step) / mip, y / mip. The same colours as GetPixelColour, stopping at
    // the first failure; a host may take its per-render state once per row.
    virtual bool GetRowColours(int x0, int y, int step, int mip, int count, CMapWrap* map, uint32_t* out,
                               CVarList* aux)
    {
        for (int i = 0; i < count; ++i)
        {
            uint32_t colour = 0xFF00FF;
            if (!GetPixelColour((x0 + i * step) / mip, y / mip, map, colour, aux))
                return false;
            out[i] = colour;
        }
        return true;
    }
    // A render ran to its end: repaint without rebuilding (RedrawMap false)
    // and draw the brush outline again.
    virtual void OnRenderFinished() = 0;
    // A rectangle is about to be coloured at this step and mip factor (the
    // contour rule looks at neighbours that far away). The render job calls
    // it once for each block it colours.
    virtual void BeginColouring(int /*step*/, int /*mipFactor*/) {}
    // The image drape laid over the map, or null when the host has none.
    virtual CImageDrape* GetImageDrape() { return nullptr; }
};

// Redraw state shared by the view (user-interface thread) and the render
// job (calculation thread).
struct ScreenBufferFlags
{
    std::atomic<bool> RebuildPending{true};
    std::atomic<bool> RenderRunning{false};
    std::atomic<bool> BufferReady{false};
    std::atomic<bool> BufferComplete{false};
    std::atomic<bool> ScreenStale{false};
    std::atomic<bool> RepaintPending{false};
};

class CScreenBuffer
{
  public:
    explicit CScreenBuffer(IScreenBufferHost& host);
    CScreenBuffer(const CScreenBuffer&) = delete;
    CScreenBuffer& operator=(const CScreenBuffer&) = delete;

    CViewGeometry Geom;
    ScreenBufferFlags Flags;

    // Shows the whole map when the view may redraw or a finished buffer
    // waits (geometry only; the caller repaints).
    void BaseZoom();
    // One wheel step; true when the view rectangle changed (the caller then
    // redraws without rebuilding).
    bool ZoomIn();
    bool ZoomOut();

    // Decides the buffer rectangle and step, recreates the store when it
    // must, and starts the render job (calculation code 3001) when it did.
    // True when it got past its checks with a project: the view then clears
    // the "Force redraw" of its request queue. User-interface thread.
    bool PrepareBuffer(bool rebuild);
    // The render job (calculation thread); true when it ran to the end.
    bool RedrawBufferThreadProc();
    // Colours a map rectangle into the buffer (user-interface thread, or the
    // render job without progress). Each buffer cell shows the map pixel at
    // its own corner, so a rectangle colours the cells whose corner it holds.
    void RedrawBufferRegion(int x1, int y1, int x2, int y2, bool showProgress);
    // The whole buffer rectangle, with progress.
    void DrawToScreenBuffer();
    void FreeScreenBuffer();

    // Stretches the published buffer onto the map's screen area of dc, or
    // onto the part of it within area.
    void PaintBufferToScr(wxDC& dc, bool halftoneFlag, const ScrRect32* area = nullptr);
    // Fills the drawing area, or only the margins outside the map, white.
    void ClearWindow(wxDC& dc, bool all);
    // The map's screen area as painted (buffer only; the view may draw its
    // overlays onto it), and its copy to the clipboard.
    bool RenderViewBitmap(wxBitmap& bitmap, bool halftoneFlag,
                          const std::function<void(wxDC&)>& drawOverlays = {});
    bool CopyViewToClipboard(bool halftoneFlag, const std::function<void(wxDC&)>& drawOverlays = {});

    // Buffer state (any thread).
    MapRect32 GetBufferRect() const;
    int GetStep() const { return m_Step.load(); }
    int GetMipFactor() const { return m_MipFactor.load(); }
    void SetMipFactor(int factor) { m_MipFactor.store(factor); }
    int GetBufferWidth() const;
    int GetBufferHeight() const;
    bool HasBitmap() const { return GetBufferWidth() > 0 && GetBufferHeight() > 0; }
    // Whether a render has published its cells yet.
    bool HasPublished() const;
    // A published cell (row 0 = lowest map row); false outside.
    bool GetPublishedPixel(int bx, int by, uint32_t& colour) const;

    // The drape bitmap's size; 0 x 0 when it has none.
    int GetDrapeWidth() const;
    int GetDrapeHeight() const;
    // A published drape-bitmap pixel (row 0 = lowest map row); false outside.
    bool GetPublishedDrapePixel(int u, int v, uint32_t& colour) const;

  private:
    // Makes blank stores for the rectangle and step, with a drape bitmap of
    // the size given (none for 0 x 0).
    void Allocate(const MapRect32& rect, int step, int drapeW, int drapeH);
    // Copies the cells cx1..cx2 x cy1..cy2 and the drape pixels u1..u2-1 x
    // v1..v2-1 to the front stores.
    void Publish(int cx1, int cy1, int cx2, int cy2, int u1, int v1, int u2, int v2);
    bool ColourRegion(int x1, int y1, int x2, int y2, bool showProgress);
    // Mixes the drape into the drape bitmap over the cells cx1..cx2 x
    // cy1..cy2 just coloured (store lock held); the drape pixels written.
    struct DrapeSpan
    {
        int U1 = 0, V1 = 0, U2 = 0, V2 = 0;
    };
    DrapeSpan ColourDrape(CImageDrape& drape, int cx1, int cy1, int cx2, int cy2, int mapW, int mapH,
                          CProgressBox* box);

    IScreenBufferHost& m_Host;
    // Buffer rectangle, size and stores; the rectangle and step change only
    // while no render runs. m_Back is written by the colouring alone.
    // m_StoreLock is held while the back store is written or replaced;
    // m_FrontLock while the front store is copied to or read (never the
    // other way round).
    std::mutex m_StoreLock;
    mutable std::mutex m_FrontLock;
    MapRect32 m_Rect;
    std::atomic<int> m_Step{0};
    std::atomic<int> m_MipFactor{1};
    // Whether the view was at base zoom when the buffer was made: the render
    // job reads it instead of the geometry, which the user-interface thread
    // may be changing.
    std::atomic<bool> m_MadeAtBaseZoom{false};
    int m_W = 0, m_H = 0;
    std::vector<uint32_t> m_Back;
    std::vector<uint32_t> m_Front;
    // The drape bitmap, stored like the cells.
    int m_DW = 0, m_DH = 0;
    std::vector<uint32_t> m_DrapeBack;
    std::vector<uint32_t> m_DrapeFront;
};
