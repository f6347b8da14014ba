/*
 * Shows the progress of long work in a small window and passes a press of Cancel back to the
 * work's owner. ShowProgress must come first: it builds the window once, then resets and lays it
 * out at each new showing, and SetPos or UpdateProgress redraw the bar and caption from the stored
 * text, position and maximum. ProgressBoxWindow drives the same dialog for a CProgressBox by
 * handing each step to the user-interface thread. These steps share one State block, which holds
 * the dialog and the address of the box.
 */
#include "project/dialogs/CCalcProgress_dlg.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/utils.h>
#include <wx/wx.h>

#include "app/CM4TRApp.h"
#include "base/ProgramState.h"
#include "host/CProgressBox.h"
#include "platform/Time.h"
#include "platform/gui/DialogBuilder.h"

using namespace platform::gui;

namespace
{
const DlgControl kControls[] = {
    {CCalcProgress_dlg::IDC_BAR, DlgCtl::Progress, nullptr, 7, 7, 166, 8},
    {CCalcProgress_dlg::IDC_CANCEL, DlgCtl::PushButton, "Cancel", 123, 22, 50, 14},
};
const DlgTemplate kTemplate{"Progress", 180, 43, DF_NOCLOSE, kControls, std::size(kControls)};

wxWindow* MainWindow()
{
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}
} // namespace

// A call while the window is up changes nothing, so a new style needs HideProgress first. A new
// showing clears the last Cancel and reuses the window built the first time.
bool CCalcProgress_dlg::ShowProgress(unsigned style)
{
    if (ProgramState().ShuttingDown.load())
        return false;
    if (m_Shown)
        return true;
    m_Cancel = false;
    if (!m_Created)
    {
        wxWindow* pMain = MainWindow();
        if (pMain == this)
            pMain = nullptr;
        if (!BuildDialog(this, pMain, kTemplate))
            return false;
        Bind(wxEVT_BUTTON, &CCalcProgress_dlg::OnCancelButton, this, IDC_CANCEL);
        m_Created = true;
    }
    m_Style = style;
    m_HaveUpdate = false;
    OnInitDialog();
    ShowWithoutActivating();
    m_Shown = true;
    SetTitle(wxString::FromUTF8(m_Text));
    return true;
}

// m_Shown is set here, ahead of the window being seen, because LayoutControls returns at once
// without it.
void CCalcProgress_dlg::OnInitDialog()
{
    m_Shown = true;
    if (ProgramState().ShuttingDown.load())
        return;
    if (GetParent())
        CentreOnParent();
    else
        Centre();
    auto* pBar = GetDlgItemAs<wxGauge>(this, IDC_BAR);
    pBar->SetRange(100);
    m_MarqueeOn = (m_Style & STYLE_MARQUEE) != 0;
    if (m_MarqueeOn)
        pBar->Pulse();
    else
        pBar->SetValue(0);
    LayoutControls();
}

void CCalcProgress_dlg::LayoutControls()
{
    if (!m_Shown)
        return;
    const int margin = ConvertDialogToPixels(wxSize(7, 0)).x;
    const int barHeight = ConvertDialogToPixels(wxSize(0, 8)).y;
    const wxSize button = ConvertDialogToPixels(wxSize(50, 14));
    const bool withCancel = (m_Style & STYLE_CANCEL) != 0;
    // The window is only as high as its controls need. Counting a dialog unit as a pixel, the bar
    // alone takes 7 + 8 + 7 = 22; Cancel adds 14 + 7 and makes it 43, with the button's top at 43
    // - 7 - 14 = 22.
    int height = 2 * margin + barHeight;
    if (withCancel)
        height += button.y + margin;
    const wxSize client = GetClientSize();
    if (client.y != height)
        SetClientSize(client.x, height);
    const int width = GetClientSize().x;
    MoveWindow(GetDlgItem(this, IDC_BAR), margin, margin, width - 2 * margin, barHeight);
    wxWindow* pCancel = GetDlgItem(this, IDC_CANCEL);
    pCancel->Show(withCancel);
    if (withCancel)
        MoveWindow(pCancel, width - margin - button.x, height - margin - button.y, button.x, button.y);
}

void CCalcProgress_dlg::HideProgress()
{
    if (m_Shown)
        Hide();
    m_Shown = false;
}

void CCalcProgress_dlg::SetText(const std::string& text)
{
    m_Text = text;
    m_HaveUpdate = false; // the next position shows at once
}

bool CCalcProgress_dlg::SetRange(int64_t maximum)
{
    m_Max = maximum;
    return true;
}

bool CCalcProgress_dlg::SetPos(int64_t position)
{
    if (!m_Shown)
        return false;
    m_Pos = position;
    const uint32_t now = Clock ? Clock() : platform::GetTickCount();
    // Unsigned subtraction keeps the interval right when the millisecond count wraps: a last
    // update at 4294967200 and a clock now at 100 are 196 ms apart, so the position is stored but
    // not drawn.
    if (m_HaveUpdate && now - m_LastUpdate <= 200)
        return true;
    m_LastUpdate = now;
    m_HaveUpdate = true;
    return UpdateProgress();
}

bool CCalcProgress_dlg::UpdateProgress()
{
    if (!m_Shown || m_Cancel)
        return false;
    // Let the box's own Cancel button be pressed while a long operation
    // keeps the user-interface thread busy: only input and window events
    // are handled, and every other window is disabled meanwhile, so nothing
    // else runs in the middle of the operation.
    if (wxEventLoopBase* pLoop = wxEventLoopBase::GetActive();
        wxThread::IsMain() && pLoop && !pLoop->IsYielding())
    {
        wxWindowDisabler others(this);
        pLoop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
    }
    // Tested again because the events just handled may have pressed Cancel or hidden the box.
    if (!m_Shown || m_Cancel)
        return false;
    const double percent = m_Max < 1 ? 0.0 : static_cast<double>(m_Pos) * 100.0 / static_cast<double>(m_Max);
    if (auto* pBar = GetDlgItemAs<wxGauge>(this, IDC_BAR); pBar && !m_MarqueeOn)
        pBar->SetValue(std::clamp(static_cast<int>(percent), 0, 100));
    std::string caption = m_Text;
    if (m_Style & STYLE_PERCENT)
    {
        char buf[64];
        // The larger the maximum, the finer the caption: position 50 of 150 reads 33%, 333 of 1000
        // reads 33.3%, and 1000 of 3000 reads 33.33%. A maximum below 1 counts as 0 percent, which
        // avoids a division by zero.
        const char* format = m_Max >= 2000 ? " - %.2f%%" : (m_Max < 200 ? " - %.0f%%" : " - %.1f%%");
        std::snprintf(buf, sizeof buf, format, percent);
        caption += buf;
    }
    SetTitle(wxString::FromUTF8(caption));
    return true;
}

void CCalcProgress_dlg::OnCancelButton(wxCommandEvent&)
{
    m_Cancel = true;
    if (OnCancelled)
        OnCancelled();
}

namespace
{
// The window of one progress box. The box may be driven from any thread;
// window work is handed to the user-interface thread and never waited for.
class ProgressBoxWindow final : public IProgressBoxWindow
{
  public:
    explicit ProgressBoxWindow(CProgressBox& box) : m_State(std::make_shared<State>())
    {
        m_State->Box.store(&box);
    }
    ~ProgressBoxWindow() override
    {
        // The box goes right after its window: from now on a Cancel press
        // must not reach it, whichever thread this runs on.
        m_State->Box.store(nullptr);
        // The queued work holds its own share of State, so State outlives this object until the
        // dialog has been dealt with.
        std::shared_ptr<State> state = m_State;
        Run(
            [state]
            {
                if (state->Dlg)
                {
                    // Destroy may delete the dialog later, and its callback keeps a bare pointer
                    // to State, so the callback goes first.
                    state->Dlg->OnCancelled = nullptr;
                    state->Dlg->Destroy();
                    state->Dlg = nullptr;
                }
            });
    }
    void Show(unsigned flags) override
    {
        Run([state = m_State, flags] { Dlg(*state).ShowProgress(flags); });
    }
    void Hide() override
    {
        Run(
            [state = m_State]
            {
                if (state->Dlg)
                    state->Dlg->HideProgress();
            });
    }
    void SetText(const std::string& text) override
    {
        Run(
            [state = m_State, text]
            {
                CCalcProgress_dlg& dlg = Dlg(*state);
                dlg.SetText(text);
                if (dlg.IsVisible())
                    dlg.UpdateProgress();
            });
    }
    void SetProgress(int64_t pos, int64_t max) override
    {
        Run(
            [state = m_State, pos, max]
            {
                CCalcProgress_dlg& dlg = Dlg(*state);
                dlg.SetRange(max);
                dlg.StorePos(pos); // the box limits the rate already
                if (dlg.IsVisible())
                    dlg.UpdateProgress();
            });
    }

  private:
    struct State
    {
        std::atomic<CProgressBox*> Box{nullptr};
        CCalcProgress_dlg* Dlg = nullptr; // user-interface thread only
    };

    // Makes the dialog object on first use; its window is built only by ShowProgress, so text and
    // progress set before that are kept for the first showing.
    static CCalcProgress_dlg& Dlg(State& state)
    {
        if (!state.Dlg)
        {
            state.Dlg = new CCalcProgress_dlg();
            State* pState = &state;
            state.Dlg->OnCancelled = [pState]
            {
                if (CProgressBox* pBox = pState->Box.load())
                    pBox->Cancel();
            };
        }
        return *state.Dlg;
    }
    // On the user-interface thread the work runs before Run returns; from another thread it is
    // queued, and without an application object it is dropped.
    template <class F> static void Run(F&& work)
    {
        if (wxThread::IsMain())
            work();
        else if (wxTheApp)
            wxTheApp->CallAfter(std::forward<F>(work));
    }

    std::shared_ptr<State> m_State;
};
} // namespace

std::unique_ptr<IProgressBoxWindow> MakeProgressBoxWindow(CProgressBox& box)
{
    return std::make_unique<ProgressBoxWindow>(box);
}
