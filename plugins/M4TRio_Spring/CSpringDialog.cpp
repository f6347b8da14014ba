/*
 * Builds a dialog on demand, refills it for each run and returns IDCANCEL if it cannot be built.
 */
#include "CSpringDialog.h"

#include "platform/MessageBox.h"

int CSpringDialog::DoModal()
{
    if (!GetHandle())
    {
        if (!platform::gui::BuildDialog(this, m_pParent, Template()))
            return platform::IDCANCEL;
        Bind(wxEVT_BUTTON, &CSpringDialog::OnOK, this, wxID_OK);
        BindHandlers();
    }
    OnInitDialog();
    return platform::gui::RunModal(*this);
}
