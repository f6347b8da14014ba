#pragma once
// Where the project is reached from the layers that may: its maps by name
// through maps/ProjectMapList.h, its settings through the project itself
// (CMapGroup::Settings). Nothing is left here to declare; the header stays
// for the files that still include it.
#include "vars/VarTypes.h"
