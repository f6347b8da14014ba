#pragma once
// The renderer's pause count, shared between the user-interface thread that
// draws frames and a calculation thread that may pause or resume. Pauses
// nest; a pause asked for while a frame is drawn is handed to the frame's end
// (the stop request) and the asking thread waits for it on a condition.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class CPauseState
{
  public:
    enum class Result
    {
        Done,
        Unmatched, // a resume without a pause; the count stays at 0
        TimedOut,  // the frame in progress did not end in time
    };

    // One pause more. While a frame is drawn on another thread this waits for
    // its end (at most the timeout); a pause asked for from within the frame
    // (the drawing thread itself) cannot be served by waiting and is left to
    // the frame's end as a stop request.
    Result Pause(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // One pause less, never below 0.
    Result Resume();
    bool IsPaused() const;
    int Count() const;

    // Frame bracket of the drawing thread: BeginFrame is false while another
    // frame is drawn (the caller decides whether a paused renderer draws);
    // EndFrame turns the stop requests into pauses.
    bool BeginFrame();
    void EndFrame();
    bool IsDrawing() const;
    // A rendering failure asks the frame's end to pause.
    void RequestStop();
    void ClearStopRequest();
    // Pauses asked for that wait for the frame's end.
    int StopRequests() const;

  private:
    mutable std::mutex m_Mutex;
    std::condition_variable m_FrameEnded;
    int m_Count = 0;
    bool m_Drawing = false;
    int m_StopRequests = 0;
    std::thread::id m_DrawingThread;
};
