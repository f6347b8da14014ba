/*
 * Reads and writes texts that the settings tree holds per language. GetLanguage finds the current
 * language, StringPath builds the dotted path from it, such as Strings.en-au.Title, and GetString
 * or SetString works on the variable found there. Without a language both fail.
 */
#include "app/CM4TRApp.h"
#include "base/Log.h"
#include "vars/CComboSelector.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

bool GetLanguage(std::string& out)
{
    CVar* var = nullptr;
    if (!SettingsTree().GetOrCreateEx(VarID_combosel, "Local.Language", &var) || !var)
        return ReportFailure("CM4TRApp::GetString", "can neither get nor create local language setting");
    void* data = nullptr;
    if (!var->GetData2(VarID_combosel, &data))
        return ReportFailure("CM4TRApp::GetString", "can not retrieve local language data");
    auto* sel = static_cast<CComboSelector*>(data);
    // A selector without options gets en-au, so that the selection read below has something to
    // return.
    if (sel->nOptions() == 0)
        sel->InitCS("en-au", "en-au", nullptr, 0);
    if (!sel->GetCurSelA(out))
        out.clear();
    return true;
}

namespace
{
// The settings path of a string in the current language; false (reported
// for the caller) without a language.
bool StringPath(const char* caller, const char* name, std::string& path)
{
    std::string lang;
    if (!GetLanguage(lang))
        return ReportFailure(caller, "local language not defined");
    path = "Strings." + lang + "." + name;
    return true;
}
} // namespace

bool GetString(const char* name, std::string& text, bool create)
{
    std::string path;
    if (!name || !StringPath("CM4TRApp::GetString", name, path))
        return false;
    CVarList& root = SettingsTree();
    CVar* var = nullptr;
    if (root.GetItemA(path.c_str(), &var) && var && var->IsType(VarID_string))
        return var->GetValue(&text);
    // From here on text is an input: the caller's value becomes the content of the new string and
    // is handed back unchanged.
    if (!create)
        return false;
    if (!root.GetOrCreateEx(VarID_string, path.c_str(), &var) || !var || !var->SetValue(&text))
        return ReportFailure("CM4TRApp::GetString", "can neither get nor create string");
    return true;
}

bool SetString(const char* name, const char* text)
{
    std::string path;
    if (!name || !StringPath("CM4TRApp::SetString", name, path))
        return false;
    CVarList& root = SettingsTree();
    if (!text)
    {
        // Null text deletes the string, and one that does not exist counts as success. An empty
        // text is not null and is stored.
        if (root.ItemExistsA(path.c_str()))
            root.DeleteItemA(path.c_str());
        return true;
    }
    const std::string value = text;
    if (!root.SetItemValueA(path.c_str(), VarID_string, &value))
        return ReportFailure("CM4TRApp::SetString", "cannot set string");
    return true;
}
