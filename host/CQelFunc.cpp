/*
 * Binds a name, a return type and an argument prototype to one piece of code and runs it. Create
 * and LoadFromDLL both go through CreateImpl; a call then passes through CallFunction, which
 * settles the return variable and handles exceptions, and Invoke, which picks the code. A threaded
 * call takes the same path from a heap record that its thread frees. The mutex covers the code
 * pointers and the publication of a result, but is not held while the function itself runs.
 */
#include "host/CQelFunc.h"

#include <algorithm>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "base/Log.h"
#include "host/CExtDLL.h"
#include "platform/MessageBox.h"
#include "host/HostVarTypes.h"
#include "vars/VarFactory.h"

namespace
{
constexpr const char* kExceptionQuery =
    "The function '%s' in the plugin '%s' has failed with an exception. You may be able to continue with your "
    "session, but some data may have been corrupted.\r\n\r\nWould you like to continue? (Yes = continue, No = exit)";
constexpr const char* kThreadExceptionQuery =
    "The function '%s' in the plugin '%s' has failed with an exception in a threaded call. You may be able to "
    "continue with your session, but some data may have been corrupted.\r\n\r\nWould you like to continue? (Yes = "
    "continue, No = exit)";

// Fills the two %s of a fixed text with name and owner (which are data, never
// formats themselves).
std::string NameOwnerText(const char* text, const std::string& name, const std::string& owner)
{
    // Inserted text is not scanned again: a function named "a%sb" appears just so, and the owner
    // still lands in the second slot.
    std::string out;
    const std::string* args[2] = {&name, &owner};
    int next = 0;
    for (const char* c = text; *c; ++c)
    {
        if (c[0] == '%' && c[1] == 's' && next < 2)
        {
            out += *args[next++];
            ++c;
        }
        else
        {
            out += *c;
        }
    }
    return out;
}

void LogExceptionIgnored()
{
    WriteLogStr("*********************************************");
    WriteLogStr("*         Exception ignored by user         *");
    WriteLogStr("*********************************************");
}

// Windows thread priorities: negative values lower the priority, which on
// Linux is a higher nice value for this thread. Raising it needs rights we
// do not ask for, so positive values leave the thread as it is.
void SetCurrentThreadPriority(int priority)
{
    if (priority >= 0)
        return;
    // Each step down adds 5 to the nice value: -1 gives 5, -2 gives 10, -3 gives 15, and -4 would
    // give 20 but is capped at 19. Testing for -15 first also keeps large negative values out of
    // the multiplication, where they could overflow.
    const int nice = priority <= -15 ? 19 : std::min(19, -priority * 5);
    // On Linux setpriority accepts a thread id and then changes that thread alone; the process id
    // would address the main thread instead.
    const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

// The variable that should be deleted after a threaded call, when it is the
// argument list of that call.
void DisposeArgs(CVar* pArgs)
{
    // Who owns the argument variable decides how it goes. Without a parent it is deleted directly;
    // inside a list it must be deleted through that list, which would otherwise keep a dangling
    // pointer. With any other parent it is left alone and only logged.
    CVar* pParent = nullptr;
    if (!pArgs->GetParent(&pParent))
    {
        delete pArgs;
        return;
    }
    if (!pParent->IsType(VarID_varlist))
    {
        WriteLogStr("QelFunc::QelfuncThreadProc warning: arg list parent is not a list. Memory leak possible!");
        return;
    }
    CVarList* pList = pParent->GetList();
    if (!pList)
    {
        WriteLogStr("QelFunc::QelfuncThreadProc warning: cannot get arg list parent. Memory leak possible!");
        return;
    }
    const int index = pList->GetItemIndex(pArgs);
    if (index < 0 || !pList->DeleteItemI(index))
        WriteLogStr("QelFunc::QelfuncThreadProc warning: cannot delete arg list in parent. Memory leak possible!");
}

void* CreateQelFunc()
{
    return new (std::nothrow) CQelFunc();
}
void FreeQelFunc(void* p)
{
    delete static_cast<CQelFunc*>(p);
}
} // namespace

CQelFunc::CQelFunc()
{
    m_Rval.Create(VarID_void, "rval"); // reported inside; a void return needs no value
}

CQelFunc::~CQelFunc() = default;

bool CQelFunc::Create(HostFuncProc pFunc, const char* name, VarID returnID, const CVarList* pPrototype)
{
    return CreateImpl(pFunc, nullptr, name, returnID, pPrototype);
}

bool CQelFunc::CreateImpl(HostFuncProc pHost, qelFuncProc pPlugin, const char* name, VarID returnID,
                          const CVarList* pPrototype)
{
    // The return variable and the prototype are built first and the code pointers set last, so a
    // new record does not count as loaded until everything a call needs is in place. A null name
    // is stored as an empty one.
    const std::string funcName = name ? name : "";
    if (!pHost && !pPlugin)
    {
        ReportError("CQelFunc::Create error:\r\n - Invalid function pointer for '" + funcName + "'");
        std::lock_guard<std::mutex> lock(m_Lock);
        m_pHostFunc = nullptr;
        m_pPluginFunc = nullptr;
        return false;
    }
    // 0 and 1 both mean "no result"; the return variable is then void.
    const VarID rvalType = returnID == VarID_none ? VarID_void : returnID;
    if (m_Rval.GetTypeID() != VarID_none)
        m_Rval.Clear();
    if (!m_Rval.Create(rvalType, "rval"))
    {
        ReportError("CQelFunc::Create error:\r\n - Failed to create return value wrapper for function '" + funcName +
                    "'");
        return false;
    }
    // Emptied first because a record can be bound again, and names left from the earlier prototype
    // would clash with the new ones.
    m_Prototype.DeleteAll();
    if (pPrototype)
    {
        for (int i = 0; i < pPrototype->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (!pPrototype->GetItemI(i, &pItem))
            {
                ReportError("CQelFunc::Create error:\r\n - Failed to retrieve arg " + std::to_string(i) +
                            " in function '" + funcName + "'");
                return false;
            }
            // An unnamed item appends; a named one must not be in use already.
            if (!m_Prototype.Create(pItem->GetTypeID(), pItem->GetName().c_str()))
            {
                ReportError("CQelFunc::Create error:\r\n - Failed to create arg " + std::to_string(i) + " ('" +
                            pItem->GetName() + "') in prototype for function '" + funcName + "'");
                return false;
            }
        }
    }
    std::lock_guard<std::mutex> lock(m_Lock);
    m_pHostFunc = pHost;
    m_pPluginFunc = pPlugin;
    m_Name = funcName;
    m_ReturnID = returnID;
    // Each binding starts without plug-in or owner; LoadFromDLL fills both in after this returns.
    m_pDll = nullptr;
    m_Owner.clear();
    return true;
}

bool CQelFunc::LoadFromDLL(CVar* pDllVar, const char* exportName, VarID returnID, const CVarList* pPrototype)
{
    const std::string procName = exportName ? exportName : "";
    CExtDLL* pDll = nullptr;
    if (!pDllVar || !pDllVar->GetData2(VarID_ExtDLL, reinterpret_cast<void**>(&pDll)))
    {
        ReportError("CQelFunc::LoadFromDLL error:\r\n - Invalid DLL handle for function '" + procName + "'");
        return false;
    }
    void* pProc = procName.empty() || !pDll->IsLoaded() ? nullptr : pDll->LoadProc(procName.c_str());
    // The second attempt uses the decorated name: for "Calc" it looks up "_Calc@16".
    if (!pProc && !procName.empty() && pDll->IsLoaded())
        pProc = pDll->LoadProc(("_" + procName + "@16").c_str());
    if (!pProc)
    {
        ReportError("CQelFunc::LoadFromDLL error:\r\n - Failed to load function '" + procName + "' from plugin '" +
                    pDllVar->GetName() + "'");
        return false;
    }
    if (!CreateImpl(nullptr, reinterpret_cast<qelFuncProc>(pProc), procName.c_str(), returnID, pPrototype))
    {
        ReportError("CQelFunc::LoadFromDLL error:\r\n - Call to Create failed for function '" + procName +
                    "' from plugin '" + pDllVar->GetName() + "'");
        return false;
    }
    // The lock is taken only now because CreateImpl locks the same mutex, which is not recursive.
    // Owner and plug-in also have to be set after it, since it clears both.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Owner = pDllVar->GetName();
    m_pDll = pDll;
    return true;
}

bool CQelFunc::SetOwner(const char* owner)
{
    m_Owner = owner ? owner : "";
    return true;
}

void CQelFunc::Unload()
{
    // With both pointers null HasCode turns false, and CallFunction then refuses with a message
    // that can still give the name and owner.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_pHostFunc = nullptr;
    m_pPluginFunc = nullptr;
    m_pDll = nullptr;
}

bool CQelFunc::IsLoaded() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return HasCode();
}

bool CQelFunc::MakeReturnVar(CVar& rval, bool& created)
{
    created = rval.Create(m_ReturnID == VarID_none ? VarID_void : m_ReturnID, "rval");
    return created;
}

bool CQelFunc::Invoke(CVar* pRval, CVar* pArgs)
{
    HostFuncProc host = nullptr;
    qelFuncProc plugin = nullptr;
    {
        // The pointers are copied under the lock and called outside it. Holding it during the call
        // would deadlock a function that calls itself by this record or unloads it, and would make
        // concurrent calls wait for each other. If Unload came after the caller's check, both
        // copies are null and the call fails.
        std::lock_guard<std::mutex> lock(m_Lock);
        host = m_pHostFunc;
        plugin = m_pPluginFunc;
    }
    if (host)
        return host(pRval, pArgs);
    if (plugin)
        return plugin(ToHandle(pRval), ToHandle(pArgs));
    return false;
}

bool CQelFunc::CallFunction(CVar* pArgs, CVar* pRval)
{
    if (!IsLoaded())
    {
        ReportError(NameOwnerText(
            "CQelFunc::CallFunction error:\r\n - The function '%s' in the plugin '%s' has not been loaded correctly.",
            m_Name, m_Owner));
        return false;
    }
    // Without a return variable the call gets one of its own, so that
    // concurrent calls never share one; the result is published afterwards.
    CVar fresh;
    const bool useFresh = (pRval == nullptr);
    if (useFresh)
    {
        bool created = false;
        if (!MakeReturnVar(fresh, created))
        {
            const std::string typeName = VARFAC_TypeName(m_ReturnID);
            ReportError("CQelFunc::CallFunction error:\r\n - Failed to create return value wrapper (type = '" +
                        typeName + "', ID = " + std::to_string(m_ReturnID) + ") for function '" + m_Name +
                        "' in the plugin '" + m_Owner + "'.");
            return false;
        }
        pRval = &fresh;
    }
    else if (m_ReturnID != VarID_none && m_ReturnID != VarID_void && m_ReturnID != pRval->GetTypeID())
    {
        // Only a declared real type is enforced: a function declared with none or void takes
        // whatever variable the caller passes.
        ReportError("CQelFunc::CallFunction warning:\r\n - Incorrect data type passed to function '" + m_Name +
                    "' in the plugin '" + m_Owner + "' (" + std::to_string(m_ReturnID) + " expected, " +
                    std::to_string(pRval->GetTypeID()) + " given)");
        // Re-created in place so that its place in a list is kept.
        CVar* pParent = pRval->GetParentPtr();
        pRval->Clear();
        bool created = false;
        if (!MakeReturnVar(*pRval, created))
        {
            const std::string typeName = VARFAC_TypeName(m_ReturnID);
            ReportError("CQelFunc::CallFunction error:\r\n - Failed to create return value wrapper (type = '" +
                        typeName + "', ID = " + std::to_string(m_ReturnID) + ") for function '" + m_Name +
                        "' in the plugin '" + m_Owner + "'.");
            return false;
        }
        pRval->SetParent(pParent);
    }

    bool result = false;
    try
    {
        result = Invoke(pRval, pArgs);
    }
    catch (...)
    {
        const int answer =
            ShowQuery(NameOwnerText(kExceptionQuery, m_Name, m_Owner),
                      static_cast<int>(platform::MB_ICONERROR | platform::MB_YESNO), platform::IDYES);
        // Any answer but Yes rethrows the original exception to the caller. After Yes the call
        // counts as failed, and a return variable made here is still published below.
        if (answer != platform::IDYES)
            throw;
        LogExceptionIgnored();
        result = false;
    }

    if (useFresh)
    {
        // Hand the fresh data over to the function's own return variable.
        std::lock_guard<std::mutex> lock(m_Lock);
        // The types differ when the own variable could not be created earlier or holds another
        // type; it is then rebuilt to match the data it is about to receive.
        if (m_Rval.GetTypeID() != fresh.GetTypeID())
        {
            m_Rval.Clear();
            m_Rval.Create(fresh.GetTypeID(), "rval"); // reported; the result still returns
        }
        void* pData = fresh.GetDataPtr();
        if (pData)
        {
            // Ownership moves in two steps: the local variable lets go of the data before the own
            // variable takes it, so the end of this function does not free a published result.
            fresh.DetachData();
            m_Rval.AttachData(pData, true, true);
            if (CVarList* pList = m_Rval.GetList())
            {
                // A list and its items refer to the variable that holds them, which until now was
                // the local one. Both are pointed at m_Rval, or they would be left with the
                // address of a variable that ends with this call.
                pList->AssignParent(&m_Rval);
                for (int i = 0; i < pList->nItems(); ++i)
                {
                    CVar* pItem = nullptr;
                    if (pList->GetItemI(i, &pItem))
                        pItem->SetParent(&m_Rval);
                }
            }
        }
    }

    if (!result)
    {
        WriteLogStr(NameOwnerText(
            "CQelFunc::CallFunction error:\r\n - The function '%s' in the plugin '%s' returned an error.", m_Name,
            m_Owner));
        return false;
    }
    return true;
}

bool CQelFunc::CallFunctionThreaded(CVar* pArgs, CVar* pRval, bool deleteArgs, int priority)
{
    // The record holds plain pointers and nobody waits for the thread, so this function, pArgs and
    // a given pRval must stay alive until the call has ended.
    auto* pRecord = new (std::nothrow) QelfuncThreadRecord{this, pArgs, pRval, deleteArgs};
    if (!pRecord)
    {
        ReportError("CQelFunc::CallFunctionThreaded error:\r\n - cannot allocate call record for function '" +
                    m_Name + "'");
        return false;
    }
    try
    {
        std::thread worker([pRecord, priority] {
            SetCurrentThreadPriority(priority);
            QelfuncThreadProc(pRecord);
        });
        // A std::thread destroyed while still joinable terminates the program, so it is detached
        // before leaving the scope.
        worker.detach();
    }
    catch (const std::system_error& e)
    {
        // The thread never ran, so the record is freed here. The arguments are not touched, even
        // with deleteArgs set, and stay with the caller.
        delete pRecord;
        ReportError("CQelFunc::CallFunctionThreaded error:\r\n - cannot start thread for function '" + m_Name +
                    "' (" + e.what() + ")");
        return false;
    }
    return true;
}

int QelfuncThreadProc(QelfuncThreadRecord* pRecord)
{
    if (!pRecord || !pRecord->pFunc)
    {
        // Deleting a null record does nothing, so one branch serves both a missing record and a
        // missing function.
        delete pRecord;
        return -1;
    }
    CQelFunc* pFunc = pRecord->pFunc;
    try
    {
        pFunc->CallFunction(pRecord->pArgs, pRecord->pRval); // no caller waits; failures are reported
        // Runs after a failed call too, since the result of CallFunction is not looked at; the
        // arguments must outlast the call because the function reads them.
        if (pRecord->deleteArgs && pRecord->pArgs)
            DisposeArgs(pRecord->pArgs);
    }
    catch (...)
    {
        // An exception for which the user has already answered No in CallFunction arrives here and
        // is asked about again. A second No lets it leave the thread's body, which ends the
        // program through std::terminate; the record is freed before that.
        const int answer =
            ShowQuery(NameOwnerText(kThreadExceptionQuery, pFunc->GetName(), pFunc->GetOwner()),
                      static_cast<int>(platform::MB_ICONERROR | platform::MB_YESNO), platform::IDYES);
        delete pRecord;
        if (answer != platform::IDYES)
            throw;
        LogExceptionIgnored();
        return 0;
    }
    delete pRecord;
    return 0;
}

bool HOST_RegisterFunctionType()
{
    // The two functions belong together: what CreateQelFunc allocates with new, FreeQelFunc casts
    // back to the same type and deletes.
    return m4tr::host::RegisterCreateFreeType(VarID_qelfunc, &CreateQelFunc, &FreeQelFunc);
}
