/*
 * Keeps the process-wide hooks through which map storage reaches the layers above it. The plain
 * pointers are swapped and read atomically and are not owned, so an installed object must outlive
 * its use. The format provider is a std::function, which needs a lock instead.
 */
#include "maps/MapHooks.h"

#include <atomic>

#include "base/CmyCriticalSection.h"
#include "maps/CMosaicTileFormat.h"

namespace
{
std::atomic<ICompactorStateSource*> s_CompactorState{nullptr};
std::atomic<IMapProgressHost*> s_ProgressHost{nullptr};
std::atomic<MapsTestHook> s_TestHook{nullptr};
TileFormatProvider s_FormatProvider;

CmyCriticalSection& ProviderLock()
{
    // Created on first use and never deleted, so code that runs while statics are destroyed can
    // still take it.
    static CmyCriticalSection* lock = [] {
        auto* l = new CmyCriticalSection();
        l->SetName("maps::m_FormatProviderLock");
        return l;
    }();
    return *lock;
}
} // namespace

void maps_SetCompactorStateSource(ICompactorStateSource* source)
{
    s_CompactorState.store(source);
}

ICompactorStateSource* maps_GetCompactorStateSource()
{
    return s_CompactorState.load();
}

void maps_SetProgressHost(IMapProgressHost* host)
{
    s_ProgressHost.store(host);
}

IMapProgressHost* maps_GetProgressHost()
{
    return s_ProgressHost.load();
}

void maps_SetDefaultTileFormatProvider(TileFormatProvider provider)
{
    CmySingleLock lock;
    if (lock.Lock(&ProviderLock(), "maps_SetDefaultTileFormatProvider"))
        s_FormatProvider = std::move(provider);
}

std::shared_ptr<CMosaicTileFormat> maps_GetDefaultTileFormat(const std::string& mapName, int type)
{
    // Copied under the lock but called after its release, so a slow provider, or one that installs
    // another, cannot block on it.
    TileFormatProvider provider;
    {
        CmySingleLock lock;
        if (lock.Lock(&ProviderLock(), "maps_GetDefaultTileFormat"))
            provider = s_FormatProvider;
    }
    return provider ? provider(mapName, type) : nullptr;
}

void maps_SetTestHook(MapsTestHook hook)
{
    s_TestHook.store(hook);
}

void maps_TestPoint(const char* point)
{
    if (MapsTestHook hook = s_TestHook.load(std::memory_order_relaxed))
        hook(point);
}
