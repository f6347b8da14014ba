#pragma once
// The record of one map file format (type id 100, "FileConfig"): its name,
// extension, capability flags, default and active marks, its options and the
// plug-in that provides it. Every map loaded from or saved to a file goes
// through the record of its format; the plug-in host hands the call to the
// record's plug-in (host/MapFormatPlugins.h).
//
// The record keeps only the plug-in's name, so a record (or a copy of it)
// never holds on to a plug-in that has been removed.
#include <string>

#include "vars/CVar.h"

class CVarList;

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
    [[nodiscard]] bool GetOptionList(CVarList** ppList) const;
    // The "Options" variable itself.
    [[nodiscard]] bool GetOptionListVar(CVar** ppVar);
    // Sets or reads one option by dotted path (missing items are created on
    // set; the type id is checked on get).
    [[nodiscard]] bool SetOptionValue(const char* path, VarID id, const void* pValue);
    bool GetOptionValue(const char* path, VarID id, void* pDst) const;

    // Same extension (ignoring case) and, when both have options, equal options.
    bool IsSameAs(const CFileConfig* pOther) const;
    // Copies marks, texts, plug-in name and flags, then the options (deeply).
    [[nodiscard]] bool CopyTo(CFileConfig* pTarget) const;
    // The description the file format dialog shows.
    [[nodiscard]] bool GetSummaryText(std::string& out) const;

    bool Default = false;
    bool IsActive = false; // chosen for its list; not stored in files
    int Flags = FILECFG_ALL;
    std::string FileExt; // without the dot; compared ignoring case
    std::string FullName = "Unknown format";
    std::string InfoStr;
    bool IsPluginFormat = false;
    std::string PluginName;

  private:
    CVar m_OptionsVar; // type id 31, named "Options"
    CVarList* m_pOptions = nullptr;
};

// Registers the format record type (100) with the type factory. Once per
// run; repeated calls do nothing.
[[nodiscard]] bool VARS_RegisterFileConfigType();
