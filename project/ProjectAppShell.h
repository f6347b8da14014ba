#pragma once
// The application's shell as far as the project answers it: whether a
// project is open and busy, its calculation thread, its cache settings and
// its climates' land types. The program's shell adds the windows; tests of
// the project's side install this one.
#include "app/AppShell.h"

class CProjectAppShell : public CAppShellDefaults
{
public:
    bool HasProject() override;
    bool IsProjectBusy() override;
    [[nodiscard]] bool RunCalcScript(const std::string& script) override;
    void ApplyProjectCacheSettings(const bool* autoMode, const bool* overcacheFlag, const int* overcacheTarget,
                                   const int* compactorThreshold, const int* compactorWarning) override;
    // The low byte of the code is the project's climate, the high byte the
    // land type within it.
    [[nodiscard]] bool GetAMLandType(uint16_t code, CLandType** ppLandType) override;
};
