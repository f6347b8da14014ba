#pragma once
// A format plug-in stand-in that keeps mosaic tiles as files of their raw
// pixel bytes, for tests whose maps need a tile format (mip-maps, map files);
// whole maps it refuses.
#include <fstream>

#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/SettingsTree.h"
#include "vars/VarTypes.h"

namespace m4tr::test
{
class RawTileFormat final : public IMapFormatPlugin
{
  public:
    bool LoadMapFile(CVar*, const char*, int, CVar*, bool, bool) override { return false; }
    bool SaveMapFile(CVar*, const char*, CVar*, bool, bool) override { return false; }
    bool LoadTileFile(CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar*) override
    {
        CSubMap* pixels = Pixels(pMapVar, pTile);
        std::ifstream in(fileName, std::ios::binary);
        return pixels && in.read(static_cast<char*>(pixels->GetDataPtr()), pixels->GetMemSize());
    }
    bool SaveTileFile(CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar*) override
    {
        CSubMap* pixels = Pixels(pMapVar, pTile);
        std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
        return pixels && out.write(static_cast<const char*>(pixels->GetDataPtr()), pixels->GetMemSize());
    }

  private:
    static CSubMap* Pixels(CVar* pMapVar, MosaicTile* pTile)
    {
        auto* map =
            pMapVar && pMapVar->IsType(VarID_map) ? static_cast<CMapWrap*>(pMapVar->GetDataPtr()) : nullptr;
        return map && pTile && map->GetMosaic() ? map->GetMosaic()->GetTileSubMap(*pTile) : nullptr;
    }
};

// Makes raw tiles (".tst", kept by the stand-in above) the default format of
// the generic maps of a type ("RGB"), as the host chooses it for a mosaic.
inline bool UseRawTilesByDefault(const std::string& typeName)
{
    CVar* pVar = nullptr;
    if (!SettingsTree().CreateEx(VarID_FileConfig, ("Formats.Generic maps." + typeName + ".tst").c_str(), &pVar))
        return false;
    auto* format = static_cast<CFileConfig*>(pVar->GetDataPtr());
    format->FileExt = "tst";
    format->Default = true;
    format->IsPluginFormat = true;
    format->PluginName = "TileFiles";
    SetFormatPluginLookup(
        [](const std::string& name) -> IMapFormatPlugin*
        {
            static RawTileFormat plugin;
            return name == "TileFiles" ? &plugin : nullptr;
        });
    return true;
}
} // namespace m4tr::test
