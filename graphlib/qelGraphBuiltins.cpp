/*
 * Supplies the handlers behind the built-in filter classes and registers the cast classes with the
 * host. The host calls an exported entry point, which passes its return variable and argument list
 * to a matching body function; the body reads the arguments through ReadHandlerArgs, works on the
 * filter's pins or options, and writes an answer into the return variable. The bool that a body
 * returns says whether the call itself worked, while the answer carries the outcome.
 * RegisterBuiltinClasses loads the handler functions before the classes that refer to them by
 * name.
 */
#include "graphlib/qelGraphBuiltins.h"

#include <cstdio>
#include <string>

#include "graphlib/CqFilter.h"
#include "graphlib/CqFilterFactory.h"
#include "graphlib/CqGraph.h"
#include "graphlib/CqPin.h"
#include "sdk/CqList.h"
#include "sdk/CqStr.h"
#include "sdk/qelBinding.h"
#include "sdk/qelServices.h"
#include "sdk/qelTypes.h"
#include "sdk/qelVarCast.h"
#include "sdk/qelWrappers.h"

namespace
{
// The exclamation icon of the host's message box.
constexpr uint32_t kBoxExclamation = 0x30;

// Puts the handler's name behind the common prefix, so "ExtRenderCast" is reported as
// "QelGraph::ExtRenderCast". Handlers return the result directly as their own failure.
bool BuiltinFail(const char* func, const std::string& what)
{
    return qelReportFailure(std::string("QelGraph::") + func, what);
}

// The arguments every handler reads: the filter (item 0), the flags or code
// (item 1) and the parameter (item 2), as far as the handler takes them.
struct HandlerArgs
{
    qelVar hFilter = nullptr;
    uint32_t code = 0;
    void* param = nullptr;
};

// The failure texts also select what is read: a null text makes ReadHandlerArgs skip that item and
// leave its HandlerArgs field at the default.
struct ArgTexts
{
    const char* noList;
    const char* noCode;  // null: item 1 is not read
    const char* noParam; // null: item 2 is not read
};

// Checks the list, then the items, and attaches the filter last, so a true result means that the
// filter is ready for use. The item positions must agree with the argument order in
// BuiltinFunctions.
bool ReadHandlerArgs(const char* func, qelVar hArgs, const ArgTexts& texts, HandlerArgs& out, CqFilter& filter)
{
    if (!hArgs || !qvar_IsType(hArgs, qVarID_varlist))
        return BuiltinFail(func, texts.noList);
    if (!qvar_GetValueEx(qlist_GetItemI(hArgs, 0), qVarID_hvar, &out.hFilter) || !out.hFilter)
        return BuiltinFail(func, "invalid filter handle");
    if (texts.noCode && !qvar_GetValueEx(qlist_GetItemI(hArgs, 1), qVarID_uint, &out.code))
        return BuiltinFail(func, texts.noCode);
    if (texts.noParam && !qvar_GetValueEx(qlist_GetItemI(hArgs, 2), qVarID_voidptr, &out.param))
        return BuiltinFail(func, texts.noParam);
    if (!filter.Attach(out.hFilter))
        return BuiltinFail(func, "cannot attach filter");
    return true;
}

// Stores the answer and returns true even for a negative one: a refusal is a call that worked and
// answered -1.
bool SetIntResult(const char* func, qelVar hRval, int32_t value, const char* what = "cannot set rval")
{
    if (!qvar_SetValueEx(hRval, qVarID_int, &value))
        return BuiltinFail(func, what);
    return true;
}

// AddPin takes an initial value rather than a type, so a fresh variable of the wanted type is
// created to give the pin its type.
bool AddTypedPin(CqFilter& filter, const char* name, int32_t direction, int32_t typeId)
{
    CqVar value;
    return value.Create(typeId) && filter.AddPin(name, direction, value.GetHandle()) >= 0;
}

// Codes 2 and 3 of the cast and macro notify handlers. With castableOnly, a
// peer of another type is refused with a message box and the answer -1.
bool NotifyPinRetype(const char* func, qelVar hRval, qelVar hArgs, bool castableOnly)
{
    CqFilter filter;
    HandlerArgs a;
    if (!ReadHandlerArgs(func, hArgs,
                         {"cannot get arguments", "cannot get notification code", "cannot get param handle"}, a,
                         filter))
        return false;
    // Other notification codes need no work here and fall through to the answer 0.
    if (a.code == QF_NOTIFY_PIN_CONNECT || a.code == QF_NOTIFY_PIN_DISCONNECT)
    {
        CqPin pin;
        // For these two codes the parameter is the handle of the affected pin, passed as a plain
        // pointer.
        if (!a.param || !pin.Attach(static_cast<qelVar>(a.param)))
            return BuiltinFail(func, "cannot attach pin");
        if (a.code == QF_NOTIFY_PIN_CONNECT)
        {
            CqPin peer;
            // The peer's type is found through the pin's own link, so the link must already be
            // written when the connect notice arrives.
            if (!pin.GetPeerPin(peer))
                return BuiltinFail(func, "cannot get peer pin");
            const int32_t peerType = peer.GetTypeID();
            if (castableOnly && !QelGraph::IsCastableType(peerType))
            {
                // The type's number stands in when it has no name, so an unnamed type 99 is logged
                // as "99/99".
                const std::string name = qtype_NameOr(peerType, std::to_string(peerType));
                qelLogFailure(std::string("QelGraph::") + func,
                              "cannot cast pin type " + name + "/" + std::to_string(peerType));
                qapp_MessageBox(("Pin type " + name + " cannot be cast.").c_str(), kBoxExclamation);
                return SetIntResult(func, hRval, -1, "cannot set rval for pin type error");
            }
            // Once the input has its peer's type, CqPin::Pull can copy the value without a cast.
            if (!qvar_ReInit(pin.GetValue(), peerType))
                return BuiltinFail(func, "cannot re-initialise input");
        }
        else
            (void)qvar_ReInit(pin.GetValue(), qVarID_variant); // an unlinked input may keep its old type
    }
    return SetIntResult(func, hRval, 0);
}

// Re-types pin 0 of one direction of a "General.CastType2" filter. A
// connected pin is first disconnected at both ends, so no peer is left
// holding a link to a pin of another type.
bool RetypeCastPin(CqFilter& filter, bool input, int32_t typeId)
{
    CqPin pin;
    if (!(input ? filter.GetIPin(pin, 0) : filter.GetOPin(pin, 0)))
        return false;
    // Returning before the disconnect lets a pin that keeps its type keep its connection as well.
    if (pin.GetTypeID() == typeId)
        return true;
    if (pin.IsConnected())
    {
        // The graph does the disconnecting because CqPin::Disconnect would clear this pin's side
        // only.
        CqGraph graph;
        if (!filter.GetGraph() || !graph.Attach(filter.GetGraph()) || !graph.DisconnectPin(&pin))
            return false;
    }
    return qvar_ReInit(pin.GetValue(), typeId);
}
} // namespace

namespace QelGraph
{
// Types outside the list, such as qVarID_variant and qVarID_void, are refused. The connect notice
// of the cast class relies on this test; the options dialog offers its own list,
// kCastType2Choices, so a change to one does not reach the other.
bool IsCastableType(int32_t typeId)
{
    switch (typeId)
    {
    case qVarID_bool:
    case qVarID_short:
    case qVarID_int:
    case qVarID_int64:
    case qVarID_float:
    case qVarID_double:
    case qVarID_string:
    case qVarID_mapid:
    case qVarID_ushort:
    case qVarID_uint:
        return true;
    default:
        return false;
    }
}

// The order matters: RegisterBuiltinClasses loads entries 0 to 3 before the first class and entry
// 4 before the second, by index. The table is built on the first call and the returned reference
// stays valid afterwards.
const std::vector<BuiltinFunc>& BuiltinFunctions()
{
    static const std::vector<BuiltinFunc> funcs = {
        {kFuncCreateDefault, "ExtClassCreate", ExtClassCreate, qVarID_bool,
         {{"hFilter", qVarID_hvar}, {"Flags", qVarID_uint}}},
        {kFuncDestroyDefault, "ExtClassDestroy", ExtClassDestroy, qVarID_bool,
         {{"hFilter", qVarID_hvar}, {"Flags", qVarID_uint}}},
        {kFuncNotifyCast, "ExtNotifyCast", ExtNotifyCast, qVarID_int,
         {{"hFilter", qVarID_hvar}, {"code", qVarID_uint}, {"lpParam", qVarID_voidptr}}},
        {kFuncRenderCast, "ExtRenderCast", ExtRenderCast, qVarID_int, {{"hFilter", qVarID_hvar}}},
        {kFuncOptionsCast2, "ExtOptionsCast2", ExtOptionsCast2, qVarID_int, {{"hFilter", qVarID_hvar}}},
    };
    return funcs;
}

bool LoadBuiltinByExport(const BuiltinFunc& func)
{
    // The prototype is a list with one item per argument, whose type and name come from the table;
    // the values in it are not set.
    CqList proto;
    for (const auto& [name, type] : func.args)
        if (!proto.CreateItem(type, name))
            return false;
    return qfunc_Load(func.name, func.exportName, func.returnType, proto.GetHandle()) != nullptr;
}

bool RegisterBuiltinClasses(const BuiltinLoader& loader)
{
    auto fail = [](const std::string& what)
    { return qelReportFailure("QelGraph::RegisterBuiltinClasses", what); };
    // An empty loader falls back to the default one. The chosen function is a temporary here, and
    // binding it to a const reference keeps it alive until the function returns.
    const BuiltinLoader& load = loader ? loader : BuiltinLoader(LoadBuiltinByExport);
    CqFilterFactory factory;
    if (!GetClassFactoryVar(factory))
        return fail("cannot get filter class list");
    const auto& funcs = BuiltinFunctions();
    // A function the host refuses is the kit's report (the start rule).
    for (size_t i = 0; i < 4; ++i)
        if (!load(funcs[i]))
            return false;
    // The class refers to its functions by registered name, which is why they are loaded first. It
    // has a notify function, to follow its peer's type, and no options function.
    if (!factory.RegisterFilter(kClassCastType, kFuncCreateDefault, kFuncRenderCast, nullptr, nullptr, kFuncNotifyCast,
                                0))
        return fail(std::string("cannot register class '") + kClassCastType + "'");
    // A refusal here leaves "General.CastType" registered, since earlier steps are not undone.
    if (!load(funcs[4]))
        return false;
    // The types of this class come from its options and not from a peer, so it names an options
    // function and no notify function.
    if (!factory.RegisterFilter(kClassCastType2, kFuncCreateDefault, kFuncRenderCast, kFuncOptionsCast2, nullptr,
                                nullptr, 0))
        return fail(std::string("cannot register class '") + kClassCastType2 + "'");
    return true;
}
} // namespace QelGraph

namespace
{
// One create function serves four classes and tells them apart by the filter's class name; any
// other name is an error.
bool ClassCreateBody(qelVar hRval, qelVar hArgs)
{
    const char* func = "ExtClassCreate";
    CqFilter filter;
    HandlerArgs a;
    if (!ReadHandlerArgs(func, hArgs, {"cannot get arg list", "cannot get flags", nullptr}, a, filter))
        return false;
    const std::string cls = filter.GetClassName();
    if (cls == QelGraph::kClassCastType)
    {
        AddTypedPin(filter, "Input", QF_PIN_INPUT, qVarID_variant);
        AddTypedPin(filter, "Output", QF_PIN_OUTPUT, qVarID_variant);
    }
    else if (cls == QelGraph::kClassCastType2)
    {
        CqList options;
        // The options store a type as a value of type qVarID_varid, so the ID of bool is itself
        // the value written. OptionsCast2Body later reads both entries and fails if either is
        // absent.
        const int32_t boolType = qVarID_bool;
        if (options.Attach(filter.GetOptionsList()))
        {
            options.SetItemValueA("InputType", qVarID_varid, &boolType);
            options.SetItemValueA("OutputType", qVarID_varid, &boolType);
        }
        // The pins start as bool to agree with the two options just stored.
        AddTypedPin(filter, "Input", QF_PIN_INPUT, qVarID_bool);
        AddTypedPin(filter, "Output", QF_PIN_OUTPUT, qVarID_bool);
    }
    else if (cls == QelGraph::kClassMacroExport)
        AddTypedPin(filter, "Input", QF_PIN_INPUT, qVarID_variant);
    else if (cls == QelGraph::kClassMacroImport)
        AddTypedPin(filter, "Output", QF_PIN_OUTPUT, qVarID_variant);
    else
        return BuiltinFail(func, "unknown class type");
    const bool ok = true;
    if (!qvar_SetValueEx(hRval, qVarID_bool, &ok))
        return BuiltinFail(func, "cannot set return value");
    return true;
}

bool ClassDestroyBody(qelVar hRval, qelVar hArgs)
{
    // The built-in classes keep nothing outside their record: any class
    // that names this function has nothing to release.
    const char* func = "ExtClassDestroy";
    CqFilter filter;
    HandlerArgs a;
    // The arguments are still checked, so a malformed call fails even though there is nothing to
    // release.
    if (!ReadHandlerArgs(func, hArgs, {"cannot get arguments", "cannot get flags", nullptr}, a, filter))
        return false;
    const bool ok = true;
    if (!qvar_SetValueEx(hRval, qVarID_bool, &ok))
        return BuiltinFail(func, "cannot set rval");
    return true;
}

bool NotifyCastBody(qelVar hRval, qelVar hArgs)
{
    return NotifyPinRetype("ExtNotifyCast", hRval, hArgs, true);
}

bool NotifyMacroBody(qelVar hRval, qelVar hArgs)
{
    // Passing false lets a macro pin adopt its peer's type without the castable test.
    return NotifyPinRetype("ExtNotifyMacro", hRval, hArgs, false);
}

// Moves the value from input 0 to output 0. If either pin is unconnected there is nothing to pass
// on, so the output is left as it is and the answer is still 0.
bool RenderCastBody(qelVar hRval, qelVar hArgs)
{
    const char* func = "ExtRenderCast";
    CqFilter filter;
    HandlerArgs a;
    if (!ReadHandlerArgs(func, hArgs, {"cannot get args", nullptr, nullptr}, a, filter))
        return false;
    CqPin in;
    if (!filter.GetIPin(in, 0))
        return BuiltinFail(func, "cannot get pin");
    if (in.IsConnected())
    {
        // The value is used as it stands: this handler does not call Pull, so the input must have
        // been brought up to date before the render.
        const qelVar hIn = in.GetValue();
        if (!hIn)
            return BuiltinFail(func, "cannot get input pin value");
        const int32_t inType = qvar_GetTypeID(hIn);
        CqPin out;
        if (!filter.GetOPin(out, 0))
            return BuiltinFail(func, "cannot get pin");
        if (out.IsConnected())
        {
            const qelVar hOut = out.GetValue();
            if (!hOut)
                return BuiltinFail(func, "cannot get output pin value");
            const int32_t outType = qvar_GetTypeID(hOut);
            // The output keeps its own type: equal types are copied, and otherwise the input is
            // cast to the output's type. An int input and a string output therefore take the cast
            // branch.
            if (inType == outType)
            {
                if (!qvar_CopyValue(hOut, hIn))
                    return BuiltinFail(func, "cannot copy pin value");
            }
            else if (!qvar_Cast(hOut, outType, hIn))
                return BuiltinFail(
                    func, qelFormat("cannot cast from %d/%s to %d/%s", inType,
                                    qtype_NameOr(inType, std::to_string(inType)).c_str(), outType,
                                    qtype_NameOr(outType, std::to_string(outType)).c_str()));
        }
    }
    return SetIntResult(func, hRval, 0);
}

// Works in stages: read the current types, let the user choose from a separate list, check both
// choices, store them, then re-type the pins.
bool OptionsCast2Body(qelVar hRval, qelVar hArgs)
{
    const char* func = "ExtOptionsCast2";
    CqFilter filter;
    HandlerArgs a;
    if (!ReadHandlerArgs(func, hArgs, {"cannot get args", nullptr, nullptr}, a, filter))
        return false;
    CqList options;
    int32_t types[2] = {0, 0};
    if (!options.Attach(filter.GetOptionsList()) ||
        !options.GetItemValueA("InputType", qVarID_varid, &types[0]) ||
        !options.GetItemValueA("OutputType", qVarID_varid, &types[1]))
        return false;

    const char* keys[2] = {"InputType", "OutputType"};
    CqList choices;
    for (int i = 0; i < 2; ++i)
    {
        // Each selector is named after the option it edits, so the same key finds the choice and
        // the option later. The current type's name is passed as the initial selection.
        const qelVar hCombo = choices.CreateItem(qVarID_combosel, keys[i]);
        if (!hCombo || !qcombosel_Init(hCombo, QelGraph::kCastType2Choices,
                                       qtype_NameOr(types[i], std::to_string(types[i])).c_str(), 0))
            return false;
    }
    // When the dialog is not accepted, the call ends with the answer 0 before an option or pin has
    // been changed.
    if (!qvar_EditUI(choices.GetHandle(), "Edit filter options", 0, nullptr))
        return SetIntResult(func, hRval, 0);

    // Both names are turned into type IDs before either is stored, so an unusable second choice
    // cannot leave the first one saved alone.
    int32_t chosen[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
    {
        CqStr text;
        if (!qcombosel_GetCurSelA(choices.GetItemA(keys[i]), text.GetHandle()) || !text.GetText())
            return false;
        chosen[i] = qtype_GetID(text.GetText());
        // An ID of 0 or below is not accepted as a type.
        if (chosen[i] <= 0)
            return false;
    }
    for (int i = 0; i < 2; ++i)
        if (!options.SetItemValueA(keys[i], qVarID_varid, &chosen[i]))
            return false;
    // An unchanged type costs nothing here. If both were bool and only the output becomes int, the
    // input keeps its link while the output is disconnected and re-initialised as int.
    if (!RetypeCastPin(filter, true, chosen[0]) || !RetypeCastPin(filter, false, chosen[1]))
        return false;
    return SetIntResult(func, hRval, 0);
}

// There is nothing to compute, so the arguments are not read and the answer is 0.
bool RenderMacroBody(qelVar hRval, qelVar)
{
    return SetIntResult("ExtRenderMacro", hRval, 0);
}
} // namespace

// The handlers are the graph plug-in's exports, guarded as every export is.
extern "C"
{
    // Each line ties an exported name to its body, with rval and args supplied by the macro. The
    // names must match the export names in BuiltinFunctions, because the host looks the procedures
    // up by that text.
    QEL_GUARDED_ENTRY(QelGraph, ExtClassCreate, ClassCreateBody(rval, args))
    QEL_GUARDED_ENTRY(QelGraph, ExtClassDestroy, ClassDestroyBody(rval, args))
    QEL_GUARDED_ENTRY(QelGraph, ExtNotifyCast, NotifyCastBody(rval, args))
    QEL_GUARDED_ENTRY(QelGraph, ExtNotifyMacro, NotifyMacroBody(rval, args))
    QEL_GUARDED_ENTRY(QelGraph, ExtRenderCast, RenderCastBody(rval, args))
    QEL_GUARDED_ENTRY(QelGraph, ExtOptionsCast2, OptionsCast2Body(rval, args))
    QEL_GUARDED_ENTRY(QelGraph, ExtRenderMacro, RenderMacroBody(rval, args))
} // extern "C"
