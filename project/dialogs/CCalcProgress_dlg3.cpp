#include "project/dialogs/CCalcProgress_dlg3.h"

#include "project/model/ProjectShell.h"

#include <algorithm>
#include <initializer_list>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include "app/WndSettings.h"
#include "app/dialogs/StdFont.h"
#include "base/Colours.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/ListBoxLines.h"
#include "platform/gui/WindowPlacement.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "vars/SettingsTree.h"

using namespace platform::gui;

namespace
{
// The places are replaced by the layout.
const DlgControl kControls[] = {
    {CCalcProgress_dlg3::IDC_STAGES, DlgCtl::ListBox, nullptr, -1, 0, 182, 80, DS_BORDER | DS_VSCROLL | DS_HIDDEN},
    {CCalcProgress_dlg3::IDC_BAR, DlgCtl::Progress, nullptr, 7, 7, 166, 8},
    {CCalcProgress_dlg3::IDC_TIME, DlgCtl::Edit, nullptr, 7, 22, 110, 14, DS_READONLY},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 123, 22, 50, 14},
};
const DlgTemplate kTemplate{"Calculation progress...", 180, 43, DF_RESIZABLE, kControls, std::size(kControls)};

constexpr int kConfirmMs = 3000;
constexpr int kCycleMs = 500;
constexpr int kGridDelayMs = 500;
constexpr size_t kMaxSamples = 20;

CMapWrap* GridMap(CMapGroup& group)
{
    CVar* pVar = nullptr;
    void* pData = nullptr;
    if (!group.WorkList().GetItem("ProgressGridMap", &pVar) || !pVar || !pVar->GetData2(VarID_map, &pData) || !pData)
        return nullptr;
    auto* pMap = static_cast<CMapWrap*>(pData);
    return pMap->IsInitialised() ? pMap : nullptr;
}

int StageCount(CMapGroup& group)
{
    CVarList stages;
    return group.Calc().CopyStages(stages) ? stages.nItems() : 0;
}

wxColour FromColorRef(COLORREF c)
{
    return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// One step of the rounding of an estimate's minutes: up to upTo they read as value.
struct MinuteStep
{
    int64_t upTo;
    int64_t value;
};

// Rounds the minutes by the first step that holds them; past the last step
// they make the next full hour.
void RoundMinutes(int64_t& hours, int64_t& minutes, std::initializer_list<MinuteStep> steps)
{
    for (const MinuteStep& step : steps)
        if (minutes <= step.upTo)
        {
            minutes = step.value;
            return;
        }
    ++hours;
    minutes = 0;
}

// The progress of the open project's calculation; false without a project.
bool ReadProgress(int64_t& current, int64_t& maximum)
{
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup)
        return false;
    uint64_t c = 0, m = 0;
    pGroup->Calc().GetProgress(c, m);
    current = static_cast<int64_t>(c);
    maximum = static_cast<int64_t>(m);
    return true;
}
} // namespace

CCalcProgress_dlg3::CCalcProgress_dlg3() : m_Alive(std::make_shared<bool>(true)) {}

CCalcProgress_dlg3::~CCalcProgress_dlg3()
{
    *m_Alive = false;
    if (m_pTimer)
        m_pTimer->Stop();
    m_pTimer.reset();
    if (m_pWnd)
    {
        m_pWnd->Hide();
        m_pWnd->Destroy();
    }
}

template <class F> void CCalcProgress_dlg3::OnUiThread(F&& work)
{
    if (wxThread::IsMain())
    {
        work();
        return;
    }
    if (!wxTheApp)
        return;
    std::weak_ptr<bool> alive = m_Alive;
    wxTheApp->CallAfter(
        [alive, work = std::forward<F>(work)]() mutable
        {
            if (auto token = alive.lock(); token && *token)
                work();
        });
}

void CCalcProgress_dlg3::CreateHidden()
{
    if (m_Created)
        return;
    auto* pWnd = new wxDialog();
    wxWindow* pMain = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (!BuildDialog(pWnd, pMain, kTemplate))
    {
        delete pWnd;
        return;
    }
    m_pWnd = pWnd;
    m_Created = true;
    // The display mode stays as the project last set it (bar mode until
    // then), so a window made on first use still shows the stage list asked
    // for before.
    m_pTimer = std::make_unique<wxTimer>(m_pWnd, TIMER_ID);
    // The toolkit deletes a window at its next idle time, after this object
    // may be gone; each handler checks that its object still lives.
    const auto handler = [this, alive = std::weak_ptr<bool>(m_Alive)](auto work)
    {
        return [this, alive, work](auto& event)
        {
            if (const auto token = alive.lock(); token && *token)
                work(event);
            else
                event.Skip();
        };
    };
    // The window is a child of the main window and goes with it when the
    // program closes, before this object does.
    m_pWnd->Bind(wxEVT_DESTROY, handler(
                                    [this](wxWindowDestroyEvent& event)
                                    {
                                        event.Skip();
                                        if (event.GetEventObject() != m_pWnd)
                                            return;
                                        if (m_pTimer)
                                            m_pTimer->Stop();
                                        m_pWnd = nullptr;
                                        m_Created = false;
                                        m_Shown = false;
                                    }));
    m_pWnd->Bind(wxEVT_TIMER, handler([this](wxTimerEvent&) { OnTimer(); }), TIMER_ID);
    m_pWnd->Bind(wxEVT_BUTTON, handler([this](wxCommandEvent&) { OnCancel(); }), wxID_CANCEL);
    m_pWnd->Bind(wxEVT_CLOSE_WINDOW, handler([this](wxCloseEvent&) { OnCancel(); }));
    m_pWnd->Bind(wxEVT_LEFT_DCLICK, handler([this](wxMouseEvent&) { OnLButtonDblClk(); }));
    m_pWnd->Bind(wxEVT_PAINT, handler([this](wxPaintEvent&) { PaintGrid(); }));
    // The toolkit may finish a resize after the layout asked for it: the
    // controls follow the size the window really has, and the window stays
    // where it is (a size it passed through would move it twice).
    m_pWnd->Bind(wxEVT_SIZE, handler(
                                 [this](wxSizeEvent& event)
                                 {
                                     event.Skip();
                                     if (m_DisplayMode == MODE_LIST)
                                         LayoutControls(false);
                                     else
                                         PlaceControls();
                                 }));
}

void CCalcProgress_dlg3::SetWindowText(const std::string& text)
{
    if (m_pWnd)
        m_pWnd->SetTitle(wxString::FromUTF8(text));
}

void CCalcProgress_dlg3::ShowDlg()
{
    OnUiThread(
        [this]
        {
            // The main window's own minimised flag: its iconized state is
            // not yet set while it handles being minimised.
            if (ProjectShell().IsMainWindowMinimised())
                return;
            CMapGroup* pGroup = MapGroupOrNull();
            if (pGroup && !pGroup->Calc().IsBusy())
            {
                m_Wanted = false;
                return;
            }
            CreateHidden();
            if (!m_pWnd)
                return;
            m_CloseRequest = false;
            ForgetOtherConfirmation();
            if (!m_Shown)
            {
                m_Dots = 0;
                m_DotsClock = 0;
                m_GridDelay = 0;
                m_GridFailed = false;
                // The figures of the last showing go before the window is
                // seen again: the time line and the bar start empty.
                ResetProgress();
                if (auto* pBar = GetDlgItemAs<wxGauge>(m_pWnd, IDC_BAR))
                    pBar->SetValue(0);
                wxFont font;
                if (GetStdWxFont(nullptr, font))
                {
                    GetDlgItem(m_pWnd, IDC_STAGES)->SetFont(font);
                    GetDlgItem(m_pWnd, IDC_TIME)->SetFont(font);
                }
                // Laid out and placed before it is seen, so that the window
                // manager places it at the size it shows.
                m_Shown = true;
                LayoutControls();
                const bool first = m_CentreOnce;
                if (m_CentreOnce)
                {
                    CentreOnMainWnd();
                    m_CentreOnce = false;
                }
                m_pWnd->ShowWithoutActivating();
                ResetProgress();
                SetWindowText(m_Title);
                StartTimer();
                // The window manager has the last word on where a new
                // window goes (it centres a dialog on its owner itself):
                // it is kept over the main window the first time, and
                // wholly on the screen every time.
                PlaceWhenShown(m_pWnd, first ? Placement::NearOwner : Placement::OnScreen);
            }
            m_DrawGrid = GetAppBoolOrStore("Local.UI.Dialogs.Progress.DrawGrid", true);
        });
}

void CCalcProgress_dlg3::ResetProgress()
{
    OnUiThread(
        [this]
        {
            m_FirstSample = true;
            m_LastPos = 0;
            m_TimeText.clear();
            if (m_pWnd)
                SetDlgItemText(m_pWnd, IDC_TIME, m_TimeText);
            ForgetOtherConfirmation();
            FillStageList();
            if (!m_Shown)
                ClearRateSamples();
            else
                m_ResetRequest = true;
        });
}

void CCalcProgress_dlg3::SetTitle(const std::string& title)
{
    OnUiThread(
        [this, title]
        {
            m_Title = title;
            m_TitleChanged = true;
        });
}

void CCalcProgress_dlg3::SetShowFlags(bool showBar, bool showTime)
{
    OnUiThread(
        [this, showBar, showTime]
        {
            m_ShowBar = showBar;
            m_ShowTime = showTime;
            m_LayoutChanged = true;
        });
}

void CCalcProgress_dlg3::SetGridPalette(int palette)
{
    OnUiThread([this, palette] { m_GridPalette = palette; });
}

void CCalcProgress_dlg3::SetDisplayMode(int mode)
{
    OnUiThread(
        [this, mode]
        {
            if (mode == m_DisplayMode)
                return;
            m_DisplayMode = mode;
            if (mode == MODE_LIST)
                FillStageList();
            m_LayoutChanged = true;
        });
}

void CCalcProgress_dlg3::SetWanted(bool wanted)
{
    OnUiThread([this, wanted] { m_Wanted = wanted; });
}

void CCalcProgress_dlg3::RequestClose()
{
    OnUiThread(
        [this]
        {
            if (m_Shown)
                m_CloseRequest = true;
        });
}

void CCalcProgress_dlg3::CloseProgress()
{
    if (!m_Shown)
        return;
    if (m_pTimer)
        m_pTimer->Stop();
    ClearRateSamples();
    // The confirmation ends with the showing it was made in.
    DisarmCancel();
    m_Shown = false;
    if (m_pWnd)
        m_pWnd->Hide();
}

void CCalcProgress_dlg3::ClearRateSamples()
{
    m_RateSamples.clear();
}

void CCalcProgress_dlg3::StartTimer()
{
    m_TimerInterval = 100;
    GetWndSetting(WNDCLASS_DIALOGS, 0, "Progress.TimerInterval", VarID_int, &m_TimerInterval, true, false);
    if (m_TimerInterval < 1)
        m_TimerInterval = 100;
    m_EstimateClock = 0;
    if (m_pTimer)
        m_pTimer->Start(m_TimerInterval);
}

void CCalcProgress_dlg3::CentreOnMainWnd()
{
    if (!m_pWnd)
        return;
    if (m_pWnd->GetParent())
        m_pWnd->CentreOnParent();
    else
        m_pWnd->Centre();
}

void CCalcProgress_dlg3::FillStageList()
{
    if (!m_pWnd)
        return;
    auto* pList = GetDlgItemAs<wxListBox>(m_pWnd, IDC_STAGES);
    pList->Clear();
    CMapGroup* pGroup = MapGroupOrNull();
    CVarList stages;
    if (!pGroup || !pGroup->Calc().CopyStages(stages))
        return;
    for (int i = 0; i < stages.nItems(); ++i)
    {
        std::string name;
        stages.GetItemNameI(i, name);
        pList->Append(wxString::FromUTF8(name));
    }
}

void CCalcProgress_dlg3::SelectOpenStage()
{
    CMapGroup* pGroup = MapGroupOrNull();
    CVarList stages;
    if (!m_pWnd || !pGroup || !pGroup->Calc().CopyStages(stages))
        return;
    auto* pList = GetDlgItemAs<wxListBox>(m_pWnd, IDC_STAGES);
    if (static_cast<int>(pList->GetCount()) != stages.nItems())
        FillStageList();
    for (int i = 0; i < stages.nItems(); ++i)
    {
        uint8_t done = 1;
        if (stages.GetItemValueI(i, VarID_bool, &done) && !done)
        {
            if (pList->GetSelection() != i)
                pList->SetSelection(i);
            return;
        }
    }
}

void CCalcProgress_dlg3::ChooseDisplayMode()
{
    // Runs at every tick: the project is asked only what the mode needs (the
    // stage count copies the stage list).
    CMapGroup* pGroup = MapGroupOrNull();
    const auto grid = [&] { return pGroup && m_DrawGrid && !m_GridFailed && GridMap(*pGroup); };
    const auto stages = [&] { return pGroup && StageCount(*pGroup) > 0; };
    int mode = m_DisplayMode;
    if (mode == MODE_GRID && !grid())
        mode = stages() ? MODE_LIST : MODE_BAR;
    else if (mode == MODE_LIST && !stages())
        mode = grid() ? MODE_GRID : MODE_BAR;
    if (mode != m_DisplayMode)
    {
        m_DisplayMode = mode;
        if (mode == MODE_LIST)
            FillStageList();
        m_LayoutChanged = true;
    }
}

void CCalcProgress_dlg3::OnLButtonDblClk()
{
    m_DisplayMode = m_DisplayMode == MODE_GRID ? MODE_LIST : MODE_GRID;
    ChooseDisplayMode();
    if (m_DisplayMode == MODE_LIST)
        FillStageList();
    LayoutControls();
}

void CCalcProgress_dlg3::ComputeMetrics()
{
    if (m_HaveMetrics || !m_pWnd)
        return;
    const wxSize button = m_pWnd->ConvertDialogToPixels(wxSize(50, 14));
    m_ButtonCx = button.x;
    m_ButtonCy = button.y;
    const wxSize margin = m_pWnd->ConvertDialogToPixels(wxSize(7, 8));
    m_MarginX = margin.x;
    m_MarginY = margin.y;
    m_BarHeight = margin.y;
    m_HaveMetrics = true;
}

int CCalcProgress_dlg3::TimeLineWidth() const
{
    auto* pTime = GetDlgItemAs<wxTextCtrl>(m_pWnd, IDC_TIME);
    if (!pTime)
        return 0;
    wxClientDC dc(pTime);
    dc.SetFont(pTime->GetFont());
    int widest = 0;
    // The longest texts the estimate gives.
    for (const int64_t seconds : {int64_t{0}, int64_t{2 * 3600 + 50 * 60}, int64_t{59 * 60 + 59}})
        widest = std::max(widest, dc.GetTextExtent(wxString::FromUTF8(FormatTimeRemaining(seconds))).x);
    return pTime->GetSizeFromTextSize(widest).x;
}

int CCalcProgress_dlg3::BottomHeight() const
{
    int height = m_ButtonCy + 2 * m_MarginX;
    if (m_ShowBar)
        height += m_MarginX + m_BarHeight;
    return height;
}

void CCalcProgress_dlg3::LayoutControls(bool keepCorner)
{
    if (!m_Shown || !m_pWnd)
        return;
    ChooseDisplayMode();
    ComputeMetrics();
    m_LayoutChanged = false;
    // A change of size keeps the bottom right corner of the window's client
    // area, and with it Cancel, where it is on the screen, as far as the
    // window then still lies wholly on the screen. The client area counts:
    // a window manager may frame a window it can resize with a handle below
    // it that a fixed one lacks, and the frame follows in its own time.
    const wxRect before = m_pWnd->GetRect();
    const wxSize clientBefore = m_pWnd->GetClientSize();
    const int bottom = BottomHeight();
    // Wide enough for the longest time line beside Cancel.
    const wxSize minArea(std::max(m_pWnd->ConvertDialogToPixels(wxSize(180, 0)).x,
                                  TimeLineWidth() + 3 * m_MarginX + m_ButtonCx),
                         0);
    if (m_DisplayMode == MODE_BAR)
    {
        m_pWnd->SetSizeHints(-1, -1, -1, -1);
        m_pWnd->SetClientSize(minArea.x, bottom);
        const wxSize fixed = m_pWnd->GetSize();
        m_pWnd->SetSizeHints(fixed, fixed);
    }
    else if (m_DisplayMode == MODE_LIST)
    {
        // Every stage on a line of its own, as far as the screen allows.
        auto* pList = GetDlgItemAs<wxListBox>(m_pWnd, IDC_STAGES);
        const int frame = m_pWnd->GetSize().y - m_pWnd->GetClientSize().y;
        const int room = ScreenWorkArea(m_pWnd).height - frame - bottom;
        const int lines = pList ? static_cast<int>(pList->GetCount()) : 0;
        const int listHeight = std::min(room, ListHeightForLines(pList, lines));
        const wxSize least(minArea.x, std::max(m_pWnd->ConvertDialogToPixels(wxSize(0, 120)).y, listHeight + bottom));
        m_pWnd->SetSizeHints(-1, -1, -1, -1);
        const wxSize client = m_pWnd->GetClientSize();
        m_pWnd->SetClientSize(std::max(client.x, least.x), std::max(client.y, least.y));
        const wxSize outer = m_pWnd->GetSize();
        m_pWnd->SetSizeHints(outer.x - m_pWnd->GetClientSize().x + least.x,
                             outer.y - m_pWnd->GetClientSize().y + least.y);
    }
    else
    {
        // The grid keeps the size DrawGrid asks for; a fixed frame.
        const wxSize area = m_GridBitmap.IsOk()
                                ? wxSize(std::max(minArea.x, m_GridW * m_GridScale),
                                         std::max(m_pWnd->ConvertDialogToPixels(wxSize(0, 80)).y, m_GridH * m_GridScale))
                                : m_pWnd->ConvertDialogToPixels(wxSize(180, 80));
        m_pWnd->SetSizeHints(-1, -1, -1, -1);
        m_pWnd->SetClientSize(area.x, area.y + bottom);
        const wxSize fixed = m_pWnd->GetSize();
        m_pWnd->SetSizeHints(fixed, fixed);
    }
    const wxSize after = m_pWnd->GetSize();
    const wxSize clientAfter = m_pWnd->GetClientSize();
    if (keepCorner && clientAfter != clientBefore)
    {
        const wxRect cornerKept(before.GetPosition() + (clientBefore - clientAfter), after);
        // The first placement, if still under way, would take it back.
        StopPlacing(m_pWnd);
        m_pWnd->Move(FitInto(cornerKept, ScreenWorkArea(m_pWnd)).GetPosition());
    }
    PlaceControls();
}

void CCalcProgress_dlg3::PlaceControls()
{
    if (!m_Shown || !m_pWnd)
        return;
    ComputeMetrics();
    const int m = m_MarginX;
    const wxSize client = m_pWnd->GetClientSize();
    const int width = client.x;
    const int buttonY = client.y - m - m_ButtonCy;
    auto* pList = GetDlgItem(m_pWnd, IDC_STAGES);
    pList->Show(m_DisplayMode == MODE_LIST);
    if (m_DisplayMode == MODE_LIST)
        MoveWindow(pList, -1, 0, width + 2, std::max(0, client.y - BottomHeight()));
    wxWindow* pBar = GetDlgItem(m_pWnd, IDC_BAR);
    pBar->Show(m_ShowBar);
    if (m_ShowBar)
        MoveWindow(pBar, m, buttonY - m - m_BarHeight, width - 2 * m, m_BarHeight);
    // Cancel has one place in every mode, at the bottom right, so that a
    // second press finds it where the first one did; the time line, when
    // shown, takes the row to its left.
    MoveWindow(GetDlgItem(m_pWnd, platform::IDCANCEL), width - m - m_ButtonCx, buttonY, m_ButtonCx, m_ButtonCy);
    wxWindow* pTime = GetDlgItem(m_pWnd, IDC_TIME);
    pTime->Show(m_ShowTime);
    if (m_ShowTime)
        MoveWindow(pTime, m, buttonY, width - 3 * m - m_ButtonCx, m_ButtonCy);
    m_pWnd->Refresh();
}

int64_t CCalcProgress_dlg3::CurrentCalculation() const
{
    CMapGroup* pGroup = MapGroupOrNull();
    return pGroup ? static_cast<int64_t>(pGroup->Calc().Starts()) : -1;
}

void CCalcProgress_dlg3::DisarmCancel()
{
    m_ConfirmCountdown = -1;
    if (m_pWnd)
        SetDlgItemText(m_pWnd, platform::IDCANCEL, "Cancel");
}

void CCalcProgress_dlg3::ForgetOtherConfirmation()
{
    if (m_ConfirmCountdown >= 0 && m_ArmedFor != CurrentCalculation())
        DisarmCancel();
}

void CCalcProgress_dlg3::OnCancel()
{
    // A press armed for a calculation that has ended does not confirm this one.
    ForgetOtherConfirmation();
    if (m_ConfirmCountdown < 0)
    {
        m_ConfirmCountdown = kConfirmMs;
        m_ArmedFor = CurrentCalculation();
        if (m_pWnd)
        {
            SetDlgItemText(m_pWnd, platform::IDCANCEL, "Really?");
            // The toolkit yields to its main loop before it flashes the window.
            if (wxTheApp && wxTheApp->GetMainLoop())
                m_pWnd->RequestUserAttention(wxUSER_ATTENTION_INFO);
        }
        platform::MessageBeep(platform::BEEP_ICONQUESTION);
        return;
    }
    if (m_pTimer)
        m_pTimer->Stop();
    if (CMapGroup* pGroup = MapGroupOrNull())
        pGroup->Calc().Abort();
    DisarmCancel();
    CloseProgress();
}

void CCalcProgress_dlg3::OnTimer()
{
    if (!m_Shown)
        return;
    if (m_CloseRequest)
    {
        m_CloseRequest = false;
        CloseProgress();
        return;
    }
    if (m_ResetRequest)
    {
        m_ResetRequest = false;
        ClearRateSamples();
        UpdateProgressBar();
        UpdateTimeRemaining();
    }
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup)
        return;
    if (pGroup->Calc().IsAborted() || !pGroup->Calc().IsBusy())
    {
        CloseProgress();
        return;
    }
    if (m_LayoutChanged)
        LayoutControls();
    if (m_TitleChanged)
    {
        m_TitleChanged = false;
        SetWindowText(m_Title);
    }
    ForgetOtherConfirmation();
    if (m_ConfirmCountdown >= 0)
    {
        m_ConfirmCountdown -= m_TimerInterval;
        if (m_ConfirmCountdown < 0)
            DisarmCancel();
    }
    m_DotsClock += m_TimerInterval;
    if (m_DotsClock >= kCycleMs)
    {
        m_DotsClock = 0;
        m_Dots = (m_Dots + 1) % 4;
        SetWindowText(m_Title + std::string(static_cast<size_t>(m_Dots), '.'));
    }
    ChooseDisplayMode();
    // The list's lines are measured once it is drawn: a list that hides
    // stages then gets the room the screen has for them.
    if (auto* pList = GetDlgItemAs<wxListBox>(m_pWnd, IDC_STAGES);
        m_DisplayMode == MODE_LIST && pList && pList->GetCountPerPage() >= 0 &&
        pList->GetCountPerPage() < static_cast<int>(pList->GetCount()))
        LayoutControls();
    if (m_GridDelay < kGridDelayMs)
        m_GridDelay += m_TimerInterval;
    else if (m_DisplayMode == MODE_GRID && m_DrawGrid)
        DrawGrid();
    UpdateProgressBar();
    m_EstimateClock += m_TimerInterval;
    if (m_EstimateClock >= kCycleMs)
    {
        m_EstimateClock = 0;
        UpdateTimeRemaining();
    }
}

void CCalcProgress_dlg3::UpdateProgressBar()
{
    int64_t cur = 0, max = 0;
    if (!m_ShowBar || !m_pWnd || !ReadProgress(cur, max))
        return;
    auto* pBar = GetDlgItemAs<wxGauge>(m_pWnd, IDC_BAR);
    if (max > 0)
    {
        m_MarqueeOn = false;
        if (max >= 100)
        {
            pBar->SetRange(100);
            pBar->SetValue(static_cast<int>(std::clamp<int64_t>(cur * 100 / max, 0, 100)));
        }
        else
        {
            pBar->SetRange(static_cast<int>(max));
            pBar->SetValue(static_cast<int>(std::clamp<int64_t>(cur, 0, max)));
        }
    }
    else
    {
        m_MarqueeOn = true;
        pBar->Pulse();
    }
    if (m_DisplayMode == MODE_LIST)
        SelectOpenStage();
}

std::string CCalcProgress_dlg3::FormatTimeRemaining(int64_t seconds)
{
    if (seconds <= 0)
        return "Time remaining: Indeterminate";
    int64_t hours = seconds / 3600;
    int64_t minutes = (seconds / 60) % 60;
    const int64_t secs = seconds % 60;
    // Below five minutes the count stays; above, it goes to 5, 10, 15, 20,
    // then to whole tens.
    if (minutes >= 5)
        RoundMinutes(hours, minutes, {{7, 5}, {12, 10}, {17, 15}, {24, 20}, {34, 30}, {44, 40}, {54, 50}});
    const std::string text = "Time remaining: ";
    if (hours >= 3)
        return text + FormatStr("%d hours", static_cast<int>(hours));
    if (hours >= 1)
    {
        // Beside hours only whole tens of minutes count.
        RoundMinutes(hours, minutes, {{4, 0}, {12, 10}, {24, 20}, {34, 30}, {44, 40}, {54, 50}});
        std::string out = text + FormatStr(hours == 1 ? "%d hour" : "%d hours", static_cast<int>(hours));
        if (minutes > 0)
            out += FormatStr(", %d min.", static_cast<int>(minutes));
        return out;
    }
    if (minutes >= 2)
        return text + FormatStr("%d minutes", static_cast<int>(minutes));
    if (minutes == 1)
        return text + FormatStr(secs < 10 ? "%d:0%ds" : "%d:%ds", static_cast<int>(minutes), static_cast<int>(secs));
    return text + FormatStr("%ds", static_cast<int>(secs));
}

void CCalcProgress_dlg3::UpdateTimeRemaining()
{
    int64_t c = 0, m = 0;
    if (!m_Shown || !m_ShowTime || !m_pWnd || !ReadProgress(c, m))
        return;
    // The first sample, and one below the last (a new stage counts from
    // its own start), only set where the rate is measured from: progress
    // left over from before is not taken for this run's speed.
    if (m_FirstSample || c < m_LastPos)
    {
        m_FirstSample = false;
        m_LastPos = c;
        return;
    }
    m_RateSamples.push_back(c - m_LastPos);
    while (m_RateSamples.size() > kMaxSamples)
        m_RateSamples.pop_front();
    int64_t seconds = 0;
    if (m >= 0 && c <= m)
    {
        int64_t sum = 0;
        for (int64_t sample : m_RateSamples)
            sum += sample;
        const double rate = static_cast<double>(sum) / ((static_cast<double>(m_RateSamples.size()) + 1.0) * 0.5);
        if (rate > 0.0)
            seconds = static_cast<int64_t>(static_cast<double>(m - c) / rate) + 1;
    }
    // An estimate that cannot be made leaves the bar as it is: it shows
    // how far the calculation is (as the view's percentage does), and moves
    // to and fro only while that is unknown (UpdateProgressBar).
    m_TimeText = FormatTimeRemaining(seconds);
    SetDlgItemText(m_pWnd, IDC_TIME, m_TimeText);
    m_LastPos = c;
}

void CCalcProgress_dlg3::DrawGrid()
{
    CMapGroup* pGroup = MapGroupOrNull();
    if (!m_pWnd || m_DisplayMode != MODE_GRID || !m_DrawGrid || m_GridFailed || !pGroup ||
        m_GridDelay < kGridDelayMs)
        return;
    CMapWrap* pMap = GridMap(*pGroup);
    if (!pMap || !pMap->SetBusyFlag(true))
        return;
    int d = 1;
    while (pMap->GetPixelCount() / (static_cast<int64_t>(d) * d) > 16384)
        d *= 2;
    const int w = std::max(pMap->GetWidth() / d, 1);
    const int h = std::max(pMap->GetHeight() / d, 1);
    const int type = pMap->GetMapType();
    // A map that cannot be drawn stops the drawing for good: the window goes
    // to its stage list rather than failing again at every tick.
    bool failed = false;
    if (type != MAPTYPE_BYTE && type != MAPTYPE_RGB)
    {
        ReportError("CCalcProgress_dlg3::DrawGrid error:\r\n - Unsupported prog map type (code = " +
                    std::to_string(type) + ")");
        failed = true;
    }
    wxImage image(w, h);
    for (int y = 0; y < h && !failed; ++y)
        for (int x = 0; x < w && !failed; ++x)
        {
            wxColour colour(255, 0, 255);
            uint8_t pixel[4] = {};
            if (!pMap->GetPixel(x * d, y * d, pixel))
            {
                failed = true;
                break;
            }
            if (type == MAPTYPE_RGB)
                colour.Set(pixel[0], pixel[1], pixel[2]);
            else if (m_GridPalette == 0)
                colour.Set(pixel[0], pixel[0], pixel[0]);
            else if (m_GridPalette == 1)
                colour = FromColorRef(GetColour(pixel[0]));
            else if (m_GridPalette == 3 && pixel[0] <= 3)
            {
                static const uint8_t keys[4] = {0, 75, 77, 10};
                colour = FromColorRef(GetColour(keys[pixel[0]]));
            }
            image.SetRGB(x, h - 1 - y, colour.Red(), colour.Green(), colour.Blue()); // row 0 at the bottom
        }
    pMap->SetBusyFlag(false);
    if (failed)
    {
        m_GridFailed = true;
        m_DisplayMode = MODE_LIST;
        ReportError("CCalcProgress_dlg3::DrawGrid error:\r\n - GetPixel failed");
        LayoutControls();
        return;
    }
    const int larger = std::max(w, h);
    int g = 1;
    while (larger * g < 200)
        ++g;
    m_GridBitmap = wxBitmap(image);
    const bool sizeChanged = m_GridW != w || m_GridH != h || m_GridScale != g;
    m_GridW = w;
    m_GridH = h;
    m_GridScale = g;
    if (sizeChanged)
        LayoutControls(); // drawn at the next tick
    else
        m_pWnd->Refresh(false);
}

void CCalcProgress_dlg3::PaintGrid()
{
    wxPaintDC dc(m_pWnd);
    if (m_DisplayMode != MODE_GRID || m_GridDelay < kGridDelayMs || !m_GridBitmap.IsOk())
        return;
    ComputeMetrics();
    const wxSize client = m_pWnd->GetClientSize();
    const int areaH = client.y - BottomHeight();
    const int gw = m_GridW * m_GridScale;
    const int gh = m_GridH * m_GridScale;
    const int x0 = std::max(0, (client.x - gw) / 2);
    const int y0 = std::max(0, (areaH - gh) / 2);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE)));
    dc.DrawRectangle(0, 0, client.x, y0);
    dc.DrawRectangle(0, y0 + gh, client.x, std::max(0, areaH - y0 - gh));
    dc.DrawRectangle(0, y0, x0, gh);
    dc.DrawRectangle(x0 + gw, y0, std::max(0, client.x - x0 - gw), gh);
    wxMemoryDC memory(m_GridBitmap);
    dc.StretchBlit(x0, y0, gw, gh, &memory, 0, 0, m_GridW, m_GridH);
}
