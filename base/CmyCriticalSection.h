#pragma once
// Named locks. A CmyCriticalSection knows its own name and the name of the
// caller holding it, so contended waits, long waits, time-outs and wrong
// releases reach the event log with both names. Locks are not re-entrant: a
// holder that locks again is refused, and only the holding thread may unlock.
// CmySingleLock takes one named lock for a scope and releases it when the scope
// is left, also by an exception.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CmyCriticalSection
{
  public:
    static constexpr std::size_t kNameSize = 64; // names keep at most 63 characters

    CmyCriticalSection();
    ~CmyCriticalSection();
    CmyCriticalSection(const CmyCriticalSection&) = delete;
    CmyCriticalSection& operator=(const CmyCriticalSection&) = delete;

    // Set once by the owner right after construction.
    void SetName(const char* name);
    const char* GetName() const { return m_Name; }

    // Waits for the lock and takes it for the caller. False when the wait
    // limit ran out, or when this thread already holds the lock.
    [[nodiscard]] bool Lock(const char* caller);
    // Releases the lock. A free lock gives a warning and true; a lock held by
    // another thread is refused (reported, false) and stays held.
    bool Unlock(const char* caller);

    bool IsLocked() const { return m_Locked.load(std::memory_order_acquire); }
    // 0 waits without limit (what every lock of the program uses).
    void SetWaitLimit(std::uint32_t milliseconds) { m_WaitLimit.store(milliseconds); }

  private:
    std::mutex m_State; // guards the holder fields and the wake-ups
    std::condition_variable m_Released;
    std::atomic<bool> m_Locked{false};
    char m_Name[kNameSize] = {};
    char m_Holder[kNameSize] = {}; // caller name of the holder; empty while free
    std::thread::id m_HolderThread;
    std::atomic<std::uint32_t> m_WaitLimit{0};
};

class CmySingleLock
{
  public:
    CmySingleLock();
    ~CmySingleLock();
    CmySingleLock(const CmySingleLock&) = delete;
    CmySingleLock& operator=(const CmySingleLock&) = delete;

    bool IsLocked() const { return m_Lock != nullptr; }
    // Takes the named lock for the caller and remembers both.
    [[nodiscard]] bool Lock(CmyCriticalSection* lock, const char* caller);
    // Releases the remembered lock in the remembered caller's name.
    bool Unlock();

  private:
    char m_Caller[CmyCriticalSection::kNameSize] = {};
    CmyCriticalSection* m_Lock = nullptr;
};
