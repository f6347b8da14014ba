#pragma once
// The windows of the variable system behind its shell: the option selector's
// dialog.
#include <vector>

#include "vars/VarsShell.h"

class CComboSelector;

// The option selector's dialog: the variable selection dialog over the
// selector's options, multi-select and empty choice by its flags, sized by
// the window settings "ComboSel.Wnd.cx" and "ComboSel.Wnd.cy".
[[nodiscard]] bool VarsDialogs_ComboSelectorDialog(const CComboSelector& selector, std::vector<bool>& chosen);

// The variable system's shell with these windows; alive for the whole run.
class CVarsDialogsShell final : public IVarsShell
{
public:
    bool ChooseOptions(const CComboSelector& selector, std::vector<bool>& chosen) override
    {
        return VarsDialogs_ComboSelectorDialog(selector, chosen);
    }
};
