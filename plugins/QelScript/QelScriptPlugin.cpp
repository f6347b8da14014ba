// The plug-in QelScript: the text script language for the host, the other
// plug-ins and the user. It registers its runners, its built-in commands
// (QelBuiltins.cpp) and its menu items; every run builds a fresh context and
// tree and deletes them before it returns, so the plug-in keeps no state
// between calls but each thread's random generator.
//
// Scripts are user code with the user's full power: they call any
// registered function and read and write files. The plug-in does not
// sandbox them; it only makes sure that a script's own text is never taken
// for anything but data.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "QelBuiltins.h"
#include "QelScript.h"
#include "QelStdFiles.h"
#include "platform/RegularFile.h"
#include "platform/VersionInfo.h"

// Exposes script running, compile checks and the help page to the host as registered functions,
// three of them also as menu items. Register binds each public name to an exported Ext function,
// which runs its counterpart in the unnamed namespace under qelGuard; that function reads any
// arguments by position and calls the QelScript runners. The file commands first turn a name into
// a path and the file into text. The Ext names and argument positions must stay in step with the
// strings and parameter lists in Register.
M4TR_EMBED_VERSION_RECORD();

namespace
{
// Null when the list or the item is missing or the item is no string, so callers can report all of
// these with one check.
const char* ArgText(qelVar args, int index)
{
    qelVar item = args ? qlist_GetItemI(args, index) : nullptr;
    return item && qvar_IsType(item, qVarID_string) ? qstr_GetText(item) : nullptr;
}

bool ArgValue(qelVar args, int index, int32_t typeId, void* pOut)
{
    qelVar item = args ? qlist_GetItemI(args, index) : nullptr;
    return item && qvar_GetValueEx(item, typeId, pOut);
}

bool SetBool(qelVar rval, bool value)
{
    return rval && qvar_SetValueEx(rval, qVarID_bool, &value);
}

// The resources folder, asked for through the host's script service as a
// one-line script.
bool ResourcesDir(std::string& folder)
{
    CqStr result;
    // An empty answer counts as failure too: the callers append /Scripts to the folder, and an
    // empty one would make that a path from the root.
    if (!result.GetHandle() ||
        !qscript_Execute("qs", "application.GetPath \"M4TR.Resources\"", result.GetHandle()) ||
        !result.GetText() || !*result.GetText())
        return false;
    folder = result.GetText();
    return true;
}

bool RunScriptFile(qelVar rval, const std::string& name)
{
    std::string path = name;
    // A rooted name is taken as it is; any other is joined to the Scripts folder and must stay
    // inside it. For example tools/a.qs becomes the resources folder plus /Scripts/tools/a.qs,
    // while ../a.qs is answered as not found.
    if (!QelScript::IsRootedPath(name))
    {
        std::string resources;
        if (!ResourcesDir(resources))
            return qelReportFailure("QelScript::RunScriptFile", "cannot get app resources dir");
        path = resources + "/Scripts/" + name;
        if (!QelScript::IsInsideFolder(resources + "/Scripts", path))
            return qelReportFailure("QelScript::RunScriptFile", "file not found at '" + path + "'");
    }
    std::string text, refusal;
    if (!platform::ReadRegularFile(path, text, refusal))
        return qelReportFailure("QelScript::RunScriptFile", refusal.empty() ? "file not found at '" + path + "'" : refusal);
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            plain += text[i];
    // With no working folder given, RunScript3 falls back on the Scripts folder, even for a file
    // chosen elsewhere; the path is passed only as the script's file name.
    return QelScript::RunWithFileInfo(rval, plain, path.c_str(), nullptr);
}

// --- the registered functions ---------------------------------------------------------------

bool RunScript(qelVar rval, qelVar args)
{
    const char* script = ArgText(args, 0);
    if (!script)
        return qelReportFailure("QelScript::RunScript", "cannot get script argument");
    return QelScript::RunWithOptions(rval, script, nullptr);
}

bool RunScriptEx(qelVar rval, qelVar args)
{
    const char* script = ArgText(args, 0);
    const char* fileName = ArgText(args, 1);
    const char* workingDir = ArgText(args, 2);
    if (!script || !fileName || !workingDir)
        return qelReportFailure("QelScript::RunScriptEx", "cannot get script argument");
    return QelScript::RunWithFileInfo(rval, script, fileName, workingDir);
}

bool RunScript2(qelVar rval, qelVar args)
{
    const char* script = ArgText(args, 0);
    qelVar hOptions = nullptr;
    // The handle itself may be null: only a failed read is an error, and RunWithOptions takes a
    // null list as no options.
    if (!script || !ArgValue(args, 1, qVarID_hvar, &hOptions))
        return qelReportFailure("QelScript::ExtRunScript2", "cannot get script argument");
    return QelScript::RunWithOptions(rval, script, hOptions);
}

bool RunScript3(qelVar rval, qelVar args)
{
    constexpr const char* kCaller = "QelScript::ExtRunScript3";
    // Set first so that each early failure below leaves false in rval. rval tells only whether the
    // script ran; the script's own result goes to the variable in hRval.
    if (!SetBool(rval, false))
        return qelReportFailure(kCaller, "cannot set rval");
    const char* script = ArgText(args, 0);
    if (!script)
        return qelReportFailure(kCaller, "cannot get script argument");
    qelVar hRval = nullptr;
    qelVar hExtern = nullptr;
    uint32_t flags = 0;
    qelVar hOptions = nullptr;
    if (!ArgValue(args, 1, qVarID_hvar, &hRval))
        return qelReportFailure(kCaller, "cannot get rval argument");
    if (!ArgValue(args, 2, qVarID_hvar, &hExtern))
        return qelReportFailure(kCaller, "cannot get hExternVars argument");
    if (!ArgValue(args, 3, qVarID_uint, &flags))
        return qelReportFailure(kCaller, "cannot get flags argument");
    if (!ArgValue(args, 4, qVarID_hvar, &hOptions))
        return qelReportFailure(kCaller, "cannot get options argument");
    // A script that fails is no failure of this call: it returns true with false in rval.
    const bool ran = QelScript::RunScript3(hRval, script, hExtern, flags, hOptions);
    if (!SetBool(rval, ran))
        return qelReportFailure(kCaller, "cannot set rval (2)");
    return true;
}

bool RunScriptUI(qelVar, qelVar)
{
    // A registered script editor is preferred; the plain input box below serves when there is
    // none.
    if (qelVar hEditor = qfunc_GetFunc("UI.ScriptEditor.EditScriptUI"))
    {
        CqFunc editor;
        return editor.Attach(hEditor) && editor.Execute() != nullptr;
    }
    CqStr script;
    if (!script.GetHandle() || !qvar_EditUI(script.GetHandle(), "Enter QelScript:", 0, nullptr))
        return true;
    const std::string text = script.GetText() ? script.GetText() : "";
    (void)QelScript::RunWithOptions(nullptr, text, nullptr); // the script reports its own errors
    return true;
}

bool RunScriptFileExport(qelVar rval, qelVar args)
{
    const char* name = ArgText(args, 0);
    if (!name)
        return qelReportFailure("QelScript::RunScriptFile", "cannot get filename argument");
    return RunScriptFile(rval, name);
}

bool RunScriptFileUI(qelVar rval, qelVar)
{
    std::string resources;
    if (!ResourcesDir(resources))
        return qelReportFailure("QelScript::ExtRunScriptFileUI", "cannot get app resources dir");
    CqFunc dialog;
    if (!dialog.GetFunc("file.OpenDlg") || !dialog.SetArgText(0, "qs") ||
        !dialog.SetArgText(1, (resources + "/Scripts/").c_str()) ||
        !dialog.SetArgText(2, "QelScript files (*.qs)|*.qs|All files (*.*)|*.*|") || !dialog.Execute())
        return qelReportFailure("QelScript::ExtRunScriptFileUI", "cannot show the file dialog");
    // Read after Execute, and only while dialog lives, since the text belongs to its rval;
    // RunScriptFile takes a std::string copy.
    const char* chosen = qstr_GetText(dialog.rval.GetHandle());
    if (!chosen || !*chosen)
        return true; // cancelled
    return RunScriptFile(rval, chosen);
}

bool TestCompile(qelVar rval, qelVar args)
{
    // rval is false until a verdict exists, so a call that fails reads as not compiled.
    if (!SetBool(rval, false))
        return qelReportFailure("QelScript::TestCompile", "cannot set rval");
    const char* script = ArgText(args, 0);
    if (!script)
        return qelReportFailure("QelScript::TestCompile", "cannot get argument string");
    bool compiled = false;
    // A false here means the test itself could not be made; a script that does not compile arrives
    // as true with compiled false.
    if (!QelScript::TestCompile(script, compiled))
        return false;
    if (!SetBool(rval, compiled))
        return qelReportFailure("QelScript::TestCompile", "cannot set rval (2)");
    return true;
}

// Opens the page if it can: without a path or an opener nothing happens and the command still
// returns true.
bool WikiPage(qelVar, qelVar)
{
    CqStr url;
    CqFunc open;
    if (qapp_GetPath("M4TR.Website.ScriptHelp", url) && open.GetFunc("application.OpenLink") &&
        open.SetArgText(0, url.GetText()))
        open.Execute();
    return true;
}

// --- registration ------------------------------------------------------------------------------

bool Load(const char* name, const char* exportName, int32_t returnType,
          std::initializer_list<std::pair<const char*, int32_t>> params)
{
    // exportName is the name of an extern C function below given as a string, so the compiler does
    // not notice when the two drift apart.
    return qfunc_LoadWithArgs(name, exportName, returnType, params) != nullptr;
}

bool Register()
{
    bool ok = Load("QelScript.RunScript", "ExtRunScript", qVarID_void, {{"ScriptStr", qVarID_string}});
    // Load stands left of && ok, so it runs even after an earlier failure: one function that
    // cannot be loaded does not keep the rest from being registered, while ok stays false.
    ok = Load("QelScript.RunScriptEx", "ExtRunScriptEx", qVarID_void,
              {{"ScriptStr", qVarID_string}, {"FileName", qVarID_string}, {"WorkingDir", qVarID_string}}) &&
         ok;
    ok = Load("QelScript.RunScript2", "ExtRunScript2", qVarID_void,
              {{"ScriptStr", qVarID_string}, {"hOptions", qVarID_hvar}}) &&
         ok;
    // The order here is the order RunScript3 reads by index: 0 the script, 1 hRval, 2 hExternVars,
    // 3 Flags, 4 hOptions.
    ok = Load("QelScript.RunScript3", "ExtRunScript3", qVarID_bool,
              {{"ScriptStr", qVarID_string},
               {"hRval", qVarID_hvar},
               {"hExternVars", qVarID_hvar},
               {"Flags", qVarID_uint},
               {"hOptions", qVarID_hvar}}) &&
         ok;
    ok = Load("QelScript.RunScriptUI", "ExtRunScriptUI", qVarID_void, {}) && ok;
    // Menu items name the registered function they start and are inserted whether or not its Load
    // succeeded.
    qmenu_InsertItem("QelScript.RunScriptUI", "Run script", 0, 0);
    ok =
        Load("QelScript.RunScriptFile", "ExtRunScriptFile", qVarID_void, {{"FileName", qVarID_string}}) && ok;
    ok = Load("QelScript.RunScriptFileUI", "ExtRunScriptFileUI", qVarID_void, {}) && ok;
    qmenu_InsertItem("QelScript.RunScriptFileUI", "Run script file", 0, 0);
    ok = Load("QelScript.TestCompile", "ExtTestCompile", qVarID_bool, {{"ScriptStr", qVarID_string}}) && ok;
    ok = Load("QelScript.ShowWikiPage", "ExtWikiPage", qVarID_void, {}) && ok;
    qmenu_InsertItem("QelScript.ShowWikiPage", "Visit project page", 0, 0);
    ok = QelBuiltin::RegisterBuiltins() && ok;
    // The standard library's file, echo and dialog commands.
    ok = QsRegisterStdFiles() && ok;
    return ok;
}
} // namespace

// C linkage keeps the plain names that Register passes to Load.
extern "C"
{
    QEL_EXPORT bool ExtRunScript(qelVar rval, qelVar args)
    {
        return qelGuard("QelScript.RunScript", false, [&] { return RunScript(rval, args); });
    }
    QEL_EXPORT bool ExtRunScriptEx(qelVar rval, qelVar args)
    {
        return qelGuard("QelScript.RunScriptEx", false, [&] { return RunScriptEx(rval, args); });
    }
    QEL_EXPORT bool ExtRunScript2(qelVar rval, qelVar args)
    {
        return qelGuard("QelScript.RunScript2", false, [&] { return RunScript2(rval, args); });
    }
    QEL_EXPORT bool ExtRunScript3(qelVar rval, qelVar args)
    {
        // The name means the two-parameter function above, not QelScript::RunScript3 with its five
        // parameters, which is reached only with its namespace.
        return qelGuard("QelScript.RunScript3", false, [&] { return RunScript3(rval, args); });
    }
    QEL_EXPORT bool ExtRunScriptUI(qelVar rval, qelVar args)
    {
        return qelGuard("QelScript.RunScriptUI", false, [&] { return RunScriptUI(rval, args); });
    }
    QEL_EXPORT bool ExtRunScriptFile(qelVar rval, qelVar args)
    {
        return qelGuard("QelScript.RunScriptFile", false, [&] { return RunScriptFileExport(rval, args); });
    }
    QEL_EXPORT bool ExtRunScriptFileUI(qelVar rval, qelVar args)
    {
        return qelGuard("QelScript.RunScriptFileUI", false, [&] { return RunScriptFileUI(rval, args); });
    }
    QEL_EXPORT bool ExtTestCompile(qelVar rval, qelVar args)
    {
        return qelGuard("QelScript.TestCompile", false, [&] { return TestCompile(rval, args); });
    }
    QEL_EXPORT bool ExtWikiPage(qelVar rval, qelVar args)
    {
        return qelGuard("QelScript.ShowWikiPage", false, [&] { return WikiPage(rval, args); });
    }
    QEL_GUARDED_INIT(QelScript, Register())

    void qelShutdown(void) {}
} // extern "C"
