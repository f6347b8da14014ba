#pragma once
// Installs the windows of the variable system into the seams the core calls
// through (the option selector's dialog). Program start-up calls it once on
// the user-interface thread.
#include <vector>

class CComboSelector;

void VarsDialogs_Install();

// The option selector's dialog: the variable selection dialog over the
// selector's options, multi-select and empty choice by its flags, sized by
// the window settings "ComboSel.Wnd.cx" and "ComboSel.Wnd.cy".
bool VarsDialogs_ComboSelectorDialog(const CComboSelector& selector, std::vector<bool>& chosen);
