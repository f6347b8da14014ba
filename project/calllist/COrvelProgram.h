#pragma once
// A call-list program: the unit names tried as prefixes when a function
// name is resolved, the global variables, and the named blocks. The engine
// runs the block "main".
#include "vars/CVarList.h"

class COrvelBlock;

class COrvelProgram
{
public:
    COrvelProgram() = default;
    virtual ~COrvelProgram() = default;
    COrvelProgram(const COrvelProgram&) = delete;
    COrvelProgram& operator=(const COrvelProgram&) = delete;

    // The block of that name; false (silent) when there is none.
    [[nodiscard]] bool GetBlock(const char* name, COrvelBlock** ppBlock) const;
    [[nodiscard]] bool CreateBlock(const char* name, COrvelBlock** ppBlock = nullptr);
    [[nodiscard]] bool GetOrCreateBlock(const char* name, COrvelBlock** ppBlock);

    CVarList& GetUnits() { return m_Units; }
    const CVarList& GetUnits() const { return m_Units; }
    CVarList& GetGlobals() { return m_Globals; }
    const CVarList& GetGlobals() const { return m_Globals; }
    CVarList& GetBlocks() { return m_Blocks; }
    const CVarList& GetBlocks() const { return m_Blocks; }

private:
    // Destroyed in reverse order: globals, blocks, then the unit names.
    CVarList m_Units;
    CVarList m_Blocks;
    CVarList m_Globals;
};
