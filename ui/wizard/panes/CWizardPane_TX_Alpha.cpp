/*
 * Drives two wizard steps for alpha maps: assigning materials to alpha layers, and choosing how
 * the maps are made and exported. The first works on a private copy of the project's layer lists;
 * ShowPane starts the list calculation if they are not ready, a timer waits for it to end, and
 * Commit writes the copy back. In its window clicks, keys and the in-place combo all change the
 * current row or view and then call RebuildPreview, while PaintBuffer only draws the result. The
 * second takes its layer count from the first if it can, keeps its options in O, and moves them to
 * and from the controls through Exchange. Its Commit queues the map calculation and stores the
 * options in the project.
 */
#include "ui/wizard/panes/CWizardPane_TX_Alpha.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <variant>
#include <vector>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "app/TexMapOps.h"
#include "app/dialogs/StdFont.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/model/CMapGroup.h"
#include "project/calllist/COrvelBlock.h"
#include "project/model/CurrentProject.h"
#include "project/model/ProjectShell.h"
#include "ui/widgets/MyTabCtrl.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/LightTexturePaneUtil.h"
#include "ui/wizard/panes/PaneSupport.h"
#include "ui/wizard/panes/PaneCalls.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/SettingsTree.h"

using namespace platform::gui;

namespace
{
// The options pane's project settings: read when the pane opens, written
// on commit (the tile size only for a mosaic).
struct AlphaSetting
{
    const char* key;
    // A pointer to member and not to a value, so one constant table serves whichever AlphaOptions
    // object is passed in.
    std::variant<bool AlphaOptions::*, int AlphaOptions::*, std::string AlphaOptions::*> member;
    // Only Commit looks at this; reading loads the row in any case.
    bool mosaicOnly = false;
};
const AlphaSetting kAlphaSettings[] = {
    {"Alpha.MosaicFlag", &AlphaOptions::MosaicFlag},
    {"Alpha.TileSize", &AlphaOptions::TileSize, true},
    {"Alpha.FileExt", &AlphaOptions::FileExt},
    {"Alpha.nAlphasPerImage", &AlphaOptions::nAlphasPerImage},
    {"Alpha.HiResRatio", &AlphaOptions::HiResRatio},
    {"Alpha.MaxRadiusAA", &AlphaOptions::MaxRadiusAA},
};
// The overloads derive the variable type from the member's C++ type, so the table cannot name a
// type that disagrees with its member.
constexpr VarID SettingType(const bool&)
{
    return VarID_bool;
}
constexpr VarID SettingType(const int&)
{
    return VarID_int;
}
VarID SettingType(const std::string&)
{
    return VarID_string;
}
// Calls fn(row, type, member value) for each setting in order.
template <class Fn> void ForEachAlphaSetting(AlphaOptions& o, Fn&& fn)
{
    for (const AlphaSetting& row : kAlphaSettings)
        std::visit(
            [&](auto member)
            {
                // Taken by reference, so that fn can write through the pointer as well as read:
                // the constructor loads with it and Commit stores with it.
                auto& value = o.*member;
                fn(row, SettingType(value), &value);
            },
            row.member);
}

// ---- Pane 214 ----
const DlgControl kCombineControls[] = {
    {CWizardPaneDlg_TX_Alpha::IDC_LIST, DlgCtl::ListView, "List2", 4, 4, 168, 162,
     DS_BORDER | DS_GRIDLINES | DS_SINGLESEL},
};
const DlgTemplate kCombineTemplate{"", 355, 170, DF_NONE, kCombineControls, std::size(kCombineControls)};

// ---- Pane 215 ----
using D2 = CWizardPaneDlg_TX_Alpha2;
const DlgControl kOptionControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Layers per image:", 7, 6, 70, 8},
    {D2::IDC_LAYERS, DlgCtl::ComboList, nullptr, 80, 4, 70, 14},
    {IDC_STATIC, DlgCtl::Static, "Image file format:", 7, 21, 70, 8},
    {D2::IDC_FORMAT, DlgCtl::ComboList, nullptr, 80, 19, 70, 14},
    {IDC_STATIC, DlgCtl::Static, "Number of images:", 7, 36, 70, 8},
    {D2::IDC_IMAGES, DlgCtl::Edit, nullptr, 80, 34, 30, 12, DS_READONLY | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "Anti-alias cutoff:", 7, 53, 70, 8},
    {D2::IDC_AATEXT, DlgCtl::Edit, nullptr, 172, 51, 30, 12, DS_READONLY | DS_CENTRE},
    {D2::IDC_HIRES, DlgCtl::CheckBox, "Make high-res alpha maps", 7, 68, 150, 10},
    {IDC_STATIC, DlgCtl::Static, "Res. ratio:", 17, 83, 50, 8},
    {D2::IDC_RATIO, DlgCtl::Edit, nullptr, 70, 81, 30, 12, DS_BORDER},
    {D2::IDC_RATIOSPIN, DlgCtl::UpDown, nullptr, 101, 81, 10, 12},
    {D2::IDC_SIZETEXT, DlgCtl::Edit, nullptr, 142, 81, 92, 12, DS_READONLY},
    {D2::IDC_MOSAIC, DlgCtl::CheckBox, "Split alpha images into tiles (mosaic maps)", 7, 98, 200, 10},
    {IDC_STATIC, DlgCtl::Static, "Tile size:", 17, 113, 50, 8},
    {D2::IDC_TILE, DlgCtl::Edit, nullptr, 70, 111, 30, 12, DS_BORDER},
    {D2::IDC_TILESPIN, DlgCtl::UpDown, nullptr, 101, 111, 10, 12},
    {D2::IDC_TILETEXT, DlgCtl::Edit, nullptr, 142, 111, 92, 12, DS_READONLY},
    {D2::IDC_EXPORT, DlgCtl::CheckBox, "Export alpha maps now", 7, 128, 150, 10},
    {IDC_STATIC, DlgCtl::Static, "Export file:", 17, 143, 50, 8},
    {D2::IDC_FILE, DlgCtl::Edit, nullptr, 70, 141, 120, 12, DS_BORDER},
    {D2::IDC_BROWSE, DlgCtl::PushButton, "Browse...", 193, 140, 40, 14},
};
const DlgTemplate kOptionTemplate{"", 240, 160, DF_NONE, kOptionControls, std::size(kOptionControls)};
const char* const kLayerChoices[] = {"1 (8-bit)", "3 (24-bit)", "4 (32-bit)"};
// Runs parallel to kLayerChoices: the index in the choice box picks the value, so index 2 gives 4.
// RefreshControls and OnLayersChosen count on exactly three entries, so a new choice has to be
// added there too.
const int kLayerValues[] = {1, 3, 4};

int MapTypeForLayers(int perImage)
{
    // Anything but 1 and 4 falls to RGB, which covers the regular value 3.
    return perImage == 1 ? MAPTYPE_BYTE : perImage == 4 ? MAPTYPE_RGBA : MAPTYPE_RGB;
}

bool SameText(const std::string& a, const std::string& b)
{
    // The sizes must be compared first: std::equal gets no end for b and would run past it if b
    // were shorter.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// The file extensions of the map type's formats, in list order, each once.
std::vector<std::string> FormatExtensions(int mapType)
{
    std::vector<std::string> exts;
    CVarList* pList = nullptr;
    // An empty result is a valid answer; RefreshControls then offers the stored extension as the
    // sole entry.
    if (!GetFormatListData(nullptr, mapType, &pList) || !pList)
        return exts;
    for (int i = 0; i < pList->nItems(); ++i)
    {
        CVar* pVar = nullptr;
        if (!pList->GetItemI(i, &pVar) || !pVar || pVar->GetTypeID() != VarID_FileConfig ||
            !pVar->GetDataPtr())
            continue;
        const std::string& ext = static_cast<const CFileConfig*>(pVar->GetDataPtr())->FileExt;
        // Case is ignored and the first spelling stays, so a PNG that follows a png is dropped.
        if (!ext.empty() &&
            std::none_of(exts.begin(), exts.end(), [&](const std::string& e) { return SameText(e, ext); }))
            exts.push_back(ext);
    }
    return exts;
}

int PaneSetting(CWizardDlg& wizard, const std::string& area, const char* what, int def)
{
    // Starts out as the default, which is what the caller gets when the lookup writes nothing. For
    // an area X and the name ComboDrop.ny the key becomes "Panes.X.ComboDrop.ny".
    int32_t v = def;
    const std::string key = "Panes." + area + "." + what;
    wizard.GetWizardSetting(key.c_str(), VarID_int, &v, false);
    return v;
}
} // namespace

// ============================================================ pane 214

CWizardPane_TX_Alpha::CWizardPane_TX_Alpha()
{
    InitFromType(VarID_WizardPane_TX_Alpha);
}

CWizardPane_TX_Alpha::~CWizardPane_TX_Alpha()
{
    HidePane();
}

void CWizardPane_TX_Alpha::HidePane()
{
    // The timers stop before the window is taken down, so no tick can reach it on its way out.
    if (auto* pDlg = static_cast<CWizardPaneDlg_TX_Alpha*>(m_pPaneDlg))
        pDlg->StopTimers();
    HidePanePlain();
}

bool CWizardPane_TX_Alpha::HasLayerLists()
{
    // Once taken, the copy is never read from the project again. This keeps the user's edits when
    // the pane is left and shown once more.
    if (m_HasCopy)
        return true;
    // Lists are not read while a calculation may be writing them.
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup || pGroup->Calc().IsBusy() || !AlphaLists_Ready(*pGroup))
        return false;
    if (!AlphaLists_Copy(*pGroup, Lists))
    {
        ReportError("CWizardPane_TX_Alpha::HasLayerLists error:\r\n - cannot copy the alpha layer lists");
        return false;
    }
    m_HasCopy = true;
    return true;
}

void CWizardPane_TX_Alpha::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    m_pOwner = pWizard;
    // The layout settings must be read before the window is made, because its OnInitDialog places
    // the tabs and the list from them.
    PreviewX0 = PaneSetting(*pWizard, AreaKey, "CustomDraw.scr_x0", 273);
    PreviewY0 = PaneSetting(*pWizard, AreaKey, "CustomDraw.scr_y0", 35);
    PreviewNx = PaneSetting(*pWizard, AreaKey, "CustomDraw.scr_nx", 243);
    PreviewNy = PaneSetting(*pWizard, AreaKey, "CustomDraw.scr_ny", 225);
    ComboDropHeight = PaneSetting(*pWizard, AreaKey, "ComboDrop.ny", 150);
    ColTexName = PaneSetting(*pWizard, AreaKey, "ColumnWidth.TexName", 110);
    ColCoverage = PaneSetting(*pWizard, AreaKey, "ColumnWidth.Coverage", 60);
    ColAlphaID = PaneSetting(*pWizard, AreaKey, "ColumnWidth.AlphaID", 60);
    auto* pDlg = new CWizardPaneDlg_TX_Alpha(this);
    if (!ShowPaneDlg(pWizard, pDlg))
        return;
    // True at once when the pane is shown again, or when an earlier calculation has left usable
    // lists.
    if (HasLayerLists())
    {
        OnLayerListsReady();
        return;
    }
    // Next stays locked until OnLayerListsReady, since neither this pane nor a later one has
    // layers to work on before that.
    SetNextEnabled(false);
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup || !pGroup->Calc().Begin(CALC_ALPHA_LAYERLIST))
    {
        OnLayerListsFailed("cannot start the alpha layer list calculation");
        return;
    }
    // The window polls for the end of the calculation, so the wizard stays responsive and can be
    // cancelled meanwhile.
    pDlg->StartWaiting();
}

void CWizardPane_TX_Alpha::OnLayerListsReady()
{
    auto* pDlg = static_cast<CWizardPaneDlg_TX_Alpha*>(m_pPaneDlg);
    SetNextEnabled(true);
    if (!pDlg)
        return;
    // The order matters: columns have to exist before rows are filled in, and rows before one can
    // be selected. SelectRow also builds the first preview.
    pDlg->SetupList();
    pDlg->PrepareTexList();
    pDlg->SelectRow(0);
}

void CWizardPane_TX_Alpha::OnLayerListsFailed(const char* reason)
{
    ReportError(std::string("CWizardPane_TX_Alpha::ShowPane error:\r\n - ") + reason);
    // Next remains off because there are no lists to commit; the text takes the place of the
    // preview.
    SetNextEnabled(false);
    if (auto* pDlg = static_cast<CWizardPaneDlg_TX_Alpha*>(m_pPaneDlg))
        pDlg->SetFailed("The alpha layers could not be listed\n(see the event log).\n\n"
                        "Go back or cancel, mend the\ncause and open the wizard again.");
}

void CWizardPane_TX_Alpha::Commit()
{
    // Cancel leaves the project's lists untouched: only OK brings the edits.
    if (!m_HasCopy)
        return;
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup || !AlphaLists_Apply(*pGroup, Lists))
        ReportError("CWizardPane_TX_Alpha::Commit error:\r\n - cannot store the alpha layer lists");
}

CWizardPaneDlg_TX_Alpha::CWizardPaneDlg_TX_Alpha(CWizardPane_TX_Alpha* pPane)
    : CWizardPaneDlg(IDD, kCombineTemplate), m_pPane(pPane)
{
}

CWizardPaneDlg_TX_Alpha::~CWizardPaneDlg_TX_Alpha()
{
    StopTimers();
}

wxListCtrl* CWizardPaneDlg_TX_Alpha::List() const
{
    return GetDlgItemAs<wxListCtrl>(this, IDC_LIST);
}

bool CWizardPaneDlg_TX_Alpha::OnInitDialog()
{
    int32_t channels = 3;
    // A missing setting is created with the default 3, so it is there to be found and changed the
    // next time.
    if (!GetAppValue("Local.UI.Wizards.TX_Alpha.DisplayLayers", VarID_int, &channels))
    {
        channels = 3;
        SetAppValue("Local.UI.Wizards.TX_Alpha.DisplayLayers", VarID_int, &channels);
    }
    DisplayChannels = channels;
    wxListCtrl* pList = List();
    if (pList)
    {
        wxFont font;
        if (GetStdWxFont(nullptr, font))
            pList->SetFont(font);
        // A click picks the row and, by its column, the view or the layer.
        // The rows live in a child window of the list.
        for (wxWindow* pChild : pList->GetChildren())
            pChild->Bind(wxEVT_LEFT_UP,
                         [this, pList, pChild](wxMouseEvent& e)
                         {
                             // Lets the list handle the click itself, so that it still selects the
                             // row.
                             e.Skip();
                             int flags = 0;
                             long column = -1;
                             // The event's position is relative to the child, while HitTest
                             // expects list coordinates, hence the way through the screen.
                             const wxPoint at =
                                 pList->ScreenToClient(pChild->ClientToScreen(e.GetPosition()));
                             const long row = pList->HitTest(at, flags, &column);
                             // Put off until the list is done with its own handling of the click.
                             // Row and column are captured by value because the event no longer
                             // exists by then.
                             CallAfter([this, row, column]
                                       { OnListClick(static_cast<int>(row), static_cast<int>(column)); });
                         });
        pList->Bind(wxEVT_LIST_KEY_DOWN,
                    [this](wxListEvent& e)
                    {
                        e.Skip();
                        // The key event comes before the selection has moved, so the row is read
                        // later. Each further key restarts the one-shot timer, and a held arrow
                        // key rebuilds the preview only once it comes to rest.
                        if (m_pKeyTimer)
                            m_pKeyTimer->Start(200, wxTIMER_ONE_SHOT);
                    });
    }
    // The tab control frames the preview; its two pages paint it.
    const int x0 = m_pPane->PreviewX0, y0 = m_pPane->PreviewY0;
    // With the default settings (273, 35, 243, 225) the tabs sit at 267, 4 and measure 255 by 262,
    // a small margin around the preview. The list then gets a width of 273 - 20 = 253 from x = 4
    // and ends ten pixels before the tabs.
    m_pTabs = new CMyTabCtrl(this, DlgId(IDC_TAB), wxPoint(x0 - 6, 4),
                             wxSize(m_pPane->PreviewNx + 12, y0 + m_pPane->PreviewNy + 2));
    m_pTabs->EraseBkgnd = false;
    // The list fills the room left of the preview.
    if (pList)
        MoveWindow(pList, 4, 8, x0 - 6 - 14, y0 + m_pPane->PreviewNy - 6);
    for (const char* caption : {"Texture image", "Coverage"})
    {
        auto* pPage = new wxPanel(m_pTabs);
        // Tells wx not to erase the page before painting; PaintBuffer clears it itself, which
        // avoids flicker.
        pPage->SetBackgroundStyle(wxBG_STYLE_PAINT);
        pPage->Bind(wxEVT_PAINT,
                    [this, pPage](wxPaintEvent&)
                    {
                        wxPaintDC dc(pPage);
                        PaintBuffer(pPage, dc);
                    });
        m_pTabs->AddPage(pPage, caption);
    }
    // ChangeSelection, unlike SetSelection, sends no page event, so this does not trigger a
    // rebuild.
    m_pTabs->ChangeSelection(static_cast<size_t>(m_ViewMode));
    m_pTabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED,
                  [this](wxBookCtrlEvent& e)
                  {
                      // Book events travel up from child windows, so the sender is checked. A page
                      // that already matches the view needs no rebuild.
                      if (e.GetEventObject() == m_pTabs && e.GetSelection() >= 0 &&
                          e.GetSelection() != m_ViewMode)
                          SetViewMode(e.GetSelection());
                  });
    // Both timers send their events to this window and are told apart by their ids. The wait timer
    // repeats until it is stopped, the key timer fires once per start.
    m_pWaitTimer = std::make_unique<wxTimer>(this, TIMER_WAIT);
    m_pKeyTimer = std::make_unique<wxTimer>(this, TIMER_KEY);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { OnWaitTimer(); }, TIMER_WAIT);
    Bind(
        wxEVT_TIMER,
        [this](wxTimerEvent&)
        {
            wxListCtrl* pL = List();
            const int mark =
                pL ? static_cast<int>(pL->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) : -1;
            // An unchanged row costs no rebuild, and a lost selection keeps the last preview
            // instead of blanking it.
            if (mark != m_CurRow && mark >= 0)
            {
                m_CurRow = mark;
                RebuildPreview();
            }
        },
        TIMER_KEY);
    m_Combo.SetEndCallback(&CWizardPaneDlg_TX_Alpha::EndComboThunk, this);
    return true;
}

void CWizardPaneDlg_TX_Alpha::StartWaiting()
{
    m_Waiting = true;
    m_Message = "Listing the materials of the attributes map...";
    // Repeats every 200 milliseconds until OnWaitTimer, SetFailed or StopTimers ends it.
    if (m_pWaitTimer)
        m_pWaitTimer->Start(200);
    Refresh();
}

void CWizardPaneDlg_TX_Alpha::StopTimers()
{
    // Can be called more than once, as happens when HidePane is followed by the destructor, and
    // also before OnInitDialog has made the timers.
    if (m_pWaitTimer)
        m_pWaitTimer->Stop();
    if (m_pKeyTimer)
        m_pKeyTimer->Stop();
}

void CWizardPaneDlg_TX_Alpha::OnWaitTimer()
{
    // Catches a tick that was already queued when waiting ended.
    if (!m_Waiting)
        return;
    // The lists are looked at once the calculation has ended: while it runs
    // they may be half made.
    CMapGroup* pGroup = MapGroupOrNull();
    // Without a map group the wait ends as well; HasLayerLists then returns false and the failure
    // is reported rather than polled for ever.
    if (pGroup && pGroup->Calc().IsBusy())
        return;
    if (m_pWaitTimer)
        m_pWaitTimer->Stop();
    m_Waiting = false;
    // This call also takes the copy. A calculation that ended without usable lists therefore shows
    // up here as a failure.
    if (m_pPane->HasLayerLists())
    {
        m_Message.clear();
        m_pPane->OnLayerListsReady();
    }
    else
        m_pPane->OnLayerListsFailed("the alpha layer list calculation failed");
}

void CWizardPaneDlg_TX_Alpha::SetFailed(const std::string& text)
{
    m_Waiting = false;
    if (m_pWaitTimer)
        m_pWaitTimer->Stop();
    // PaintBuffer draws this text only while there is no preview picture.
    m_Message = text;
    Refresh();
}

void CWizardPaneDlg_TX_Alpha::ReportFailure(const char* op, const std::string& reason)
{
    ReportError(std::string("CWizardPaneDlg_TX_Alpha::") + op + " error:\r\n - " + reason);
}

void CWizardPaneDlg_TX_Alpha::SetupList()
{
    wxListCtrl* pList = List();
    // Existing columns mean that the list is already set up; adding them again would double the
    // headings.
    if (!pList || pList->GetColumnCount() > 0)
        return;
    // At least as wide as the heading in this display's font.
    auto width = [pList](const char* heading, int setting)
    { return std::max(pList->FromDIP(setting), pList->GetTextExtent(heading).x + 16); };
    // Each width is the larger of the scaled setting and the heading's extent plus 16. With a
    // setting of 60, a heading 50 pixels wide and no scaling, that is max(60, 66) = 66.
    pList->InsertColumn(0, "Material", wxLIST_FORMAT_LEFT, width("Material", m_pPane->ColTexName));
    pList->InsertColumn(1, "Coverage", wxLIST_FORMAT_CENTRE, width("Coverage", m_pPane->ColCoverage));
    pList->InsertColumn(2, "Alpha ID", wxLIST_FORMAT_CENTRE, width("Alpha ID", m_pPane->ColAlphaID));
}

void CWizardPaneDlg_TX_Alpha::PrepareTexList()
{
    wxListCtrl* pList = List();
    if (!pList)
    {
        ReportFailure("PrepareTexList", "invalid pCtrl handle");
        return;
    }
    pList->DeleteAllItems();
    std::vector<AlphaRow> rows;
    std::string error;
    const bool ok = AlphaRows(m_pPane->Lists, rows, error);
    // Rows made before an error are still shown, and the error is reported afterwards. Their order
    // matters, because the row number serves as the index into Lists.Mtls for the preview and the
    // combo.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const long row = pList->InsertItem(static_cast<long>(i), wxString::FromUTF8(rows[i].Material));
        pList->SetItem(row, 1, wxString::FromUTF8(rows[i].Coverage));
        pList->SetItem(row, 2, wxString::FromUTF8(rows[i].AlphaId));
    }
    if (!ok)
        ReportFailure("PrepareTexList", error);
}

void CWizardPaneDlg_TX_Alpha::SelectRow(int row)
{
    wxListCtrl* pList = List();
    // Set even if the list control is missing or the row is out of range; RebuildPreview does its
    // own range check and clears the picture.
    m_CurRow = row;
    if (pList)
    {
        pList->SetFocus();
        if (row >= 0 && row < pList->GetItemCount())
        {
            pList->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            pList->EnsureVisible(row);
        }
    }
    RebuildPreview();
}

void CWizardPaneDlg_TX_Alpha::OnListClick(int row, int column)
{
    wxListCtrl* pList = List();
    if (!pList || row < 0 || row >= pList->GetItemCount())
    {
        // A click beside the rows means that nothing is current, which empties the preview.
        m_CurRow = -1;
        RebuildPreview();
        return;
    }
    // Has to be worked out before m_CurRow is overwritten on the next line.
    const bool changed = row != m_CurRow;
    m_CurRow = row;
    int mode = m_ViewMode;
    // Column 0 shows the texture, columns 1 and 2 the coverage; a click that hits no column (-1)
    // keeps the present view.
    if (column == 0)
        mode = 0;
    else if (column >= 1)
        mode = 1;
    // SetViewMode rebuilds by itself and already sees the new row, so each click leads to one
    // rebuild at most.
    if (mode != m_ViewMode)
        SetViewMode(mode);
    else if (changed)
        RebuildPreview();
    // Comes last, so the combo opens over a list whose row and view are already settled.
    if (column == 2)
        BeginAlphaCombo(row);
}

void CWizardPaneDlg_TX_Alpha::SetViewMode(int mode)
{
    m_ViewMode = mode;
    // When the call comes from the tabs' own event the page is already right. When it comes from a
    // list click the page is switched without sending that event again.
    if (m_pTabs && m_pTabs->GetPageCount() > static_cast<size_t>(mode) && m_pTabs->GetSelection() != mode)
        m_pTabs->ChangeSelection(static_cast<size_t>(mode));
    RebuildPreview();
}

void CWizardPaneDlg_TX_Alpha::BeginAlphaCombo(int row)
{
    // An edit that is still open is closed before m_EditRow is replaced, while that field still
    // names the row it belongs to.
    if (m_Combo.IsEditing())
        m_Combo.EndEdit();
    m_Combo.SetEndCallback(&CWizardPaneDlg_TX_Alpha::EndComboThunk, this);
    m_Combo.ResetContent();
    wxListCtrl* pList = List();
    if (!pList)
    {
        ReportFailure("BeginAlphaCombo", "invalid pCtrl handle");
        return;
    }
    std::vector<std::string> entries;
    int current = -1;
    std::string error;
    // The entries and the preselected one come from the working copy, so earlier moves in this
    // session are taken into account.
    if (!AlphaComboEntries(m_pPane->Lists, row, entries, current, error))
    {
        ReportFailure("BeginAlphaCombo", error);
        return;
    }
    for (const std::string& e : entries)
        m_Combo.AddString(e);
    m_EditRow = row;
    m_Combo.SetCurSel(current);
    wxRect cell;
    // If the list cannot tell the cell's place, the combo opens at its top left corner with the
    // column's width.
    if (!pList->GetSubItemRect(row, 2, cell))
        cell = wxRect(0, 0, pList->GetColumnWidth(2), 20);
    // The combo is a child of the dialog and not of the list, so the cell's position is shifted by
    // the list's own position and client origin.
    const wxPoint at = pList->GetPosition() + cell.GetPosition() + pList->GetClientAreaOrigin();
    m_Combo.BeginEdit(this, at.x, at.y - 4, cell.width + 2, 22, m_pPane->ComboDropHeight);
    m_Combo.SetCurSel(current);
}

bool CWizardPaneDlg_TX_Alpha::EndComboThunk(void* pThis)
{
    // A static function that gets the window back through the untyped pointer given to
    // SetEndCallback, which must therefore be this very class.
    static_cast<CWizardPaneDlg_TX_Alpha*>(pThis)->OnEndAlphaCombo();
    return true;
}

void CWizardPaneDlg_TX_Alpha::OnEndAlphaCombo()
{
    const int row = m_EditRow;
    // Cleared before anything else, so that a second end notice for the same edit finds no row and
    // does nothing.
    m_EditRow = -1;
    const int choice = m_Combo.GetCurSel();
    // The row is checked against the lists as they are now, and a combo closed without a choice is
    // ignored.
    if (row < 0 || row >= m_pPane->Lists.Mtls.nItems() || choice < 0)
        return;
    int newRow = -1;
    std::string error;
    if (!AlphaMoveMaterial(m_pPane->Lists, row, choice, newRow, error))
    {
        ReportFailure("OnEndAlphaCombo", error);
        // The table is filled again after a failure too, so that it shows what the lists now hold.
        PrepareTexList();
        return;
    }
    // A negative row without an error means there is no row to go to, and the table stays as it
    // is.
    if (newRow < 0)
        return;
    // The move can change ids and the order of rows, so everything is filled in anew and the
    // selection follows the material to its new row.
    PrepareTexList();
    SelectRow(newRow);
}

// Makes the picture for the current row and view. It starts from an empty one, so when a step
// below fails the frame goes black and does not keep showing the previous row.
void CWizardPaneDlg_TX_Alpha::RebuildPreview()
{
    // Built also while the wizard animates its size (the pane is shown
    // then), painted once it stands.
    m_Preview = AlphaPreview{};
    const AlphaLayerLists& lists = m_pPane->Lists;
    if (m_CurRow < 0 || m_CurRow >= lists.Mtls.nItems())
    {
        Refresh();
        return;
    }
    CMapGroup* pGroup = MapGroupOrNull();
    std::string error;
    // View 0 loads the material's texture file. The checks form one chain, so the first failure is
    // reported and the later steps are not tried.
    if (m_ViewMode == 0)
    {
        CVar* pEntry = nullptr;
        std::string file;
        CMapWrap image;
        if (!lists.Mtls.GetItemI(m_CurRow, &pEntry) || !pEntry || !pEntry->GetList())
            ReportFailure("DrawBuffer_TX", "cannot get TexEntry");
        else if (pEntry->GetList()->GetItemTypeA("TexFile") != VarID_string ||
                 !pEntry->GetList()->GetItemValueA("TexFile", VarID_string, &file))
            ReportFailure("DrawBuffer_TX", "cannot get FileName from TexEntry");
        else if (!TEXMAPS_LoadMapFile(file, &image, MAPTYPE_RGB, 1.0f, false, false))
            ReportFailure("DrawBuffer_TX", "cannot load image file");
        else if (!AlphaPreview_Image(image, m_Preview))
            ReportFailure("DrawBuffer_TX", "cannot initialise buffer");
    }
    else
    {
        // The coverage view needs the small attributes map from the work list. Its type is checked
        // before the untyped data pointer is cast to a map.
        CVar* pMini = nullptr;
        CMapWrap* pMap = nullptr;
        if (!pGroup || !pGroup->WorkList().GetItem("Alpha.MiniAM", &pMini) || !pMini ||
            !pMini->IsType(VarID_map) || !(pMap = static_cast<CMapWrap*>(pMini->GetDataPtr())))
            ReportFailure("DrawBuffer_Alpha", "cannot get MiniAM");
        else if (!AlphaPreview_Coverage(*pGroup, *pMap, lists, m_CurRow, DisplayChannels, m_Preview, error))
            ReportFailure("DrawBuffer_Alpha", error);
    }
    Refresh();
}

void CWizardPaneDlg_TX_Alpha::Refresh(bool eraseBackground, const wxRect* rect)
{
    // The tab pages paint the preview, not the dialog, so each of them has to be invalidated as
    // well.
    CWizardPaneDlg::Refresh(eraseBackground, rect);
    if (m_pTabs)
        for (size_t i = 0; i < m_pTabs->GetPageCount(); ++i)
            m_pTabs->GetPage(i)->Refresh(false);
}

void CWizardPaneDlg_TX_Alpha::PaintBuffer(wxWindow* pTarget, wxDC& dc)
{
    // While the wizard is animating its size nothing is drawn; the picture already built is kept
    // for the next paint.
    if (m_pPane->Animating)
        return;
    // The preview rectangle is given in the pane's pixels.
    const wxPoint origin = pTarget->ScreenToClient(ClientToScreen(wxPoint(0, 0)));
    dc.SetBackground(wxBrush(pTarget->GetBackgroundColour()));
    dc.Clear();
    // Lets the code below draw on the page in pane coordinates. If the page starts at 270, 30 in
    // the pane, the origin becomes -270, -30 and the default preview corner 273, 35 lands at 3, 5
    // on the page.
    dc.SetDeviceOrigin(origin.x, origin.y);
    const wxRect area(m_pPane->PreviewX0, m_pPane->PreviewY0, m_pPane->PreviewNx, m_pPane->PreviewNy);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(area);
    // With no picture the frame stays black, with the waiting or failure text centred in it if
    // there is one.
    if (m_Preview.Width <= 0 || m_Preview.Height <= 0)
    {
        if (!m_Message.empty())
        {
            dc.SetTextForeground(*wxWHITE);
            dc.DrawLabel(wxString::FromUTF8(m_Message), wxRect(area).Deflate(8), wxALIGN_CENTRE);
        }
        return;
    }
    // Row 0 of the buffer is drawn at the bottom.
    wxImage image(m_Preview.Width, m_Preview.Height);
    unsigned char* pDst = image.GetData();
    // Both buffers hold three bytes per pixel without padding between rows, so whole rows can be
    // copied.
    const size_t rowBytes = static_cast<size_t>(m_Preview.Width) * 3;
    // Flips the rows: in a picture of height 4, row 0 goes to row 3 and row 3 to row 0.
    for (int j = 0; j < m_Preview.Height; ++j)
        std::copy_n(&m_Preview.Rgb[static_cast<size_t>(j) * rowBytes], rowBytes,
                    pDst + static_cast<size_t>(m_Preview.Height - 1 - j) * rowBytes);
    // The smaller ratio keeps the whole picture inside and its proportions intact. A 128 by 128
    // picture in the default 243 by 225 area is scaled by 225 / 128 to 225 by 225 and centred with
    // 9 pixels on the left.
    const double scale = std::min(static_cast<double>(area.width) / m_Preview.Width,
                                  static_cast<double>(area.height) / m_Preview.Height);
    // At least one pixel each way, since a very flat or narrow picture could be cut down to 0, a
    // size Rescale does not accept.
    const int w = std::max(1, static_cast<int>(m_Preview.Width * scale));
    const int h = std::max(1, static_cast<int>(m_Preview.Height * scale));
    image.Rescale(w, h, wxIMAGE_QUALITY_HIGH);
    dc.DrawBitmap(wxBitmap(image), area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
}

// ============================================================ pane 215

CWizardPane_TX_Alpha2::CWizardPane_TX_Alpha2() : CWizardPaneEntryPresets("CWizardPane_TX_Alpha2")
{
    InitFromType(VarID_WizardPane_TX_Alpha2);
    CMapWrap* pHF = nullptr;
    if (MapGroupOrNull() && GetMap("HF", &pHF) && pHF && pHF->IsInitialised())
    {
        O.HFnx = pHF->GetWidth();
        O.HFny = pHF->GetHeight();
        // Only a starting value: the preset and then the project's own setting can replace it
        // below.
        if (pHF->IsMosaic())
            O.TileSize = pHF->GetMosaicTileSize();
    }
    LoadPreset("Default");
    if (MapGroupOrNull())
    {
        // Runs after the preset, so what the project has stored wins over it.
        ForEachAlphaSetting(O, [](const AlphaSetting& row, VarID type, void* value)
                            { ReadProjectSetting(row.key, type, value); });
    }
    // Worked out last, and so it overrides the flag from the preset: a ratio of 1 gives off, 2
    // gives on.
    O.HiResFlag = O.HiResRatio > 1;
}

CWizardPane_TX_Alpha2::~CWizardPane_TX_Alpha2()
{
    HidePanePlain();
}

void CWizardPane_TX_Alpha2::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    m_pOwner = pWizard;
    // The layers as the combine pane left them, else as the project has them.
    CWizardPane* pPane = nullptr;
    const auto* pCombine = pWizard->GetPaneByType(VarID_WizardPane_TX_Alpha, &pPane)
                               ? dynamic_cast<CWizardPane_TX_Alpha*>(pPane)
                               : nullptr;
    CMapGroup* pGroup = MapGroupOrNull();
    // A negative count means that no lists are known, while 0 is a real answer and is taken. If
    // neither source knows, the previous count stays.
    if (pCombine && pCombine->LayerCount() >= 0)
        nAlphaLayers = pCombine->LayerCount();
    else if (pGroup && AlphaLists_LayerCount(*pGroup) >= 0)
        nAlphaLayers = AlphaLists_LayerCount(*pGroup);
    ShowPaneDlg(pWizard, new CWizardPaneDlg_TX_Alpha2(this));
}

void CWizardPane_TX_Alpha2::UpdateData(bool save)
{
    auto* pDlg = static_cast<CWizardPaneDlg_TX_Alpha2*>(m_pPaneDlg);
    if (!pDlg)
        return;
    pDlg->Exchange(save);
    // ExchangeControls does not cover the two choice boxes, the image count or the enabled states,
    // so they are brought up to date separately after a load.
    if (!save)
        pDlg->RefreshControls();
}

bool CWizardPane_TX_Alpha2::OnNext()
{
    UpdateData(true);
    const std::string refusal = AlphaOptionsRefusal(O);
    // An empty text means the options are accepted; otherwise it is the message for the user, who
    // stays on the pane.
    if (refusal.empty())
        return true;
    ShowNotification(refusal, platform::MB_OK | platform::MB_ICONINFORMATION);
    return false;
}

void CWizardPane_TX_Alpha2::Commit()
{
    UpdateData(true);
    COrvelBlock* pMain = nullptr;
    if (!GetMainBlock(&pMain) || !pMain)
        return;
    // If the call cannot be queued, none of the options are stored either.
    if (!PaneCalls_AppendRunThreadCalc(pMain, "Project.proj_RunThreadCalc", CALC_ALPHA_GENMAPS,
                                       "CWizardPane_TX_Alpha2"))
        return;
    CMapGroup* pGroup = MapGroupOrNull();
    CVar* pFile = nullptr;
    CVar* pExport = nullptr;
    // The file name and the export flag go into the group's work list and not into the project
    // settings, so they are not in kAlphaSettings.
    if (!pGroup || !pGroup->WorkList().GetOrCreateItem(VarID_string, "Alpha.FileName", &pFile) ||
        !pGroup->WorkList().GetOrCreateItem(VarID_bool, "Alpha.ExportFlag", &pExport))
    {
        ReportError("CWizardPane_TX_Alpha2::Commit error:\r\n - cannot get group handle");
        return;
    }
    // The flag is handed over by address, as one byte holding 0 or 1.
    const uint8_t exportFlag = O.ExportFlag ? 1 : 0;
    pFile->SetValue(&O.FileName);
    pExport->SetValue(&exportFlag);
    CProjectSettings& s = pGroup->Settings();
    ForEachAlphaSetting(O,
                        [&](const AlphaSetting& row, VarID type, void* value)
                        {
                            // Without a mosaic the tile size row is skipped, and the project keeps
                            // the size it had stored before.
                            if (O.MosaicFlag || !row.mosaicOnly)
                                s.Set(row.key, type, value);
                        });
}

// The items of the options pane's preset.
std::vector<PresetEntry> CWizardPane_TX_Alpha2::PresetEntries()
{
    // The key nAlphaPerImage lacks the s of the project setting Alpha.nAlphasPerImage; changing it
    // would cut off presets saved under it. The export file name is left out, so a preset does not
    // carry one.
    return {{"TileSize", VarID_int, &O.TileSize},      {"MosaicFlag", VarID_bool, &O.MosaicFlag},
            {"FileExt", VarID_string, &O.FileExt},     {"nAlphaPerImage", VarID_int, &O.nAlphasPerImage},
            {"HiResRatio", VarID_int, &O.HiResRatio},  {"HiResFlag", VarID_bool, &O.HiResFlag},
            {"ExportFlag", VarID_bool, &O.ExportFlag}, {"MaxRadiusAA", VarID_int, &O.MaxRadiusAA}};
}

CWizardPaneDlg_TX_Alpha2::CWizardPaneDlg_TX_Alpha2(CWizardPane_TX_Alpha2* pPane)
    : CWizardPaneDlg(IDD, kOptionTemplate), m_pPane(pPane)
{
}

bool CWizardPaneDlg_TX_Alpha2::OnInitDialog()
{
    int x = 0, y = 0, cx = 0, cy = 0;
    // The slider is not in the template and is placed by hand. In dialog units it covers 78 to
    // 168, between its label and the text field at 172.
    DlgRectToPixels(this, 78, 49, 90, 16, x, y, cx, cy);
    m_pSlider = new wxSlider(this, DlgId(IDC_AALEVEL), 0, 0, 6, wxPoint(x, y), wxSize(cx, cy),
                             wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    m_pSlider->SetTickFreq(1);
    m_pSlider->SetValue(AlphaAAPosition(m_pPane->O.MaxRadiusAA));
    // A drag can raise both this event and the next, while the keyboard raises only the other.
    // Handling both is harmless, as the handler just reads the position again.
    m_pSlider->Bind(wxEVT_SCROLL_THUMBRELEASE,
                    [this](wxScrollEvent& e)
                    {
                        e.Skip();
                        OnSliderReleased();
                    });
    m_pSlider->Bind(wxEVT_SCROLL_CHANGED,
                    [this](wxScrollEvent& e)
                    {
                        e.Skip();
                        OnSliderReleased();
                    });
    if (auto* pLayers = GetDlgItemAs<wxChoice>(this, IDC_LAYERS))
        for (const char* text : kLayerChoices)
            pLayers->Append(text);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnLayersChosen(); }, DlgId(IDC_LAYERS));
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnFormatChosen(); }, DlgId(IDC_FORMAT));
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnBoxClicked(); }, DlgId(IDC_MOSAIC));
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnBoxClicked(); }, DlgId(IDC_EXPORT));
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnHiResClicked(); }, DlgId(IDC_HIRES));
    // These events also come when code fills the fields, which is why OnEdited checks m_Writing.
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { OnEdited(); }, DlgId(IDC_RATIO));
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { OnEdited(); }, DlgId(IDC_TILE));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, DlgId(IDC_BROWSE));
    wizpanes::BindSpinSteps(this, DlgId(IDC_RATIOSPIN), [this](int step) { OnSpin(true, step); });
    wizpanes::BindSpinSteps(this, DlgId(IDC_TILESPIN), [this](int step) { OnSpin(false, step); });
    return true;
}

void CWizardPaneDlg_TX_Alpha2::Exchange(bool save)
{
    AlphaOptions& o = m_pPane->O;
    // Raised only while the controls are being filled. Otherwise the first field written would
    // fire OnEdited, which would read the fields not yet written back into the options.
    if (!save)
        m_Writing = true;
    wizpanes::ExchangeControls(this,
                               {{IDC_HIRES, &o.HiResFlag},
                                {IDC_MOSAIC, &o.MosaicFlag},
                                {IDC_EXPORT, &o.ExportFlag},
                                {IDC_RATIO, &o.HiResRatio},
                                {IDC_TILE, &o.TileSize},
                                {IDC_FILE, &o.FileName}},
                               save);
    if (save)
    {
        // The slider is outside ExchangeControls and has its own conversion between position and
        // radius. The layer and format choices are not read here at all; their handlers store
        // them.
        if (m_pSlider)
            o.MaxRadiusAA = AlphaAAFromPosition(m_pSlider->GetValue());
        return;
    }
    if (m_pSlider)
        m_pSlider->SetValue(AlphaAAPosition(o.MaxRadiusAA));
    SetDlgItemText(this, IDC_AATEXT, AlphaAAText(o.MaxRadiusAA));
    m_Writing = false;
}

void CWizardPaneDlg_TX_Alpha2::RefreshControls()
{
    AlphaOptions& o = m_pPane->O;
    // Brought to an allowed value first, because the selection, the format list and the image
    // count below all depend on it.
    o.nAlphasPerImage = AlphaLayersPerImage(o.nAlphasPerImage);
    if (auto* pLayers = GetDlgItemAs<wxChoice>(this, IDC_LAYERS))
        for (int i = 0; i < 3; ++i)
            if (kLayerValues[i] == o.nAlphasPerImage)
                pLayers->SetSelection(i);
    if (auto* pFormat = GetDlgItemAs<wxChoice>(this, IDC_FORMAT))
    {
        // The formats on offer depend on the map type, which follows the layers per image, so the
        // list is built anew each time.
        pFormat->Clear();
        const std::vector<std::string> exts = FormatExtensions(MapTypeForLayers(o.nAlphasPerImage));
        int chosen = -1;
        for (size_t i = 0; i < exts.size(); ++i)
        {
            pFormat->Append(wxString::FromUTF8(exts[i]));
            // The first match counts, in either case of letters.
            if (chosen < 0 && SameText(exts[i], o.FileExt))
                chosen = static_cast<int>(i);
        }
        if (chosen < 0)
        {
            // The stored extension stays the choice, shown as the first entry.
            if (pFormat->IsEmpty())
                pFormat->Append(wxString::FromUTF8(o.FileExt));
            else
                pFormat->SetString(0, wxString::FromUTF8(o.FileExt));
            chosen = 0;
        }
        pFormat->SetSelection(chosen);
    }
    // For display only; the number is worked out here and never read back.
    SetDlgItemInt(this, IDC_IMAGES, AlphaImageCount(m_pPane->nAlphaLayers, o.nAlphasPerImage));
    SetEditReadOnlyState();
    UpdateDescriptions();
    Refresh();
}

void CWizardPaneDlg_TX_Alpha2::SetEditReadOnlyState()
{
    const AlphaOptions& o = m_pPane->O;
    CheckDlgButton(this, IDC_HIRES, o.HiResFlag);
    // The number fields become read-only and stay readable, whereas the export file field below is
    // disabled altogether.
    if (auto* pRatio = dynamic_cast<wxTextCtrl*>(GetDlgItem(this, IDC_RATIO)))
        pRatio->SetEditable(o.HiResFlag);
    EnableDlgItem(this, IDC_RATIOSPIN, o.HiResFlag);
    if (auto* pTile = dynamic_cast<wxTextCtrl*>(GetDlgItem(this, IDC_TILE)))
        pTile->SetEditable(o.MosaicFlag);
    EnableDlgItem(this, IDC_TILESPIN, o.MosaicFlag);
    EnableDlgItem(this, IDC_FILE, o.ExportFlag);
    EnableDlgItem(this, IDC_BROWSE, o.ExportFlag);
}

void CWizardPaneDlg_TX_Alpha2::UpdateDescriptions()
{
    AlphaOptions& o = m_pPane->O;
    // A half-typed field can give a ratio of 0. Only the option is corrected and not the field, so
    // the user can go on typing.
    if (o.HiResRatio == 0)
        o.HiResRatio = 1;
    m_Writing = true;
    SetDlgItemText(this, IDC_TILETEXT, AlphaMosaicText(o));
    SetDlgItemText(this, IDC_SIZETEXT, AlphaHiResText(o));
    m_Writing = false;
}

void CWizardPaneDlg_TX_Alpha2::OnLayersChosen()
{
    auto* pLayers = GetDlgItemAs<wxChoice>(this, IDC_LAYERS);
    const int sel = pLayers ? pLayers->GetSelection() : -1;
    if (sel < 0 || sel > 2)
        return;
    // Brings the options up to date first, since RefreshControls sets the high-res box and the
    // descriptions from them.
    Exchange(true);
    m_pPane->O.nAlphasPerImage = kLayerValues[sel];
    RefreshControls();
}

void CWizardPaneDlg_TX_Alpha2::OnFormatChosen()
{
    auto* pFormat = GetDlgItemAs<wxChoice>(this, IDC_FORMAT);
    // The text of the entry is itself the stored extension, so no table of values runs beside this
    // box.
    if (pFormat && pFormat->GetSelection() >= 0)
        m_pPane->O.FileExt = pFormat->GetString(static_cast<unsigned>(pFormat->GetSelection())).utf8_string();
}

void CWizardPaneDlg_TX_Alpha2::OnBoxClicked()
{
    Exchange(true);
    RefreshControls();
}

void CWizardPaneDlg_TX_Alpha2::OnHiResClicked()
{
    Exchange(true);
    // Off means a ratio of 1, in the option and in the field alike. This keeps the rule that the
    // flag is on just when the ratio is above 1, which the constructor relies on.
    if (!m_pPane->O.HiResFlag)
    {
        m_pPane->O.HiResRatio = 1;
        m_Writing = true;
        SetDlgItemInt(this, IDC_RATIO, 1);
        m_Writing = false;
    }
    RefreshControls();
}

void CWizardPaneDlg_TX_Alpha2::OnEdited()
{
    if (m_Writing)
        return;
    Exchange(true);
    // Only the descriptions change here. The field being typed in is not written, so the caret and
    // the partial text stay in place.
    UpdateDescriptions();
}

void CWizardPaneDlg_TX_Alpha2::OnSpin(bool ratio, int delta)
{
    // Takes in a number typed just before, so the step starts from the value on screen.
    Exchange(true);
    AlphaOptions& o = m_pPane->O;
    if (ratio)
        o.HiResRatio = AlphaRatioStep(o.HiResRatio, delta);
    else
        o.TileSize = AlphaTileStep(o.TileSize, delta);
    // Writes the stepped value with m_Writing up, so OnEdited stays quiet and the descriptions
    // have to be renewed by the next call.
    Exchange(false);
    UpdateDescriptions();
}

void CWizardPaneDlg_TX_Alpha2::OnSliderReleased()
{
    if (!m_pSlider)
        return;
    // Stored right away, so that the text beside the slider and the option agree without a full
    // Exchange.
    m_pPane->O.MaxRadiusAA = AlphaAAFromPosition(m_pSlider->GetValue());
    SetDlgItemText(this, IDC_AATEXT, AlphaAAText(m_pPane->O.MaxRadiusAA));
}

void CWizardPaneDlg_TX_Alpha2::OnBrowse()
{
    // Picks up all pending edits first. The load at the end fills every control from the options
    // and would otherwise undo them; it also lets the dialog start from a name typed by hand.
    Exchange(true);
    std::string chosen;
    if (!ProjectShell().FileDialog(false, "xml", m_pPane->O.FileName, "XML file (*.xml)|*.xml|", chosen))
        return;
    m_pPane->O.FileName = chosen;
    Exchange(false);
}
