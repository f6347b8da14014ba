/*
 * Lets the user pick how a new map is started and builds the rest of the wizard from that choice.
 * A click in the list box goes through OnSelChange to SetAlgorithm, which removes the panes after
 * this one and has AddTypePanes append those of the new type. The chosen index lives in the pane,
 * so it survives the window, and showing the pane again restores the selection. The window reads
 * its texts from the pane's type list and reports back through its pane pointer.
 */
#include "ui/wizard/CWizardPane_Algorithms.h"

#include <iterator>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "app/WndSettings.h"
#include "app/dialogs/StdFont.h"
#include "app/dialogs/Wthru.h"
#include "base/Log.h"
#include "base/WndUnits.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/WxWindowMetrics.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/WizardPaneTypes.h"

using namespace platform::gui;

namespace
{
const DlgControl kControls[] = {
    {CWizardPaneDlg_Algorithms::IDC_LIST, DlgCtl::ListBox, nullptr, 7, 7, 196, 80, DS_BORDER | DS_VSCROLL},
    {CWizardPaneDlg_Algorithms::IDC_INFO, DlgCtl::Edit, nullptr, 7, 92, 196, 40,
     DS_BORDER | DS_MULTILINE | DS_READONLY},
};
const DlgTemplate kTemplate{"", 210, 140, DF_NONE, kControls, std::size(kControls)};

// The position of a row is the index that AddTypePanes switches on, so the rows and the TYPE_
// constants must keep the same order.
const struct
{
    const char* Name;
    const char* Description;
} kTypes[] = {
    {"Designable map (recommended)",
     "Start with an automatically-generated design map,\r\nthen generate the heightmap, texture, etc."},
    {"Blank designable map", "Start by editing a blank design map,\r\nthen generate the heightmap, texture, etc."},
    {"Perlin heightmap", "Generate a heightmap using a Perlin algorithm."},
    {"Fractal heightmap", "Generate a heightmap using a fractal algorithm."},
    {"Blank heightmap", "Start by editing a completely flat heightmap."},
};
} // namespace

CWizardPane_Algorithms::CWizardPane_Algorithms()
{
    InitFromType(VarID_WizardPane_Algorithms);
    for (const auto& type : kTypes)
    {
        const std::string description = type.Description;
        // The item name becomes the list box row; the item value is the description shown below
        // it.
        if (!m_TypeList.AddValue(VarID_string, type.Name, &description))
            ReportError("CWizardPane_Algorithms::CWizardPane_Algorithms error:\r\n - cannot fill type list");
    }
}

CWizardPane_Algorithms::~CWizardPane_Algorithms()
{
    // Destroys the window while this object is still whole, because the window keeps a pointer
    // back to it.
    HidePanePlain();
}

void CWizardPane_Algorithms::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    m_pOwner = pWizard;
    int cyInfo = 40;
    pWizard->GetWizardSetting("Panes.Algorithms.cyInfo", VarID_int, &cyInfo, true);
    int cx = 0;
    // The height is converted before the window exists, ready for the first FormatWindow, which
    // SetPaneSize triggers. The converted width is not used.
    DlgUnitsToPixels(ToWindowHandle(pWizard), 0, cyInfo, cx, m_InfoHeight);
    auto* pDlg = new CWizardPaneDlg_Algorithms(this);
    m_pPaneDlg = pDlg;
    if (!pDlg->CreatePane(pWizard))
    {
        ReportError("CWizardPane_Algorithms::ShowPane error:\r\n - cannot create pane window");
        m_pPaneDlg = nullptr;
        delete pDlg;
        return;
    }
    pDlg->Show();
    // On the first show a negative selection becomes row 0, which counts as a change and adds that
    // row's panes. When the user comes back, the index is unchanged, so the later panes and their
    // values are kept.
    SetAlgorithm(m_SelectedType < 0 ? 0 : m_SelectedType);
    if (GuidePage > 0)
        wthru::ShowWthru(GuidePage);
}

void CWizardPane_Algorithms::SetPaneSize(int x, int y, int cx, int cy)
{
    if (cx <= 0 || cy <= 0 || !m_pPaneDlg)
        return;
    m_pPaneDlg->SetSize(x, y, cx, cy);
    // Must follow SetSize, since the layout is computed from the new client size. The cast holds
    // because ShowPane stores this window class.
    static_cast<CWizardPaneDlg_Algorithms*>(m_pPaneDlg)->FormatWindow();
}

void CWizardPane_Algorithms::HidePane()
{
    // Nothing needs saving: SetAlgorithm has already stored the selection at each change.
    HidePanePlain();
}

void CWizardPane_Algorithms::SetAlgorithm(int index)
{
    if (index < 0 || index >= m_TypeList.nItems())
    {
        ReportError("CWizardPane_Algorithms::SetAlgorithm big whoopsie:\r\n - invalid var index");
        return;
    }
    // Choosing the current row again must not rebuild the list, as that would throw away what the
    // user entered in later panes. Without an owner the choice is not recorded.
    if (index != m_SelectedType && m_pOwner)
    {
        // The old panes go first, so the new ones directly follow this pane.
        m_pOwner->KillSubsequentPanes();
        m_SelectedType = index;
        AddTypePanes(index);
    }
    if (m_pOwner)
    {
        m_pOwner->SetNextEnabled(true);
        // Repaints the banner, whose step counter depends on the number of panes. With this pane
        // first, the designable map adds four panes and gives "(1/5)"; the blank heightmap adds
        // one and gives "(1/2)".
        m_pOwner->Refresh();
    }
}

// The order of the add calls is the order of the wizard's steps. An index without a case adds
// nothing and leaves this pane last.
void CWizardPane_Algorithms::AddTypePanes(int index)
{
    CWizardDlg* pWizard = m_pOwner;
    // A null helpId keeps the help page the pane already has. Options go into FlagList after
    // construction, so a pane's constructor cannot see them; they must be read later, for example
    // when the pane is shown.
    const auto add = [pWizard](VarID type, const char* helpId, const char* option = nullptr) {
        CWizardPane* pPane = nullptr;
        if (!pWizard->AddPane(type, &pPane) || !pPane)
            return;
        if (helpId)
            pPane->HelpPage = WizardPane_HelpPath(helpId);
        if (option)
            WizardPane_SetOption(pPane->FlagList, option, true);
    };
    switch (index)
    {
    case TYPE_DESIGN:
        add(VarID_WizardPane_HF, "m4tr:userguide:newmap:design_inflate", WIZOPT_HF_DESIGNMODE);
        add(VarID_WizardPane_Design, "m4tr:userguide:newmap:design_inflate#the_design_map_size_wizard_pane");
        add(VarID_WizardPane_Design2, "m4tr:userguide:newmap:design_inflate#the_design_map_parameters_wizard_pane");
        add(VarID_WizardPane_Automation, nullptr);
        break;
    case TYPE_BLANK_DESIGN:
        // The same pane type serves several algorithms; its option flag and help page tell the
        // uses apart.
        add(VarID_WizardPane_HF, "m4tr:userguide:newmap:design_inflate_blank", WIZOPT_HF_DESIGNMODE);
        add(VarID_WizardPane_Design, "m4tr:userguide:newmap:design_inflate_blank", WIZOPT_DM_BLANK);
        break;
    case TYPE_PERLIN:
        add(VarID_WizardPane_HF, "m4tr:userguide:newmap:perlin", WIZOPT_HF_NOWRAP);
        add(VarID_WizardPane_Perlin, nullptr);
        add(VarID_WizardPane_Automation, nullptr);
        break;
    case TYPE_FRACTAL:
        add(VarID_WizardPane_Fractal, nullptr);
        add(VarID_WizardPane_Automation, nullptr);
        break;
    case TYPE_BLANK_HF:
        add(VarID_WizardPane_HF, "m4tr:userguide:newmap:blank_hf", WIZOPT_HF_BLANK);
        break;
    default:
        break;
    }
}

CWizardPaneDlg_Algorithms::CWizardPaneDlg_Algorithms(CWizardPane_Algorithms* pPane)
    : CWizardPaneDlg(IDD, kTemplate), m_pPane(pPane)
{
}

bool CWizardPaneDlg_Algorithms::OnInitDialog()
{
    auto* pList = GetDlgItemAs<wxListBox>(this, IDC_LIST);
    auto* pInfo = GetDlgItemAs<wxTextCtrl>(this, IDC_INFO);
    // Without both controls the window stays unfilled, but true still lets CreatePane set the
    // focus.
    if (!pList || !pInfo)
        return true;
    wxFont font;
    if (GetStdWxFont(nullptr, font))
    {
        pList->SetFont(font);
        pInfo->SetFont(font);
    }
    // Read-only texts of these windows are dark blue on white.
    pInfo->SetForegroundColour(wxColour(0, 0, 180));
    pInfo->SetBackgroundColour(*wxWHITE);
    const CVarList& types = m_pPane->GetTypeList();
    for (int i = 0; i < types.nItems(); ++i)
    {
        std::string name;
        types.GetItemNameI(i, name);
        pList->Append(wxString::FromUTF8(name));
    }
    // Uses the same fallback to row 0 as ShowPane, so the highlighted row and the panes added
    // afterwards match.
    const int selected = m_pPane->GetSelectedType() < 0 ? 0 : m_pPane->GetSelectedType();
    pList->SetSelection(selected);
    UpdateInfo();
    // Setting the selection from code sends no wxEVT_LISTBOX, so ShowPane calls SetAlgorithm
    // itself for the initial row.
    pList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelChange(); });
    return true;
}

void CWizardPaneDlg_Algorithms::UpdateInfo()
{
    auto* pList = GetDlgItemAs<wxListBox>(this, IDC_LIST);
    const int selected = pList ? pList->GetSelection() : wxNOT_FOUND;
    // This prompt stays when no row is selected; otherwise the row's description replaces it.
    InfoText = "Please select an algorithm.";
    const CVarList& types = m_pPane->GetTypeList();
    if (selected != wxNOT_FOUND && selected < types.nItems())
        types.GetItemValueI(selected, VarID_string, &InfoText);
    // ChangeValue, unlike SetValue, sends no text event.
    if (auto* pInfo = GetDlgItemAs<wxTextCtrl>(this, IDC_INFO))
        pInfo->ChangeValue(wxString::FromUTF8(InfoText));
}

void CWizardPaneDlg_Algorithms::OnSelChange()
{
    UpdateInfo();
    auto* pList = GetDlgItemAs<wxListBox>(this, IDC_LIST);
    // A cleared selection updates the text but leaves the chosen algorithm and its panes in place.
    if (pList && pList->GetSelection() != wxNOT_FOUND)
        m_pPane->SetAlgorithm(pList->GetSelection());
}

void CWizardPaneDlg_Algorithms::FormatWindow()
{
    const int dpi = M4TRfns::GetWndDPIOrDefault("CWizardPaneDlg_Algorithms::FormatWindow");
    int margin = 10;
    int spacing = 8;
    GetWndSetting(WNDCLASS_DIALOGS, dpi, "StdDlg.Margin", VarID_int, &margin, true, true);
    GetWndSetting(WNDCLASS_DIALOGS, dpi, "StdDlg.Spacing", VarID_int, &spacing, true, true);
    const wxSize client = GetClientSize();
    // The info box keeps its height and the list takes the rest. For a client area of 300 by 200,
    // margin 10, spacing 8 and info height 60, the width is 281 and the list height 113; the list
    // spans y 10 to 123 and the info box 131 to 191.
    const int infoHeight = m_pPane->m_InfoHeight;
    const int width = client.x + 1 - 2 * margin;
    const int listHeight = client.y - 2 * margin - infoHeight - spacing + 1;
    MoveWindow(GetDlgItem(this, IDC_LIST), margin, margin, width, listHeight);
    MoveWindow(GetDlgItem(this, IDC_INFO), margin, listHeight + spacing + margin, width, infoHeight);
}

bool UI_RegisterCoreWizardPanes()
{
    // The factory allocates a new pane on each call, so no state carries over from one wizard run
    // to the next.
    return WizardPane_RegisterClass(VarID_WizardPane_Algorithms,
                                    []() -> CWizardPane* { return new CWizardPane_Algorithms; });
}
