#pragma once
// The map view's geometry and the screen buffer's arithmetic, free of the
// toolkit so that it can be checked without a display. Map x grows to the
// right and map y upwards, screen y downwards; map rectangles are inclusive.
#include <cstdint>
#include <vector>

struct ScrRect32
{
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A map rectangle (x1, y1, x2, y2). The visible rectangle keeps (left,
// bottom, right, top) in these four fields.
struct MapRect32
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

inline bool operator==(const ScrRect32& a, const ScrRect32& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator==(const MapRect32& a, const MapRect32& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

class CViewGeometry
{
  public:
    // Size of the shown map (0 when none).
    int MapW = 0, MapH = 0;
    // The client area less the tab strip; the view sets it.
    ScrRect32 DrawRect;
    // Copy of the drawing rectangle taken by each zoom computation.
    ScrRect32 ScrRect;
    // Part of the screen rectangle that the map covers.
    ScrRect32 MapScrRect;
    // The map area asked for; corners may come in either order.
    MapRect32 ViewRect;
    // The map pixels on screen: x1 left, y1 bottom, x2 right, y2 top.
    MapRect32 VisRect;
    MapRect32 SavedViewRect;
    bool BaseZoomFlag = false;
    bool SavedBaseZoom = false;
    // Screen pixels per map pixel, and the map position at screen (0, 0).
    float Zoom = 1.0f;
    float OriginX = 0.0f, OriginY = 0.0f;

    // Zoom, origin, map screen rectangle and visible rectangle for the view
    // rectangle; a corner of the visible rectangle that misses the map is
    // reported and the rest goes on.
    void CalcZoom();
    // Sets the whole map as the view rectangle and computes the zoom; false
    // (nothing done beyond the screen rectangle) for a map under 2 pixels
    // wide or high. Whether the view may redraw is the caller's question.
    bool BaseZoom();
    void SaveViewRect();

    // Map coordinate of a screen coordinate; true when it lies on the map.
    bool GetMapX(int& mx, int sx) const;
    bool GetMapY(int& my, int sy) const;
    // Screen coordinate of a map coordinate, always written; with check,
    // true only within the screen rectangle.
    bool GetScrXEx(int& sx, int mx, bool check) const;
    bool GetScrYEx(int& sy, int my, bool check) const;
    bool GetScrX(int& sx, int mx) const { return GetScrXEx(sx, mx, true); }
    bool GetScrY(int& sy, int my) const { return GetScrYEx(sy, my, true); }

    // One wheel step in: false (view rectangle untouched) when the zoom is
    // already past 8, or past 30 on a design map (display type 100).
    bool ZoomInRect(int displayType, MapRect32& newRect) const;
    // One wheel step out from the visible rectangle; returns how many sides
    // were held at the map's edges (3 or more: show the whole map).
    int ZoomOutRect(MapRect32& newRect) const;
};

// The buffer settings of "Local.UI.View.Buffer", as read on use.
struct BufferSettings
{
    int MaxSize = 1024;
    bool PrepSurrounds = true;
    float PrepSurroundsFactor = 2.5f;
};
// Reads the settings, writing back the defaults of missing ones; MaxSize is
// held to at least 512 and the factor to at least 1.
BufferSettings ReadBufferSettings();

// The buffer rectangle and step that the visible rectangle asks for.
struct BufferPlan
{
    MapRect32 Rect; // bx1, by1, bx2, by2
    int Step = 1;
    bool Recreate = false;
};
// curRect/curStep describe the buffer as it is (curStep 0: none).
BufferPlan PlanBuffer(const CViewGeometry& geom, const BufferSettings& settings, bool rebuild,
                      const MapRect32& curRect, int curStep);

// Mip-map increment of a map type: 2 for RGB maps, 4 otherwise.
int MipIncrementForType(int mapType);
// The largest power of the increment not above the step (1 below it).
int MipFactorForStep(int step, int increment);
// The increment, doubled while either edge over it exceeds 1024.
int TopMipDivisor(int mapW, int mapH, int increment);
// Map pixels per render block edge.
int RenderBlockSize(int bw, int bh, bool mosaic, int tileEdge, int mipFactor);
// The blocks of the buffer rectangle in the render's two checkerboard
// passes, each held inside the rectangle.
std::vector<MapRect32> CheckerboardBlocks(const MapRect32& buf, int block);

// Whether the paint smooths (halftone) rather than picks pixels.
bool UseHalftone(bool halftoneFlag, int displayType, float zoom);

// Stretches a buffer whose row 0 is the lowest map row onto the screen
// rectangle (dstLeft, dstTop, dstW, dstH), flipping rows so that row 0 ends
// at the bottom, clipped to clip. Writes the clipped area's RGB bytes (rows
// top to bottom) and its rectangle (right/bottom exclusive); false when
// nothing of it is visible.
bool StretchBuffer(const uint32_t* src, int srcW, int srcH, int dstLeft, int dstTop, int dstW, int dstH,
                   const ScrRect32& clip, bool smooth, std::vector<uint8_t>& rgb, ScrRect32& outRect);
