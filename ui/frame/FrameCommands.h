#pragma once
// Command handlers of the main window that the command table runs: the
// program's own commands, the settings windows, the event log window, the
// bars and the help menu.
#include <string>

class CMainFrame;

void OnAppAbout(CMainFrame& frame);
void OnAppExit(CMainFrame& frame);
void OnViewToolbar(CMainFrame& frame);
void OnViewStatusBar(CMainFrame& frame);
void OnOptionsErrorlog(CMainFrame& frame);

// Utility windows (UtilityWindowCommands.cpp): each command shows its window
// or hides it when shown.
void OnOptionsExplorememory(CMainFrame& frame);
void OnOptionsRamchart(CMainFrame& frame);
void OnOptionsThrottleCpu(CMainFrame& frame);

// Settings windows (SettingsCommands.cpp).
void OnMultiThreadSettings(CMainFrame& frame);
void OnMosaicCacheSettings(CMainFrame& frame);
void OnExtensionManager(CMainFrame& frame);
void OnFilePreferences(CMainFrame& frame);
// The settings tree's editors and the patch file (SettingsCommands.cpp).
void OnOptionsProjSettings(CMainFrame& frame);
void OnOptionsLocalSettings(CMainFrame& frame);
void OnOptionsFilePaths(CMainFrame& frame);
void OnOptionsWindowSettings(CMainFrame& frame);
void OnOptionsPresetSettings(CMainFrame& frame);
void OnOptionsStringSettings(CMainFrame& frame);
void OnLoadPatchFile(CMainFrame& frame);
// Reads the patch file, shows its changes and applies them all when the user
// agrees; tells the outcome ("Patch succeeded!", "Patch failed!"). True when
// the patch was applied.
bool SettingsCmd_ApplyPatchFile(const std::string& path);

// Marks a command that the view binds and runs itself (its mouse modes,
// zoom and area dialogs); the frame leaves those events to the view.
void ViewHandlesCommand(CMainFrame& frame);

// Help menu (HelpCommands.cpp).
void OnHelpWalkthrough(CMainFrame& frame);
void OnHelpTutorial(CMainFrame& frame);
void OnHelpM4TRForums(CMainFrame& frame);
void OnHelpM4TROnLine(CMainFrame& frame);

// How the help commands open what they open. Only web addresses (http and
// https) go to the browser and only existing files to their application;
// nothing passes through a shell.
class IHelpLauncher
{
  public:
    virtual ~IHelpLauncher() = default;
    [[nodiscard]] virtual bool OpenUrl(const std::string& url) = 0;
    [[nodiscard]] virtual bool OpenFile(const std::string& path) = 0;
};
// The window layer's seam (ProgramWindows) gives the launcher; the
// program's opens through the toolkit.
// Whether the text is an http or https address.
bool IsWebAddress(const std::string& text);
