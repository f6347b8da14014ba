#pragma once
// "T3D Material Manager": the project's T3D terrain material records, edited
// on a working copy. The list shows each record's internal name (a double
// click renames it); the fields its textures, sizes and switches. OK writes
// the copy back and carries the renames over to the alpha layers' material
// names, all at once; Cancel drops the copy.
#include <string>

#include "CTerDialog.h"
#include "sdk/qelSDK.h"

class CShellLinkCtrl;

class CT3DTexDlg : public CTerDialog
{
  public:
    enum
    {
        IDD = 5001,
        IDC_LIST = 5009,
        IDC_DIFFUSE = 5010,
        IDC_BROWSE_DIFFUSE = 5011,
        IDC_ENABLED = 5012,
        IDC_MANAGED = 5013,
        IDC_DIFFUSE_SIZE = 5014,
        IDC_DETAIL = 5015,
        IDC_BROWSE_DETAIL = 5016,
        IDC_DETAIL_SIZE = 5017,
        IDC_DISTANCE = 5018,
        IDC_BRIGHTNESS = 5019,
        IDC_NORMAL = 5020,
        IDC_BROWSE_NORMAL = 5021,
        IDC_RESET = 5022,
        IDC_RESET_ALL = 5023,
    };

    // Copies the project's "T3D.MaterialList" into the working copy.
    CT3DTexDlg();
    ~CT3DTexDlg() override;

    // The handlers, public so that the owner of a running dialog can press
    // them as the controls do.
    void OnLbnSelchangeList();
    void OnLbnDblclkList();
    void OnBnClickedBrowseDiffuse();
    void OnBnClickedBrowseDetail();
    void OnBnClickedBrowseNormal();
    void OnBnClickedReset();
    void OnBnClickedResetAll();
    void OnOK();

    qelVar WorkingCopy() const { return m_List.GetHandle(); }

  private:
    platform::gui::DlgTemplate Template() const override;
    void BindHandlers() override;
    void OnInitDialog() override;
    void FillList();
    void RefreshListItem(int position);
    void LoadItem(int position);
    bool SaveToItem(int position);
    // Fields to controls (save false) or back (save true); false when a
    // number does not read.
    bool UpdateData(bool save);
    void Browse(std::string& field);

    CShellLinkCtrl* m_HelpLink = nullptr;
    CqList m_List;
    int m_Current = -1;
    std::string m_DiffuseMap;
    std::string m_DetailMap;
    int m_DiffuseSize = 0;
    int m_DetailSize = 0;
    bool m_Enabled = false;
    bool m_Managed = false;
    float m_DetailDistance = 100.0f;
    float m_DetailBrightness = 1.0f;
    std::string m_NormalMap;
};

// The registered command: checks the project, prepares the material list
// and shows the manager.
bool T3DMaterialManagerUI();
