#pragma once
// The map view's display requests and the work of its 50 ms tick, kept free
// of the toolkit so that they can be driven without a display.
//
// Any thread may ask the view to show a map or to redraw a map rectangle;
// the requests wait in CViewRequestQueue until the user-interface thread's
// tick takes them. The queue is guarded by one named lock, and the tick
// removes only what it took, so a request that arrives while the tick works
// waits for the next tick instead of being lost.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/CmyCriticalSection.h"
#include "ui/view/ScreenBuffer.h"

// A map rectangle to redraw (inclusive, map pixels).
struct ViewRegion
{
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    bool ShowProgress = false;
};

// What the queue holds at one moment.
struct ViewRequests
{
    std::string MapName;
    bool ForceRedraw = false;
    bool Repaint = false;
    bool BaseZoom = false;
    bool OpenEditor = false;
    std::vector<ViewRegion> Regions;

    // Identify what was taken, so that Consume removes only that.
    uint64_t MapSerial = 0;
    uint64_t RegionEpoch = 0;

    bool HasMapRequest() const { return MapSerial != 0; }
    bool Empty() const { return !HasMapRequest() && Regions.empty(); }
};

class CViewRequestQueue
{
  public:
    CViewRequestQueue();

    // Replaces everything queued (pending regions included) by a request to
    // show the map.
    void ShowMap(const std::string& name, bool baseZoom, bool openEditor);
    // Appends a rectangle; earlier requests stay.
    void FlagRegion(const ViewRegion& region);

    // A copy of what is queued.
    ViewRequests Peek();
    // Removes what Peek gave, keeping what was queued since.
    void Consume(const ViewRequests& taken);
    // Removes only the map request that Peek gave.
    void ConsumeMapRequest(const ViewRequests& taken);
    bool Empty();
    void Clear();

  private:
    void ConsumeMapRequestLocked(const ViewRequests& taken);

    CmyCriticalSection m_Lock;
    ViewRequests m_Queue;
    uint64_t m_NextSerial = 1;
};

// What the tick asks of the view.
class IViewTickTarget
{
  public:
    virtual ~IViewTickTarget() = default;
    virtual bool HasProject() = 0;
    virtual bool IsProjectBusy() = 0;
    // Shows the box of a calculation that failed, else runs the project's due
    // finalisation actions; true when there was either.
    virtual bool RunDueFinalisation() = 0;
    // Makes the map the shown one (display type, index names); false when
    // the project has no such map. changed: it was not the shown map.
    virtual bool TakeQueuedMap(const std::string& name, bool& changed) = 0;
    virtual void RedrawBufferRegion(const ViewRegion& region) = 0;
    virtual void RedrawMap(bool rebuild) = 0;
    virtual void BaseZoom() = 0;
    virtual void OpenEditor(const std::string& name) = 0;
    virtual bool MapRedrawAllowed() = 0;
    virtual bool ChooseAnotherMap() = 0;
    // Invalidates, erases and updates the window at once.
    virtual void RepaintNow() = 0;
    // Millisecond tick at which the last paint started.
    virtual uint32_t LastPaintTick() = 0;
};

// Timer 0's work from the point where it looks at the project: the repaint
// limit during a calculation, finalisation, the request queue and the
// follow-up redraws.
class CViewTicker
{
  public:
    static constexpr uint32_t kBusyRepaintMs = 250;

    CViewTicker(CViewRequestQueue& queue, ScreenBufferFlags& state, IViewTickTarget& target)
        : m_Queue(queue), m_State(state), m_Target(target)
    {
    }
    // nowMs: the millisecond tick of this timer event.
    void Tick(uint32_t nowMs, bool paused);

  private:
    void WorkQueue();

    CViewRequestQueue& m_Queue;
    ScreenBufferFlags& m_State;
    IViewTickTarget& m_Target;
};

// The display class of a map (100 design map ... 1300 RGBA); a map type
// without one keeps the previous class.
int ViewDisplayType(const std::string& mapName, int mapType, int previous);

enum : int
{
    DISPLAY_NONE = 0,
    DISPLAY_DM = 100,
    DISPLAY_HF = 200,
    DISPLAY_TN = 300,
    DISPLAY_AM = 400,
    DISPLAY_WM = 500,
    DISPLAY_WS = 510,
    DISPLAY_LM = 600,
    DISPLAY_TX = 700,
    DISPLAY_BYTE = 1000,
    DISPLAY_WORD = 1100,
    DISPLAY_RGB = 1200,
    DISPLAY_RGBA = 1300,
};

// The time line of the event log: "\r\n14:05 - memstate 0, 41 sys, 3 proc\r\n",
// or only the time when no memory figures are to hand.
std::string ViewTimeLine(int hour, int minute, bool haveFigures, int compactorState, int sysLoad, int procLoad);
