#include "ui/program/ProgramSeams.h"

#include <wx/app.h>
#include <wx/filedlg.h>

#include "app/CM4TRApp.h"
#include "base/Log.h"
#include "app/ProjectAccess.h"
#include "maps/ProjectMapList.h"
#include "host/CExtManager.h"
#include "host/CProgressBox.h"
#include "project/CMapGroup.h"
#include "ui/about/AboutDlg.h"
#include "ui/frame/MainFrame.h"
#include "ui/view/M4TRView.h"
#include "project/dialogs/CCalcProgress_dlg.h"
#include "vars/dialogs/VarUI.h"
#include "vars/CVarList.h"

namespace
{
CMapGroup* Group()
{
    CMapGroup* group = nullptr;
    return GetMapGroup(&group) ? group : nullptr;
}

CExtManager* Manager()
{
    return theApp().ExtManager;
}
} // namespace

bool CProgramCmdLineOps::HasProject()
{
    return Group() != nullptr;
}

bool CProgramCmdLineOps::IsProjectOpen()
{
    CMapGroup* g = Group();
    return g && g->IsInit();
}

bool CProgramCmdLineOps::IsProjectModified()
{
    CMapGroup* g = Group();
    return g && g->IsModified();
}

bool CProgramCmdLineOps::ProjectHasPath()
{
    CMapGroup* g = Group();
    return g && g->HasProjectPath();
}

void CProgramCmdLineOps::SaveProject()
{
    if (CMapGroup* g = Group())
        (void)g->SaveAll(false);
}

void CProgramCmdLineOps::SaveProjectAs(const std::string& path)
{
    if (CMapGroup* g = Group())
        (void)g->SaveGroupAs(path.c_str());
}

void CProgramCmdLineOps::FreeProject()
{
    if (CMapGroup* g = Group())
        (void)g->FreeGroup(true);
}

void CProgramCmdLineOps::InitProject()
{
    if (CMapGroup* g = Group())
        (void)g->InitGroup();
}

void CProgramCmdLineOps::OpenProject(const std::string& path)
{
    if (CMapGroup* g = Group())
        (void)g->OpenGroup(path.c_str());
}

void CProgramCmdLineOps::LoadMosaic(const std::string& path)
{
    if (CMapGroup* g = Group())
        (void)g->LoadMosaic(path.c_str());
}

bool CProgramCmdLineOps::LoadQMAP(const std::string& path, std::string& mapName)
{
    CMapGroup* g = Group();
    return g && g->LoadQMAP(path.c_str(), mapName);
}

void CProgramCmdLineOps::LoadProjectFile(const std::string& path)
{
    if (CMapGroup* g = Group())
        (void)g->LoadProjectFile(path.c_str());
}

void CProgramCmdLineOps::ImportHeightfield(const std::string& path)
{
    if (CMapGroup* g = Group())
        (void)g->HF_ImportFromFile(path.c_str());
}

void CProgramCmdLineOps::StartBatchQueue()
{
    if (CMapGroup* g = Group())
        (void)g->BeginCalcThread(CALC_RUNBATCHQUEUE);
}

bool CProgramCmdLineOps::LoadMapFile(const std::string& mapName, const std::string& path, int mapType)
{
    CMapGroup* g = Group();
    CMapWrap* map = nullptr;
    if (!g || !GetMap(mapName.c_str(), &map) || !map)
        return false;
    return g->LoadMapFile2(map, path.c_str(), mapType, nullptr, false, true);
}

bool CProgramCmdLineOps::AskProjectSavePath(std::string& path)
{
    wxFileDialog dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, "Open map file", wxEmptyString,
                     wxEmptyString, "M4TR project files (*.proj)|*.proj", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    path = dlg.GetPath().utf8_string();
    return true;
}

void CProgramCmdLineOps::RunImportWizard(const std::string& path)
{
    // The wizard window is not part of the program yet.
    ReportError("CM4TRApp::ProcessDeferredCmdLine error:\r\n - the import wizard for '" + path +
                "' is not available");
}

void CProgramCmdLineOps::ShowMap(const std::string& mapName)
{
    CM4TRView* view = nullptr;
    if (GetView(&view) && view)
        view->ShowMap(mapName, true, 0);
}

bool CProgramCmdLineOps::DllExists(const std::string& name)
{
    return Manager() && Manager()->DllExists(name.c_str());
}

bool CProgramCmdLineOps::GetDllFileName(const std::string& name, std::string& fileName, bool& hasFileName)
{
    CVarList* info = nullptr;
    if (!Manager() || !Manager()->GetDllInfo(name.c_str(), &info) || !info)
        return false;
    hasFileName = info->GetItemTypeA("FileName") == VarID_string &&
                  info->GetItemValueA("FileName", VarID_string, &fileName);
    return true;
}

void CProgramCmdLineOps::RemoveDll(const std::string& name)
{
    if (Manager())
        Manager()->RemoveDll(name.c_str());
}

bool CProgramCmdLineOps::AddDll(const std::string& path)
{
    return Manager() && Manager()->AddDll(path.c_str());
}

bool CProgramCmdLineOps::LoadDll(const std::string& name)
{
    return Manager() && Manager()->LoadDLL(name.c_str());
}

void CProgramWindowHost::PostCloseToMainWindow()
{
    if (!wxTheApp)
        return;
    // Any thread: the close runs on the user-interface thread, through the
    // main window's own close handling.
    wxTheApp->CallAfter([] {
        if (CMainFrame* frame = theApp().MainFrame)
            frame->Close(false);
    });
}

void CProgramWindowHost::ShowAboutBox()
{
    CAboutDlg dlg(theApp().MainFrame);
    dlg.DoModal();
}

bool ProgramProjectIsBusy()
{
    CMapGroup* g = Group();
    return g && g->IsBusy();
}

bool CProgramHostShell::EditVarUI(CVar& var, const std::string& title, CVarList* pOptions)
{
    return VarUI_EditVar(&var, title.empty() ? nullptr : title.c_str(), pOptions);
}

std::unique_ptr<IProgressBoxWindow> CProgramHostShell::CreateProgressBoxWindow(CProgressBox& box)
{
    return MakeProgressBoxWindow(box);
}
