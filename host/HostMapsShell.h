#pragma once
// The maps' shell as far as the plug-in host answers it: the tile formats of
// the format lists, made from their records (CFileConfigTileFormat). The
// project's shell adds the project; tests of map files install this one.
#include "maps/MapsShell.h"

class CHostMapsShell : public CMapsShellDefaults
{
public:
    std::shared_ptr<CMosaicTileFormat> DefaultTileFormat(const std::string& mapName, int type) override;
    std::shared_ptr<CMosaicTileFormat> TileFormatByExt(const std::string& mapName, int type,
                                                       const std::string& ext) override;
    void UpdateListTileFormat(const std::string& mapName, int type, const CMosaicTileFormat& format) override;
};
