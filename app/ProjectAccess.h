#pragma once
// The project's settings through the application's shell. The project's
// maps are found by name through maps/ProjectMapList.h.
#include "vars/VarTypes.h"

// False when there is no project or it refuses the value.
bool SetGroupSetting(const char* name, VarID id, const void* pValue);
