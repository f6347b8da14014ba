/*
 * Builds a dialog from its subclass's template, lets it bind handlers before filling itself, then
 * runs it modally.
 */
#include "CTerDialog.h"

#include "platform/MessageBox.h"
#include "platform/gui/DialogOnce.h"

bool CTerDialog::Create(wxWindow* parent)
{
    return platform::gui::BuildDialogOnce(this, parent, Template(), [this] {
        BindHandlers();
        OnInitDialog();
    });
}

int CTerDialog::DoModal()
{
    if (!Create(nullptr))
        return platform::IDCANCEL;
    return platform::gui::RunModal(*this);
}
