#pragma once
// The plug-in's settings dialogs: each is built from its template on the
// first run, its handlers bound once, then filled and run modally.
#include <wx/dialog.h>

#include "platform/gui/DialogBuilder.h"

class CSpringDialog : public wxDialog
{
  public:
    // IDOK or IDCANCEL.
    int DoModal();

  protected:
    explicit CSpringDialog(wxWindow* parent) : m_pParent(parent) {}

    virtual platform::gui::DlgTemplate Template() const = 0;
    // The handlers of the dialog's own controls; OK goes to OnOK.
    virtual void BindHandlers() = 0;
    // Fills the controls on every run.
    virtual void OnInitDialog() = 0;
    virtual void OnOK(wxCommandEvent& event) = 0;

    wxWindow* m_pParent;
};
