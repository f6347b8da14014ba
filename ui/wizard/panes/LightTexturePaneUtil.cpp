/*
 * Moves values between a pane's fields, its presets, the project and the hand-over list. Presets
 * go through lists of PresetEntry whose pointers lead into the pane's fields, so saving and
 * loading share one description. Typed reads leave the target alone when the stored type differs,
 * which lets defaults stand. AutoCalcOnFirstShow yields the hand-over list, and
 * ApplyTilingHandOver puts what was read from it into the tiling fields.
 */
#include "ui/wizard/panes/LightTexturePaneUtil.h"

#include <cstdint>
#include <cstdlib>

#include "base/Log.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/DialogBuilder.h"
#include "project/model/CMapGroup.h"
#include "base/TextUtils.h"
#include "project/calllist/COrvelBlock.h"
#include "project/model/CurrentProject.h"
#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/panes/LightTextureCommits.h"
#include "ui/wizard/panes/PaneSupport.h"
#include "ui/wizard/panes/ResTiling.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

bool SavePresetEntries(CWizardPane& pane, const char* name, const char* paneClass,
                       const std::vector<PresetEntry>& entries)
{
    CVarList* pPreset = wizpanes::PresetItem(pane, name, true, paneClass);
    if (!pPreset)
        return false;
    // Entries are written one by one with no rollback: when one fails, those before it have
    // already been added.
    for (const PresetEntry& entry : entries)
        if (!WriteItem(*pPreset, entry.name, entry.type, entry.value))
            return false;
    return true;
}

bool LoadPresetEntries(CWizardPane& pane, const char* name, const std::vector<PresetEntry>& entries)
{
    const CVarList* pPreset = wizpanes::PresetItem(pane, name, false, "");
    if (!pPreset)
        return false;
    for (const PresetEntry& entry : entries)
    {
        // A flag is one byte in a variable, any value but 0 meaning true.
        if (std::uint8_t flag = 0; entry.type == VarID_bool)
        {
            // The flag passes through a byte because the entry's target is a bool, which must not
            // receive a raw byte such as 2; here 2 becomes true.
            if (ReadItem(*pPreset, entry.name, VarID_bool, &flag))
                *static_cast<bool*>(entry.value) = flag != 0;
        }
        else
            ReadItem(*pPreset, entry.name, entry.type, entry.value);
    }
    return true;
}

bool CWizardPaneEntryPresets::SavePreset(const char* name)
{
    UpdateData(true);
    return SavePresetEntries(*this, name, m_PaneClass, PresetEntries());
}

bool CWizardPaneEntryPresets::LoadPreset(const char* name)
{
    if (!LoadPresetEntries(*this, name, PresetEntries()))
        return false;
    UpdateData(false);
    return true;
}

std::vector<PresetEntry> TilingPresetEntries(const char* ratioItem, CResTilingFields& tiling,
                                             std::initializer_list<PresetEntry> own)
{
    // The entries hold addresses inside tiling, so the list must not be used after those tiling
    // fields are gone.
    std::vector<PresetEntry> entries{{ratioItem, VarID_int, &tiling.Ratio},
                                     {"MosaicFlag", VarID_bool, &tiling.MosaicFlag},
                                     {"MosaicSize", VarID_int, &tiling.TileSize}};
    entries.insert(entries.end(), own);
    return entries;
}

bool ReadItem(const CVarList& list, const char* path, VarID type, void* pDst)
{
    const VarID id = type;
    return list.GetItemTypeA(path) == id && list.GetItemValueA(path, id, pDst);
}

bool WriteItem(CVarList& list, const char* name, VarID type, const void* pValue)
{
    return list.AddValue(type, name, pValue);
}

bool ProjectMapUsable(const char* name)
{
    CMapWrap* pMap = nullptr;
    return GetMap(name, &pMap) && pMap && pMap->GetMapFlag(MAPFLAG_READY) && !pMap->GetMapFlag(MAPFLAG_INVALID);
}

bool ProjectMapValid(const char* name)
{
    CMapWrap* pMap = nullptr;
    return GetMap(name, &pMap) && pMap && pMap->IsInitialised() && !pMap->GetMapFlag(MAPFLAG_INVALID);
}

bool ReadProjectSetting(const char* key, VarID type, void* pDst)
{
    CMapGroup* pGroup = nullptr;
    const VarID id = type;
    return GetMapGroup(&pGroup) && pGroup && pGroup->Settings().GetType(key) == id && pGroup->Settings().Get(key, id, pDst);
}

void SetDlgItemFloat(wxWindow* dlg, int id, float value)
{
    platform::gui::SetDlgItemText(dlg, id, FormatStr("%g", static_cast<double>(value)));
}

float GetDlgItemFloat(const wxWindow* dlg, int id)
{
    const std::string text = platform::gui::GetDlgItemText(dlg, id);
    // strtod stops at the first character that cannot belong to a number: "2.5m" gives 2.5, and an
    // empty field gives 0.
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

CVarList* AutoCalcOnFirstShow(CWizardPane& pane)
{
    COrvelBlock* pMain = nullptr;
    if (!pane.GetMainBlock(&pMain) || pMain->Locals().GetItemTypeA("AutoCalc") != VarID_varlist ||
        pane.FlagList.ItemExistsA("NoReload"))
        return nullptr;
    // The mark is set only once "AutoCalc" exists as a list, so an earlier show does not use up
    // the one reading. It is set before the project is looked up, so a show without a project
    // does.
    pane.FlagList.Create(VarID_void, "NoReload");
    CVarList* pAutoCalc = nullptr;
    return pane.GetAutoCalc(&pAutoCalc) && pAutoCalc && MapGroupOrNull() ? pAutoCalc : nullptr;
}

void ApplyTilingHandOver(CResTilingFields& tiling, const HandOver& h, bool mosaicFlag, int tileSize, int ratio)
{
    // An unknown size leaves the earlier size and its flag as they were; the mosaic and ratio
    // values are taken in either case.
    if (h.SizeKnown)
    {
        tiling.HFnx = h.nx;
        tiling.HFny = h.ny;
        tiling.HFSizeKnown = true;
    }
    tiling.MosaicFlag = mosaicFlag;
    tiling.TileSize = tileSize;
    tiling.Ratio = ratio;
    tiling.HiResFlag = tiling.Ratio > 1;
}

bool TilingSizeFromDM(CResTilingFields& tiling)
{
    CMapWrap* pDM = nullptr;
    if (!GetMap("DM", &pDM) || !pDM || !pDM->IsInitialised())
        return false;
    // A design map of 32 by 16 cells stands for a heightfield of 2048 by 1024 pixels.
    tiling.HFnx = pDM->GetWidth() * 64;
    tiling.HFny = pDM->GetHeight() * 64;
    tiling.HFSizeKnown = true;
    return true;
}
