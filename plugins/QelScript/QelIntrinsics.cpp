// The intrinsics: built-in commands that act on the running script itself.
// Each gets the run id of its call as the hidden argument 0 and reaches the
// script's context through it.
#include <algorithm>
#include <string>

#include "CqCodeBlock.h"
#include "CqScript.h"
#include "QelBuiltins.h"
#include "QelScript.h"

using namespace QelBuiltin;

namespace
{
bool SetBool(qelVar rval, bool value)
{
    return rval && qvar_SetValueEx(rval, qVarID_bool, &value);
}

bool NewVar(qelVar rval, qelVar args)
{
    qelVar none = nullptr;
    if (!rval || !qvar_SetValueEx(rval, qVarID_hvar, &none))
        return Fail("new", "cannot set rvalue");
    CqScript* pScript = ContextOf(args, "new");
    if (!pScript)
        return false;
    int32_t type = 0;
    if (!ArgValue(args, 1, qVarID_varid, &type))
        return Fail("new", "cannot get var type");
    qelVar created = type != qVarID_none ? pScript->LocalVars.CreateItem(type, nullptr) : nullptr;
    if (!created)
    {
        pScript->ReportLineError("cannot create variable");
        return false;
    }
    pScript->NewVars.push_back(created);
    if (!qvar_SetValueEx(rval, qVarID_hvar, &created))
        return Fail("new", "cannot set rvalue (2)");
    return true;
}

// Only what 'new' made in this run may go: any other variable (the script's
// own, the caller's, a map, a setting) would leave its owner a dangling
// handle. The script's own hvar variables still name it after the delete,
// so its value is released at once but the emptied variable stays in the
// script's list until the run ends: a stale handle then finds a void
// variable, never freed memory.
bool DeleteVar(qelVar, qelVar args)
{
    CqScript* pScript = ContextOf(args, "delete");
    if (!pScript)
        return false;
    qelVar target = nullptr;
    if (!ArgValue(args, 1, qVarID_hvar, &target))
        return Fail("delete", "cannot get var handle");
    if (!target)
    {
        pScript->ReportLineError("invalid variable handle");
        return false;
    }
    auto& made = pScript->NewVars;
    const auto it = std::find(made.begin(), made.end(), target);
    if (it == made.end() || !qvar_ReInit(target, qVarID_void))
    {
        pScript->ReportLineError("cannot delete variable");
        return false;
    }
    made.erase(it);
    return true;
}

bool IsDef(qelVar rval, qelVar args)
{
    if (!SetBool(rval, false))
        return Fail("isdef", "cannot set rvalue");
    CqCodeBlock* pBlock = nullptr;
    if (!ContextOf(args, "isdef", &pBlock))
        return false;
    const char* name = ArgText(args, 1);
    if (!name)
        return Fail("isdef", "cannot get VarName arg");
    if (!SetBool(rval, pBlock->FindVar(name) != nullptr))
        return Fail("isdef", "cannot set rvalue (2)");
    return true;
}

bool GetLineNo(qelVar rval, qelVar args)
{
    CqScript* pScript = ContextOf(args, "GetLineNo");
    if (!pScript)
        return false;
    const int32_t line = pScript->CurrentLine;
    if (!rval || !qvar_SetValueEx(rval, qVarID_int, &line))
        return Fail("GetLineNo", "cannot set return value");
    return true;
}

// The script's working folder or file name into rval, empty on failure.
bool ContextText(qelVar rval, qelVar args, const char* tag, bool workingDir)
{
    if (!rval || !qvar_IsType(rval, qVarID_string))
        return Fail(tag, "cannot attach rval");
    qstr_SetText(rval, ""); // an empty text on a string cannot be refused
    CqScript* pScript = ContextOf(args, tag);
    if (!pScript)
        return false;
    return qstr_SetText(rval, (workingDir ? pScript->WorkingDir : pScript->FileName).c_str());
}

bool GetWorkingDir(qelVar rval, qelVar args)
{
    return ContextText(rval, args, "GetWorkingDir", true);
}

bool GetScriptFilename(qelVar rval, qelVar args)
{
    return ContextText(rval, args, "GetScriptFilename", false);
}

bool SetWorkingDir(qelVar rval, qelVar args)
{
    if (!SetBool(rval, false))
        return Fail("SetWorkingDir", "cannot set rvalue");
    CqScript* pScript = ContextOf(args, "SetWorkingDir");
    if (!pScript)
        return false;
    const char* path = ArgText(args, 1);
    if (!path)
        return Fail("SetWorkingDir", "cannot get arg string");
    pScript->WorkingDir = path;
    if (!SetBool(rval, true))
        return Fail("SetWorkingDir", "cannot set rvalue");
    return true;
}

bool Assert(qelVar, qelVar args)
{
    CqScript* pScript = ContextOf(args, "Assert");
    if (!pScript)
        return false;
    bool condition = false;
    if (!ArgValue(args, 1, qVarID_bool, &condition))
        return Fail("Assert", "cannot get condition");
    const char* message = ArgText(args, 2);
    if (!message)
        return Fail("Assert", "cannot get message");
    if (condition)
        return true;
    const std::string where = "Assertion failed on line " + std::to_string(pScript->CurrentLine);
    const std::string text = *message ? "\"" + std::string(message) + "\"\r\n\r\n" + where : where;
    constexpr uint32_t kErrorOk = 0x10; // error icon, OK button
    qapp_MessageBox(text.c_str(), kErrorOk);
    pScript->AbortFlag = true;
    return true;
}

bool Return(qelVar, qelVar args)
{
    CqScript* pScript = ContextOf(args, "Return");
    if (!pScript)
        return false;
    qelVar variant = Arg(args, 1);
    if (!variant)
        return Fail("Return", "cannot get rval variant");
    qelVar held = Held(variant);
    if (!held)
        return Fail("Return", "cannot get rval from variant");
    const int32_t type = qvar_GetTypeID(held);
    if (type == qVarID_none)
        return Fail("Return", "invalid rval type");
    if (pScript->ReturnValue.GetTypeID() != type && !pScript->ReturnValue.ReInit(type))
        return Fail("Return", "call to ReInit failed for script rval");
    if (type != qVarID_void && !pScript->ReturnValue.CopyValue(held))
        return Fail("Return", "call to CopyValue failed");
    pScript->AbortFlag = true;
    pScript->ReturnFlag = true;
    return true;
}

// --- RunScriptFile ---

// Scripts that run script files nest on this thread; a script that runs
// itself stops here long before the stack is at risk.
constexpr int kMaxScriptFileDepth = 32;
thread_local int t_ScriptFileDepth = 0;

class FileDepth
{
  public:
    FileDepth() { ++t_ScriptFileDepth; }
    ~FileDepth() { --t_ScriptFileDepth; }
    FileDepth(const FileDepth&) = delete;
    FileDepth& operator=(const FileDepth&) = delete;
    bool TooDeep() const { return t_ScriptFileDepth > kMaxScriptFileDepth; }
};

bool Exists(const std::string& path)
{
    return qfile_FileExists(path.c_str());
}

// A relative name is looked for in the working folder, beside the calling
// script, then among the resources' scripts; an absolute one is taken as it
// stands.
bool ResolveScriptPath(const CqScript& script, const std::string& name, std::string& path)
{
    if (QelScript::IsRootedPath(name))
    {
        path = name;
        return true;
    }
    if (!script.WorkingDir.empty() && Exists(script.WorkingDir + "/" + name))
    {
        path = script.WorkingDir + "/" + name;
        return true;
    }
    if (!script.FileName.empty())
    {
        CqStr dir;
        if (dir.GetHandle() && qfile_GetDir(script.FileName.c_str(), dir.GetHandle()) && dir.GetText())
            if (const std::string candidate = std::string(dir.GetText()) + "/" + name; Exists(candidate))
            {
                path = candidate;
                return true;
            }
    }
    CqStr resources;
    if (qapp_GetPath("M4TR.Resources", resources) && resources.GetText() && *resources.GetText())
        if (const std::string candidate = std::string(resources.GetText()) + "/Scripts/" + name;
            Exists(candidate))
        {
            path = candidate;
            return true;
        }
    return false;
}

bool RunScriptFile(qelVar rval, qelVar args)
{
    constexpr const char* tag = "ExtRunScriptFile";
    if (!SetBool(rval, false))
        return Fail(tag, "cannot set rval");
    if (!args)
        return Fail(tag, "cannot get arg list");
    CqScript* pScript = ContextOf(args, tag);
    if (!pScript)
        return false;
    const char* name = ArgText(args, 1);
    if (!name)
        return Fail(tag, "cannot get script filename");
    qelVar hReturn = nullptr;
    if (!ArgValue(args, 2, qVarID_varref, &hReturn))
        return Fail(tag, "cannot get return var handle");
    std::string path;
    if (!ResolveScriptPath(*pScript, name, path))
        return Fail(tag, "cannot resolve relative path");
    if (!Exists(path))
        return Fail(tag, "cannot find script file");
    std::string text;
    if (const char* reason = nullptr; !QelScript::ReadScriptFile(path, text, reason))
        return Fail(tag, "file not found");
    const FileDepth depth;
    if (depth.TooDeep())
        return Fail(tag, "script files run each other too deeply (at most " +
                             std::to_string(kMaxScriptFileDepth) + " levels)");
    // The nested script has a context of its own but works in the caller's
    // working folder.
    const bool ran = QelScript::RunWithFileInfo(hReturn, text, path.c_str(), pScript->WorkingDir.c_str());
    if (!SetBool(rval, ran))
        return Fail(tag, "cannot set rval (2)");
    return true;
}
} // namespace

QEL_BUILTIN(ExtNew, NewVar)
QEL_BUILTIN(ExtDel, DeleteVar)
QEL_BUILTIN(ExtIsDef, IsDef)
QEL_BUILTIN(ExtGetLineNo, GetLineNo)
QEL_BUILTIN(ExtGetWorkingDir, GetWorkingDir)
QEL_BUILTIN(ExtSetWorkingDir, SetWorkingDir)
QEL_BUILTIN(ExtGetScriptFilename, GetScriptFilename)
QEL_BUILTIN(ExtAssert, Assert)
QEL_BUILTIN(ExtReturn, Return)
QEL_BUILTIN(ExtLangRunScriptFile, RunScriptFile)
