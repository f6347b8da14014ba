#pragma once
// Proxy of a host map file format record (type id 100). The host keeps its
// format records for as long as the plug-in is loaded; the proxy only ever
// attaches to them and creates nothing when constructed.
#include "sdk/CqVar.h"

class CqFormat : public CqVar
{
  public:
    CqFormat() = default;

    // A new format of this plug-in, filed by the host under
    // "Formats.Project maps.<map name>.<ext> (<qualifier>)"; false (the host
    // reports why) when that record exists already.
    bool Create(const char* mapName, const char* description, const char* ext, const char* qualifier);
    // The same under "Formats.Generic maps" and the type name of mapType.
    bool CreateGeneric(int32_t mapType, const char* description, const char* ext, const char* qualifier);
    // Attaches to the default format of a project map or map type.
    bool GetDefaultFormat(const char* mapName, int32_t mapType);

    // Each gives the failure value without calling further when the held
    // variable is not a format record.
    bool SetFlags(int32_t flags);
    int32_t GetFlags() const;
    const char* GetExt() const;
    qelVar GetOptionList() const;
    bool GetOptionValue(const char* name, int32_t typeId, void* pOut) const;
    // An option's value, or fallback when it is missing or cannot be read
    // as that type (nothing attached included).
    int32_t GetOptionOr(const char* name, int32_t fallback) const;
    bool GetOptionOr(const char* name, bool fallback) const;
    // Creates the option when it is missing.
    bool SetOptionValue(const char* name, int32_t typeId, const void* pIn);
};
