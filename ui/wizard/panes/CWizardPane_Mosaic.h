#pragma once
// The wizard pane "Mosaic map settings" (type 217): the name, tile size and
// tile format of a map written as a mosaic. It offers private copies of the
// qualifying format records, so the user may change a copy's options without
// touching the application's list, and commits nothing itself: the export
// pane and the split command read its values after the wizard.
#include <string>

#include "ui/wizard/CWizardPane.h"
#include "vars/CVarList.h"

class CWizardPane_Mosaic : public CWizardPaneNoPresets
{
  public:
    CWizardPane_Mosaic();
    ~CWizardPane_Mosaic() override;

    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    bool OnNext() override;

    // Rebuilds the list from the application's formats of the map name and
    // type; false when nothing qualifies (or the list cannot be had).
    bool LookupFormatList();
    // The chosen format copy; null when there is none.
    CVar* GetChosenFormat() const;

    // Set by the pane's user before it is shown.
    std::string MapName;
    std::string MapTypeName;
    int MapType = 0;
    int TileSize = 512;
    int MapWidth = 0, MapHeight = 0; // 0 = unknown
    bool NameEditable = false;
    bool NativeFormatsOnly = true;
    int FormatIndex = -1;
    bool LookupOnShow = true;
    CVarList FormatList;
};

class CWizardPaneDlg_Mosaic : public CWizardPaneDlg
{
  public:
    enum : int
    {
        IDD = 213,
        IDC_MAPTYPE = 1154,
        IDC_NAME = 1152,
        IDC_FORMAT = 1272,
        IDC_OPTIONS = 1118,
        IDC_TILE = 1265,
        IDC_TILESPIN = 1361,
        IDC_TILETEXT = 1153,
    };
    explicit CWizardPaneDlg_Mosaic(CWizardPane_Mosaic* pPane);
    bool OnInitDialog() override;

    // The pane's values to the controls (save false) or back.
    void Exchange(bool save);
    void RefreshControls();
    void UpdateTileText();
    void UpdateOptionsState();
    void OnSpin(int delta);
    void OnOptions();

  private:
    CWizardPane_Mosaic* m_pPane;
    bool m_Writing = false;
};
