#pragma once
// The program's answers to the shells of the layers below it: the project's
// answers (from the project layer) with the windows added. ProgramRegistration
// installs and removes them together.
#include <string>
#include <vector>

#include "project/model/ProjectAppShell.h"
#include "project/model/ProjectHostShell.h"
#include "project/model/ProjectShell.h"

// The application's shell: the project's answers and the program's windows.
class CProgramAppShell final : public CProjectAppShell
{
  public:
    void PostCloseToMainWindow() override;
    void ShowAboutBox() override;
    bool OpenLink(const std::string& url) override;
    void ViewLoadSettings() override;
    bool EditMaterial(CMaterial& material) override; // CMaterialEditor_dlg.cpp
    bool EditMask(CMaskGen& mask) override;           // CMaskEditDlg.cpp
    bool EditClimate(CClimate& climate) override;     // CClimateEditor_dlg.cpp
    bool EditLandType(CLandType& landType) override;  // CLandTypeEdit_dlg.cpp
};

// The plug-in host's shell: the project's answers and the windows.
class CProgramHostShell final : public CProjectHostShell
{
  public:
    bool EditVarUI(CVar& var, const std::string& title, CVarList* pOptions) override;
    std::unique_ptr<IProgressBoxWindow> CreateProgressBoxWindow(CProgressBox& box) override;
};

// The project's shell: the program's windows.
class CProgramProjectShell : public IProjectShell
{
  public:
    IProjectView* GetView() override;
    ICalcProgressWindow* GetProgressWindow() override;
    IProjectDocument* GetDocument() override;
    void* GetMainHWND() override;
    void* LoadIcon(int resourceId) override;
    bool FileDialog(bool open, const std::string& defaultExt, const std::string& startName,
                    const std::string& filter, std::string& path) override;
    bool FileDialogCaptioned(const std::string& caption, bool open, const std::string& defaultExt,
                             const std::string& startName, const std::string& filter, std::string& path) override;
    bool IsForeground() override;
    bool ShowGuidePage(int wthruID) override;
    bool AskProjectSavePath(std::string& path) override;
    void RunImportWizard(const std::string& path) override;
    bool IsMainWindowMinimised() override;
    void EnsureRamChartShown() override;
};

[[nodiscard]] bool ProgramProjectIsBusy();
// The folder a file dialog opens in when its caller names none: the open
// project's folder, else the folder of the newest recent project that still
// exists, else the user's documents folder; never the process's working
// folder, which the user did not choose.
std::string ProgramFileDialogFolder();
// The same choice from its inputs: the open project's file (empty when it
// has none), the recent projects' files (newest first) and the documents
// folder.
std::string ChooseFileDialogFolder(const std::string& projectPath, const std::vector<std::string>& recent,
                                   const std::string& documents);
// The save-file dialog for a project; false when the user cancels it.
[[nodiscard]] bool ProgramAskProjectSavePath(std::string& path);
