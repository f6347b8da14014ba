/*
 * Implements a named lock as a flag, m_Locked, guarded by a mutex, m_State, that is held only
 * briefly to examine or change the flag and the holder fields. Lock takes a free lock at once,
 * refuses a thread that already holds it, and otherwise sleeps in slices on m_Released until
 * Unlock clears the flag and wakes the waiters. Messages are formatted under m_State, because they
 * quote the holder, but written after it is let go, so slow logging does not hold up other
 * threads. CmySingleLock builds on this and releases from its destructor.
 */
#include "base/CmyCriticalSection.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "platform/Time.h"

namespace
{
constexpr std::uint32_t kMinuteMs = 60000;

// Null gives an empty name; a name of 70 characters is cut to 63, which leaves room for the
// terminator.
void CopyName(char (&target)[CmyCriticalSection::kNameSize], const char* source)
{
    std::size_t length = source ? std::strlen(source) : 0;
    length = std::min(length, CmyCriticalSection::kNameSize - 1);
    if (length)
        std::memcpy(target, source, length);
    target[length] = '\0';
}

} // namespace

CmyCriticalSection::CmyCriticalSection() = default;

CmyCriticalSection::~CmyCriticalSection() = default;

void CmyCriticalSection::SetName(const char* name)
{
    std::lock_guard<std::mutex> state(m_State);
    CopyName(m_Name, name);
}

bool CmyCriticalSection::Lock(const char* caller)
{
    if (!caller)
        caller = "";
    std::unique_lock<std::mutex> state(m_State);
    // Relaxed order is enough under m_State, since the flag is only written with that mutex held;
    // the release stores serve IsLocked, which reads without it.
    if (!m_Locked.load(std::memory_order_relaxed))
    {
        // Uncontended: nothing is logged.
        m_Locked.store(true, std::memory_order_release);
        m_HolderThread = std::this_thread::get_id();
        CopyName(m_Holder, caller);
        return true;
    }
    if (m_HolderThread == std::this_thread::get_id())
    {
        // Waiting here would wait for ourselves forever.
        std::string text =
            FormatStr("CmyCriticalSection::Lock error:\r\n - lock '%s' is already held by '%s' on this "
                   "thread; caller '%s' is refused",
                   m_Name, m_Holder, caller);
        state.unlock();
        ReportError(text);
        return false;
    }

    // Elapsed times are unsigned differences, so they survive a wrap of the counter: start
    // 0xFFFFFFF0 and now 0x10 give 32 ms.
    const std::uint32_t start = platform::GetTickCount();
    std::string line = FormatStr("CmyCriticalSection::Lock - lock '%s' is held by '%s'; caller '%s' is waiting.",
                              m_Name, m_Holder, caller);
    state.unlock();
    WriteLogStr(line);
    state.lock();

    std::uint32_t reportedMinutes = 0;
    // The flag is tested before the first sleep because the lock may have been freed, and its
    // notification missed, while the line above was being logged.
    while (m_Locked.load(std::memory_order_relaxed))
    {
        // Sleep until a release, the next full minute or the wait limit.
        std::uint32_t elapsed = platform::GetTickCount() - start;
        const std::uint32_t limit = m_WaitLimit.load();
        // Time left to the next full minute: 61500 ms elapsed gives 2 * 60000 - 61500 = 58500.
        std::uint32_t waitFor = (elapsed / kMinuteMs + 1) * kMinuteMs - elapsed;
        // The extra millisecond carries the wait past the limit, as the time-out test below is
        // strict: limit 5000 with 1200 elapsed waits 3801 and wakes at 5001.
        if (limit != 0)
            waitFor = std::min(waitFor, limit >= elapsed ? limit - elapsed + 1 : 1);
        // A wake-up proves nothing by itself: it may be spurious, or another thread may have taken
        // the lock first, so the flag is read again.
        m_Released.wait_for(state, std::chrono::milliseconds(waitFor));
        if (!m_Locked.load(std::memory_order_relaxed))
            break;

        elapsed = platform::GetTickCount() - start;
        const std::uint32_t minutes = elapsed / kMinuteMs;
        std::string minutesLine;
        if (minutes != reportedMinutes)
        {
            minutesLine =
                FormatStr("CmyCriticalSection::Lock - caller '%s' is waiting for lock '%s' held by '%s'; %u "
                       "minutes so far.",
                       caller, m_Name, m_Holder, minutes);
            reportedMinutes = minutes;
        }
        std::string timeoutLine;
        if (limit != 0 && elapsed > limit)
        {
            timeoutLine =
                FormatStr("CmyCriticalSection::Lock - lock '%s' timeout; held by '%s'; caller '%s' was waiting "
                       "for %ums.",
                       m_Name, m_Holder, caller, elapsed);
        }
        if (minutesLine.empty() && timeoutLine.empty())
            continue;
        state.unlock();
        if (!minutesLine.empty())
            WriteLogStr(minutesLine);
        if (!timeoutLine.empty())
        {
            WriteLogStr(timeoutLine);
            return false;
        }
        // The lock may have changed hands during the logging, so the loop condition decides anew.
        state.lock();
    }

    // Reached with m_State held and the flag seen clear, so no other thread can slip in between
    // the test and this store.
    m_Locked.store(true, std::memory_order_release);
    m_HolderThread = std::this_thread::get_id();
    CopyName(m_Holder, caller);
    line = FormatStr("CmyCriticalSection::Lock - lock '%s' acquired by caller '%s' after %ums", m_Name, caller,
                  platform::GetTickCount() - start);
    state.unlock();
    WriteLogStr(line);
    return true;
}

bool CmyCriticalSection::Unlock(const char* caller)
{
    if (!caller)
        caller = "";
    std::unique_lock<std::mutex> state(m_State);
    if (!m_Locked.load(std::memory_order_relaxed))
    {
        std::string text = FormatStr(
            "CmyCriticalSection::Unlock warning:\r\n - lock '%s' not held by caller '%s'!", m_Name, caller);
        state.unlock();
        ReportError(text);
        return true;
    }
    if (m_HolderThread != std::this_thread::get_id())
    {
        // Only the holding thread may release; the lock stays with it.
        std::string text =
            FormatStr("CmyCriticalSection::Unlock error:\r\n - lock '%s' is held by '%s' on another "
                   "thread; caller '%s' may not release it",
                   m_Name, m_Holder, caller);
        state.unlock();
        ReportError(text);
        return false;
    }
    // Flag and holder change together under m_State, so a thread in Lock never sees a free lock's
    // old holder as the current one.
    m_Locked.store(false, std::memory_order_release);
    m_Holder[0] = '\0';
    m_HolderThread = std::thread::id();
    state.unlock();
    // Notifying after the mutex is released spares the woken threads from blocking on it. All
    // waiters wake, one takes the lock and the rest sleep again; there is no queue order.
    m_Released.notify_all();
    return true;
}

CmySingleLock::CmySingleLock() = default;

CmySingleLock::~CmySingleLock()
{
    if (m_Lock && !Unlock())
        ReportError("CmySingleLock::~CmySingleLock error:\r\n - call to Unlock failed");
}

bool CmySingleLock::Lock(CmyCriticalSection* lock, const char* caller)
{
    if (m_Lock)
        return ReportFailure("CmySingleLock::Lock", "already locked");
    if (!lock)
        return ReportFailure("CmySingleLock::Lock", "invalid lock handle");
    if (!lock->Lock(caller))
        return ReportFailure("CmySingleLock::Lock", "call to CmyCriticalSection::Lock failed");
    // Remembered only after success, so the destructor never releases a lock this object did not
    // get.
    m_Lock = lock;
    CopyName(m_Caller, caller);
    return true;
}

bool CmySingleLock::Unlock()
{
    if (!m_Lock)
        return ReportFailure("CmySingleLock::Unlock", "already unlocked");
    if (!m_Lock->Unlock(m_Caller))
        return ReportFailure("CmySingleLock::Unlock", "call to CmyCriticalSection::Unlock failed");
    // A refused release returns before this, leaving the object still marked as locked.
    m_Lock = nullptr;
    m_Caller[0] = '\0';
    return true;
}
