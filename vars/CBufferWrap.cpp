#include "vars/CBufferWrap.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Log.h"
#include "vars/VarFactory.h"

bool CBufferWrap::Init(int count, int itemSize)
{
    if (count <= 0)
    {
        ReportError("BufferWrap::Init error:\r\n - invalid nItems (" + std::to_string(count) + ")");
        return false;
    }
    if (itemSize <= 0)
    {
        ReportError("BufferWrap::Init error:\r\n - invalid ItemSize (" + std::to_string(itemSize) + ")");
        return false;
    }
    if (m_pData)
    {
        ReportError("CBufferWrap::Init error:\r\n - buffer is already allocated");
        return false;
    }
    void* p = std::calloc(static_cast<size_t>(count), static_cast<size_t>(itemSize));
    if (!p)
    {
        ReportError("CBufferWrap::Init error:\r\n - calloc failed");
        return false;
    }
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
    {
        ReportError("CBufferWrap::InitByType error:\r\n - invalid data size");
        return false;
    }
    if (!Init(count, size))
    {
        ReportError("CBufferWrap::InitByType error:\r\n - call to Init failed");
        return false;
    }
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
    return m_pData + static_cast<size_t>(i) * static_cast<size_t>(m_ItemSize);
}

bool CBufferWrap::GetValue(int i, void* pDst) const
{
    void* p = GetItemPtr(i);
    if (!p || !pDst)
        return false;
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
    {
        ReportError("CBufferWrap::CopyTo error:\r\n - invalid destination buffer");
        return false;
    }
    if (pDst == this)
        return true;
    pDst->Free();
    if (!m_pData)
        return true;
    if (m_ItemType != 0)
    {
        if (!pDst->InitByType(m_nItems, m_ItemType))
        {
            ReportError("CBufferWrap::CopyTo error:\r\n - call to InitByType failed");
            return false;
        }
    }
    else if (!pDst->Init(m_nItems, m_ItemSize))
    {
        ReportError("CBufferWrap::CopyTo error:\r\n - call to Init failed");
        return false;
    }
    std::memcpy(pDst->m_pData, m_pData, static_cast<size_t>(MemSize()));
    return true;
}
