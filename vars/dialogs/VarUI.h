#pragma once
// The value editor: lets the user change the value of a variable in a
// dialog suited to its type (text prompt, colour chooser, list tree, file,
// folder and option selectors, map type list, and the record editors of the
// layers that own those records). User-interface thread only.
#include "vars/VarTypes.h"

class CVar;
class CVarList;

// True when the user confirmed a new value and it was stored. A null or
// empty caption keeps the editor's own prompt or title. The options list is
// read for strings only: bool "AllowResize" and "Multiline" (true when
// absent). Materials, climates and land types go to their own editors
// through the application shell.
[[nodiscard]] bool VarUI_EditVar(CVar* pVar, const char* caption, CVarList* pOptions);
