#pragma once
// The window layer's seam as tests install it: the program's windows, except
// where a test answers for the user. Each field left empty keeps the
// program's answer, so a test that replaces one thing keeps the rest real.
// TestWindows() installs the one instance of the test program each time it
// is reached.
#include <functional>
#include <map>

#include "ui/frame/CalcCommands.h"
#include "ui/frame/CommandDialogs.h"
#include "ui/frame/FrameCommands.h"
#include "ui/frame/LayerCommands.h"
#include "ui/frame/MosaicCommands.h"
#include "ui/frame/WizardPaneLinks.h"
#include "ui/program/ProgramWindows.h"
#include "ui/view/ViewToolWindows.h"
#include "ui/wizard/CWizardDlg.h"

namespace m4tr::test
{
class RecordingWindows : public CProgramWindows
{
  public:
    ICalcCommandAsks* CalcAsks = nullptr;
    ICommandDialogs* Dialogs = nullptr;
    ILayerDialogs* Layers = nullptr;
    IMosaicCommandAsks* MosaicAsks = nullptr;
    // Links to pane stand-ins (null: the program's panes).
    const WizardPaneLinks* Links = nullptr;
    IHelpLauncher* Launcher = nullptr;
    IViewToolWindows* Tools = nullptr;
    std::function<bool(const std::string& startDir, std::string& chosen)> FolderChooser;
    std::function<bool(const std::string& target)> LinkOpener;
    std::function<std::optional<std::uint32_t>()> Foreground;
    // Walks a wizard that DoModal runs (CWizardDlg::RunWalked).
    CWizardDlg::ModalRunner WizardWalk;
    // Answers the pop-up menus: gets their entries, gives the chosen command.
    std::function<int(const std::vector<std::pair<int, std::string>>&)> PopupChooser;
    // Pane classes that differ from the registered ones (null: none).
    std::map<VarID, WizardPaneFactory> PaneClasses;

    ICalcCommandAsks& CalcCommandAsks() override { return CalcAsks ? *CalcAsks : CProgramWindows::CalcCommandAsks(); }
    ICommandDialogs& CommandDialogs() override { return Dialogs ? *Dialogs : CProgramWindows::CommandDialogs(); }
    ILayerDialogs& LayerDialogs() override { return Layers ? *Layers : CProgramWindows::LayerDialogs(); }
    IMosaicCommandAsks& MosaicCommandAsks() override
    {
        return MosaicAsks ? *MosaicAsks : CProgramWindows::MosaicCommandAsks();
    }
    const WizardPaneLinks& PaneLinks() override { return Links ? *Links : CProgramWindows::PaneLinks(); }
    IHelpLauncher& HelpLauncher() override { return Launcher ? *Launcher : CProgramWindows::HelpLauncher(); }
    IViewToolWindows& ToolWindows() override { return Tools ? *Tools : CProgramWindows::ToolWindows(); }
    bool ChooseFolder(CMainFrame& frame, const std::string& startDir, std::string& chosen) override
    {
        return FolderChooser ? FolderChooser(startDir, chosen) : CProgramWindows::ChooseFolder(frame, startDir, chosen);
    }
    bool OpenLinkTarget(const std::string& target) override
    {
        return LinkOpener ? LinkOpener(target) : CProgramWindows::OpenLinkTarget(target);
    }
    std::optional<std::uint32_t> ForegroundProcess() override
    {
        return Foreground ? Foreground() : CProgramWindows::ForegroundProcess();
    }
    int RunWizard(CWizardDlg& dlg) override
    {
        return WizardWalk ? dlg.RunWalked(WizardWalk) : CProgramWindows::RunWizard(dlg);
    }
    WizardPaneFactory PaneClass(VarID type) override
    {
        const auto it = PaneClasses.find(type);
        return it != PaneClasses.end() ? it->second : CProgramWindows::PaneClass(type);
    }

    int ChoosePopupCommand(CMainFrame& frame,
                           const std::vector<std::pair<int, std::string>>& entries) override
    {
        return PopupChooser ? PopupChooser(entries) : CProgramWindows::ChoosePopupCommand(frame, entries);
    }

    // Puts another class behind a pane type (null: none) and returns the
    // one given before. The registered class given back leaves the type to
    // the registration again, so a later registration counts.
    WizardPaneFactory ReplacePaneClass(VarID type, WizardPaneFactory factory)
    {
        const WizardPaneFactory previous = PaneClass(type);
        if (factory == CProgramWindows::PaneClass(type))
            PaneClasses.erase(type);
        else
            PaneClasses[type] = factory;
        return previous;
    }
};

inline RecordingWindows& TestWindows()
{
    static RecordingWindows windows;
    InstallProgramWindows(&windows);
    return windows;
}
} // namespace m4tr::test
