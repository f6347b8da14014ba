#pragma once
// "New map layer": the name, type and size of a new map layer of the
// project, and whether it is a mosaic (its tile size and tile format). OK
// checks the name (a plain name the project can use as a folder and file
// name, without quotes), asks before an existing layer is overwritten and
// keeps the sizes within the limits of an ordinary map or a mosaic; an
// ordinary map too large for one piece switches to a mosaic. The caller reads
// the members after OK. User-interface thread only.
#include <string>

#include <wx/dialog.h>

class CShellLinkCtrl;

class CNewMapLayer_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 278,
        IDC_MOSAIC = 1054,
        IDC_WIDTH = 1131,
        IDC_HEIGHT = 1133,
        IDC_TILESIZE = 1265,
        IDC_NAME = 1323,
        IDC_MAPTYPE = 1324,
        IDC_FORMAT = 1325,
        IDC_TILESPIN = 1361,
    };

    explicit CNewMapLayer_dlg(wxWindow* parent = nullptr);
    ~CNewMapLayer_dlg() override;

    // Builds the lists, fills the controls and runs the dialog; IDOK or IDCANCEL.
    int DoModal();

    int MapType = 1;
    std::string FileFormat; // extension of the mosaic tile format
    int Width = 0;
    int Height = 0;
    std::string LayerName;
    int TileSize = 512;
    bool Mosaic = false;
    // Set by OK when the user agreed to overwrite an existing layer.
    bool OverwriteAgreed = false;

    // Handlers of the controls, reachable for the window tests.
    void OnCbnSelchangeMaptypeCombo();
    void PrepareFormatCombo();
    void OnSpin(int delta);

  private:
    void OnInitDialog();
    // Members into the controls (toDialog) or back. Reading checks the
    // numbers when strict (a bad one keeps the dialog open: false).
    bool Exchange(bool toDialog, bool strict = false);
    void EnableTileControls();
    void OnNameChanged();
    void OnFormatChanged();
    void OnMosaicClicked();
    void OnOk();

    CShellLinkCtrl* m_pLink = nullptr;
    bool m_Writing = false; // the dialog writes into its own controls
};
