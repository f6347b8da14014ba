#pragma once
// The material editor: name and file, the texture/bump-map layers, the
// rendering options and the splat settings of one material, with a preview
// picture. Everything is edited on a working copy; OK checks the values
// and writes the copy into the material, Cancel drops it. The editor saves
// no material file. User-interface thread only.
#include <wx/dialog.h>

#include "app/CMaterial.h"
#include "ui/resources/materials/MaterialRules.h"

class wxCommandEvent;
class wxListBox;

class CMaterialEditor_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDC_STRATA = 1149,
        IDC_COLMOD = 1150,
        IDC_NAME = 1152,
        IDC_STRATA_SCALE = 1154,
        IDC_STRATA_STRENGTH = 1156,
        IDC_SPECULAR = 1157,
        IDC_LAYER_EDIT = 1160,
        IDC_LAYER_REMOVE = 1161,
        IDC_SPLAT = 1162,
        IDC_FILE = 1219,
        IDC_LAYERS = 1260,
        IDC_PREVIEW = 1338,
        IDC_BUMP_STRENGTH = 1339,
        IDC_BUMP = 1340,
        IDC_STRATA_FILE = 1341,
        IDC_COLMOD_R = 1342,
        IDC_COLMOD_G = 1343,
        IDC_COLMOD_B = 1344,
        IDC_BROWSE_STRATA = 1346,
        IDC_BROWSE_FILE = 1347,
        IDC_LAYER_NEW = 1348,
    };

    explicit CMaterialEditor_dlg(wxWindow* parent = nullptr);
    // Takes the material's values and copies it into the working copy;
    // false for none.
    bool SetMaterial(CMaterial* pMaterial);
    // IDOK when the material was written.
    int DoModal();

    const CMaterial& Working() const { return m_Working; }
    // The preview of the working copy with the dialog's bump and colour
    // settings, saved and opened (the "Preview" button).
    void Preview();

  private:
    bool Exchange(bool save);
    void UpdateLayerList();
    void UpdateButtons();
    int SelectedRow() const;
    void SelectRow(int row);
    void EditLayer(int row);
    wxListBox* Layers() const;

    void OnLayerSelect(wxCommandEvent& event);
    void OnLayerDoubleClick(wxCommandEvent& event);
    void OnLayerNew(wxCommandEvent& event);
    void OnLayerEdit(wxCommandEvent& event);
    void OnLayerRemove(wxCommandEvent& event);
    void OnBrowseFile(wxCommandEvent& event);
    void OnBrowseStrata(wxCommandEvent& event);
    void OnSplat(wxCommandEvent& event);
    void OnPreview(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);

    CMaterial* m_pMaterial = nullptr;
    CMaterial m_Working;
    materials::MaterialValues m_Values;
};

// Runs the editor on the material; true when it was closed with OK.
[[nodiscard]] bool RunMaterialEditor(CMaterial& material, wxWindow* parent);
