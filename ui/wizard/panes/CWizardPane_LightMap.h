#pragma once
// The light-map panes: "Light mapping" (212: sun and ambient colours,
// direction and elevation set in two drawn dials), "Light mapping" (2121:
// shadows, specular, bump mapping, water effects, resolution and tiling) and
// "Light/water effects" (2122: absorption half-depths, Fresnel). All three
// write "Settings.LM"; the first starts the light-map calculation unless a
// calculation queue pane does.
#include <memory>

#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/panes/LightTexturePaneUtil.h"
#include "ui/wizard/panes/CResTilingGroup.h"
#include "ui/wizard/panes/LightMapRules.h"
#include "ui/wizard/panes/LightTextureCommits.h"
#include "ui/wizard/panes/ResTiling.h"

class CClrButton;
class wxDC;
class wxMouseEvent;
class wxPaintEvent;
class wxSlider;

class CWizardPane_LightMap : public CWizardPaneEntryPresets
{
  public:
    CWizardPane_LightMap();
    ~CWizardPane_LightMap() override;
    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    void Commit() override;

    // The dial boxes from the wizard's layout values.
    void LayoutDials(CWizardDlg& wizard);

    LightMapValues V;
    DialBox AzimDial{22, 95, 53, 121};
    DialBox ElevDial{120, 193, 53, 121};

  private:
    std::vector<PresetEntry> PresetEntries() override;
};

class CWizardPaneDlg_LightMap : public CWizardPaneDlg
{
  public:
    enum : int
    {
        IDD = 204,
        IDC_AZIM = 1025,
        IDC_ELEV = 1026,
        IDC_BRIGHTNESS = 1030,
        IDC_SUNAMB = 1031,
        IDC_SUN = 1244,
        IDC_AMB = 1245,
        IDC_SPEC = 1246,
    };
    explicit CWizardPaneDlg_LightMap(CWizardPane_LightMap* pPane);
    bool OnInitDialog() override;
    // Controls to values (save) or values to controls.
    void Exchange(bool save);
    void SetButtonColours();
    void DrawDirectionDial(wxDC& dc);
    void DrawElevationDial(wxDC& dc);
    void RedrawDials();
    // A point of the mouse in client pixels, as a press or a drag gives it.
    void ApplyPoint(int x, int y);
    void ChooseColour(uint8_t* rgb, bool dials);

    LightMapValues V;
    DialBox AzimDial, ElevDial;
    DialPoint ElevOrigin;

  private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    CWizardPane_LightMap* m_pPane;
    CClrButton* m_pButtons[3] = {};
    bool m_Dragging = false;
    bool m_Writing = false;
};

class CWizardPane_LightMap2 : public CWizardPaneEntryPresets
{
  public:
    CWizardPane_LightMap2();
    ~CWizardPane_LightMap2() override;
    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    bool OnNext() override;
    void Commit() override;

    // Inserts the water pane after this one when water is on, removes it
    // when off; an existing water pane is kept with the user's edits.
    void UpdateNextPane(bool water);
    // Whether "(re-calculate shadows)" is offered: shadows on, outside a
    // new-project wizard, and a valid shadow map to calculate again.
    bool ShowsRecalc(bool shadow) const;
    LightMap2Values Values() const;

    LightMap2Values V;
    CResTilingFields Tiling;

  private:
    std::vector<PresetEntry> PresetEntries() override;
};

class CWizardPaneDlg_LightMap2 : public CWizardPaneDlg
{
  public:
    enum : int
    {
        IDD = 223,
        IDC_SHADOW = 1249,
        IDC_RECALC = 1251,
        IDC_SPECULAR = 1247,
        IDC_BUMP = 1080,
        IDC_WATER = 1246,
    };
    explicit CWizardPaneDlg_LightMap2(CWizardPane_LightMap2* pPane);
    bool OnInitDialog() override;
    void Exchange(bool save);
    void EnableControls();
    void ShowRecalc();

    CResTilingGroup Group;

  private:
    CWizardPane_LightMap2* m_pPane;
};

class CWizardPane_LM_Water : public CWizardPaneEntryPresets
{
  public:
    CWizardPane_LM_Water();
    ~CWizardPane_LM_Water() override;
    void ShowPane(CWizardDlg* pWizard) override;
    void HidePane() override;
    void UpdateData(bool save) override;
    void Commit() override;

    LMWaterValues V;

  private:
    std::vector<PresetEntry> PresetEntries() override;
};

class CWizardPaneDlg_LM_Water : public CWizardPaneDlg
{
  public:
    enum : int
    {
        IDD = 205,
        IDC_RED = 1156,
        IDC_GREEN = 1157,
        IDC_BLUE = 1158,
        IDC_RED_TEXT = 1159,
        IDC_GREEN_TEXT = 1160,
        IDC_BLUE_TEXT = 1161,
        IDC_FRESNEL = 1148,
        IDC_DEFAULTTX = 1257,
    };
    explicit CWizardPaneDlg_LM_Water(CWizardPane_LM_Water* pPane);
    bool OnInitDialog() override;
    void Exchange(bool save);
    void SlidersFromValues();
    void FormatHalfDepths();
    // A track bar released at its position; a half-depth typed.
    void OnSliderReleased(int channel);
    void OnHalfDepthTyped(int channel);
    wxSlider* Slider(int channel) const { return m_pSliders[channel]; }

    float HalfDepth[3] = {};
    bool DoFresnel = true;
    float DefaultTx = 1.0f;

  private:
    CWizardPane_LM_Water* m_pPane;
    wxSlider* m_pSliders[3] = {};
    bool m_Writing = false;
};
