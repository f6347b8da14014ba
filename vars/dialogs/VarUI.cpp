/*
 * Edits one variable in the dialog that suits its type. VarUI_EditVar picks the editor: plain
 * values go through a text box, vectors and lists through the tree dialog, other types through
 * selectors or editors of their own. Text, colour, vector and map type editors read the value into
 * a local, and write it back only after the user confirms; selectors and objects are edited in
 * place through the data pointer. The tree dialog calls back in here for its items, so dialogs can
 * nest.
 */
#include "vars/dialogs/VarUI.h"

#include <cstdio>
#include <string>
#include <wx/colordlg.h>
#include <wx/wx.h>

#include "app/AppShell.h"
#include "app/CMaterial.h"
#include "app/dialogs/CTextEdit_dlg.h"
#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/ValueTypes.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "vars/CComboSelector.h"
#include "vars/CFileSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/VarFactory.h"
#include "vars/dialogs/CVarListTree_dlg.h"
#include "vars/dialogs/FileSelectorDlg.h"

namespace
{
bool HasCaption(const char* caption)
{
    return caption && *caption;
}

// A flag counts as set unless a boolean item says otherwise: no options, no such item or one of
// another type all give true.
bool OptionFlag(CVarList* pOptions, const char* name)
{
    uint8_t value = 1;
    if (pOptions && pOptions->GetItemTypeA(name) == VarID_bool)
        pOptions->GetItemValueA(name, VarID_bool, &value);
    return value != 0;
}

// Covers the same types that VarUI_EditVar sends to EditAsText; a type added there needs a prompt
// here, or its caption is null when the caller gives none.
const char* DefaultPrompt(VarID id)
{
    switch (id)
    {
    case VarID_bool: return "Enter boolean value (0 or 1)";
    case VarID_char: return "Enter character (or #ASCII)";
    case VarID_byte: return "Enter value (0...255)";
    case VarID_sbyte: return "Enter value (-128...127)";
    case VarID_short: return "Enter value (-32768...32768)";
    case VarID_ushort: return "Enter value (0...65535)";
    case VarID_int: return "Enter integer value";
    case VarID_uint: return "Enter positive integer value";
    case VarID_int64: return "Enter 64-bit integer value";
    case VarID_float: return "Enter floating-point value";
    case VarID_double: return "Enter double-precision float value";
    case VarID_string: return "Enter string value";
    default: return nullptr;
    }
}

// Booleans are shown as a number and strings are taken raw, while the rest go through the
// factory's formatting and, on the way back, its parser.
bool EditAsText(CVar* pVar, const char* caption, CVarList* pOptions)
{
    const VarID id = pVar->GetTypeID();
    std::string text;
    if (id == VarID_bool)
    {
        uint8_t value = 0;
        if (!pVar->GetValue(&value))
            return false;
        text = std::to_string(value);
    }
    else if (id == VarID_string)
    {
        if (!pVar->GetValue(&text))
            return false;
    }
    else if (!VARFAC_FormatDataStr(pVar, text, true))
        return false;

    CTextEdit_dlg dlg(nullptr);
    dlg.Caption = HasCaption(caption) ? caption : DefaultPrompt(id);
    dlg.Text = text;
    if (id == VarID_string)
    {
        dlg.Resizable = OptionFlag(pOptions, "AllowResize");
        dlg.Multiline = OptionFlag(pOptions, "Multiline");
        // Without options both flags are true and the box is large; options that turn Multiline
        // off keep the dialog's default size.
        if (dlg.Multiline || !pOptions)
        {
            dlg.WndCx = 350;
            dlg.WndCy = 200;
        }
    }
    if (dlg.DoModal() != platform::IDOK)
        return false;

    if (id == VarID_bool)
    {
        // Any number but 0 is stored as 1, so "5" gives 1.
        const uint8_t value = platform::gui::ParseLeadingInt(dlg.Text) != 0 ? 1 : 0;
        return pVar->SetValue(&value);
    }
    if (id == VarID_string)
        return pVar->SetValue(&dlg.Text);
    // Text the parser rejects makes the edit return false, just as cancelling does.
    return VARFAC_StrToData(pVar, dlg.Text.c_str());
}

bool EditColour(CVar* pVar)
{
    colour value{};
    // The current colour is needed as the dialog's starting point, so a failed read ends the edit
    // before anything is shown.
    if (!pVar->GetValue(&value))
        return false;
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(wxColour(value.r, value.g, value.b));
    wxColourDialog dlg(nullptr, &data);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    const wxColour chosen = dlg.GetColourData().GetColour();
    value.FromRGB(chosen.Red(), chosen.Green(), chosen.Blue());
    return pVar->SetValue(&value);
}

std::string EditTitle(const CVar& var, const char* caption)
{
    return HasCaption(caption) ? std::string(caption) : "Edit '" + var.GetName() + "'";
}

// The three components go through a temporary list "x", "y", "z".
template <typename Vec, typename Comp> bool EditVector(CVar* pVar, VarID compId, const char* caption)
{
    // Comp must be the C++ type that compId stands for, because the list reads and writes the
    // components through plain pointers.
    Vec v{};
    if (!pVar->GetValue(&v))
        return false;
    // Declared before dlg and so destroyed after it: the dialog's destructor still works on the
    // attached list.
    CVarList list;
    if (!list.AddValue(compId, "x", &v.x) || !list.AddValue(compId, "y", &v.y) || !list.AddValue(compId, "z", &v.z))
        return false;
    CVarListTree_dlg dlg(nullptr);
    dlg.Caption = EditTitle(*pVar, caption);
    if (!dlg.AttachList(&list) || dlg.DoModal() != platform::IDOK)
        return false;
    Comp x{}, y{}, z{};
    // Read back by name, since the user can delete items in the tree. A read that fails leaves the
    // vector as it was, because v is stored only after all three.
    if (!list.GetItemValueA("x", compId, &x) || !list.GetItemValueA("y", compId, &y) ||
        !list.GetItemValueA("z", compId, &z))
        return false;
    v.x = x;
    v.y = y;
    v.z = z;
    return pVar->SetValue(&v);
}

// The dialog writes into the variable's own list on OK, so nothing is stored here. Sub-lists start
// closed.
bool EditList(CVar* pVar, const char* caption)
{
    CVarListTree_dlg dlg(nullptr);
    dlg.Caption = EditTitle(*pVar, caption);
    dlg.ExpandLists = false;
    return dlg.AttachList(pVar->GetList()) && dlg.DoModal() == platform::IDOK;
}

// The code travels as a name: its long name preselects the entry, and the chosen text is turned
// back into a code. The entries below must therefore be names that GetMapTypeFromName knows.
bool EditMapType(CVar* pVar, const char* caption)
{
    int32_t code = 0;
    if (!pVar->GetValue(&code))
        return false;
    std::string longName;
    GetMapTypeName(code, true, longName);
    CComboSelector selector;
    if (!selector.InitCS("BYTE|WORD|RGB|RGBA|DWORD|Heightfield|Design map|Terrain normals|Attributes map|Water "
                         "map|Auxiliary water map",
                         nullptr, HasCaption(caption) ? caption : "Select map type", 0))
        return false;
    // A code without a long name leaves the selector at its initial choice.
    if (!longName.empty())
        selector.SetCurSelA(longName.c_str());
    if (!selector.DoDialog())
        return false;
    std::string chosen;
    selector.GetCurSelA(chosen);
    code = GetMapTypeFromName(chosen);
    // 0 stands for a name that was not recognised, and the variable keeps its old value.
    if (code == 0)
        return ReportFailure("VarUI_EditVar", "unrecognised map name '" + chosen + "' for VTID_MapTypeID");
    if (!pVar->SetValue2(VarID_mapid, &code))
        return ReportFailure("VarUI_EditVar", "cannot set var value for VTID_MapTypeID");
    return true;
}

// Tells the user and returns false, so that the switch can return it directly as "not changed".
bool NotEditable(const CVar& var)
{
    std::string typeName;
    if (VARFAC_GetTypeName(var.GetTypeID(), typeName, false) && !typeName.empty())
        ShowNotification("The variable type '" + typeName + "' cannot be edited manually.",
                         platform::MB_ICONINFORMATION);
    else
        ShowNotification("This variable type cannot be edited manually (code = " + std::to_string(var.GetTypeID()) +
                             ").",
                         platform::MB_ICONINFORMATION);
    return false;
}
} // namespace

bool VarUI_EditVar(CVar* pVar, const char* caption, CVarList* pOptions)
{
    // Checked once for all types, as several cases below dereference the data pointer without a
    // test of their own.
    if (!pVar || !pVar->GetDataPtr())
        return false;
    const VarID id = pVar->GetTypeID();
    switch (id)
    {
    case VarID_bool:
    case VarID_char:
    case VarID_byte:
    case VarID_sbyte:
    case VarID_short:
    case VarID_ushort:
    case VarID_int:
    case VarID_uint:
    case VarID_int64:
    case VarID_float:
    case VarID_double:
    case VarID_string: return EditAsText(pVar, caption, pOptions);
    case VarID_colour: return EditColour(pVar);
    // In these four cases the component type and its VarID must agree, for instance float with
    // VarID_float.
    case VarID_vector3f: return EditVector<vector3f, float>(pVar, VarID_float, caption);
    case VarID_vector3c: return EditVector<vector3c, int8_t>(pVar, VarID_sbyte, caption);
    case VarID_vector3i: return EditVector<vector3i, int32_t>(pVar, VarID_int, caption);
    case VarID_vector3d: return EditVector<vector3d, double>(pVar, VarID_double, caption);
    case VarID_varlist: return EditList(pVar, caption);
    case VarID_mapid: return EditMapType(pVar, caption);
    case VarID_filesel: return FileSelector_DoDialog(*static_cast<CFileSelector*>(pVar->GetDataPtr()), caption);
    // The folder browser takes no title, so the caption has no effect here.
    case VarID_dirsel: return DirSelector_DoDialog(*static_cast<CDirSelector*>(pVar->GetDataPtr()));
    case VarID_combosel:
    {
        auto* pSelector = static_cast<CComboSelector*>(pVar->GetDataPtr());
        // Without a caption the selector keeps the title it has.
        if (HasCaption(caption))
            pSelector->SetTitle(caption);
        return pSelector->DoDialog();
    }
    case VarID_material: return static_cast<CMaterial*>(pVar->GetDataPtr())->EditUI();
    case VarID_climate: return AppShell().EditClimate(*static_cast<CClimate*>(pVar->GetDataPtr()));
    case VarID_landtype: return AppShell().EditLandType(*static_cast<CLandType*>(pVar->GetDataPtr()));
    default: return NotEditable(*pVar);
    }
}
