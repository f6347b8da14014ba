#pragma once
// Small helpers shared by the light-map and texture panes: their presets,
// the project maps they look at, and float edits.
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/panes/ResTiling.h"
#include "vars/VarTypes.h"

class CVarList;
class wxWindow;
struct HandOver;

// One item of a pane's preset: its name, its type and where the pane keeps
// its value.
struct PresetEntry
{
    const char* name;
    VarID type;
    void* value;
};
// The entries saved as the named preset, in order; false when the preset
// cannot be had (reported as "<paneClass>::SavePreset error:") or an entry
// cannot be added.
bool SavePresetEntries(CWizardPane& pane, const char* name, const char* paneClass,
                       const std::vector<PresetEntry>& entries);
// The entries the named preset has with their type; the others keep their
// values (a flag's entry points to a bool). False, quietly, when there is no
// such preset.
bool LoadPresetEntries(CWizardPane& pane, const char* name, const std::vector<PresetEntry>& entries);
// A pane whose preset is its list of entries: saving takes the window's
// values first, loading shows the preset's afterwards.
class CWizardPaneEntryPresets : public CWizardPane
{
  public:
    bool SavePreset(const char* name) override;
    bool LoadPreset(const char* name) override;

  protected:
    // The pane class's name reports a preset that cannot be saved.
    explicit CWizardPaneEntryPresets(const char* paneClass) : m_PaneClass(paneClass) {}
    virtual std::vector<PresetEntry> PresetEntries() = 0;

  private:
    const char* m_PaneClass;
};

// The entries of a resolution and tiling group (its ratio under ratioItem,
// "MosaicFlag" and "MosaicSize") followed by the pane's own.
std::vector<PresetEntry> TilingPresetEntries(const char* ratioItem, CResTilingFields& tiling,
                                             std::initializer_list<PresetEntry> own);
// Reads an item when present with that type.
bool ReadItem(const CVarList& list, const char* path, VarID type, void* pDst);
bool WriteItem(CVarList& list, const char* name, VarID type, const void* pValue);

// The project map exists, is ready and is not invalid.
bool ProjectMapUsable(const char* name);
// The project map exists, is initialised and is not invalid.
bool ProjectMapValid(const char* name);
// The project setting when present with that type.
bool ReadProjectSetting(const char* key, VarID type, void* pDst);

// Float edits: "%g" out; in, the leading number of the text (0 when none).
void SetDlgItemFloat(wxWindow* dlg, int id, float value);
float GetDlgItemFloat(const wxWindow* dlg, int id);

// The values earlier panes handed on, taken once per wizard run: on the
// pane's first showing (then marked "NoReload" in its flag list) the
// "AutoCalc" list when a project exists, else null.
CVarList* AutoCalcOnFirstShow(CWizardPane& pane);
// A hand-over into the pane's tiling fields.
void ApplyTilingHandOver(CResTilingFields& tiling, const HandOver& h, bool mosaicFlag, int tileSize, int ratio);

// The pane's values V with its tiling group's mosaic and ratio put in.
template <typename V>
V WithTiling(V v, const CResTilingFields& tiling)
{
    v.MosaicFlag = tiling.MosaicFlag;
    v.MosaicSize = tiling.TileSize;
    v.Ratio = tiling.Ratio;
    return v;
}
// On the pane's first show, what the earlier panes handed on, read by
// read(list, values) into the values v, applied to the tiling.
template <typename V, typename Read>
void TakeHandOverOnFirstShow(CWizardPane& pane, CResTilingFields& tiling, V v, Read read)
{
    if (CVarList* pAutoCalc = AutoCalcOnFirstShow(pane))
    {
        const auto h = read(*pAutoCalc, v);
        ApplyTilingHandOver(tiling, h, v.MosaicFlag, v.MosaicSize, v.Ratio);
    }
}
// The heightfield size of the tiling fields, from the project's design map
// (64 pixels a cell) when it is initialised; false otherwise.
bool TilingSizeFromDM(CResTilingFields& tiling);
