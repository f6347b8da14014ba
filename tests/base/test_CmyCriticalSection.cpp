/*
 * Checks a named lock, CmyCriticalSection, and its scope guard, CmySingleLock, under contention,
 * misuse and time-out. The lock remembers the name given by its holder and which thread holds it;
 * the thread decides who may unlock, while the name appears in log messages. The guard takes a
 * lock through Lock and gives it up through Unlock or on leaving its scope. Most results are
 * judged by the return value together with the log text, so each LogEnv is created before the
 * locks it observes. Tests with a second thread join it before they read its result.
 */
#include <atomic>
#include <gtest/gtest.h>
#include <regex>
#include <stdexcept>
#include <thread>

#include "base/CmyCriticalSection.h"
#include "platform/Time.h"
#include "support/LogEnv.h"

using m4tr::test::LogEnv;

namespace
{
// Waits (without a time limit of its own; the test's time-out catches a hang)
// until the log holds the text.
void WaitForLogText(const LogEnv& log, const std::string& text)
{
    // Polls once per millisecond, reading the entries afresh each time, since another thread is
    // writing them.
    while (log.ReadEntries().find(text) == std::string::npos)
        platform::Sleep(1);
}

// Names the lock on construction, so that messages logged about it can be matched by name.
struct NamedLock : CmyCriticalSection
{
    explicit NamedLock(const char* name) { SetName(name); }
};
} // namespace

TEST(CmyCriticalSection, UncontendedLockAndUnlockWriteNothing)
{
    LogEnv log;
    NamedLock lock("FinalisationLock");
    ASSERT_TRUE(lock.Lock("CMapGroup::AddFinalisation"));
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_TRUE(lock.Unlock("CMapGroup::AddFinalisation"));
    EXPECT_FALSE(lock.IsLocked());
    {
        // The guard is not unlocked by hand; the end of this block releases the lock, which the
        // check after it confirms.
        CmySingleLock scoped;
        ASSERT_TRUE(scoped.Lock(&lock, "NotifyCalcFinished"));
        EXPECT_TRUE(scoped.IsLocked());
    }
    EXPECT_FALSE(lock.IsLocked());
    // Lock messages are written for waits and misuse, so a run without either must leave the log
    // empty.
    EXPECT_EQ(log.ReadEntries(), "");
}

TEST(CmyCriticalSection, ContendedWaitLogsTheWaitingLineThenTheAcquiredLine)
{
    LogEnv log;
    NamedLock lock("CMapGroup::m_CompactorLock");
    ASSERT_TRUE(lock.Lock("CMapGroup::RunCompactor"));

    // Atomic because this thread reads it while the waiter may still be running.
    std::atomic<bool> acquired{false};
    std::thread waiter(
        [&]
        {
            CmySingleLock scoped;
            if (scoped.Lock(&lock, "NotifyCalcFinished"))
                acquired = true;
        });
    // Holds the unlock back until the waiter is known to be blocked. Without this the lock could
    // be free before the waiter asks for it, and the waiting line would never be logged.
    WaitForLogText(log, "is waiting.");
    EXPECT_FALSE(acquired);
    EXPECT_TRUE(lock.Unlock("CMapGroup::RunCompactor"));
    waiter.join();
    EXPECT_TRUE(acquired);
    // The waiter's guard went out of scope when its thread function ended, so the lock is free
    // again after the join.
    EXPECT_FALSE(lock.IsLocked());

    // A pattern is needed because the waiting time varies from run to run. It has to match the
    // whole log, so an extra line would fail the test.
    const std::regex expected("CmyCriticalSection::Lock - lock 'CMapGroup::m_CompactorLock' is held by "
                              "'CMapGroup::RunCompactor'; caller "
                              "'NotifyCalcFinished' is waiting\\.\r\n"
                              "CmyCriticalSection::Lock - lock 'CMapGroup::m_CompactorLock' acquired by "
                              "caller 'NotifyCalcFinished' after "
                              "[0-9]+ms\r\n");
    EXPECT_TRUE(std::regex_match(log.ReadEntries(), expected)) << log.ReadEntries();
}

TEST(CmyCriticalSection, HolderLockingAgainIsRefusedAndKeepsTheLock)
{
    LogEnv log;
    NamedLock lock("CTexLayer::m_ResourceLock");
    ASSERT_TRUE(lock.Lock("First"));
    // The lock is not recursive: a second request from the holding thread returns false at once
    // instead of waiting for itself or counting up.
    EXPECT_FALSE(lock.Lock("Second"));
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_EQ(log.ReadEntries(),
              "\r\nCmyCriticalSection::Lock error:\r\n - lock 'CTexLayer::m_ResourceLock' is "
              "already held by 'First' on this thread; caller 'Second' is refused\r\n\r\n");

    // Another thread still finds it held by the first caller.
    std::thread other([&] { EXPECT_FALSE(lock.Unlock("Other")); });
    other.join();
    EXPECT_TRUE(lock.IsLocked());
    // One unlock is enough, because the refused second request added nothing to be released.
    EXPECT_TRUE(lock.Unlock("First"));
    EXPECT_FALSE(lock.IsLocked());
}

TEST(CmyCriticalSection, UnlockFromAnotherThreadIsRefusedAndReported)
{
    LogEnv log;
    NamedLock lock("CMaterial::m_ResourceLock");
    ASSERT_TRUE(lock.Lock("Holder"));
    // Starts as true so that only the refusal can turn it false. The join before the check makes
    // the other thread's write visible here.
    bool result = true;
    std::thread other([&] { result = lock.Unlock("Intruder"); });
    other.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_EQ(log.ReadEntries(),
              "\r\nCmyCriticalSection::Unlock error:\r\n - lock 'CMaterial::m_ResourceLock' is held "
              "by 'Holder' on another thread; caller 'Intruder' may not release it\r\n\r\n");
    EXPECT_TRUE(lock.Unlock("Holder"));
}

TEST(CmyCriticalSection, UnlockingAFreeLockWarnsAndSucceeds)
{
    LogEnv log;
    NamedLock lock("CM4TRView::m_BrushLock");
    // Unlocking a free lock counts as success, since the lock ends up free either way; it is
    // logged as a warning, not an error.
    EXPECT_TRUE(lock.Unlock("CM4TRView::OnPaint"));
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(log.ReadEntries(),
              "\r\nCmyCriticalSection::Unlock warning:\r\n - lock 'CM4TRView::m_BrushLock' not "
              "held by caller 'CM4TRView::OnPaint'!\r\n\r\n");
    // The warning also goes to the log view, as a single text.
    EXPECT_EQ(log.LogView.Texts().size(), 1u);
}

TEST(CmyCriticalSection, WaitBeyondTheLimitTimesOutAndLeavesTheHolder)
{
    LogEnv log;
    NamedLock lock("CMosaicMap::m_PrepareTileLock");
    // A short limit, so the waiter gives up while this thread keeps the lock through the join. The
    // wait can then end only by time-out.
    lock.SetWaitLimit(5);
    ASSERT_TRUE(lock.Lock("Holder"));
    bool result = true;
    std::thread waiter([&] { result = lock.Lock("Waiter"); });
    waiter.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(lock.IsLocked());
    // A timed-out wait logs its waiting line and then a timeout line, with no acquired line.
    const std::regex expected(
        "CmyCriticalSection::Lock - lock 'CMosaicMap::m_PrepareTileLock' is held by 'Holder'; "
        "caller 'Waiter' is waiting\\.\r\n"
        "CmyCriticalSection::Lock - lock 'CMosaicMap::m_PrepareTileLock' timeout; held by "
        "'Holder'; caller 'Waiter' was waiting for [0-9]+ms\\.\r\n");
    EXPECT_TRUE(std::regex_match(log.ReadEntries(), expected)) << log.ReadEntries();
    EXPECT_TRUE(lock.Unlock("Holder"));
}

TEST(CmyCriticalSection, NamesKeepAtMost63Characters)
{
    LogEnv log;
    // Both names exceed the limit: the 80 characters of the lock name and the 70 of the caller
    // name are each cut to their first 63.
    const std::string longName(80, 'n');
    const std::string longCaller(70, 'c');
    NamedLock lock(longName.c_str());
    EXPECT_EQ(std::string(lock.GetName()), longName.substr(0, 63));
    ASSERT_TRUE(lock.Lock(longCaller.c_str()));
    EXPECT_FALSE(lock.Lock("Again"));
    EXPECT_NE(log.ReadEntries().find("lock '" + longName.substr(0, 63) + "' is already held by '" +
                                     longCaller.substr(0, 63) + "' on this thread"),
              std::string::npos)
        << log.ReadEntries();
    // The lock was taken under a different caller name, yet this succeeds: the holding thread may
    // release it under any name.
    EXPECT_TRUE(lock.Unlock("Again"));
}

TEST(CmyCriticalSection, ExcludesOtherThreads)
{
    LogEnv log;
    NamedLock lock("Counter");
    long counter = 0; // deliberately plain: only the lock keeps it consistent
    std::vector<std::thread> threads;
    // Four threads with 500 rounds each must give exactly 2000; an increment lost to a race would
    // leave less.
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 500; ++i)
                {
                    // Created inside the loop, so the lock is released after each round and the
                    // threads compete for it again.
                    CmySingleLock scoped;
                    // A failed lock ends the worker early, which shows up as a count below 2000.
                    if (!scoped.Lock(&lock, "Worker"))
                        return;
                    ++counter;
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 2000);
    EXPECT_FALSE(lock.IsLocked());
    // Every wait that was logged also ended in an acquired line.
    const std::string entries = log.ReadEntries();
    // How often threads collide depends on scheduling, so the numbers are compared with each other
    // and not with a fixed value. A wait that timed out would leave more waits than acquired
    // lines.
    std::size_t waits = 0;
    std::size_t acquired = 0;
    for (auto at = entries.find("is waiting."); at != std::string::npos;
         at = entries.find("is waiting.", at + 1))
        ++waits;
    for (auto at = entries.find("acquired by"); at != std::string::npos;
         at = entries.find("acquired by", at + 1))
        ++acquired;
    EXPECT_EQ(waits, acquired);
    EXPECT_EQ(entries.find("error"), std::string::npos);
}

TEST(CmySingleLock, SecondLockIsRefusedAndTheFirstStaysHeld)
{
    LogEnv log;
    NamedLock first("First");
    NamedLock second("Second");
    CmySingleLock scoped;
    ASSERT_TRUE(scoped.Lock(&first, "Caller"));
    // A guard holds one lock at a time. The request is refused before the second lock is touched,
    // so that one stays free and the guard still owns the first.
    EXPECT_FALSE(scoped.Lock(&second, "Caller"));
    EXPECT_TRUE(scoped.IsLocked());
    EXPECT_TRUE(first.IsLocked());
    EXPECT_FALSE(second.IsLocked());
    EXPECT_EQ(log.ReadEntries(), "\r\nCmySingleLock::Lock error:\r\n - already locked\r\n\r\n");
    EXPECT_TRUE(scoped.Unlock());
    EXPECT_FALSE(first.IsLocked());
}

TEST(CmySingleLock, MisuseIsReportedAndRefused)
{
    // Each case runs a lambda without captures, which converts to a plain function pointer, so it
    // has to build its own locks and guard. Every case is expected to return false and log exactly
    // the given text.
    const struct
    {
        const char* Label;
        bool (*Run)();
        const char* Logged;
    } cases[] = {
        {"null lock",
         []
         {
             CmySingleLock scoped;
             return scoped.Lock(nullptr, "Caller");
         },
         "\r\nCmySingleLock::Lock error:\r\n - invalid lock handle\r\n\r\n"},
        {"unlock when empty",
         []
         {
             CmySingleLock scoped;
             return scoped.Unlock();
         },
         "\r\nCmySingleLock::Unlock error:\r\n - already unlocked\r\n\r\n"},
        {"lock held by this thread elsewhere",
         []
         {
             NamedLock lock("Shared");
             // True is the unexpected answer in this table, so a failed setup makes the case fail
             // instead of passing unnoticed.
             if (!lock.Lock("Outer"))
                 return true;
             CmySingleLock scoped;
             const bool locked = scoped.Lock(&lock, "Inner");
             // The guard never obtained the lock, so leaving its scope would not release it; the
             // outer hold has to be ended by hand.
             lock.Unlock("Outer");
             return locked;
         },
         "\r\nCmyCriticalSection::Lock error:\r\n - lock 'Shared' is already held by 'Outer' on this thread; "
         "caller "
         "'Inner' is refused\r\n\r\n\r\nCmySingleLock::Lock error:\r\n - call to CmyCriticalSection::Lock "
         "failed\r\n\r\n"},
    };
    for (const auto& c : cases)
    {
        // A new log environment for each case keeps the messages of earlier cases out of the
        // comparison.
        LogEnv log;
        EXPECT_FALSE(c.Run()) << c.Label;
        EXPECT_EQ(log.ReadEntries(), c.Logged) << c.Label;
    }
}

TEST(CmySingleLock, LeavingTheScopeByAnExceptionReleasesTheLock)
{
    LogEnv log;
    NamedLock lock("CM4TRView::m_DrapeLock");
    try
    {
        CmySingleLock scoped;
        ASSERT_TRUE(scoped.Lock(&lock, "CM4TRView::DrawDrape"));
        // Unwinding destroys the guard before the handler runs, so the lock is already free in the
        // empty catch block.
        throw std::runtime_error("drape failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(log.ReadEntries(), "");
    // And another thread can take it at once.
    std::thread other(
        [&]
        {
            // Had the lock stayed held, this thread would have to wait for it, since its holder
            // would be a different thread.
            CmySingleLock scoped;
            EXPECT_TRUE(scoped.Lock(&lock, "Other"));
        });
    other.join();
}
