/*
 * Builds, reads and describes the finalisation pane's action records, and turns the finished list
 * into calls in the main block. Whether a type takes a parameter decides the shape of its record,
 * so adding, reading and describing all ask FinalisationTypeTakesParam and agree on what position
 * 2 holds. The records gather in a list the caller passes in; CommitFinalisationActions then
 * copies that list into a call's argument and adds a second call that runs it.
 */
#include "ui/wizard/panes/FinalisationActions.h"

#include <algorithm>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelFunc.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/RecordHelpers.h"
#include "vars/SettingsTree.h"
#include "vars/VarTypes.h"

namespace
{
const char* const kCommit = "CWizardPane_Finalisation::Commit error:\r\n - ";

bool Fail(const char* what)
{
    ReportError(std::string(kCommit) + what);
    return false;
}
} // namespace

const std::vector<std::string>& FinalisationActionTypes()
{
    static const std::vector<std::string> types = {"SaveProject",  "SaveProjectAs", "RunScript",  "RunScriptFile",
                                                   "RunGraphFile", "PlayWAV",       "SystemSleep"};
    return types;
}

bool FinalisationTypeTakesParam(const std::string& type)
{
    return type == "SaveProjectAs" || type == "RunScript" || type == "RunScriptFile" || type == "RunGraphFile" ||
           type == "PlayWAV";
}

bool AddFinalisationAction(CVarList& actions, const std::string& type, CVarList** ppRecord)
{
    CVarList* pRecord = nullptr;
    if (!actions.CreateData(VarID_varlist, nullptr, reinterpret_cast<void**>(&pRecord)) || !pRecord)
        return false;
    const uint32_t flags = 0;
    const std::string empty;
    // Records are read back by position, so the order of these calls fixes the layout: type at 0,
    // flags at 1, and the parameter at 2 only for types that take one.
    if (!pRecord->AddValue(VarID_string, "Type", &type) || !pRecord->AddValue(VarID_uint, "Flags", &flags) ||
        (FinalisationTypeTakesParam(type) && !pRecord->AddValue(VarID_string, nullptr, &empty)))
    {
        // The half-built record was appended last, so removing the last item leaves the list as it
        // was before the call.
        actions.DeleteItemI(actions.nItems() - 1);
        return false;
    }
    if (ppRecord)
        *ppRecord = pRecord;
    return true;
}

bool ReadFinalisationAction(const CVarList& record, std::string& type, std::string& param)
{
    // Cleared before anything can return, so a type without a parameter never leaves the caller's
    // earlier text in param.
    param.clear();
    if (record.GetItemTypeI(0) != VarID_string || !record.GetItemValueI(0, VarID_string, &type))
        return false;
    if (!FinalisationTypeTakesParam(type))
        return true;
    return record.GetItemTypeI(2) == VarID_string && record.GetItemValueI(2, VarID_string, &param);
}

bool SetFinalisationParam(CVarList& record, const std::string& param)
{
    // "SaveProject" and "SystemSleep" records end after the flags, so the check on position 2
    // refuses them instead of adding an item.
    return record.GetItemTypeI(1) == VarID_uint && record.GetItemTypeI(2) == VarID_string &&
           record.SetItemValueI(2, VarID_string, &param);
}

bool FinalisationSettingsText(const CVarList& record, std::string& text)
{
    std::string type, param;
    if (!ReadFinalisationAction(record, type, param))
        return false;
    text.clear();
    if (!FinalisationTypeTakesParam(type))
        return true;
    if (param.empty())
    {
        text = "[ not set ]";
        return true;
    }
    // Only "RunScript" holds script text, which may span lines; the other parameters are shown
    // whole.
    if (type != "RunScript")
    {
        text = param;
        return true;
    }
    const size_t lf = param.find('\n');
    if (lf == std::string::npos)
    {
        text = param;
        return true;
    }
    // "  a = 1;\r\nb = 2;" becomes "a = 1;...": cut at the line feed, carriage return dropped,
    // leading spaces removed. A first line of spaces alone leaves just "...".
    std::string first = param.substr(0, lf);
    first.erase(std::remove(first.begin(), first.end(), '\r'), first.end());
    first.erase(0, first.find_first_not_of(' ') == std::string::npos ? first.size() : first.find_first_not_of(' '));
    text = first + "...";
    return true;
}

FinalisationButtons FinalisationButtonStates(int row, int n, const std::string& selectedType)
{
    FinalisationButtons b;
    if (row < 0)
    {
        b.EditText = "New";
        b.Edit = true;
        return b;
    }
    if (row < n)
    {
        b.EditText = "Edit";
        b.Edit = selectedType != "SystemSleep" && selectedType != "SaveProject";
        b.Delete = true;
    }
    else
    {
        b.EditText = "New";
        b.Edit = true;
    }
    // The "<< New >>" row cannot move, and no action can move past it. With n = 3, row 0 can only
    // go down, row 2 only up, and row 3 neither way.
    b.Up = row > 0 && row != n;
    b.Down = row < n - 1;
    return b;
}

std::string StoredResourceFile(const std::string& chosen, const std::string& folder)
{
    return StripDirPrefix(chosen, folder);
}

std::string InitialResourceFile(const std::string& stored, const std::string& folder)
{
    if (stored.empty() || IsAbsolutePath(stored))
        return stored;
    return RECORD_JoinPath(folder, stored);
}

std::string FinalisationResourceFolder(const char* kind)
{
    std::string resources;
    VarID type = VarID_none;
    if (!GetPathSetting("M4TR.Resources", resources, type) || resources.empty())
        return {};
    return RECORD_JoinPath(resources, kind);
}

bool CommitFinalisationActions(COrvelBlock& main, const CVarList& actions)
{
    if (actions.nItems() == 0)
        return true;
    COrvelFunc* pAdd = nullptr;
    if (!main.AddFuncCall("Project.proj_AddFinalisationList", &pAdd) || !pAdd)
        return Fail("cannot create 'AddFinalisationList' function");
    CVar* pArg = nullptr;
    if (!pAdd->Args().GetOrCreate(VarID_varlist, "OpList", &pArg) || !pArg || !pArg->GetList())
        return Fail("cannot create list");
    if (!pArg->GetList()->CopyList(&actions))
        return Fail("cannot copy list");
    // Added after the list call, so the list is in place before the run call is reached.
    if (!main.AddFuncCall("Project.proj_RunFinalisationList"))
        return Fail("cannot create 'RunFinalisationList' function");
    return true;
}
