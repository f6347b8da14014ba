#pragma once
// The project settings: the list "Settings" that is saved with the project
// (the settings file "<base>.def.xml"), read by every calculation step, and
// the operation flags kept in it as the bool settings "Ops.<step>".
//
// Threads: no lock of its own. Calculation steps read and write settings
// while the user-interface thread may read them, as they always have.
//
// Reports name the project's own methods (CMapGroup::SetGroupSetting, ...),
// which is what the project offers to the rest of the program.
#include "vars/CVarList.h"

class CProjectSettings
{
public:
    CProjectSettings();
    CProjectSettings(const CProjectSettings&) = delete;
    CProjectSettings& operator=(const CProjectSettings&) = delete;

    // Creates the item and missing intermediate lists; a stored item of
    // another type is refused.
    bool Set(const char* key, VarID id, const void* pValue);
    // A missing setting gives false without a report and leaves the caller's
    // value (its default) untouched; another type id is reported.
    bool Get(const char* key, VarID id, void* pValue) const;
    // Null deletes every setting.
    bool Delete(const char* key);
    [[nodiscard]] bool Exists(const char* key) const;
    VarID GetType(const char* key) const;
    CVarList& List() { return *m_pSettings; }
    const CVarList& List() const { return *m_pSettings; }

    // Operation flags: the bool settings "Ops.<step>".
    [[nodiscard]] bool GetOpFlag(const char* step) const;
    void SetOpFlag(const char* step, bool value);
    void DelOpFlag(const char* step);
    // Clears the flags of every step that consumed the named step's result
    // and marks their maps invalid; the step's own flag stays.
    void DelOpsFollowing(const char* step);

private:
    CVar m_SettingsVar;
    CVarList* m_pSettings = nullptr;
};
