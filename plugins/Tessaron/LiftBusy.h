#pragma once
// The renderer holds the maps it shows busy; the tools' scripts and the
// backup plug-in refuse a busy map. With the renderer paused the hold is
// lifted while they work and put back afterwards.
#include "sdk/qelSDK.h"

class LiftBusy
{
  public:
    explicit LiftBusy(qelVar map) : m_Map(map), m_Was(map && qmap_GetBusyFlag(map))
    {
        if (m_Was)
            qmap_SetBusyFlag(m_Map, false);
    }
    ~LiftBusy()
    {
        if (m_Was)
            qmap_SetBusyFlag(m_Map, true);
    }
    LiftBusy(const LiftBusy&) = delete;
    LiftBusy& operator=(const LiftBusy&) = delete;

  private:
    qelVar m_Map;
    bool m_Was;
};
