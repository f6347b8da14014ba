/*
 * Runs a wizard: one pane at a time between a painted banner and a row of buttons, with an
 * optional presets bar below the pane. Panes go into m_PaneList first; DoModal then builds the
 * frame, and OnInitDialog makes the script program and shows pane 0. DoNext and DoPrev consult the
 * active pane and switch through SelectPanes, which hides the old pane, shows the new one and lays
 * out the frame, directly or by animation. Next on the last pane commits the panes in list order;
 * cancelling deletes the program instead. m_ActiveIndex (-1 for no pane), m_Ready and m_Ended are
 * the state nearly every step depends on.
 */
#include "ui/wizard/CWizardDlg.h"

#include <algorithm>
#include <cmath>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include "app/WndSettings.h"
#include "base/Log.h"
#include "base/WndUnits.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/WxWindowMetrics.h"
#include "project/calllist/COrvelEngine.h"
#include "ui/program/ProgramWindows.h"
#include "ui/widgets/ShellLinkCtrl.h"
#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/CWizardPresetsDlg.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using namespace platform::gui;

namespace
{
// The places are replaced by the layout; none of the buttons is the default
// one, so that Enter never bypasses the pane's check.
const DlgControl kControls[] = {
    {CWizardDlg::IDC_NEXT, DlgCtl::PushButton, "Next >>", 150, 120, 50, 14},
    {CWizardDlg::IDC_PREV, DlgCtl::PushButton, "<< Prev.", 40, 120, 50, 14},
    {CWizardDlg::IDC_CANCEL, DlgCtl::PushButton, "Cancel", 95, 120, 50, 14},
};

// Runs an operation of the frame; an exception ends the wizard.
template <class F> bool Guarded(CWizardDlg& dlg, const char* op, F&& f, void (CWizardDlg::*fail)(const char*))
{
    // Guarded calls nest, for instance SelectPanes, HideActivePane and HidePresets. The innermost
    // one catches and ends the wizard, and the outer operation then carries on with its next
    // statement, so code that must not continue after a failure has to test the result or m_Ended.
    try
    {
        f();
        return true;
    }
    catch (...)
    {
        (dlg.*fail)(op);
        return false;
    }
}

} // namespace

// Gives the position for people, counting from one: index 0 of 3 panes reads "(1/3)". A single
// pane or an empty list gives no text.
std::string WizardBannerCounter(int activeIndex, int paneCount)
{
    if (paneCount <= 1)
        return {};
    return "(" + std::to_string(activeIndex + 1) + "/" + std::to_string(paneCount) + ")";
}

// Splits the way from the present frame to the target into equal steps. From 300x200 at (100,100)
// to 400x260 in 10 steps, the target corner is (50,70) and each step adds -5, -3, +10 and +6 to X,
// Y, width and height. A step count below one counts as one, which also keeps the divisions valid.
void WizardAnimation::Start(int x, int y, int width, int height, int targetWidth, int targetHeight, int stepCount)
{
    StepCount = std::max(1, stepCount);
    Counter = 0;
    X = static_cast<float>(x);
    Y = static_cast<float>(y);
    Width = static_cast<float>(width);
    Height = static_cast<float>(height);
    TargetWidth = static_cast<float>(targetWidth);
    TargetHeight = static_cast<float>(targetHeight);
    // The centre stays where it is.
    TargetX = X - (TargetWidth - Width) / 2.0f;
    TargetY = Y - (TargetHeight - Height) / 2.0f;
    const float n = static_cast<float>(StepCount);
    StepX = (TargetX - X) / n;
    StepY = (TargetY - Y) / n;
    StepWidth = (TargetWidth - Width) / n;
    StepHeight = (TargetHeight - Height) / n;
}

bool WizardAnimation::Step()
{
    // A value that is already at its target, or has no distance to cover, stays untouched, so a
    // pure width change leaves the height exactly as it was.
    const auto advance = [](float& value, float target, float step) {
        if (value != target && step != 0.0f)
            value += step;
    };
    advance(X, TargetX, StepX);
    advance(Width, TargetWidth, StepWidth);
    advance(Y, TargetY, StepY);
    advance(Height, TargetHeight, StepHeight);
    ++Counter;
    // The sums of float steps may miss the target by a rounding error, so equality alone could
    // never come true. The counter ends the run after StepCount steps at the latest.
    const bool reached = X == TargetX && Y == TargetY && Width == TargetWidth && Height == TargetHeight;
    return reached || Counter >= StepCount;
}

// Only settings are read here; the window itself is made by CreateAndInit, which also binds the
// timer's events.
CWizardDlg::CWizardDlg(wxWindow* pParent) : m_pParentWnd(pParent), m_AnimTimer(this, ANIMATION_TIMER)
{
    m_AnimationEnabled = GetAppBoolOrStore("Local.UI.Wizards.Animation", true);
    ReadBannerSettings();
}

CWizardDlg::~CWizardDlg()
{
    m_AnimTimer.Stop();
    if (m_Created && IsShown() && !IsModal())
        Hide();
    // With m_Ready off, painting, button updates, timer ticks and size events return early while
    // the panes are being taken apart.
    m_Ready = false;
    // Panes and the bar go before the frame's children are destroyed.
    m_pPresetsBar.reset();
    m_PaneList.DeleteAll();
}

// Lengths go through GetWizardSetting and are kept per DPI, while names, flags, colours, the
// weight and the animation numbers are plain values. It runs in the constructor and again in
// OnInitDialog, so the banner follows the settings as they are when the frame is made.
void CWizardDlg::ReadBannerSettings()
{
    GetWizardSetting("Banner.Height", VarID_int, &m_BannerHeight, false);
    GetPlainWizardSetting("Banner.Font.Name", VarID_string, &m_BannerFontName);
    GetWizardSetting("Banner.Font.Height", VarID_int, &m_BannerFontHeight, false);
    GetWizardSetting("Banner.Font.Width", VarID_int, &m_BannerFontWidth, false);
    GetPlainWizardSetting("Banner.Font.Italic", VarID_bool, &m_BannerFontItalic);
    GetPlainWizardSetting("Banner.Font.Weight", VarID_int, &m_BannerFontWeight);
    GetPlainWizardSetting("Banner.Shadow.DoShadow", VarID_bool, &m_BannerShadow);
    GetWizardSetting("Banner.Shadow.Offset.X", VarID_int, &m_ShadowOffsetX, false);
    GetWizardSetting("Banner.Shadow.Offset.Y", VarID_int, &m_ShadowOffsetY, false);
    GetPlainWizardSetting("Banner.Colours.Text", VarID_colour, &m_BannerTextColour);
    GetPlainWizardSetting("Banner.Colours.Bgnd", VarID_colour, &m_BannerBgndColour);
    GetPlainWizardSetting("Banner.Colours.Shadow", VarID_colour, &m_BannerShadowColour);
    GetPlainWizardSetting("Animation.DeltaTime", VarID_int, &m_AnimStepTime);
    GetPlainWizardSetting("Animation.StepCount", VarID_int, &m_AnimStepCount);
}

// ---------------------------------------------------------------- settings

bool CWizardDlg::GetWizardSettingAt(int dpi, const char* key, VarID type, void* pValue, bool unscaled)
{
    // Unscaled values have one entry for all screens. Pane areas use this, being kept in dialog
    // units rather than pixels.
    if (unscaled)
        return GetWndSetting(WNDCLASS_WIZARDS, -1, key, type, pValue, true, false);
    // A DPI of zero or less means the one currently in use; GetWizardSetting passes 0 for that
    // reason.
    if (dpi <= 0)
        dpi = M4TRfns::GetWndDPIOrDefault("CWizardDlg::GetWizardSetting");
    if (dpi == 96)
        return GetWndSetting(WNDCLASS_WIZARDS, 96, key, type, pValue, true, false);
    // A value new at this DPI comes from the 96-DPI one, itself made from the
    // default when missing.
    if (!AppValueExists(("Display.Windows.Wizards." + std::to_string(dpi) + "DPI." + key).c_str()))
    {
        // Large enough for every type a layout value has (int, colour, string).
        CVar probe(type, pValue);
        void* pDefault = nullptr;
        if (!probe.GetData(&pDefault) || !GetWndSetting(WNDCLASS_WIZARDS, 96, key, type, pDefault, true, false))
            return false;
    }
    return GetWndSetting(WNDCLASS_WIZARDS, dpi, key, type, pValue, true, true);
}

bool CWizardDlg::SetWizardSettingAt(int dpi, const char* key, VarID type, const void* pValue, bool unscaled)
{
    // The entry is picked by the same rules as in GetWizardSettingAt, so a value is read back from
    // where it was written. The two must change together.
    if (unscaled)
        return SetWndSetting(WNDCLASS_WIZARDS, -1, key, type, pValue);
    if (dpi <= 0)
        dpi = M4TRfns::GetWndDPIOrDefault("CWizardDlg::SetWizardSetting");
    return SetWndSetting(WNDCLASS_WIZARDS, dpi, key, type, pValue);
}

bool CWizardDlg::GetWizardSetting(const char* key, VarID type, void* pValue, bool unscaled)
{
    return GetWizardSettingAt(0, key, type, pValue, unscaled);
}

bool CWizardDlg::SetWizardSetting(const char* key, VarID type, const void* pValue, bool unscaled)
{
    return SetWizardSettingAt(0, key, type, pValue, unscaled);
}

bool CWizardDlg::GetPlainWizardSetting(const char* key, VarID type, void* pValue)
{
    return GetWndSetting(WNDCLASS_WIZARDS, 0, key, type, pValue, true, false);
}

// Fills Width and Height in dialog units, so callers convert them with DlgUnitsToPixels before any
// layout. A pane without an area key is reported and keeps the size it has.
void CWizardDlg::GetPaneAreaSetting(CWizardPane* pPane)
{
    if (!pPane)
    {
        ReportError("CWizardDlg::GetPaneAreaSetting error:\r\n - Invalid pane handle");
        return;
    }
    if (pPane->AreaKey.empty())
    {
        ReportError("CWizardDlg::GetPaneAreaSetting error:\r\n - Invalid settings key string");
        return;
    }
    const std::string cx = "Panes." + pPane->AreaKey + ".cx";
    const std::string cy = "Panes." + pPane->AreaKey + ".cy";
    GetWizardSetting(cx.c_str(), VarID_int, &pPane->Width, true);
    GetWizardSetting(cy.c_str(), VarID_int, &pPane->Height, true);
}

void CWizardDlg::SetPaneAreaSetting(CWizardPane* pPane, int cx, int cy)
{
    if (!pPane)
    {
        ReportError("CWizardDlg::SetPaneAreaSetting error:\r\n - Invalid pane handle");
        return;
    }
    // The pane takes the new size before the key is checked, so a pane without a key still has it
    // for this run, though it is not stored.
    pPane->Width = cx;
    pPane->Height = cy;
    if (pPane->AreaKey.empty())
    {
        ReportError("CWizardDlg::SetPaneAreaSetting error:\r\n - Invalid settings key string");
        return;
    }
    SetWizardSetting(("Panes." + pPane->AreaKey + ".cx").c_str(), VarID_int, &cx, true);
    SetWizardSetting(("Panes." + pPane->AreaKey + ".cy").c_str(), VarID_int, &cy, true);
}

// ---------------------------------------------------------------- pane list

CWizardPane* CWizardDlg::GetPane(int index) const
{
    void* pData = nullptr;
    // Index -1, any other index outside the list and an item without data all give null, so
    // callers may pass m_ActiveIndex or the result of FindPane unchecked. The pane lives inside
    // the list's variable, and the pointer ends with that item.
    if (index < 0 || index >= m_PaneList.nItems() || !m_PaneList.GetItemDataPtrI(index, &pData))
        return nullptr;
    return static_cast<CWizardPane*>(pData);
}

namespace
{
// A new pane variable of the type, or null (reported) when its class is not
// registered or cannot be made.
CVar* NewPaneVar(const char* op, VarID type)
{
    const WizardPaneTypeInfo* pInfo = WizardPane_GetTypeInfo(type);
    if (!pInfo || !WizardPane_IsRegistered(type))
    {
        std::string name = pInfo ? pInfo->TypeName : VARFAC_TypeName(type);
        ReportError(std::string(op) + " error:\r\n - Cannot create new pane: type " + std::to_string(type) + " '" +
                    name + "' is not registered");
        return nullptr;
    }
    // Unnamed: a wizard may hold several panes of one type.
    auto* pVar = new CVar;
    if (!pVar->Create(type, nullptr) || !pVar->GetDataPtr())
    {
        delete pVar;
        ReportError(std::string(op) + " error:\r\n - Cannot create new pane");
        return nullptr;
    }
    // The caller owns the variable until the list accepts it, and must delete it when Add or AddAt
    // fails.
    return pVar;
}
} // namespace

void CWizardDlg::SetStartPane(VarID type)
{
    // The active index is left at -1, so the new pane is not shown here; OnInitDialog selects it
    // when the frame is created.
    KillPaneList();
    AddPane(type);
}

void CWizardDlg::KillPaneList()
{
    // The pane is hidden and the presets bar closed while the pane still exists, because the bar
    // works on a list it got from that pane. Deleting the list first would leave both with nothing
    // behind them.
    if (CWizardPane* pPane = GetPane(m_ActiveIndex))
        pPane->HidePane();
    HidePresets();
    m_PaneList.DeleteAll();
    m_ActiveIndex = -1;
}

bool CWizardDlg::AddPane(VarID type, CWizardPane** ppPane)
{
    bool added = false;
    Guarded(*this, "CWizardDlg::AddPane", [&] {
        CVar* pVar = NewPaneVar("CWizardDlg::AddPane", type);
        if (!pVar)
            return;
        if (!m_PaneList.Add(pVar))
        {
            delete pVar;
            ReportError("CWizardDlg::AddPane error:\r\n - Cannot create new pane");
            return;
        }
        added = true;
        auto* pPane = static_cast<CWizardPane*>(pVar->GetDataPtr());
        if (ppPane)
        {
            if (!pPane)
            {
                ReportError("CWizardDlg::AddPane error:\r\n - Cannot get pane var data");
                return;
            }
            *ppPane = pPane;
            pPane->OnAdd();
        }
        // A longer list can change what the active pane shows: with a second pane its button turns
        // from "OK" to "Next >>" and the banner gains "(1/2)".
        FormatButtons();
        DrawBanner();
    }, &CWizardDlg::Failed);
    return added;
}

bool CWizardDlg::AddNextPane(VarID type)
{
    bool added = false;
    Guarded(*this, "CWizardDlg::AddNextPane", [&] {
        CVar* pVar = NewPaneVar("CWizardDlg::AddNextPane", type);
        if (!pVar)
            return;
        // The place is right behind the active pane, or the front of the list when none is active.
        // Repeated calls therefore end up in reverse: adding A and then B gives active, B, A.
        if (!m_PaneList.AddAt(m_ActiveIndex + 1, pVar))
        {
            ReportError("CWizardDlg::AddNextPane error:\r\n - Cannot insert new pane");
            delete pVar;
            return;
        }
        added = true;
        FormatButtons();
        DrawBanner();
        if (auto* pPane = static_cast<CWizardPane*>(pVar->GetDataPtr()))
            pPane->OnAdd();
    }, &CWizardDlg::Failed);
    return added;
}

void CWizardDlg::KillNextPaneIf(VarID type)
{
    Guarded(*this, "CWizardDlg::KillNextPaneIf", [&] {
        // Looks at the directly following pane only and deletes at most one. A pane of another
        // type there stays, and so does a second one of the same type behind it.
        const int next = m_ActiveIndex + 1;
        if (next < m_PaneList.nItems() && m_PaneList.GetItemTypeI(next) == type)
            m_PaneList.DeleteItemI(next);
        FormatButtons();
        DrawBanner();
    }, &CWizardDlg::Failed);
}

void CWizardDlg::KillSubsequentPanes()
{
    Guarded(*this, "CWizardDlg::KillSubsequentPanes", [&] {
        // Goes from the end so that a deletion does not shift the indices still to be visited.
        // Without an active pane the index is -1 and the whole list is emptied.
        for (int i = m_PaneList.nItems() - 1; i > m_ActiveIndex && i >= 0; --i)
            m_PaneList.DeleteItemI(i);
        FormatButtons();
        DrawBanner();
    }, &CWizardDlg::Failed);
}

void CWizardDlg::KillPane(int index)
{
    Guarded(*this, "CWizardDlg::KillPane", [&] {
        if (index < 0 || index >= m_PaneList.nItems())
            return;
        if (index == m_ActiveIndex)
            HidePresets();
        m_PaneList.DeleteItemI(index);
        // A pane behind the active one goes without a new selection. Otherwise the index moves
        // down by one: deleting active pane 2 returns to pane 1, and deleting pane 1 while 2 is
        // active selects 1, where the former pane 2 now stands.
        if (m_ActiveIndex >= index)
        {
            const int select = m_ActiveIndex - 1;
            // The deleted pane's window went with it; the one now at the
            // active index was never shown.
            m_ActiveIndex = -1;
            // Before OnInitDialog there is no frame to show a pane in, so only the index is
            // corrected.
            if (m_Ready)
                SelectPanes(select);
            else
                m_ActiveIndex = select;
        }
        FormatButtons();
        DrawBanner();
    }, &CWizardDlg::Failed);
}

VarID CWizardDlg::GetPaneType(int index) const
{
    if (index < 0 || index >= m_PaneList.nItems())
        return 0;
    return m_PaneList.GetItemTypeI(index);
}

int CWizardDlg::FindPane(VarID type) const
{
    for (int i = 0; i < m_PaneList.nItems(); ++i)
        if (m_PaneList.GetItemTypeI(i) == type)
            return i;
    return -1;
}

bool CWizardDlg::GetPaneByType(VarID type, CWizardPane** ppPane) const
{
    // A type that is not in the list gives -1 from FindPane, which GetPane turns into null; the
    // caller's pointer is then set to null rather than left as it was.
    CWizardPane* pPane = GetPane(FindPane(type));
    if (ppPane)
        *ppPane = pPane;
    return pPane != nullptr;
}

bool CWizardDlg::GetActivePane(CWizardPane** ppPane) const
{
    CWizardPane* pPane = GetPane(m_ActiveIndex);
    if (ppPane)
        *ppPane = pPane;
    return pPane != nullptr;
}

bool CWizardDlg::IsNextPane(VarID type) const
{
    const int next = m_ActiveIndex + 1;
    return next >= 0 && next < m_PaneList.nItems() && m_PaneList.GetItemTypeI(next) == type;
}

void CWizardDlg::SetNextEnabled(bool enabled)
{
    m_NextEnabled = enabled;
    FormatButtons();
}

bool CWizardDlg::GoNext()
{
    // The return value is true even when the pane's OnNext refuses to go on, so a caller that
    // needs to know must compare the active pane before and after.
    DoNext();
    return true;
}

bool CWizardDlg::GoBack()
{
    DoPrev();
    return true;
}

// ---------------------------------------------------------------- window

int CWizardDlg::DoModal()
{
    // The frame is created on the first call only. RunWizard of the program's windows object leads
    // back to RunModal, and a frame that cannot be built counts as cancelled.
    if (!m_Created && !CreateAndInit())
        return platform::IDCANCEL;
    return ProgramWindows().RunWizard(*this);
}

int CProgramWindows::RunWizard(CWizardDlg& dlg)
{
    return dlg.RunModal();
}

// Stands in for the modal loop: the frame is shown modeless and the given runner drives it, for
// instance through GoNext and GoBack, until it returns.
int CWizardDlg::RunWalked(const ModalRunner& walk)
{
    if (!m_Ended)
        Show();
    walk(*this);
    if (!m_Ended)
    {
        // A runner that walked away leaves a cancelled wizard behind.
        AbortWizard();
        EndDialog(platform::IDCANCEL);
        return platform::IDCANCEL;
    }
    return m_Result;
}

int CWizardDlg::RunModal()
{
    // The wizard may be over before the loop starts, since an exception while the first pane is
    // shown ends it through Failed. Entering ShowModal then would open a loop whose ending has
    // already taken place.
    if (!m_Ended)
    {
        Show(false);
        const int answer = ShowModal();
        // The loop was left by something other than EndDialog, so its answer is translated and
        // recorded here.
        if (!m_Ended)
        {
            m_Ended = true;
            m_Result = answer == wxID_OK ? platform::IDOK : platform::IDCANCEL;
        }
    }
    return m_Result;
}

bool CWizardDlg::CreateAndInit()
{
    if (m_Created)
        return true;
    // The frame's border is fixed at creation, so the resize setting is read
    // first.
    m_AllowResize = GetAppBoolOrStore("Local.UI.Wizards.AllowResize", false);
    const DlgTemplate tmpl{"M4TR Wizard", 200, 140, m_AllowResize ? DF_RESIZABLE : DF_NONE, kControls,
                           std::size(kControls)};
    if (!BuildDialog(this, m_pParentWnd, tmpl))
        return false;
    m_Created = true;
    m_pNext = GetDlgItemAs<wxButton>(this, IDC_NEXT);
    m_pPrev = GetDlgItemAs<wxButton>(this, IDC_PREV);
    m_pCancel = GetDlgItemAs<wxButton>(this, IDC_CANCEL);
    // No button is named for Escape or for confirming, so the keys and the standard IDs reach the
    // handlers bound below. Cancelling thus passes through AbortWizard and confirming through the
    // pane's check.
    SetEscapeId(wxID_NONE);
    SetAffirmativeId(wxID_NONE);
    Bind(wxEVT_BUTTON, &CWizardDlg::OnNextButton, this, DlgId(IDC_NEXT));
    Bind(wxEVT_BUTTON, &CWizardDlg::OnPrevButton, this, DlgId(IDC_PREV));
    Bind(wxEVT_BUTTON, &CWizardDlg::OnCancelButton, this, DlgId(IDC_CANCEL));
    Bind(wxEVT_BUTTON, &CWizardDlg::OnDefaultOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CWizardDlg::OnDefaultCancel, this, wxID_CANCEL);
    Bind(wxEVT_CHAR_HOOK, &CWizardDlg::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CWizardDlg::OnClose, this);
    Bind(wxEVT_PAINT, &CWizardDlg::OnPaint, this);
    Bind(wxEVT_SIZE, &CWizardDlg::OnSize, this);
    Bind(wxEVT_TIMER, &CWizardDlg::OnTimer, this, ANIMATION_TIMER);
    // Comes after the button pointers are set and the events bound, because it shows the first
    // pane, which sizes the frame and places the buttons.
    OnInitDialog();
    return true;
}

bool CWizardDlg::OnInitDialog()
{
    m_ActiveIndex = -1;
    m_pHelpLink = new CShellLinkCtrl;
    m_pHelpLink->Create(this, "On-line help", "");
    ReadBannerSettings();

    if (!GetScriptEngine().CreateProgram(ProgramName.c_str(), &m_pProgram))
    {
        m_pProgram = nullptr;
        ReportError("CWizardDlg::OnInitDialog error:\r\n - cannot create wizard program");
    }
    if (m_PaneList.nItems() == 0)
        ReportError("CWizardDlg::OnInitDialog error:\r\n - PaneList is empty");

    // Both flags are set before the first pane is shown. FormatButtons and DrawBanner do nothing
    // without m_Ready, and a pane that disables Next while being shown must not have that undone
    // afterwards.
    m_NextEnabled = true;
    m_Ready = true;
    // The first pane comes without animation.
    const bool animation = m_AnimationEnabled;
    m_AnimationEnabled = false;
    if (m_PaneList.nItems() > 0)
        SelectPanes(0);
    else
        FormatButtons();
    // With animation off the frame already has the first pane's final size, which the centring
    // needs.
    CentreOnMainWindow();
    m_AnimationEnabled = animation;
    return true;
}

void CWizardDlg::CentreOnMainWindow()
{
    wxWindow* pMain = nullptr;
    if (platform::IWindowMetrics* pMetrics = platform::GetWindowMetrics())
        pMain = FromWindowHandle(pMetrics->GetMainWindow());
    // A main window at x 100 and 1000 wide puts a 400 wide wizard at x 400. With no main window,
    // or a hidden one, the screen is used instead.
    if (pMain && pMain != this && pMain->IsShown())
    {
        const wxRect main = pMain->GetScreenRect();
        const wxSize size = GetSize();
        Move(main.x + (main.width - size.x) / 2, main.y + (main.height - size.y) / 2);
    }
    else
        CentreOnScreen();
}

// Records the result first, then leaves whichever way the frame is running: the modal loop is
// ended, a modeless frame is hidden. RunModal and RunWalked return m_Result, so the result also
// counts when the wizard ends before either of them has started.
void CWizardDlg::EndDialog(int result)
{
    m_Ended = true;
    m_Result = result;
    StopAnimation();
    if (IsModal())
        EndModal(result == platform::IDOK ? wxID_OK : wxID_CANCEL);
    else if (m_Created)
        Hide();
}

// Reached from the catch block of Guarded, and possibly more than once for nested operations.
// Clearing m_pProgram makes sure the program is deleted only the first time.
void CWizardDlg::Failed(const char* op)
{
    ReportError(std::string(op) + " error:\r\n - function has thrown an exception");
    // A wizard that ends this way leaves no program behind for anyone to run.
    if (m_pProgram)
        GetScriptEngine().DeleteProgram(ProgramName.c_str());
    m_pProgram = nullptr;
    m_Ready = false;
    EndDialog(platform::IDCANCEL);
}

bool CWizardDlg::SelectPanes(int index)
{
    return Guarded(*this, "CWizardDlg::SelectPanes", [&] {
        // The old pane must be hidden while m_ActiveIndex still points to it. The buttons and the
        // banner come last because they depend on the new index and on what the pane changed while
        // being shown.
        if (GetPane(m_ActiveIndex))
            HideActivePane();
        m_ActiveIndex = index;
        ShowActivePane();
        FormatButtons();
        DrawBanner();
    }, &CWizardDlg::Failed);
}

void CWizardDlg::HideActivePane()
{
    Guarded(*this, "CWizardDlg::HideActivePane", [&] {
        if (CWizardPane* pPane = GetPane(m_ActiveIndex))
            pPane->HidePane();
        HidePresets();
    }, &CWizardDlg::Failed);
}

void CWizardDlg::ShowActivePane()
{
    Guarded(*this, "CWizardDlg::ShowActivePane", [&] {
        CWizardPane* pPane = GetPane(m_ActiveIndex);
        if (!pPane)
            return;
        WriteLogStr("Showing wizard pane '" + pPane->Title + "'");
        // The flag is raised even when no animation follows, so ShowPane sees the same state
        // either way. It is lowered before the final FormatWindow, here or in StopAnimation.
        pPane->Animating = true;
        pPane->ShowPane(this);
        GetPaneAreaSetting(pPane);
        if (m_AnimationEnabled)
            StartAnimation();
        else
        {
            pPane->Animating = false;
            DlgUnitsToPixels(ToWindowHandle(this), pPane->Width, pPane->Height, m_PaneWidth, m_PaneHeight);
            FormatWindow(true);
        }
    }, &CWizardDlg::Failed);
}

int CWizardDlg::PresetsPart() const
{
    // The 2 is the gap between pane and bar and matches the offset used when the bar is placed.
    if (m_pPresetsBar && m_pPresetsBar->IsShown())
        return m_pPresetsBar->BarHeight + 2;
    return 0;
}

CWizardPane* CWizardDlg::BeginLayout(const char* op)
{
    CWizardPane* pPane = GetPane(m_ActiveIndex);
    if (!pPane)
    {
        ReportError(std::string(op) + " error:\r\n - cannot get active pane");
        return nullptr;
    }
    // While this is set OnSize ignores size events. It is raised only when a pane is returned, and
    // a caller that gets one must clear it at the end of its layout.
    m_InLayout = true;
    return pPane;
}

// With resize the frame is fitted to the pane's stored area. Without it, as after the user dragged
// the border, m_PaneWidth and m_PaneHeight are taken as they stand and only the contents are
// placed.
void CWizardDlg::FormatWindow(bool resize)
{
    CWizardPane* pPane = BeginLayout("CWizardDlg::FormatWindow");
    if (!pPane)
        return;
    const wxSize outer = GetSize();
    const wxSize client = GetClientSize();
    m_WindowWidth = outer.x;
    m_WindowHeight = outer.y;
    if (resize)
        DlgUnitsToPixels(ToWindowHandle(this), pPane->Width, pPane->Height, m_PaneWidth, m_PaneHeight);

    // The bar is opened before the height is worked out, since its own height is part of the sum.
    int presetsPart = 0;
    CVarList* pList = nullptr;
    if (pPane->HasPresets && pPane->GetPresetList(&pList) && ShowPresets())
    {
        m_pPresetsBar->Place(0, m_PaneHeight + m_BannerHeight + 2, m_PaneWidth);
        presetsPart = m_pPresetsBar->BarHeight + 2;
    }
    if (resize)
    {
        // A 400x300 pane with a 30 high banner, 25 high buttons and no presets needs a client
        // height of 300 + 30 + 25 + 10 = 365; the frame's borders are added on top. The 10 is 5
        // pixels above and 5 below the button row.
        const int width = m_PaneWidth + (outer.x - client.x);
        const int height =
            m_PaneHeight + presetsPart + m_BannerHeight + m_ButtonHeight + 10 + (outer.y - client.y);
        if (width != m_WindowWidth || height != m_WindowHeight)
        {
            // Noted before the call, because the size event can arrive during it or later, when
            // m_InLayout is already cleared.
            NoteOwnSize(wxSize(width, height));
            SetClientSize(m_PaneWidth, m_PaneHeight + presetsPart + m_BannerHeight + m_ButtonHeight + 10);
            // Read back because the system may grant another size than the one asked for.
            const wxSize now = GetSize();
            m_WindowWidth = now.x;
            m_WindowHeight = now.y;
        }
    }
    PlaceControls(m_PaneWidth, m_PaneHeight, presetsPart);
    pPane->FocusPaneWnd();
    m_InLayout = false;
    Refresh();
    Update();
}

void CWizardDlg::PlaceControls(int paneWidth, int paneHeight, int presetsPart)
{
    if (CWizardPane* pPane = GetPane(m_ActiveIndex))
        pPane->SetPaneSize(0, m_BannerHeight, paneWidth, paneHeight);
    // From top to bottom come banner, pane, presets bar and buttons. The row is filled from the
    // right: with a pane width of 400 and 75 wide buttons, Next stands at 320, Cancel at 240 and
    // Prev at 160.
    const int rowY = presetsPart + paneHeight + m_BannerHeight + 5;
    const int nextX = paneWidth - m_ButtonWidth - 5;
    const int cancelX = nextX - m_ButtonWidth - 5;
    const int prevX = cancelX - m_ButtonWidth - 5;
    MoveWindow(m_pNext, nextX, rowY, m_ButtonWidth, m_ButtonHeight);
    MoveWindow(m_pCancel, cancelX, rowY, m_ButtonWidth, m_ButtonHeight);
    MoveWindow(m_pPrev, prevX, rowY, m_ButtonWidth, m_ButtonHeight);
    if (m_pHelpLink)
        m_pHelpLink->SetWindowPos(8, rowY + 3, 0, 0, CShellLinkCtrl::SWP_NOSIZE);
}

void CWizardDlg::NoteOwnSize(const wxSize& outer)
{
    // Keeps the last 32 outer sizes the wizard gave itself, dropping the oldest, so that OnSize
    // can tell late events of its own resizing from a drag by the user.
    m_OwnSizes.push_back(outer);
    if (m_OwnSizes.size() > 32)
        m_OwnSizes.erase(m_OwnSizes.begin());
}

// Works the opposite way to FormatWindow: the frame size comes from the animation and the pane
// gets what is left. An outer height of 404 with 39 of borders, a banner of 30 and buttons of 25
// leaves 404 - 39 - 30 - 25 - 10 = 300. The pane size goes into locals, as m_PaneWidth and
// m_PaneHeight already hold the target.
void CWizardDlg::FormatWindowAnim()
{
    CWizardPane* pPane = BeginLayout("CWizardDlg::FormatWindowAnim");
    if (!pPane)
        return;
    const wxSize outer = GetSize();
    const wxSize client = GetClientSize();
    const int ncWidth = outer.x - client.x;
    const int ncHeight = outer.y - client.y;
    const int width = static_cast<int>(m_Anim.Width);
    const int height = static_cast<int>(m_Anim.Height);
    NoteOwnSize(wxSize(width, height));
    SetSize(static_cast<int>(m_Anim.X), static_cast<int>(m_Anim.Y), width, height);
    const int presetsPart = PresetsPart();
    const int paneWidth = width - ncWidth;
    const int paneHeight = height - ncHeight - m_BannerHeight - presetsPart - m_ButtonHeight - 10;
    if (presetsPart > 0)
        m_pPresetsBar->Place(0, paneHeight + m_BannerHeight + 2, paneWidth);
    PlaceControls(paneWidth, paneHeight, presetsPart);
    m_InLayout = false;
    Refresh();
}

void CWizardDlg::FormatButtons()
{
    // Panes can be added before the frame exists, when the button pointers are not yet set;
    // OnInitDialog brings the buttons up to date later.
    if (!m_Ready || !m_Created)
        return;
    Guarded(*this, "CWizardDlg::FormatButtons", [&] {
        const int count = m_PaneList.nItems();
        if (count > 0)
        {
            CWizardPane* pPane = GetPane(m_ActiveIndex);
            if (m_pHelpLink)
            {
                if (pPane && !pPane->HelpPage.empty())
                {
                    m_pHelpLink->SetTarget(WizardPane_HelpUrl(pPane->HelpPage));
                    m_pHelpLink->Show(true);
                }
                else
                    m_pHelpLink->Hide();
            }
            m_pPrev->Show(m_ActiveIndex > 0);
            m_pNext->SetLabel(m_ActiveIndex < count - 1 ? "Next >>" : "OK");
            m_pNext->Enable(m_NextEnabled);
        }
        else
        {
            // With no panes the Next button only closes, and DoNext ends the wizard with IDOK. It
            // is enabled whatever m_NextEnabled says, so that it can be used.
            m_pPrev->Show(false);
            m_pNext->SetLabel("Close");
            m_pNext->Enable(true);
            if (m_pHelpLink)
                m_pHelpLink->Hide();
        }
    }, &CWizardDlg::Failed);
}

std::string CWizardDlg::GetBannerLeftText() const
{
    CWizardPane* pPane = GetPane(m_ActiveIndex);
    return pPane ? pPane->Title : std::string();
}

std::string CWizardDlg::GetBannerRightText() const
{
    return WizardBannerCounter(m_ActiveIndex, m_PaneList.nItems());
}

void CWizardDlg::DrawBanner()
{
    // Paints at once instead of waiting for a paint event, since a changed title or counter does
    // not cause one. A negative banner height turns the painting off, here and in OnPaint.
    if (!m_Ready || !m_Created || m_BannerHeight < 0 || !IsShown())
        return;
    wxClientDC dc(this);
    DrawBannerOn(dc);
}

void CWizardDlg::DrawBannerOn(wxDC& dc)
{
    const std::string left = GetBannerLeftText();
    const std::string right = GetBannerRightText();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(m_BannerBgndColour.r, m_BannerBgndColour.g, m_BannerBgndColour.b)));
    dc.DrawRectangle(0, 0, m_PaneWidth, m_BannerHeight);

    // The weight is forced into 100 to 900 before the cast, so a stored 0 gives 100.
    wxFont font(wxSize(m_BannerFontWidth, m_BannerFontHeight), wxFONTFAMILY_ROMAN,
                m_BannerFontItalic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL,
                static_cast<wxFontWeight>(std::clamp(m_BannerFontWeight, 100, 900)), false,
                wxString::FromUTF8(m_BannerFontName));
    const wxFont oldFont = dc.GetFont();
    dc.SetFont(font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // The texts stand on a baseline centred in the banner.
    const int baseline = m_BannerHeight - (m_BannerHeight - m_BannerFontHeight) / 2;
    // Takes y as the baseline, while DrawText wants the top edge, so the ascent is subtracted. In
    // a 30 high banner with a font height of 20 the baseline is 25, and a text 20 high with a
    // descent of 4 starts at 25 - 16 = 9. For right alignment x is the right edge.
    const auto draw = [&](const std::string& text, int x, int y, bool alignRight, const colour& c) {
        if (text.empty())
            return;
        wxCoord w = 0, h = 0, descent = 0;
        const wxString wx = wxString::FromUTF8(text);
        dc.GetTextExtent(wx, &w, &h, &descent);
        dc.SetTextForeground(wxColour(c.r, c.g, c.b));
        dc.DrawText(wx, alignRight ? x - w : x, y - (h - descent));
    };
    // Each shadow is drawn before its text so that the text covers it.
    if (m_BannerShadow)
        draw(left, 10 + m_ShadowOffsetX, baseline + m_ShadowOffsetY, false, m_BannerShadowColour);
    draw(left, 10, baseline, false, m_BannerTextColour);
    if (m_BannerShadow)
        draw(right, m_PaneWidth - 10 + m_ShadowOffsetX, baseline + m_ShadowOffsetY, true, m_BannerShadowColour);
    draw(right, m_PaneWidth - 10, baseline, true, m_BannerTextColour);
    dc.SetFont(oldFont);
}

void CWizardDlg::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (m_Ready && m_BannerHeight >= 0)
        DrawBannerOn(dc);
}

// ---------------------------------------------------------------- buttons

void CWizardDlg::DoNext()
{
    Guarded(*this, "CWizardDlg::OnNextButton", [&] {
        if (m_Ended)
            return;
        if (m_PaneList.nItems() == 0)
        {
            m_Ready = false;
            EndDialog(platform::IDOK);
            return;
        }
        // The pane may refuse by returning false, and the wizard then stays where it is.
        if (CWizardPane* pPane = GetPane(m_ActiveIndex))
            if (!pPane->OnNext())
                return;
        // The count is read after OnNext, because a pane may add or remove following panes there
        // and so decide whether it is the last one.
        if (m_ActiveIndex < m_PaneList.nItems() - 1)
            SelectPanes(m_ActiveIndex + 1);
        else
        {
            // Repaints, ticks and button updates are shut off before the panes commit.
            m_Ready = false;
            CommitAndQuit();
        }
    }, &CWizardDlg::Failed);
}

void CWizardDlg::DoPrev()
{
    Guarded(*this, "CWizardDlg::OnPrevButton", [&] {
        if (m_Ended || m_ActiveIndex <= 0)
            return;
        // Unlike OnNext this cannot hold the wizard back. The pane left behind stays in the list,
        // so going forward again returns to the same object.
        if (CWizardPane* pPane = GetPane(m_ActiveIndex))
            pPane->OnPrev();
        SelectPanes(m_ActiveIndex - 1);
    }, &CWizardDlg::Failed);
}

void CWizardDlg::OnNextButton(wxCommandEvent&)
{
    DoNext();
}

void CWizardDlg::OnPrevButton(wxCommandEvent&)
{
    DoPrev();
}

void CWizardDlg::OnCancelButton(wxCommandEvent&)
{
    if (m_Ended)
        return;
    AbortWizard();
    EndDialog(platform::IDCANCEL);
}

void CWizardDlg::OnDefaultOK(wxCommandEvent&)
{
    DoNext();
}

void CWizardDlg::OnDefaultCancel(wxCommandEvent& event)
{
    OnCancelButton(event);
}

void CWizardDlg::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE)
    {
        wxCommandEvent cancel;
        OnCancelButton(cancel);
        return;
    }
    if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER)
    {
        // Buttons and multi-line texts take Enter themselves; elsewhere it
        // means Next, through the pane's check like the button.
        wxWindow* pFocus = wxWindow::FindFocus();
        auto* pText = dynamic_cast<wxTextCtrl*>(pFocus);
        if (!dynamic_cast<wxButton*>(pFocus) && !(pText && pText->IsMultiLine()))
        {
            DoNext();
            return;
        }
    }
    event.Skip();
}

void CWizardDlg::OnClose(wxCloseEvent&)
{
    if (!m_Ended)
        AbortWizard();
    EndDialog(platform::IDCANCEL);
}

void CWizardDlg::CommitAndQuit()
{
    Guarded(*this, "CWizardDlg::CommitAndQuit", [&] {
        HideActivePane();
        // HideActivePane catches its own exceptions, and a failure there has already ended the
        // wizard as cancelled, so nothing may be committed any more.
        if (m_Ended)
            return;
        for (int i = 0; i < m_PaneList.nItems(); ++i)
        {
            CWizardPane* pPane = GetPane(i);
            if (!pPane)
                continue;
            // Each pane finishes all three stages before the next one begins, so a pane can build
            // on what earlier ones committed. An exception skips the remaining panes, and Failed
            // deletes the program.
            pPane->PreCommit();
            pPane->Commit();
            pPane->PostCommit();
        }
        EndDialog(platform::IDOK);
    }, &CWizardDlg::Failed);
}

void CWizardDlg::AbortWizard()
{
    // The index is reset last, since stopping the animation and hiding the pane both look up the
    // active pane through it.
    StopAnimation();
    HideActivePane();
    GetScriptEngine().DeleteProgram(ProgramName.c_str());
    m_pProgram = nullptr;
    m_Ready = false;
    m_ActiveIndex = -1;
}

// ---------------------------------------------------------------- presets

bool CWizardDlg::SavePreset(const char* name)
{
    CWizardPane* pPane = GetPane(m_ActiveIndex);
    return pPane && pPane->SavePreset(name);
}

bool CWizardDlg::LoadPreset(const char* name)
{
    CWizardPane* pPane = GetPane(m_ActiveIndex);
    return pPane && pPane->LoadPreset(name);
}

bool CWizardDlg::DeletePreset(const char* name)
{
    CWizardPane* pPane = GetPane(m_ActiveIndex);
    return pPane && pPane->DeletePreset(name);
}

bool CWizardDlg::ShowPresets()
{
    // An open bar is kept as it is. It fits the active pane because HideActivePane closes it at
    // every change of pane.
    if (m_pPresetsBar)
        return true;
    CWizardPane* pPane = GetPane(m_ActiveIndex);
    CVarList* pList = nullptr;
    if (!pPane || !pPane->HasPresets || !pPane->GetPresetList(&pList))
        return false;
    m_pPresetsBar = std::make_unique<CWizardPresetsDlg>();
    return m_pPresetsBar->Show(this, pList);
}

void CWizardDlg::HidePresets()
{
    Guarded(*this, "CWizardDlg::HidePresets", [&] {
        if (!m_pPresetsBar)
            return;
        m_pPresetsBar->Close();
        m_pPresetsBar.reset();
    }, &CWizardDlg::Failed);
}

// ---------------------------------------------------------------- size and animation

void CWizardDlg::StartAnimation()
{
    CWizardPane* pPane = GetPane(m_ActiveIndex);
    if (!pPane)
        return;
    const wxSize outer = GetSize();
    const wxSize client = GetClientSize();
    const wxPoint pos = GetPosition();
    // The bar must exist before its height counts.
    int presetsPart = 0;
    CVarList* pList = nullptr;
    if (pPane->HasPresets && pPane->GetPresetList(&pList) && ShowPresets())
        presetsPart = m_pPresetsBar->BarHeight + 2;
    // The pane size is set to the target right away, while the frame gets there in steps.
    DlgUnitsToPixels(ToWindowHandle(this), pPane->Width, pPane->Height, m_PaneWidth, m_PaneHeight);
    const int targetWidth = m_PaneWidth + (outer.x - client.x);
    const int targetHeight =
        m_PaneHeight + presetsPart + m_BannerHeight + m_ButtonHeight + 10 + (outer.y - client.y);
    // The run starts from the outer size recorded by the last full layout or by the user's
    // resizing.
    m_Anim.Start(pos.x, pos.y, m_WindowWidth, m_WindowHeight, targetWidth, targetHeight, m_AnimStepCount);
    pPane->Animating = true;
    // The interval is at least one millisecond, whatever the setting says. Ten steps at 20 ms take
    // about 200 ms.
    m_AnimTimer.Start(std::max(1, m_AnimStepTime));
    m_Animating = true;
}

void CWizardDlg::OnAnimationStep()
{
    if (!m_Animating)
        StopAnimation();
    if (m_Anim.Step())
    {
        // The animation's values are cut to whole pixels, so the run ends with a full layout that
        // gives the exact size. Stopping first lowers the pane's Animating flag before that
        // layout.
        StopAnimation();
        FormatWindow(true);
    }
    else
        FormatWindowAnim();
}

void CWizardDlg::StopAnimation()
{
    m_AnimTimer.Stop();
    m_Animating = false;
    if (CWizardPane* pPane = GetPane(m_ActiveIndex))
        pPane->Animating = false;
}

void CWizardDlg::OnTimer(wxTimerEvent&)
{
    // A tick can still be waiting when the wizard has ended or failed.
    if (!m_Ready)
    {
        StopAnimation();
        return;
    }
    OnAnimationStep();
}

void CWizardDlg::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // Only a resize by the user may go on from here; sizes that come from the animation, a running
    // layout or the setup must not be stored as the pane's area.
    if (m_Animating || !m_AllowResize || m_InLayout || !m_Ready)
        return;
    CWizardPane* pPane = GetPane(m_ActiveIndex);
    if (!pPane)
        return;
    const wxSize outer = GetSize();
    const wxSize client = GetClientSize();
    if (std::find(m_OwnSizes.begin(), m_OwnSizes.end(), outer) != m_OwnSizes.end())
        return;
    m_WindowWidth = outer.x;
    m_WindowHeight = outer.y;
    m_PaneWidth = client.x;
    // Takes everything but the pane off the client height: 465 with a 30 high banner, 25 high
    // buttons and no presets leaves 400.
    m_PaneHeight = client.y - m_ButtonHeight - m_BannerHeight - PresetsPart() - 10;
    int cx = 0, cy = 0;
    PixelsToDlgUnits(ToWindowHandle(this), m_PaneWidth, m_PaneHeight, cx, cy);
    // The area is stored in dialog units, the form FormatWindow reads it in, so it is converted
    // back from pixels first.
    SetPaneAreaSetting(pPane, cx, cy);
    // The frame already has the size the user chose, so only the contents are rearranged.
    FormatWindow(false);
}
