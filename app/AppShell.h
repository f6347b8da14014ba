#pragma once
// What the application layer needs of the layers above it: the open project
// (its state, its files, its calculation thread and the attributes map's land
// types), and the program's windows (the main window, the about box, the
// view, the dialogs a file from outside asks for, the material editor and the
// user's browser). The program installs its shell at start-up and removes it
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
    virtual bool IsProjectOpen() = 0;
    virtual bool IsProjectModified() = 0;
    [[nodiscard]] virtual bool ProjectHasPath() = 0;
    // True while the project's calculation thread runs.
    virtual bool IsProjectBusy() = 0;
    [[nodiscard]] virtual bool SetProjectSetting(const char* name, VarID id, const void* pValue) = 0;
    virtual void SaveProject() = 0;
    virtual void SaveProjectAs(const std::string& path) = 0;
    virtual void FreeProject() = 0;
    virtual void InitProject() = 0;
    // The opening and importing operations below are true when they worked.
    [[nodiscard]] virtual bool OpenProject(const std::string& path) = 0;
    [[nodiscard]] virtual bool LoadMosaic(const std::string& path) = 0;
    // True with the loaded map's name.
    [[nodiscard]] virtual bool LoadQMAP(const std::string& path, std::string& mapName) = 0;
    [[nodiscard]] virtual bool LoadProjectFile(const std::string& path) = 0;
    [[nodiscard]] virtual bool ImportHeightfield(const std::string& path) = 0;
    // Loads the file into the project map of that name as the map type, the
    // format chosen by the file's extension.
    [[nodiscard]] virtual bool LoadMapFile(const std::string& mapName, const std::string& path, int mapType) = 0;
    // Starts the calculation thread on the batch queue ("BatchList").
    virtual void StartBatchQueue() = 0;
    // Runs the script text on the calculation thread; false when a
    // calculation runs already.
    [[nodiscard]] virtual bool RunCalcScript(const std::string& script) = 0;
    // Copies the cache settings into the open project; a null pointer means
    // that setting is missing and the project keeps its value.
    virtual void ApplyProjectCacheSettings(const bool* autoMode, const bool* overcacheFlag, const int* overcacheTarget,
                                           const int* compactorThreshold, const int* compactorWarning) = 0;
    // The land type of an attributes-map code; false when there is none.
    [[nodiscard]] virtual bool GetAMLandType(uint16_t code, CLandType** ppLandType) = 0;

    // --- Windows ------------------------------------------------------------
    // Asks the main window to close (as its close box does); any thread.
    virtual void PostCloseToMainWindow() = 0;
    // The about box, modal (user-interface thread).
    virtual void ShowAboutBox() = 0;
    // Opens a web page in the user's browser.
    [[nodiscard]] virtual bool OpenLink(const std::string& url) = 0;
    // The view re-reads its display flags from "Local.UI.View".
    virtual void ViewLoadSettings() = 0;
    // Shows a project map in the view (when there is a view).
    virtual void ShowMap(const std::string& mapName) = 0;
    // Whether the program has a view to show a map in.
    virtual bool HasView() = 0;
    // The save-file dialog for a project; false when the user cancels it.
    [[nodiscard]] virtual bool AskProjectSavePath(std::string& path) = 0;
    // The height-field import wizard, started on its import pane with the
    // file set; runs the wizard's program on OK.
    virtual void RunImportWizard(const std::string& path) = 0;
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
    bool IsProjectOpen() override { return false; }
    bool IsProjectModified() override { return false; }
    [[nodiscard]] bool ProjectHasPath() override { return false; }
    bool IsProjectBusy() override { return false; }
    [[nodiscard]] bool SetProjectSetting(const char*, VarID, const void*) override { return false; }
    void SaveProject() override {}
    void SaveProjectAs(const std::string&) override {}
    void FreeProject() override {}
    void InitProject() override {}
    [[nodiscard]] bool OpenProject(const std::string&) override { return false; }
    [[nodiscard]] bool LoadMosaic(const std::string&) override { return false; }
    [[nodiscard]] bool LoadQMAP(const std::string&, std::string&) override { return false; }
    [[nodiscard]] bool LoadProjectFile(const std::string&) override { return false; }
    [[nodiscard]] bool ImportHeightfield(const std::string&) override { return false; }
    [[nodiscard]] bool LoadMapFile(const std::string&, const std::string&, int) override { return false; }
    void StartBatchQueue() override {}
    [[nodiscard]] bool RunCalcScript(const std::string&) override { return false; }
    void ApplyProjectCacheSettings(const bool*, const bool*, const int*, const int*, const int*) override {}
    [[nodiscard]] bool GetAMLandType(uint16_t, CLandType**) override { return false; }
    void PostCloseToMainWindow() override {}
    void ShowAboutBox() override {}
    [[nodiscard]] bool OpenLink(const std::string&) override { return false; }
    void ViewLoadSettings() override {}
    void ShowMap(const std::string&) override {}
    bool HasView() override { return false; }
    [[nodiscard]] bool AskProjectSavePath(std::string&) override { return false; }
    void RunImportWizard(const std::string&) override {}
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
