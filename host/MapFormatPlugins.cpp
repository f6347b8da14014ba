/*
 * Sends each load or save of a map or tile to the plug-in named in its format record. The four
 * operations share ResolvePlugin, which checks the record, finds the plug-in through the installed
 * lookup and tests the operation's flag; the plug-in is called only when all of that passes.
 */
#include "host/MapFormatPlugins.h"

#include <atomic>

#include "base/Log.h"
#include "vars/CFileConfig.h"

namespace
{
std::atomic<FormatPluginLookup> s_Lookup{nullptr};

// Steps shared by the four plug-in calls: the plug-in of the record when the
// operation is allowed, else null after reporting why.
IMapFormatPlugin* ResolvePlugin(const CFileConfig& format, const char* operation, const char* verb, int flag)
{
    const std::string caller = std::string("CFileConfig::") + operation;
    if (!format.IsPluginFormat)
    {
        ReportFailure(caller, "format is not in a plugin");
        return nullptr;
    }
    if (format.PluginName.empty())
    {
        ReportFailure(caller, "invalid plugin name");
        return nullptr;
    }
    const FormatPluginLookup lookup = s_Lookup.load();
    // A missing lookup ends the same way as an unknown name: "plugin not found".
    IMapFormatPlugin* pPlugin = lookup ? lookup(format.PluginName) : nullptr;
    if (!pPlugin)
    {
        ReportFailure(caller, "plugin not found");
        return nullptr;
    }
    // Tested last, so a record whose plug-in is not loaded is reported as such even when its flags
    // forbid the operation too.
    if (!(format.Flags & flag))
    {
        ReportFailure(caller, "plugin '" + format.PluginName + "' does not support '" + verb + "' operation");
        return nullptr;
    }
    return pPlugin;
}
} // namespace

void SetFormatPluginLookup(FormatPluginLookup lookup)
{
    s_Lookup.store(lookup);
}

bool FORMAT_IsPluginLoaded(const CFileConfig& format)
{
    const FormatPluginLookup lookup = s_Lookup.load();
    // The flags are not looked at, so true does not promise that a particular load or save will be
    // accepted.
    return format.IsPluginFormat && !format.PluginName.empty() && lookup && lookup(format.PluginName);
}

bool FORMAT_LoadMapFile(const CFileConfig& format, CVar* pMapVar, const char* fileName, int mapType,
                        CVar* pFormatVar, bool setAsMapFile, bool showProgress)
{
    IMapFormatPlugin* pPlugin = ResolvePlugin(format, "LoadMapFile", "load", FILECFG_LOAD);
    // A null plug-in has already been reported by ResolvePlugin, so false is returned without a
    // second report.
    return pPlugin &&
           pPlugin->LoadMapFile(pMapVar, fileName, mapType, pFormatVar, setAsMapFile, showProgress);
}

bool FORMAT_SaveMapFile(const CFileConfig& format, CVar* pMapVar, const char* fileName, CVar* pFormatVar,
                        bool setAsMapFile, bool showProgress)
{
    IMapFormatPlugin* pPlugin = ResolvePlugin(format, "SaveMapFile", "save", FILECFG_SAVE);
    return pPlugin && pPlugin->SaveMapFile(pMapVar, fileName, pFormatVar, setAsMapFile, showProgress);
}

bool FORMAT_LoadTileFile(const CFileConfig& format, CVar* pMapVar, MosaicTile* pTile, const char* fileName,
                         CVar* pFormatVar)
{
    IMapFormatPlugin* pPlugin = ResolvePlugin(format, "LoadTileFile", "LoadTile", FILECFG_LOADTILE);
    return pPlugin && pPlugin->LoadTileFile(pMapVar, pTile, fileName, pFormatVar);
}

bool FORMAT_SaveTileFile(const CFileConfig& format, CVar* pMapVar, MosaicTile* pTile, const char* fileName,
                         CVar* pFormatVar)
{
    // The first text names the caller and the second the refused operation: without the flag, the
    // report from "CFileConfig::SaveTileFile" says the plug-in does not support 'SaveTile'.
    IMapFormatPlugin* pPlugin = ResolvePlugin(format, "SaveTileFile", "SaveTile", FILECFG_SAVETILE);
    return pPlugin && pPlugin->SaveTileFile(pMapVar, pTile, fileName, pFormatVar);
}
