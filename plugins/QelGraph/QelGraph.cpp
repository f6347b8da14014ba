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
                qelReportError("CqFilterFactory::RegisterFilter:\r\n - cannot get " +
                               std::string(i == 3 ? "Options" : i == 4 ? "Destroy" : "Notify") +
                               " function handle");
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

// The prototype list of the registrations: emptied and refilled for each.
class Prototype
{
  public:
    Prototype& Args(std::initializer_list<std::pair<const char*, int32_t>> args)
    {
        m_List.DelAll();
        for (const auto& [name, type] : args)
            m_List.CreateItem(type, name);
        return *this;
    }
    void Load(const char* name, const char* proc, int32_t returnType)
    {
        qfunc_Load(name, proc, returnType, m_List.GetHandle());
    }

  private:
    CqList m_List;
};

bool InitPlugin()
{
    (void)theGraphApp().Initialise(); // the functions are registered whatever it gives
    Prototype proto;
    proto.Args({}).Load("QelGraph.ShowWnd", "ExtShowWnd", qVarID_bool);
    proto.Args({}).Load("QelGraph.HideWnd", "ExtHideWnd", qVarID_bool);
    proto.Args({}).Load("QelGraph.IsShown", "ExtIsShown", qVarID_bool);
    proto.Args({{"FileName", qVarID_string}}).Load("QelGraph.LoadGraphFile", "ExtLoadGraphFile", qVarID_bool);
    proto.Args({}).Load("QelGraph.NewGraph", "NewGraph", qVarID_bool);
    qmenu_InsertItem("QelGraph.ShowWnd", "Show window", 0, 0);
    proto.Args({{"ClassName", qVarID_string},
                {"CreateFuncName", qVarID_string},
                {"RenderFuncName", qVarID_string},
                {"OptionsFuncName", qVarID_string},
                {"DestroyFuncName", qVarID_string},
                {"NotifyFuncName", qVarID_string}})
        .Load("QelGraph.RegisterClass", "ExtRegisterClass", qVarID_bool);
    proto.Args({{"ClassName", qVarID_string}}).Load("QelGraph.UnRegisterClass", "ExtUnRegisterClass", qVarID_bool);
    proto.Args({}).Load("QelGraph.EnumerateClasses", "ExtEnumerateClasses", qVarID_varlist);
    proto.Args({}).Load("QelGraph.RunGraph", "ExtRunGraph", qVarID_bool);
    proto.Args({}).Load("QelGraph.StopGraph", "ExtStopGraph", qVarID_bool);
    proto.Args({}).Load("QelGraph.GetRunState", "ExtGetRunState", qVarID_int);
    proto.Args({{"hFilter", qVarID_hvar}, {"FunctionName", qVarID_string}, {"ErrorMessage", qVarID_string}})
        .Load("QelGraph.ReportFilterError", "ExtReportFilterError", qVarID_void);
    // The default create and destroy functions and the two cast classes.
    QelGraph::RegisterBuiltinClasses();
    return true;
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("16.01.0")

    QEL_GUARDED_INIT(QelGraph, InitPlugin())

    void qelShutdown(void)
    {
        qelGuard("QelGraph::Shutdown", false, [] { return theGraphApp().Shutdown(); });
    }

    QEL_EXPORT bool ExtShowWnd(qelVar rval, qelVar)
    {
        return qelGuard("ExtShowWnd", false, [&] { return WithWnd(rval, [](CQelGraphWnd& w) { return w.ShowWnd(); }); });
    }

    QEL_EXPORT bool ExtHideWnd(qelVar rval, qelVar)
    {
        return qelGuard("ExtHideWnd", false, [&] { return WithWnd(rval, [](CQelGraphWnd& w) { return w.HideWnd(); }); });
    }

    QEL_EXPORT bool ExtIsShown(qelVar rval, qelVar)
    {
        return qelGuard("ExtIsShown", false, [&] { return WithWnd(rval, [](CQelGraphWnd& w) { return w.IsShown(); }); });
    }

    QEL_EXPORT bool ExtRunGraph(qelVar rval, qelVar)
    {
        return qelGuard("ExtRunGraph", false, [&] { return WithWnd(rval, [](CQelGraphWnd& w) { return w.RunGraph(); }); });
    }

    QEL_EXPORT bool ExtStopGraph(qelVar rval, qelVar)
    {
        return qelGuard("ExtStopGraph", false, [&] { return WithWnd(rval, [](CQelGraphWnd& w) { return w.StopGraph(); }); });
    }

    QEL_EXPORT bool ExtGetRunState(qelVar rval, qelVar)
    {
        return qelGuard("ExtGetRunState", false,
                        [&]
                        {
                            CQelGraphWnd* pWnd = theGraphApp().Wnd();
                            const int32_t state = pWnd ? pWnd->GetRunState() : 0;
                            return pWnd && rval && qvar_SetValueEx(rval, qVarID_int, &state);
                        });
    }

    QEL_EXPORT bool ExtLoadGraphFile(qelVar rval, qelVar args)
    {
        return qelGuard("ExtLoadGraphFile", false, [&] { return LoadGraphFileBody(rval, args); });
    }

    QEL_GUARDED_ENTRY(QelGraph, NewGraph, NewGraphBody(rval))

    QEL_EXPORT bool ExtRegisterClass(qelVar rval, qelVar args)
    {
        return qelGuard("ExtRegisterClass", false, [&] { return RegisterClassBody(rval, args); });
    }

    QEL_EXPORT bool ExtUnRegisterClass(qelVar rval, qelVar args)
    {
        return qelGuard("ExtUnRegisterClass", false, [&] { return UnRegisterClassBody(rval, args); });
    }

    QEL_EXPORT bool ExtEnumerateClasses(qelVar rval, qelVar)
    {
        return qelGuard("ExtEnumerateClasses", false, [&] { return EnumerateClassesBody(rval); });
    }

    QEL_EXPORT bool ExtReportFilterError(qelVar, qelVar args)
    {
        return qelGuard("ExtReportFilterError", false, [&] { return ReportFilterErrorBody(args); });
    }

} // extern "C"
