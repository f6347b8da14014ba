#pragma once
// The export's dialogs: each is built from its template once, its handlers
// bound, and filled as it opens; DoModal runs it without an owner window,
// standing on its own above the program.
#include <wx/dialog.h>

#include "platform/gui/DialogBuilder.h"

class CTerDialog : public wxDialog
{
  public:
    // Builds the dialog (once) and runs it: IDOK or IDCANCEL.
    int DoModal();
    // Builds the dialog and fills it as it opens, without running it; a
    // dialog already built is left as it is.
    bool Create(wxWindow* parent);

  protected:
    virtual platform::gui::DlgTemplate Template() const = 0;
    virtual void BindHandlers() = 0;
    virtual void OnInitDialog() = 0;
};
