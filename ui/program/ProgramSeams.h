#pragma once
// The program's answers to the seams of the lower layers: what a command-line
// or document file does to the project, the plug-in host and the windows
// (ICmdLineFileOps), what the application object asks of the windows
// (IAppWindowHost), and whether the project is calculating.
#include "app/AppShutdown.h"
#include "app/CmdLineFiles.h"
#include "project/ProjectHostShell.h"

class CProgramCmdLineOps final : public ICmdLineFileOps
{
  public:
    bool HasProject() override;
    bool IsProjectOpen() override;
    bool IsProjectModified() override;
    bool ProjectHasPath() override;
    void SaveProject() override;
    void SaveProjectAs(const std::string& path) override;
    void FreeProject() override;
    void InitProject() override;
    void OpenProject(const std::string& path) override;
    void LoadMosaic(const std::string& path) override;
    bool LoadQMAP(const std::string& path, std::string& mapName) override;
    void LoadProjectFile(const std::string& path) override;
    void ImportHeightfield(const std::string& path) override;
    void StartBatchQueue() override;
    bool LoadMapFile(const std::string& mapName, const std::string& path, int mapType) override;
    bool AskProjectSavePath(std::string& path) override;
    void RunImportWizard(const std::string& path) override;
    void ShowMap(const std::string& mapName) override;
    bool DllExists(const std::string& name) override;
    bool GetDllFileName(const std::string& name, std::string& fileName, bool& hasFileName) override;
    void RemoveDll(const std::string& name) override;
    bool AddDll(const std::string& path) override;
    bool LoadDll(const std::string& name) override;
};

class CProgramWindowHost final : public IAppWindowHost
{
  public:
    void PostCloseToMainWindow() override;
    void ShowAboutBox() override;
};

bool ProgramProjectIsBusy();

// The plug-in host's shell: the project's answers and the windows.
class CProgramHostShell final : public CProjectHostShell
{
  public:
    bool EditVarUI(CVar& var, const std::string& title, CVarList* pOptions) override;
    std::unique_ptr<IProgressBoxWindow> CreateProgressBoxWindow(CProgressBox& box) override;
};
