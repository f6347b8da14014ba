/*
 * Runs the load-throttling window from a timer and a slider. ShowWnd builds the window when there
 * is none and starts the timer; each tick, OnTimer hands a load reading and a busy flag to
 * m_Control, and when that reports a new setting the delay and period go to the map group's
 * atomics. The slider changes just the target inside m_Control, so its effect reaches the
 * calculation through a later tick. HideWnd destroys the window and puts the atomics back to 0 and
 * 1. Window events reach the object through m_Self, which the destructor clears.
 */
#include "ui/frame/CpuThrottleDlg.h"

#include <string>

#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/slider.h>

#include "base/Log.h"
#include "maps/PerfMon.h"
#include "platform/gui/DialogBuilder.h"
#include "project/CCalcThread.h"
#include "project/CMapGroup.h"
#include "project/CurrentProject.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/OwnedWindow.h"
#include "ui/program/ProgramObjects.h"

using namespace platform::gui;

namespace
{
// Read-only, because these fields are output: WriteControls fills them from m_Control.
constexpr std::uint32_t kValueStyle = DS_BORDER | DS_READONLY | DS_CENTRE;
const DlgControl kControls[] = {
    {IDC_STATIC, DlgCtl::Static, "CPU", 8, 4, 24, 8},
    {IDC_STATIC, DlgCtl::Static, "Set", 40, 4, 24, 8},
    {CCpuThrottle_dlg::IDC_CPU, DlgCtl::Edit, "", 4, 71, 29, 12, kValueStyle},
    {CCpuThrottle_dlg::IDC_SET, DlgCtl::Edit, "", 36, 71, 29, 12, kValueStyle},
    {IDC_STATIC, DlgCtl::Static, "Delay", 75, 6, 36, 8},
    {CCpuThrottle_dlg::IDC_DELAY, DlgCtl::Edit, "", 75, 16, 36, 12, kValueStyle},
    {IDC_STATIC, DlgCtl::Static, "ms", 114, 18, 30, 8},
    {IDC_STATIC, DlgCtl::Static, "Period", 75, 36, 36, 8},
    {CCpuThrottle_dlg::IDC_PERIOD, DlgCtl::Edit, "", 75, 46, 36, 12, kValueStyle},
    {IDC_STATIC, DlgCtl::Static, "cycles", 114, 48, 30, 8},
    {CCpuThrottle_dlg::IDC_STOP, DlgCtl::PushButton, "Stop", 99, 74, 50, 14},
};
} // namespace

// m_BusySource stays empty here, which makes OnTimer ask the project's calculation thread instead.
CCpuThrottle_dlg::CCpuThrottle_dlg(wxWindow* parent) : m_Parent(parent), m_LoadSource(&perfmon_GetCurCPU) {}

// The shared pointer is cleared before the window is ended, so that event handlers holding it can
// tell that the object is gone.
CCpuThrottle_dlg::~CCpuThrottle_dlg()
{
    *m_Self = nullptr;
    EndModelessDialog(m_Wnd, m_Timer);
}

void CCpuThrottle_dlg::Create(wxWindow* parent)
{
    const DlgTemplate tmpl{"Throttle CPU usage", 156, 95, DF_NONE, kControls, std::size(kControls)};
    wxDialog* wnd = BuildOwnedWindow(parent, tmpl, "CCpuThrottle_dlg::ShowWnd");
    if (!wnd)
        return;
    m_Wnd = wnd;
    // A vertical load bar and slider, 0 at the bottom: the table kinds are
    // horizontal, so these two are made here.
    int x = 0, y = 0, cx = 0, cy = 0;
    // Dialog units, placed to line up with the fields of the table: the bar's centre is 11 + 14 /
    // 2 = 18 over the CPU field's 4 + 29 / 2 = 18.5, and its bottom, 14 + 54 = 68, ends just above
    // the field's top at 71.
    DlgRectToPixels(wnd, 11, 14, 14, 54, x, y, cx, cy);
    m_LoadBar =
        new wxGauge(wnd, IDC_LOAD_BAR, 100, wxPoint(x, y), wxSize(cx, cy), wxGA_VERTICAL | wxGA_SMOOTH);
    DlgRectToPixels(wnd, 41, 14, 20, 54, x, y, cx, cy);
    m_Slider = new wxSlider(wnd, IDC_SLIDER, 0, 0, 100, wxPoint(x, y), wxSize(cx, cy),
                            wxSL_VERTICAL | wxSL_AUTOTICKS);
    m_Timer = std::make_unique<wxTimer>(wnd);

    // Each handler keeps its own copy of this caller and gets the object handed to it, so none of
    // them captures this.
    const auto with = OwnerCall(m_Self);
    const auto hide = [](CCpuThrottle_dlg& d) { d.HideWnd(); };
    wnd->Bind(wxEVT_TIMER, [with](wxTimerEvent&) { with([](CCpuThrottle_dlg& d) { d.OnTimer(); }); });
    wnd->Bind(
        wxEVT_BUTTON, [with, hide](wxCommandEvent&) { with(hide); }, DlgId(IDC_STOP));
    BindHide(wnd, with, hide);
    // This event comes when a movement has ended, so dragging does not change the target on the
    // way.
    m_Slider->Bind(wxEVT_SCROLL_CHANGED,
                   [with](wxScrollEvent& event)
                   {
                       const int position = event.GetPosition();
                       with([position](CCpuThrottle_dlg& d) { d.OnSliderReleased(position); });
                   });
    BindForget(wnd, with,
               [wnd](CCpuThrottle_dlg& d)
               {
                   // HideWnd clears m_Wnd before it destroys the window, so for a window closed
                   // that way the pointers differ and the state is left alone.
                   if (d.m_Wnd != wnd)
                       return;
                   // The main window took this one with it.
                   if (d.m_Timer)
                       d.m_Timer->Stop();
                   d.m_Wnd = nullptr;
                   d.m_Slider = nullptr;
                   d.m_LoadBar = nullptr;
                   d.m_Shown = false;
               });
}

void CCpuThrottle_dlg::ShowWnd()
{
    if (!m_Shown)
    {
        WriteLogStr("Showing CPU throttle dialog");
        if (!m_Wnd)
            Create(m_Parent);
        // Create leaves m_Wnd null when the window could not be built; the dialog then counts as
        // not shown and the next call tries again.
        if (!m_Wnd)
            return;
        if (!MapGroupOrNull())
        {
            ReportError("CCpuThrottle_dlg::ShowWnd error:\r\n - could not retrieve group handle");
            m_Wnd->Destroy();
            m_Wnd = nullptr;
            return;
        }
    }
    m_Wnd->Show();
    // A window that was already open is just shown again: timer, slider and focus stay as they
    // are.
    if (m_Shown)
        return;
    m_Shown = true;
    m_Timer->Start(kTimerPeriod);
    // The top of the slider is 100 %.
    m_Slider->SetValue(100 - m_Control.Set);
    m_Slider->SetTickFreq(10);
    if (wxWindow* stop = GetDlgItem(m_Wnd, IDC_STOP))
        stop->SetFocus();
    WriteControls();
}

void CCpuThrottle_dlg::HideWnd()
{
    // A repeated call ends here, before it can touch the project's values.
    if (!m_Shown)
        return;
    WriteLogStr("Closing CPU throttle dialog");
    if (m_Timer)
        m_Timer->Stop();
    m_Timer.reset();
    if (m_Wnd)
    {
        // The members are cleared before Destroy, so that no later call can reach a window that is
        // being destroyed.
        wxDialog* wnd = m_Wnd;
        m_Wnd = nullptr;
        m_Slider = nullptr;
        m_LoadBar = nullptr;
        wnd->Destroy();
    }
    m_Shown = false;
    // The project is looked up afresh; when there is none, there is nothing to reset.
    if (CMapGroup* pGroup = MapGroupOrNull())
    {
        pGroup->ThrottleSleep.store(0);
        pGroup->ThrottleStep.store(1);
    }
}

void CCpuThrottle_dlg::OnSliderReleased(int position)
{
    // The slider counts from the top, the target from the bottom: position 30 gives a target of 70
    // %.
    m_Control.Set = 100 - position;
    WriteControls();
}

void CCpuThrottle_dlg::OnTimer()
{
    if (!m_Shown)
        return;
    // A missing source is treated like a failed reading: it gives -1, is logged and counts as a
    // load of 0.
    int load = m_LoadSource ? m_LoadSource() : -1;
    if (load < 0)
    {
        WriteLogStr("CCpuThrottle_dlg::OnTimer error:\r\n - cannot get CPU from QelPerfMon.");
        load = 0;
    }
    // The project is asked each time: it is the program's one project
    // object, but a timer must not outlive it with a pointer.
    CMapGroup* pGroup = MapGroupOrNull();
    // A source that was set decides alone; otherwise a missing project counts as not busy.
    const bool busy = m_BusySource ? m_BusySource() : (pGroup && pGroup->Calc().IsBusy());
    // Most ticks end here. With ten readings of 50 ms each, a new setting comes about every 500
    // ms.
    if (!m_Control.AddReading(load, busy))
        return;
    if (pGroup)
    {
        pGroup->ThrottleSleep.store(m_Control.Delay);
        pGroup->ThrottleStep.store(m_Control.Period);
    }
    WriteControls();
}

void CCpuThrottle_dlg::WriteControls()
{
    if (!m_Wnd)
        return;
    SetDlgItemInt(m_Wnd, IDC_CPU, m_Control.CPU);
    SetDlgItemInt(m_Wnd, IDC_SET, m_Control.Set);
    SetDlgItemInt(m_Wnd, IDC_DELAY, m_Control.Delay);
    SetDlgItemInt(m_Wnd, IDC_PERIOD, m_Control.Period);
    // The gauge's range ends at 100, so a load of 104 would fill the bar while the CPU field still
    // shows 104.
    if (m_LoadBar)
        m_LoadBar->SetValue(std::clamp(m_Control.CPU, 0, 100));
}
