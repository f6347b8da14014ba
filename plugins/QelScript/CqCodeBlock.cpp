/*
 * Runs a script held as a tree of host lists. A block is a list of nine items, and a CqCodeBlock
 * object is a view that keeps their handles, filled by Create when a block is made and by Attach
 * when the tree is walked. Execute picks a method by opcode; for a call, PrepareArg fills the
 * parameters and may run child blocks for nested calls, and results move up through the rval
 * items. A failure returns false through the levels, while the script's AbortFlag and ReturnFlag
 * end the run early as success.
 */
#include "CqCodeBlock.h"

#include <atomic>
#include <iterator>
#include <utility>
#include <vector>

#include "CqScript.h"
#include "QelScript.h"

namespace
{
// The position matters more than the name: Attach reads the items by index, 0 for the opcode up to
// 8 for the argument prototype, so a change of order here has to be made in Create's table and in
// Attach as well.
constexpr const char* kItemNames[9] = {"OpCode", "Flags", "LineNo", "Stack", "ChildBlocks",
                                       "ArgList", "hFunc", "rval", "ArgPrototype"};

// Writes to the log without raising an error report, for levels above a failure that was already
// reported. The constant false lets it stand in a return or after ||.
bool LogFail(const char* text)
{
    qelWriteToLog(text);
    return false;
}

// Blocks and nested calls recurse as they run: the levels count with those
// of the compiler and of the runs that started this one.
bool TooDeep(CqScript* pScript, int line)
{
    pScript->ReportLineError(QelScript::NestingLevel::Message(), line);
    return false;
}

std::string TypeName(int32_t typeId)
{
    return qtype_NameOr(typeId, std::to_string(typeId));
}

// The live intrinsic calls of this thread: run id and executing call block.
std::atomic<uintptr_t> g_NextRunId{0x5153'0000'0001ull};
// Kept per thread, so an id looked up on another thread finds nothing and the list needs no lock.
// The counter above is atomic because all threads draw their ids from it.
thread_local std::vector<std::pair<uintptr_t, CqCodeBlock*>> t_LiveRuns;

// Keeps one entry in t_LiveRuns for as long as a call runs. The id is a plain number carried in a
// pointer type, not an address: it is compared, never dereferenced. Copying is barred because the
// copy's destructor would remove the entry while the first scope still needs it.
class RunIdScope
{
  public:
    explicit RunIdScope(CqCodeBlock* pBlock) : m_Id(g_NextRunId.fetch_add(1))
    {
        t_LiveRuns.emplace_back(m_Id, pBlock);
    }
    ~RunIdScope()
    {
        // Searches by id, not by block, since a block that is entered again while it runs has
        // several entries with the same pointer.
        for (auto it = t_LiveRuns.begin(); it != t_LiveRuns.end(); ++it)
            if (it->first == m_Id)
            {
                t_LiveRuns.erase(it);
                break;
            }
    }
    RunIdScope(const RunIdScope&) = delete;
    RunIdScope& operator=(const RunIdScope&) = delete;
    void* Id() const { return reinterpret_cast<void*>(m_Id); }

  private:
    uintptr_t m_Id;
};
} // namespace

// Turns the id that an intrinsic function receives as its first parameter back into the calling
// block. Once the call has returned its entry is gone, so a kept id gives null instead of a
// pointer to a dead block.
CqCodeBlock* QsFindRunBlock(const void* runId)
{
    const auto id = reinterpret_cast<uintptr_t>(runId);
    for (const auto& [live, pBlock] : t_LiveRuns)
        if (live == id)
            return pBlock;
    return nullptr;
}

// Makes hDest equal to hSrc in type and value. The type is changed first, and just when it
// differs; a void source has no value, so for it the change of type is the whole job.
bool QsTakeValue(qelVar hDest, qelVar hSrc)
{
    const int32_t type = qvar_GetTypeID(hSrc);
    if (qvar_GetTypeID(hDest) != type && !qvar_ReInit(hDest, type))
        return false;
    return type == qVarID_void || qvar_CopyValue(hDest, hSrc);
}

// A block set up by CreateMain deletes its list here; a view of a child merely lets go of its
// handles, because the child's list belongs to the tree. A failed deletion can only be reported,
// as a destructor has no result.
CqCodeBlock::~CqCodeBlock()
{
    if (m_Owner && m_hBlock && !Delete())
        qelReportError("CqCodeBlock::~CqCodeBlock error:\r\n - call to Delete() failed.");
    Reset();
}

void CqCodeBlock::Reset()
{
    m_hBlock = nullptr;
    m_pParent = nullptr;
    m_pScript = nullptr;
    m_OpCode = -1;
    m_Flags = 0;
    m_LineNo = -1;
    m_hStack = m_hChildBlocks = m_hArgList = m_hRval = m_hArgPrototype = m_hFunc = nullptr;
    // False means that the stack may hold variables, so FindVar searches it. That is the right
    // start for Attach, which does not look into the stack; Create sets true once it has made a
    // new, empty one.
    m_StackEmpty = false;
}

// Fills an empty list with the nine items of a new block. The parent may be null, as it is for the
// main block, which gets its script afterwards; with a parent the script must already be known.
// m_hBlock is set after the last step that can fail, so a failed Create leaves it null and the
// caller still has the list to deal with.
bool CqCodeBlock::Create(CqCodeBlock* pParent, qelVar hBlock, int32_t opCode, int32_t lineNo, qelVar hFunc)
{
    Reset();
    if (pParent)
    {
        m_pParent = pParent;
        if (!pParent->GetScript(&m_pScript))
            return qelReportFailureText("CqCodeBlock::Create error:\r\n - call to CqScript::GetScript failed");
    }
    if (!hBlock)
        return qelReportFailureText("CqCodeBlock::Create error:\r\n - invalid block handle");
    const uint32_t flags = 0;
    // The block's items in the order of kItemNames: a value that is set now,
    // or a list or variable that the block keeps the handle of.
    const struct
    {
        int32_t Type;
        const void* Value;
        qelVar* Keep;
        const char* Failed;
    } items[] = {
        {qVarID_int, &opCode, nullptr, "cannot create opcode"},
        {qVarID_uint, &flags, nullptr, "cannot create flags"},
        {qVarID_int, &lineNo, nullptr, "cannot create line no"},
        {qVarID_varlist, nullptr, &m_hStack, "cannot create stack"},
        {qVarID_varlist, nullptr, &m_hChildBlocks, "cannot create child list"},
        {qVarID_varlist, nullptr, &m_hArgList, "cannot create arg list"},
        {qVarID_hvar, &hFunc, nullptr, "cannot create func handle"},
        {qVarID_void, nullptr, &m_hRval, "cannot create rval"},
        {qVarID_varlist, nullptr, &m_hArgPrototype, "cannot get function arg prototype"},
    };
    static_assert(sizeof(items) / sizeof(items[0]) == std::size(kItemNames));
    for (size_t i = 0; i < std::size(items); ++i)
    {
        // The items are made in table order, which gives them the indexes that Attach uses. The
        // function entry has the address of hFunc as its value, so a null function is still
        // written as a null handle.
        const qelVar item = qlist_CreateItem(hBlock, items[i].Type, kItemNames[i]);
        if (items[i].Keep)
            *items[i].Keep = item;
        if (!item || (items[i].Value && !qvar_SetValueEx(item, items[i].Type, items[i].Value)))
            return qelReportFailure("CqCodeBlock::Create", items[i].Failed);
    }
    // The block gets its own parameter list, which ExecuteFunc fills on each run. A block without
    // a function keeps an empty one.
    if (hFunc && !qfunc_GetArgListPrototype(hFunc, m_hArgPrototype))
        return qelReportFailureText("CqCodeBlock::Create error:\r\n - cannot get function arg prototype");
    m_hBlock = hBlock;
    m_StackEmpty = true;
    m_OpCode = opCode;
    m_Flags = flags;
    m_LineNo = lineNo;
    m_hFunc = hFunc;
    return true;
}

// Points this object at an existing block without changing the list. Opcode, flags, line number
// and function are read out as values, while the lists and the rval are kept as handles, so
// changes made through them reach the tree. The parent is required, since the script comes from it
// and FindVar climbs through it. As in Create, m_hBlock is set last.
bool CqCodeBlock::Attach(CqCodeBlock* pParent, qelVar hBlock)
{
    Reset();
    if (!pParent)
        return qelReportFailureText("CqCodeBlock::Attach error:\r\n - invalid parent handle");
    if (!hBlock)
        return qelReportFailureText("CqCodeBlock::Attach error:\r\n - invalid block handle");
    m_pParent = pParent;
    if (!pParent->GetScript(&m_pScript))
        return qelReportFailureText("CqCodeBlock::Attach error:\r\n - cannot retrieve script");
    if (!qvar_GetValueEx(qlist_GetItemI(hBlock, 0), qVarID_int, &m_OpCode))
        return qelReportFailureText("CqCodeBlock::Attach error:\r\n - cannot retrieve opcode");
    if (!qvar_GetValueEx(qlist_GetItemI(hBlock, 1), qVarID_uint, &m_Flags))
        return qelReportFailureText("CqCodeBlock::Attach error:\r\n - cannot retrieve flags");
    if (!qvar_GetValueEx(qlist_GetItemI(hBlock, 2), qVarID_int, &m_LineNo))
        return qelReportFailureText("CqCodeBlock::Attach error:\r\n - cannot retrieve line no");
    if (!(m_hStack = qlist_GetItemI(hBlock, 3)))
        return qelReportFailureText("CqCodeBlock::Attach error:\r\n - cannot retrieve stack");
    if (!(m_hChildBlocks = qlist_GetItemI(hBlock, 4)))
        return qelReportFailureText("CqCodeBlock::Attach error:\r\n - cannot retrieve child list");
    if (!(m_hArgList = qlist_GetItemI(hBlock, 5)))
        return qelReportFailureText("CqCodeBlock::Attach error:\r\n - cannot retrieve arg list");
    if (!qvar_GetValueEx(qlist_GetItemI(hBlock, 6), qVarID_hvar, &m_hFunc))
        return qelReportFailureText("CqCodeBlock::Attach error:\r\n - cannot retrieve func handle");
    if (!(m_hRval = qlist_GetItemI(hBlock, 7)))
        return qelReportFailureText("CqCodeBlock::Attach error:\r\n - cannot retrieve rval");
    if (!(m_hArgPrototype = qlist_GetItemI(hBlock, 8)))
        return qelReportFailureText("CqCodeBlock::Attach error:\r\n - cannot retrieve arg prototype");
    m_hBlock = hBlock;
    return true;
}

// The child stores a pointer to this object as its parent, so this object has to outlive it and
// stay where it is while the child is in use.
bool CqCodeBlock::GetChild(CqCodeBlock& child, int index)
{
    qelVar hChild = m_hChildBlocks ? qlist_GetItemI(m_hChildBlocks, index) : nullptr;
    if (!hChild)
        return qelReportFailureText("CqCodeBlock::GetChild error:\r\n - cannot get child container");
    if (!child.Attach(this, hChild))
        return qelReportFailureText("CqCodeBlock::GetChild error:\r\n - cannot attach child");
    return true;
}

// Appends a container to the child list and sets it up as a block. The new child is the last item,
// so with two children already present its index is 2, the number that NewArgBlockIndex takes for
// a nested call.
bool CqCodeBlock::NewChild(CqCodeBlock& child, int32_t opCode, int32_t lineNo, qelVar hFunc)
{
    qelVar hChild = m_hChildBlocks ? qlist_CreateItem(m_hChildBlocks, qVarID_varlist, nullptr) : nullptr;
    if (!hChild)
        return qelReportFailureText("CqCodeBlock::GetChild error:\r\n - cannot create child container");
    if (!child.Create(this, hChild, opCode, lineNo, hFunc))
        return qelReportFailureText("CqCodeBlock::GetChild error:\r\n - cannot create child");
    return true;
}

int CqCodeBlock::nChildren() const
{
    // An object that is not attached has no list and counts as having no children; nArgs follows
    // the same rule.
    return m_hChildBlocks ? qlist_nItems(m_hChildBlocks) : 0;
}

int CqCodeBlock::nArgs() const
{
    return m_hArgList ? qlist_nItems(m_hArgList) : 0;
}

// Appends one argument as a pair: item 0 is the code, item 1 the content that PrepareArg reads
// according to that code. A literal stores its value; a variable or a dereference stores a handle.
// Nested calls are refused here and go through NewArgBlockIndex, because their content is a child
// index.
bool CqCodeBlock::NewArgBlock(int32_t argCode, qelVar handle)
{
    if (!m_hArgList)
        return qelReportFailureText("CqCodeBlock::NewArgBlock error:\r\n - invalid arg list handle");
    if (!handle)
        return qelReportFailureText("CqCodeBlock::NewArgBlock error:\r\n - invalid var handle");
    const char* what = argCode == QS_ARG_VAR ? "hvar" : argCode == QS_ARG_LITERAL ? "literal" : "deref";
    if (argCode != QS_ARG_VAR && argCode != QS_ARG_LITERAL && argCode != QS_ARG_DEREF)
        return qelReportFailureText("CqCodeBlock::NewArgBlock error:\r\n - unsupported arg code");
    qelVar entry = qlist_CreateItem(m_hArgList, qVarID_varlist, nullptr);
    if (!entry)
        return qelReportFailure("CqCodeBlock::NewArgBlock", std::string("cannot create arg for ") + what);
    qelVar code = qlist_CreateItem(entry, qVarID_int, nullptr);
    if (!code || !qvar_SetValueEx(code, qVarID_int, &argCode))
        return qelReportFailure("CqCodeBlock::NewArgBlock",
                                std::string("cannot create arg code for ") + what);
    if (argCode == QS_ARG_LITERAL)
    {
        // The entry owns a copy: the temporary it came from may go.
        qelVar value = qlist_CreateItem(entry, qvar_GetTypeID(handle), nullptr);
        if (!value || !qvar_CopyValue(value, handle))
            return qelReportFailure("CqCodeBlock::NewArgBlock", "cannot copy arg var instance for literal");
        return true;
    }
    // Just the handle is stored, so the variable has to live as long as the block may run. Its
    // value is read at run time, and a later run sees what the variable holds then.
    qelVar value = qlist_CreateItem(entry, qVarID_hvar, nullptr);
    if (!value || !qvar_SetValueEx(value, qVarID_hvar, &handle))
        return qelReportFailure("CqCodeBlock::NewArgBlock",
                                std::string("cannot create arg instance for ") + what);
    return true;
}

// The index counts in this block's own child list, since PrepareArg looks the child up there. The
// call has to be a child of the block that uses its result, not of an outer one.
bool CqCodeBlock::NewArgBlockIndex(int32_t childIndex)
{
    if (!m_hArgList)
        return qelReportFailureText("CqCodeBlock::NewArgBlock error:\r\n - invalid handle to arg list");
    qelVar entry = qlist_CreateItem(m_hArgList, qVarID_varlist, nullptr);
    if (!entry)
        return qelReportFailureText("CqCodeBlock::NewArgBlock error:\r\n - cannot create arg");
    const int32_t code = QS_ARG_CALL;
    qelVar hCode = qlist_CreateItem(entry, qVarID_int, nullptr);
    if (!hCode || !qvar_SetValueEx(hCode, qVarID_int, &code))
        return qelReportFailureText("CqCodeBlock::NewArgBlock error:\r\n - cannot create arg code");
    qelVar hIndex = qlist_CreateItem(entry, qVarID_int, nullptr);
    if (!hIndex || !qvar_SetValueEx(hIndex, qVarID_int, &childIndex))
        return qelReportFailureText("CqCodeBlock::NewArgBlock error:\r\n - cannot create arg block index");
    return true;
}

// Gives back the whole pair, not the value inside it, so that PrepareArg can read item 1 in the
// way the code asks for. argCode is meaningful just when the result is not null.
qelVar CqCodeBlock::GetArg(int index, int32_t& argCode) const
{
    if (!m_hArgList)
    {
        qelReportError("CqCodeBlock::GetArg error:\r\n - invalid handle to arg list");
        return nullptr;
    }
    qelVar entry = qlist_GetItemI(m_hArgList, index);
    if (!entry)
    {
        qelReportError("CqCodeBlock::GetArg error:\r\n - cannot get arg");
        return nullptr;
    }
    if (!qvar_GetValueEx(qlist_GetItemI(entry, 0), qVarID_int, &argCode))
    {
        qelReportError("CqCodeBlock::GetArg error:\r\n - cannot retrieve arg code");
        return nullptr;
    }
    return entry;
}

// Searches from the inside out: the stacks of this block and its parents, then the script's
// external variables, then the host's shared ones. The first match wins, so an x declared in an
// inner block hides an x of an outer block. A null or empty name gives null with no report.
qelVar CqCodeBlock::FindVar(const char* name) const
{
    if (!name || !*name)
        return nullptr;
    for (const CqCodeBlock* pBlock = this; pBlock; pBlock = pBlock->m_pParent)
        if (pBlock->m_hStack && !pBlock->m_StackEmpty)
            if (qelVar found = qlist_GetItemA(pBlock->m_hStack, name))
                return found;
    if (!m_pScript)
    {
        qelReportError("CqCodeBlock::FindVar error:\r\n - invalid script handle");
        return nullptr;
    }
    if (m_pScript->hExternVars)
        if (qelVar found = qlist_GetItemA(m_pScript->hExternVars, name))
            return found;
    return qvar_GetSharedVar(name);
}

// Adds the variable to this block's own stack without looking for the name in outer blocks.
// Clearing m_StackEmpty is essential, as FindVar would otherwise pass over the stack. A failure
// gives null and no report.
qelVar CqCodeBlock::DeclareVar(int32_t typeId, const char* name)
{
    qelVar created = m_hStack ? qlist_CreateItem(m_hStack, typeId, name) : nullptr;
    if (created)
        m_StackEmpty = false;
    return created;
}

// The result says whether a script is set; a caller that needs no more than that may pass null.
bool CqCodeBlock::GetScript(CqScript** ppScript) const
{
    if (ppScript)
        *ppScript = m_pScript;
    return m_pScript != nullptr;
}

// Sets up the root of a tree: a list made here, with no parent, that main then owns. The script is
// assigned after Create, which resets the field, and has to be there before children are added,
// since they take it from their parent. Ownership is set last, so on failure the list is deleted
// here and not a second time by main's destructor.
bool CqCodeBlock::CreateMain(CqCodeBlock& main, CqScript* pScript)
{
    qelVar hList = qvar_Create(qVarID_varlist);
    if (!hList || !main.Create(nullptr, hList, QS_OP_BLOCK, 0, nullptr))
    {
        if (hList)
            qvar_Delete(&hList); // best effort: the handle is dropped either way
        return qelReportFailureText("CqCodeBlock::CreateMain error:\r\n - call to Create failed");
    }
    main.m_pScript = pScript;
    main.m_Owner = true;
    return true;
}

// Deletes the list and, with it gone, drops the handles of its items. If the host refuses, the
// fields stay as they were and the caller gets false. With no list this is a plain reset.
bool CqCodeBlock::Delete()
{
    if (m_hBlock && !qvar_Delete(&m_hBlock))
        return false;
    Reset();
    return true;
}

// --- execution --------------------------------------------------------------------------

bool CqCodeBlock::Execute()
{
    // Tells the script which line is running. Running a child moves it on, so the loop and the if
    // chain set it again before they evaluate a condition.
    if (m_pScript)
        m_pScript->CurrentLine = m_LineNo;
    switch (m_OpCode)
    {
    case QS_OP_BLOCK:
        return ExecuteChildren() || LogFail("CqCodeBlock::Execute error:\r\n - call to ExecuteChildren failed");
    case QS_OP_CALL:
    case QS_OP_INTRINSIC:
        return ExecuteFunc() || LogFail("CqCodeBlock::Execute error:\r\n - call to ExecuteFunc failed");
    case QS_OP_DOWHILE:
        return ExecuteDoWhile() || LogFail("CqCodeBlock::Execute error:\r\n - call to ExecuteDoWhile failed");
    case QS_OP_IFCHAIN:
        return ExecuteIf() || LogFail("CqCodeBlock::Execute error:\r\n - call to ExecuteIf failed");
    // The if, else-if and else clauses are not run from here: ExecuteIf reads them itself, so one
    // that turns up as an ordinary child ends in this error.
    default:
        return qelReportFailureText("CqCodeBlock::Execute error:\r\n - unsupported opcode");
    }
}

// Runs the children in order. A raised abort or return flag stops the sequence but still gives
// true; each level above checks the flags in turn, and that is how a return leaves nested blocks.
bool CqCodeBlock::ExecuteChildren()
{
    const int n = nChildren();
    for (int i = 0; i < n; ++i)
    {
        if (!ExecuteChildBlock(i))
            return LogFail("CqCodeBlock::ExecuteChildren error:\r\n - call to ExecuteChildBlock failed");
        if (m_pScript->AbortFlag || m_pScript->ReturnFlag)
            return true;
    }
    return true;
}

bool CqCodeBlock::ExecuteChildBlock(int index)
{
    CqCodeBlock child;
    if (!GetChild(child, index))
        return qelReportFailureText("CqCodeBlock::ExecuteChildBlock error:\r\n - cannot get child block");
    if (!child.Execute())
        return LogFail("CqCodeBlock::ExecuteChildBlock error:\r\n - call to child block Execute failed");
    if (m_pScript->AbortFlag || m_pScript->ReturnFlag)
        return true;
    // The child's result replaces this block's, type included, so a sequence ends with the value
    // of its last child: after an int 3 and then a string, the string remains. When a flag is
    // raised this step is skipped and the rval stays as it was.
    const int32_t type = qvar_GetTypeID(child.m_hRval);
    if (qvar_GetTypeID(m_hRval) != type && !qvar_ReInit(m_hRval, type))
        return qelReportFailureText("CqCodeBlock::ExecuteChildBlock error:\r\n - cannot reinitialise rval");
    if (type != qVarID_void && !qvar_CopyValue(m_hRval, child.m_hRval))
        return qelReportFailureText("CqCodeBlock::ExecuteChildBlock error:\r\n - cannot copy rval");
    return true;
}

// Runs a call in three steps: each argument is converted into the block's parameter list, the
// function runs on that list, and the result goes into the rval item. Nested calls run during the
// first step, so they are finished before this function starts.
bool CqCodeBlock::ExecuteFunc()
{
    if (!m_hFunc)
        return qelReportFailureText("CqCodeBlock::ExecuteFunc error:\r\n - invalid func handle");
    if (!m_hArgPrototype)
        return qelReportFailureText("CqCodeBlock::ExecuteFunc error:\r\n - invalid arg prototype list");
    const bool intrinsic = m_OpCode == QS_OP_INTRINSIC;
    // An intrinsic function has the run id as parameter 0, so the script's arguments move up by
    // one: argument 0 fills parameter 1, argument 1 fills parameter 2. For an ordinary function
    // the numbers agree.
    const int offset = intrinsic ? 1 : 0;
    RunIdScope run(this);
    if (intrinsic)
    {
        void* id = run.Id();
        // Has to be written on each run, because the parameter list stays with the block while the
        // id is new every time.
        if (!qvar_SetValueEx(qlist_GetItemI(m_hArgPrototype, 0), qVarID_voidptr, &id))
            return qelReportFailureText("CqCodeBlock::ExecuteFunc error:\r\n - cannot set intrinsic script handle");
    }
    const int n = nArgs();
    for (int i = 0; i < n; ++i)
    {
        int32_t code = -1;
        qelVar entry = GetArg(i, code);
        if (!entry)
            return qelReportFailureText("CqCodeBlock::ExecuteFunc error:\r\n - cannot get argument handle");
        // More arguments than parameters fail here. With fewer, the remaining parameters are left
        // as the list holds them.
        qelVar param = qlist_GetItemI(m_hArgPrototype, i + offset);
        if (!param)
            return qelReportFailureText("CqCodeBlock::ExecuteFunc error:\r\n - cannot get argument handle");
        if (!PrepareArg(param, entry, code, qvar_GetTypeID(param), i))
            return LogFail("CqCodeBlock::ExecuteFunc error:\r\n - call to PrepareArg failed");
    }
    const int32_t returnType = qfunc_GetReturnTypeID(m_hFunc);
    CqVar result;
    // A function with no return type still gets a variable to return into, of type void.
    if (!result.Create(returnType == qVarID_none ? qVarID_void : returnType))
        return LogFail("CqCodeBlock::ExecuteFunc error:\r\n - cannot create temp rval");
    qelVar hResult = result.GetHandle();
    if (!qfunc_Execute(m_hFunc, m_hArgPrototype, &hResult))
    {
        // A function may fail without a report of its own: the run names the
        // failed command here, once, and the levels above only log.
        const std::string line = m_pScript->GetLine(m_LineNo);
        const size_t start = line.find_first_not_of(" \t");
        // Cuts the first word out of the source line: for "  print x" the start is 2 and the next
        // blank is at 7, which gives the 5 letters of "print". With no blank after the word the
        // length is larger than the line, and substr stops at the end. A blank line gives an empty
        // name.
        const std::string command =
            start == std::string::npos ? std::string() : line.substr(start, line.find_first_of(" \t", start) - start);
        m_pScript->ReportLineError("Command '" + command + "' failed.", m_LineNo);
        return LogFail("CqCodeBlock::ExecuteFunc error:\r\n - call to qelfunc_Execute2 failed");
    }
    // Fetched again because the call was given the address of the local handle.
    hResult = result.GetHandle();
    switch (qvar_GetTypeID(hResult))
    {
    case qVarID_variant:
    {
        // A variant is opened by one level and the rval takes the type and value inside, so that a
        // later use sees an int, say, and not its wrapper.
        qelVar inner = static_cast<qelVar>(qvar_GetDataPtr(hResult));
        if (!inner)
            return qelReportFailureText("CqCodeBlock::ExecuteFunc error:\r\n - call to GetData failed for rval (variant case)");
        if (!QsTakeValue(m_hRval, inner))
            return qelReportFailureText("CqCodeBlock::ExecuteFunc error:\r\n - cannot copy rval (variant case)");
        return true;
    }
    case qVarID_varref:
    {
        qelVar target = nullptr;
        // A reference is followed to its target, and the rval takes the target's value instead of
        // the link. A null reference is an error, as there is nothing to take.
        if (!qvar_GetValueEx(hResult, qVarID_varref, &target))
            return qelReportFailureText("CqCodeBlock::ExecuteFunc error:\r\n - call to GetValue failed for rval (varref case)");
        if (!target)
            return qelReportFailureText("CqCodeBlock::ExecuteFunc error:\r\n - invalid variable reference (varref case)");
        if (!QsTakeValue(m_hRval, target))
            return qelReportFailureText("CqCodeBlock::ExecuteFunc error:\r\n - cannot copy rval (varref case)");
        return true;
    }
    default:
        if (!QsTakeValue(m_hRval, hResult))
            return qelReportFailureText("CqCodeBlock::ExecuteFunc error:\r\n - cannot copy rval");
        return true;
    }
}

// Works in two stages: the switch finds the source variable that the argument stands for, and the
// rest moves its value into hParam by the first rule that fits the two types. The conditions of
// loops and if clauses come through here too, with a bool as the parameter.
bool CqCodeBlock::PrepareArg(qelVar hParam, qelVar hArgEntry, int32_t argCode, int32_t paramType, int argIndex)
{
    qelVar hSource = nullptr;
    CqCodeBlock child;
    switch (argCode)
    {
    case QS_ARG_VAR:
        if (!qvar_GetValueEx(qlist_GetItemI(hArgEntry, 1), qVarID_hvar, &hSource))
            return qelReportFailureText("CqCodeBlock::PrepareArg error:\r\n - cannot get arg handle from hvar");
        break;
    case QS_ARG_LITERAL:
        hSource = qlist_GetItemI(hArgEntry, 1);
        break;
    case QS_ARG_CALL:
    {
        // Counts one level for as long as the nested call runs, so that deeply nested arguments
        // end in a script error before they use up the stack.
        const QelScript::NestingLevel level;
        if (level.TooDeep())
            return TooDeep(m_pScript, m_LineNo);
        int32_t index = -1;
        if (!qvar_GetValueEx(qlist_GetItemI(hArgEntry, 1), qVarID_int, &index))
            return qelReportFailureText("CqCodeBlock::PrepareArg error:\r\n - cannot get block ID");
        if (!GetChild(child, index))
            return qelReportFailureText("CqCodeBlock::PrepareArg error:\r\n - cannot get child block");
        if (!child.Execute())
        {
            m_pScript->ReportLineError("Error encountered when preparing argument list.", m_LineNo);
            return false;
        }
        // Points at the rval item in the child's list, not at a copy.
        hSource = child.GetRval();
        break;
    }
    case QS_ARG_DEREF:
    {
        qelVar hPointer = nullptr;
        // Two reads: the first gives the pointer variable, the second the variable it points to.
        // The null check between them concerns the pointer variable itself; a pointer that holds
        // null gets past it and is caught by the test of hSource below.
        if (!qvar_GetValueEx(qlist_GetItemI(hArgEntry, 1), qVarID_hvar, &hPointer))
            return qelReportFailureText("CqCodeBlock::PrepareArg error:\r\n - cannot get deref arg handle");
        if (!hPointer)
        {
            m_pScript->ReportLineError("Cannot dereference null pointer.");
            return false;
        }
        if (!qvar_GetValueEx(hPointer, qVarID_hvar, &hSource))
            return qelReportFailureText("CqCodeBlock::PrepareArg error:\r\n - cannot get dereferenced variable");
        break;
    }
    default:
        return qelReportFailureText("CqCodeBlock::PrepareArg error:\r\n - unsupported arg code");
    }
    if (!hSource)
    {
        m_pScript->ReportLineError("Invalid var handle in arg" + std::to_string(argIndex));
        return false;
    }
    const int32_t sourceType = qvar_GetTypeID(hSource);
    // Equal types come first on purpose: a reference passed to a reference parameter is copied as
    // it is, where the next rule would make a reference to the reference.
    if (sourceType == paramType)
    {
        if (!qvar_CopyValue(hParam, hSource))
            return qelReportFailureText("CqCodeBlock::PrepareArg error:\r\n - call to CopyValue failed");
        return true;
    }
    if (paramType == qVarID_varref)
    {
        // The parameter receives the handle of the source itself with no conversion, so the
        // function works on the caller's variable. For a literal that is the copy in the argument
        // entry, for a nested call the child's rval.
        if (!qvar_SetValueEx(hParam, qVarID_varref, &hSource))
            return qelReportFailureText("CqCodeBlock::PrepareArg error:\r\n - call to SetValue failed for varref");
        return true;
    }
    if (paramType == qVarID_variant)
    {
        qelVar inner = static_cast<qelVar>(qvar_GetDataPtr(hParam));
        if (!inner)
            return qelReportFailureText("CqCodeBlock::PrepareArg error:\r\n - call to GetData failed for variant");
        // The variant takes on the type of the source, so nothing is cast and any source type
        // fits.
        if (qvar_GetTypeID(inner) != sourceType && !qvar_ReInit(inner, sourceType))
            return qelReportFailureText("CqCodeBlock::PrepareArg error:\r\n - call to ReInit failed for variant");
        if (sourceType != qVarID_void && !qvar_CopyValue(inner, hSource))
            return qelReportFailureText("CqCodeBlock::PrepareArg error:\r\n - call to CopyValue failed for variant");
        return true;
    }
    if (sourceType == qVarID_variant || sourceType == qVarID_varref)
    {
        qelVar inner = nullptr;
        if (sourceType == qVarID_variant)
        {
            if (!(inner = static_cast<qelVar>(qvar_GetDataPtr(hSource))))
                return qelReportFailureText("CqCodeBlock::PrepareArg error:\r\n - call to GetData failed for variant (2)");
        }
        else if (!qvar_GetValueEx(hSource, qVarID_varref, &inner) || !inner)
            return qelReportFailureText("CqCodeBlock::PrepareArg error:\r\n - call to GetValueEx failed for varref (2)");
        // The wrapper is opened by one level and the rules start again with the inner type: a
        // variant with an int inside is copied to an int parameter and cast for a float one.
        const int32_t innerType = qvar_GetTypeID(inner);
        if (innerType == paramType)
        {
            if (!qvar_CopyValue(hParam, inner))
                return qelReportFailureText(sourceType == qVarID_variant
                                ? "CqCodeBlock::PrepareArg error:\r\n - call to CopyValue failed for variant (2)"
                                : "CqCodeBlock::PrepareArg error:\r\n - call to CopyValue failed for varref (2)");
            return true;
        }
        if (!qvar_Cast(hParam, paramType, inner))
        {
            m_pScript->ReportLineError("Cannot automatically cast from " + TypeName(innerType) + " to " +
                                       TypeName(paramType) +
                                       (sourceType == qVarID_variant ? " via variant." : " via varref."));
            return false;
        }
        return true;
    }
    if (!qvar_Cast(hParam, paramType, hSource))
    {
        m_pScript->ReportLineError("Cannot automatically cast argument " + std::to_string(argIndex) + " from " +
                                   TypeName(sourceType) + " to " + TypeName(paramType) + ".");
        return false;
    }
    return true;
}

// Child 0 is the body and argument 0 the condition, which is tested after the body, so the body
// runs at least once. The rval ends with the value of the last full pass. The nesting level is
// counted once for the loop, not per pass.
bool CqCodeBlock::ExecuteDoWhile()
{
    const QelScript::NestingLevel level;
    if (level.TooDeep())
        return TooDeep(m_pScript, m_LineNo);
    int32_t code = -1;
    // The entry is fetched once, but PrepareArg evaluates it on each pass. A call in the condition
    // therefore runs again every time, and the test variable is reused for the answer.
    qelVar condition = GetArg(0, code);
    if (!condition)
        return qelReportFailureText("CqCodeBlock::ExecuteDoWhile error:\r\n - cannot get arg container");
    CqVar test;
    if (!test.Create(qVarID_bool))
        return qelReportFailureText("CqCodeBlock::ExecuteDoWhile error:\r\n - cannot create temp bool");
    for (;;)
    {
        if (!ExecuteChildBlock(0))
            return LogFail("CqCodeBlock::ExecuteDoWhile error:\r\n - call to ExecuteChildBlock failed");
        if (m_pScript->AbortFlag || m_pScript->ReturnFlag)
            return true;
        // A loop that never ends must not outlive the calculation that runs
        // it: the host's abort ends the run here.
        if (m_pScript->HostAborted())
        {
            // Ends the run as a failure, unlike the script's own flags above, which leave the loop
            // with true.
            m_pScript->ReportLineError("Script stopped in do/while loop: the calculation was aborted.", m_LineNo);
            return false;
        }
        m_pScript->CurrentLine = m_LineNo;
        if (!PrepareArg(test.GetHandle(), condition, code, qVarID_bool, 0))
            return LogFail("CqCodeBlock::ExecuteDoWhile error:\r\n - call to PrepareArg failed");
        bool again = false;
        if (!test.GetValueEx(qVarID_bool, &again))
            return qelReportFailureText("CqCodeBlock::ExecuteDoWhile error:\r\n - cannot get arg value");
        if (!again)
            return true;
    }
}

// Goes through the clauses in order and runs the first one whose condition holds; the conditions
// after it are not evaluated. If none holds and there is no else, the result is true and the rval
// is left alone.
bool CqCodeBlock::ExecuteIf()
{
    const QelScript::NestingLevel level;
    if (level.TooDeep())
        return TooDeep(m_pScript, m_LineNo);
    const int n = nChildren();
    for (int i = 0; i < n; ++i)
    {
        CqCodeBlock clause;
        if (!GetChild(clause, i))
            return qelReportFailureText("CqCodeBlock::ExecuteIf error:\r\n - cannot get child block");
        // An else clause is taken without a test. A child with any opcode other than the three
        // clause codes is passed over.
        bool take = clause.GetOpCode() == QS_OP_ELSE;
        if (clause.GetOpCode() == QS_OP_IF || clause.GetOpCode() == QS_OP_ELSEIF)
        {
            int32_t code = -1;
            qelVar condition = clause.GetArg(0, code);
            if (!condition)
                return qelReportFailureText("CqCodeBlock::ExecuteIf error:\r\n - cannot get arg container");
            CqVar test;
            if (!test.Create(qVarID_bool))
                return qelReportFailureText("CqCodeBlock::ExecuteIf error:\r\n - cannot create temp bool");
            m_pScript->CurrentLine = clause.GetLineNo();
            // Called on the clause and not on this block, because a nested call in the condition
            // is stored as a child of the clause.
            if (!clause.PrepareArg(test.GetHandle(), condition, code, qVarID_bool, 0) ||
                !test.GetValueEx(qVarID_bool, &take))
                return qelReportFailureText("CqCodeBlock::ExecuteIf error:\r\n - cannot get condition value");
        }
        if (take)
        {
            CqCodeBlock inner;
            // The code to run is child 0 of the clause, two levels below this block, so its value
            // is brought up by hand further down.
            if (!clause.GetChild(inner, 0))
                return qelReportFailureText("CqCodeBlock::ExecuteIf error:\r\n - cannot get child block inner code");
            if (!inner.Execute())
                return LogFail("CqCodeBlock::ExecuteIf error:\r\n - execute failed in inner code block");
            if (m_pScript->AbortFlag || m_pScript->ReturnFlag)
                return true;
            if (!QsTakeValue(m_hRval, inner.GetRval()))
                return qelReportFailureText("CqCodeBlock::ExecuteIf error:\r\n - cannot copy rval");
            return true;
        }
        // Reached when the clause was not taken. A call inside its condition may have raised a
        // flag, and then the next condition must not be evaluated.
        if (m_pScript->AbortFlag || m_pScript->ReturnFlag)
            return true;
    }
    return true;
}
