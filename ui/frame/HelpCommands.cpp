// The help menu's commands: the user guide (the local copy when it is there,
// else the web one), the web site, the forum and the walk-through guide.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <wx/utils.h>

#include "app/AppShell.h"
#include "app/dialogs/Wthru.h"
#include "base/Log.h"
#include "ui/frame/FrameCommands.h"
#include "ui/program/ProgramWindows.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace
{
class CToolkitLauncher final : public IHelpLauncher
{
  public:
    bool OpenUrl(const std::string& url) override { return AppShell().OpenLink(url); }
    bool OpenFile(const std::string& path) override
    {
        return wxLaunchDefaultApplication(wxString::FromUTF8(path));
    }
};
CToolkitLauncher g_ToolkitLauncher;

// Opens a web address from a path setting; false when the setting is
// missing. An address that is not a web address is refused and reported.
bool OpenWebSetting(const char* setting, const char* caller)
{
    std::string url;
    VarID type = 0;
    if (!GetPathSetting(setting, url, type))
        return false;
    if (!IsWebAddress(url))
    {
        ReportError(std::string(caller) + " error:\r\n - not a web address: '" + url + "'");
        return true;
    }
    (void)ProgramWindows().HelpLauncher().OpenUrl(url); // no browser: the user stays where they were
    return true;
}
} // namespace

IHelpLauncher& CProgramWindows::HelpLauncher()
{
    return g_ToolkitLauncher;
}

bool IsWebAddress(const std::string& text)
{
    std::string lower = text.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool http = lower.rfind("http://", 0) == 0 && text.size() > 7;
    const bool https = lower.rfind("https://", 0) == 0 && text.size() > 8;
    // Nothing that a browser's command line could read as an option.
    return (http || https) && text.find_first_of(" \t\r\n\"") == std::string::npos;
}

void OnHelpM4TROnLine(CMainFrame&)
{
    WriteLogStr("OnHelpM4TROnLine (CMainFrame)");
    if (!OpenWebSetting("M4TR.Website.Home", "CMainFrame::OnHelpM4trOnline"))
        ReportError("CMainFrame::OnHelpM4trOnline error:\r\n - cannot find web URL");
}

void OnHelpM4TRForums(CMainFrame&)
{
    WriteLogStr("OnHelpM4TRForums (CMainFrame)");
    if (!OpenWebSetting("M4TR.Website.Forums", "CMainFrame::OnHelpM4TRForums"))
        ReportError("CMainFrame::OnHelpM4TRForums error:\r\n - cannot find forums URL");
}

void OnHelpTutorial(CMainFrame&)
{
    WriteLogStr("OnHelpUserguide (CMainFrame)");
    std::string local;
    VarID type = 0;
    if (!GetPathSetting("M4TR.User-guide.Local", local, type))
    {
        ReportError("CMainFrame::OnHelpTutorial error:\r\n - cannot find local userguuide path");
        return;
    }
    std::error_code ec;
    if (!local.empty() && std::filesystem::is_regular_file(local, ec))
    {
        (void)ProgramWindows().HelpLauncher().OpenFile(local); // no viewer: the user stays where they were
        return;
    }
    if (!OpenWebSetting("M4TR.User-guide.Web", "CMainFrame::OnHelpTutorial"))
        ReportError("CMainFrame::OnHelpTutorial error:\r\n - cannot find web userguide path");
}

void OnHelpWalkthrough(CMainFrame&)
{
    WriteLogStr("OnHelpWalkthrough (CMainFrame)");
    bool enabled = false;
    if (!GetAppBool("Local.Wthru.Enabled", enabled))
    {
        enabled = false;
        SetAppBool("Local.Wthru.Enabled", false);
    }
    enabled = !enabled;
    if (!SetAppBool("Local.Wthru.Enabled", enabled))
    {
        ReportError("CMainFrame::OnHelpWalkthrough error:\r\n - cannot write 'Local.Wthru.Enabled'");
        return;
    }
    if (!enabled)
        return;
    SetAppBool("Local.Wthru.FirstShow", false);
    if (SettingsTree().ItemExistsA("Local.Wthru.PageFlags"))
        SettingsTree().DeleteItemA("Local.Wthru.PageFlags");
    wthru::ShowWthru(0);
}
