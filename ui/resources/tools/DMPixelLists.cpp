/*
 * Fills and reads the choice lists for a design-map pixel's climate and special feature. A list
 * position doubles as the stored number, so entries must keep their order. The chosen type decides
 * which parameter entries are offered, so the parameter list has to be refilled after
 * TakeSpecialType accepts a new type.
 */
#include "ui/resources/tools/DMPixelLists.h"

#include <wx/choice.h>

#include "app/CClimate.h"
#include "app/ResourceLists.h"
#include "app/dialogs/StdFont.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/resources/tools/MapToolRules.h"

namespace dmlists
{
namespace
{
// Selects the entry when the list has it.
void SelectIfListed(wxChoice& list, int entry)
{
    if (entry >= 0 && entry < static_cast<int>(list.GetCount()))
        list.SetSelection(entry);
}
} // namespace

void AppendClimateNames(wxChoice& list)
{
    for (int i = 0; i < GetClimateCount(); ++i)
    {
        CClimate* climate = nullptr;
        // An unreadable climate still gets a row, or later climates would move off their index.
        list.Append(GetClimate(i, &climate) && climate ? wxString::FromUTF8(climate->Name) : wxString("?"));
    }
}

void FillSpecialTypes(wxChoice& types, int type)
{
    // Appends without clearing, so the list must arrive empty.
    for (const std::string& name : DMSpecialTypeNames())
        types.Append(wxString::FromUTF8(name));
    SelectIfListed(types, type);
}

void FillSpecialParams(wxChoice& list, int type, int& param)
{
    const std::vector<std::string> entries = DMSpecialParamEntries(type, OverlayNames());
    list.Clear();
    for (const std::string& e : entries)
        list.Append(wxString::FromUTF8(e));
    int fitted = param;
    // If nothing fits, param keeps its value and no entry is selected.
    if (FitDMSpecialParam(type, static_cast<int>(entries.size()), fitted))
    {
        param = fitted;
        list.SetSelection(fitted);
    }
}

bool TakeSpecialType(wxChoice& types, int& type)
{
    const int chosen = types.GetSelection();
    if (!SpecialTypeAvailable(chosen))
    {
        // Puts the list back to the type still in force.
        SelectIfListed(types, type);
        return false;
    }
    type = chosen;
    return true;
}

void SetListFonts(wxWindow& dlg)
{
    wxFont font;
    if (!GetStdWxFont("StdFont", font))
        return;
    for (int id : {DMPixelControls::IDC_CLIMATE, DMPixelControls::IDC_SPECIAL_TYPE,
                   DMPixelControls::IDC_SPECIAL_PARAM})
        if (auto* c = platform::gui::GetDlgItemAs<wxChoice>(&dlg, id))
            c->SetFont(font);
}
} // namespace dmlists
