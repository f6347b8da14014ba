#pragma once
// How the application layer reaches the open project and the map view. The
// project lies above this layer, so its operations come through a small
// interface that the project installs at start-up (tests install fakes). The
// project's maps are found by name through maps/ProjectMapList.h.
#include <string>

#include "vars/VarTypes.h"

class CM4TRView;
class CMapGroup;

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
[[nodiscard]] bool SetGroupSetting(const char* name, VarID id, const void* pValue);
