#pragma once
// Accessor of one pin record: an unnamed host variable list held in a
// filter's IPins or OPins. Reads the first nine items by position and keeps
// their handles; owns nothing.
#include <cstdint>

#include "host/qel_api.h"

class CqPin
{
  public:
    CqPin();
    // No report of its own; the accessor is cleared on failure.
    bool Attach(qelVar hPin);
    void Clear();

    qelVar GetHandle() const { return m_hPin; }
    qelVar GetFilter() const { return m_hFilter; }
    int32_t GetDirection() const { return m_Direction; }
    qelVar GetValue() const { return m_hValue; }
    int32_t GetTypeID() const { return m_TypeID; }
    qelVar GetDisplayRectItem() const { return m_hDisplayRect; }

    const char* GetName() const;
    bool IsConnected() const;
    // The handle held by hPeerPin; null when unconnected.
    qelVar GetPeerHandle() const;
    uint32_t GetPeerFilterUID() const;
    int32_t GetPeerPinID() const;
    bool GetPeerPin(CqPin& peer) const;

    // One side of a connection only; CqGraph::ConnectPins keeps both.
    bool ConnectTo(const CqPin& peer);
    bool Disconnect();
    // Like Disconnect, but false (and nothing written) when unconnected.
    bool ClearPeerLink();

    // Brings a connected input's value up from its peer output, copying it
    // or casting it to this pin's type; the peer's filter must be rendered.
    bool Pull();

    bool SetDisplayPos(int32_t x, int32_t y);
    bool EditValueUI();
    bool SetPassthroughPinID(int32_t inputPinID);

  private:
    qelVar m_hPin = nullptr;
    uint32_t m_Version = 0;
    qelVar m_hFilter = nullptr;
    qelVar m_hName = nullptr;
    int32_t m_Direction = 0;
    qelVar m_hValue = nullptr;
    int32_t m_TypeID = 0;
    qelVar m_hPeerPin = nullptr;
    qelVar m_hPeerFilterUID = nullptr;
    qelVar m_hPeerPinID = nullptr;
    qelVar m_hDisplayRect = nullptr;
};
