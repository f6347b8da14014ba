/*
 * Runs scripts, graphs and the script editor through plug-in functions looked up by name, and
 * registers extra menu items in the settings tree. The function calls share one pattern: get the
 * handle, build the arguments in a list variable, make the call, and where a result is needed,
 * check its type before reading it. RunScriptFile passes its text through RunScript to RunScript2,
 * which chooses the interpreter by language. A function that cannot be found is an ordinary
 * failure, logged or reported and returned as false.
 */
#include "app/CallByName.h"

#include <atomic>

#include "app/AppShell.h"
#include "app/CExtMenuOption.h"
#include "app/CM4TRApp.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "host/FunctionCalls.h"
#include "platform/MessageBox.h"
#include "platform/RegularFile.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace
{
// The outside Python plug-in's download page.
const char* const kPythonPluginPage = "https://plugins.m4tr.invalid/rjPython";

// An argument list variable; unnamed unless a name is given.
bool MakeArgList(CVar& args, const char* name)
{
    // GetList is tested here so that, after a true result, callers can use args.GetList() without
    // a null check.
    return args.Create(VarID_varlist, name) && args.GetList();
}

// Calls a function that takes no arguments and returns a bool; reports with
// the caller's prefix and the function's name.
bool CallBoolFunction(const std::string& prefix, const char* name, CVar* pArgs)
{
    // pArgs may be null, as for the graph functions without arguments; LoadGraph passes a real
    // list.
    IQelFunc* fn = FN_GetQelFunc(name);
    if (!fn)
    {
        ReportError(prefix + "cannot get '" + name + "' function handle");
        return false;
    }
    CVar rval;
    bool result = false;
    // The return variable starts as false, so a function that never sets it counts as failed.
    if (!rval.Create(VarID_bool) || !rval.SetValue(&result))
    {
        ReportError(prefix + "cannot get rval of '" + name + "'");
        return false;
    }
    if (!fn->CallFunction(pArgs, &rval))
    {
        ReportError(prefix + "call to '" + name + "' failed");
        return false;
    }
    // The called function can change the return variable, so its type is checked again before the
    // value is read into a bool.
    if (!rval.IsType(VarID_bool) || !rval.GetValue(&result))
    {
        ReportError(prefix + "cannot get rval of '" + name + "'");
        return false;
    }
    if (!result)
    {
        ReportError(prefix + "call to '" + name + "' returned false");
        return false;
    }
    return true;
}

// Loads a graph file into the graph plug-in ("QelGraph.LoadGraphFile").
bool LoadGraph(const std::string& prefix, const std::string& path)
{
    const char* name = "QelGraph.LoadGraphFile";
    // Looked up here only to report a missing function before any arguments are built;
    // CallBoolFunction fetches the handle again for the call.
    if (!FN_GetQelFunc(name))
    {
        ReportError(prefix + "cannot get '" + name + "' function handle");
        return false;
    }
    CVar args;
    if (!MakeArgList(args, nullptr))
    {
        ReportError(prefix + "cannot get arg list var data");
        return false;
    }
    if (!args.GetList()->AddValue(VarID_string, "FileName", &path))
    {
        ReportError(prefix + "set graph file name arg");
        return false;
    }
    return CallBoolFunction(prefix, name, &args);
}

// Opens the script editor with the given text. True only when the editor function returns 0, and
// pEdited, which may be null, is written only in that case.
bool EditScriptImpl(const char* prefixName, const std::string& text, unsigned flags, std::string* pEdited)
{
    IQelFunc* fn = FN_GetQelFunc("UI.ScriptEditor.EditScriptUI");
    if (!fn)
        return ReportFailure(prefixName, "cannot get 'UI.ScriptEditor.EditScriptUI' function");
    CVar args;
    if (!MakeArgList(args, nullptr))
        return ReportFailure(prefixName, "cannot create arg list");
    CVarList* list = args.GetList();
    const CVarList* proto = fn->GetArgPrototype();
    // The list starts as a copy of the function's own prototype, and the values are then set by
    // position: 0 the text, 1 the flags, 2 the return info. A prototype with another order would
    // break these indexes.
    if (!proto || !list->CopyList(proto))
        return ReportFailure(prefixName, "cannot copy arg list prototype");
    if (!list->SetItemValueI(0, VarID_string, &text))
        return ReportFailure(prefixName, "cannot set script string");
    if (!list->SetItemValueI(1, VarID_uint, &flags))
        return ReportFailure(prefixName, "cannot set flags");
    CVar info;
    if (!MakeArgList(info, nullptr))
        return ReportFailure(prefixName, "cannot create return info list");
    // The argument holds a pointer to info, not a copy, so what the editor puts there can be read
    // after the call. info must therefore outlive the call.
    CVar* pInfo = &info;
    if (!list->SetItemValueI(2, VarID_hvar, &pInfo))
        return ReportFailure(prefixName, "cannot set return info list");
    CVar rval;
    // Starts at -1 because 0 means success: a return variable that was never set must not pass for
    // it.
    int result = -1;
    if (!rval.Create(VarID_int) || !rval.SetValue(&result))
        return ReportFailure(prefixName, "cannot create rval");
    if (!fn->CallFunction(&args, &rval))
        return ReportFailure(prefixName, "call to CQelFunc::CallFunction failed");
    if (!rval.IsType(VarID_int) || !rval.GetValue(&result))
        return ReportFailure(prefixName, "cannot get return value");
    // Unlike the failures above, a nonzero result is returned as false without a report.
    if (result != 0)
        return false;
    if (pEdited)
    {
        CVar* script = nullptr;
        // If "Script" is missing or not a string, *pEdited keeps its old value and the function
        // still returns true.
        if (info.GetList()->GetItemA("Script", &script) && script && script->IsType(VarID_string))
            script->GetValue(pEdited);
    }
    return true;
}
} // namespace

// The language is matched without regard to case: "qs" or "py". Null or anything else is reported
// and fails. Only the "qs" branch uses pOptions, both to pass options in and to bring changes
// back.
bool RunScript2(const char* language, const std::string& script, CVar* pRval, CVarList* pOptions)
{
    if (language && EqualNoCase(language, "qs"))
    {
        IQelFunc* fn = FN_GetQelFunc("QelScript.RunScript2");
        if (!fn)
        {
            WriteLogStr("RunScript2 error:\r\n - QelScript.RunScript2 function cannot be retrieved");
            return false;
        }
        CVar args;
        if (!MakeArgList(args, "args"))
            return ReportFailure("RunScript2", "cannot create function argument list");
        CVarList* list = args.GetList();
        if (!list->AddValue(VarID_string, "ScriptStr", &script))
            return ReportFailure("RunScript2", "cannot set script string argument");
        // The argument is created even without options, so the called function finds it in the
        // list, only with no value set.
        CVar* hOptions = nullptr;
        if (!list->Create(VarID_hvar, "hOptions", &hOptions) || !hOptions)
            return ReportFailure("RunScript2", "cannot create hOptions function argument");
        // The script works on a copy, so a failed run leaves the caller's
        // options untouched.
        CVar temp;
        if (pOptions)
        {
            if (!MakeArgList(temp, nullptr))
                return ReportFailure("RunScript2", "cannot create temp options list");
            if (!temp.GetList()->CopyList(pOptions))
                return ReportFailure("RunScript2", "cannot copy arguments");
            // hOptions receives the address of temp. That is why temp is declared outside this
            // block: it has to live through the call and be read again afterwards.
            CVar* pTemp = &temp;
            if (!hOptions->SetValue(&pTemp))
                return ReportFailure("RunScript2", "cannot set hOptions argument value");
        }
        if (!fn->CallFunction(&args, pRval))
            return false;
        if (pOptions)
        {
            CVarList* back = temp.GetList();
            if (!back)
                return ReportFailure("RunScript2", "cannot retrieve temp options list");
            // Copied back only after a successful call. If this copy fails the result is false,
            // although the script has already run and may have set pRval.
            if (!pOptions->CopyList(back))
                return ReportFailure("RunScript2", "cannot copy arguments (2)");
        }
        return true;
    }
    if (language && EqualNoCase(language, "py"))
    {
        // The plug-in itself is tested before its function, so that a user without it is offered
        // the download and not just an error.
        if (!FN_DllExists("rjPython"))
        {
            int answer = ShowQuery("Python scripts cannot be run because the 'rjPython' plugin is not loaded.\r\n\r\n"
                                   "Do you wish to download the plugin now?",
                                   platform::MB_ICONQUESTION | platform::MB_OKCANCEL, platform::IDOK);
            if (answer == platform::IDOK)
                (void)AppShell().OpenLink(kPythonPluginPage); // the script fails either way
            return false;
        }
        IQelFunc* fn = FN_GetQelFunc("rjPython.RunScript");
        if (!fn)
            return ReportFailure("RunScript2", "rjPython.RunScript function cannot be retrieved");
        CVar args;
        if (!MakeArgList(args, "args") || !args.GetList()->AddValue(VarID_string, "ScriptStr", &script))
            return false;
        return fn->CallFunction(&args, pRval);
    }
    ReportError("RunScript2 error:\r\n - unrecognised language");
    return false;
}

// Packs the file name and working folder, each only when given, as options for RunScript2. The
// list is local, so changes the script makes to its options are dropped.
bool RunScript(const char* language, const std::string& script, CVar* pRval, const char* fileName,
               const char* workingDir)
{
    CVarList options;
    if (fileName)
    {
        // AddValue is given the address of a value of the type the id names, here a std::string,
        // so the C string is converted first.
        const std::string s = fileName;
        options.AddValue(VarID_string, "FileName", &s);
    }
    if (workingDir)
    {
        const std::string s = workingDir;
        options.AddValue(VarID_string, "WorkingDir", &s);
    }
    // With neither option given, null is passed, and RunScript2 then skips copying options in and
    // out.
    return RunScript2(language, script, pRval, options.nItems() > 0 ? &options : nullptr);
}

bool RunScriptFile(const std::string& path, CVar* pRval)
{
    // The file extension is the language, so "run.qs" runs as "qs". An extension that RunScript2
    // does not know is refused there, after the file has been read.
    const std::string language = GetFileExt(path);
    std::string raw, refusal;
    // An empty refusal text is taken to mean that the file was not found.
    if (!platform::ReadRegularFile(path, raw, refusal))
        return ReportFailure("RunScriptFile", refusal.empty() ? "file not found" : refusal);
    // Read as text: CR LF line ends become LF.
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
    {
        // Only a CR directly before an LF is dropped: "a\r\nb\rc" becomes "a\nb\rc". The length
        // test keeps a CR at the very end from reading past the text.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        text += raw[i];
    }
    return RunScript(language.c_str(), text, pRval, path.c_str(), nullptr);
}

namespace M4TRfns
{
bool EditScript(const std::string& text, bool isFile, bool modal)
{
    // Modal gives 16, otherwise 4, and a file adds 1: a modal edit of a file passes 17, a
    // non-modal edit of plain text 4.
    unsigned flags = (modal ? 16u : 4u) | (isFile ? 1u : 0u);
    return EditScriptImpl("M4TRfns::EditScript", text, flags, nullptr);
}

bool EditScriptModal(std::string& text)
{
    // The same string is input and output. It is replaced only at the end of a successful edit, so
    // a failed or refused one leaves it unchanged.
    return EditScriptImpl("M4TRfns::EditScriptModal", text, 16u, &text);
}
} // namespace M4TRfns

// Loads the graph, then runs it in one of two ways chosen by the lowest bit of flags; the other
// bits are ignored.
bool RunGraph(const std::string& path, int flags)
{
    const std::string prefix = "RunGraph error:\r\n - ";
    if (!LoadGraph(prefix, path))
        return false;
    // This way needs an open project and goes through the application's calculation script. The
    // graph has been loaded by now and stays loaded if either step fails.
    if (flags & 1)
    {
        if (!AppShell().HasProject())
            return ReportFailure("RunGraph", "cannot get map group");
        if (!AppShell().RunCalcScript("QelGraph.RunGraph"))
            return ReportFailure("RunGraph", "cannot call 'QelGraph.RunGraph' script in thread");
        return true;
    }
    return CallBoolFunction(prefix, "QelGraph.RunGraph", nullptr);
}

bool EditGraph(const char* path)
{
    const std::string prefix = "EditGraph error:\r\n - ";
    // A null path starts a new graph, any other is loaded. The window is shown only if that step
    // succeeded.
    if (!path)
    {
        if (!CallBoolFunction(prefix, "QelGraph.NewGraph", nullptr))
            return false;
    }
    else if (!LoadGraph(prefix, path))
        return false;
    return CallBoolFunction(prefix, "QelGraph.ShowWnd", nullptr);
}

// Registers a menu item in two places: an integer in the menu tree, at a path chosen by context,
// and a CExtMenuOption in the "Qelmite.Menu.IDs" list. The integer holds the option's index in
// that list, which is also the return value; -1 means failure.
int AddMenuItem(const char* script, const char* text, int context, const char* updateScript, const CVar* pPlugin)
{
    const std::string itemText = text ? text : "";
    std::string path;
    switch (context)
    {
    case QMENU_CONTEXT_EXT_CUR:
        // The plug-in's name becomes a menu level of its own, so a variable of the plug-in type is
        // required. Plug-in "Foo" with text "Run" gives "Qelmite.Menu.Tree.Extensions.Foo.Run".
        if (!pPlugin || !pPlugin->IsType(VarID_ExtDLL))
        {
            ReportError("AddMenuItem error:\r\n - invalid hID value for QMENU_CONTEXT_EXT_CUR");
            return -1;
        }
        path = "Qelmite.Menu.Tree.Extensions." + pPlugin->GetName() + "." + itemText;
        break;
    case QMENU_CONTEXT_EXT:
        path = "Qelmite.Menu.Tree.Extensions." + itemText;
        break;
    case QMENU_CONTEXT_FILE_IMPORT:
        path = "Qelmite.Menu.Tree.File.Import." + itemText;
        break;
    case QMENU_CONTEXT_FILE_EXPORT:
        path = "Qelmite.Menu.Tree.File.Export." + itemText;
        break;
    case QMENU_CONTEXT_OPERATIONS:
        path = "Qelmite.Menu.Tree.Operations." + itemText;
        break;
    default:
        ReportError("AddMenuItem error:\r\n - unknown menu context");
        return -1;
    }
    CVarList& root = SettingsTree();
    void* data = nullptr;
    if (!root.CreateDataEx(VarID_int, path.c_str(), &data) || !data)
    {
        ReportError("AddMenuItem error:\r\n - cannot create menu option in tree");
        return -1;
    }
    // The entry keeps -1 until its option exists, so a failure further down cannot leave it
    // pointing at another item's option.
    int32_t* treeId = static_cast<int32_t*>(data);
    *treeId = -1;
    void* idsData = nullptr;
    // All items share this list, so it is created for the first one and found again for the later
    // ones.
    if (!root.GetOrCreateDataEx(VarID_varlist, "Qelmite.Menu.IDs", &idsData) || !idsData)
    {
        ReportError("AddMenuItem error:\r\n - cannot retrieve menu option list");
        return -1;
    }
    auto* ids = static_cast<CVarList*>(idsData);
    // With 998 entries one more is accepted and gets id 998; at 999 the call is refused. Ids
    // therefore run from 0 to 998.
    if (ids->nItems() >= 999)
    {
        ReportError("AddMenuItem error:\r\n - insufficient IDs have been allocated. Please yell at Varrick.");
        return -1;
    }
    void* optData = nullptr;
    if (!ids->CreateData(VarID_ExtMenuOption, nullptr, &optData) || !optData)
    {
        ReportError("AddMenuItem error:\r\n - cannot create menu option in ID list");
        return -1;
    }
    auto* option = static_cast<CExtMenuOption*>(optData);
    option->Value = 0;
    option->Script = script ? script : "";
    // Without an update script the option keeps its default, whereas a missing main script is
    // stored as an empty string.
    if (updateScript)
        option->UpdateScript = updateScript;
    option->Text = itemText;
    option->Flag = false;
    // The new option is the last in the list, so its index is the count less one: the first item
    // gets 0. Removing or reordering options would make the ids held in the tree wrong.
    const int id = ids->nItems() - 1;
    *treeId = id;
    return id;
}
