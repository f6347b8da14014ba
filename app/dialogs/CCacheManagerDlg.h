#pragma once
// The mosaic cache settings: automatic or manual management of the tile
// cache and, in manual mode, the default number of cached tiles per mosaic
// and the over-caching target and maximum in percent. Edits five settings
// under "Local.MosaicCache" and hands four of them to the open project.
// User-interface thread only.
#include <wx/dialog.h>

class wxCommandEvent;

class CCacheManagerDlg : public wxDialog
{
  public:
    enum : int
    {
        IDC_MANUAL = 1148,
        IDC_OVERCACHE = 1150,
        IDC_TILECOUNT = 1394,
        IDC_TARGET = 1395,
        IDC_MAXIMUM = 1396,
        IDC_HELPLINK = 1397,
    };

    explicit CCacheManagerDlg(wxWindow* parent = nullptr);
    int DoModal();

    int DefaultCacheTileCount = 16;
    int OvercacheTarget = 70;
    int CacheMaximum = 75;
    bool AutoMode = true;
    bool OvercacheFlag = true;

  private:
    void OnInitDialog();
    void UpdateEnabledStates();
    // The settings into the controls, without the fields' change notices
    // writing them back.
    void ShowSettings();
    // The fields' colours and the controls' enabled states.
    void RefreshStates();
    void ColourTileCount();
    void ColourTarget();
    void ColourMaximum();
    void OnManualClicked(wxCommandEvent& event);
    void OnOvercacheClicked(wxCommandEvent& event);
    void OnNumberChanged(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    // The first failing check shows its message; false keeps the dialog open.
    bool CheckValues();

    wxWindow* m_pParent = nullptr;
    bool m_Initialised = false;
};
