#pragma once
// The wizard pane "Texture settings" (type 213): light-map overlay,
// interpolation, strata, anti-aliasing, and the texture's resolution and
// tiling. It writes "Settings.TX" and starts the texture calculation unless
// a calculation queue pane does.
#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/panes/LightTexturePaneUtil.h"
#include "ui/wizard/panes/CResTilingGroup.h"
#include "ui/wizard/panes/LightTextureCommits.h"
#include "ui/wizard/panes/ResTiling.h"

class wxSlider;

class CWizardPane_Texture : public CWizardPaneEntryPresets
{
  public:
    CWizardPane_Texture();
    ~CWizardPane_Texture() override;
    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    bool OnNext() override;
    void Commit() override;
    TextureValues Values() const;

    // Tiling: MosaicFlag, TileSize, Ratio, HiResFlag and the heightfield size.
    TextureValues V;
    CResTilingFields Tiling;

  private:
    std::vector<PresetEntry> PresetEntries() override;
};

class CWizardPaneDlg_Texture : public CWizardPaneDlg
{
  public:
    enum : int
    {
        IDD = 202,
        IDC_USELM = 1074,
        IDC_USETX = 1073,
        IDC_STRATA = 1078,
        IDC_ANTIALIAS = 1080,
        IDC_AALEVEL = 1328,
        IDC_AATEXT = 1329,
    };
    explicit CWizardPaneDlg_Texture(CWizardPane_Texture* pPane);
    bool OnInitDialog() override;
    void Exchange(bool save);
    void EnableControls();
    void UpdateAAText();
    void SetTrackBarFromLevel();
    // The handlers of the boxes and the track bar.
    void OnInterpolateClicked();
    void OnAntiAliasClicked();
    void OnTrackBarReleased();
    wxSlider* TrackBar() const { return m_pTrackBar; }

    CResTilingGroup Group;
    bool AntiAliasOn = true;
    int MaxRadAA = 4;

  private:
    CWizardPane_Texture* m_pPane;
    wxSlider* m_pTrackBar = nullptr;
};
