/*
 * Collects the name of a file to open and puts the calls that open it into the wizard's program.
 * Typing, browsing and picking a recent project all lead to SetFilename, which classifies the
 * name, adjusts the panes that follow, stores the name in the main block and switches Next. Commit
 * later passes the stored name to AppendOpenCalls. Where code and not the user fills the edit
 * field, it goes through ShowFilename, whose m_Filling flag keeps the text event from calling
 * SetFilename as well.
 */
#include "ui/wizard/panes/CWizardPane_Open.h"

#include <iterator>
#include <wx/dcclient.h>
#include <wx/listbox.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include "base/Log.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "project/calllist/COrvelBlock.h"
#include "project/model/ProjectShell.h"
#include "ui/frame/RecentProjects.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/OpenProjectRules.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/SettingsTree.h"
#include "vars/VarTypes.h"

using namespace platform::gui;

namespace
{
const DlgControl kControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Project file:", 8, 8, 100, 8},
    {CWizardPaneDlg_Open::IDC_FILENAME, DlgCtl::Edit, nullptr, 8, 19, 185, 12, DS_BORDER},
    {CWizardPaneDlg_Open::IDC_BROWSE, DlgCtl::PushButton, "...", 197, 18, 20, 14},
    {IDC_STATIC, DlgCtl::Static, "Recent projects", 8, 44, 100, 8},
    {CWizardPaneDlg_Open::IDC_RECENT, DlgCtl::ListBox, nullptr, 8, 55, 209, 70, DS_BORDER | DS_VSCROLL},
};
const DlgTemplate kTemplate{"", 225, 130, DF_NONE, kControls, std::size(kControls)};

// The file-open filter: project files, every supported type (the map
// formats that can load heightfields) and all files.
std::string BrowseFilter()
{
    // Each part is a caption and a pattern list, both closed by a bar, so the parts can simply be
    // joined. Without a format list the middle part is left out.
    std::string filter = "M4TR project files|*.proj;*.qproj;*.mgf|";
    CVarList* pFormats = nullptr;
    if (GetFormatListData("HF", MAPTYPE_HF, &pFormats) && pFormats)
    {
        // The closing bar waits until after the loop, which adds to the same pattern list: a
        // loadable format with the extension png appends ";*.png".
        filter += "All supported types|*.proj;*.qproj;*.mgf;*.mmf;*.wmf";
        for (int i = 0; i < pFormats->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            const CFileConfig* pFormat = pFormats->GetItemI(i, &pItem) ? FileConfigOf(pItem) : nullptr;
            // Formats that cannot load are skipped, and so are those without an extension, which
            // would add the bare pattern "*.".
            if (pFormat && (pFormat->Flags & FILECFG_LOAD) && !pFormat->FileExt.empty())
                filter += ";*." + pFormat->FileExt;
        }
        filter += "|";
    }
    return filter + "All files (*.*)|*.*|";
}
} // namespace

CWizardPane_Open::CWizardPane_Open()
{
    InitFromType(VarID_WizardPane_Open);
}

CWizardPane_Open::~CWizardPane_Open()
{
    HidePanePlain();
}

bool CWizardPane_Open::CanOpen(const std::string& fileName)
{
    switch (ClassifyOpenFile(fileName))
    {
    case OpenFileKind::Unsupported:
        return false;
    // If that pane is not registered the file is refused here, so SetFilename never tries to add a
    // pane that does not exist.
    case OpenFileKind::HeightFieldNonNative:
        // Such a file needs the import options pane.
        return WizardPane_IsRegistered(VarID_WizardPane_ImportImageHF);
    default:
        return true;
    }
}

void CWizardPane_Open::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd())
        return;
    if (!ShowPaneDlg(pWizard, new CWizardPaneDlg_Open(this)))
        return;
    // Restoring the name must not count as typing. SetFilename therefore does not run, and Next
    // has to be set separately on the following line.
    static_cast<CWizardPaneDlg_Open*>(m_pPaneDlg)->ShowFilename(m_FileName);
    SetNextEnabled(CanOpen(m_FileName));
}

void CWizardPane_Open::SetFilename(const std::string& fileName)
{
    m_FileName = fileName;
    CWizardDlg* pWizard = GetWizard();
    // The import pane is taken out first and put back below only for a name that needs it. As this
    // runs on each keystroke, copies would otherwise pile up.
    if (pWizard)
        pWizard->KillNextPaneIf(VarID_WizardPane_ImportImageHF);
    const bool canOpen = CanOpen(fileName);
    if (pWizard && canOpen && ClassifyOpenFile(fileName) == OpenFileKind::HeightFieldNonNative)
        pWizard->AddNextPane(VarID_WizardPane_ImportImageHF);
    COrvelBlock* pMain = nullptr;
    if (pWizard && GetMainBlock(&pMain) && pMain)
    {
        CVar* pVar = nullptr;
        // The variable is created on the first call and merely overwritten by later ones.
        if (!pMain->Locals().GetOrCreate(VarID_string, "FileName", &pVar) || !pVar ||
            !pMain->Locals().SetItemValueA("FileName", VarID_string, &fileName))
        {
            ReportError("CWizardPane_Open::SetFilename error:\r\n - cannot set the program's file name");
            return;
        }
    }
    // An empty name or one the pane cannot open would only run an empty
    // program.
    SetNextEnabled(canOpen);
}

void CWizardPane_Open::Commit()
{
    COrvelBlock* pMain = nullptr;
    if (!GetMainBlock(&pMain) || !pMain)
        return;
    AppendOpenCalls(*pMain, m_FileName);
}

CWizardPaneDlg_Open::CWizardPaneDlg_Open(CWizardPane_Open* pPane) : CWizardPaneDlg(IDD, kTemplate), m_pPane(pPane) {}

bool CWizardPaneDlg_Open::OnInitDialog()
{
    auto* pRecent = GetDlgItemAs<wxListBox>(this, IDC_RECENT);
    if (pRecent)
    {
        pRecent->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        // Most recent first, as the list keeps them; the entry shows the
        // name and keeps the full path.
        void* pData = nullptr;
        // A missing list leaves the box empty, and the user can still type or browse.
        if (SettingsTree().GetItemDataA("MRU", VarID_varlist, &pData) && pData)
        {
            const auto* pMru = static_cast<const CVarList*>(pData);
            for (int i = 0; i < pMru->nItems(); ++i)
            {
                CVar* pItem = nullptr;
                std::string path;
                // Entries that hold no string are skipped, so a row's number need not match its
                // place in the stored list. That is why each row carries its own path.
                if (!pMru->GetItemI(i, &pItem) || !pItem || !pItem->IsType(VarID_string) || !pItem->GetValue(&path))
                    continue;
                // The list box takes ownership of the client data and deletes it together with the
                // row.
                pRecent->Append(wxString::FromUTF8(pItem->GetName()), new wxStringClientData(wxString::FromUTF8(path)));
            }
        }
        pRecent->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnRecentSelected(); });
        pRecent->Bind(wxEVT_LISTBOX_DCLICK, [this, pRecent](wxCommandEvent&) {
            // A gone entry was already reported when it was selected.
            CWizardDlg* pWizard = m_pPane->GetWizard();
            if (pWizard && pRecent->GetSelection() != wxNOT_FOUND)
                pWizard->GoNext();
        });
    }
    if (wxWindow* pEdit = GetDlgItem(this, IDC_FILENAME))
        pEdit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            // Only real typing gets through; text set by ShowFilename is ignored here.
            if (!m_Filling)
                m_pPane->SetFilename(GetDlgItemText(this, IDC_FILENAME));
        });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, DlgId(IDC_BROWSE));
    Bind(wxEVT_PAINT, &CWizardPaneDlg_Open::OnPaint, this);
    return true;
}

void CWizardPaneDlg_Open::ShowFilename(const std::string& fileName)
{
    // The edit control sends its text event while the text is being set, so the flag must be up
    // around the call. Callers with a new name pass it to SetFilename themselves.
    m_Filling = true;
    SetDlgItemText(this, IDC_FILENAME, fileName);
    m_Filling = false;
}

void CWizardPaneDlg_Open::OnRecentSelected()
{
    auto* pRecent = GetDlgItemAs<wxListBox>(this, IDC_RECENT);
    const int sel = pRecent ? pRecent->GetSelection() : wxNOT_FOUND;
    if (sel == wxNOT_FOUND)
        return;
    auto* pPath = dynamic_cast<wxStringClientData*>(pRecent->GetClientObject(static_cast<unsigned>(sel)));
    if (!pPath)
        return;
    // Copied out first, because deleting the row below also destroys the client data.
    const std::string path = pPath->GetData().utf8_string();
    bool removed = false;
    if (!RecentProjectExists(path, &removed))
    {
        // An entry dropped from the recent projects leaves the box too; otherwise it is only
        // deselected. Either way no row stays selected, so a double click on it does not go on to
        // the next pane.
        if (removed)
            pRecent->Delete(static_cast<unsigned>(sel));
        else
            pRecent->SetSelection(wxNOT_FOUND);
        return;
    }
    ShowFilename(path);
    m_pPane->SetFilename(path);
}

void CWizardPaneDlg_Open::OnBrowse()
{
    std::string path;
    // Cancelling the dialog leaves both the field and the pane as they were.
    if (!ProjectShell().FileDialog(true, "", GetDlgItemText(this, IDC_FILENAME), BrowseFilter(), path))
        return;
    ShowFilename(path);
    m_pPane->SetFilename(path);
}

void CWizardPaneDlg_Open::OnPaint(wxPaintEvent&)
{
    // A wxPaintDC has to be created in a paint handler, as it is what marks the window as painted.
    wxPaintDC dc(this);
    // The groove lies between the file field, which ends at 19 + 12 = 31, and the heading at 44.
    // It runs from 8 to 217, the width of the list (8 + 209).
    const wxPoint from = ConvertDialogToPixels(wxPoint(8, 38));
    const wxPoint to = ConvertDialogToPixels(wxPoint(217, 38));
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.DrawLine(from.x, from.y, to.x, from.y);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
    // The light line one pixel below the dark one gives the etched look.
    dc.DrawLine(from.x, from.y + 1, to.x, from.y + 1);
}
