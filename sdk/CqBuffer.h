#pragma once
// Proxy of a host item buffer (type id 15). A new proxy creates and owns an
// empty host buffer at once.
//
// The direct interface caches the item count, size and the pointer to item 0
// once, so that GetValue and SetValue become plain memory copies. The cache
// is closed by this proxy's Init, InitByType, Attach, Detach and Delete; a
// buffer changed through another handle must be opened again.
#include "sdk/CqVar.h"

class CqBuffer : public CqVar
{
  public:
    CqBuffer();
    using CqVar::Create;
    bool Create();

    bool Attach(qelVar handle) override;
    bool Delete() override;
    void Detach() override;

    bool Init(int32_t nItems, int32_t itemSize);
    bool InitByType(int32_t nItems, int32_t itemTypeId);
    int nItems() const;
    int32_t ItemType() const;
    int ItemSize() const;
    // The host's items, lent until the buffer is freed or initialised again.
    void* GetPtr() const;
    // Null without a handle or for an index outside 0 .. nItems() - 1.
    void* GetItemPtr(int index) const;
    // One item; false for an index outside the buffer.
    bool GetValue(int index, void* pOut) const;
    bool SetValue(int index, const void* pIn);
    bool OpenDirectInterface();
    bool IsDirectInterfaceOpen() const { return m_DirectOpen; }

  private:
    void CloseDirectInterface();

    bool m_DirectOpen = false;
    int m_nItems = 0;
    int m_ItemSize = 0;
    unsigned char* m_pItems = nullptr;
};
