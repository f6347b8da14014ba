/*
 * Runs the tabbed mask editor on a working copy of the caller's mask. AttachMask must come before
 * DoModal, since OK needs a mask to copy back to. The pane objects are made when the dialog is set
 * up, but a pane makes its window when SelectPane first shows it; leaving a pane means
 * ValidatePane and then HidePane, the step in which a range pane puts its fields into m_Working.
 * OK commits the current pane, saves the working mask to its file and then copies it back, so a
 * failed save leaves the caller's mask untouched.
 */
#include "ui/resources/CMaskEditDlg.h"

#include <filesystem>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/panel.h>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/program/ProgramSeams.h"
#include "ui/resources/CMaskEditPane_dlg.h"
#include "ui/resources/MaskEditRules.h"
#include "ui/widgets/MyTabCtrl.h"
#include "ui/widgets/ShellLinkCtrl.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "vars/SettingsTree.h"

using namespace platform::gui;

namespace
{
const DlgControl kControls[] = {
    {CMaskEditDlg::IDC_SAVEAS, DlgCtl::PushButton, "Save as", 95, 165, 50, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 149, 165, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 203, 165, 50, 14},
};
const DlgTemplate kTemplate{"Mask Editor", 260, 186, DF_NONE, kControls, std::size(kControls)};

// The position here is also the pane's index in m_Panes and the number stored as LastPaneID, so
// captions and panes must be reordered together.
const char* const kTabs[CMaskEditDlg::PANE_COUNT] = {"Altitude", "Gradient", "Water depth", "Salinity",
                                                     "Land types"};
const char* const kHelpPage = "/docs/doku.php?id=m4tr:userguide:res:masks:maskedit";
const char* const kX0 = "Local.UI.Dialogs.MaskEdit.x0";
const char* const kY0 = "Local.UI.Dialogs.MaskEdit.y0";
const char* const kLastPane = "Local.UI.Dialogs.MaskEdit.LastPaneID";

// A setting that cannot be read counts as 0: the place reads as (0, 0) and the last pane as the
// first tab.
int ReadInt(const char* path)
{
    int value = 0;
    if (!GetAppValue(path, VarID_int, &value))
        return 0;
    return value;
}

void WriteInt(const char* path, int value)
{
    SetAppValue(path, VarID_int, &value);
}
} // namespace

CMaskEditDlg::CMaskEditDlg(wxWindow* parent)
{
    if (!BuildDialog(this, parent, kTemplate))
        return;
    int x = 0, y = 0, cx = 0, cy = 0;
    // In dialog units: the tabs run from 7 to 253 in a window 260 wide and end at 159, six units
    // above the buttons at 165.
    DlgRectToPixels(this, 7, 7, 246, 152, x, y, cx, cy);
    m_pTabs = new CMyTabCtrl(this, DlgId(IDC_TAB), wxPoint(x, y), wxSize(cx, cy));
    // The tabs come right after the dialog's first control in the tab order.
    m_pTabs->MoveBeforeInTabOrder(GetDlgItem(this, IDC_SAVEAS));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedOk(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedCancel(); }, wxID_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedSaveasButton(); }, DlgId(IDC_SAVEAS));
    // The close box takes the cancel path too, so the window's place is stored and the panes are
    // deleted there as well.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnBnClickedCancel(); });
}

CMaskEditDlg::~CMaskEditDlg()
{
    // The pane windows go before the dialog takes its children down.
    DeletePanes();
}

// The caller's mask is kept by pointer for the copy back on OK, so it must stay alive until the
// modal run has ended.
bool CMaskEditDlg::AttachMask(CMaskGen* pMask)
{
    if (!pMask)
        return false;
    m_pAttached = pMask;
    return pMask->CopyTo(&m_Working);
}

bool CMaskEditDlg::GetMaskGen(CMaskGen** ppMask)
{
    if (!ppMask)
        return false;
    *ppMask = &m_Working;
    return true;
}

int CMaskEditDlg::DoModal()
{
    if (!GetHandle() || !m_pTabs)
        return platform::IDCANCEL;
    // The setup runs once per object, while the end of a run deletes the panes. Use a new dialog
    // object for each run, as EditMask does.
    if (!m_Initialised)
        OnInitDialog();
    return RunModal(*this);
}

bool CMaskEditDlg::OnInitDialog()
{
    m_Initialised = true;
    const int x0 = ReadInt(kX0), y0 = ReadInt(kY0);
    // Since 0 also means "not stored", the window moves only when both numbers are nonzero; a
    // stored place of (0, 300) keeps the default position.
    if (x0 != 0 && y0 != 0)
        Move(x0, y0);

    m_pLink = new CShellLinkCtrl;
    if (m_pLink->Create(this, "On-line help", WizardPane_HelpUrl(kHelpPage)))
    {
        m_pLink->Show();
        m_pLink->PlaceInDialog(7, 6, CShellLinkCtrl::PLACE_FROM_BOTTOM);
    }

    // The panes have no windows yet. Each one is given the tab page of the same index by PaneHost
    // when it is first shown.
    m_Panes = {new CMaskEditPane1_dlg, new CMaskEditPane2_dlg, new CMaskEditPane3_dlg, new CMaskEditPane4_dlg,
               new CMaskEditPane5_dlg};
    for (const char* caption : kTabs)
        m_pTabs->AddPage(new wxPanel(m_pTabs), caption);
    // Bound once the pages are in, so OnTabChanged hears nothing of the tabs being filled.
    m_pTabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CMaskEditDlg::OnTabChanged, this);

    const int last = ReadInt(kLastPane);
    // ChangeSelection sends no page-changed event, so the pane has to be shown by the SelectPane
    // call that follows.
    if (last >= 0 && last < PANE_COUNT)
        m_pTabs->ChangeSelection(static_cast<size_t>(last));
    SelectPane(last);
    return true;
}

void CMaskEditDlg::OnTabChanged(wxBookCtrlEvent& event)
{
    // Book events travel up the window tree, so one from a book control inside a pane would arrive
    // here as well; it is passed on.
    if (event.GetEventObject() != m_pTabs)
    {
        event.Skip();
        return;
    }
    const int selected = event.GetSelection();
    if (selected == m_CurPaneIndex)
        return;
    // A refused pane keeps the user on its tab. The toolkit's own vetoing
    // of a change is not kept by every tab control, so the tab goes back
    // once the change is through.
    const int previous = m_CurPaneIndex;
    // With no pane shown before (-1) there is no tab to go back to.
    if (!SelectPane(selected) && previous >= 0)
        CallAfter(
            [this, previous]
            {
                // This runs later from the event loop. If another pane became current or the panes
                // were deleted in between, the index no longer matches and the tab is left alone.
                if (m_pTabs && m_CurPaneIndex == previous)
                    m_pTabs->ChangeSelection(static_cast<size_t>(previous));
            });
}

// Finds the pane's page by its position in m_Panes. The result is null for a pane of another
// dialog or a page that does not exist, and the pane then cannot make its window.
wxWindow* CMaskEditDlg::PaneHost(const CMaskEditPane_dlg* pPane) const
{
    for (int i = 0; i < PANE_COUNT; ++i)
        if (m_Panes[i] == pPane && m_pTabs && static_cast<size_t>(i) < m_pTabs->GetPageCount())
            return m_pTabs->GetPage(static_cast<size_t>(i));
    return nullptr;
}

CMaskEditPane_dlg* CMaskEditDlg::GetPane(int index) const
{
    return index >= 0 && index < PANE_COUNT ? m_Panes[index] : nullptr;
}

bool CMaskEditDlg::SelectPane(int index)
{
    if (m_pCurPane)
    {
        // Validation comes before any change, so a refusal leaves the pane, its index and its
        // window as they were.
        if (!m_pCurPane->ValidatePane())
            return false;
        m_pCurPane->HidePane();
    }
    // Cleared before the new index is looked up, so an index such as -1 ends with no current pane
    // and not with the one just hidden.
    m_pCurPane = nullptr;
    m_CurPaneIndex = -1;
    CMaskEditPane_dlg* pPane = GetPane(index);
    if (!pPane)
        return false;
    m_pCurPane = pPane;
    m_CurPaneIndex = index;
    pPane->ShowPane(this);
    return true;
}

bool CMaskEditDlg::CommitCurrentPane()
{
    if (!m_pCurPane)
        return true;
    if (!m_pCurPane->ValidatePane())
        return false;
    // Hiding is what stores a range pane's fields in the working mask. Showing it again reloads
    // them, so the user can go on editing if the save fails or the dialog stays open.
    m_pCurPane->HidePane();
    m_pCurPane->ShowPane(this);
    return true;
}

void CMaskEditDlg::OnBnClickedOk()
{
    // Written before validation, so the tab is remembered even when this OK is refused.
    if (m_pCurPane)
        WriteInt(kLastPane, m_CurPaneIndex);
    if (!CommitCurrentPane())
        return;
    if (!m_pAttached)
    {
        ReportFailure("CMaskEditDlg::OnBnClickedOk", "invalid mask handle");
        return;
    }
    // A mask without a name has no file to go to. Whatever the answer, the dialog stays open
    // afterwards and the user has to press OK again to finish.
    if (m_Working.Name.empty())
    {
        if (ShowQuery("Save mask?", platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES) ==
            platform::IDYES)
            OnBnClickedSaveasButton();
        return;
    }
    // Only a name without the mask ending gets one; dots before it stay.
    const std::string name = maskedit::MaskFileNameForSave(m_Working.Name);
    if (!m_Working.SaveFileAs(name.c_str()))
    {
        ReportFailure("CMaskEditDlg::OnBnClickedOk", FormatStr("cannot save file to '%s'", name.c_str()));
        return;
    }
    if (!m_Working.CopyTo(m_pAttached))
    {
        ReportFailure("CMaskEditDlg::OnBnClickedOk", "cannot copy the mask back");
        return;
    }
    SaveWindowState();
    EndModal(wxID_OK);
}

void CMaskEditDlg::OnBnClickedSaveasButton()
{
    if (!CommitCurrentPane())
        return;
    std::string dir;
    if (!MASKGEN_GetMasksDir(dir))
    {
        ReportFailure("CMaskEditDlg::OnBnClickedSaveasButton", "cannot get resources path");
        return;
    }
    namespace fs = std::filesystem;
    // The masks are listed from this folder; where it is missing the chooser
    // would start elsewhere and a mask saved there would never be listed.
    std::error_code made;
    // A folder that already exists is no error. A failure is only reported; the chooser still
    // opens, and the user can pick another place.
    fs::create_directories(dir, made);
    if (made)
        ReportFailure("CMaskEditDlg::OnBnClickedSaveasButton",
                      "cannot create the masks folder '" + dir + "': " + made.message());
    wxString startDir = wxString::FromUTF8(dir), startFile;
    if (!m_Working.Name.empty())
    {
        // A name such as "dry.mask.xml" is looked up in the masks folder, an absolute one is used
        // as it stands. If there is no such file, the chooser opens in the masks folder with no
        // name filled in.
        const fs::path current = IsAbsolutePath(m_Working.Name) ? fs::path(m_Working.Name) : fs::path(dir) / m_Working.Name;
        std::error_code ec;
        if (fs::exists(current, ec))
        {
            startDir = wxString::FromUTF8(current.parent_path().string());
            startFile = wxString::FromUTF8(current.filename().string());
        }
    }
    wxFileDialog files(this, "Save As", startDir, startFile, "Mask files (*.mask.xml)|*.mask.xml",
                       wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (files.ShowModal() != wxID_OK)
        return;
    // A name typed without the ending gets it, as the dialog's default
    // extension gives it.
    const std::string path = maskedit::MaskFileNameForSave(files.GetPath().utf8_string());
    (void)m_Working.SaveFileAs(path.c_str()); // SaveFileAs reports its own failure
}

void CMaskEditDlg::OnBnClickedCancel()
{
    SaveWindowState();
    // EndModal is meant for a dialog in a modal loop; one shown in another way is hidden instead.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

void CMaskEditDlg::SaveWindowState()
{
    const wxPoint at = GetPosition();
    WriteInt(kX0, at.x);
    WriteInt(kY0, at.y);
    if (m_pCurPane)
    {
        WriteInt(kLastPane, m_CurPaneIndex);
        // The hide still writes the pane's fields into m_Working. On a cancel that has no effect
        // on the caller, as the copy is not written back.
        m_pCurPane->HidePane();
        m_pCurPane = nullptr;
        m_CurPaneIndex = -1;
    }
    DeletePanes();
}

void CMaskEditDlg::DeletePanes()
{
    for (CMaskEditPane_dlg*& pPane : m_Panes)
    {
        if (!pPane)
            continue;
        // A pane with a window is removed through Destroy, which also deletes the object; one that
        // was never shown has no window and is deleted directly. The entries become null, so the
        // destructor can call this again after SaveWindowState.
        if (pPane->IsCreated())
            pPane->Destroy();
        else
            delete pPane;
        pPane = nullptr;
    }
    m_pCurPane = nullptr;
}

// True means that the mask was saved and now holds the edited values. The dialog lives on the
// stack for this one run, with the program's top window, if there is one, as its parent.
bool CProgramAppShell::EditMask(CMaskGen& mask)
{
    CMaskEditDlg dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    if (!dlg.AttachMask(&mask))
        return false;
    return dlg.DoModal() == platform::IDOK;
}
