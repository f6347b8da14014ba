/*
 * Collects a view's redraw requests under a lock and works them off on a timer-like tick. The
 * ticker peeks a copy of the queue, acts on it with the lock released, then hands the copy back so
 * that just the work it held is removed. A map serial and a region epoch tell that work apart from
 * requests that arrived in between. Two free helpers choose a map's display type and format the
 * time line.
 */
#include "ui/view/ViewRequests.h"

#include <algorithm>
#include <cstdio>

#include "base/TextUtils.h"

namespace
{
// Holds the queue's lock for a scope; the lock waits without limit, so it
// is always had.
class QueueLock
{
  public:
    explicit QueueLock(CmyCriticalSection& lock) { m_Held = m_Lock.Lock(&lock, "CViewRequestQueue"); }

  private:
    CmySingleLock m_Lock;
    bool m_Held = false;
};
} // namespace

CViewRequestQueue::CViewRequestQueue()
{
    m_Lock.SetName("CM4TRView::m_RequestLock");
}

void CViewRequestQueue::ShowMap(const std::string& name, bool baseZoom, bool openEditor)
{
    QueueLock lock(m_Lock);
    // The epoch is read before the reset below wipes it; the reset also drops the regions still
    // waiting.
    const uint64_t epoch = m_Queue.RegionEpoch + 1;
    m_Queue = ViewRequests{};
    m_Queue.MapName = name;
    m_Queue.ForceRedraw = true;
    m_Queue.Repaint = true;
    m_Queue.BaseZoom = baseZoom;
    m_Queue.OpenEditor = openEditor;
    m_Queue.MapSerial = m_NextSerial++;
    // Regions taken before this request no longer count as queued.
    m_Queue.RegionEpoch = epoch;
}

void CViewRequestQueue::FlagRegion(const ViewRegion& region)
{
    QueueLock lock(m_Lock);
    // New regions go to the back; Consume relies on this when it removes the taken ones from the
    // front.
    m_Queue.Regions.push_back(region);
}

ViewRequests CViewRequestQueue::Peek()
{
    QueueLock lock(m_Lock);
    return m_Queue;
}

void CViewRequestQueue::Consume(const ViewRequests& taken)
{
    QueueLock lock(m_Lock);
    ConsumeMapRequestLocked(taken);
    // An equal epoch means no ShowMap or Clear emptied the list since the copy was made, so the
    // copy's regions are still at the front. With 3 taken and 2 flagged since, the first 3 of 5 go
    // and 2 stay. After an epoch change the regions present are newer and stay.
    if (taken.RegionEpoch == m_Queue.RegionEpoch)
    {
        const size_t n = std::min(taken.Regions.size(), m_Queue.Regions.size());
        m_Queue.Regions.erase(m_Queue.Regions.begin(), m_Queue.Regions.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

void CViewRequestQueue::ConsumeMapRequest(const ViewRequests& taken)
{
    QueueLock lock(m_Lock);
    ConsumeMapRequestLocked(taken);
}

// The caller must hold m_Lock. A ShowMap made after the copy carries another serial, so its
// request survives.
void CViewRequestQueue::ConsumeMapRequestLocked(const ViewRequests& taken)
{
    if (taken.MapSerial == m_Queue.MapSerial)
    {
        m_Queue.MapName.clear();
        m_Queue.ForceRedraw = m_Queue.Repaint = m_Queue.BaseZoom = m_Queue.OpenEditor = false;
        m_Queue.MapSerial = 0;
    }
}

bool CViewRequestQueue::Empty()
{
    QueueLock lock(m_Lock);
    return m_Queue.Empty();
}

void CViewRequestQueue::Clear()
{
    QueueLock lock(m_Lock);
    // Without the new epoch, a copy peeked before the clear could erase regions flagged after it.
    const uint64_t epoch = m_Queue.RegionEpoch + 1;
    m_Queue = ViewRequests{};
    m_Queue.RegionEpoch = epoch;
}

void CViewTicker::Tick(uint32_t nowMs, bool paused)
{
    if (!m_Target.HasProject() || paused || m_State.RenderRunning.load())
        return;
    if (m_Target.IsProjectBusy())
    {
        // During a calculation the queue waits; the window shows the
        // calculation's progress at most four times a second.
        if (static_cast<float>(nowMs - m_Target.LastPaintTick()) > static_cast<float>(kBusyRepaintMs))
            m_Target.RepaintNow();
        return;
    }
    // A finalisation that ran uses up this tick; the queue waits for the next one.
    if (m_Target.RunDueFinalisation())
        return;
    WorkQueue();

    // A pending rebuild that is not allowed yet falls through, so an existing buffer that is
    // incomplete or stale on screen is still redrawn.
    if (m_State.RebuildPending.load() && m_Target.MapRedrawAllowed())
        m_Target.RedrawMap(true);
    else if (m_State.BufferReady.load())
    {
        if (!m_State.BufferComplete.load() || m_State.ScreenStale.load())
            m_Target.RedrawMap(false);
    }
    else if (m_Target.ChooseAnotherMap())
        m_Target.RedrawMap(false);

    // Checked last, so a repaint flagged by the steps above is served in the same tick.
    if (m_State.RepaintPending.load())
        m_Target.RepaintNow();
}

void CViewTicker::WorkQueue()
{
    const ViewRequests rq = m_Queue.Peek();
    if (rq.Empty())
        return;
    if (!rq.Regions.empty())
    {
        for (const ViewRegion& r : rq.Regions)
            m_Target.RedrawBufferRegion(r);
        m_Target.RedrawMap(false);
        // A map request queued beside the regions goes with them.
        m_Queue.Consume(rq);
        return;
    }
    bool force = rq.ForceRedraw;
    bool changed = false;
    // A map that really changed needs the full redraw even if the request did not ask for one.
    if (m_Target.TakeQueuedMap(rq.MapName, changed) && changed)
        force = true;
    if (rq.BaseZoom)
        m_Target.BaseZoom();
    if (rq.OpenEditor)
        m_Target.OpenEditor(rq.MapName);
    if (force)
    {
        // While the buffer renders the request stays for a later tick.
        if (!m_State.RenderRunning.load())
        {
            m_Target.RedrawMap(true);
            m_Queue.ConsumeMapRequest(rq);
        }
    }
    else if (rq.Repaint)
    {
        m_Target.RedrawMap(false);
        m_Queue.ConsumeMapRequest(rq);
    }
}

// The name wins over the type and its case is ignored: "hf" with type 1 gives DISPLAY_HF. Another
// name with type 41 gives DISPLAY_RGBA, and with an unlisted type such as 7 keeps the previous
// display.
int ViewDisplayType(const std::string& mapName, int mapType, int previous)
{
    static const struct
    {
        const char* Name;
        int Type;
    } kByName[] = {{"DM", DISPLAY_DM}, {"HF", DISPLAY_HF}, {"TN", DISPLAY_TN}, {"AM", DISPLAY_AM},
                   {"WM", DISPLAY_WM}, {"WS", DISPLAY_WS}, {"LM", DISPLAY_LM}, {"TX", DISPLAY_TX}};
    for (const auto& n : kByName)
        if (EqualNoCase(mapName, n.Name))
            return n.Type;
    switch (mapType)
    {
    case 10:
        return DISPLAY_DM;
    case 20:
        return DISPLAY_HF;
    case 30:
        return DISPLAY_TN;
    case 40:
        return DISPLAY_AM;
    case 50:
        return DISPLAY_WM;
    case 1:
        return DISPLAY_BYTE;
    case 2:
        return DISPLAY_WORD;
    case 3:
        return DISPLAY_RGB;
    case 4:
    case 41:
        return DISPLAY_RGBA;
    default:
        return previous;
    }
}

// For 9, 5 with figures 2, 30 and 12 the line reads "09:05 - memstate 2, 30 sys, 12 proc"; without
// figures just "09:05", both between line breaks.
std::string ViewTimeLine(int hour, int minute, bool haveFigures, int compactorState, int sysLoad, int procLoad)
{
    char time[16];
    std::snprintf(time, sizeof(time), "%02d:%02d", hour, minute);
    if (!haveFigures)
        return std::string("\r\n") + time + "\r\n";
    char text[128];
    std::snprintf(text, sizeof(text), "\r\n%s - memstate %d, %d sys, %d proc\r\n", time, compactorState, sysLoad,
                  procLoad);
    return text;
}
