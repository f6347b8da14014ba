#pragma once
// "Feature Manager": the custom features of the presets, edited on a
// private copy that OK writes back. Deleting a feature renumbers the ones
// after it, so on OK the pixels painted into the feature layer follow.
#include <vector>

#include "CSpringDialog.h"
#include "sdk/CqList.h"

class CFeatureManagerDlg : public CSpringDialog
{
  public:
    enum
    {
        IDC_LIST = 21036,
        IDC_COPY = 21037,
        IDC_EDIT = 21038,
        IDC_DELETE = 21039,
    };

    explicit CFeatureManagerDlg(wxWindow* parent) : CSpringDialog(parent) {}

    // The feature numbers deleted so far, each counted as the list stood then.
    const std::vector<int>& Deleted() const { return m_Deleted; }

  private:
    platform::gui::DlgTemplate Template() const override;
    void BindHandlers() override;
    void OnInitDialog() override;
    void FillList();
    void SetButtons();
    int Selected() const;
    void OnCopy();
    void OnEdit();
    void OnDelete();
    void OnOK(wxCommandEvent& event) override;

    CqList m_Work;
    bool m_HavePresets = false;
    std::vector<int> m_Deleted;
};
