#pragma once
// The georeferencing editor: the four edges of the project's extents, their
// unit, and the UTM zone and EPSG codes, each code with a box that says
// whether it is set.
#include <wx/dialog.h>

#include "GeoRefSettings.h"

class CGeoRefDlg : public wxDialog
{
  public:
    enum
    {
        IDC_WEST = 1000,
        IDC_EAST = 1001,
        IDC_SOUTH = 1002,
        IDC_NORTH = 1003,
        IDC_UNITS = 1004,
        IDC_ZONE_SET = 1005,
        IDC_ZONE = 1006,
        IDC_DATUM_SET = 1009,
        IDC_DATUM = 1010,
        IDC_PROJ_SET = 1011,
        IDC_PROJ = 1012,
        IDC_HELP_LINK = 1013,
    };

    explicit CGeoRefDlg(wxWindow* parent) : m_pParent(parent) {}
    // IDOK or IDCANCEL; Values holds what was confirmed.
    int DoModal();

    GeoRefValues Values;

  private:
    void OnInitDialog();
    void UpdateReadOnly();
    // Controls to values (false, with a message, when a field is no
    // number) or values to controls.
    bool Exchange(bool save);
    void OnCheck(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);

    wxWindow* m_pParent;
};
