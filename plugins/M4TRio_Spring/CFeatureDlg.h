#pragma once
// "Feature Editor": one custom feature record, the list it is attached to.
// OK writes every key of the record; Cancel writes nothing.
#include "CSpringDialog.h"
#include "host/qel_api.h"

class CFeatureDlg : public CSpringDialog
{
  public:
    enum
    {
        IDC_NAME = 21016,
        IDC_OBJBROWSE = 21015,
        IDC_TEXBROWSE = 21013,
        IDC_HELP_LINK = 21090,
    };

    CFeatureDlg(wxWindow* parent, qelVar hRecord) : CSpringDialog(parent), m_hRecord(hRecord) {}

  private:
    platform::gui::DlgTemplate Template() const override;
    void BindHandlers() override;
    void OnInitDialog() override;
    // Controls into the record (false, with a message, when a field is
    // refused) or the record into the controls.
    bool Save();
    void Load();
    void Browse(const char* key, const char* filter, const char* folder, const char* title, const char* caller);
    void OnOK(wxCommandEvent& event) override;

    qelVar m_hRecord;
};
