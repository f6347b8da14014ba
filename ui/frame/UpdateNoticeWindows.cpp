/*
 * Puts the update notices on screen: an alert that counts down and hides itself, a modal tree of
 * channels and messages, and a small dialog for the check period. The dialogs keep no messages of
 * their own; tree items point at variables in the update manager's store, and selecting a message
 * writes its read flag back before labels and bold type are refreshed. The menu command checks the
 * channels first and then opens the tree dialog through the manager's windows interface, as the
 * alert's Continue button does. The alert is made once and reused, while the other two dialogs are
 * built afresh for each run.
 */
#include "ui/frame/UpdateNoticeWindows.h"

#include <wx/choice.h>
#include <wx/treectrl.h>

#include "base/Log.h"
#include "host/FunctionCalls.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/WindowPlacement.h"
#include "ui/frame/FrameCommands.h"
#include "ui/frame/MainFrame.h"
#include "ui/program/ProgramObjects.h"
#include "ui/program/ProgramWindows.h"
#include "ui/widgets/ReadOnlyEdit.h"
#include "ui/widgets/ShellLinkCtrl.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using namespace platform::gui;

namespace
{
// The two buttons span 5 to 114 in dialog units (62 + 52), a row 109 wide. UpdateTexts repeats
// these numbers when it centres the row, so change both together.
const DlgControl kAlertControls[] = {
    {CUpdateAlertDlg::IDC_CONTINUE, DlgCtl::DefPushButton, "Continue...", 5, 7, 52, 14},
    {CUpdateAlertDlg::IDC_IGNORE, DlgCtl::PushButton, "Ignore", 62, 7, 52, 14},
};

// The message pane and the link are not in this table: the constructor places them by hand in the
// gap below the tree and beside the "Message link:" label.
const DlgControl kManagerControls[] = {
    {CUpdateManagerDlg::IDC_TREE, DlgCtl::TreeView, nullptr, 7, 7, 246, 80,
     DS_BORDER | DS_TREELINES | DS_LINESROOT | DS_SINGLESEL},
    {IDC_STATIC, DlgCtl::Static, "Message link:", 7, 169, 44, 8},
    {CUpdateManagerDlg::IDC_HELP, DlgCtl::PushButton, "Help!", 95, 182, 50, 14},
    {CUpdateManagerDlg::IDC_SETTINGS, DlgCtl::PushButton, "Settings...", 149, 182, 50, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 203, 182, 50, 14},
};

const DlgControl kSettingsControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Automatically check for updates:", 7, 9, 110, 8},
    {CUpdateManagerSettingsDlg::IDC_PERIOD, DlgCtl::ComboList, nullptr, 120, 6, 70, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 86, 28, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 140, 28, 50, 14},
};

// What a tree item of the Update Manager shows: the channel's or the
// message's list variable.
class CVarItemData final : public wxTreeItemData
{
  public:
    // Holds a plain pointer into the store and does not own it, so the variable must outlive the
    // tree item.
    explicit CVarItemData(CVar* var) : Var(var) {}
    CVar* Var;
};

CVar* VarOf(wxTreeCtrl* tree, const wxTreeItemId& item)
{
    if (!tree || !item.IsOk())
        return nullptr;
    // An item without data, or with data of another class, gives null here, and callers treat that
    // as nothing selected.
    auto* data = dynamic_cast<CVarItemData*>(tree->GetItemData(item));
    return data ? data->Var : nullptr;
}

CProgramUpdateWindows g_UpdateWindows;
} // namespace

// --- Alert ------------------------------------------------------------------------

CUpdateAlertDlg::CUpdateAlertDlg(wxWindow* parent) : m_Timer(this)
{
    const DlgTemplate tmpl{"Update notification",    119, 28, DF_STAYONTOP, kAlertControls,
                           std::size(kAlertControls)};
    if (!BuildDialog(this, parent, tmpl))
        return;
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnContinue(); }, DlgId(IDC_CONTINUE));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { HideWnd(); }, DlgId(IDC_IGNORE));
    // The event is not skipped, so closing the window only hides it and the same alert can be
    // shown again.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { HideWnd(); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    UpdateTexts(); // not shown yet: the resource texts stay for the first second
}

CUpdateAlertDlg::~CUpdateAlertDlg()
{
    m_Timer.Stop();
}

void CUpdateAlertDlg::ShowWnd()
{
    // A second call while the alert is up neither restarts the countdown nor counts again.
    if (m_Shown)
        return;
    m_Countdown = 10;
    UpdateCounts counts;
    // Only new messages count here, not all unread ones; a failed count gives 0.
    m_Count = TheUpdateManager().CountMessages(counts) ? counts.New : 0;
    CentreOnScreen();
    Show();
    Raise();
    // Must be set before the first tick, since UpdateTexts does nothing while the flag is false.
    m_Shown = true;
    m_Timer.Start(kTickMs);
}

void CUpdateAlertDlg::HideWnd()
{
    // Both buttons, the close box and the last tick all end here, so a call on a hidden alert must
    // do nothing.
    if (!m_Shown)
        return;
    m_Timer.Stop();
    Hide();
    m_Shown = false;
}

void CUpdateAlertDlg::UpdateTexts()
{
    if (!m_Shown)
        return;
    SetTitle(m_Count == 1 ? wxString("An update is available!")
                          : wxString::FromUTF8(std::to_string(m_Count) + " updates are available!"));
    SetDlgItemText(this, IDC_IGNORE, "Ignore (" + std::to_string(m_Countdown) + ")");
    // The title is the news: the window is as wide as its title bar needs,
    // the buttons in the middle.
    const int need = FrameWidthForTitle(this, GetTitle());
    // The window only ever grows. Once it is wide enough, later ticks skip this block, so the
    // alert is not moved back to the centre every second.
    if (GetSize().x < need)
    {
        SetSize(need, GetSize().y);
        int x = 0, y = 0, cx = 0, cy = 0;
        DlgRectToPixels(this, 5, 7, 109, 14, x, y, cx, cy);
        // The shift is measured from the row's place in the template. For example, a row 218
        // pixels wide starting at 10 in a client area of 400 moves by (400 - 218) / 2 - 10 = 81.
        const int shift = (GetClientSize().x - cx) / 2 - x;
        for (const int id : {IDC_CONTINUE, IDC_IGNORE})
            if (wxWindow* button = GetDlgItem(this, id))
                button->Move(button->GetPosition().x + shift, button->GetPosition().y);
        CentreOnScreen();
    }
}

void CUpdateAlertDlg::Tick()
{
    // Tests the value before the decrement: from 10, the first tick shows 9, the ninth shows 1,
    // and the tenth finds 1 and hides the window without ever showing 0.
    const int before = m_Countdown--;
    if (before == 1)
        HideWnd();
    else
        UpdateTexts();
}

void CUpdateAlertDlg::OnContinue()
{
    // Hiding first stops the timer, which would otherwise go on ticking while the modal dialog
    // runs.
    HideWnd();
    if (IUpdateNoticeWindows* windows = TheUpdateManager().GetWindows())
        windows->RunManagerDialog();
}

// --- Update Manager ------------------------------------------------------------------

CUpdateManagerDlg::CUpdateManagerDlg(wxWindow* parent, CUpdateManager& manager) : m_Manager(manager)
{
    const DlgTemplate tmpl{"Update Manager",           260, 200, DF_NONE, kManagerControls,
                           std::size(kManagerControls)};
    if (!BuildDialog(this, parent, tmpl))
        return;
    int x = 0, y = 0, cx = 0, cy = 0;
    // In dialog units the pane runs from 92 to 162, between the tree's end at 87 and the link
    // label at 169.
    DlgRectToPixels(this, 7, 92, 246, 70, x, y, cx, cy);
    m_Pane = new CReadOnlyEdit(this, DlgId(IDC_MESSAGE), wxEmptyString, wxPoint(x, y), wxSize(cx, cy),
                               wxTE_MULTILINE | wxTE_READONLY | wxVSCROLL | wxTE_RICH2);
    m_Pane->SetBkColour(*wxWHITE);
    m_Pane->SetTextColour(wxColour(0, 0, 180));

    Bind(
        wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) { OnSelectItem(); }, DlgId(IDC_TREE));
    Bind(
        wxEVT_TREE_KEY_DOWN,
        [this](wxTreeEvent& event)
        {
            // Skipping lets the tree handle the key itself. The handler reads the item selected at
            // that moment; a move caused by the key arrives as a selection change.
            event.Skip();
            OnSelectItem();
        },
        DlgId(IDC_TREE));
    Bind(
        wxEVT_BUTTON,
        [](wxCommandEvent&)
        {
            WriteLogStr("OnHelp (CUpdateManagerDlg)");
            const std::string url = WizardPane_HelpUrl("m4tr:userguide:updatemanager");
            if (IsWebAddress(url))
                (void)ProgramWindows().HelpLauncher().OpenUrl(url); // no browser: the dialog stays
        },
        DlgId(IDC_HELP));
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&)
        {
            // The result is not needed, because the settings dialog stores the period itself on
            // OK.
            CUpdateManagerSettingsDlg dlg(this);
            dlg.DoModal();
        },
        DlgId(IDC_SETTINGS));

    // The tree and pane are filled before the link control exists; UpdateLink returns early during
    // ShowMessage and is called again at the end.
    FillTree();
    ShowMessage();
    m_LinkCtrl = new CShellLinkCtrl;
    if (m_LinkCtrl->Create(this, "N/A", ""))
    {
        m_LinkCtrl->PlaceInDialog(53, 22, CShellLinkCtrl::PLACE_FROM_BOTTOM);
        m_LinkCtrl->Show();
    }
    UpdateLink();
}

int CUpdateManagerDlg::DoModal()
{
    return RunModal(*this);
}

wxTreeCtrl* CUpdateManagerDlg::Tree() const
{
    return GetDlgItemAs<wxTreeCtrl>(this, IDC_TREE);
}

std::string CUpdateManagerDlg::GetPaneText() const
{
    // Stays empty when the dialog could not be built and there is no pane.
    return m_Pane ? m_Pane->GetValue().utf8_string() : std::string();
}

std::string CUpdateManagerDlg::GetLinkCaption() const
{
    return m_LinkCtrl ? m_LinkCtrl->GetWindowText() : std::string();
}

std::string CUpdateManagerDlg::GetLinkTarget() const
{
    return m_LinkCtrl ? m_LinkCtrl->GetTarget() : std::string();
}

void CUpdateManagerDlg::FillTree()
{
    wxTreeCtrl* tree = Tree();
    CVarList* channels = m_Manager.GetChannels();
    if (!tree || !channels)
        return;
    for (int i = 0; i < channels->nItems(); ++i)
    {
        CVar* pChannel = nullptr;
        if (!channels->GetItemI(i, &pChannel) || !pChannel || !pChannel->GetList())
            continue;
        // A channel is left out only when its flag is stored as a bool and is set; a missing flag
        // or one of another type leaves it visible.
        std::uint8_t skip = 0;
        if (pChannel->GetList()->GetItemTypeA("SkipFlag") == VarID_bool &&
            pChannel->GetList()->GetItemValueA("SkipFlag", VarID_bool, &skip) && skip)
            continue;
        AddChannel(*pChannel);
    }
}

void CUpdateManagerDlg::AddChannel(CVar& channel)
{
    wxTreeCtrl* tree = Tree();
    const std::string name = channel.GetName();
    CVar* pList = nullptr;
    UpdateCounts counts;
    // FillTree has already checked that the channel has a list. Counting comes before any read
    // flag is looked up, because it can itself mark old messages as read, and the bold type below
    // must reflect that.
    if (!channel.GetList()->GetItemA("ChannelData.MessageList", &pList) || !pList || !pList->GetList() ||
        !m_Manager.CountChannelMessages(name, counts))
        return;
    // The tree takes ownership of the item data but not of the variable behind it. The text starts
    // empty and SetChannelLabel fills it in.
    const wxTreeItemId item =
        tree->AppendItem(tree->GetRootItem(), wxString(), -1, -1, new CVarItemData(&channel));
    SetChannelLabel(item, name);
    if (counts.Unread > 0)
        tree->SetItemBold(item, true);
    CVarList& list = *pList->GetList();
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* pMsg = nullptr;
        if (!list.GetItemI(i, &pMsg) || !pMsg || !pMsg->GetList())
            continue;
        const wxTreeItemId child =
            tree->AppendItem(item, wxString::FromUTF8(UpdateMgr_MessageLabel(*pMsg->GetList())), -1, -1,
                             new CVarItemData(pMsg));
        const auto id = UpdateMsg_ReadId(*pMsg);
        // A message without a readable id counts as unread here. Selecting it cannot mark it, as
        // OnSelectItem needs the id, so it stays bold.
        if (!id || !m_Manager.GetReadFlag(name, *id))
            tree->SetItemBold(child, true);
    }
    if (counts.Unread > 0)
        tree->Expand(item);
}

void CUpdateManagerDlg::SetChannelLabel(const wxTreeItemId& item, const std::string& name)
{
    UpdateCounts counts;
    // When counting fails the item keeps the label it had.
    if (!m_Manager.CountChannelMessages(name, counts))
        return;
    Tree()->SetItemText(item, wxString::FromUTF8(UpdateMgr_ChannelLabel(name, counts.Total, counts.Unread)));
}

void CUpdateManagerDlg::OnSelectItem()
{
    // Everything from the last selection is cleared first, so an item that cannot be resolved ends
    // as "No message selected" with no link.
    m_MessageSelected = false;
    m_ChannelSelected = false;
    m_SelChannel.clear();
    m_Link.clear();
    wxTreeCtrl* tree = Tree();
    m_SelItem = tree ? tree->GetSelection() : wxTreeItemId();
    m_pSelVar = VarOf(tree, m_SelItem);
    CVarList* list = m_pSelVar ? m_pSelVar->GetList() : nullptr;
    // A list holding both "Message" and "ID" is taken as a message; any other variable in the tree
    // is taken as a channel.
    if (list && list->ItemExistsA("Message") && list->ItemExistsA("ID"))
    {
        // A message: its channel is three levels up (message list,
        // "ChannelData", channel).
        CVar* pChannel = m_pSelVar;
        for (int up = 0; up < 3 && pChannel; ++up)
            pChannel = pChannel->GetParentPtr();
        const auto id = UpdateMsg_ReadId(*m_pSelVar);
        if (pChannel && id)
        {
            m_MessageSelected = true;
            m_SelMessageId = *id;
            m_SelChannel = pChannel->GetName();
            // The flag must be set before the label and the counts are refreshed, as both are
            // worked out from it. With 5 messages and 1 unread, selecting that one brings the
            // unread count to 0 and the channel loses its bold type too.
            m_Manager.SetReadFlag(m_SelChannel, *id);
            // In the tree the channel is the direct parent, unlike in the store, where two more
            // levels lie between.
            const wxTreeItemId channelItem = tree->GetItemParent(m_SelItem);
            SetChannelLabel(channelItem, m_SelChannel);
            tree->SetItemBold(m_SelItem, false);
            UpdateCounts counts;
            if (m_Manager.CountChannelMessages(m_SelChannel, counts) && counts.Unread == 0)
                tree->SetItemBold(channelItem, false);
        }
    }
    else if (m_pSelVar)
    {
        m_ChannelSelected = true;
        m_SelChannel = m_pSelVar->GetName();
    }
    ShowMessage();
}

void CUpdateManagerDlg::ShowMessage()
{
    if (m_MessageSelected && m_pSelVar && m_pSelVar->GetList())
    {
        const CVarList& msg = *m_pSelVar->GetList();
        m_PaneText = UpdateMgr_MessageText(msg);
        std::string url;
        // An address that is missing or not a string leaves the link empty, which UpdateLink shows
        // as "N/A".
        if (msg.GetItemTypeA("URL") == VarID_string && msg.GetItemValueA("URL", VarID_string, &url))
            m_Link = url;
    }
    else if (m_ChannelSelected)
    {
        UpdateCounts counts;
        if (m_Manager.CountChannelMessages(m_SelChannel, counts))
            m_PaneText = UpdateMgr_ChannelText(m_SelChannel, counts);
    }
    else
        m_PaneText = "No message selected";
    if (m_Pane)
        m_Pane->SetValue(wxString::FromUTF8(m_PaneText));
    UpdateLink();
}

void CUpdateManagerDlg::UpdateLink()
{
    // True during the constructor's first ShowMessage, before the link control is made.
    if (!m_LinkCtrl)
        return;
    if (m_Link.empty())
    {
        m_LinkCtrl->SetWindowText("N/A");
        m_LinkCtrl->SetTarget("");
        return;
    }
    // A downloaded address is shown as it stands but opens only when it is
    // a web address: the browser gets it, never the shell.
    m_LinkCtrl->SetWindowText(m_Link);
    m_LinkCtrl->SetTarget(IsWebAddress(m_Link) ? m_Link : std::string());
}

// --- Settings -----------------------------------------------------------------------

CUpdateManagerSettingsDlg::CUpdateManagerSettingsDlg(wxWindow* parent)
{
    const DlgTemplate tmpl{"Update settings",           197, 49, DF_NONE, kSettingsControls,
                           std::size(kSettingsControls)};
    if (!BuildDialog(this, parent, tmpl))
        return;
    auto* list = GetDlgItemAs<wxChoice>(this, IDC_PERIOD);
    if (!list)
        return;
    // The order matters: the index in the list is what UpdatePeriod_ToChoice and
    // UpdatePeriod_FromChoice translate.
    for (const char* name : kUpdatePeriodNames)
        list->Append(name);
    int period = CUpdateManager::kDefaultPeriod;
    // The default is set again on failure, so nothing a failed read may have left in the variable
    // is used.
    if (!GetAppValue(CUpdateManager::kPeriod, VarID_int, &period))
        period = CUpdateManager::kDefaultPeriod;
    list->SetSelection(UpdatePeriod_ToChoice(period));
}

int CUpdateManagerSettingsDlg::DoModal()
{
    const int result = RunModal(*this);
    // Any result but OK leaves the stored period untouched.
    if (result != platform::IDOK)
        return result;
    auto* list = GetDlgItemAs<wxChoice>(this, IDC_PERIOD);
    // With no list or no selection, -1 goes to the conversion, so UpdatePeriod_FromChoice must
    // accept it.
    const int period = UpdatePeriod_FromChoice(list ? list->GetSelection() : -1);
    SetAppValue(CUpdateManager::kPeriod, VarID_int, &period);
    return result;
}

// --- The program's windows -------------------------------------------------------------

CProgramUpdateWindows& ProgramUpdateWindows()
{
    return g_UpdateWindows;
}

void CProgramUpdateWindows::ShowAlert()
{
    // Made on first use, and again if the earlier alert was destroyed along with its parent.
    if (!m_Alert)
    {
        wxWindow* parent = ProgramObjects().MainFrame;
        auto* alert = new CUpdateAlertDlg(parent);
        // The main window takes its children with it.
        alert->Bind(wxEVT_DESTROY,
                    [this, alert](wxWindowDestroyEvent& event)
                    {
                        event.Skip();
                        // Destroy events of child windows, such as the buttons, also travel up to
                        // this handler, so the sender is checked before the pointer is cleared.
                        // Without the clearing, the next ShowAlert would use a deleted window.
                        if (event.GetEventObject() == alert && m_Alert == alert)
                            m_Alert = nullptr;
                    });
        m_Alert = alert;
    }
    m_Alert->ShowWnd();
}

void CProgramUpdateWindows::RunManagerDialog()
{
    // A new dialog each time, so the tree is built from the store as it stands after the latest
    // check.
    CUpdateManagerDlg dlg(ProgramObjects().MainFrame, TheUpdateManager());
    dlg.DoModal();
}

void OnHelpCheckforupdates(CMainFrame& frame)
{
    WriteLogStr("OnHelpCheckforupdates (CMainFrame)");
    // Checked before anything else so the user learns why no check can run, instead of getting a
    // bare failure from the downloads.
    if (!FN_QelFuncExists("qURL.DownloadFile"))
    {
        ShowNotification(
            "M4TR cannot check for updates because the 'qURL' plugin is not installed or enabled",
            platform::MB_ICONERROR);
        return;
    }
    CUpdateManager& manager = TheUpdateManager();
    const int n = manager.UpdateChannels();
    // Zero new messages still opens the dialog; only -1, a broken connection with nothing unread,
    // does not.
    if (n >= 0)
    {
        if (IUpdateNoticeWindows* windows = manager.GetWindows())
            windows->RunManagerDialog();
    }
    // Runs after the modal dialog has closed, so the menu text takes in messages read there, and
    // also after a failed check.
    frame.UpdateAlertMenuText();
}
