// The finalisation list: the queue under its lock, the run of the queue and
// each kind of action.
#include "project/thread/CFinalisationList.h"

#include <ctime>
#include <memory>

#include "app/CallByName.h"
#include "app/PathUtils.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "project/model/CMapGroup.h"

namespace
{
const char* const kOpCaller = "CMapGroup::RunFinalisationOp";

// Item 2 of an operation as a string. Missing: the "cannot get" reason;
// another type: the "invalid" reason.
bool GetOpArg(const CVarList& op, std::string& out, const char* missing, const char* invalid)
{
    // An action is a list with its name at 0, its flags at 1 and its argument at 2, as in
    // {"PlayWAV", flags, "done.wav"}.
    CVar* pArg = nullptr;
    if (!op.GetItemI(2, &pArg) || !pArg)
        return ReportFailure(kOpCaller, missing);
    if (!pArg->IsType(VarID_string) || !pArg->GetValue(&out))
        return ReportFailure(kOpCaller, invalid);
    return true;
}
} // namespace

CFinalisationList::CFinalisationList(CMapGroup& group) : m_Group(group)
{
    m_Lock.SetName("FinalisationLock");
}

// Every check is made under the lock and each branch falls through to the single unlock at the
// end. Adding does not set the pending flag; within this class only a deferral in Run does.
bool CFinalisationList::Add(const CVarList* pList)
{
    if (!m_Lock.Lock("AddFinalisationList"))
        return ReportFailure("CMapGroup::AddFinalisationList", "Cannot get lock");
    bool ok = false;
    if (!pList)
        ReportError("CMapGroup::AddFinalisationList error:\r\n - Invalid list handle");
    else if (pList->nItems() == 0)
    {
        ReportError("CMapGroup::AddFinalisationList error:\r\n - List is empty");
        // An empty list is reported but counts as success, since there was nothing to add.
        ok = true;
    }
    else if (pList == &m_Queue || !m_Queue.AppendList(pList))
        ReportError("CMapGroup::AddFinalisationList error:\r\n - Call to CVarList::AppendList failed");
    else
        ok = true;
    m_Lock.Unlock("AddFinalisationList");
    return ok;
}

// Takes the actions from the front one at a time, holding the lock for the queue but not for the
// action itself. It ends in one of three ways: the queue is used up, an action fails, or a running
// calculation defers what is left.
bool CFinalisationList::Run()
{
    WriteLogStr("CMapGroup::RunFinalisationList");
    if (!m_Lock.Lock("RunFinalisationList"))
        return ReportFailure("CMapGroup::RunFinalisationList", "Cannot get lock");
    // Cleared first; it is set again only if this run has to be deferred.
    m_Pending = false;
    bool failed = false;
    while (m_Queue.nItems() > 0)
    {
        // Asked again before each action, as the previous one may have started a calculation. With
        // RunScript and SaveProject queued, a script that starts one leaves SaveProject waiting
        // until it has ended.
        if (m_Group.Calc().IsBusy())
        {
            WriteLogStr("CMapGroup::RunFinalisationList notification:\r\n - Calculation is busy; will run again when "
                        "finished");
            // Pending asks for another run, deferred holds that run back until EndDeferral. Both
            // are set before the unlock, so the end of the thread cannot slip in between.
            m_Deferred = true;
            m_Pending = true;
            m_Lock.Unlock("RunFinalisationList");
            // A deferral is not a failure; the remaining actions stay queued.
            return true;
        }
        // Take the first action out of the queue and run it unlocked.
        CVar* pOpVar = nullptr;
        // Owns the action once it is detached, so it is freed on each way out of the loop.
        std::unique_ptr<CVar> pOwned;
        if (m_Queue.GetItemI(0, &pOpVar) && pOpVar && m_Queue.DetachItemI(0))
            pOwned.reset(pOpVar);
        if (!pOwned || !pOwned->GetList())
        {
            ReportError("CMapGroup::RunFinalisationList error:\r\n - cannot get finalisation item");
            // An item that could not be detached still belongs to the queue and is removed there;
            // a detached one without a list is freed by pOwned.
            if (!pOwned)
                m_Queue.DeleteItemI(0);
            failed = true;
            break;
        }
        m_Lock.Unlock("RunFinalisationList");
        const bool ok = RunOp(pOwned->GetList());
        // Freed before the lock is taken again, so its destruction does not happen under the lock.
        pOwned.reset();
        if (!ok)
            ReportError("CMapGroup::RunFinalisationList error:\r\n - call to RunFinalisationOp failed");
        // Without the lock the queue must not be touched, so the function leaves at once with the
        // remaining actions still in it.
        if (!m_Lock.Lock("RunFinalisationList"))
            return ReportFailure("CMapGroup::RunFinalisationList", "Cannot get lock");
        if (!ok)
        {
            failed = true;
            break;
        }
    }
    // After a failure the rest of the queue is dropped, not retried.
    m_Queue.DeleteAll();
    WriteLogStr("CMapGroup::RunFinalisationList - done");
    m_Lock.Unlock("RunFinalisationList");
    return !failed;
}

// Checks the parts shared by all actions, then picks the branch by the exact, case-sensitive name.
// Returning false makes Run drop the rest of the queue, so the branches use it only for failures
// that should stop the following actions.
bool CFinalisationList::RunOp(const CVarList* pOp)
{
    if (!pOp)
        return ReportFailure(kOpCaller, "call to invalid item handle");
    CVar* pName = nullptr;
    if (!pOp->GetItemI(0, &pName) || !pName)
        return ReportFailure(kOpCaller, "cannot get opname");
    std::string name;
    if (!pName->IsType(VarID_string) || !pName->GetValue(&name))
        return ReportFailure(kOpCaller, "invalid handle to opname");
    if (name.empty())
        return ReportFailure(kOpCaller, "opname is zero-length");
    // Only the presence of the flags item is required; its value is not read.
    if (!pOp->GetItemI(1, nullptr))
        return ReportFailure(kOpCaller, "cannot get opflags");
    WriteLogStr(FormatStr("CMapGroup::RunFinalisationOp - running '%s'", name.c_str()));
    if (name == "SaveProject")
    {
        // There is no prompt for a path here, so a project that has never been saved fails this
        // action.
        if (!m_Group.HasProjectPath())
            return ReportFailure(kOpCaller, "project path has not been set (please use SaveAs)");
        if (!m_Group.SaveAll(false))
            return ReportFailure(kOpCaller, "call to SaveAll failed");
        return true;
    }
    if (name == "SaveProjectAs")
    {
        std::string path;
        if (!GetOpArg(*pOp, path, "cannot get filename arg for SaveProjectAs", "invalid filename arg for SaveProjectAs"))
            return false;
        // Unlike the message, script and sound actions, where an empty argument means nothing to
        // do, a save without a target is a failure.
        if (path.empty())
            return ReportFailure(kOpCaller, "zero-length filename arg for SaveProjectAs");
        if (!m_Group.SaveGroupAs(path.c_str()))
            return ReportFailure(kOpCaller, "call to SaveGroupAs failed");
        return true;
    }
    if (name == "MessageBox")
    {
        std::string text;
        if (!GetOpArg(*pOp, text, "cannot get message arg for MessageBox", "invalid get message arg for MessageBox"))
            return false;
        uint32_t style = platform::MB_ICONINFORMATION;
        // Item 3 is optional: if it is missing or not an unsigned integer, the information style
        // stays.
        if (pOp->GetItemTypeI(3) == VarID_uint)
            pOp->GetItemValueI(3, VarID_uint, &style);
        if (!text.empty())
            ShowNotification(text, style);
        return true;
    }
    if (name == "RunScript")
    {
        std::string script;
        if (!GetOpArg(*pOp, script, "cannot get script arg for RunScript", "invalid script arg for RunScript"))
            return false;
        if (!script.empty() && !::RunScript("qs", script, nullptr, nullptr, nullptr))
            return ReportFailure(kOpCaller, "call to RUnScript failed");
        return true;
    }
    if (name == "RunScriptFile" || name == "RunGraphFile")
    {
        // Both file actions share this branch; the flag selects the folder to search, the function
        // that runs the file and the wording of the reports.
        const bool script = name == "RunScriptFile";
        std::string file;
        if (!GetOpArg(*pOp, file, script ? "cannot get filename arg for RunScriptFile" : "cannot get filename arg for RunGraphFile",
                      script ? "inavlid filename arg for RunScriptFile" : "invalid filename arg for RunGraphFile"))
            return false;
        if (file.empty())
            return true;
        std::string path;
        if (!ResolveResourceFile(file, script ? "Scripts" : "Graphs", path))
            return ReportFailure(kOpCaller, script ? "inavlid filename arg for RunScriptFile" : "invalid filename arg for RunGraphFile");
        const bool ok = script ? ::RunScriptFile(path, nullptr) : ::RunGraph(path, 0);
        if (!ok)
            return ReportFailure(kOpCaller, script ? "call to RunScriptFile failed" : "call to RunGraphFile failed");
        return true;
    }
    if (name == "PlayWAV")
    {
        std::string file;
        if (!GetOpArg(*pOp, file, "cannot get filename arg for PlayWAV", "invalid filename arg for PlayWAV"))
            return false;
        // A sound that cannot be played is only logged, so actions queued after it still run.
        if (!file.empty() && !platform::PlaySoundFile(file))
            WriteLogStr(FormatStr("CMapGroup::RunFinalisationOp - cannot play '%s'", file.c_str()));
        return true;
    }
    if (name == "SystemSleep")
    {
        char when[64] = {};
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // The reentrant form fills the local struct instead of a buffer shared between threads.
        localtime_r(&now, &local);
        std::strftime(when, sizeof(when), "%H:%M:%S, %d-%b-%Y", &local);
        // A notice written through the error report, not a failure. It is made before the suspend
        // call so that the time is the moment of going to sleep.
        ReportError(FormatStr("Entering system sleep mode at %s", when));
        if (!platform::SystemSuspend())
            WriteLogStr("CMapGroup::RunFinalisationOp - the system could not be suspended");
        // Succeeds even when the system refused to suspend, so the rest of the list goes on.
        return true;
    }
    // "ExportMapLayer" included: there is no export behind it yet, and an
    // action that does nothing must not count as done.
    ReportFailure(kOpCaller, FormatStr("unsupported operation '%s'", name.c_str()).c_str());
    return false;
}

// Empties the queue and resets both flags in one locked step. Without the lock it changes nothing,
// whereas Drop goes ahead regardless.
void CFinalisationList::Clear()
{
    WriteLogStr("CMapGroup::ClearFinalisationList");
    if (!m_Lock.Lock("ClearFinalisationList"))
    {
        ReportError("CMapGroup::ClearFinalisationList error:\r\n - Cannot get lock");
        return;
    }
    m_Pending = false;
    m_Deferred = false;
    m_Queue.DeleteAll();
    m_Lock.Unlock("ClearFinalisationList");
}

// Also false when the lock cannot be had, so that answer does not prove that nothing is waiting.
bool CFinalisationList::IsPending()
{
    if (!m_Lock.Lock("IsFinalisationPending"))
        return false;
    const bool pending = m_Pending;
    m_Lock.Unlock("IsFinalisationPending");
    return pending;
}

bool CFinalisationList::IsDeferred()
{
    if (!m_Lock.Lock("IsFinalisationDeferred"))
        return false;
    const bool deferred = m_Deferred;
    m_Lock.Unlock("IsFinalisationDeferred");
    return deferred;
}

void CFinalisationList::Drop(const char* lockUser)
{
    const bool locked = m_Lock.Lock(lockUser);
    m_Queue.DeleteAll();
    m_Pending = false;
    m_Deferred = false;
    // Unlocks only what was really locked, since the queue is dropped either way.
    if (locked)
        m_Lock.Unlock(lockUser);
}

// The writes go ahead even without the lock, because a deferral left set by a thread that is
// ending would hold the list back for good. The pending flag is left alone, so a list deferred by
// Run is still due.
void CFinalisationList::EndDeferral(std::atomic<bool>& threadDone)
{
    const bool locked = m_Lock.Lock("NotifyCalcFinished");
    m_Deferred = false;
    threadDone.store(true);
    if (locked)
        m_Lock.Unlock("NotifyCalcFinished");
}
