#pragma once
// The splat settings of a material: base texture, normal map and detail
// map, the first two with "Auto" (the first layer's texture and bump file;
// an empty name is stored). User-interface thread only.
#include <wx/dialog.h>

#include "ui/resources/materials/MaterialRules.h"

class CMaterial;
class wxCommandEvent;

class CMaterialSplatEdit_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDC_BROWSE_BASE = 1145,
        IDC_BROWSE_NORMAL = 1146,
        IDC_BROWSE_DETAIL = 1147,
        IDC_AUTOBASE = 1148,
        IDC_AUTONORMAL = 1149,
        IDC_BASE = 1393,
        IDC_NORMAL = 1394,
        IDC_DETAIL = 1395,
    };

    explicit CMaterialSplatEdit_dlg(wxWindow* parent = nullptr);
    // Binds the material (not owned) and takes its values; null binds nothing.
    void SetMaterial(CMaterial* pMaterial);
    int DoModal();

  private:
    void Exchange(bool save);
    void UpdateControls();
    void OnAuto(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);

    CMaterial* m_pMaterial = nullptr;
    materials::SplatValues m_Values;
};
