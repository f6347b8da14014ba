/*
 * Holds the project's settings as typed variables in one list and uses part of that list to
 * remember which calculation steps are done. Set and Get check the key first, then the stored type
 * against the requested type id, so a value is copied only between matching types. The flag
 * methods build the key "Ops.<step>" and work on the same list, where a deleted flag reads the
 * same as one that is false. DelOpsFollowing walks a fixed dependency table recursively, deleting
 * flags here and marking maps invalid through SetMapFlag.
 */
#include "project/model/CProjectSettings.h"

#include <string>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "vars/VarFactory.h"

namespace
{
// One step of the dependency table of DelOpsFollowing.
struct OpAction
{
    enum Kind
    {
        Clear,         // delete the flag, then clear what follows that step
        ClearFlagOnly, // delete the flag only
        Mark,          // mark the map invalid
    } kind;
    const char* name;
    const char* condition; // bool setting that must be true, or null
};

struct OpRow
{
    const char* step;
    // Six is the most a row can hold; count tells how many entries are in use, and the rest are
    // zero-filled and must not be read.
    OpAction actions[6];
    int count;
};

// Each name used with Clear needs a row of its own, because DelOpsFollowing looks it up again;
// that is why GenTX has an empty row, while GenAlpha, which has none, uses ClearFlagOnly. No chain
// of Clear entries may lead back to its start, or the recursion would not end. A changed GenTN,
// for example, clears GenLM and marks LM, and reaches GenTX and TX only when "TX.UseLM" is true.
const OpRow kOpRows[] = {
    {"GenDM", {{OpAction::Clear, "GenHF", nullptr}, {OpAction::Mark, "HF", nullptr}}, 2},
    {"GenHF",
     {{OpAction::Clear, "FloodSea", nullptr},
      {OpAction::Mark, "WM", nullptr},
      {OpAction::Clear, "GenTN", nullptr},
      {OpAction::Mark, "TN", nullptr},
      {OpAction::Mark, "SH", nullptr}},
     5},
    {"FloodSea", {{OpAction::Clear, "FloodLakes", nullptr}}, 1},
    {"FloodLakes",
     {{OpAction::Clear, "WaterTable", nullptr},
      {OpAction::Clear, "GenAM", nullptr},
      {OpAction::Mark, "AM", nullptr},
      {OpAction::Mark, "SH", "LM.UseWM"},
      {OpAction::Clear, "GenLM", "LM.UseWM"},
      {OpAction::Mark, "LM", "LM.UseWM"}},
     6},
    {"WaterTable", {{OpAction::Clear, "GenAM", nullptr}, {OpAction::Mark, "AM", nullptr}}, 2},
    {"GenAM",
     {{OpAction::Clear, "GenTX", nullptr}, {OpAction::Mark, "TX", nullptr}, {OpAction::ClearFlagOnly, "GenAlpha", nullptr}},
     3},
    {"GenTN", {{OpAction::Clear, "GenLM", nullptr}, {OpAction::Mark, "LM", nullptr}}, 2},
    {"GenLM", {{OpAction::Clear, "GenTX", "TX.UseLM"}, {OpAction::Mark, "TX", "TX.UseLM"}}, 2},
    {"GenTX", {}, 0},
};
} // namespace

CProjectSettings::CProjectSettings()
{
    if (m_SettingsVar.Create(VarID_varlist, "Settings"))
        m_pSettings = m_SettingsVar.GetList();
    if (!m_pSettings)
    {
        // Only when memory runs out; keep a usable object all the same.
        m_SettingsVar.Clear();
        m_SettingsVar.Create(VarID_varlist, "Settings");
        m_pSettings = m_SettingsVar.GetList();
    }
    // Calculations add to the project's settings (the water-body list, the
    // calculation records) while the window thread reads them: the lists take
    // the settings tree's lock.
    if (m_pSettings)
        m_pSettings->ShareTreeLock();
}

// --- Settings ------------------------------------------------------------------

bool CProjectSettings::Set(const char* key, VarID id, const void* pValue)
{
    if (!key)
        return ReportFailure("CMapGroup::SetGroupSetting", "NULL name argument");
    if (!*key)
        return ReportFailure("CMapGroup::SetGroupSetting", "zzero-length name argument");
    CVar* pVar = nullptr;
    // The type is checked again after the lookup, because SetValue below gets an untyped pointer
    // and relies on the variable matching id.
    if (!m_pSettings->GetOrCreateEx(id, key, &pVar) || !pVar || !pVar->IsType(id))
        return ReportFailure("CMapGroup::SetGroupSetting", "can neither get nor create setting variable");
    // VarID_void carries no value: the item's existence is the whole setting, and pValue is not
    // looked at. For other types a null pValue is a failure.
    if (id != VarID_void && (!pValue || !pVar->SetValue(pValue)))
        return ReportFailure("CMapGroup::SetGroupSetting", "data type cannot be copied");
    return true;
}

bool CProjectSettings::Get(const char* key, VarID id, void* pValue) const
{
    if (!key)
        return ReportFailure("CMapGroup::GetGroupSetting", "NULL name argument");
    if (!*key)
        return ReportFailure("CMapGroup::GetGroupSetting", "zero-length name argument");
    CVar* pVar = nullptr;
    // Silent on purpose of the callers here: GetOpFlag and DelOpsFollowing ask for settings that
    // may never have been set and rely on their own default.
    if (!m_pSettings->GetItemA(key, &pVar) || !pVar)
        return false;
    if (!pVar->IsType(id))
    {
        ReportError(FormatStr("CMapGroup::GetGroupSetting error:\r\n - incorrect data type ('%s' instead of '%s')",
                             VARFAC_TypeName(id).c_str(), VARFAC_TypeName(pVar->GetTypeID()).c_str()));
        return false;
    }
    // For a void setting, being present with the right type is already the answer, so pValue may
    // be null.
    if (id == VarID_void)
        return true;
    void* pData = nullptr;
    if (!pVar->GetData(&pData) || !pData)
        return ReportFailure("CMapGroup::GetGroupSetting", "data access error");
    if (!pValue || !pVar->GetValue(pValue))
        return ReportFailure("CMapGroup::GetGroupSetting", "cannot get value");
    return true;
}

bool CProjectSettings::Delete(const char* key)
{
    if (!key)
    {
        m_pSettings->DeleteAll();
        return true;
    }
    return m_pSettings->DeleteItemA(key);
}

bool CProjectSettings::Exists(const char* key) const
{
    return m_pSettings->ItemExistsA(key);
}

VarID CProjectSettings::GetType(const char* key) const
{
    if (!key)
    {
        ReportError("CMapGroup::GetSettingType error:\r\n - NULL name argument");
        return VarID_none;
    }
    if (!*key)
    {
        ReportError("CMapGroup::GetSettingType error:\r\n - zero-length name argument");
        return VarID_none;
    }
    return m_pSettings->GetItemTypeA(key);
}

// --- Operation flags ---------------------------------------------------------------

bool CProjectSettings::GetOpFlag(const char* step) const
{
    if (!step)
        return ReportFailure("CMapGroup::GetOpFlag", "NULL name argument");
    bool value = false; // an unset step is not done
    // The result of Get is not needed: on failure value keeps its false. An entry of another type
    // therefore also reads as not done, though Get reports it.
    Get(("Ops." + std::string(step)).c_str(), VarID_bool, &value);
    return value;
}

void CProjectSettings::SetOpFlag(const char* step, bool value)
{
    if (!step)
    {
        ReportError("CMapGroup::SetOpFlag error:\r\n - NULL name argument");
        return;
    }
    if (!Set(("Ops." + std::string(step)).c_str(), VarID_bool, &value))
        ReportError("CMapGroup::SetOpFlag error:\r\n - Cannot set flag");
}

void CProjectSettings::DelOpFlag(const char* step)
{
    if (!step)
    {
        ReportError("CMapGroup::DelOpFlag error:\r\n - NULL name argument");
        return;
    }
    const std::string key = "Ops." + std::string(step);
    // DelOpsFollowing deletes flags without knowing whether they were ever set, and may come to
    // the same step twice, so a missing flag is an ordinary case here.
    if (m_pSettings->ItemExistsA(key.c_str()))
        m_pSettings->DeleteItemA(key.c_str());
}

void CProjectSettings::DelOpsFollowing(const char* step)
{
    if (!step)
    {
        ReportError("CMapGroup::DelOpsFollowing error:\r\n - NULL name argument");
        return;
    }
    const OpRow* pRow = nullptr;
    for (const OpRow& row : kOpRows)
    {
        // The lookup ignores case, so "gentx" finds the GenTX row; the flags deleted below use the
        // spelling in the table.
        if (EqualNoCase(row.step, step))
        {
            pRow = &row;
            break;
        }
    }
    if (!pRow)
    {
        ReportError("CMapGroup::DelOpsFollowing error:\r\n - Unrecognised OpName");
        return;
    }
    // A step can be reached along several paths: from FloodLakes, GenAM comes up once through
    // WaterTable and once directly. The second visit only repeats deletions and marks that are
    // already made.
    for (int i = 0; i < pRow->count; ++i)
    {
        const OpAction& action = pRow->actions[i];
        if (action.condition)
        {
            bool condition = false; // an unset condition does not hold
            Get(action.condition, VarID_bool, &condition);
            // Skipping a conditional Clear skips everything behind it as well, since the recursion
            // starts from that entry.
            if (!condition)
                continue;
        }
        switch (action.kind)
        {
        case OpAction::Clear:
            DelOpFlag(action.name);
            // This goes on even if the flag was not set, so later steps are cleared although one
            // in between had no flag.
            DelOpsFollowing(action.name);
            break;
        case OpAction::ClearFlagOnly:
            DelOpFlag(action.name);
            break;
        case OpAction::Mark:
            (void)SetMapFlag(action.name, MAPFLAG_INVALID, true); // a missing map is skipped
            break;
        }
    }
}
