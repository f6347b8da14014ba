#pragma once
// The format lists as the master-file reader needs them: the format of a
// map's list by file extension, and the write-back of a mosaic's format over
// the list format of the same extension (a tile reader may have learnt
// options from the file). The format-list layer installs both at start-up;
// tests install their own. Without a provider no format is found.
#include <functional>
#include <memory>
#include <string>

class CMosaicTileFormat;

using TileFormatByExtProvider =
    std::function<std::shared_ptr<CMosaicTileFormat>(const std::string& mapName, int type, const std::string& ext)>;
void maps_SetTileFormatByExtProvider(TileFormatByExtProvider provider);
std::shared_ptr<CMosaicTileFormat> maps_GetTileFormatByExt(const std::string& mapName, int type, const std::string& ext);

// Copies the format over the list format of the project map of that name;
// does nothing when there is no such map or list format.
using TileFormatListUpdater = std::function<void(const std::string& mapName, int type, const CMosaicTileFormat& format)>;
void maps_SetTileFormatListUpdater(TileFormatListUpdater updater);
void maps_UpdateListTileFormat(const std::string& mapName, int type, const CMosaicTileFormat& format);
