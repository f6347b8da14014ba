#pragma once
// Helpers shared by the source files of CMosaicMap.
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "base/CmyCriticalSection.h"
#include "base/TextUtils.h"
#include "maps/CMosaicMap.h"
#include "maps/MapDefs.h"
#include "platform/Time.h"

// Takes the mosaic's lock for one operation unless the caller holds it, and
// writes back the tiles the compactor chose once the lock is released.
class CMosaicLockScope
{
public:
    CMosaicLockScope(CMosaicMap& mosaic, bool alreadyLocked) : m_Mosaic(mosaic), m_Take(!alreadyLocked) {}
    ~CMosaicLockScope() { Release(); }
    CMosaicLockScope(const CMosaicLockScope&) = delete;
    CMosaicLockScope& operator=(const CMosaicLockScope&) = delete;

    [[nodiscard]] bool Lock(const char* holder) { return !m_Take || m_Lock.Lock(&m_Mosaic.m_Lock, holder); }
    void Release()
    {
        if (m_Lock.IsLocked())
        {
            m_Lock.Unlock();
            m_Mosaic.DrainWriteBacks();
        }
    }

private:
    CMosaicMap& m_Mosaic;
    bool m_Take;
    CmySingleLock m_Lock;
};

namespace mosaic_detail
{
// Raises the compactor suspend count for a scope.
class SuspendScope
{
public:
    explicit SuspendScope(CMosaicMap& mosaic) : m_Mosaic(mosaic) { m_Mosaic.SuspendCompactorRefCountIncr(); }
    ~SuspendScope() { m_Mosaic.SuspendCompactorRefCountDecr(); }
    SuspendScope(const SuspendScope&) = delete;
    SuspendScope& operator=(const SuspendScope&) = delete;

private:
    CMosaicMap& m_Mosaic;
};

// Waits for another thread's short pixel-access pins or tile write to end.
inline void BackOff(int& round)
{
    if (++round < 64)
        std::this_thread::yield();
    else
        platform::Sleep(1);
}

inline bool HasAltitude(int type)
{
    return type == MAPTYPE_DM || type == MAPTYPE_HF || type == MAPTYPE_WM || type == MAPTYPE_AUXWM;
}

inline float PixelAltitude(int type, const uint8_t* px)
{
    if (type == MAPTYPE_DM)
    {
        int16_t v;
        std::memcpy(&v, px, sizeof v);
        return v;
    }
    float v;
    std::memcpy(&v, px + ((type == MAPTYPE_WM || type == MAPTYPE_AUXWM) ? 4 : 0), sizeof v);
    return v;
}

// Formats whose tile files record the horizontal scale.
inline bool StoresScale(const std::string& ext)
{
    static const char* const kExts[] = {"QMAP", "HFF", "HFZ", "HF2", "HF2.GZ", "TER", "WMF"};
    for (const char* e : kExts)
        if (EqualNoCase(ext, e))
            return true;
    return false;
}
} // namespace mosaic_detail


