#pragma once
// The finalisation list of the project: actions queued by a calculation's
// caller (save, message, script, graph, sound, sleep) that run once the
// calculation has finished well. The view's timer runs the list when it is
// pending and not deferred; a failed calculation clears it.
//
// Threads: the queue and its two flags are guarded by the named lock
// "FinalisationLock". An action runs with the lock released, so an action
// that adds to the list or starts a calculation cannot lock itself out.
//
// Reports name the project's own methods (CMapGroup::RunFinalisationList,
// ...), which is what the project offers to the rest of the program.
#include <atomic>

#include "base/CmyCriticalSection.h"
#include "vars/CVarList.h"

class CMapGroup;

class CFinalisationList
{
public:
    // The project runs the actions that save it and tells whether a
    // calculation is running.
    explicit CFinalisationList(CMapGroup& group);
    CFinalisationList(const CFinalisationList&) = delete;
    CFinalisationList& operator=(const CFinalisationList&) = delete;

    // Appends copies of the list's actions.
    [[nodiscard]] bool Add(const CVarList* pList);
    // Runs the actions in order until one fails; the rest are dropped. While
    // a calculation runs, the list is deferred until the thread has ended.
    bool Run();
    void Clear();
    bool IsPending();
    bool IsDeferred();

    // The queue, its flags included, dropped when the project is freed; the
    // lock is taken in the caller's name and the queue dropped even when the
    // lock cannot be had, as the project is going anyway.
    void Drop(const char* lockUser);
    // Last act of the calculation thread: the deferral ends and threadDone
    // becomes true under the lock, so a run of the list sees either "busy,
    // defer" before or "idle" after, never a deferral that nobody clears.
    void EndDeferral(std::atomic<bool>& threadDone);
    // Calls fn(const CVarList& queue) under the lock taken in the caller's
    // name; false without a call when the lock cannot be had.
    template <typename Fn>
    [[nodiscard]] bool Inspect(const char* lockUser, Fn&& fn)
    {
        CmySingleLock lock;
        if (!lock.Lock(&m_Lock, lockUser))
            return false;
        fn(static_cast<const CVarList&>(m_Queue));
        return true;
    }

private:
    // One action of the list.
    [[nodiscard]] bool RunOp(const CVarList* pOp);

    CMapGroup& m_Group;
    CmyCriticalSection m_Lock;
    CVarList m_Queue;
    bool m_Pending = false;
    bool m_Deferred = false;
};
