#pragma once
// The tile format of a map file format record (CFileConfig, type id 100):
// tiles are read and written by the record's plug-in through its tile hooks
// (MapFormatPlugins.h), which get a temporary map variable "TempMap" attached
// to the map, the tile record, the file name and the format variable.
#include <memory>

#include "maps/CMosaicTileFormat.h"
#include "vars/CVar.h"

class CFileConfig;

class CFileConfigTileFormat : public CMosaicTileFormat
{
public:
    // A private deep copy of the format variable; null when it holds no record.
    static std::shared_ptr<CFileConfigTileFormat> FromVar(const CVar* formatVar);

    std::shared_ptr<CMosaicTileFormat> Clone() const override;
    std::string GetName() const override;
    std::string GetFileExt() const override;
    int GetFlags() const override;
    bool IsPluginFormat() const override;
    [[nodiscard]] bool GetInvertY() const override;
    [[nodiscard]] bool GetBoolOption(const char* name, bool def) const override;
    const CVar* GetFormatRecord() const override;
    [[nodiscard]] bool LoadTileFile(CMapWrap& map, MosaicTile& tile, const std::string& fileName) override;
    [[nodiscard]] bool SaveTileFile(CMapWrap& map, MosaicTile& tile, const std::string& fileName) override;

private:
    CFileConfig* Config() const;
    CVar m_Var;
};
