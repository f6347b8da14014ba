// Calculations queued on the application stacks: a copy of a call-list
// block on "ThreadOps" (code 2001) and a script text on "CalcScripts" (code
// 2002). The caller's objects may be gone before the thread runs, so the
// stacks hold copies, and an entry is taken back when the start is refused.
#include <cstdlib>
#include <string>

#include "base/Log.h"
#include "host/FunctionCalls.h"
#include "project/CCalcThread.h"
#include "project/COrvelBlock.h"
#include "project/COrvelEngine.h"
#include "project/COrvelProgram.h"
#include "vars/SettingsTree.h"

namespace
{
// The queueing side passes create = true; the thread side and the clean-up pass false, so a stack
// that is gone shows up as null instead of being made anew and empty.
CVarList* GetAppStack(const char* name, bool create)
{
    void* pData = nullptr;
    if (create)
    {
        if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, name, &pData))
            return nullptr;
    }
    else if (!SettingsTree().GetItemDataA(name, VarID_varlist, &pData))
        return nullptr;
    return static_cast<CVarList*>(pData);
}
} // namespace

// --- Queued call-list blocks (code 2001) ------------------------------------------------------

std::string CCalcThread::NextThreadOpName(const CVarList& stack)
{
    // Starts at -1 so that an empty stack yields "0". With entries "0", "3" and "abc" the result
    // is "4": gaps are not filled, and names that are not numbers are ignored.
    long largest = -1;
    for (int i = 0; i < stack.nItems(); ++i)
    {
        std::string name;
        if (!stack.GetItemNameI(i, name) || name.empty())
            continue;
        char* pEnd = nullptr;
        const long value = std::strtol(name.c_str(), &pEnd, 10);
        // The whole name has to be a number: for "7b" strtol stops at the b, so the entry does not
        // count.
        if (pEnd && *pEnd == '\0' && value > largest)
            largest = value;
    }
    return std::to_string(largest + 1);
}

// Checks the handle, copies the block into a new stack entry and starts the thread, which runs
// OpThreadProc on that entry. True means the thread was started, not that the block succeeded; a
// failure after the entry was made takes it off again.
bool CCalcThread::BeginThreadOp(const CVar* pBlockPtr)
{
    if (!pBlockPtr || !pBlockPtr->IsType(VarID_typeptr))
    {
        ReportError("CMapGroup::BeginThreadOp error:\r\n - invalid handle to block TypePtr");
        return false;
    }
    TypePtr target{};
    // The type is tested before the data pointer is used, because further down the pointer is cast
    // to COrvelBlock with no other check.
    if (!pBlockPtr->GetValue(&target) || target.varID != VarID_OrvelBlock)
    {
        ReportError("CMapGroup::BeginThreadOp error:\r\n - invalid handle type for pBlock");
        return false;
    }
    if (!target.pData)
    {
        ReportError("CMapGroup::BeginThreadOp error:\r\n - invalid data handle in pBlock");
        return false;
    }
    // Asked before anything is copied or queued, so the usual refusal costs nothing and leaves no
    // entry. Begin can still refuse later, which is why the entry is removed there too.
    if (IsBusy())
    {
        ShowThreadInUse(m_Code.load());
        return false;
    }
    CVarList* pStack = GetAppStack("ThreadOps", true);
    if (!pStack)
    {
        ReportError("CMapGroup::BeginThreadOp error:\r\n - cannot get or create 'ThreadOps' stack");
        return false;
    }
    // The request owns a copy of the block inside a copy of its program's
    // units and globals: the caller's program is usually deleted right after
    // this returns, while the thread is still running the block.
    const std::string name = NextThreadOpName(*pStack);
    CVarList* pEntry = nullptr;
    CVar* pPtrVar = nullptr;
    void* pProgramData = nullptr;
    // The order matters: the block pointer is created first and unnamed because OpThreadProc reads
    // it as item 0; the program that owns the copied block follows as "Program".
    if (!pStack->CreateData(VarID_varlist, name.c_str(), reinterpret_cast<void**>(&pEntry)) || !pEntry ||
        !pEntry->Create(VarID_typeptr, nullptr, &pPtrVar) || !pPtrVar ||
        !pEntry->CreateData(VarID_OrvelProgram, "Program", &pProgramData) || !pProgramData)
    {
        ReportError("CMapGroup::BeginThreadOp error:\r\n - cannot create 'ThreadOps' entry");
        // Creation may have failed before or after the entry itself came into being, hence the
        // test.
        if (pStack->ItemExistsA(name.c_str()))
            pStack->DeleteItemA(name.c_str());
        return false;
    }
    const auto* pSource = static_cast<const COrvelBlock*>(target.pData);
    auto* pProgram = static_cast<COrvelProgram*>(pProgramData);
    COrvelBlock* pCopy = nullptr;
    bool copied = true;
    // A block that belongs to no program is copied into an empty one, with no units or globals to
    // bring along.
    if (const COrvelProgram* pSourceProgram = pSource->GetProgram())
        copied = pProgram->GetUnits().CopyList(&pSourceProgram->GetUnits()) &&
                 pProgram->GetGlobals().CopyList(&pSourceProgram->GetGlobals());
    // The earlier result comes first in the chain, so no block is created in a program whose units
    // or globals were not copied.
    copied = copied && pProgram->CreateBlock("ThreadOp", &pCopy) && pCopy && pSource->CopyTo(pCopy);
    // Points into the "Program" item of the same entry, so it must not be used once the entry has
    // been deleted.
    const TypePtr copyPtr{pCopy, VarID_OrvelBlock};
    if (!copied || !pPtrVar->SetValue(&copyPtr))
    {
        ReportError("CMapGroup::BeginThreadOp error:\r\n - cannot copy block for 'ThreadOps' entry");
        pStack->DeleteItemA(name.c_str());
        return false;
    }
    // The entry has to be complete before this call, since the new thread may read it at once.
    if (!Begin(CALC_THREADOP))
    {
        // The stack is looked up again by name, and the entry by its own name, instead of relying
        // on the earlier pointers.
        if (CVarList* pNow = GetAppStack("ThreadOps", false); pNow && pNow->ItemExistsA(name.c_str()))
            pNow->DeleteItemA(name.c_str());
        return false;
    }
    return true;
}

// Runs on the calculation thread. It takes the last entry of the stack, the one BeginThreadOp has
// just added, and returns the block's own result.
bool CCalcThread::OpThreadProc()
{
    CVarList* pStack = GetAppStack("ThreadOps", false);
    if (!pStack)
    {
        ReportError("CMapGroup::OpThreadProc error:\r\n - cannot get 'ThreadOps' stack");
        return false;
    }
    CVar* pEntryVar = nullptr;
    if (!pStack->GetItemI(pStack->nItems() - 1, &pEntryVar) || !pEntryVar)
    {
        ReportError("CMapGroup::OpThreadProc error:\r\n - cannot retrieve last entry of 'ThreadOps' stack");
        return false;
    }
    CVarList* pEntry = pEntryVar->GetList();
    if (!pEntry)
    {
        ReportError("CMapGroup::OpThreadProc error:\r\n - cannot retrieve list data");
        return false;
    }
    TypePtr target{};
    // Item 0 is the block pointer by the order of creation in BeginThreadOp.
    if (pEntry->GetItemTypeI(0) != VarID_typeptr || !pEntry->GetItemValueI(0, VarID_typeptr, &target))
    {
        ReportError("CMapGroup::OpThreadProc error:\r\n - cannot retrieve pProg");
        return false;
    }
    if (target.varID != VarID_OrvelBlock || !target.pData)
    {
        ReportError("CMapGroup::OpThreadProc error:\r\n - argument pBlock is incorrect type");
        return false;
    }
    // The entry stays on the stack during the run because it owns the program and block being
    // executed; deleting it earlier would free them in use.
    const bool ok = GetScriptEngine().ExecuteBlock(static_cast<COrvelBlock*>(target.pData), nullptr);
    // The block may have changed the stack; find the entry again.
    if (CVarList* pNow = GetAppStack("ThreadOps", false))
    {
        // Searched by the variable's address, since its position may have shifted while the block
        // ran. A negative index means that it has already been removed.
        const int index = pNow->GetItemIndex(pEntryVar);
        if (index >= 0)
            pNow->DeleteItemI(index);
    }
    return ok;
}

// --- Queued scripts (code 2002) -----------------------------------------------------------------

bool CCalcThread::RunScript(const char* script)
{
    // Queues the text and starts the thread that runs RunScriptThreadProc. As with BeginThreadOp,
    // true means only that the thread was started.
    if (!script)
    {
        ReportError("CMapGroup::RunCalcScript error:\r\n - invalid script string");
        return false;
    }
    if (!*script)
    {
        ReportError("CMapGroup::RunCalcScript error:\r\n - zero-length script string");
        return false;
    }
    if (IsBusy())
    {
        ShowThreadInUse(m_Code.load());
        return false;
    }
    CVarList* pStack = GetAppStack("CalcScripts", true);
    if (!pStack)
    {
        ReportError("CMapGroup::RunCalcScript error:\r\n - cannot get or create 'CalcScripts' stack");
        return false;
    }
    // A local std::string because the variable takes its value through a pointer to one, not from
    // the raw characters.
    const std::string text = script;
    CVar* pItem = nullptr;
    if (!pStack->Create(VarID_string, nullptr, &pItem) || !pItem || !pItem->SetValue(&text))
    {
        ReportError("CMapGroup::RunCalcScript error:\r\n - cannot create arg0");
        // An item may exist although its value could not be set; it has to go, or the next script
        // thread could find a blank text on the stack.
        if (pItem)
            pStack->DeleteItemI(pStack->GetItemIndex(pItem));
        return false;
    }
    if (!Begin(CALC_SCRIPT))
    {
        if (CVarList* pNow = GetAppStack("CalcScripts", false))
        {
            // Found by address, so that only this call's item is removed, whatever else is on the
            // stack by now.
            const int index = pNow->GetItemIndex(pItem);
            if (index >= 0)
                pNow->DeleteItemI(index);
        }
        return false;
    }
    return true;
}

bool CCalcThread::RunScriptThreadProc()
{
    CVarList* pStack = GetAppStack("CalcScripts", false);
    if (!pStack)
    {
        ReportError("CMapGroup::RunCalcScriptThreadProc error:\r\n - cannot get 'CalcScripts' stack");
        return false;
    }
    std::string script;
    // The newest script is last. On an empty stack this is -1, and the type test below is what
    // turns that into an error.
    const int last = pStack->nItems() - 1;
    if (pStack->GetItemTypeI(last) != VarID_string || !pStack->GetItemValueI(last, VarID_string, &script))
    {
        ReportError("CMapGroup::RunCalcScriptThreadProc error:\r\n - cannot retrieve string from 'CalcScripts' stack");
        return false;
    }
    // Taken off before the run, unlike a ThreadOps entry: the text is already copied into a local,
    // so nothing on the stack is needed any more and a failure below leaves no entry behind.
    pStack->DeleteItemI(last);
    IQelFunc* pFunc = FN_GetQelFunc("QelScript.RunScript");
    if (!pFunc)
    {
        ReportError("CMapGroup::RunCalcScriptThreadProc error:\r\n - QelScript.RunScript function cannot be retrieved");
        return false;
    }
    CVar args;
    if (!args.Create(VarID_varlist, "args") || !args.GetList() ||
        !args.GetList()->AddValue(VarID_string, "ScriptStr", &script))
    {
        ReportError("CMapGroup::RunCalcScriptThreadProc error:\r\n - cannot create arg list");
        return false;
    }
    // The script function's own success is passed on as the result of the calculation.
    return pFunc->CallFunction(&args, nullptr);
}
