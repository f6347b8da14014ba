/*
 * Lets the user name a mosaic map, set its tile size and pick a tile format from a filtered copy
 * of the application's list. The pane holds the values and the dialog holds only controls, with
 * Exchange carrying data between them in both directions. Showing the pane rebuilds the format
 * list first, then creates the window; UpdateData fills or reads it, and OnNext reads it once more
 * before validating. FormatIndex ties the two halves together: it counts positions in the filtered
 * list, which are also the positions in the drop-down.
 */
#include "ui/wizard/panes/CWizardPane_Mosaic.h"

#include <iterator>
#include <wx/choice.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "base/Log.h"
#include "maps/FormatLists.h"
#include "platform/MessageBox.h"
#include "platform/SafeNames.h"
#include "platform/Sound.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/ImportExportRules.h"
#include "ui/wizard/panes/PaneSupport.h"
#include "vars/CFileConfig.h"
#include "vars/dialogs/CVarListTree_dlg.h"

using namespace platform::gui;

namespace
{
// Each row ends in x, y, width and height. The name field and the Options button share a right
// edge: 62 + 140 and 158 + 44 both give 202, inside the template's width of 210.
const DlgControl kControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Map type:", 8, 9, 50, 8},
    {CWizardPaneDlg_Mosaic::IDC_MAPTYPE, DlgCtl::Edit, nullptr, 62, 7, 140, 12, DS_BORDER | DS_READONLY},
    {IDC_STATIC, DlgCtl::Static, "Map name:", 8, 25, 50, 8},
    {CWizardPaneDlg_Mosaic::IDC_NAME, DlgCtl::Edit, nullptr, 62, 23, 140, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "File format:", 8, 42, 50, 8},
    {CWizardPaneDlg_Mosaic::IDC_FORMAT, DlgCtl::ComboList, nullptr, 62, 40, 92, 14},
    {CWizardPaneDlg_Mosaic::IDC_OPTIONS, DlgCtl::PushButton, "Options...", 158, 39, 44, 14},
    {IDC_STATIC, DlgCtl::Static, "Tile size:", 8, 61, 50, 8},
    {CWizardPaneDlg_Mosaic::IDC_TILE, DlgCtl::Edit, nullptr, 62, 59, 40, 12, DS_BORDER | DS_CENTRE},
    {CWizardPaneDlg_Mosaic::IDC_TILESPIN, DlgCtl::UpDown, nullptr, 103, 59, 10, 12},
    {CWizardPaneDlg_Mosaic::IDC_TILETEXT, DlgCtl::Edit, nullptr, 62, 77, 140, 10, DS_READONLY},
};
const DlgTemplate kTemplate{"", 210, 95, DF_NONE, kControls, std::size(kControls)};

const char* const kClass = "CWizardPane_Mosaic::LookupFormatList";

// Always returns false, so a caller can report and leave in one statement. The label names the
// lookup, so other methods would need their own.
bool Fail(const char* reason)
{
    ReportFailure(kClass, reason);
    return false;
}
} // namespace

CWizardPane_Mosaic::CWizardPane_Mosaic()
{
    InitFromType(VarID_WizardPane_Mosaic);
}

CWizardPane_Mosaic::~CWizardPane_Mosaic()
{
    // The dialog keeps a plain pointer to this pane and must not outlive it.
    HidePanePlain();
}

void CWizardPane_Mosaic::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    // A failed or empty lookup does not stop the pane from showing; its result is ignored here.
    m_pOwner = pWizard;
    // The format list is rebuilt before the window fills its drop-down.
    if (LookupOnShow)
        LookupFormatList();
    ShowPaneDlg(pWizard, new CWizardPaneDlg_Mosaic(this));
}

void CWizardPane_Mosaic::UpdateData(bool save)
{
    auto* pDlg = static_cast<CWizardPaneDlg_Mosaic*>(m_pPaneDlg);
    if (!pDlg)
        return;
    if (save)
    {
        pDlg->Exchange(true);
        return;
    }
    // With neither an active nor a default format, the lookup leaves -1, so the first entry is
    // selected. This must precede RefreshControls, which passes the index to the drop-down.
    if (FormatIndex == -1)
        FormatIndex = 0;
    pDlg->Exchange(false);
    pDlg->RefreshControls();
    pDlg->UpdateTileText();
}

bool CWizardPane_Mosaic::OnNext()
{
    UpdateData(true);
    // An empty name is refused only where the user can type one; a read-only empty name passes
    // both name checks.
    if (NameEditable && MapName.empty())
    {
        ShowNotification("Please enter a map name", platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    // The name becomes the names of the tile files beside the master file.
    if (!MapName.empty() && !IsSafeName(MapName))
    {
        ShowNotification("The map name must be a plain name (no folders, \"..\" or control characters)",
                         platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    if (TileSize <= 0)
    {
        ShowNotification("Invalid mosaic tile size", platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    return true;
}

// A failure partway leaves the copies added so far in the list and FormatIndex unchanged.
bool CWizardPane_Mosaic::LookupFormatList()
{
    FormatList.DeleteAll();
    CVarList* pApp = nullptr;
    if (!GetFormatListData(MapName.c_str(), MapType, &pApp) || !pApp)
        return Fail("could not get app list");
    int defaultAt = -1, activeAt = -1;
    for (int i = 0; i < pApp->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (!pApp->GetItemI(i, &pItem) || !pItem)
            return Fail("could not get var handle");
        const CFileConfig* pFormat = FileConfigOf(pItem);
        if (!pFormat)
            return Fail("could not get format data");
        if (!MosaicFormatQualifies(pFormat->Flags, NativeFormatsOnly))
            continue;
        if (!FormatList.AddCopy(pItem))
            return Fail("could not add copy");
        // Skipped formats make this differ from i: if items 0 and 2 of the application's list
        // don't qualify, item 3 lands at position 1.
        const int at = FormatList.nItems() - 1;
        if (pFormat->Default)
            defaultAt = at;
        if (pFormat->IsActive)
            activeAt = at;
    }
    // An index already set survives a rebuild. Otherwise the active format wins over the default,
    // and the last one flagged wins among several.
    if (FormatIndex == -1)
        FormatIndex = activeAt >= 0 ? activeAt : defaultAt;
    return FormatList.nItems() > 0;
}

// The result belongs to FormatList, so the next lookup, which empties the list, invalidates it.
CVar* CWizardPane_Mosaic::GetChosenFormat() const
{
    CVar* pVar = nullptr;
    if (FormatIndex < 0 || !FormatList.GetItemI(FormatIndex, &pVar) || !FileConfigOf(pVar))
        return nullptr;
    return pVar;
}

CWizardPaneDlg_Mosaic::CWizardPaneDlg_Mosaic(CWizardPane_Mosaic* pPane)
    : CWizardPaneDlg(IDD, kTemplate), m_pPane(pPane)
{
}

bool CWizardPaneDlg_Mosaic::OnInitDialog()
{
    Bind(
        wxEVT_TEXT,
        [this](wxCommandEvent&) {
            if (m_Writing)
                return;
            Exchange(true);
            UpdateTileText();
        },
        DlgId(IDC_TILE));
    Bind(
        wxEVT_CHOICE,
        [this](wxCommandEvent&) {
            // The selection must be stored first, because UpdateOptionsState looks the format up
            // through FormatIndex.
            Exchange(true);
            UpdateOptionsState();
        },
        DlgId(IDC_FORMAT));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOptions(); }, DlgId(IDC_OPTIONS));
    wizpanes::BindSpinSteps(this, DlgId(IDC_TILESPIN), [this](int step) { OnSpin(step); });
    return true;
}

void CWizardPaneDlg_Mosaic::Exchange(bool save)
{
    CWizardPane_Mosaic& p = *m_pPane;
    // Setting the tile size text raises wxEVT_TEXT. Without this flag the handler would read the
    // controls back into the pane while they are still being filled.
    if (!save)
        m_Writing = true;
    wizpanes::ExchangeControls(
        this, {{IDC_NAME, &p.MapName}, {IDC_MAPTYPE, &p.MapTypeName}, {IDC_TILE, &p.TileSize}}, save);
    // Only saving handles the format here; RefreshControls sets the selection. With nothing
    // selected wxChoice gives -1, the same value the pane uses for no choice.
    if (!save)
        m_Writing = false;
    else if (auto* pFormat = GetDlgItemAs<wxChoice>(this, IDC_FORMAT))
        p.FormatIndex = pFormat->GetSelection();
}

void CWizardPaneDlg_Mosaic::RefreshControls()
{
    CWizardPane_Mosaic& p = *m_pPane;
    if (auto* pName = GetDlgItemAs<wxTextCtrl>(this, IDC_NAME))
        pName->SetEditable(p.NameEditable);
    FillChoiceWithNames(IDC_FORMAT, p.FormatList, p.FormatIndex);
    UpdateOptionsState();
    Refresh();
}

void CWizardPaneDlg_Mosaic::UpdateTileText()
{
    const CWizardPane_Mosaic& p = *m_pPane;
    m_Writing = true;
    SetDlgItemText(this, IDC_TILETEXT, MosaicTileText(p.MapWidth, p.MapHeight, p.TileSize));
    m_Writing = false;
}

void CWizardPaneDlg_Mosaic::UpdateOptionsState()
{
    const CFileConfig* pFormat = FileConfigOf(m_pPane->GetChosenFormat());
    CVarList* pOptions = nullptr;
    // Enabled only when the chosen format has at least one option to edit.
    EnableDlgItem(this, IDC_OPTIONS,
                  pFormat && pFormat->GetOptionList(&pOptions) && pOptions && pOptions->nItems() > 0);
}

void CWizardPaneDlg_Mosaic::OnSpin(int delta)
{
    // Picks up a typed size first, so the step starts from what the user sees.
    Exchange(true);
    if (!TileSizeStep(m_pPane->TileSize, delta))
        platform::MessageBeep(platform::BEEP_ICONWARNING);
    // The write-back keeps the text handler quiet, so the tile text has to be updated explicitly
    // afterwards.
    Exchange(false);
    UpdateTileText();
}

void CWizardPaneDlg_Mosaic::OnOptions()
{
    // Only the pane's copy changes; the application's record stays as it is.
    wizpanes::EditFormatOptions(this, FileConfigOf(m_pPane->GetChosenFormat()));
}
