#pragma once
// The tool windows that belong to the brush and flood modes, as the view's
// mode changes see them: whether one is shown, and hiding it. They are
// reached through the window layer's seam (ProgramWindows); until the
// windows exist none is ever shown.
// User-interface thread only.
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

class IViewToolWindows
{
  public:
    virtual ~IViewToolWindows() = default;
    virtual bool IsShown(ViewToolWindow) { return false; }
    virtual void Hide(ViewToolWindow) {}
};
