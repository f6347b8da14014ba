/*
 * Keeps a nestable pause count for a renderer under one mutex. A pause asked for between frames
 * counts at once; one asked for during a frame becomes a stop request, which EndFrame adds to the
 * count before it wakes the waiting threads. Resume takes one off again, so the calls must pair.
 */
#include "CPauseState.h"

CPauseState::Result CPauseState::Pause(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_Mutex);
    if (!m_Drawing)
    {
        ++m_Count;
        return Result::Done;
    }
    ++m_StopRequests;
    if (m_DrawingThread == std::this_thread::get_id())
        return Result::Done;
    if (!m_FrameEnded.wait_for(lock, timeout, [this] { return !m_Drawing; }))
    {
        // Nobody will turn this request into a pause for us now.
        --m_StopRequests;
        return Result::TimedOut;
    }
    // EndFrame has already moved this request into the count, so adding one here would count it
    // twice.
    return Result::Done;
}

CPauseState::Result CPauseState::Resume()
{
    std::lock_guard lock(m_Mutex);
    if (m_Count <= 0)
    {
        m_Count = 0;
        return Result::Unmatched;
    }
    --m_Count;
    return Result::Done;
}

bool CPauseState::IsPaused() const
{
    std::lock_guard lock(m_Mutex);
    return m_Count > 0;
}

int CPauseState::Count() const
{
    std::lock_guard lock(m_Mutex);
    return m_Count;
}

bool CPauseState::BeginFrame()
{
    std::lock_guard lock(m_Mutex);
    if (m_Drawing)
        return false;
    m_Drawing = true;
    m_DrawingThread = std::this_thread::get_id();
    return true;
}

void CPauseState::EndFrame()
{
    {
        std::lock_guard lock(m_Mutex);
        // With a count of 1, two requests made during the frame leave 3, and each needs its own
        // Resume.
        m_Count += m_StopRequests;
        m_StopRequests = 0;
        m_Drawing = false;
        m_DrawingThread = {};
    }
    m_FrameEnded.notify_all();
}

bool CPauseState::IsDrawing() const
{
    std::lock_guard lock(m_Mutex);
    return m_Drawing;
}

void CPauseState::RequestStop()
{
    std::lock_guard lock(m_Mutex);
    if (m_Drawing)
        ++m_StopRequests;
    else
        ++m_Count;
}

void CPauseState::ClearStopRequest()
{
    std::lock_guard lock(m_Mutex);
    m_StopRequests = 0;
}

int CPauseState::StopRequests() const
{
    std::lock_guard lock(m_Mutex);
    return m_StopRequests;
}
