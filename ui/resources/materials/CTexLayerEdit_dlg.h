#pragma once
// The texture-layer editor: one layer of a material's working copy, its
// texture and bump files (which must exist), weightings, blending, colour
// balance and resolutions. OK writes the layer; Cancel leaves it alone.
// User-interface thread only.
#include <wx/dialog.h>

#include "ui/resources/materials/MaterialRules.h"

class CTexLayer;
class wxCommandEvent;

class CTexLayerEdit_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDC_BROWSE_TEX = 1145,
        IDC_BROWSE_BUMP = 1146,
        IDC_USETEXRES = 1148,
        IDC_MINRES = 1150,
        IDC_MAXRES = 1151,
        IDC_TEXWEIGHT = 1152,
        IDC_TEXFILE = 1153,
        IDC_COLMOD = 1154,
        IDC_BUMPFILE = 1155,
        IDC_BUMPWEIGHT = 1156,
        IDC_COLMOD_R = 1157,
        IDC_COLMOD_G = 1158,
        IDC_COLMOD_B = 1159,
        IDC_BLEND = 1349,
        IDC_LAYERRES = 1350,
    };

    explicit CTexLayerEdit_dlg(wxWindow* parent = nullptr);
    // Binds the layer and takes its values; false for none.
    bool SetLayer(CTexLayer* pLayer);
    // IDOK when the layer was written.
    int DoModal();

    const materials::TexLayerValues& Values() const { return m_Values; }

  private:
    bool Exchange(bool save);
    void Browse(int editId);
    void OnBrowse(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);

    CTexLayer* m_pLayer = nullptr;
    materials::TexLayerValues m_Values;
};
