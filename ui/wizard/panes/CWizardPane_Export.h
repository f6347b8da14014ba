#pragma once
// The wizard pane "Export map" (type 216), the one pane of the export
// wizard: bound to one map, it asks for the file format (private copies of
// the formats that can save the map), the file name, an optional new size
// and whether the map is written as a mosaic, in which case the mosaic pane
// follows it. Its commit appends the one export call of the program that
// the opener runs after OK, while the map still lives.
#include <string>

#include "ui/wizard/CWizardPane.h"
#include "vars/CVarList.h"

class CMapWrap;

class CWizardPane_Export : public CWizardPaneNoPresets
{
  public:
    CWizardPane_Export();
    ~CWizardPane_Export() override;

    // Binds the pane to the map (not owned) and builds the format list.
    bool AttachMap(CMapWrap* pMap);
    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    bool OnNext() override;
    void Commit() override;

    // Adds the mosaic pane after this one (on) or removes it.
    void SetMosaic(bool on);
    bool PrepareMosaicPane();
    // The extension the file name should have: "mmf" for a mosaic, else
    // that of the chosen format ("*" without one).
    std::string WantedExtension() const;
    CVar* GetChosenFormat() const;
    CMapWrap* GetMap() const { return m_pMap; }

    int NewWidth = 0, NewHeight = 0;
    int MapWidth = 0, MapHeight = 0;
    bool Resize = false;
    bool Mosaic = false;
    bool LockAspect = true;
    std::string FileName;
    int FormatIndex = 0;
    CVarList FormatList;
    int MapType = 0;

  private:
    CMapWrap* m_pMap = nullptr;
};

class CWizardPaneDlg_Export : public CWizardPaneDlg
{
  public:
    enum : int
    {
        IDD = 216,
        IDC_MOSAIC = 1054,
        IDC_FORMAT = 1272,
        IDC_OPTIONS = 1145,
        IDC_FILENAME = 1219,
        IDC_BROWSE = 1210,
        IDC_RESIZE = 1277,
        IDC_WIDTH = 1131,
        IDC_HEIGHT = 1133,
        IDC_LOCK = 1154,
    };
    explicit CWizardPaneDlg_Export(CWizardPane_Export* pPane);
    bool OnInitDialog() override;

    void Exchange(bool save);
    void RefreshControls();
    void UpdateOptionsState();
    void FixExtension();
    // The handlers as the controls reach them.
    void OnMosaicClicked();
    void OnFormatChosen();
    void OnFileNameDone();
    void OnOptions();
    void OnBrowse();
    void OnResizeClicked();
    void OnLockClicked();
    void OnSizeEdited(bool width);

  private:
    CWizardPane_Export* m_pPane;
    bool m_Writing = false;
};
