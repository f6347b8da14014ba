/*
 * Finds and creates the named blocks of a program. Blocks are held by value in the program's list,
 * and each one created here gets a link back to its program.
 */
#include "project/calllist/COrvelProgram.h"

#include "base/Log.h"
#include "project/calllist/COrvelBlock.h"

bool COrvelProgram::GetBlock(const char* name, COrvelBlock** ppBlock) const
{
    if (!name || !*name)
        return false;
    // The lookup asks for the block type, so an item of another type under this name is not
    // returned as a block.
    void* pData = nullptr;
    if (!m_Blocks.GetItemDataA(name, VarID_OrvelBlock, &pData) || !pData)
        return false;
    if (ppBlock)
        *ppBlock = static_cast<COrvelBlock*>(pData);
    return true;
}

bool COrvelProgram::CreateBlock(const char* name, COrvelBlock** ppBlock)
{
    void* pData = nullptr;
    if (!name || !*name || !m_Blocks.CreateData(VarID_OrvelBlock, name, &pData) || !pData)
        return ReportFailure("COrvelProgram::CreateBlock", "cannot create block");
    auto* pBlock = static_cast<COrvelBlock*>(pData);
    pBlock->SetProgram(this);
    if (ppBlock)
        *ppBlock = pBlock;
    return true;
}

bool COrvelProgram::GetOrCreateBlock(const char* name, COrvelBlock** ppBlock)
{
    if (GetBlock(name, ppBlock))
        return true;
    // GetBlock also fails when the name belongs to an item that is not a block. Testing the name
    // keeps CreateBlock from being tried on it.
    if (m_Blocks.ItemExistsA(name) || !CreateBlock(name, ppBlock))
        return ReportFailure("COrvelProgram::GetOrCreateBlock", "cannot neither get nor create block");
    return true;
}
