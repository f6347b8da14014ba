#pragma once
// One block of a compiled script. The tree is held in host variable lists:
// each block is a list of nine items (OpCode, Flags, LineNo, Stack,
// ChildBlocks, ArgList, hFunc, rval, ArgPrototype) whose children, arguments
// and declared variables are nested host variables. A CqCodeBlock caches the
// handles of one block; only the main block's object owns its list (and so
// the whole tree), every other object is a view for one operation.
#include <cstdint>
#include <string>

#include "sdk/qelSDK.h"

class CqScript;

enum QsOpCode : int32_t
{
    QS_OP_BLOCK = 0,
    QS_OP_CALL = 1,
    QS_OP_INTRINSIC = 2,
    QS_OP_DOWHILE = 3,
    QS_OP_IFCHAIN = 4,
    QS_OP_IF = 5,
    QS_OP_ELSEIF = 6,
    QS_OP_ELSE = 7,
};

enum QsArgCode : int32_t
{
    QS_ARG_VAR = 0,
    QS_ARG_LITERAL = 1,
    QS_ARG_CALL = 2,
    QS_ARG_DEREF = 3,
};

class CqCodeBlock
{
  public:
    CqCodeBlock() = default;
    ~CqCodeBlock();
    CqCodeBlock(const CqCodeBlock&) = delete;
    CqCodeBlock& operator=(const CqCodeBlock&) = delete;

    bool Create(CqCodeBlock* pParent, qelVar hBlock, int32_t opCode, int32_t lineNo, qelVar hFunc);
    bool Attach(CqCodeBlock* pParent, qelVar hBlock);
    // Attaches child to child block index.
    bool GetChild(CqCodeBlock& child, int index);
    // Appends a new child block and creates child in it.
    bool NewChild(CqCodeBlock& child, int32_t opCode, int32_t lineNo, qelVar hFunc);
    int nChildren() const;
    bool NewArgBlock(int32_t argCode, qelVar handle);
    bool NewArgBlockIndex(int32_t childIndex);
    int nArgs() const;
    qelVar GetArg(int index, int32_t& argCode) const;
    qelVar FindVar(const char* name) const;
    // Creates a named variable on this block's stack; null when that fails.
    qelVar DeclareVar(int32_t typeId, const char* name);
    bool GetScript(CqScript** ppScript) const;
    static bool CreateMain(CqCodeBlock& main, CqScript* pScript);
    bool Delete();
    void Reset();

    bool Execute();
    bool ExecuteChildren();
    bool ExecuteChildBlock(int index);
    bool ExecuteFunc();
    bool ExecuteDoWhile();
    bool ExecuteIf();
    bool PrepareArg(qelVar hParam, qelVar hArgEntry, int32_t argCode, int32_t paramType, int argIndex);

    int32_t GetOpCode() const { return m_OpCode; }
    int32_t GetLineNo() const { return m_LineNo; }
    qelVar GetHandle() const { return m_hBlock; }
    qelVar GetStack() const { return m_hStack; }
    qelVar GetRval() const { return m_hRval; }
    qelVar GetArgPrototype() const { return m_hArgPrototype; }
    qelVar GetFunc() const { return m_hFunc; }
    CqScript* Script() const { return m_pScript; }

  private:
    bool m_Owner = false;
    qelVar m_hBlock = nullptr;
    CqCodeBlock* m_pParent = nullptr;
    CqScript* m_pScript = nullptr;
    int32_t m_OpCode = -1;
    uint32_t m_Flags = 0;
    int32_t m_LineNo = -1;
    qelVar m_hStack = nullptr;
    qelVar m_hChildBlocks = nullptr;
    qelVar m_hArgList = nullptr;
    qelVar m_hRval = nullptr;
    qelVar m_hArgPrototype = nullptr;
    qelVar m_hFunc = nullptr;
    // Whether the stack is known to be empty: a block made by Create starts
    // empty and gets names only through DeclareVar, so FindVar passes it by
    // without asking the host. Deeply nested blocks made every look-up cost
    // one host call per enclosing block. An attached block may hold names.
    bool m_StackEmpty = false;
};

// Re-types dest to src's type when they differ and copies the value unless
// it is void: how every result moves up the tree.
[[nodiscard]] bool QsTakeValue(qelVar hDest, qelVar hSrc);

// Intrinsics get no address: the interpreter hands each call an opaque run
// id that is valid only on the calling thread and only during the call.
// QsFindRunBlock gives the executing call block of an id, or null.
CqCodeBlock* QsFindRunBlock(const void* runId);
