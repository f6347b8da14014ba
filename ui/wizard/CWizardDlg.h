#pragma once
// The modal frame of every wizard: an ordered list of panes (CWizardPane),
// one shown at a time under a painted banner, the buttons "<< Prev.",
// "Cancel" and "Next >>", an "On-line help" link, and one call-list program
// of the script engine named after the wizard. OK on the last pane commits
// every pane, in list order, into block "main" of that program and ends the
// dialog with IDOK; the opener then runs the program and lets the engine
// delete it. Cancel, Escape or closing the window delete the program.
//
// The opener: constructs the dialog without a parent, sets ProgramName, adds
// the start pane (or several) and their fields, runs DoModal.
//
// User-interface thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/timer.h>

#include "base/ValueTypes.h"
#include "vars/CVarList.h"
#include "vars/VarTypes.h"

class COrvelProgram;
class CShellLinkCtrl;
class CWizardPane;
class CWizardPresetsDlg;
class wxButton;
class wxCloseEvent;
class wxCommandEvent;
class wxDC;
class wxKeyEvent;
class wxPaintEvent;
class wxSizeEvent;
class wxTimerEvent;

// The step counter of the banner: "(2/5)", empty for a single pane or none.
std::string WizardBannerCounter(int activeIndex, int paneCount);

// The resize animation's arithmetic: from the current outer rectangle to the
// target one in at most stepCount steps, the centre kept.
struct WizardAnimation
{
    float X = 0, TargetX = 0, StepX = 0;
    float Y = 0, TargetY = 0, StepY = 0;
    float Width = 0, TargetWidth = 0, StepWidth = 0;
    float Height = 0, TargetHeight = 0, StepHeight = 0;
    int StepCount = 5;
    int Counter = 0;

    void Start(int x, int y, int width, int height, int targetWidth, int targetHeight, int stepCount);
    // One step; true when the animation has ended (all targets reached or
    // the step count done).
    bool Step();
};

class CWizardDlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 189,
        IDC_NEXT = 1319,
        IDC_PREV = 1318,
        IDC_CANCEL = 1218,
        IDI_WIZARD = 215,
        ANIMATION_TIMER = 708150805,
    };

    explicit CWizardDlg(wxWindow* pParent = nullptr);
    ~CWizardDlg() override;

    // Creates the window and runs it modally: IDOK after a successful
    // commit (or "Close" without panes), IDCANCEL otherwise.
    int DoModal();
    // Creates the window and initialises it without running it (tests and
    // openers that drive the wizard themselves); false when the toolkit
    // refuses. The result is then read with GetResult once Ended.
    [[nodiscard]] bool CreateAndInit();
    bool Ended() const { return m_Ended; }
    // How DoModal runs the created wizard is the window layer's seam's
    // (ProgramWindows::RunWizard). The program runs it modally; a test shows
    // it modeless and hands it to a runner, which walks it (Next, OK,
    // Cancel): a wizard the runner leaves open is cancelled.
    int RunModal();
    using ModalRunner = std::function<int(CWizardDlg&)>;
    int RunWalked(const ModalRunner& walk);
    int GetResult() const { return m_Result; }

    // Pane list.
    void SetStartPane(VarID type);
    bool AddPane(VarID type, CWizardPane** ppPane = nullptr);
    bool AddNextPane(VarID type);
    void KillNextPaneIf(VarID type);
    void KillSubsequentPanes();
    void KillPane(int index);
    int GetPaneCount() const { return m_PaneList.nItems(); }
    VarID GetPaneType(int index) const;
    int FindPane(VarID type) const;
    [[nodiscard]] bool GetPaneByType(VarID type, CWizardPane** ppPane) const;
    [[nodiscard]] bool GetActivePane(CWizardPane** ppPane) const;
    CWizardPane* GetPane(int index) const;
    bool IsNextPane(VarID type) const;
    int GetActiveIndex() const { return m_ActiveIndex; }

    void SetNextEnabled(bool enabled);
    bool IsNextEnabled() const { return m_NextEnabled; }
    // The Next or Prev button's action on behalf of a pane.
    bool GoNext();
    bool GoBack();

    // The program (null before OnInitDialog and after an abort).
    COrvelProgram* GetProgram() const { return m_pProgram; }
    std::string ProgramName = "Wizard";
    const std::string& GetProgramName() const { return ProgramName; }

    // Layout settings under "Display.Windows.Wizards": DPI-scaled values
    // (unscaled false) at the main window's DPI, dialog-unit values
    // (unscaled true), plain values. A missing value is created from *pValue.
    bool GetWizardSetting(const char* key, VarID type, void* pValue, bool unscaled);
    bool SetWizardSetting(const char* key, VarID type, const void* pValue, bool unscaled);
    bool GetPlainWizardSetting(const char* key, VarID type, void* pValue);
    // The same at a given DPI (0 or less: the main window's).
    static bool GetWizardSettingAt(int dpi, const char* key, VarID type, void* pValue, bool unscaled);
    static bool SetWizardSettingAt(int dpi, const char* key, VarID type, const void* pValue, bool unscaled);

    void GetPaneAreaSetting(CWizardPane* pPane);
    void SetPaneAreaSetting(CWizardPane* pPane, int cx, int cy);

    // Presets bar commands, forwarded to the active pane.
    bool SavePreset(const char* name);
    bool LoadPreset(const char* name);
    bool DeletePreset(const char* name);
    bool ShowPresets();
    void HidePresets();
    CWizardPresetsDlg* GetPresetsBar() const { return m_pPresetsBar.get(); }

    // The commit (OK on the last pane) and the abort (Cancel, Escape, close).
    void CommitAndQuit();
    void AbortWizard();

    // Read-outs for the help link and the banner.
    std::string GetBannerLeftText() const;
    std::string GetBannerRightText() const;
    CShellLinkCtrl* GetHelpLink() const { return m_pHelpLink; }
    bool IsAnimating() const { return m_Animating; }
    bool IsReady() const { return m_Ready; }
    int GetPaneWidth() const { return m_PaneWidth; }
    int GetPaneHeight() const { return m_PaneHeight; }
    int GetBannerHeight() const { return m_BannerHeight; }

  private:
    bool OnInitDialog();
    void ReadBannerSettings();
    void EndDialog(int result);
    bool SelectPanes(int index);
    void HideActivePane();
    void ShowActivePane();
    void FormatWindow(bool resize);
    void FormatWindowAnim();
    // The active pane, with the layout begun; null after a failure reported
    // under op.
    CWizardPane* BeginLayout(const char* op);
    void FormatButtons();
    void DrawBanner();
    void DrawBannerOn(wxDC& dc);
    void KillPaneList();
    int PresetsPart() const;
    void PlaceControls(int paneWidth, int paneHeight, int presetsPart);
    void StartAnimation();
    void OnAnimationStep();
    void StopAnimation();
    void CentreOnMainWindow();
    // Ends the dialog with IDCANCEL after an exception of an operation.
    void Failed(const char* op);

    void OnNextButton(wxCommandEvent& event);
    void OnPrevButton(wxCommandEvent& event);
    void OnCancelButton(wxCommandEvent& event);
    void OnDefaultOK(wxCommandEvent& event);
    void OnDefaultCancel(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);
    void DoNext();
    void DoPrev();

    wxButton* m_pCancel = nullptr;
    wxButton* m_pPrev = nullptr;
    wxButton* m_pNext = nullptr;
    COrvelProgram* m_pProgram = nullptr;
    wxWindow* m_pParentWnd = nullptr;

    int m_BannerHeight = 35;
    colour m_BannerTextColour{0, 80, 200};
    colour m_BannerShadowColour{210, 210, 210};
    colour m_BannerBgndColour{255, 255, 255};
    int m_BannerFontHeight = 22;
    int m_BannerFontWidth = 9;
    bool m_BannerFontItalic = false;
    bool m_BannerShadow = true;
    int m_ShadowOffsetX = 2;
    int m_ShadowOffsetY = 2;
    int m_BannerFontWeight = 400;
    std::string m_BannerFontName = "Century Gothic";
    int m_ButtonWidth = 75;
    int m_ButtonHeight = 23;

    WizardAnimation m_Anim;
    int m_AnimStepTime = 10;
    int m_AnimStepCount = 5;
    bool m_Animating = false;
    wxTimer m_AnimTimer;

    CShellLinkCtrl* m_pHelpLink = nullptr;
    bool m_Ready = false;
    bool m_AllowResize = false;
    bool m_AnimationEnabled = true;
    bool m_NextEnabled = true;
    CVarList m_PaneList;
    int m_WindowWidth = 320;
    int m_WindowHeight = 220;
    int m_PaneWidth = 300;
    int m_PaneHeight = 200;
    int m_ActiveIndex = -1;
    std::unique_ptr<CWizardPresetsDlg> m_pPresetsBar;

    bool m_InLayout = false; // our own sizing is no user resize
    // Outer sizes the frame gave itself; their size events, which the
    // display may deliver late, are no user resize either.
    std::vector<wxSize> m_OwnSizes;
    void NoteOwnSize(const wxSize& outer);
    bool m_Created = false;
    bool m_Ended = false;
    int m_Result = 0;
};
