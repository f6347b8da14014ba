/*
 * Answers the maps' questions about tile formats by looking up a record in the format lists and
 * wrapping it, and carries what a mosaic file taught about its format back into the matching list
 * record.
 */
#include "host/HostMapsShell.h"

#include "base/Log.h"
#include "base/TextUtils.h"
#include "host/CFileConfigTileFormat.h"
#include "maps/FormatLists.h"
#include "maps/ProjectMapList.h"
#include "vars/CFileConfig.h"

std::shared_ptr<CMosaicTileFormat> CHostMapsShell::DefaultTileFormat(const std::string& mapName, int type)
{
    return CFileConfigTileFormat::FromVar(GetDefaultFormat(mapName.c_str(), type));
}

std::shared_ptr<CMosaicTileFormat> CHostMapsShell::TileFormatByExt(const std::string& mapName, int type,
                                                                   const std::string& ext)
{
    return CFileConfigTileFormat::FromVar(GetFormatByExt(mapName.c_str(), type, ext.c_str()));
}

void CHostMapsShell::UpdateListTileFormat(const std::string& mapName, int type, const CMosaicTileFormat& format)
{
    CMapWrap* map = nullptr;
    if (mapName.empty() || !GetMap(mapName.c_str(), &map))
        return;
    const CFileConfig* ownCfg = FileConfigOf(format.GetFormatRecord());
    if (!ownCfg)
        return;
    CVar* listVar = GetFormatByExt(mapName.c_str(), type, ownCfg->FileExt.c_str());
    CFileConfig* listCfg = FileConfigOf(listVar);
    // The record found must have the mosaic's own extension, ignoring case; otherwise a different
    // format's settings would be overwritten.
    if (!listCfg || !EqualNoCase(listCfg->FileExt, ownCfg->FileExt))
        return;
    std::string fullName;
    listVar->GetFullName(fullName);
    WriteLogStr(FormatStr("CMosaicMap::LoadMosaicMaster - updating format '%s' in app list to match mosaic config",
                          fullName.c_str()));
    // The list keeps its own marks: only what the file taught is copied.
    const bool isDefault = listCfg->Default;
    // Both marks are read before CopyTo, which overwrites them: a list record with Default true
    // would turn false if the mosaic's record has false.
    const bool isActive = listCfg->IsActive;
    (void)ownCfg->CopyTo(listCfg); // plain field copies; fails only for a null target
    listCfg->Default = isDefault;
    listCfg->IsActive = isActive;
}
