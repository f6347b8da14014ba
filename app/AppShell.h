#pragma once
// What the application layer's own code needs of the layers above it: of the
// open project, whether there is one and whether it calculates (sessions and
// resource lists), a script run on its calculation thread (graphs run by
// name) and its cache settings (local settings, cache dialog); and the
// program's windows (the main window, the about box, the view's settings, the
// resource editors and the user's browser). Code that drives the project itself lives in the
// project layer. The program installs its shell at start-up and removes it
// at shutdown; tests install recording ones. Until then the application
// works as it does before a project and windows exist: there is no project,
// closing requests are only logged and nothing is shown.
#include <cstdint>
#include <string>

#include "vars/VarTypes.h"

class CClimate;
class CLandType;
class CMaterial;
class CMaskGen;

class IAppShell
{
public:
    virtual ~IAppShell() = default;

    // --- The open project ---------------------------------------------------
    virtual bool HasProject() = 0;
    // True while the project's calculation thread runs.
    virtual bool IsProjectBusy() = 0;
    // Runs the script text on the calculation thread; false when a
    // calculation runs already.
    [[nodiscard]] virtual bool RunCalcScript(const std::string& script) = 0;
    // Copies the cache settings into the open project; a null pointer means
    // that setting is missing and the project keeps its value.
    virtual void ApplyProjectCacheSettings(const bool* autoMode, const bool* overcacheFlag, const int* overcacheTarget,
                                           const int* compactorThreshold, const int* compactorWarning) = 0;

    // --- Windows ------------------------------------------------------------
    // Asks the main window to close (as its close box does); any thread.
    virtual void PostCloseToMainWindow() = 0;
    // The about box, modal (user-interface thread).
    virtual void ShowAboutBox() = 0;
    // Opens a web page in the user's browser.
    [[nodiscard]] virtual bool OpenLink(const std::string& url) = 0;
    // The view re-reads its display flags from "Local.UI.View".
    virtual void ViewLoadSettings() = 0;
    // The material editor, modal; true when the user closed it with OK.
    [[nodiscard]] virtual bool EditMaterial(CMaterial& material) = 0;
    // The mask editor, modal; true when the user closed it with OK (the mask
    // then holds the edited copy, saved to its file).
    [[nodiscard]] virtual bool EditMask(CMaskGen& mask) = 0;
    // The climate editor on a climate, modal; true when the user closed it
    // with OK (the climate then holds the edited copy).
    [[nodiscard]] virtual bool EditClimate(CClimate& climate) = 0;
    // The land-type editor on a land type, modal; true on OK.
    [[nodiscard]] virtual bool EditLandType(CLandType& landType) = 0;
};

// The application while no shell is installed: no project, no windows.
class CAppShellDefaults : public IAppShell
{
public:
    bool HasProject() override { return false; }
    bool IsProjectBusy() override { return false; }
    [[nodiscard]] bool RunCalcScript(const std::string&) override { return false; }
    void ApplyProjectCacheSettings(const bool*, const bool*, const int*, const int*, const int*) override {}
    void PostCloseToMainWindow() override {}
    void ShowAboutBox() override {}
    [[nodiscard]] bool OpenLink(const std::string&) override { return false; }
    void ViewLoadSettings() override {}
    [[nodiscard]] bool EditMaterial(CMaterial& material) override;
    [[nodiscard]] bool EditMask(CMaskGen& mask) override;
    [[nodiscard]] bool EditClimate(CClimate& climate) override;
    [[nodiscard]] bool EditLandType(CLandType& landType) override;
};

// Installs the shell (null restores the defaults). At start-up and shutdown,
// on the user-interface thread.
void InstallAppShell(IAppShell* shell);
// The installed shell, or the defaults.
IAppShell& AppShell();
bool IsAppShellInstalled();
