#pragma once
// A growable list of values in one contiguous block, one item per index. The
// terrace overlay of the height-field generator keeps its value tables in it.
// Only lists of height-field values (map type 20, 4-byte floats) exist.
#include <vector>

class CListWrap
{
public:
    CListWrap() = default;
    ~CListWrap() { FreeList(); }
    CListWrap(const CListWrap&) = delete;
    CListWrap& operator=(const CListWrap&) = delete;

    // Room for initLength items, growing by growStep up to maxLength items
    // when a higher index is written (growStep 0: never grows). A fresh list
    // counts one item (item 0, value 0).
    [[nodiscard]] bool InitList(int initLength, int maxLength, int growStep, int listType);
    [[nodiscard]] bool InitFixedList(int length, int listType);
    bool FreeList();

    // Highest index written + 1; 0 before InitList.
    int nItems() const { return m_Init ? m_Highest + 1 : 0; }
    int GetListType() const { return m_ListType; }
    int GetCapacity() const { return m_Capacity; }
    bool IsInit() const { return m_Init && nItems() > 0; }
    bool IsValidIndex(int i) const { return m_Init && i >= 0 && i <= m_Highest; }

    [[nodiscard]] bool GetValue(int i, void* pDst) const;
    // Grows the list as needed to hold index i.
    [[nodiscard]] bool SetValue(int i, const void* pSrc);
    [[nodiscard]] bool SetFloatValue(int i, float value);
    // Smallest and largest value over the items written.
    [[nodiscard]] bool GetMinMax(float& min, float& max) const;

private:
    [[nodiscard]] bool MakeRoom(int i);
    [[nodiscard]] bool IncrSize();

    std::vector<float> m_Data; // capacity items
    int m_ItemSize = 0;
    int m_Capacity = 0;
    int m_ListType = 0;
    int m_MaxLength = 0;
    int m_GrowStep = 0;
    int m_Highest = 0;
    bool m_Init = false;
};
