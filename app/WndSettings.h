#pragma once
// Window layout settings and the shared standard fonts. A measure is kept per
// screen resolution under "Display.Windows.<class>.<resolution>.<item>":
// class "Common" (0), "Wizards" (1) or "Dialogs" (2); resolution "DLU" (-1,
// dialog units), "<n>DPI" (n > 0) or nothing (0). A value for a new
// resolution is derived from the one at 96 DPI. These act on the one
// application object.
#include "vars/VarTypes.h"

class CFont;

enum : int
{
    WNDCLASS_COMMON = 0,
    WNDCLASS_WIZARDS = 1,
    WNDCLASS_DIALOGS = 2,
};

// Copies the stored value into *pValue. With create, a missing item is
// created from *pValue, or with scale96 from the 96-DPI value scaled to the
// resolution (byte, int and float only).
bool GetWndSetting(int wndClass, int dpi, const char* itemName, VarID id, void* pValue, bool create,
                   bool scale96);
// Stores the value, creating the item and its parent lists when missing.
bool SetWndSetting(int wndClass, int dpi, const char* itemName, VarID id, const void* pValue);

// The shared font of that name ("StdFont" for null), made once from its
// description under "Display.Windows.Common.Fonts.<name>" and owned by the
// settings tree. Null means: use the system's font (also after a failure).
CFont* GetStdFont(const char* fontName);
