#pragma once
// The progress box: a small window with a bar, an optional percentage in
// its caption and an optional Cancel button, driven step by step by its
// owner. It is the window behind a progress box variable (type id 600).
// Shown without taking the focus. User-interface thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <wx/dialog.h>

class IProgressBoxWindow;
class CProgressBox;
class wxCommandEvent;

class CCalcProgress_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDC_BAR = 1035,
        IDC_CANCEL = 1218,
    };
    enum : unsigned
    {
        STYLE_PERCENT = 1,
        STYLE_MARQUEE = 2,
        STYLE_CANCEL = 4,
    };

    CCalcProgress_dlg() = default;

    // False while the program shuts down; true at once when shown already.
    bool ShowProgress(unsigned style);
    void HideProgress();
    bool IsVisible() const { return m_Shown; }
    void SetText(const std::string& text);
    bool SetRange(int64_t maximum);
    // Shows the position unless the last update is at most 200 ms ago;
    // false when not shown or after Cancel.
    bool SetPos(int64_t position);
    bool UpdateProgress();
    void LayoutControls();
    bool IsCancelled() const { return m_Cancel; }
    // Told when the user presses Cancel.
    std::function<void()> OnCancelled;
    // The millisecond clock that paces the updates; null: the system's tick
    // count. Tests give a clock of their own.
    std::uint32_t (*Clock)() = nullptr;

    // For the box's owner, which limits the update rate itself.
    void StorePos(int64_t position) { m_Pos = position; }
    const std::string& GetText() const { return m_Text; }

  private:
    void OnInitDialog();
    void OnCancelButton(wxCommandEvent& event);

    std::string m_Text = "Progress";
    bool m_Shown = false;
    bool m_Created = false;
    bool m_Cancel = false;
    int64_t m_Pos = 0;
    int64_t m_Max = 1;
    unsigned m_Style = 0;
    bool m_MarqueeOn = false;
    uint32_t m_LastUpdate = 0;
    bool m_HaveUpdate = false;
};

// The window factory of the progress boxes: each box gets a progress box
// window, made and used on the user-interface thread whichever thread
// drives the box.
std::unique_ptr<IProgressBoxWindow> MakeProgressBoxWindow(CProgressBox& box);
