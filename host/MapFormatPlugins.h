#pragma once
// Map files through the plug-ins that read and write them. A map file format
// record (vars/CFileConfig.h) names its plug-in; each load or save looks the
// plug-in up again by that name, so a record never holds on to a plug-in
// that has been removed. The extension manager is the lookup while it runs;
// tests put in-process plug-ins in its place.
#include <string>

class CFileConfig;
class CVar;
struct MosaicTile;

// The format hooks of one loaded plug-in, as the plug-in host offers them.
// Arguments are passed on unchanged; each call reports its own failures.
class IMapFormatPlugin
{
  public:
    virtual ~IMapFormatPlugin() = default;
    [[nodiscard]] virtual bool LoadMapFile(CVar* pMapVar, const char* fileName, int mapType, CVar* pFormatVar,
                             bool setAsMapFile, bool showProgress) = 0;
    [[nodiscard]] virtual bool SaveMapFile(CVar* pMapVar, const char* fileName, CVar* pFormatVar, bool setAsMapFile,
                             bool showProgress) = 0;
    [[nodiscard]] virtual bool LoadTileFile(CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar* pFormatVar) = 0;
    [[nodiscard]] virtual bool SaveTileFile(CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar* pFormatVar) = 0;
};

// Finds the loaded plug-in of a name; null when none is loaded. The result
// is used for one call only and must not be kept.
using FormatPluginLookup = IMapFormatPlugin* (*)(const std::string& pluginName);
// Null removes the lookup (then no plug-in is found).
void SetFormatPluginLookup(FormatPluginLookup lookup);

// True when the record is a plug-in's and that plug-in is loaded; asks
// without reporting, so that a caller with a fallback of its own can choose.
[[nodiscard]] bool FORMAT_IsPluginLoaded(const CFileConfig& format);

// Whole maps and mosaic tiles through the record's plug-in: refused with a
// report when the record is not a plug-in's, the plug-in is not loaded or the
// record's flags do not allow the operation.
[[nodiscard]] bool FORMAT_LoadMapFile(const CFileConfig& format, CVar* pMapVar, const char* fileName, int mapType,
                        CVar* pFormatVar, bool setAsMapFile, bool showProgress);
[[nodiscard]] bool FORMAT_SaveMapFile(const CFileConfig& format, CVar* pMapVar, const char* fileName, CVar* pFormatVar,
                        bool setAsMapFile, bool showProgress);
[[nodiscard]] bool FORMAT_LoadTileFile(const CFileConfig& format, CVar* pMapVar, MosaicTile* pTile, const char* fileName,
                         CVar* pFormatVar);
[[nodiscard]] bool FORMAT_SaveTileFile(const CFileConfig& format, CVar* pMapVar, MosaicTile* pTile, const char* fileName,
                         CVar* pFormatVar);
