#include "ui/frame/MainFrame.h"

#include <cstdio>
#include <exception>
#include <wx/menu.h>
#include <wx/sizer.h>

#include "app/AppShutdown.h"
#include "app/CExtMenuOption.h"
#include "app/CM4TRApp.h"
#include "app/CallByName.h"
#include "app/CmdLineFiles.h"
#include "app/ProjectAccess.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "host/CQelFunc.h"
#include "platform/MessageBox.h"
#include "project/CMapGroup.h"
#include "ui/frame/FileOpenCommand.h"
#include "ui/frame/M4TRDoc.h"
#include "ui/frame/MainMenu.h"
#include "ui/program/ProgramSeams.h"
#include "ui/view/M4TRView.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace
{
enum : int
{
    kForegroundTimerMs = 5000,
    kMailslotTimerMs = 1000,
};

// A menu text without its "&" marks and its shortcut part.
std::string PlainMenuText(const wxString& label)
{
    std::string text = label.utf8_string();
    const auto tab = text.find('\t');
    if (tab != std::string::npos)
        text.erase(tab);
    std::string out;
    for (char c : text)
        if (c != '&')
            out += c;
    return out;
}

CVarList* AppList(const char* path)
{
    CVar* pVar = nullptr;
    return SettingsTree().GetItemA(path, &pVar) && pVar ? pVar->GetList() : nullptr;
}

bool HasItems(CVarList* list)
{
    return list && list->nItems() > 0;
}

// The menu item record of a command id, or null after the report.
CExtMenuOption* MenuOptionOf(int id, const char* caller)
{
    CVarList* ids = AppList("Qelmite.Menu.IDs");
    if (!ids)
    {
        ReportError(std::string(caller) + " error:\r\n - cannot get menu item ID");
        return nullptr;
    }
    void* pData = nullptr;
    if (!ids->GetItemDataI(id - ID_EXT_FIRST, VarID_ExtMenuOption, &pData) || !pData)
    {
        ReportError(std::string(caller) + " error:\r\n - retrieve item (invalid ID?)");
        return nullptr;
    }
    return static_cast<CExtMenuOption*>(pData);
}
} // namespace

CMainFrame::CMainFrame()
    : wxFrame(nullptr, wxID_ANY, "M4TR", wxDefaultPosition, wxSize(1024, 768)), m_ForegroundTimer(this, 9),
      m_MailslotTimer(this, 10)
{
    SetMenuBar(BuildMainMenu());
    CreateStatusBar(4);
    m_Document = std::make_unique<CM4TRDoc>(this);
    m_View = new CM4TRView(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_View, 1, wxEXPAND);
    SetSizer(sizer);

    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this);
    Bind(wxEVT_ACTIVATE, &CMainFrame::OnActivate, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUI, this);
    Bind(wxEVT_MENU, &CMainFrame::OnAbout, this, MenuIdFromCommand(ID_APP_ABOUT));
    Bind(wxEVT_MENU, &CMainFrame::OnExit, this, MenuIdFromCommand(ID_APP_EXIT));
    Bind(wxEVT_MENU, &CMainFrame::OnExtFunc, this, ID_EXT_FIRST, ID_EXT_LAST);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateExtFunc, this, ID_EXT_FIRST, ID_EXT_LAST);
    BindSettingsCommands();
    BindFileOpenCommand(*this);

    m_ForegroundTimer.Start(kForegroundTimerMs);
    m_MailslotTimer.Start(kMailslotTimerMs);
}

CMainFrame::~CMainFrame()
{
    m_ForegroundTimer.Stop();
    m_MailslotTimer.Stop();
    if (theApp().MainFrame == this)
        theApp().MainFrame = nullptr;
}

std::string CMainFrame::FormatTitle(const std::string& projectTitle, int major, int minor, int buildKind,
                                    int buildNumber)
{
    char version[64];
    switch (buildKind)
    {
    case 0:
        std::snprintf(version, sizeof(version), "%02d.%02d dev build %d", major, minor, buildNumber);
        break;
    case 1:
        if (buildNumber <= 1)
            std::snprintf(version, sizeof(version), "%02d.%02d beta", major, minor);
        else
            std::snprintf(version, sizeof(version), "%02d.%02d beta %d", major, minor, buildNumber);
        break;
    case 2:
        std::snprintf(version, sizeof(version), "%02d.%02d RC%d", major, minor, buildNumber);
        break;
    default:
        std::snprintf(version, sizeof(version), "%02d.%02d", major, minor);
        break;
    }
    return projectTitle + " - M4TR " + version + " (x64)";
}

void CMainFrame::UpdateTitle(const std::string& projectTitle)
{
    const CProgramState& state = ProgramState();
    SetPendingTitle(FormatTitle(projectTitle, state.VersionMajor, state.VersionMinor, state.BuildKind, state.BuildNumber));
}

void CMainFrame::SetPendingTitle(const std::string& title)
{
    std::lock_guard<std::mutex> lock(m_TitleLock);
    m_PendingTitle = title;
    m_PendingTitleFlag = true;
}

void CMainFrame::ApplyPendingTitle()
{
    std::string title;
    {
        std::lock_guard<std::mutex> lock(m_TitleLock);
        if (!m_PendingTitleFlag)
            return;
        m_PendingTitleFlag = false;
        title = m_PendingTitle;
    }
    SetTitle(wxString::FromUTF8(title));
}

void CMainFrame::CheckForeground()
{
    const bool foreground = wxTheApp && wxTheApp->IsActive();
    if (foreground == m_Foreground)
        return;
    m_Foreground = foreground;
    WriteLogStr(foreground ? "CMainFrame::CheckForeground - app is now foreground"
                           : "CMainFrame::CheckForeground - app has lost foreground");
}

void CMainFrame::OnTimer(wxTimerEvent& event)
{
    if (event.GetId() == 9)
        CheckForeground();
    else if (event.GetId() == 10)
        theApp().ProcessMailslot();
}

void CMainFrame::OnActivate(wxActivateEvent& event)
{
    CheckForeground();
    event.Skip();
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    WriteLogStr("OnClose (CMainFrame)");
    CM4TRApp& app = theApp();
    CMapGroup* group = nullptr;
    if (GetMapGroup(&group) && group && event.CanVeto())
    {
        if (group->IsBusy())
        {
            if (ShowQuery("A calculation is in progress. Are you really sure you want to quit now?",
                          platform::MB_ICONWARNING | platform::MB_YESNO, platform::IDNO) != platform::IDYES)
            {
                // A restart asked for with this close is dropped with it.
                app.CancelRestart();
                event.Veto();
                return;
            }
            group->AbortCalc();
        }
        if (group->IsModified())
        {
            const int answer = ShowQuery("Save changes before exit?",
                                         platform::MB_ICONQUESTION | platform::MB_YESNOCANCEL, platform::IDYES);
            if (answer == platform::IDCANCEL)
            {
                app.CancelRestart();
                event.Veto();
                return;
            }
            if (answer == platform::IDYES)
            {
                std::string path;
                if (group->HasProjectPath())
                    (void)group->SaveAll(false);
                else if (ProgramAskProjectSavePath(path))
                    (void)group->SaveGroupAs(path.c_str());
            }
        }
    }
    m_ForegroundTimer.Stop();
    m_MailslotTimer.Stop();
    Destroy();
}

void CMainFrame::OnUpdateUI(wxUpdateUIEvent& event)
{
    // Only menu commands: windows get update events for themselves too.
    if (!GetMenuBar() || !GetMenuBar()->FindItem(event.GetId()))
    {
        event.Skip();
        return;
    }
    // Commands whose handlers are not part of the program yet stay greyed.
    switch (CommandFromMenuId(event.GetId()))
    {
    case ID_APP_ABOUT:
    case ID_APP_EXIT:
        event.Enable(true);
        break;
    default:
        if (UpdateSettingsCommand(CommandFromMenuId(event.GetId()), event))
            break;
        if (CommandFromMenuId(event.GetId()) < ID_EXT_FIRST || CommandFromMenuId(event.GetId()) > ID_EXT_LAST)
            event.Enable(false);
        else
            event.Skip();
        break;
    }
}

void CMainFrame::OnAbout(wxCommandEvent&)
{
    theApp().OnAppAbout();
}

void CMainFrame::OnExit(wxCommandEvent&)
{
    Close();
}

void CMainFrame::OnExtFunc(wxCommandEvent& event)
{
    try
    {
        CExtMenuOption* option = MenuOptionOf(event.GetId(), "CMainFrame::OnExtFunc");
        if (!option)
            return;
        if (auto* func = reinterpret_cast<CQelFunc*>(option->Value))
        {
            if (option->Flag)
                (void)func->CallFunctionThreaded(nullptr, nullptr, false, -1);
            else
                (void)func->CallFunction(nullptr, nullptr);
        }
        else if (!option->Script.empty())
            (void)RunScript("qs", option->Script, nullptr, nullptr, nullptr);
        else
            ReportError("CMainFrame::OnExtFunc error:\r\n - menu item has no attached function");
    }
    catch (const std::exception&)
    {
        platform::MessageBox("CMainFrame::OnExtFunc exception", platform::MB_ICONERROR);
        throw;
    }
}

void CMainFrame::OnUpdateExtFunc(wxUpdateUIEvent& event)
{
    if (!ProgramState().InitComplete.load())
    {
        event.Enable(false);
        return;
    }
    CExtMenuOption* option = MenuOptionOf(event.GetId(), "CMainFrame::OnUpdateExtFunc");
    if (!option)
        return;
    if (!option->UpdateScript.empty())
    {
        CVarList options;
        const bool enable = true;
        const int check = 0;
        const bool radio = false;
        if (!options.SetItemValueA("ExternVars.MenuEnable", VarID_bool, &enable) ||
            !options.SetItemValueA("ExternVars.MenuCheck", VarID_int, &check) ||
            !options.SetItemValueA("ExternVars.MenuRadio", VarID_bool, &radio))
            return;
        if (!RunScript2("qs", option->UpdateScript, nullptr, &options))
            return;
        bool outEnable = true;
        int outCheck = 0;
        bool outRadio = false;
        if (options.GetItemValueA("ExternVars.MenuEnable", VarID_bool, &outEnable))
            event.Enable(outEnable);
        if (options.GetItemValueA("ExternVars.MenuCheck", VarID_int, &outCheck) ||
            options.GetItemValueA("ExternVars.MenuRadio", VarID_bool, &outRadio))
            event.Check(outCheck == 1 || outRadio);
        return;
    }
    CMapGroup* group = nullptr;
    event.Enable(GetMapGroup(&group) && group && !group->IsBusy());
}

void CMainFrame::UpdateExtensionMenu()
{
    try
    {
        wxMenuBar* bar = GetMenuBar();
        if (!bar)
            return;
        wxMenu* extensions = bar->GetMenu(MENU_EXTENSIONS);
        while (extensions->GetMenuItemCount() > 1)
            extensions->Destroy(extensions->FindItemByPosition(1));

        CVarList* tree = AppList("Qelmite.Menu.Tree.Extensions");
        if (!HasItems(tree))
            return;
        extensions->AppendSeparator();
        AddMenuList(extensions, tree, false);

        wxMenu* file = bar->GetMenu(MENU_FILE);
        const struct
        {
            const char* Path;
            int Position;
        } fileTrees[] = {{"Qelmite.Menu.Tree.File.Import", MENU_FILE_IMPORT},
                         {"Qelmite.Menu.Tree.File.Export", MENU_FILE_EXPORT}};
        for (const auto& t : fileTrees)
        {
            CVarList* list = AppList(t.Path);
            wxMenuItem* item = file->FindItemByPosition(static_cast<size_t>(t.Position));
            if (HasItems(list) && item && item->GetSubMenu())
            {
                item->GetSubMenu()->AppendSeparator();
                AddMenuList(item->GetSubMenu(), list, true);
            }
        }
        if (CVarList* ops = AppList("Qelmite.Menu.Tree.Operations"); HasItems(ops))
            AddMenuList(bar->GetMenu(MENU_OPERATIONS), ops, true);
    }
    catch (const std::exception&)
    {
        platform::MessageBox("CMainFrame::UpdateExtensionMenu exception", platform::MB_ICONERROR);
        throw;
    }
}

void CMainFrame::AddMenuList(wxMenu* menu, CVarList* list, bool merge)
{
    if (!menu || !list)
        return;
    for (int i = 0; i < list->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (!list->GetItemI(i, &pItem) || !pItem)
            continue;
        const wxString name = wxString::FromUTF8(pItem->GetName());
        if (pItem->IsType(VarID_int))
        {
            int value = -1;
            if (list->GetItemValueI(i, VarID_int, &value) && value >= 0 && value <= ID_EXT_LAST - ID_EXT_FIRST)
                menu->Append(ID_EXT_FIRST + value, name);
            continue;
        }
        CVarList* sub = pItem->GetList();
        if (!sub)
            continue;
        wxMenu* target = nullptr;
        if (merge)
        {
            for (wxMenuItem* item : menu->GetMenuItems())
            {
                if (item->GetSubMenu() && PlainMenuText(item->GetItemLabel()) == pItem->GetName())
                {
                    target = item->GetSubMenu();
                    break;
                }
            }
        }
        if (!target)
        {
            target = new wxMenu;
            menu->AppendSubMenu(target, name);
        }
        AddMenuList(target, sub, merge);
    }
    if (GetMenuBar())
        GetMenuBar()->Refresh();
}
