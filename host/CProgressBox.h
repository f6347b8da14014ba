#pragma once
// A progress box (the data of a variable of type id 600): a title, a position
// within a maximum and a Cancel flag. The box is handed to plug-ins and format
// hooks, which drive it through the "progbox" raw functions. Its window comes
// from HostShell().CreateProgressBoxWindow; without one (tests, batch runs
// without a display) the box keeps its state and shows nothing.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The window behind a box. Called on the thread that drives the box.
class IProgressBoxWindow
{
public:
    virtual ~IProgressBoxWindow() = default;
    // Flags: 2 marquee bar, 4 Cancel button. Shown without activation.
    virtual void Show(unsigned flags) = 0;
    virtual void Hide() = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void SetProgress(int64_t pos, int64_t max) = 0;
};

class CProgressBox
{
public:
    enum : unsigned
    {
        PBF_MARQUEE = 2,
        PBF_CANCEL = 4,
    };

    CProgressBox() = default;
    ~CProgressBox();
    CProgressBox(const CProgressBox&) = delete;
    CProgressBox& operator=(const CProgressBox&) = delete;

    // Shows the box, creating its window on first use, and clears the Cancel
    // flag. Refused while the application shuts down.
    bool ShowWnd(unsigned flags);
    bool HideWnd();
    bool SetTitle(const std::string& text);
    // Sets the maximum, then the position; the window is refreshed at most
    // every 200 ms. False once the user pressed Cancel.
    [[nodiscard]] bool SetProgress(int64_t pos, int64_t max);
    // The window's Cancel button (any thread).
    void Cancel() { m_Cancelled.store(true); }

    bool IsShown() const { return m_Shown; }
    bool IsCancelled() const { return m_Cancelled.load(); }
    unsigned GetFlags() const { return m_Flags; }
    const std::string& GetTitle() const { return m_Title; }
    int64_t GetPos() const { return m_Pos; }
    int64_t GetMax() const { return m_Max; }

private:
    std::string m_Title;
    int64_t m_Pos = 0;
    int64_t m_Max = 0;
    unsigned m_Flags = 0;
    bool m_Shown = false;
    uint32_t m_LastRefresh = 0;
    bool m_Refreshed = false;
    std::atomic<bool> m_Cancelled{false};
    std::unique_ptr<IProgressBoxWindow> m_pWindow;
};

// The progress box type (600) for the type factory.
[[nodiscard]] bool HOST_RegisterProgressBoxType();
