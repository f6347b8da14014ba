#pragma once
// Preset lists and project settings as the water, attributes-map and normals
// panes read and write them.
#include <cstdint>
#include <functional>
#include <string>

#include "base/Log.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "ui/wizard/CWizardPane.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace panepresets
{
using ValueGetter = std::function<bool(const char* key, VarID type, void* pValue)>;

// Reads an item of the list when it is there with that type.
inline bool Get(const CVarList& list, const char* key, VarID type, void* pValue)
{
    return list.GetItemTypeA(key) == type && list.GetItemValueA(key, type, pValue);
}

// A project setting when a project is open and has it.
inline bool ProjectGet(const char* key, VarID type, void* pValue)
{
    CMapGroup* pGroup = MapGroupOrNull();
    return pGroup && pGroup->Settings().Exists(key) && pGroup->Settings().GetType(key) == type &&
           pGroup->Settings().Get(key, type, pValue);
}
} // namespace panepresets

namespace panepresets
{
// Typed reads that leave the value when the item is missing or of another
// type; bools are one byte in variables.
inline bool ReadBool(const ValueGetter& get, const char* key, bool& value)
{
    uint8_t b = 0;
    if (!get(key, VarID_bool, &b))
        return false;
    value = b != 0;
    return true;
}
inline bool ReadInt(const ValueGetter& get, const char* key, int& value)
{
    int32_t v = 0;
    if (!get(key, VarID_int, &v))
        return false;
    value = v;
    return true;
}
inline bool ReadString(const ValueGetter& get, const char* key, std::string& value)
{
    return get(key, VarID_string, &value);
}
// The getter of a list's items.
inline ValueGetter ListGetter(const CVarList& list)
{
    return [&list](const char* key, VarID type, void* pValue) { return Get(list, key, type, pValue); };
}
inline bool WriteBool(CVarList& list, const char* key, bool value)
{
    const uint8_t b = value ? 1 : 0;
    return list.SetItemValueA(key, VarID_bool, &b);
}
inline bool WriteInt(CVarList& list, const char* key, int value)
{
    const int32_t v = value;
    return list.SetItemValueA(key, VarID_int, &v);
}
} // namespace panepresets
