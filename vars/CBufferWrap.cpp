/*
 * Keeps equal-sized items in one calloc block and moves them in and out as raw bytes. Init or
 * InitByType has to succeed first: until then GetItemPtr gives null, and GetValue and SetValue
 * fail through it. Free brings back the empty state, after which a new Init is accepted.
 */
#include "vars/CBufferWrap.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Log.h"
#include "vars/VarFactory.h"

bool CBufferWrap::Init(int count, int itemSize)
{
    if (count <= 0)
        return ReportFailure("BufferWrap::Init", "invalid nItems (" + std::to_string(count) + ")");
    if (itemSize <= 0)
        return ReportFailure("BufferWrap::Init", "invalid ItemSize (" + std::to_string(itemSize) + ")");
    if (m_pData)
        return ReportFailure("CBufferWrap::Init", "buffer is already allocated");
    void* p = std::calloc(static_cast<size_t>(count), static_cast<size_t>(itemSize));
    if (!p)
        return ReportFailure("CBufferWrap::Init", "calloc failed");
    m_pData = static_cast<unsigned char*>(p);
    m_nItems = count;
    m_ItemSize = itemSize;
    m_ItemType = 0;
    return true;
}

bool CBufferWrap::InitByType(int count, VarID id)
{
    const int size = VARFAC_DataSize(id);
    if (size == 0)
        return ReportFailure("CBufferWrap::InitByType", "invalid data size");
    if (!Init(count, size))
        return ReportFailure("CBufferWrap::InitByType", "call to Init failed");
    // Must follow Init, which resets the type to 0, the mark of an untyped buffer.
    m_ItemType = id;
    return true;
}

void CBufferWrap::Free()
{
    std::free(m_pData);
    m_pData = nullptr;
    m_nItems = 0;
    m_ItemSize = 0;
    m_ItemType = 0;
}

void* CBufferWrap::GetItemPtr(int i) const
{
    if (!m_pData || i < 0 || i >= m_nItems)
        return nullptr;
    // Both factors are widened first, so the offset is not computed in int: item 70000 of 40000
    // bytes lies at 2800000000, beyond a 32-bit int.
    return m_pData + static_cast<size_t>(i) * static_cast<size_t>(m_ItemSize);
}

bool CBufferWrap::GetValue(int i, void* pDst) const
{
    void* p = GetItemPtr(i);
    if (!p || !pDst)
        return false;
    // The caller's memory must have room for ItemSize() bytes; nothing here can check that.
    std::memcpy(pDst, p, static_cast<size_t>(m_ItemSize));
    return true;
}

bool CBufferWrap::SetValue(int i, const void* pSrc)
{
    void* p = GetItemPtr(i);
    if (!p || !pSrc)
        return false;
    std::memcpy(p, pSrc, static_cast<size_t>(m_ItemSize));
    return true;
}

void CBufferWrap::ZeroBuffer()
{
    if (m_pData)
        std::memset(m_pData, 0, static_cast<size_t>(MemSize()));
}

bool CBufferWrap::CopyTo(CBufferWrap* pDst) const
{
    if (!pDst)
        return ReportFailure("CBufferWrap::CopyTo", "invalid destination buffer");
    if (pDst == this)
        return true;
    // Freed first because Init refuses while a block is held. A failed allocation therefore leaves
    // the destination empty, not with its former contents.
    pDst->Free();
    if (!m_pData)
        return true;
    if (m_ItemType != 0)
    {
        if (!pDst->InitByType(m_nItems, m_ItemType))
            return ReportFailure("CBufferWrap::CopyTo", "call to InitByType failed");
    }
    else if (!pDst->Init(m_nItems, m_ItemSize))
        return ReportFailure("CBufferWrap::CopyTo", "call to Init failed");
    std::memcpy(pDst->m_pData, m_pData, static_cast<size_t>(MemSize()));
    return true;
}
