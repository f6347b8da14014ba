/*
 * Runs a selector's options through a modal list dialog: title, flags and current selection go in,
 * the window size is loaded and saved around the call, and the picks come back as one flag per
 * option.
 */
#include "vars/dialogs/VarsDialogs.h"

#include "app/WndSettings.h"
#include "base/Log.h"
#include "base/WndUnits.h"
#include "platform/MessageBox.h"
#include "vars/CComboSelector.h"
#include "vars/dialogs/CSelectVarDlg.h"

bool VarsDialogs_ComboSelectorDialog(const CComboSelector& selector, std::vector<bool>& chosen)
{
    CSelectVarDlg dlg(nullptr);
    dlg.Caption = selector.GetTitle();
    dlg.MultiSelect = (selector.GetFlags() & CComboSelector::CS_MULTISELECT) != 0;
    dlg.AllowNoSelection = (selector.GetFlags() & CComboSelector::CS_ALLOWEMPTY) != 0;
    // Items are added in option order, because the read-back below uses the same index for item
    // and option.
    for (int i = 0; i < selector.nOptions(); ++i)
    {
        std::string text;
        selector.GetOption(i, text);
        dlg.AddItem(text.c_str(), selector.GetSelI(i));
    }

    const int dpi = M4TRfns::GetWndDPIOrDefault("CComboSelector::DoDialog");
    // Unset sizes keep their defaults.
    GetWndSetting(WNDCLASS_DIALOGS, dpi, "ComboSel.Wnd.cx", VarID_int, &dlg.Width, true, true);
    GetWndSetting(WNDCLASS_DIALOGS, dpi, "ComboSel.Wnd.cy", VarID_int, &dlg.Height, true, true);
    // The size is saved before the result is checked, so cancelling stores it too.
    const int result = dlg.DoModal();
    // A size not stored is only a preference lost.
    SetWndSetting(WNDCLASS_DIALOGS, dpi, "ComboSel.Wnd.cx", VarID_int, &dlg.Width);
    SetWndSetting(WNDCLASS_DIALOGS, dpi, "ComboSel.Wnd.cy", VarID_int, &dlg.Height);
    if (result != platform::IDOK)
        return false;
    // Reached after OK, so a cancel leaves the caller's vector untouched. Old contents are
    // dropped: three options with the second picked give false, true, false.
    chosen.assign(static_cast<size_t>(selector.nOptions()), false);
    for (int i = 0; i < selector.nOptions(); ++i)
        chosen[static_cast<size_t>(i)] = dlg.IsItemSelected(i);
    return true;
}
