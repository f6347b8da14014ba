#include "CSpringDialog.h"

#include "platform/MessageBox.h"

int CSpringDialog::DoModal()
{
    if (!GetHandle())
    {
        if (!platform::gui::BuildDialog(this, m_pParent, Template()))
            return platform::IDCANCEL;
        BindHandlers();
    }
    OnInitDialog();
    return platform::gui::RunModal(*this);
}
