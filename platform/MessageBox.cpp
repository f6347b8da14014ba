/*
 * Sends message boxes to the current sink and lets other threads have theirs shown by the
 * user-interface thread. MessageBox() calls the sink directly on the calling thread, while
 * HandBoxToUiThread posts a closure and sleeps until the box is answered or the user-interface
 * thread starts a wait of its own. CUiThreadWait announces such waits through a counter that
 * shares one mutex and one condition variable with the state of the boxes.
 */
#include "platform/MessageBox.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

namespace platform
{
namespace
{
// Without a window layer (tools, tests, a headless run) the box becomes a line
// on stderr and the question takes the box's first button, as pressing Enter
// on a fresh box would.
class StderrMessageBox final : public IMessageBoxSink
{
  public:
    int Show(const std::string& text, const std::string& caption, unsigned style) override
    {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
        return FirstButtonOf(style);
    }
};

StderrMessageBox g_DefaultSink;
// Null stands for the default sink. The pointer is not owned, so an installed sink must live until
// it is replaced and no call still uses it.
std::atomic<IMessageBoxSink*> g_Sink{nullptr};

// Boxes handed to the user-interface thread and that thread's waits for
// others, under one lock.
struct HandedBox
{
    bool answered = false;
    bool givenUp = false;
    int answer = 0;
};
std::mutex g_HandoffMutex;
std::condition_variable g_HandoffChanged;
// A count rather than a flag, so that nested waits keep boxes away until the outermost one ends.
int g_UiThreadWaits = 0;
int g_BoxesWaiting = 0;
} // namespace

int FirstButtonOf(unsigned style)
{
    // The low four bits hold the button set, the icon lies above them: MB_YESNO | MB_ICONQUESTION
    // is 0x24, which leaves 0x4 and gives IDYES.
    switch (style & 0xFu)
    {
    case MB_OKCANCEL:
        return IDOK;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    default:
        return IDOK;
    }
}

int DismissedAnswerOf(unsigned style)
{
    switch (style & 0xFu)
    {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
        return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNO:
        return IDNO;
    default:
        return IDOK;
    }
}

int HandBoxToUiThread(const std::function<bool(std::function<void()>)>& post, std::function<int()> show,
                      unsigned style)
{
    // Shared with the posted closure, which may run after the asking thread has given up and
    // returned.
    auto box = std::make_shared<HandedBox>();
    {
        std::lock_guard<std::mutex> lock(g_HandoffMutex);
        if (g_UiThreadWaits > 0)
            return DismissedAnswerOf(style);
    }
    // Called without the lock, since post may run the closure at once and the closure takes the
    // same mutex. The box is then already answered when the wait below begins, and the wait ends
    // immediately.
    const bool posted = post([box, show = std::move(show)] {
        {
            std::lock_guard<std::mutex> lock(g_HandoffMutex);
            if (box->givenUp)
                return;
        }
        // Shown without the lock, so that other threads can hand over boxes or start a wait while
        // this one is open.
        const int answer = show();
        std::lock_guard<std::mutex> lock(g_HandoffMutex);
        box->answered = true;
        box->answer = answer;
        g_HandoffChanged.notify_all();
    });
    if (!posted)
        return DismissedAnswerOf(style);
    std::unique_lock<std::mutex> lock(g_HandoffMutex);
    ++g_BoxesWaiting;
    g_HandoffChanged.wait(lock, [&box] { return box->answered || g_UiThreadWaits > 0; });
    --g_BoxesWaiting;
    // An answer that has arrived wins, even if a wait of the user-interface thread began as well.
    if (box->answered)
        return box->answer;
    box->givenUp = true;
    return DismissedAnswerOf(style);
}

int HandedBoxesWaiting()
{
    std::lock_guard<std::mutex> lock(g_HandoffMutex);
    return g_BoxesWaiting;
}

CUiThreadWait::CUiThreadWait()
{
    std::lock_guard<std::mutex> lock(g_HandoffMutex);
    ++g_UiThreadWaits;
    // Wakes the threads already asleep in HandBoxToUiThread, which then see the raised count and
    // give up.
    g_HandoffChanged.notify_all();
}

CUiThreadWait::~CUiThreadWait()
{
    std::lock_guard<std::mutex> lock(g_HandoffMutex);
    --g_UiThreadWaits;
}

void SetMessageBoxSink(IMessageBoxSink* sink)
{
    g_Sink.store(sink);
}

IMessageBoxSink* GetMessageBoxSink()
{
    IMessageBoxSink* sink = g_Sink.load();
    return sink ? sink : &g_DefaultSink;
}

int MessageBox(const std::string& text, unsigned style, const std::string& caption)
{
    return GetMessageBoxSink()->Show(text, caption, style);
}
} // namespace platform
