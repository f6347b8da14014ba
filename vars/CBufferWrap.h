#pragma once
// A typed array of fixed-size items in one zero-filled block: the data of a
// variable of type id 15 ("buffer"). Histograms, palettes, file contents and
// plug-in data exchanges use it. The buffer owns its block.
#include <cstdint>

#include "vars/VarTypes.h"

class CBufferWrap
{
public:
    CBufferWrap() = default;
    ~CBufferWrap() { Free(); }
    CBufferWrap(const CBufferWrap&) = delete;
    CBufferWrap& operator=(const CBufferWrap&) = delete;

    // Allocates count x itemSize zeroed bytes (an untyped buffer). Refused
    // while the buffer holds a block.
    [[nodiscard]] bool Init(int count, int itemSize);
    // Init with the data size of a plain type id, then records the type.
    [[nodiscard]] bool InitByType(int count, VarID id);
    void Free();

    int nItems() const { return m_nItems; }
    int ItemSize() const { return m_ItemSize; }
    int64_t MemSize() const { return static_cast<int64_t>(m_nItems) * m_ItemSize; }
    VarID ItemType() const { return m_ItemType; }
    void* GetPtr() const { return m_pData; }
    // Null when i is out of range or nothing is allocated.
    void* GetItemPtr(int i) const;
    [[nodiscard]] bool GetValue(int i, void* pDst) const;
    [[nodiscard]] bool SetValue(int i, const void* pSrc);
    void ZeroBuffer();

    // Makes the destination an equal buffer (same count, size and type).
    bool CopyTo(CBufferWrap* pDst) const;

private:
    unsigned char* m_pData = nullptr;
    int m_nItems = 0;
    int m_ItemSize = 0;
    VarID m_ItemType = 0;
};
