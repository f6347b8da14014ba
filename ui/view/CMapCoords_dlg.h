#pragma once
// Asks for a rectangle of map pixels, x1..x2 and y1..y2 (both included),
// and checks it against the bound map's size before it accepts it. The
// caller sets the caption and the values, runs it and reads the values
// after OK. User-interface thread only.
#include <string>

#include <wx/dialog.h>

class CMapWrap;
class wxCommandEvent;
class wxFocusEvent;

class CMapCoords_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 361,
        IDC_X1 = 1384,
        IDC_X2 = 1385,
        IDC_XEXTENT = 1386,
        IDC_Y1 = 1387,
        IDC_Y2 = 1388,
        IDC_YEXTENT = 1389,
    };

    explicit CMapCoords_dlg(wxWindow* parent = nullptr);
    // Takes the map's size for the checks; null: no size check.
    void AttachMap(CMapWrap* map);
    // IDOK or IDCANCEL.
    int DoModal();

    std::string Caption = "Map coordinates";
    int MapWidth = 0;
    int MapHeight = 0;
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;

  private:
    void OnInitDialog();
    void ShowValues();
    void ShowExtents();
    void OnEditChange(wxCommandEvent& event);
    void OnEndEditLeave(wxFocusEvent& event);
    void OnOK(wxCommandEvent& event);

    wxWindow* m_pParent = nullptr;
    bool m_Filling = false;
};
