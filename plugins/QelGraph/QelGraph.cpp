// The graph plug-in's entry points and its "QelGraph." functions: the host
// reaches the editor's graph and the filter class registry only through
// these. Every function takes the return variable first and the argument
// list second, reads its arguments by position, and returns whether it could
// write its result.
#include <string>

#include "CQelGraphApp.h"
#include "graphlib/CqFilter.h"
#include "graphlib/qelGraphBuiltins.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
qelVar QgArg(qelVar args, int index)
{
    return args ? qlist_GetItemI(args, index) : nullptr;
}

// The text of a string argument; null when it is missing or not a string.
const char* QgArgText(qelVar args, int index)
{
    const qelVar item = QgArg(args, index);
    return qvar_IsType(item, qVarID_string) ? qstr_GetText(item) : nullptr;
}

bool SetBoolRval(qelVar rval, bool value)
{
    return rval && qvar_SetValueEx(rval, qVarID_bool, &value);
}

// The window functions: false without a message when there is no editor.
template <typename F> bool WithWnd(qelVar rval, F&& op)
{
    CQelGraphWnd* pWnd = theGraphApp().Wnd();
    if (!pWnd)
        return false;
    return SetBoolRval(rval, op(*pWnd));
}

// The text of argument 0; false after a report naming fn.
bool TextArg0(const char* fn, qelVar args, std::string& text)
{
    if (!args)
        return qelReportFailure(fn, "cannot get arg list");
    const char* arg = QgArgText(args, 0);
    if (!arg)
        return qelReportFailure(fn, "cannot get arg0");
    text = arg;
    return true;
}

bool LoadGraphFileBody(qelVar rval, qelVar args)
{
    std::string file; // a copy: the argument may change while loading
    if (!TextArg0("ExtLoadGraphFile", args, file))
        return false;
    CQelGraphWnd* pWnd = theGraphApp().Wnd();
    if (!pWnd)
        return qelReportFailure("ExtLoadGraphFile", "cannot get window");
    if (!SetBoolRval(rval, pWnd->LoadGraphFile(file.c_str())))
        return qelReportFailure("ExtLoadGraphFile", "cannot set rval");
    return true;
}

bool NewGraphBody(qelVar rval)
{
    CQelGraphWnd* pWnd = theGraphApp().Wnd();
    if (!pWnd)
        return qelReportFailure("QelGraph::NewGraph", "cannot get window");
    if (!SetBoolRval(rval, pWnd->NewGraph()))
        return qelReportFailure("QelGraph::NewGraph", "cannot set rval");
    return true;
}

bool RegisterClassBody(qelVar rval, qelVar args)
{
    if (!args)
        return qelReportFailure("ExtRegisterClass", "cannot get arg list");
    std::string names[6];
    for (int i = 0; i < 6; ++i)
    {
        const char* text = QgArgText(args, i);
        if (!text)
            return qelReportFailure("ExtRegisterClass", "cannot get arg" + std::to_string(i));
        names[i] = text;
    }
    // Every name is looked up as given: an empty one names no function, so
    // this registers a class only when all five functions exist.
    CqFilterFactory& factory = theGraphApp().Factory();
    bool ok = factory.GetHandle() && !names[0].empty();
    if (ok)
    {
        for (int i = 3; i < 6 && ok; ++i)
            if (names[i].empty() || !qfunc_GetFunc(names[i].c_str()))
            {
                const char* role = i == 3 ? "Options" : i == 4 ? "Destroy" : "Notify";
                qelReportFailure("CqFilterFactory::RegisterFilter",
                                 std::string("cannot get ") + role + " function handle");
                ok = false;
            }
    }
    ok = ok && factory.RegisterFilter(names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str(),
                                      names[4].c_str(), names[5].c_str(), 0);
    if (!SetBoolRval(rval, ok))
        return qelReportFailure("ExtRegisterClass", "cannot set rval");
    return true;
}

bool UnRegisterClassBody(qelVar rval, qelVar args)
{
    std::string className;
    if (!TextArg0("ExtUnRegisterClass", args, className))
        return false;
    if (!SetBoolRval(rval, theGraphApp().Factory().UnRegisterFilter(className.c_str())))
        return qelReportFailure("ExtUnRegisterClass", "cannot set rval");
    return true;
}

bool EnumerateClassesBody(qelVar rval)
{
    CqList out;
    if (!rval || !out.Attach(rval) || !out.IsType(qVarID_varlist))
        return qelReportFailure("ExtEnumerateClasses", "cannot attach return list");
    return theGraphApp().Factory().EnumerateClasses(&out, true);
}

bool ReportFilterErrorBody(qelVar args)
{
    qelVar hFilter = nullptr;
    const qelVar item = QgArg(args, 0);
    if (!item || !qvar_GetValueEx(item, qVarID_hvar, &hFilter))
        return false;
    CqFilter filter;
    if (!filter.Attach(hFilter))
        return false;
    const char* function = QgArgText(args, 1);
    const char* message = QgArgText(args, 2);
    if (!function || !*function || !message || !*message)
        return false;
    // The texts come from filters and scripts: they are joined as data,
    // never used as a format.
    const std::string text = "QelGraph error: '" + std::to_string(static_cast<int32_t>(filter.GetUID())) + ": " +
                             filter.GetFilterName() + "' filter (class '" + filter.GetClassName() + "')\r\n -> " +
                             function + " : " + message;
    qelReportError(text);
    return true;
}

bool GetRunStateBody(qelVar rval)
{
    CQelGraphWnd* pWnd = theGraphApp().Wnd();
    const int32_t state = pWnd ? pWnd->GetRunState() : 0;
    return pWnd && rval && qvar_SetValueEx(rval, qVarID_int, &state);
}

// The window's functions, which the menu item needs, then the others.
const qelFuncSpec kWindowFunctions[] = {
    {"QelGraph.ShowWnd", "ExtShowWnd", qVarID_bool, {}},
    {"QelGraph.HideWnd", "ExtHideWnd", qVarID_bool, {}},
    {"QelGraph.IsShown", "ExtIsShown", qVarID_bool, {}},
    {"QelGraph.LoadGraphFile", "ExtLoadGraphFile", qVarID_bool, {{"FileName", qVarID_string}}},
    {"QelGraph.NewGraph", "NewGraph", qVarID_bool, {}},
};
const qelFuncSpec kRegistryFunctions[] = {
    {"QelGraph.RegisterClass",
     "ExtRegisterClass",
     qVarID_bool,
     {{"ClassName", qVarID_string},
      {"CreateFuncName", qVarID_string},
      {"RenderFuncName", qVarID_string},
      {"OptionsFuncName", qVarID_string},
      {"DestroyFuncName", qVarID_string},
      {"NotifyFuncName", qVarID_string}}},
    {"QelGraph.UnRegisterClass", "ExtUnRegisterClass", qVarID_bool, {{"ClassName", qVarID_string}}},
    {"QelGraph.EnumerateClasses", "ExtEnumerateClasses", qVarID_varlist, {}},
    {"QelGraph.RunGraph", "ExtRunGraph", qVarID_bool, {}},
    {"QelGraph.StopGraph", "ExtStopGraph", qVarID_bool, {}},
    {"QelGraph.GetRunState", "ExtGetRunState", qVarID_int, {}},
    {"QelGraph.ReportFilterError",
     "ExtReportFilterError",
     qVarID_void,
     {{"hFilter", qVarID_hvar}, {"FunctionName", qVarID_string}, {"ErrorMessage", qVarID_string}}},
};

// The first refusal ends the start (the kit's start rule).
bool InitPlugin()
{
    (void)theGraphApp().Initialise(); // the functions are registered whatever it gives
    if (!qfunc_LoadAll(kWindowFunctions))
        return false;
    qmenu_InsertItem("QelGraph.ShowWnd", "Show window", 0, 0);
    if (!qfunc_LoadAll(kRegistryFunctions))
        return false;
    // The default create and destroy functions and the two cast classes: a
    // class that is refused is reported and the plug-in starts without it.
    (void)QelGraph::RegisterBuiltinClasses();
    return true;
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("16.01.0")

    QEL_GUARDED_INIT(QelGraph, InitPlugin())

    QEL_GUARDED_SHUTDOWN(QelGraph, theGraphApp().Shutdown())

    QEL_GUARDED_ENTRY(QelGraph, ExtShowWnd, WithWnd(rval, [](CQelGraphWnd& w) { return w.ShowWnd(); }))
    QEL_GUARDED_ENTRY(QelGraph, ExtHideWnd, WithWnd(rval, [](CQelGraphWnd& w) { return w.HideWnd(); }))
    QEL_GUARDED_ENTRY(QelGraph, ExtIsShown, WithWnd(rval, [](CQelGraphWnd& w) { return w.IsShown(); }))
    QEL_GUARDED_ENTRY(QelGraph, ExtRunGraph, WithWnd(rval, [](CQelGraphWnd& w) { return w.RunGraph(); }))
    QEL_GUARDED_ENTRY(QelGraph, ExtStopGraph, WithWnd(rval, [](CQelGraphWnd& w) { return w.StopGraph(); }))
    QEL_GUARDED_ENTRY(QelGraph, ExtGetRunState, GetRunStateBody(rval))
    QEL_GUARDED_ENTRY(QelGraph, ExtLoadGraphFile, LoadGraphFileBody(rval, args))
    QEL_GUARDED_ENTRY(QelGraph, NewGraph, NewGraphBody(rval))
    QEL_GUARDED_ENTRY(QelGraph, ExtRegisterClass, RegisterClassBody(rval, args))
    QEL_GUARDED_ENTRY(QelGraph, ExtUnRegisterClass, UnRegisterClassBody(rval, args))
    QEL_GUARDED_ENTRY(QelGraph, ExtEnumerateClasses, EnumerateClassesBody(rval))
    QEL_GUARDED_ENTRY(QelGraph, ExtReportFilterError, ReportFilterErrorBody(args))

} // extern "C"
