/*
 * Lets a file-format record kept in a CVar serve as the tile format of a mosaic. FromVar copies
 * the record, the getters read the CFileConfig inside that copy, and the load and save calls pass
 * the map and tile on to that CFileConfig. maps_UseFormatListsForTiles connects the project's
 * format lists: mosaics get copies of list records, and UpdateListFormat carries a mosaic's own
 * settings back into the list.
 */
#include "maps/CFileConfigTileFormat.h"

#include <strings.h>

#include "base/Log.h"
#include "maps/ProjectMapList.h"
#include "maps/CMapWrap.h"
#include "maps/MapHooks.h"
#include "maps/MapText.h"
#include "maps/TileFormatLookup.h"
#include "vars/CFileConfig.h"
#include "maps/FormatLists.h"

// Null, a variable of another type and one without data all give null, so callers may pass on the
// result of a list lookup unchecked.
std::shared_ptr<CFileConfigTileFormat> CFileConfigTileFormat::FromVar(const CVar* formatVar)
{
    if (!formatVar || !formatVar->IsType(VarID_FileConfig) || !formatVar->GetDataPtr())
        return nullptr;
    auto format = std::make_shared<CFileConfigTileFormat>();
    if (!formatVar->CopyTo(&format->m_Var))
        return nullptr;
    return format;
}

// Points into m_Var, so it is valid only as long as this object. The getters fall back to an empty
// or zero value when it is null.
CFileConfig* CFileConfigTileFormat::Config() const
{
    return FileConfigOf(&m_Var);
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
    const CFileConfig* cfg = Config();
    bool invert = false;
    if (!cfg)
        return false;
    CVarList* options = nullptr;
    // The option's type is checked before its value is read, so a missing InvertY, or one that is
    // not a bool, counts as false.
    if (!cfg->GetOptionList(&options) || !options || options->GetItemTypeA("InvertY") != VarID_bool)
        return false;
    return cfg->GetOptionValue("InvertY", VarID_bool, &invert) && invert;
}

bool CFileConfigTileFormat::GetBoolOption(const char* name, bool def) const
{
    const CFileConfig* cfg = Config();
    CVarList* options = nullptr;
    // The default is returned when the option is absent or of another type, and also when reading
    // its value fails.
    if (!cfg || !name || !cfg->GetOptionList(&options) || !options || options->GetItemTypeA(name) != VarID_bool)
        return def;
    bool value = def;
    return cfg->GetOptionValue(name, VarID_bool, &value) ? value : def;
}

namespace
{
// The map lent to the plug-in for one call, detached again afterwards.
class TempMapVar
{
public:
    explicit TempMapVar(CMapWrap& map) { m_Ok = m_Var.Create(VarID_map, "TempMap", &map); }
    ~TempMapVar()
    {
        // The map belongs to the caller, so it is taken out of the variable before Clear can act
        // on it.
        m_Var.DetachData();
        m_Var.Clear();
    }
    TempMapVar(const TempMapVar&) = delete;
    TempMapVar& operator=(const TempMapVar&) = delete;
    CVar* Get() { return m_Ok ? &m_Var : nullptr; }

private:
    CVar m_Var;
    bool m_Ok = false;
};

// The plug-in reads and writes the tile through the host's tile functions,
// which serve locked tiles only: the tile counts as locked for the call. Not
// through SetTileLock, since the mosaic may hold its own lock meanwhile (and
// a write-back must not wait for itself).
class TilePin
{
public:
    // The count is raised and lowered by one rather than set, so locks held by others on the same
    // tile are kept.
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
    TempMapVar temp(map);
    TilePin pin(tile);
    // The chain stops before the call when there is no config or the map could not be wrapped. The
    // pin and the map variable are undone on return in either case.
    return cfg && temp.Get() && cfg->LoadTileFile(temp.Get(), &tile, fileName.c_str(), &m_Var);
}

bool CFileConfigTileFormat::SaveTileFile(CMapWrap& map, MosaicTile& tile, const std::string& fileName)
{
    CFileConfig* cfg = Config();
    TempMapVar temp(map);
    TilePin pin(tile);
    return cfg && temp.Get() && cfg->SaveTileFile(temp.Get(), &tile, fileName.c_str(), &m_Var);
}

namespace
{
// A mosaic's own format record over the list record of the same extension
// of the project map of that name.
void UpdateListFormat(const std::string& mapName, int type, const CMosaicTileFormat& format)
{
    CMapWrap* map = nullptr;
    if (mapName.empty() || !GetMap(mapName.c_str(), &map))
        return;
    // Formats of another class have no record to copy, and for them the cast gives null and the
    // list is left alone.
    const auto* own = dynamic_cast<const CFileConfigTileFormat*>(&format);
    const CVar* ownVar = own ? const_cast<CFileConfigTileFormat*>(own)->GetFormatVar() : nullptr;
    const CFileConfig* ownCfg = FileConfigOf(ownVar);
    if (!ownCfg)
        return;
    CVar* listVar = GetFormatByExt(mapName.c_str(), type, ownCfg->FileExt.c_str());
    CFileConfig* listCfg = FileConfigOf(listVar);
    // The extension found is compared once more, without regard to case, so that a record for
    // another extension is not overwritten.
    if (!listCfg || strcasecmp(listCfg->FileExt.c_str(), ownCfg->FileExt.c_str()) != 0)
        return;
    std::string fullName;
    listVar->GetFullName(fullName);
    WriteLogStr(maps_Format("CMosaicMap::LoadMosaicMaster - updating format '%s' in app list to match mosaic config", fullName.c_str()));
    // The list keeps its own marks: only what the file taught is copied.
    const bool isDefault = listCfg->Default;
    // Both marks are read before the copy and written back after it, because CopyTo works on the
    // whole record.
    const bool isActive = listCfg->IsActive;
    (void)ownCfg->CopyTo(listCfg);
    listCfg->Default = isDefault;
    listCfg->IsActive = isActive;
}
} // namespace

void maps_UseFormatListsForTiles()
{
    // Both providers return a fresh copy at each call, so changes a mosaic makes to its format do
    // not reach the list directly. A failed lookup gives null through FromVar.
    maps_SetDefaultTileFormatProvider([](const std::string& mapName, int type) -> std::shared_ptr<CMosaicTileFormat> {
        return CFileConfigTileFormat::FromVar(GetDefaultFormat(mapName.c_str(), type));
    });
    maps_SetTileFormatByExtProvider([](const std::string& mapName, int type, const std::string& ext) -> std::shared_ptr<CMosaicTileFormat> {
        return CFileConfigTileFormat::FromVar(GetFormatByExt(mapName.c_str(), type, ext.c_str()));
    });
    maps_SetTileFormatListUpdater(UpdateListFormat);
}
