#pragma once
// The window layer's one seam: the dialogs and questions of the frame's
// commands, the launchers, the view's tool windows and frame services, the
// foreground probe and the wizards' modal run and pane classes. The program's
// windows answer unless another implementation is installed; tests install
// one derived from CProgramWindows that answers for the user where it must
// and leaves everything else to the program.
//
// User-interface thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vars/VarTypes.h"
#include "platform/Sound.h"

class CMainFrame;
class CWizardDlg;
class CWizardPane;
class ICalcCommandAsks;
class ICommandDialogs;
class IHelpLauncher;
class ILayerDialogs;
class IMosaicCommandAsks;
class IViewFrameServices;
class IViewToolWindows;
struct WizardPaneLinks;
using WizardPaneFactory = CWizardPane* (*)();

class IProgramWindows
{
  public:
    virtual ~IProgramWindows() = default;
    // The questions of the frame's commands.
    virtual ICalcCommandAsks& CalcCommandAsks() = 0;
    virtual ICommandDialogs& CommandDialogs() = 0;
    virtual ILayerDialogs& LayerDialogs() = 0;
    virtual IMosaicCommandAsks& MosaicCommandAsks() = 0;
    // The folder browser of Run batch; false when cancelled.
    virtual bool ChooseFolder(CMainFrame& frame, const std::string& startDir, std::string& chosen) = 0;
    // The help menu's launchers and what a link control opens.
    virtual IHelpLauncher& HelpLauncher() = 0;
    virtual bool OpenLinkTarget(const std::string& target) = 0;
    // The view's tool windows and what its timers use of the main window.
    virtual IViewToolWindows& ToolWindows() = 0;
    virtual IViewFrameServices& FrameServices() = 0;
    // The process that owns the foreground window, nullopt when none does.
    virtual std::optional<std::uint32_t> ForegroundProcess() = 0;
    // Runs a created wizard until it ends; its result.
    virtual int RunWizard(CWizardDlg& dlg) = 0;
    // The class behind a wizard pane type; null when none is registered.
    virtual WizardPaneFactory PaneClass(VarID type) = 0;
    // What the mosaic and export commands need of their wizard panes.
    virtual const WizardPaneLinks& PaneLinks() = 0;
    // A pop-up menu of (command, text) entries at the mouse cursor; the
    // chosen command, 0 when none was chosen.
    virtual int ChoosePopupCommand(CMainFrame& frame,
                                   const std::vector<std::pair<int, std::string>>& entries) = 0;
};

// The program's windows. Each member is defined beside the code it serves.
class CProgramWindows : public IProgramWindows
{
  public:
    ICalcCommandAsks& CalcCommandAsks() override;       // CalcCommands.cpp
    ICommandDialogs& CommandDialogs() override;         // CommandDialogs.cpp
    ILayerDialogs& LayerDialogs() override;             // LayerCommands.cpp
    IMosaicCommandAsks& MosaicCommandAsks() override;   // MosaicCommands.cpp
    bool ChooseFolder(CMainFrame& frame, const std::string& startDir, std::string& chosen) override; // ProjectCommands.cpp
    IHelpLauncher& HelpLauncher() override;             // HelpCommands.cpp
    bool OpenLinkTarget(const std::string& target) override; // ShellLinkCtrl.cpp
    IViewToolWindows& ToolWindows() override;           // ProgramWindows.cpp
    IViewFrameServices& FrameServices() override;       // MainFrame.cpp
    std::optional<std::uint32_t> ForegroundProcess() override; // MainFrame.cpp
    int RunWizard(CWizardDlg& dlg) override;            // CWizardDlg.cpp
    WizardPaneFactory PaneClass(VarID type) override;   // WizardPaneTypes.cpp
    const WizardPaneLinks& PaneLinks() override;        // MosaicCommands.cpp
    int ChoosePopupCommand(CMainFrame& frame,
                           const std::vector<std::pair<int, std::string>>& entries) override; // FeatureCommands.cpp
};

// Installs the window layer's seam (null puts the program's windows back);
// not owned.
void InstallProgramWindows(IProgramWindows* windows);
// The installed seam, or the program's windows when none is installed.
IProgramWindows& ProgramWindows();
bool IsProgramWindowsInstalled();

// The program's sounds: the toolkit's bell, a sound file played through the
// desktop's sound player ("aplay"), and the system's suspend through
// "systemctl suspend". Neither command passes through a shell.
class CProgramSound final : public platform::ISoundSink
{
  public:
    bool PlaySoundFile(const std::string& path) override;
    bool MessageBeep(unsigned kind) override;
    bool SystemSuspend() override;
};
