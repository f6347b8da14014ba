#pragma once
// The view's screen buffer without a window, for the benchmarks of the
// view: a host that colours the shown map with the view's own colours, and a
// project view whose render job leaves the rendering to the benchmark.
#include <string>

#include "maps/CMapWrap.h"
#include "project/ProjectShell.h"
#include "ui/view/PixelColours.h"
#include "ui/view/ScreenBuffer.h"

namespace bench_view
{
class BufferHost final : public IScreenBufferHost
{
  public:
    CMapWrap* Map = nullptr;
    std::string Name = "HF";
    int DisplayType = 200;
    CPixelColours Colours;

    bool MapRedrawAllowed() override { return true; }
    CMapWrap* GetShownMap() override { return Map; }
    std::string GetShownMapName() override { return Name; }
    int GetDisplayType() override { return DisplayType; }
    bool GetPixelColour(int x, int y, CMapWrap* map, uint32_t& colour, CVarList* aux) override
    {
        return Colours.GetPixelColour(x, y, map, colour, aux);
    }
    bool GetRowColours(int x0, int y, int step, int mip, int count, CMapWrap* map, uint32_t* out,
                       CVarList* aux) override
    {
        return Colours.GetRowColours(x0, y, step, mip, count, map, out, aux);
    }
    void OnRenderFinished() override {}
    void BeginColouring(int step, int mipFactor) override
    {
        Colours.BufferStep = step;
        Colours.MipFactor = mipFactor;
    }
};

// The project's view while the buffer is made: its render job does nothing.
class IdleView final : public IProjectView
{
  public:
    bool ShowMap(const std::string&, bool, bool) override { return true; }
    bool OnToolsEditActive(const std::string&) override { return true; }
    void Refresh(bool) override {}
    bool RedrawBufferThreadProc() override { return true; }
    void SetWaterMixFlags(bool, bool) override {}
};
class IdleShell final : public CProjectShellDefaults
{
  public:
    IProjectView* GetView() override { return &m_View; }

  private:
    IdleView m_View;
};
} // namespace bench_view
