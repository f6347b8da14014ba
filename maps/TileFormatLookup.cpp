/*
 * Holds two process-wide callbacks, one that finds a tile format and one that updates it in a
 * list, and forwards calls to them. Both share one mutex, and each call runs a copy of the
 * callback, so a replaced callback may still be finishing on another thread.
 */
#include "maps/TileFormatLookup.h"

#include <mutex>

#include "maps/CMosaicTileFormat.h"

namespace
{
// Installed once at start-up, read by any thread that opens a mosaic.
std::mutex& LookupMutex()
{
    static std::mutex mutex;
    return mutex;
}
TileFormatByExtProvider s_ByExt;
TileFormatListUpdater s_Updater;
} // namespace

void maps_SetTileFormatByExtProvider(TileFormatByExtProvider provider)
{
    std::lock_guard<std::mutex> lock(LookupMutex());
    s_ByExt = std::move(provider);
}

std::shared_ptr<CMosaicTileFormat> maps_GetTileFormatByExt(const std::string& mapName, int type, const std::string& ext)
{
    // Copied under the lock but called after it is released: the mutex is not recursive, so a
    // provider that called back into these functions would otherwise deadlock.
    TileFormatByExtProvider provider;
    {
        std::lock_guard<std::mutex> lock(LookupMutex());
        provider = s_ByExt;
    }
    return provider ? provider(mapName, type, ext) : nullptr;
}

void maps_SetTileFormatListUpdater(TileFormatListUpdater updater)
{
    std::lock_guard<std::mutex> lock(LookupMutex());
    s_Updater = std::move(updater);
}

void maps_UpdateListTileFormat(const std::string& mapName, int type, const CMosaicTileFormat& format)
{
    TileFormatListUpdater updater;
    {
        std::lock_guard<std::mutex> lock(LookupMutex());
        updater = s_Updater;
    }
    if (updater)
        updater(mapName, type, format);
}
