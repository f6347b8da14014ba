/*
 * Wraps the host's buffer calls and adds a cached path for reading and writing items.
 * OpenDirectInterface stores the count, item size and base pointer; from then on GetValue and
 * SetValue copy through them, and while it is closed they ask the host for each item. Methods that
 * change the handle or the layout drop the cache before they do anything else, because the stored
 * pointer may not outlive the change.
 */
#include "sdk/CqBuffer.h"

#include <cstring>

#include "sdk/qelBinding.h"
#include "sdk/qelDirectPixels.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

CqBuffer::CqBuffer()
{
    Create();
}

bool CqBuffer::Create()
{
    CloseDirectInterface();
    return CqVar::Create(qVarID_buffer);
}

bool CqBuffer::Attach(qelVar handle)
{
    // Closed before the outcome is known: even if attaching fails, item access goes back to the
    // host calls.
    CloseDirectInterface();
    return CqVar::Attach(handle);
}

bool CqBuffer::Delete()
{
    CloseDirectInterface();
    return CqVar::Delete();
}

void CqBuffer::Detach()
{
    CloseDirectInterface();
    CqVar::Detach();
}

void CqBuffer::CloseDirectInterface()
{
    m_DirectOpen = false;
    m_nItems = 0;
    m_ItemSize = 0;
    m_pItems = nullptr;
}

bool CqBuffer::Init(int32_t nItems, int32_t itemSize)
{
    CloseDirectInterface();
    return hvar && qbuffer_Init(hvar, nItems, itemSize);
}

bool CqBuffer::InitByType(int32_t nItems, int32_t itemTypeId)
{
    CloseDirectInterface();
    return hvar && qbuffer_InitByType(hvar, nItems, itemTypeId);
}

int CqBuffer::nItems() const
{
    return hvar ? qbuffer_nItems(hvar) : 0;
}

int32_t CqBuffer::ItemType() const
{
    return hvar ? qbuffer_ItemType(hvar) : 0;
}

int CqBuffer::ItemSize() const
{
    return hvar ? qbuffer_ItemSize(hvar) : 0;
}

void* CqBuffer::GetPtr() const
{
    return hvar ? qbuffer_GetPtr(hvar) : nullptr;
}

void* CqBuffer::GetItemPtr(int index) const
{
    if (!hvar)
        return nullptr;
    const int count = nItems();
    const int size = ItemSize();
    if (index < 0 || index >= count || size <= 0)
        return nullptr;
    auto* base = static_cast<unsigned char*>(GetPtr());
    // Both factors are widened before multiplying, so a large buffer's offset does not overflow
    // int. Item 3 of 12-byte items lies 36 bytes in.
    return base ? base + static_cast<size_t>(index) * static_cast<size_t>(size) : nullptr;
}

bool CqBuffer::OpenDirectInterface()
{
    // Closing first means a failed reopening leaves the proxy closed, not on its old cache.
    // Without a handle nItems gives 0, so that case ends at the count check.
    CloseDirectInterface();
    const int count = nItems();
    if (count <= 0)
        return qelReportFailure("CqBuffer::OpenDirectInterface", "invalid item count");
    const int size = ItemSize();
    if (size <= 0)
        return qelReportFailure("CqBuffer::OpenDirectInterface", "invalid item size");
    auto* items = static_cast<unsigned char*>(GetItemPtr(0));
    if (!items)
        return qelReportFailure("CqBuffer::OpenDirectInterface", "cannot get mem handle");
    // Stored only once all three checks have passed: an open interface has a positive count and
    // size and a non-null pointer.
    m_nItems = count;
    m_ItemSize = size;
    m_pItems = items;
    m_DirectOpen = true;
    return true;
}

namespace
{
// The address of item index of an open buffer: its items are one row of a
// contiguous block.
unsigned char* ItemAddress(unsigned char* items, int count, int itemSize, int index)
{
    return qel_detail::DirectPixelAddress(items, true, count, 1, itemSize, index, 0);
}
} // namespace

bool CqBuffer::GetValue(int index, void* pOut) const
{
    if (!m_DirectOpen)
        return hvar && qbuffer_GetValue(hvar, index, pOut);
    // The size comes from the cache, so pOut must have room for m_ItemSize bytes.
    return qel_detail::CopyItem(pOut, ItemAddress(m_pItems, m_nItems, m_ItemSize, index), m_ItemSize);
}

bool CqBuffer::SetValue(int index, const void* pIn)
{
    if (!m_DirectOpen)
        return hvar && qbuffer_SetValue(hvar, index, pIn);
    return qel_detail::CopyItem(ItemAddress(m_pItems, m_nItems, m_ItemSize, index), pIn, m_ItemSize);
}
