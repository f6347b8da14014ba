#pragma once
// What the variable system needs of the layers above it: the selection
// dialog of an option selector. The program installs its shell at start-up
// and removes it at shutdown; tests install their own. Until then no dialog
// is shown and a selector's dialog counts as cancelled.
#include <vector>

class CComboSelector;

class IVarsShell
{
public:
    virtual ~IVarsShell() = default;
    // Shows the selector's options with their selection states (title as
    // caption, multi-select and empty choice by its flags); on OK true with
    // the chosen state of every option.
    [[nodiscard]] virtual bool ChooseOptions(const CComboSelector& selector, std::vector<bool>& chosen) = 0;
};

// The variable system while no shell is installed.
class CVarsShellDefaults : public IVarsShell
{
public:
    [[nodiscard]] bool ChooseOptions(const CComboSelector&, std::vector<bool>&) override { return false; }
};

// Installs the shell (null restores the defaults). At start-up and shutdown,
// on the user-interface thread.
void InstallVarsShell(IVarsShell* shell);
// The installed shell, or the defaults.
IVarsShell& VarsShell();
bool IsVarsShellInstalled();
