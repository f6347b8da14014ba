/*
 * Presents a map file format record, kept in a variable, as a tile format that a mosaic can use.
 * Objects come from FromVar, which copies the record, so each works on its own copy. Extension,
 * flags and options are read through Config and fall back to neutral answers when it gives no
 * record. Loading and saving pin the tile, lend the map to a temporary variable and pass both to
 * the record's hooks.
 */
#include "host/CFileConfigTileFormat.h"

#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "maps/LentMapVar.h"
#include "maps/MosaicTile.h"
#include "vars/CFileConfig.h"

std::shared_ptr<CFileConfigTileFormat> CFileConfigTileFormat::FromVar(const CVar* formatVar)
{
    // A variable of the right type but without data is turned away too, so the queries have a
    // record to read.
    if (!formatVar || !formatVar->IsType(VarID_FileConfig) || !formatVar->GetDataPtr())
        return nullptr;
    auto format = std::make_shared<CFileConfigTileFormat>();
    if (!formatVar->CopyTo(&format->m_Var))
        return nullptr;
    return format;
}

CFileConfig* CFileConfigTileFormat::Config() const
{
    return FileConfigOf(&m_Var);
}

const CVar* CFileConfigTileFormat::GetFormatRecord() const
{
    return &m_Var;
}

std::shared_ptr<CMosaicTileFormat> CFileConfigTileFormat::Clone() const
{
    return FromVar(&m_Var);
}

std::string CFileConfigTileFormat::GetName() const
{
    return m_Var.GetName();
}

std::string CFileConfigTileFormat::GetFileExt() const
{
    const CFileConfig* cfg = Config();
    return cfg ? cfg->FileExt : std::string();
}

int CFileConfigTileFormat::GetFlags() const
{
    const CFileConfig* cfg = Config();
    return cfg ? cfg->Flags : 0;
}

bool CFileConfigTileFormat::IsPluginFormat() const
{
    const CFileConfig* cfg = Config();
    return cfg && cfg->IsPluginFormat;
}

bool CFileConfigTileFormat::GetInvertY() const
{
    return GetBoolOption("InvertY", false);
}

bool CFileConfigTileFormat::GetBoolOption(const char* name, bool def) const
{
    const CFileConfig* cfg = Config();
    CVarList* options = nullptr;
    // The stored type is checked before the value is read: an option of this name that is not a
    // bool gives def and is not converted.
    if (!cfg || !name || !cfg->GetOptionList(&options) || !options || options->GetItemTypeA(name) != VarID_bool)
        return def;
    bool value = def;
    return cfg->GetOptionValue(name, VarID_bool, &value) ? value : def;
}

namespace
{
// The plug-in reads and writes the tile through the host's tile functions,
// which serve locked tiles only: the tile counts as locked for the call. Not
// through SetTileLock, since the mosaic may hold its own lock meanwhile (and
// a write-back must not wait for itself).
class TilePin
{
public:
    // A count rather than a flag lets pins nest: with one lock already held the count goes from 1
    // to 2 and back to 1, so the mosaic's lock survives the call.
    explicit TilePin(MosaicTile& tile) : m_Tile(tile) { m_Tile.LockCount.fetch_add(1); }
    ~TilePin() { m_Tile.LockCount.fetch_sub(1); }
    TilePin(const TilePin&) = delete;
    TilePin& operator=(const TilePin&) = delete;

private:
    MosaicTile& m_Tile;
};
} // namespace

bool CFileConfigTileFormat::LoadTileFile(CMapWrap& map, MosaicTile& tile, const std::string& fileName)
{
    CFileConfig* cfg = Config();
    CLentMapVar temp(&map);
    TilePin pin(tile);
    // The pin is declared after the temporary map variable and so is released first; both last
    // until the hook has returned.
    return cfg && temp.Get() && FORMAT_LoadTileFile(*cfg, temp.Get(), &tile, fileName.c_str(), &m_Var);
}

bool CFileConfigTileFormat::SaveTileFile(CMapWrap& map, MosaicTile& tile, const std::string& fileName)
{
    CFileConfig* cfg = Config();
    CLentMapVar temp(&map);
    TilePin pin(tile);
    return cfg && temp.Get() && FORMAT_SaveTileFile(*cfg, temp.Get(), &tile, fileName.c_str(), &m_Var);
}
