#pragma once
// The CPU throttle window: the user sets a target processor load with a
// slider; while the window is open and a calculation runs, a 50 ms timer
// averages ten load readings and moves the project's sleep time and step
// count (the atomics the calculation loops read) towards that target.
// Closing the window switches throttling off. The object lives from start-up
// to shutdown; its window is made at each showing and destroyed at closing.
#include <functional>
#include <memory>

#include <wx/timer.h>

#include "ui/frame/UtilityWindowRules.h"

class CMapGroup;
class wxDialog;
class wxGauge;
class wxSlider;
class wxWindow;

class CCpuThrottle_dlg
{
  public:
    enum : int
    {
        IDD = 187,
        IDC_STOP = 1198,
        IDC_CPU = 1199,
        IDC_SET = 1200,
        IDC_DELAY = 1201,
        IDC_LOAD_BAR = 1202,
        IDC_SLIDER = 1203,
        IDC_PERIOD = 1204,
    };
    static constexpr int kTimerPeriod = 50;

    // Null parent: the main window at the time the window is made.
    explicit CCpuThrottle_dlg(wxWindow* parent);
    ~CCpuThrottle_dlg();
    CCpuThrottle_dlg(const CCpuThrottle_dlg&) = delete;
    CCpuThrottle_dlg& operator=(const CCpuThrottle_dlg&) = delete;

    void ShowWnd();
    void HideWnd();
    bool IsShown() const { return m_Shown; }

    // One timer tick: a reading, and every tenth an adjustment written into
    // the project.
    void OnTimer();
    // The slider was let go at this position (0 top, 100 bottom).
    void OnSliderReleased(int position);

    // Where the processor load comes from (the system monitor), and whether
    // a calculation runs (the project's calculation thread). Tests give
    // their own.
    void SetLoadSource(std::function<int()> source) { m_LoadSource = std::move(source); }
    void SetBusySource(std::function<bool()> source) { m_BusySource = std::move(source); }

    const CCpuThrottleControl& Control() const { return m_Control; }
    wxDialog* GetWindow() const { return m_Wnd; }

  private:
    void Create(wxWindow* parent);
    void WriteControls();

    wxWindow* m_Parent;
    std::shared_ptr<CCpuThrottle_dlg*> m_Self = std::make_shared<CCpuThrottle_dlg*>(this);
    wxDialog* m_Wnd = nullptr;
    wxSlider* m_Slider = nullptr;
    wxGauge* m_LoadBar = nullptr;
    std::unique_ptr<wxTimer> m_Timer;
    bool m_Shown = false;
    CCpuThrottleControl m_Control;
    std::function<int()> m_LoadSource;
    std::function<bool()> m_BusySource;
};
