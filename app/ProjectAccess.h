#pragma once
// The open project and the map view as the application object holds them
// (for the layers above, which know their types), and the project's settings
// through the application's shell. The project's maps are found by name
// through maps/ProjectMapList.h.
#include "vars/VarTypes.h"

class CM4TRView;
class CMapGroup;

[[nodiscard]] bool GetView(CM4TRView** ppView);
[[nodiscard]] bool GetMapGroup(CMapGroup** ppGroup);
// The project object, or null when there is none.
CMapGroup* MapGroupOrNull();
// False when there is no project or it refuses the value.
[[nodiscard]] bool SetGroupSetting(const char* name, VarID id, const void* pValue);
