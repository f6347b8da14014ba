/*
 * Answers the lower layers' requests for windows: it opens dialogs, reads the current window
 * pointers from ProgramObjects, or forwards to the function that owns the answer. The pointers are
 * looked up at each call and may be null, so most answers have a fallback. Requests that may come
 * from other threads take one of two routes to the user-interface thread: PostToMainWindow queues
 * a step and returns, while FileDialogCaptioned hands the dialog over and waits for its result.
 * Both file dialogs take their default folder from ProgramFileDialogFolder.
 */
#include "ui/program/ProgramSeams.h"

#include <filesystem>
#include <memory>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "app/dialogs/Wthru.h"
#include "base/Log.h"
#include "platform/MessageBox.h"
#include "platform/gui/WxMessageBox.h"
#include "host/CExtManager.h"
#include "host/CProgressBox.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"
#include "project/calllist/COrvelEngine.h"
#include "project/model/CurrentProject.h"
#include "project/calllist/HostFnSeams.h"
#include "project/dialogs/CCalcProgress_dlg.h"
#include "project/dialogs/CCalcProgress_dlg3.h"
#include "project/dialogs/ProjectDialogs.h"
#include "ui/about/AboutDlg.h"
#include "ui/frame/M4TRDoc.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/RecentProjects.h"
#include "ui/program/ProgramObjects.h"
#include "ui/view/M4TRView.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "vars/CVarList.h"
#include "vars/dialogs/FileSelectorDlg.h"
#include "vars/dialogs/VarUI.h"

namespace
{
// From any thread: the main window's step runs later on the user-interface
// thread, without waiting for it; nothing without an application or window.
void PostToMainWindow(void (CMainFrame::*step)())
{
    if (!wxTheApp)
        return;
    // Only the member pointer is captured. The frame is looked up when the queued step runs,
    // because the window may have gone between the post and that moment; the step is then dropped.
    wxTheApp->CallAfter(
        [step]
        {
            if (CMainFrame* frame = ProgramObjects().MainFrame)
                (frame->*step)();
        });
}
} // namespace

bool CProgramProjectShell::AskProjectSavePath(std::string& path)
{
    return ProgramAskProjectSavePath(path);
}

std::string ChooseFileDialogFolder(const std::string& projectPath, const std::vector<std::string>& recent,
                                   const std::string& documents)
{
    namespace fs = std::filesystem;
    // Gives the file's folder, or an empty string when it cannot be used. A relative path is
    // refused because it would resolve against the working folder: "a.proj" has no parent and
    // gives "", while "/maps/a.proj" gives "/maps" if that folder exists. With the error code,
    // is_directory reports a failed lookup as false instead of throwing.
    const auto folderOf = [](const std::string& file) {
        std::error_code ec;
        const fs::path folder = fs::path(file).parent_path();
        return !folder.empty() && folder.is_absolute() && fs::is_directory(folder, ec) ? folder.string()
                                                                                        : std::string();
    };
    if (!projectPath.empty())
        if (std::string folder = folderOf(projectPath); !folder.empty())
            return folder;
    // The folder has to exist, not the project file itself. With no open project and the list
    // "/gone/a.proj", "/maps/b.proj", where only "/maps" exists, the first entry is skipped and
    // "/maps" is returned.
    for (const std::string& file : recent)
        if (std::string folder = folderOf(file); !folder.empty())
            return folder;
    // Returned unchecked, so this last choice may name a folder that does not exist.
    return documents;
}

std::string ProgramFileDialogFolder()
{
    std::string project;
    // A map group that was never saved has no path; project then stays empty and the choice moves
    // on to the recent projects.
    if (CMapGroup* group = MapGroupOrNull(); group && group->HasProjectPath())
        project = group->GetProjectPath();
    std::vector<std::string> recent;
    for (const RecentProject& entry : RecentProjectList())
        recent.push_back(entry.Path);
    return ChooseFileDialogFolder(project, recent, wxStandardPaths::Get().GetDocumentsDir().utf8_string());
}

bool ProgramAskProjectSavePath(std::string& path)
{
    wxFileDialog dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, "Open map file",
                     wxString::FromUTF8(ProgramFileDialogFolder()), wxEmptyString,
                     "M4TR project files (*.proj)|*.proj", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    // Written only after OK, so a cancelled dialog leaves the caller's path as it was.
    path = dlg.GetPath().utf8_string();
    return true;
}

void CProgramProjectShell::RunImportWizard(const std::string& path)
{
    CWizardDlg dlg(nullptr);
    dlg.ProgramName = "ImportHF_Wizard";
    CWizardPane* pPane = nullptr;
    // Without the import pane's class the wizard ends here (AddPane says why).
    if (!dlg.AddPane(VarID_WizardPane_Import, &pPane) || !pPane)
        return;
    // The file name has to be in the pane's flag list before the dialog runs, since the pane gets
    // the path from nowhere else here.
    WizardPane_SetFileName(pPane->FlagList, path);
    // Any result but OK ends here, before the wizard's program is executed.
    if (dlg.DoModal() != platform::IDOK)
        return;
    GetScriptEngine().ExecuteProgram("ImportHF_Wizard", true);
    // A program without a "main" block is not deleted by its run.
    COrvelProgram* pLeft = nullptr;
    // The lookup tells whether the run left the program behind; if so it is deleted here, so that
    // it does not remain in the engine under this name.
    if (GetScriptEngine().GetProgram("ImportHF_Wizard", &pLeft))
        GetScriptEngine().DeleteProgram("ImportHF_Wizard");
}

void CProgramAppShell::PostCloseToMainWindow()
{
    // The close goes through the main window's own close handling.
    PostToMainWindow(&CMainFrame::CloseCancellingDialogs);
}

bool CProgramAppShell::OpenLink(const std::string& url)
{
    return wxLaunchDefaultBrowser(wxString::FromUTF8(url));
}

void CProgramAppShell::ViewLoadSettings()
{
    View_LoadSettingsFromApp();
}

void CProgramAppShell::ShowAboutBox()
{
    CAboutDlg dlg(ProgramObjects().MainFrame);
    dlg.DoModal();
}

bool ProgramProjectIsBusy()
{
    CMapGroup* g = MapGroupOrNull();
    // Without a map group there is nothing to calculate, which counts as not busy.
    return g && g->Calc().IsBusy();
}

bool CProgramHostShell::EditVarUI(CVar& var, const std::string& title, CVarList* pOptions)
{
    // An empty title is passed on as null, not as an empty string. The pointer otherwise refers to
    // the caller's string and is valid only as long as that is.
    return VarUI_EditVar(&var, title.empty() ? nullptr : title.c_str(), pOptions);
}

std::unique_ptr<IProgressBoxWindow> CProgramHostShell::CreateProgressBoxWindow(CProgressBox& box)
{
    return MakeProgressBoxWindow(box);
}

IProjectView* CProgramProjectShell::GetView()
{
    return View_GetPublished();
}

ICalcProgressWindow* CProgramProjectShell::GetProgressWindow()
{
    return ProjectDialogs_GetProgressWindow();
}

IProjectDocument* CProgramProjectShell::GetDocument()
{
    return ProgramObjects().Document;
}

void* CProgramProjectShell::GetMainHWND()
{
    CMainFrame* frame = ProgramObjects().MainFrame;
    // Null until the main frame has been entered in ProgramObjects, and again once it is cleared.
    return frame ? static_cast<void*>(frame->GetHandle()) : nullptr;
}

void* CProgramProjectShell::LoadIcon(int)
{
    // No icon is supplied for any resource number, so callers have to cope with null.
    return nullptr;
}

bool CProgramProjectShell::FileDialog(bool open, const std::string& defaultExt, const std::string& startName,
                                      const std::string& filter, std::string& path)
{
    return FileDialogCaptioned(open ? "Open" : "Save as", open, defaultExt, startName, filter, path);
}

bool CProgramProjectShell::FileDialogCaptioned(const std::string& caption, bool open, const std::string& defaultExt,
                                               const std::string& startName, const std::string& filter,
                                               std::string& path)
{
    if (!wxIsMainThread())
    {
        // The calculation thread asks too (a mosaic project must be saved
        // before its queue runs): windows belong to the user-interface
        // thread, so the dialog is handed over and this thread waits, as a
        // message box from it is.
        auto chosen = std::make_shared<std::string>();
        // The arguments are captured by copy and the result goes into a shared string, so the
        // handed-over call refers to no local of the waiting thread. On the user-interface thread
        // the nested call passes the thread check and shows the dialog itself; its true or false
        // travels back as IDOK or IDCANCEL.
        const int answer = platform::gui::ShowModalOnUiThread(
            [this, caption, open, defaultExt, startName, filter, chosen] {
                return FileDialogCaptioned(caption, open, defaultExt, startName, filter, *chosen) ? platform::IDOK
                                                                                                  : platform::IDCANCEL;
            },
            platform::MB_OKCANCEL);
        if (answer != platform::IDOK)
            return false;
        // Copied on the calling thread and only after OK, so path is never touched by the other
        // thread.
        path = *chosen;
        return true;
    }
    const std::string wildcard = FileSelector_Wildcard(filter);
    // A start name with a folder opens the dialog in that folder.
    const std::filesystem::path start(startName);
    // A bare name such as "alpine.raw" has no parent path and opens in the default folder;
    // "/maps/alpine.raw" opens in "/maps" with "alpine.raw" filled in.
    const wxString startDir = wxString::FromUTF8(start.has_parent_path() ? start.parent_path().string()
                                                                         : ProgramFileDialogFolder());
    wxFileDialog dlg(nullptr, wxString::FromUTF8(caption), startDir, wxString::FromUTF8(start.filename().string()),
                     wxString::FromUTF8(wildcard),
                     open ? (wxFD_OPEN | wxFD_FILE_MUST_EXIST) : (wxFD_SAVE | wxFD_OVERWRITE_PROMPT));
    if (dlg.ShowModal() != wxID_OK)
        return false;
    path = dlg.GetPath().utf8_string();
    // Looks for a dot in the file name only, so dots in folder names do not count. For
    // "/my.maps/alpine" and "raw" the last slash is at 8, the search starts at 9 and finds
    // nothing, and the result is "/my.maps/alpine.raw". Without a slash, npos + 1 wraps to 0 and
    // the whole string is searched.
    if (!open && !defaultExt.empty() && path.find('.', path.find_last_of('/') + 1) == std::string::npos)
        path += "." + defaultExt;
    return true;
}

bool CProgramProjectShell::IsForeground()
{
    // Without an application object the program counts as being in the foreground.
    return !wxTheApp || wxTheApp->IsActive();
}

bool CProgramProjectShell::IsMainWindowMinimised()
{
    const CMainFrame* frame = ProgramObjects().MainFrame;
    // A missing main window counts as not minimised.
    return frame && frame->IsMinimised();
}

void CProgramProjectShell::EnsureRamChartShown()
{
    // The compactor check may run on any thread.
    PostToMainWindow(&CMainFrame::EnsureRamChartShown);
}

bool CProgramProjectShell::ShowGuidePage(int wthruID)
{
    return wthru::ShowWthru(wthruID);
}
