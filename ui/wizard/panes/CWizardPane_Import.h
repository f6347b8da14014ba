#pragma once
// The import panes. "Import height map" (202) takes the file and, by its
// extension, inserts "Heightfield import options" (203) for formats that do
// not carry all height information. "Import design map" (204) reads the
// file's size into a map of its own (the project stays as it is until OK)
// and turns the imported heights into a design map and the settings of its
// later inflation.
#include <memory>
#include <string>

#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/panes/ImportExportRules.h"
#include "vars/CVarList.h"

class CVar;

class CWizardPane_Import : public CWizardPaneNoPresets
{
  public:
    CWizardPane_Import();
    ~CWizardPane_Import() override;

    void ShowPane(CWizardDlg* pWizard) override;
    void HidePane() override { HidePanePlain(); }
    void Commit() override;

    // Stores the name; with the window up it also adds or removes the
    // options pane, hands the name to the program and enables Next for a
    // recognised file.
    void SetFilename(const std::string& fileName);
    const std::string& GetFilename() const { return m_FileName; }
    bool NeedsOptions() const { return m_NeedsOptions; }
    void OnBrowse();

    const std::string FileFilter;

  private:
    std::string m_FileName;
    bool m_NeedsOptions = false;
};

class CWizardPaneDlg_Import : public CWizardPaneDlg
{
  public:
    enum : int
    {
        IDD = 191,
        IDC_FILENAME = 1219,
        IDC_BROWSE = 1210,
    };
    explicit CWizardPaneDlg_Import(CWizardPane_Import* pPane);
    bool OnInitDialog() override;
    // Shows the name without counting as typing.
    void ShowFilename(const std::string& fileName);

  private:
    CWizardPane_Import* m_pPane;
    bool m_Filling = false;
};

class CWizardPane_ImportImageHF : public CWizardPaneNoPresets
{
  public:
    CWizardPane_ImportImageHF();
    ~CWizardPane_ImportImageHF() override;

    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    void Commit() override;

    // Takes a copy of the application's format record: "Options..." edits
    // the copy, which reaches the application's record only on OK.
    void SetFormat(const CVar* pAppFormat);
    // The pane's copy; null before a format was handed or found.
    CVar* GetFormat() const;
    // Edits the copy's options in the variable-list dialog; true on OK.
    bool EditOptions(wxWindow* pParent);

    bool ScaleValues = false;
    float HorizScale = 10.0f;
    float MinAlt = 0.0f;
    float MaxAlt = 255.0f;
    bool WrapFlag = false;

  private:
    // The format of the program's file name when none was handed (the
    // open-project pane inserts this pane without one).
    void FindFormat();
    CVarList m_Format; // one item: the copy
};

class CWizardPaneDlg_ImportImageHF : public CWizardPaneDlg
{
  public:
    enum : int
    {
        IDD = 192,
        IDC_FORMATNAME = 1224,
        IDC_OPTIONS = 1145,
        IDC_HSCALE = 1222,
        IDC_SCALEVALUES = 1148,
        IDC_MINALT = 1220,
        IDC_MAXALT = 1221,
        IDC_WRAP = 1223,
    };
    explicit CWizardPaneDlg_ImportImageHF(CWizardPane_ImportImageHF* pPane);
    bool OnInitDialog() override;
    void Exchange(bool save);
    void RefreshControls();
    void OnScaleValuesClicked();

  private:
    CWizardPane_ImportImageHF* m_pPane;
};

class CMapWrap;

class CWizardPane_ImportDM : public CWizardPaneNoPresets
{
  public:
    CWizardPane_ImportDM();
    ~CWizardPane_ImportDM() override;

    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    bool OnNext() override;
    void Commit() override;

    // Reads the program's file into a map of the pane's own and takes its
    // size and scale; a file already read is not read again.
    bool LoadMapFile();

    ImportDMValues V;

  private:
    std::string m_LoadedFile;
};

class CWizardPaneDlg_ImportDM : public CWizardPaneDlg
{
  public:
    enum : int
    {
        IDD = 199,
        IDC_INFO = 1237,
        IDC_DOWNSAMPLE = 1238,
        IDC_DOWNSPIN = 1361,
        IDC_SPECIFY = 1233,
        IDC_DMWIDTH = 1234,
        IDC_DMHEIGHT = 1235,
        IDC_RATIO = 1365,
        IDC_MOSAIC = 1054,
        IDC_TILE = 1055,
        IDC_TILESPIN = 1368,
        IDC_TILETEXT = 1018,
    };
    explicit CWizardPaneDlg_ImportDM(CWizardPane_ImportDM* pPane);
    bool OnInitDialog() override;

    void Exchange(bool save);
    void RefreshControls();
    void UpdateReadouts();
    void SizeFromFile();
    // The handlers as the controls reach them.
    void OnDownSamplingDone();
    void OnDownSpin(int delta);
    void OnSpecifyClicked();
    void OnDMSizeEdited(int id);
    void OnMosaicClicked();
    void OnTileEdited();
    void OnTileSpin(int delta);
    void OnRatioChosen();

  private:
    CWizardPane_ImportDM* m_pPane;
    bool m_Writing = false;
};
