#pragma once
// Small helpers shared by the main-road pane windows: sliders (the dialog
// tables have no slider kind), numbers in edits, preset items and the open
// project's settings.
#include <functional>
#include <initializer_list>
#include <string>
#include <variant>

#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/panes/PaneCommits.h"
#include "vars/CVarList.h"
#include "vars/VarTypes.h"

class CFileConfig;
class CVarList;
class wxSlider;
class wxWindow;

namespace wizpanes
{
// A horizontal slider at a dialog-unit rectangle of the host, with ticks.
wxSlider* MakeSlider(wxWindow* host, int id, int x, int y, int cx, int cy, int lo, int hi, int tickFreq);
wxSlider* SliderOf(const wxWindow* host, int id);
int SliderPos(const wxWindow* host, int id);
void SetSliderPos(wxWindow* host, int id, int pos);
void SetSliderRange(wxWindow* host, int id, int lo, int hi, int tickFreq);

// The arrows of the spin control of window id `id` step through onStep: the
// up arrow proposes a change of -1, as the Windows control does with its
// default range, and the down arrow +1; the spin's own position is not used.
void BindSpinSteps(wxWindow* host, int id, const std::function<void(int step)>& onStep);

// A control of a pane window and the value it shows: a check box (bool), an
// edit holding a whole number (int), a number (float) or a text.
struct ControlValue
{
    int id;
    std::variant<bool*, int*, float*, std::string*> value;
};
// With save the controls into their values, else the values into their
// controls, in the order given.
void ExchangeControls(wxWindow* host, std::initializer_list<ControlValue> controls, bool save);

// The options of a format record edited in the tree dialog over parent;
// nothing without a record or with a record that has no options.
void EditFormatOptions(wxWindow* parent, CFileConfig* pFormat);

// An edit's text as a number (like atof: leading number, 0 when none).
float EditFloat(const wxWindow* host, int id);
void SetEditFloat(wxWindow* host, int id, float value);
// Whether the whole text of an edit a person typed into is a number (a whole
// number); otherwise the box "Please enter a number." ("Please enter an
// integer.") and the focus goes to the edit, as the dialog data exchange does.
bool CheckEditFloat(wxWindow* host, int id);
bool CheckEditInt(wxWindow* host, int id);
// Edits made read-only or editable after creation.
void SetEditReadOnly(wxWindow* host, int id, bool readOnly);

// The preset item of that name in the pane's preset list, the one lookup of
// every pane. With create it is made when missing and emptied, and failures
// are reported under the pane class's name; without, a missing one (or a
// null name) answers null quietly.
CVarList* PresetItem(CWizardPane& pane, const char* name, bool create, const char* paneClass);

// The rows' values saved as the named preset, in the rows' order, after the
// pane took them from its window; the preset's list, or null when it cannot
// be had or a value cannot be added.
template <class Values, class Rows>
CVarList* SavePresetValues(CWizardPane& pane, const char* name, const char* paneClass, const Rows& rows,
                           const Values& values)
{
    pane.UpdateData(true);
    CVarList* list = PresetItem(pane, name, true, paneClass);
    bool ok = list != nullptr;
    ForEachValue(rows, values,
                 [&](const auto& row, VarID type, const auto& value)
                 { ok = ok && list->AddValue(type, row.preset, &value); });
    return ok ? list : nullptr;
}
// The values the named preset has, the others keeping theirs, shown in the
// pane's window unless the caller has more to read first. The preset's list,
// or null, quietly, when there is no such preset.
template <class Values, class Rows>
CVarList* LoadPresetValues(CWizardPane& pane, const char* name, const char* paneClass, const Rows& rows,
                           Values& values, bool show = true)
{
    CVarList* list = PresetItem(pane, name, false, paneClass);
    if (!list)
        return nullptr;
    ForEachValue(rows, values,
                 [list](const auto& row, VarID type, auto& value)
                 { list->GetItemValueA(row.preset, type, &value); });
    if (show)
        pane.UpdateData(false);
    return list;
}

// A project setting into value when the project has it; false otherwise.
bool ProjectSetting(const char* key, VarID type, void* value);
// The rows' project settings (their setting keys after prefix) that the
// project has.
template <class Values, class Rows>
void ProjectSettings(const Rows& rows, Values& values, const std::string& prefix = {})
{
    ForEachValue(rows, values,
                 [&prefix](const auto& row, VarID type, auto& value)
                 { ProjectSetting((prefix + row.setting).c_str(), type, &value); });
}
// The session's temporary folder.
std::string SessionTempDir();
} // namespace wizpanes

// A pane whose preset is the table of its values: Rows serve saving and
// loading; the pane class's name reports a preset that cannot be saved.
template <class V, const auto& Rows> class CWizardPaneTablePresets : public CWizardPane
{
  public:
    bool SavePreset(const char* name) override
    {
        return wizpanes::SavePresetValues(*this, name, m_PaneClass, Rows, Values) != nullptr;
    }
    bool LoadPreset(const char* name) override
    {
        return wizpanes::LoadPresetValues(*this, name, m_PaneClass, Rows, Values) != nullptr;
    }

    V Values;

  protected:
    explicit CWizardPaneTablePresets(const char* paneClass) : m_PaneClass(paneClass) {}

  private:
    const char* m_PaneClass;
};
