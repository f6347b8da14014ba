/*
 * Keeps float values in a vector sized to the capacity and tracks separately the highest index in
 * use. Writes pass through MakeRoom, which calls IncrSize until the index fits or growth is
 * refused, while reads accept indices only up to the highest one. InitList must come first, and
 * FreeList is needed before the list can be set up again.
 */
#include "vars/CListWrap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "base/Log.h"

namespace
{
constexpr int kListTypeHF = 20; // height-field values: 4-byte floats

int ItemSizeOf(int listType)
{
    // Zero stands for an unsupported type, which InitList refuses.
    return listType == kListTypeHF ? static_cast<int>(sizeof(float)) : 0;
}
} // namespace

bool CListWrap::InitList(int initLength, int maxLength, int growStep, int listType)
{
    if (initLength == 0)
        return ReportFailure("CListWrap::InitList", "InitLength must be non-zero");
    if (maxLength == 0)
        return ReportFailure("CListWrap::InitList", "MaxLength must be non-zero");
    if (m_Init)
        return ReportFailure("CMapList::InitList", "List already initialised");
    const int itemSize = ItemSizeOf(listType);
    if (itemSize == 0)
        return ReportFailure("CListWrap::InitList", "Unknown map type");
    try
    {
        // A negative length takes the same error path as a failed allocation; cast to size_t it
        // would become a huge request.
        if (initLength < 0)
            throw std::bad_alloc();
        m_Data.assign(static_cast<size_t>(initLength), 0.0f);
    }
    catch (const std::exception&)
    {
        ReportError("CListWrap::InitList error:\r\n - Cannot allocate memory\r\nlength = " + std::to_string(initLength) +
                    "\r\nmem per pixel = " + std::to_string(itemSize));
        return false;
    }
    m_ItemSize = itemSize;
    m_Capacity = initLength;
    m_ListType = listType;
    m_MaxLength = maxLength;
    m_GrowStep = growStep;
    m_Highest = 0;
    m_Init = true;
    return true;
}

bool CListWrap::InitFixedList(int length, int listType)
{
    // With the maximum equal to the length and no step, IncrSize refuses at once.
    return InitList(length, length, 0, listType);
}

bool CListWrap::FreeList()
{
    m_Data.clear();
    m_Data.shrink_to_fit();
    m_ItemSize = m_Capacity = m_ListType = m_MaxLength = m_GrowStep = m_Highest = 0;
    m_Init = false;
    return true;
}

bool CListWrap::IncrSize()
{
    if (m_Capacity >= m_MaxLength || m_GrowStep <= 0)
        return false;
    // The sum is formed in 64 bits so that it cannot overflow, then capped: capacity 90 with step
    // 20 and maximum 100 gives 100.
    const int newCapacity = static_cast<int>(std::min<long long>(m_MaxLength, static_cast<long long>(m_Capacity) + m_GrowStep));
    try
    {
        m_Data.resize(static_cast<size_t>(newCapacity), 0.0f);
    }
    catch (const std::exception&)
    {
        ReportError("CListWrap::IncrSize error:\r\n - Cannot allocate memory");
        return false;
    }
    m_Capacity = newCapacity;
    return true;
}

// Makes index i usable and counts it as in use. With capacity 10, step 5 and maximum 30, index 17
// grows the list to 15, then 20. If growth stops early, the capacity gained remains but the
// highest index does not move.
bool CListWrap::MakeRoom(int i)
{
    while (m_Init && i >= 0)
    {
        if (i < m_Capacity)
        {
            m_Highest = std::max(m_Highest, i);
            return true;
        }
        if (!IncrSize())
            return false;
    }
    return false;
}

bool CListWrap::GetValue(int i, void* pDst) const
{
    if (!pDst || !IsValidIndex(i))
        return false;
    std::memcpy(pDst, &m_Data[static_cast<size_t>(i)], static_cast<size_t>(m_ItemSize));
    return true;
}

bool CListWrap::SetValue(int i, const void* pSrc)
{
    if (!pSrc || !MakeRoom(i))
        return false;
    std::memcpy(&m_Data[static_cast<size_t>(i)], pSrc, static_cast<size_t>(m_ItemSize));
    return true;
}

bool CListWrap::SetFloatValue(int i, float value)
{
    if (m_ListType != kListTypeHF)
        return false;
    float old = 0.0f;
    // MakeRoom must run first, because GetValue refuses an index above the highest one in use.
    if (!MakeRoom(i) || !GetValue(i, &old))
        return false;
    return SetValue(i, &value);
}

bool CListWrap::GetMinMax(float& min, float& max) const
{
    if (m_ListType != kListTypeHF || !m_Init)
        return false;
    // Item 0 exists in every initialised list, since a zero length is refused. Indices skipped by
    // writes take part with their zeros: a fresh list where only item 3 is set, to 5, gives 0 and
    // 5.
    min = max = m_Data[0];
    for (int i = 1; i <= m_Highest; ++i)
    {
        min = std::min(min, m_Data[static_cast<size_t>(i)]);
        max = std::max(max, m_Data[static_cast<size_t>(i)]);
    }
    return true;
}
