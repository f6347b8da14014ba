#pragma once
// The record of one map file format (type id 100, "FileConfig"): its name,
// extension, capability flags, default and active marks, its options and the
// plug-in that provides it. Every map loaded from or saved to a file goes
// through the record of its format, which hands the call to its plug-in.
//
// The record keeps only the plug-in's name. Each load or save looks the
// plug-in up again through the host's lookup, so a record (or a copy of it)
// never holds on to a plug-in that has been removed.
#include <string>

#include "vars/CVar.h"

class CVarList;
struct MosaicTile;

// Capability bits of CFileConfig::Flags.
enum : int
{
    FILECFG_NATIVE = 0x01,   // may be the default or the active format
    FILECFG_MOSAIC = 0x02,   // can hold mosaic maps
    FILECFG_LOAD = 0x04,     // whole-map load
    FILECFG_SAVE = 0x08,     // whole-map save
    FILECFG_LOADTILE = 0x10, // tile load
    FILECFG_SAVETILE = 0x20, // tile save
    FILECFG_ALL = 0x3F,
};

// The format hooks of one loaded plug-in, as the plug-in host offers them.
// Arguments are passed on unchanged; each call reports its own failures.
class IMapFormatPlugin
{
  public:
    virtual ~IMapFormatPlugin() = default;
    virtual bool LoadMapFile(CVar* pMapVar, const char* fileName, int mapType, CVar* pFormatVar,
                             bool setAsMapFile, bool showProgress) = 0;
    virtual bool SaveMapFile(CVar* pMapVar, const char* fileName, CVar* pFormatVar, bool setAsMapFile,
                             bool showProgress) = 0;
    virtual bool LoadTileFile(CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar* pFormatVar) = 0;
    virtual bool SaveTileFile(CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar* pFormatVar) = 0;
};

// Finds the loaded plug-in of a name; null when none is loaded. The host
// installs it at start-up (tests install a fake). The result is used for
// one call only and must not be kept.
using FormatPluginLookup = IMapFormatPlugin* (*)(const std::string& pluginName);
void SetFormatPluginLookup(FormatPluginLookup lookup);

class CFileConfig;
// The format record of a variable of type id 100; null for any other variable
// and for null.
CFileConfig* FileConfigOf(const CVar* pVar);

class CFileConfig
{
  public:
    CFileConfig();
    ~CFileConfig() = default;
    CFileConfig(const CFileConfig&) = delete;
    CFileConfig& operator=(const CFileConfig&) = delete;

    // The options list; false when the record has none.
    bool GetOptionList(CVarList** ppList) const;
    // The "Options" variable itself.
    bool GetOptionListVar(CVar** ppVar);
    // Sets or reads one option by dotted path (missing items are created on
    // set; the type id is checked on get).
    bool SetOptionValue(const char* path, VarID id, const void* pValue);
    bool GetOptionValue(const char* path, VarID id, void* pDst) const;

    // Same extension (ignoring case) and, when both have options, equal options.
    bool IsSameAs(const CFileConfig* pOther) const;
    // Copies marks, texts, plug-in name and flags, then the options (deeply).
    bool CopyTo(CFileConfig* pTarget) const;
    // The description the file format dialog shows.
    bool GetSummaryText(std::string& out) const;

    // Whole maps and mosaic tiles through the format's plug-in.
    bool LoadMapFile(CVar* pMapVar, const char* fileName, int mapType, CVar* pFormatVar, bool setAsMapFile,
                     bool showProgress);
    bool SaveMapFile(CVar* pMapVar, const char* fileName, CVar* pFormatVar, bool setAsMapFile,
                     bool showProgress);
    bool LoadTileFile(CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar* pFormatVar);
    bool SaveTileFile(CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar* pFormatVar);

    bool Default = false;
    bool IsActive = false; // chosen for its list; not stored in files
    int Flags = FILECFG_ALL;
    std::string FileExt; // without the dot; compared ignoring case
    std::string FullName = "Unknown format";
    std::string InfoStr;
    bool IsPluginFormat = false;
    std::string PluginName;

  private:
    // Steps shared by the four plug-in calls: the plug-in of the record when
    // the operation is allowed, else null after reporting why.
    IMapFormatPlugin* ResolvePlugin(const char* operation, const char* verb, int flag) const;

    CVar m_OptionsVar; // type id 31, named "Options"
    CVarList* m_pOptions = nullptr;
};

// Registers the format record type (100) with the type factory. Once per
// run; repeated calls do nothing.
bool FILECFG_RegisterType();
