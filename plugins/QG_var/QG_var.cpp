// The constant filter classes "Variable.bool" to "Variable.colour": no
// inputs, one output "Value" that receives a copy of the option "Value" at
// every render. The class name alone picks the type; the value lives in the
// filter's options, so graph files keep it.
#include <string>

#include "graphlib/CqFilter.h"
#include "graphlib/CqFilterFactory.h"
#include "graphlib/CqPin.h"
#include "graphlib/QgFilterCall.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
constexpr const char* kCreateName = "QelGraph.FilterFactory.Create.Variable.QG_var";
constexpr const char* kRenderName = "QelGraph.FilterFactory.Render.Variable.QG_var";
constexpr const char* kOptionsName = "QelGraph.FilterFactory.Options.Variable.QG_var";

struct ConstantClass
{
    const char* name;
    int32_t typeId;
};

constexpr ConstantClass kClasses[] = {
    {"Variable.bool", qVarID_bool},     {"Variable.byte", qVarID_byte},   {"Variable.short", qVarID_short},
    {"Variable.ushort", qVarID_ushort}, {"Variable.int", qVarID_int},     {"Variable.uint", qVarID_uint},
    {"Variable.int64", qVarID_int64},   {"Variable.float", qVarID_float}, {"Variable.double", qVarID_double},
    {"Variable.string", qVarID_string}, {"Variable.colour", qVarID_colour},
};

// The value type of a class name, compared exactly; 0 when none.
int32_t TypeOfClass(const std::string& name)
{
    for (const ConstantClass& c : kClasses)
        if (name == c.name)
            return c.typeId;
    return 0;
}

bool CreateBody(qelVar rval, qelVar args)
{
    constexpr const char* fn = "QG_var::ExtClassCreate";
    CqFilter filter;
    if (!qg::AttachCreateArgs(fn, args, filter))
        return false;
    const int32_t typeId = TypeOfClass(filter.GetClassName());
    if (typeId == 0)
        return qelReportFailure(fn, "unknown class type");
    if (qvar_IsType(filter.GetOptionsList(), qVarID_varlist))
        qlist_CreateItem(filter.GetOptionsList(), typeId, "Value");
    CqVar temp;
    if (temp.Create(typeId))
        filter.AddPin("Value", QF_PIN_OUTPUT, temp.GetHandle());
    return qg::AnswerCreated(fn, rval);
}

bool RenderBody(qelVar rval, qelVar args)
{
    constexpr const char* fn = "QG_var::ExtFilterRender";
    CqFilter filter;
    qelVar hOptions = nullptr;
    if (!qg::AttachWithOptions(fn, args, filter, hOptions))
        return false;
    CqPin out;
    if (!filter.GetOPin(out, 0))
        return qelReportFailure(fn, "cannot get output pin");
    // The host copies only between variables of one type.
    const qelVar hValue = qlist_GetItemI(hOptions, 0);
    if (!hValue || !qvar_CopyValue(out.GetValue(), hValue))
        return qelReportFailure(fn, "cannot set output value");
    return qg::AnswerResult(fn, rval, 0, "cannot set rval");
}

bool OptionsBody(qelVar args)
{
    constexpr const char* fn = "QG_var::ExtFilterOptions";
    CqFilter filter;
    qelVar hOptions = nullptr;
    if (!qg::AttachWithOptions(fn, args, filter, hOptions))
        return false;
    // The filter's name is the user's text: it is placed in the prompt as
    // data.
    const std::string prompt = std::string("Edit '") + filter.GetFilterName() + "'";
    (void)qvar_EditUI(qlist_GetItemI(hOptions, 0), prompt.c_str(), 0, nullptr); // Cancel keeps the value
    return true;
}

bool InitPlugin()
{
    if (!QelGraph::LoadCreateFunction(kCreateName, "ExtClassCreate") ||
        !QelGraph::LoadFilterFunction(kRenderName, "ExtFilterRender", qVarID_int) ||
        !QelGraph::LoadFilterFunction(kOptionsName, "ExtFilterOptions", qVarID_void))
        return false;
    for (const ConstantClass& c : kClasses)
        if (!QelGraph::RegisterFilterClass(c.name, kCreateName, kRenderName, kOptionsName))
            return false;
    return true;
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("2.9.5")

    QEL_GUARDED_INIT(QG_var, InitPlugin())
    QEL_GUARDED_ENTRY(QG_var, ExtClassCreate, CreateBody(rval, args))
    QEL_GUARDED_ENTRY(QG_var, ExtFilterRender, RenderBody(rval, args))
    QEL_GUARDED_ENTRY(QG_var, ExtFilterOptions, OptionsBody(args))

} // extern "C"
