#pragma once
// The two panes of the alpha-map wizard. "Combine alpha layers" (214) shows
// the materials of the attributes map with their coverage and alpha layer,
// and lets the user move materials between layers; it works on copies of the
// project's alpha layer lists, which it puts back on OK only. "Alpha map
// options" (215) sets the images' layout, format, anti-aliasing, resolution,
// tiling and export, and starts the alpha-map calculation on OK.
#include <memory>
#include <string>

#include "ui/widgets/InPlaceCombo.h"
#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/panes/LightTexturePaneUtil.h"
#include "ui/wizard/panes/AlphaPaneRules.h"

class CMyTabCtrl;
class wxListCtrl;
class wxDC;
class wxSlider;
class wxTimer;
class wxTimerEvent;

class CWizardPane_TX_Alpha : public CWizardPaneNoPresets
{
  public:
    CWizardPane_TX_Alpha();
    ~CWizardPane_TX_Alpha() override;
    void ShowPane(CWizardDlg* pWizard) override;
    void HidePane() override;
    void Commit() override;

    // Takes copies of the project's lists once they exist and are not dirty;
    // true while the pane holds them.
    bool HasLayerLists();
    // Next enabled, the list filled and row 0 current.
    void OnLayerListsReady();
    // The project's lists could not be made: reported, Next stays disabled.
    void OnLayerListsFailed(const char* reason);
    // The layer count as edited; -1 before the lists came.
    int LayerCount() const { return m_HasCopy ? Lists.Alphas.nItems() : -1; }

    AlphaLayerLists Lists;
    int ColTexName = 110;
    int ColCoverage = 60;
    int ColAlphaID = 60;
    int PreviewX0 = 273, PreviewY0 = 35, PreviewNx = 243, PreviewNy = 225;
    int ComboDropHeight = 150;

  private:
    bool m_HasCopy = false;
};

class CWizardPaneDlg_TX_Alpha : public CWizardPaneDlg
{
  public:
    enum : int
    {
        IDD = 208,
        IDC_LIST = 1260,
        IDC_TAB = 1266,
        TIMER_WAIT = 930190705,
        TIMER_KEY = 1228060805,
    };
    explicit CWizardPaneDlg_TX_Alpha(CWizardPane_TX_Alpha* pPane);
    ~CWizardPaneDlg_TX_Alpha() override;
    bool OnInitDialog() override;

    // Waiting for calculation 701; the timer polls every 200 ms.
    void StartWaiting();
    void StopTimers();
    // The timer's poll, also reachable by tests.
    void OnWaitTimer();
    void SetFailed(const std::string& text);

    void SetupList();
    void PrepareTexList();
    void SelectRow(int row);
    // A click on the list at row and column (-1: no row).
    void OnListClick(int row, int column);
    void SetViewMode(int mode);
    void BeginAlphaCombo(int row);
    void OnEndAlphaCombo();
    void RebuildPreview();
    // The pane and the preview on the tab pages.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;

    wxListCtrl* List() const;
    CMyTabCtrl* Tabs() const { return m_pTabs; }
    CInPlaceCombo& AlphaCombo() { return m_Combo; }
    const AlphaPreview& Preview() const { return m_Preview; }
    int CurrentRow() const { return m_CurRow; }
    int ViewMode() const { return m_ViewMode; }
    bool Waiting() const { return m_Waiting; }
    int DisplayChannels = 3;

  private:
    static bool EndComboThunk(void* pThis);
    void PaintBuffer(wxWindow* pTarget, wxDC& dc);
    void ReportFailure(const char* op, const std::string& reason);

    CWizardPane_TX_Alpha* m_pPane;
    CMyTabCtrl* m_pTabs = nullptr;
    CInPlaceCombo m_Combo;
    std::unique_ptr<wxTimer> m_pWaitTimer;
    std::unique_ptr<wxTimer> m_pKeyTimer;
    AlphaPreview m_Preview;
    std::string m_Message; // shown in the preview while there is no picture
    int m_CurRow = -1;
    int m_EditRow = -1;
    int m_ViewMode = 1;
    bool m_Waiting = false;
};

class CWizardPane_TX_Alpha2 : public CWizardPaneEntryPresets
{
  public:
    CWizardPane_TX_Alpha2();
    ~CWizardPane_TX_Alpha2() override;
    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    bool OnNext() override;
    void Commit() override;

    AlphaOptions O;
    int nAlphaLayers = 0;

  private:
    std::vector<PresetEntry> PresetEntries() override;
};

class CWizardPaneDlg_TX_Alpha2 : public CWizardPaneDlg
{
  public:
    enum : int
    {
        IDD = 211,
        IDC_LAYERS = 1266,
        IDC_FORMAT = 1264,
        IDC_IMAGES = 1153,
        IDC_AALEVEL = 1328,
        IDC_AATEXT = 1329,
        IDC_HIRES = 1079,
        IDC_RATIO = 1268,
        IDC_RATIOSPIN = 1361,
        IDC_SIZETEXT = 1269,
        IDC_MOSAIC = 1054,
        IDC_TILE = 1265,
        IDC_TILESPIN = 1362,
        IDC_TILETEXT = 1267,
        IDC_EXPORT = 1055,
        IDC_FILE = 1219,
        IDC_BROWSE = 1210,
    };
    explicit CWizardPaneDlg_TX_Alpha2(CWizardPane_TX_Alpha2* pPane);
    bool OnInitDialog() override;

    // Controls to the pane's values (save) or back.
    void Exchange(bool save);
    void RefreshControls();
    void UpdateDescriptions();
    // The handlers as the controls reach them.
    void OnLayersChosen();
    void OnFormatChosen();
    void OnBoxClicked();
    void OnHiResClicked();
    void OnEdited();
    void OnSpin(bool ratio, int delta);
    void OnSliderReleased();
    void OnBrowse();
    wxSlider* Slider() const { return m_pSlider; }

  private:
    void SetEditReadOnlyState();
    CWizardPane_TX_Alpha2* m_pPane;
    wxSlider* m_pSlider = nullptr;
    bool m_Writing = false;
};
