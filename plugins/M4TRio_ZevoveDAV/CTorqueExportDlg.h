#pragma once
// "Export to Torque TER": the dialog that every interactive TER export shows
// before it writes anything. The caller sets the version (3, 5 or 7) and,
// for some exports, the height field and the tiling flag, runs it, and after
// OK reads the completed file name, the texture path, the game folder and
// the options. The choices are remembered per version in the local
// settings, the last file name in the project.
#include <string>

#include "CTerDialog.h"
#include "host/qel_api.h"

class CShellLinkCtrl;

class CTorqueExportDlg : public CTerDialog
{
  public:
    enum
    {
        IDD = 5000,
        IDC_FILENAME = 5000,
        IDC_BROWSE_FILE = 5001,
        IDC_TEXPATH = 5002,
        IDC_AUTOTEXPATH = 5003,
        IDC_GAMEDIR = 5004,
        IDC_BROWSE_GAMEDIR = 5005,
        IDC_EXPORT_MIS = 5007,
        IDC_EXPORT_MTL = 5008,
        IDC_WATERBLOCK = 5009,
        IDC_SPLIT = 5010,
        IDC_TILECOUNT = 5024,
        IDC_TERSIZE = 5025,
    };

    CTorqueExportDlg();
    ~CTorqueExportDlg() override;
    // DoModal answers IDOK only after every check of OK passed.

    int m_Version = 5;
    CShellLinkCtrl* m_HelpLink = nullptr; // a child window of the dialog
    int m_TerSize = 256;
    qelVar m_hMap = nullptr;
    std::string m_FileName;
    std::string m_TexPath;
    bool m_AutoTexPathFlag = true;
    bool m_ExportMisFlag = true;
    std::string m_GameDir;
    bool m_ExportMtlFlag = true;
    bool m_WaterBlockFlag = true;
    bool m_SplitFlag = false;

    // The handlers, public so that the owner of a running dialog can press
    // them as the controls do.
    void OnBnClickedOk();
    void OnBnClickedBrowseFile();
    void OnBnClickedBrowseGameDir();

  private:
    platform::gui::DlgTemplate Template() const override;
    void BindHandlers() override;
    void OnInitDialog() override;
    // Members to controls (save false) or back (save true).
    void UpdateData(bool save);
    void UpdateAutoTexPath();
    void UpdateTileCount();
    void SelectTerSize();
    void MapSize(int& w, int& h) const;
    void OnEnChangeFileName();
    void OnBnClickedAutoTexPath();
    void OnBnClickedSplit();
    void OnCbnSelchangeTerSize();
    bool StorePresets();

    bool m_Initialising = false;
};
