#pragma once
// A block of a call-list program: its local variables and its calls in
// execution order. Variable lookups search the locals, then the blocks that
// ran this one (outwards), then the program's globals.
#include "vars/CVarList.h"

class COrvelProgram;
class COrvelFunc;

class COrvelBlock
{
public:
    COrvelBlock() = default;
    ~COrvelBlock();
    COrvelBlock(const COrvelBlock&) = delete;
    COrvelBlock& operator=(const COrvelBlock&) = delete;

    void SetProgram(COrvelProgram* pProgram) { m_pProgram = pProgram; }
    COrvelProgram* GetProgram() const { return m_pProgram; }
    void SetCallingBlock(COrvelBlock* pBlock) { m_pCallingBlock = pBlock; }
    COrvelBlock* GetCallingBlock() const { return m_pCallingBlock; }

    // Deletes every call and local and forgets the calling block.
    void Clear();
    // Deep copies of the locals and calls, and the calling-block link; the
    // target keeps its own program link.
    [[nodiscard]] bool CopyTo(COrvelBlock* pDst) const;
    // Finds a dotted name in the locals, the calling blocks and the globals.
    [[nodiscard]] bool GetVar(const char* path, CVar** ppVar) const;
    // Appends a call of the named built-in, initialised from its definition;
    // an unknown name leaves the block unchanged.
    bool AddFuncCall(const char* name, COrvelFunc** ppFunc = nullptr);

    // A block stands for its local variable list wherever one is expected.
    CVarList& Locals() { return m_Locals; }
    const CVarList& Locals() const { return m_Locals; }
    CVarList& Calls() { return m_Calls; }
    const CVarList& Calls() const { return m_Calls; }

private:
    CVarList m_Locals;
    CVarList m_Calls;
    COrvelProgram* m_pProgram = nullptr;
    COrvelBlock* m_pCallingBlock = nullptr;
};
