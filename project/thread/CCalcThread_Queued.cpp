// Calculations queued on the application stacks: a copy of a call-list
// block on "ThreadOps" (code 2001) and a script text on "CalcScripts" (code
// 2002). The caller's objects may be gone before the thread runs, so the
// stacks hold copies, and an entry is taken back when the start is refused.
#include <cstdlib>
#include <string>

#include "base/Log.h"
#include "host/FunctionCalls.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelEngine.h"
#include "project/calllist/COrvelProgram.h"
#include "project/thread/CCalcThread.h"
#include "vars/SettingsTree.h"

namespace
{
// Finds a named list in the application settings tree, which keeps ownership of it. With create
// false a missing stack gives null instead of being made, so cleanup and the thread side do not
// create an empty one.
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

// Deletes an entry from an application stack, wherever it now stands.
void DropStackEntry(const char* name, CVar* pEntry)
{
    // The entry is searched for by its pointer, since other entries may have come or gone and
    // moved its index. A missing stack or an entry already removed is silently accepted.
    if (CVarList* pStack = GetAppStack(name, false))
    {
        const int index = pStack->GetItemIndex(pEntry);
        if (index >= 0)
            pStack->DeleteItemI(index);
    }
}
} // namespace

// --- Queued call-list blocks (code 2001) ------------------------------------------------------

std::string CCalcThread::NextThreadOpName(const CVarList& stack)
{
    // Starting at -1 makes the first name on an empty stack "0". Otherwise the result is one above
    // the largest number in use, so gaps are not refilled: "0", "3" and "abc" give "4".
    long largest = -1;
    for (int i = 0; i < stack.nItems(); ++i)
    {
        std::string name;
        if (!stack.GetItemNameI(i, name) || name.empty())
            continue;
        char* pEnd = nullptr;
        const long value = std::strtol(name.c_str(), &pEnd, 10);
        // The end pointer must stand at the terminator, so a name such as "12x" is ignored and not
        // read as 12.
        if (pEnd && *pEnd == '\0' && value > largest)
            largest = value;
    }
    return std::to_string(largest + 1);
}

// Checks the handle, builds a complete entry on the stack and only then starts the thread, which
// looks for its work there. Each failure after the entry was begun removes it again, because a
// leftover would stay on top of the stack and could be mistaken for a later request.
bool CCalcThread::BeginThreadOp(const CVar* pBlockPtr)
{
    if (!pBlockPtr || !pBlockPtr->IsType(VarID_typeptr))
        return ReportFailure("CMapGroup::BeginThreadOp", "invalid handle to block TypePtr");
    TypePtr target{};
    if (!pBlockPtr->GetValue(&target) || target.varID != VarID_OrvelBlock)
        return ReportFailure("CMapGroup::BeginThreadOp", "invalid handle type for pBlock");
    if (!target.pData)
        return ReportFailure("CMapGroup::BeginThreadOp", "invalid data handle in pBlock");
    // Tested before the stack is touched, so a refused request leaves nothing to undo. The message
    // gets the code of the calculation that is in the way.
    if (IsBusy())
    {
        ShowThreadInUse(m_Code.load());
        return false;
    }
    CVarList* pStack = GetAppStack("ThreadOps", true);
    if (!pStack)
        return ReportFailure("CMapGroup::BeginThreadOp", "cannot get or create 'ThreadOps' stack");
    // The request owns a copy of the block inside a copy of its program's
    // units and globals: the caller's program is usually deleted right after
    // this returns, while the thread is still running the block.
    const std::string name = NextThreadOpName(*pStack);
    // The creation order matters: the pointer goes in first because OpThreadProc reads it as item
    // 0, and the program that will hold the block follows it.
    CVarList* pEntry = nullptr;
    CVar* pPtrVar = nullptr;
    void* pProgramData = nullptr;
    if (!pStack->CreateData(VarID_varlist, name.c_str(), reinterpret_cast<void**>(&pEntry)) || !pEntry ||
        !pEntry->Create(VarID_typeptr, nullptr, &pPtrVar) || !pPtrVar ||
        !pEntry->CreateData(VarID_OrvelProgram, "Program", &pProgramData) || !pProgramData)
    {
        ReportError("CMapGroup::BeginThreadOp error:\r\n - cannot create 'ThreadOps' entry");
        // The chain may have stopped before the entry itself was made, hence the check before
        // deleting.
        if (pStack->ItemExistsA(name.c_str()))
            pStack->DeleteItemA(name.c_str());
        return false;
    }
    const auto* pSource = static_cast<const COrvelBlock*>(target.pData);
    auto* pProgram = static_cast<COrvelProgram*>(pProgramData);
    COrvelBlock* pCopy = nullptr;
    bool copied = true;
    // A block without a program is accepted; its copy then simply gets a program with no copied
    // units or globals.
    if (const COrvelProgram* pSourceProgram = pSource->GetProgram())
        copied = pProgram->GetUnits().CopyList(&pSourceProgram->GetUnits()) &&
                 pProgram->GetGlobals().CopyList(&pSourceProgram->GetGlobals());
    // The new block is created inside the copied program, and is filled only if the units and
    // globals were copied.
    copied = copied && pProgram->CreateBlock("ThreadOp", &pCopy) && pCopy && pSource->CopyTo(pCopy);
    // Points at the copy, not the caller's block, so the pointer and its target live in the same
    // stack entry.
    const TypePtr copyPtr{pCopy, VarID_OrvelBlock};
    if (!copied || !pPtrVar->SetValue(&copyPtr))
    {
        ReportError("CMapGroup::BeginThreadOp error:\r\n - cannot copy block for 'ThreadOps' entry");
        pStack->DeleteItemA(name.c_str());
        return false;
    }
    // The entry must be finished by now, as the thread may read it at once.
    if (!Begin(CALC_THREADOP))
    {
        if (CVarList* pNow = GetAppStack("ThreadOps", false); pNow && pNow->ItemExistsA(name.c_str()))
            pNow->DeleteItemA(name.c_str());
        return false;
    }
    return true;
}

// Runs on the calculation thread and takes the last entry, the one BeginThreadOp appended. The
// entry stays on the stack during the run, because it holds the program and block being executed.
bool CCalcThread::OpThreadProc()
{
    CVarList* pStack = GetAppStack("ThreadOps", false);
    if (!pStack)
        return ReportFailure("CMapGroup::OpThreadProc", "cannot get 'ThreadOps' stack");
    CVar* pEntryVar = nullptr;
    if (!pStack->GetItemI(pStack->nItems() - 1, &pEntryVar) || !pEntryVar)
        return ReportFailure("CMapGroup::OpThreadProc", "cannot retrieve last entry of 'ThreadOps' stack");
    CVarList* pEntry = pEntryVar->GetList();
    if (!pEntry)
        return ReportFailure("CMapGroup::OpThreadProc", "cannot retrieve list data");
    TypePtr target{};
    if (pEntry->GetItemTypeI(0) != VarID_typeptr || !pEntry->GetItemValueI(0, VarID_typeptr, &target))
        return ReportFailure("CMapGroup::OpThreadProc", "cannot retrieve pProg");
    if (target.varID != VarID_OrvelBlock || !target.pData)
        return ReportFailure("CMapGroup::OpThreadProc", "argument pBlock is incorrect type");
    // The result is kept until the entry is dropped, so a block that fails is removed just like
    // one that succeeds.
    const bool ok = GetScriptEngine().ExecuteBlock(static_cast<COrvelBlock*>(target.pData), nullptr);
    // The block may have changed the stack; find the entry again.
    DropStackEntry("ThreadOps", pEntryVar);
    return ok;
}

// --- Queued scripts (code 2002) -----------------------------------------------------------------

bool CCalcThread::RunScript(const char* script)
{
    // Same pattern as BeginThreadOp: refuse while busy, push a copy, start, and take the copy back
    // if the start is refused. An empty script is an error here.
    if (!script)
        return ReportFailure("CMapGroup::RunCalcScript", "invalid script string");
    if (!*script)
        return ReportFailure("CMapGroup::RunCalcScript", "zero-length script string");
    if (IsBusy())
    {
        ShowThreadInUse(m_Code.load());
        return false;
    }
    CVarList* pStack = GetAppStack("CalcScripts", true);
    if (!pStack)
        return ReportFailure("CMapGroup::RunCalcScript", "cannot get or create 'CalcScripts' stack");
    const std::string text = script;
    CVar* pItem = nullptr;
    if (!pStack->Create(VarID_string, nullptr, &pItem) || !pItem || !pItem->SetValue(&text))
    {
        ReportError("CMapGroup::RunCalcScript error:\r\n - cannot create arg0");
        // The item exists here only if setting its text failed; it is removed so that no blank
        // script is left on the stack.
        if (pItem)
            pStack->DeleteItemI(pStack->GetItemIndex(pItem));
        return false;
    }
    if (!Begin(CALC_SCRIPT))
    {
        DropStackEntry("CalcScripts", pItem);
        return false;
    }
    return true;
}

// Unlike a queued block, the script is copied into a local and leaves the stack before it runs, so
// nothing needs to be found again afterwards.
bool CCalcThread::RunScriptThreadProc()
{
    CVarList* pStack = GetAppStack("CalcScripts", false);
    if (!pStack)
        return ReportFailure("CMapGroup::RunCalcScriptThreadProc", "cannot get 'CalcScripts' stack");
    std::string script;
    const int last = pStack->nItems() - 1;
    if (pStack->GetItemTypeI(last) != VarID_string || !pStack->GetItemValueI(last, VarID_string, &script))
        return ReportFailure("CMapGroup::RunCalcScriptThreadProc", "cannot retrieve string from 'CalcScripts' stack");
    pStack->DeleteItemI(last);
    IQelFunc* pFunc = FN_GetQelFunc("QelScript.RunScript");
    if (!pFunc)
        return ReportFailure("CMapGroup::RunCalcScriptThreadProc", "QelScript.RunScript function cannot be retrieved");
    // The script function takes its arguments as one list variable, with the text under the name
    // "ScriptStr".
    CVar args;
    if (!args.Create(VarID_varlist, "args") || !args.GetList() ||
        !args.GetList()->AddValue(VarID_string, "ScriptStr", &script))
        return ReportFailure("CMapGroup::RunCalcScriptThreadProc", "cannot create arg list");
    // The call's own success becomes the result of the calculation; no return value is asked for.
    return pFunc->CallFunction(&args, nullptr);
}
