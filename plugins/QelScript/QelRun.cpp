// The runners: a script text or file through a fresh context, parse,
// compile and execute, and its result into the caller's variable.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "CqCodeBlock.h"
#include "CqScript.h"
#include "QelScript.h"

namespace QelScript
{
namespace
{
// Takes a script from text or file to a value in the caller's variable. The outer runners only
// prepare options and end in RunScript3, which settles the text, file name and working folder;
// RunInContext then parses, creates the main block, compiles and executes, each step needing the
// one before. The CqScript context and the block tree are locals of one run, so the result must be
// checked for references into them and handed over before they go. TestCompile follows the same
// path but stops before Execute.
constexpr const char* kRun3 = "QelScript::RunScript3";

bool Report(const char* caller, const char* reason)
{
    return qelReportFailure(caller, reason);
}

// Scripts are text a person writes; anything larger is no script.
constexpr std::uintmax_t kMaxScriptBytes = 64u << 20;

// Reads a script file as text: CR LF line ends become LF. A device, pipe or
// folder would be read without end, so only a regular file of a script's
// size is read; reason says why another is not.
bool ReadTextFile(const std::string& path, std::string& text, const char*& reason)
{
    std::error_code ec;
    reason = "cannot open file for reading";
    if (!std::filesystem::is_regular_file(path, ec))
    {
        reason = "not a regular file";
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // 64u << 20 is 67,108,864 bytes: a file of just that size is read, one byte more is refused.
    if (ec || size > kMaxScriptBytes)
    {
        reason = "file is too large for a script";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.clear();
    text.reserve(raw.size());
    // Drops a CR only when an LF follows: CR CR LF becomes CR LF, and a lone CR or one at the very
    // end stays.
    for (size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            text += raw[i];
    return true;
}

// A string item of the options list, when present.
bool OptionText(qelVar hOptions, const char* name, std::string& text)
{
    qelVar item = hOptions ? qlist_GetItemA(hOptions, name) : nullptr;
    // An item of another type counts as absent, and text keeps its old value, so one string can
    // serve several lookups.
    const char* value = item && qvar_IsType(item, qVarID_string) ? qstr_GetText(item) : nullptr;
    if (!value)
        return false;
    text = value;
    return true;
}

bool IsReference(int32_t type)
{
    return type == qVarID_hvar || type == qVarID_varref;
}

// Calls visit for every variable in hRoot's tree, hRoot first, walking lists
// and the values variants hold but not the variables a reference names; stops
// and answers true when visit does.
template <typename Visit> bool AnyInTree(qelVar hRoot, Visit visit)
{
    // An explicit stack instead of recursion, so a deeply nested value cannot exhaust the call
    // stack. It takes from the back, which is why list items are pushed last to first: items 0, 1,
    // 2 go in as 2, 1, 0 and are visited as 0, 1, 2.
    std::vector<qelVar> pending{hRoot};
    while (!pending.empty())
    {
        qelVar hVar = pending.back();
        pending.pop_back();
        if (!hVar)
            continue;
        if (visit(hVar))
            return true;
        const int32_t type = qvar_GetTypeID(hVar);
        if (type == qVarID_variant)
            pending.push_back(static_cast<qelVar>(qvar_GetDataPtr(hVar)));
        else if (type == qVarID_varlist)
            for (int i = qlist_nItems(hVar) - 1; i >= 0; --i)
                pending.push_back(qlist_GetItemI(hVar, i));
    }
    return false;
}

// The script's own variables go with the run: a result that refers to one
// of them would hand its caller a dangling reference. Answers the name of
// the first one the result refers to, or false.
bool RefersToOwnVariable(qelVar hResult, CqCodeBlock& main, CqScript& script, std::string& name)
{
    // Works in two passes: first collect the variables the result refers to, then look for one of
    // them among the run's own variables.
    std::vector<qelVar> targets;
    AnyInTree(hResult, [&](qelVar hVar) {
        qelVar hTarget = nullptr;
        const int32_t type = qvar_GetTypeID(hVar);
        if (IsReference(type) && qvar_GetValueEx(hVar, type, &hTarget) && hTarget)
            targets.push_back(hTarget);
        return false;
    });
    if (targets.empty())
        return false;
    const auto isTarget = [&](qelVar hVar)
    {
        // Compares handles, not values or names, so a reference to an item deep inside one of the
        // script's lists is found too.
        if (std::find(targets.begin(), targets.end(), hVar) == targets.end())
            return false;
        const char* text = qvar_GetName(hVar);
        name = text ? text : "";
        return true;
    };
    // The variables that 'new' made go with the run too; they have no name.
    return AnyInTree(main.GetHandle(), isTarget) || AnyInTree(script.LocalVars.GetHandle(), isTarget);
}

bool RunInContext(CqScript& script, qelVar hRval, const std::string& text)
{
    // A script that runs a script nests as its blocks do.
    const NestingLevel level;
    // level counts this run until the function returns, so a script that keeps running itself ends
    // here with an error rather than a stack overflow.
    if (level.TooDeep())
        return Report(kRun3, "scripts run each other too deeply");
    CqStr textVar;
    if (!textVar.SetText(text.c_str()))
        return Report(kRun3, "cannot set script value");
    if (!ParseScriptLines(textVar.GetHandle(), &script))
    {
        qelWriteToLog("QelScript::RunScript3 error:\r\n - script parsing failed");
        return false;
    }
    // main is a local here while script belongs to the caller, so the tree goes first and the
    // context it was created with outlives it.
    CqCodeBlock main;
    if (!CqCodeBlock::CreateMain(main, &script))
        return Report(kRun3, "call to CreateMain failed");
    if (!CompileScript(main))
    {
        qelWriteToLog("QelScript::RunScript3 error:\r\n - call to CompileScript failed");
        return false;
    }
    if (!main.Execute())
    {
        qelWriteToLog("QelScript::RunScript3 error:\r\n - call to CqCodeBlock::Execute failed");
        return false;
    }
    // A script that returned has its value in ReturnValue already. Otherwise the main block's own
    // value is taken over into it, so the steps below handle both cases alike.
    qelVar hResult = script.ReturnValue.GetHandle();
    if (!script.ReturnFlag)
    {
        if (!main.GetRval())
            return Report(kRun3, "cannot get code block rval");
        if (!QsTakeValue(hResult, main.GetRval()))
            return Report(kRun3, "call to CopyValue failed");
    }
    // Must come after the value is settled and before it reaches hRval: main and script are still
    // alive to be searched, and a refusal leaves the caller's variable unwritten by this function.
    if (std::string name; RefersToOwnVariable(hResult, main, script, name))
    {
        script.ReportLineError(name.empty()
                                   ? std::string("Cannot return a reference to a variable made by 'new': it "
                                                 "ends with the run.")
                                   : "Cannot return a reference to the script's own variable '" + name +
                                         "': it ends with the run.");
        return false;
    }
    if (hRval && !QsTakeValue(hRval, hResult))
        return Report(kRun3, "call to CopyValue failed (2)");
    return true;
}
} // namespace

bool IsInsideFolder(const std::string& folder, const std::string& path)
{
    namespace fs = std::filesystem;
    // Works on the path text alone, so neither path has to exist. With folder /r/Scripts,
    // /r/Scripts/a/../b.qs normalizes to /r/Scripts/b.qs and gives b.qs, which passes;
    // /r/Scripts/../b.qs gives ../b.qs, whose first part is .., and fails. An empty result means
    // that no relative path could be formed.
    const fs::path relative = fs::path(path).lexically_normal().lexically_relative(fs::path(folder).lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

bool ReadScriptFile(const std::string& path, std::string& text, const char*& reason)
{
    return ReadTextFile(path, text, reason);
}

bool IsRootedPath(const std::string& path)
{
    return (!path.empty() && path[0] == '/') || path.find(':') != std::string::npos ||
           (path.size() >= 2 && path[0] == '\\' && path[1] == '\\');
}

bool RunScript3(qelVar hRval, const std::string& scriptArg, qelVar hExternVars, uint32_t flags, qelVar hOptions)
{
    if (scriptArg.empty())
        return Report(kRun3, "script is zero length");
    try
    {
        CqScript script;
        CqStr resources;
        // Needed even when the script is given as text, because the Scripts folder is the default
        // working folder.
        if (!qapp_GetPath("M4TR.Resources", resources) || resources.GetLength() == 0)
            return Report(kRun3, "cannot retrieve 'M4TR.Resources' path");
        const std::string scriptsDir = std::string(resources.GetText()) + "/Scripts";
        script.WorkingDir = scriptsDir;
        std::string text = scriptArg;
        if (flags & 1u)
        {
            std::string path;
            if (qfile_IsAbsolutePath(scriptArg.c_str()))
            {
                // An absolute file works from its own folder; if that cannot be split off, the
                // Scripts folder stays.
                path = scriptArg;
                CqStr dir;
                if (qfile_GetDir(path.c_str(), dir.GetHandle()))
                    script.WorkingDir = dir.GetText();
            }
            else
            {
                path = scriptsDir + "/" + scriptArg;
                if (!IsInsideFolder(scriptsDir, path))
                    return Report(kRun3, "file not found");
            }
            script.FileName = path;
            if (!qfile_FileExists(path.c_str()))
                return Report(kRun3, "file not found");
            if (const char* reason = nullptr; !ReadTextFile(path, text, reason))
                return Report(kRun3, reason);
            if (text.empty())
                return Report(kRun3, "script is zero length (2)");
        }
        // Applied after the file branch so that the caller's options win over the values derived
        // from the path.
        std::string option;
        if (OptionText(hOptions, "FileName", option))
            script.FileName = option;
        if (OptionText(hOptions, "WorkingDir", option))
            script.WorkingDir = option;
        script.hExternVars = hExternVars;
        return RunInContext(script, hRval, text);
    }
    catch (...)
    {
        // Building the message allocates and can throw in its turn, and that must not escape from
        // the handler.
        try
        {
            qelReportError("QelScript::RunScript3 error:\r\n - exception thrown for script '" + scriptArg + "'");
        }
        catch (...)
        {
        }
        return false;
    }
}

bool RunWithOptions(qelVar hRval, const std::string& script, qelVar hOptions)
{
    qelVar hExtern = hOptions ? qlist_GetItemA(hOptions, "ExternVars") : nullptr;
    // The item is the list itself or a handle of one.
    if (hExtern && qvar_IsType(hExtern, qVarID_hvar) && !qvar_GetValueEx(hExtern, qVarID_hvar, &hExtern))
        hExtern = nullptr;
    // Anything but a list is ignored rather than refused: the script then runs without external
    // variables.
    if (hExtern && !qvar_IsType(hExtern, qVarID_varlist))
        hExtern = nullptr;
    return RunScript3(hRval, script, hExtern, 0, hOptions);
}

bool RunWithFileInfo(qelVar hRval, const std::string& script, const char* fileName, const char* workingDir)
{
    CqList options;
    // A null argument sets no option, so RunScript3's own default stays in force.
    if (fileName)
    {
        qelVar item = options.GetOrCreateItem(qVarID_string, "FileName");
        if (!item || !qstr_SetText(item, fileName))
            return Report("QelScript::RunWithFileInfo", "cannot set FileName option");
    }
    if (workingDir)
    {
        qelVar item = options.GetOrCreateItem(qVarID_string, "WorkingDir");
        if (!item || !qstr_SetText(item, workingDir))
            return Report("QelScript::RunWithFileInfo", "cannot set WorkingDir option");
    }
    return RunWithOptions(hRval, script, options.GetHandle());
}

bool TestCompile(const std::string& text, bool& compiled)
{
    // Two answers: the return value says whether the test could be made, compiled says how it
    // ended. A parse failure is therefore a true return with compiled false.
    compiled = false;
    CqScript script;
    CqStr textVar;
    if (!textVar.SetText(text.c_str()))
        return Report("QelScript::TestCompile", "cannot get argument string");
    if (!ParseScriptLines(textVar.GetHandle(), &script))
    {
        qelWriteToLog("QelScript::TestCompile error:\r\n - call to ParseScriptLines failed");
        return true;
    }
    CqCodeBlock main;
    if (!CqCodeBlock::CreateMain(main, &script))
        return Report("QelScript::TestCompile", "call to CreateMain failed");
    compiled = CompileScript(main);
    if (!compiled)
        qelWriteToLog("QelScript::TestCompile error:\r\n - call to CompileScript failed");
    if (!main.Delete())
        return Report("QelScript::TestCompile", "cannot delete main");
    return true;
}
} // namespace QelScript
