#pragma once
// How every part of the host reaches the open project, its maps and the map
// view. The project's maps are the items of type id 60 of the shared list
// "Qelmite.mem.shared.project.maps" in the settings tree.
//
// The application layer sits below the map storage and the project, so it
// reaches their operations through two small interfaces that those layers
// install at start-up (tests install fakes).
#include <string>

#include "vars/VarTypes.h"

class CM4TRView;
class CMapGroup;
class CMapWrap;
class CVar;
class CVarList;

// The operations of a map that the application layer calls. Flag ids are
// those of CMapWrap (1 IsReady ... 6 SeamFixFlag).
class IMapOps
{
public:
    virtual ~IMapOps() = default;
    virtual bool GetMapFlag(CMapWrap& map, int flagId) = 0;
    virtual bool SetMapFlag(CMapWrap& map, int flagId, bool value) = 0;
    virtual bool GetBusyFlag(CMapWrap& map) = 0;
    virtual bool FreeMap(CMapWrap& map, bool keepSettings) = 0;
    // Sets the map's own name and marks it as a map of the project.
    virtual void InitProjectMap(CMapWrap& map, const std::string& name) = 0;
};
void SetMapOps(IMapOps* ops);

// The operations of the project object that the application layer calls.
class IMapGroupOps
{
public:
    virtual ~IMapGroupOps() = default;
    virtual bool SetGroupSetting(CMapGroup& group, const char* name, VarID id, const void* pValue) = 0;
    virtual bool IsInit(CMapGroup& group) = 0;
    virtual bool HasProjectPath(CMapGroup& group) = 0;
    // Runs the script text on the project's calculation thread; false when a
    // calculation runs already.
    virtual bool RunCalcScript(CMapGroup& group, const std::string& script) = 0;
};
void SetMapGroupOps(IMapGroupOps* ops);
// Null until the project layer installs its operations.
IMapGroupOps* GetMapGroupOps();

[[nodiscard]] bool GetView(CM4TRView** ppView);
[[nodiscard]] bool GetMapGroup(CMapGroup** ppGroup);
[[nodiscard]] bool GetMapList(CVarList** ppList);
[[nodiscard]] bool GetMapListVar(CVar** ppVar);
[[nodiscard]] bool GetMapVar(const char* name, CVar** ppVar);
[[nodiscard]] bool GetMap(const char* name, CMapWrap** ppMap);
[[nodiscard]] bool GetOrCreateMap(const char* name, CMapWrap** ppMap);
bool GetMapFlag(const char* name, int flagId);
[[nodiscard]] bool SetMapFlag(const char* name, int flagId, bool value);
bool IsMapBusy(const char* name);
void FreeMap(const char* name, bool keepSettings);
[[nodiscard]] bool SetGroupSetting(const char* name, VarID id, const void* pValue);
