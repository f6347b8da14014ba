#include "CTerDialog.h"

#include "platform/MessageBox.h"

bool CTerDialog::Create(wxWindow* parent)
{
    if (GetHandle())
        return true;
    if (!platform::gui::BuildDialog(this, parent, Template()))
        return false;
    BindHandlers();
    OnInitDialog();
    return true;
}

int CTerDialog::DoModal()
{
    if (!Create(nullptr))
        return platform::IDCANCEL;
    return platform::gui::RunModal(*this);
}
