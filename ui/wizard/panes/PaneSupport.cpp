/*
 * Moves values between a pane's controls, the variables behind them, its presets and the project's
 * settings. Controls are looked up by id on each call, so no window pointer or other state is kept
 * here. ExchangeControls copies in one direction per call and EditFloat turns unreadable text into
 * 0, so a pane that wants to refuse bad input calls CheckEditFloat before it saves. PresetItem
 * lies under the header's SavePresetValues and LoadPresetValues, its create flag choosing between
 * an emptied item and a plain lookup.
 */
#include "ui/wizard/panes/PaneSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "app/CM4TRApp.h"
#include "base/Log.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "ui/wizard/CWizardPane.h"
#include "vars/CVar.h"
#include "vars/CFileConfig.h"
#include "vars/CVarList.h"
#include "vars/dialogs/CVarListTree_dlg.h"

using namespace platform::gui;

namespace wizpanes
{
wxSlider* MakeSlider(wxWindow* host, int id, int x, int y, int cx, int cy, int lo, int hi, int tickFreq)
{
    int px = 0, py = 0, pcx = 0, pcy = 0;
    DlgRectToPixels(host, x, y, cx, cy, px, py, pcx, pcy);
    // The slider starts at lo. A hi below lo collapses the range to lo alone instead of handing
    // the control an inverted one.
    auto* slider = new wxSlider(host, DlgId(id), lo, lo, std::max(lo, hi), wxPoint(px, py), wxSize(pcx, pcy),
                                wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    slider->SetTickFreq(std::max(1, tickFreq));
    return slider;
}

wxSlider* SliderOf(const wxWindow* host, int id)
{
    return dynamic_cast<wxSlider*>(GetDlgItem(host, id));
}

int SliderPos(const wxWindow* host, int id)
{
    const wxSlider* s = SliderOf(host, id);
    // A missing slider, or a control of another kind under this id, reads as 0, which a caller
    // cannot tell from a real position 0.
    return s ? s->GetValue() : 0;
}

void SetSliderPos(wxWindow* host, int id, int pos)
{
    if (wxSlider* s = SliderOf(host, id))
        s->SetValue(pos); // the slider keeps it within its range
}

void SetSliderRange(wxWindow* host, int id, int lo, int hi, int tickFreq)
{
    if (wxSlider* s = SliderOf(host, id))
    {
        s->SetRange(lo, std::max(lo, hi));
        s->SetTickFreq(std::max(1, tickFreq));
    }
}

float EditFloat(const wxWindow* host, int id)
{
    return static_cast<float>(std::atof(GetDlgItemText(host, id).c_str()));
}

void SetEditFloat(wxWindow* host, int id, float value)
{
    char buf[64];
    // %g keeps six significant digits, so a trip through the edit can round: 1234567 is shown as
    // 1.23457e+06 and EditFloat reads back 1234570.
    std::snprintf(buf, sizeof(buf), "%g", static_cast<double>(value));
    SetDlgItemText(host, id, buf);
}

bool CheckEditFloat(wxWindow* host, int id)
{
    const std::string text = GetDlgItemText(host, id);
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // strtod skips blanks before the number but not after it, so trailing ones are stepped over
    // here: "12 " passes, "12x" does not.
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    // end equals begin when no number was found, as with an empty edit. isfinite turns down "inf",
    // "nan" and numbers too large for a double, which strtod accepts.
    if (end != begin && end && *end == '\0' && std::isfinite(value))
        return true;
    platform::MessageBox("Please enter a number.", platform::MB_OK | platform::MB_ICONWARNING);
    if (wxWindow* edit = GetDlgItem(host, id))
        edit->SetFocus();
    return false;
}

bool CheckEditInt(wxWindow* host, int id)
{
    int value = 0;
    // Only the verdict counts; the number goes into a local and is dropped.
    return ExchangeInt(host, id, value, true);
}

void SetEditReadOnly(wxWindow* host, int id, bool readOnly)
{
    if (auto* edit = dynamic_cast<wxTextCtrl*>(GetDlgItem(host, id)))
    {
        edit->SetEditable(!readOnly);
        edit->Refresh();
    }
}

void BindSpinSteps(wxWindow* host, int id, const std::function<void(int step)>& onStep)
{
    // Each handler holds its own copy of onStep, so the caller's function object may go away, but
    // whatever it captures by reference must live as long as the host's bindings.
    for (const int step : {-1, 1})
        host->Bind(
            step < 0 ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN,
            [onStep, step](wxSpinEvent& e)
            {
                // The veto keeps the spin's position where it is. Otherwise repeated clicks would
                // run it to an end of its range, and that arrow would stop stepping.
                e.Veto();
                onStep(step);
            },
            id);
}

void ExchangeControls(wxWindow* host, std::initializer_list<ControlValue> controls, bool save)
{
    for (const ControlValue& c : controls)
        std::visit(
            [host, save, id = c.id](auto* value)
            {
                using T = std::remove_pointer_t<decltype(value)>;
                // The branch is picked at compile time from the pointer's type, since calls such
                // as SetDlgItemInt would not compile for a string. A new type in ControlValue
                // needs its own branch, or it lands in the text case at the end.
                if constexpr (std::is_same_v<T, bool>)
                {
                    if (save)
                        *value = IsDlgButtonChecked(host, id);
                    else
                        CheckDlgButton(host, id, *value);
                }
                else if constexpr (std::is_same_v<T, int>)
                {
                    if (save)
                        *value = GetDlgItemInt(host, id);
                    else
                        SetDlgItemInt(host, id, *value);
                }
                else if constexpr (std::is_same_v<T, float>)
                {
                    if (save)
                        *value = EditFloat(host, id);
                    else
                        SetEditFloat(host, id, *value);
                }
                else if (save)
                    *value = GetDlgItemText(host, id);
                else
                    SetDlgItemText(host, id, *value);
            },
            c.value);
}

void EditFormatOptions(wxWindow* parent, CFileConfig* pFormat)
{
    CVarList* pOptions = nullptr;
    if (!pFormat || !pFormat->GetOptionList(&pOptions) || !pOptions || pOptions->nItems() == 0)
        return;
    CVarListTree_dlg dlg(parent);
    dlg.Caption = "Edit format options";
    if (dlg.AttachList(pOptions))
        dlg.DoModal();
}

CVarList* PresetItem(CWizardPane& pane, const char* name, bool create, const char* paneClass)
{
    CVarList* pPresets = nullptr;
    if (!pane.GetPresetList(&pPresets) || !pPresets)
    {
        if (create)
            ReportFailure(std::string(paneClass) + "::SavePreset", "cannot retrieve presets list");
        return nullptr;
    }
    CVar* pItem = nullptr;
    // A lookup changes nothing and logs nothing; an item that holds no list counts as missing too.
    if (!create)
        return name && pPresets->GetItemA(name, &pItem) && pItem ? pItem->GetList() : nullptr;
    if (!name || !pPresets->GetOrCreate(VarID_varlist, name, &pItem) || !pItem || !pItem->GetList())
    {
        ReportFailure(std::string(paneClass) + "::SavePreset", "can neither get nor create new preset");
        return nullptr;
    }
    // Items of an earlier save must go first, because SavePresetValues adds its rows with AddValue
    // and expects to start from an empty list.
    pItem->GetList()->DeleteAll();
    return pItem->GetList();
}

bool ProjectSetting(const char* key, VarID type, void* value)
{
    CMapGroup* pGroup = MapGroupOrNull();
    // Without an open project the answer is false and value is not touched. value must point to
    // storage of the kind that type names, as it is passed on untyped.
    return pGroup && pGroup->Settings().Get(key, type, value);
}

std::string SessionTempDir()
{
    std::string dir;
    theApp().GetTempDir(dir, true);
    return dir;
}
} // namespace wizpanes
