#pragma once
// The tool windows that belong to the brush and flood modes, as the view
// sees them: whether one is shown, showing and hiding it, the brush size
// field, painting one pixel with the window's brush, and the flood tool's
// values. They are reached through the window layer's seam
// (ProgramWindows); the defaults here answer as if no window existed.
// User-interface thread only.
#include <cstdint>

enum class ViewToolWindow : int
{
    DesignBrush,
    AttribBrush,
    TextureBrush,
    ByteBrush,
    RGBBrush,
    RGBABrush,
    IndexBrush,
    Flood,
};

// What the flood tool holds once it has taken its controls' contents.
struct FloodToolValues
{
    float WaterValue = 0.0f; // a depth, or the water level in level mode
    bool LevelMode = false;
    uint8_t WaterType = 30; // 10 sea, 30 lake
    bool OverflowTest = false;
    float MaxAreaKm2 = 10.0f;
};

class IViewToolWindows
{
  public:
    virtual ~IViewToolWindows() = default;
    virtual bool IsShown(ViewToolWindow) { return false; }
    // Hiding the flood tool closes it.
    virtual void Hide(ViewToolWindow) {}
    // Creates the window on first use and shows it; false when it cannot.
    virtual bool Show(ViewToolWindow) { return false; }
    // Shows the brush radius in the window's size field while it is shown.
    virtual void ShowBrushSize(ViewToolWindow, int /*radius*/) {}
    // Paints the window's brush value, with the view's brush radius, into
    // the shown map at the pixel and redraws that part of the view.
    virtual bool PaintAtPixel(ViewToolWindow, int /*x*/, int /*y*/) { return false; }
    // The flood tool's values; false when it cannot give them.
    virtual bool GetFloodValues(FloodToolValues&) { return false; }
    // The design-map brush paints a square rather than a round footprint.
    virtual bool DesignBrushIsSquare() { return false; }
};
