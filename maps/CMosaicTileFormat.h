#pragma once
// A tile file format as the mosaic sees it: its extension and capabilities
// and the two hooks that read and write one tile file. The plug-in host
// implements it for the format records of the settings, whose plug-ins read
// and write the tiles; tests use an in-process one.
//
// The hooks reach the tile's pixels through the mosaic
// (CMosaicMap::GetTileSubMap). SaveTileFile may run on any thread without the
// mosaic's lock held (the compactor writes tiles back after releasing it),
// also for several tiles of one mosaic at once; it must not take that lock.
#include <memory>
#include <string>

class CMapWrap;
class CVar;
struct MosaicTile;

class CMosaicTileFormat
{
public:
    virtual ~CMosaicTileFormat() = default;

    // A private copy for one map.
    virtual std::shared_ptr<CMosaicTileFormat> Clone() const = 0;
    virtual std::string GetName() const = 0;
    // The tile file extension, without the dot.
    virtual std::string GetFileExt() const = 0;
    // MAPFORMAT_* capability bits.
    virtual int GetFlags() const = 0;
    // Tiles can only be held by formats that a plug-in provides.
    virtual bool IsPluginFormat() const { return true; }
    // Writers name files by the flipped tile row when this option is set.
    [[nodiscard]] virtual bool GetInvertY() const { return false; }
    // A boolean option of the format ("MosaicExportNeedsFullMap"); def when
    // the format has no such option.
    [[nodiscard]] virtual bool GetBoolOption(const char* /*name*/, bool def) const
    {
        return def;
    }

    // The map file format record (type id 100) the format was made from, for
    // the map's settings and the format lists; null for other formats.
    virtual const CVar* GetFormatRecord() const { return nullptr; }

    [[nodiscard]] virtual bool LoadTileFile(CMapWrap& map, MosaicTile& tile, const std::string& fileName) = 0;
    [[nodiscard]] virtual bool SaveTileFile(CMapWrap& map, MosaicTile& tile, const std::string& fileName) = 0;
};
