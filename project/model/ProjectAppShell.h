#pragma once
// The application's shell as far as the project answers it: whether a
// project is open and busy, its calculation thread and its cache settings.
// The program's shell adds the windows; tests of the project's side install
// this one.
#include "app/AppShell.h"

class CProjectAppShell : public CAppShellDefaults
{
public:
    bool HasProject() override;
    bool IsProjectBusy() override;
    [[nodiscard]] bool RunCalcScript(const std::string& script) override;
    void ApplyProjectCacheSettings(const bool* autoMode, const bool* overcacheFlag, const int* overcacheTarget,
                                   const int* compactorThreshold, const int* compactorWarning) override;
};
