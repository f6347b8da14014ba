// The script filter class "Advanced.QelScript". Its pins are not fixed by
// the class: each starts as a variant and takes the type of the pin it is
// connected to; the notify function keeps one unconnected pin per direction
// and names the pins "in%d" and "out%d" by their index. At render the
// connected pins become the script's external variables, and the script's
// return value decides the render result.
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
// CreateBody compares the record's class name with this same constant that InitPlugin registers,
// so the two cannot drift apart.
constexpr const char* kClassName = "Advanced.QelScript";
constexpr const char* kCreateName = "QelGraph.FilterFactory.Create.Advanced.Script";
constexpr const char* kNotifyName = "QelGraph.FilterFactory.Notify.Advanced.Script";
constexpr const char* kOptionsName = "QelGraph.FilterFactory.Options.Advanced.Script";
constexpr const char* kRenderName = "QelGraph.FilterFactory.Render.Advanced.Script";

// Index 0 gives "in0" for an input and "out0" for an output. Scripts use these names for their
// external variables.
std::string PinName(int32_t direction, int index)
{
    return (direction == QF_PIN_INPUT ? "in" : "out") + std::to_string(index);
}

// Appends an unconnected variant pin named by its index.
void AddSparePin(CqFilter& filter, int32_t direction)
{
    CqVar temp;
    if (!temp.Create(qVarID_variant))
        return;
    // The count before adding is the index the new pin will get: with in0 and in1 present, n is 2
    // and the pin becomes in2.
    const int n = direction == QF_PIN_INPUT ? filter.nIPins() : filter.nOPins();
    filter.AddPin(PinName(direction, n).c_str(), direction, temp.GetHandle());
}

bool GetPin(CqFilter& filter, int32_t direction, int index, CqPin& pin)
{
    return direction == QF_PIN_INPUT ? filter.GetIPin(pin, index) : filter.GetOPin(pin, index);
}

// Counts the unconnected pins of one direction. The notify handlers add a pin when the result is
// 0; a pin that cannot be fetched is not counted.
int SpareCount(CqFilter& filter, int32_t direction)
{
    const int n = direction == QF_PIN_INPUT ? filter.nIPins() : filter.nOPins();
    int spare = 0;
    for (int i = 0; i < n; ++i)
    {
        CqPin pin;
        if (GetPin(filter, direction, i, pin) && !pin.IsConnected())
            ++spare;
    }
    return spare;
}

// A new filter starts with in0, out0 and a string option "Script", which the options and render
// functions look up by that name.
bool CreateBody(qelVar rval, qelVar args)
{
    constexpr const char* fn = "QG_script::ExtClassCreate";
    CqFilter filter;
    if (!qg::AttachCreateArgs(fn, args, filter))
        return false;
    if (std::string(filter.GetClassName()) != kClassName)
        return qelReportFailure(fn, "unknown class type");
    AddSparePin(filter, QF_PIN_INPUT);
    AddSparePin(filter, QF_PIN_OUTPUT);
    qlist_CreateItem(filter.GetOptionsList(), qVarID_string, "Script");
    return qg::AnswerCreated(fn, rval);
}

// Gives the pin its peer's type and tops up the spare pins. The peer must be reachable already, so
// this runs once the link exists; false reports the connection as refused.
bool OnConnect(CqFilter& filter, CqPin& pin)
{
    constexpr const char* fn = "QG_script::ExtClassNotify";
    CqPin peer;
    if (!pin.GetPeerPin(peer))
        return qelReportFailure(fn, "cannot attach pin");
    // A variant peer has no definite type to take over, as when the spare pins of two script
    // filters are joined.
    if (peer.GetTypeID() == qVarID_variant)
        return qelReportFailure(fn, "filter does not accept variant connections");
    (void)qvar_ReInit(pin.GetValue(), peer.GetTypeID()); // a pin that cannot change type keeps its old one
    // Counted with the new link in place: connecting in0 when it is the sole input leaves 0 spare,
    // so in1 is added.
    if (SpareCount(filter, pin.GetDirection()) == 0)
        AddSparePin(filter, pin.GetDirection());
    return true;
}

// Removes the disconnected pin, renumbers the names of those left and corrects the index their
// peers hold. Without the renumbering a later spare pin could get a name already in use.
void OnDisconnect(CqFilter& filter, CqPin& pin)
{
    // Direction and index are read before the deletion, because the pin's record must not be used
    // once its list item is gone.
    const int32_t direction = pin.GetDirection();
    (void)qvar_ReInit(pin.GetValue(), qVarID_variant); // a pin that cannot change type keeps its old one
    const int index = filter.FindPin(&pin);
    const qelVar hList = direction == QF_PIN_INPUT ? filter.GetIPinList() : filter.GetOPinList();
    // When the pin is not found or not deleted, no index has moved, so the renaming is skipped and
    // just the spare check remains.
    if (index >= 0 && qlist_DelItemI(hList, index))
    {
        const int n = qlist_nItems(hList);
        for (int i = 0; i < n; ++i)
        {
            CqPin moved;
            if (!GetPin(filter, direction, i, moved))
                continue;
            // Names follow position: deleting in1 from in0, in1, in2 turns in2 into in1. A script
            // that used the old name in2 has to be changed by hand.
            qstr_SetText(qlist_GetItemI(moved.GetHandle(), 2), PinName(direction, i).c_str());
            // The pins after the deleted one moved down: their peers must
            // name the new index.
            CqPin peer;
            // Pins before the deleted one kept their index, so their peers are left alone. In the
            // example above the peer of the old in2 has its PeerPinID changed from 2 to 1.
            if (i >= index && moved.GetPeerPin(peer))
            {
                const int32_t id = i;
                const qelVar hPeerID = qlist_GetItemA(peer.GetHandle(), "PeerPinID");
                (void)qvar_SetValueEx(hPeerID, qVarID_int, &id); // another type keeps its value
            }
        }
    }
    // A refused connection is undone through a disconnection, which can take
    // the only spare pin of a direction: there is always one to connect to.
    if (SpareCount(filter, direction) == 0)
        AddSparePin(filter, direction);
}

// Unpacks the arguments by position, in the order InitPlugin declares them: filter handle, code,
// lpParam. Other codes than connect and disconnect change nothing and are answered with 0.
bool NotifyBody(qelVar rval, qelVar args)
{
    constexpr const char* fn = "QG_script::ExtClassNotify";
    if (!args)
        return qelReportFailure(fn, "cannot get arg list");
    qelVar hFilter = nullptr;
    if (!qvar_GetValueEx(qlist_GetItemI(args, 0), qVarID_hvar, &hFilter) || !hFilter)
        return qelReportFailure(fn, "invalid filter handle");
    uint32_t code = 0;
    if (!qvar_GetValueEx(qlist_GetItemI(args, 1), qVarID_uint, &code))
        return qelReportFailure(fn, "cannot get Code");
    void* param = nullptr;
    if (!qvar_GetValueEx(qlist_GetItemI(args, 2), qVarID_voidptr, &param))
        return qelReportFailure(fn, "cannot get lpParam");
    CqFilter filter;
    if (!filter.Attach(hFilter))
        return qelReportFailure(fn, "cannot attach filter");
    if (code == QF_NOTIFY_PIN_CONNECT || code == QF_NOTIFY_PIN_DISCONNECT)
    {
        CqPin pin;
        // For these two codes lpParam is taken as a pin handle; for other codes it is not looked
        // at.
        if (!pin.Attach(static_cast<qelVar>(param)))
            return qelReportFailure(fn, "cannot attach pin");
        if (code == QF_NOTIFY_PIN_CONNECT)
        {
            // A refused connection leaves before rval is set, while a disconnection goes on to the
            // normal answer.
            if (!OnConnect(filter, pin))
                return false;
        }
        else
            OnDisconnect(filter, pin);
    }
    return qg::AnswerResult(fn, rval, 0, "cannot set return value");
}

// Lets the user edit the script in the host's script editor, or in a plain value dialog when that
// editor function is not there. The option changes when the editor reports 0.
bool OptionsBody(qelVar args)
{
    constexpr const char* fn = "QG_script::ExtOptionsScript";
    CqFilter filter;
    qelVar hOptions = nullptr;
    if (!qg::AttachWithOptions(fn, args, filter, hOptions))
        return false;
    const qelVar hScript = qlist_GetItemA(hOptions, "Script");
    const bool hasScript = qvar_IsType(hScript, qVarID_string);
    CqFunc editor;
    const qelVar hEditor = qfunc_GetFunc("UI.ScriptEditor.EditScriptUI");
    if (!hEditor || !editor.Attach(hEditor))
    {
        // A missing editor is logged and not treated as a failure, since the plain dialog can
        // still do the job.
        qelWriteToLog("QG_script::ExtOptionsScript error:\r\n - cannot get 'UI.ScriptEditor.EditScriptUI' "
                      "function handle");
        if (hasScript)
            (void)qvar_EditUI(hScript, "Enter script", 0, nullptr); // Cancel keeps the value
        return true;
    }
    const char* text = hasScript ? qstr_GetText(hScript) : nullptr;
    const std::string current = text ? text : "";
    // The editor gets this list's handle as an argument and leaves the edited text in it, so the
    // list has to live until the text is copied out.
    CqList returned;
    qelVar hReturned = returned.GetHandle();
    // 16: accept and cancel buttons; 8: no question about saving to a file.
    const uint32_t flags = 24;
    if (!editor.SetArgText(0, current.c_str()) || !editor.SetArgValue(1, qVarID_uint, &flags) ||
        !editor.SetArgValue(2, qVarID_hvar, &hReturned) || !editor.Execute2(nullptr, nullptr))
        return qelReportFailure(fn, "cannot open script editor");
    // Starts at a value other than 0, so an unreadable answer counts as not accepted and the
    // script stays as it was.
    int32_t result = -1;
    if (!editor.rval.GetValueEx(qVarID_int, &result))
        result = -1;
    if (result == 0)
    {
        const qelVar hEdited = returned.GetItemA("Script");
        if (!qvar_IsType(hEdited, qVarID_string))
            return qelReportFailure(fn, "cannot get script return value");
        if (hasScript)
            (void)qvar_CopyValue(hScript, hEdited); // both of one type: the copy cannot fail
    }
    return true;
}

// The render result of the script's return value.
bool MapReturnValue(qelVar hRet, int32_t& result)
{
    constexpr const char* fn = "QG_script::ExtRenderScript";
    const int32_t type = qvar_GetTypeID(hRet);
    if (type == qVarID_bool)
    {
        bool value = false;
        if (!qvar_GetValueEx(hRet, qVarID_bool, &value))
            return qelReportFailure(fn, "cannot get rval (int64)");
        // True becomes 0 and false becomes -1, so a script can end with a plain success test.
        result = value ? 0 : -1;
        return true;
    }
    if (type == qVarID_int64)
    {
        int64_t value = 0;
        if (!qvar_GetValueEx(hRet, qVarID_int64, &value))
            return qelReportFailure(fn, "cannot get rval (int64)");
        // Keeps the low 32 bits: 4294967297 becomes 1 and 4294967295 becomes -1. A nonzero value
        // whose low half is 0, such as 4294967296, comes out as 0.
        result = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
        return true;
    }
    return qelReportFailure(fn, "invalid return type (int64 expected, " + qtype_NameOr(type, "") + "/" +
                                    std::to_string(type) + " encountered)");
}

// Runs the script in four steps: copy connected inputs into variables, create variables for
// connected outputs, execute, copy the outputs back. The variables live in a list local to this
// call, so none carries over to the next render.
bool RenderBody(qelVar rval, qelVar args)
{
    constexpr const char* fn = "QG_script::ExtRenderScript";
    CqFilter filter;
    if (!QelGraph::AttachFilterArg(fn, args, "cannot get args", filter))
        return false;
    const qelVar hScript = qlist_GetItemA(filter.GetOptionsList(), "Script");
    const char* scriptText = qvar_IsType(hScript, qVarID_string) ? qstr_GetText(hScript) : nullptr;
    if (!scriptText)
        return qelReportFailure(fn, "cannot get script");
    // An own copy, so the text being run does not depend on the option's storage while the script
    // executes.
    const std::string script = scriptText;

    CqList container;
    const qelVar hExtern = container.CreateItem(qVarID_varlist, "ExternVars");
    if (!hExtern)
        return qelReportFailure(fn, "cannot create input extern var");
    for (int i = 0; i < filter.nIPins(); ++i)
    {
        CqPin pin;
        if (!filter.GetIPin(pin, i))
            return qelReportFailure(fn, "cannot get input pin");
        // Spare pins get no variable, so a script that names one finds nothing under that name in
        // the list.
        if (!pin.IsConnected())
            continue;
        // Created with the pin's own type, so the copy below runs between variables of one type.
        const qelVar hVar = qlist_CreateItem(hExtern, pin.GetTypeID(), pin.GetName());
        if (!hVar)
            return qelReportFailure(fn, "cannot create input extern var");
        if (!qvar_CopyValue(hVar, pin.GetValue()))
            return qelReportFailure(fn, "cannot copy pin value");
    }
    for (int i = 0; i < filter.nOPins(); ++i)
    {
        CqPin pin;
        if (!filter.GetOPin(pin, i))
            return qelReportFailure(fn, "cannot get output pin");
        // Inputs and outputs share one list; the "in" and "out" prefixes keep their names apart.
        // Output variables get no value from the pin, so the script cannot read the previous
        // result there.
        if (pin.IsConnected() && !qlist_CreateItem(hExtern, pin.GetTypeID(), pin.GetName()))
            return qelReportFailure(fn, "cannot create output extern var");
    }

    CqVar ret;
    // The return variable starts as an int64 of 0, which MapReturnValue turns into result 0.
    const int64_t zero64 = 0;
    if (!ret.Create(qVarID_int64) || !ret.SetValueEx(qVarID_int64, &zero64))
        return qelReportFailure(fn, "call to RunScriptEx failed");
    qelVar hRet = ret.GetHandle();
    if (!qs_Execute(script.c_str(), container.GetHandle(), &hRet))
        return qelReportFailure(fn, "call to RunScriptEx failed");

    // Outputs are copied before the return value is judged, so a script that returns false or an
    // unsupported type has still updated its output pins.
    for (int i = 0; i < filter.nOPins(); ++i)
    {
        CqPin pin;
        if (!filter.GetOPin(pin, i))
            return qelReportFailure(fn, "cannot get output pin (2)");
        if (!pin.IsConnected())
            continue;
        // Found by the name used at creation, so the pins must not be renamed between the two
        // loops.
        const qelVar hVar = qlist_GetItemA(hExtern, pin.GetName());
        if (!hVar || !qvar_CopyValue(pin.GetValue(), hVar))
            return qelReportFailure(fn, "cannot copy ouput value of extern var");
    }
    int32_t result = 0;
    if (!MapReturnValue(ret.GetHandle(), result))
        return false;
    return qg::AnswerResult(fn, rval, result, "cannot set rval");
}

// The chain stops at the first failure, and the class is registered last because it refers to the
// four functions loaded before it. The argument list of the notify function must keep the order
// NotifyBody reads.
bool InitPlugin()
{
    return QelGraph::LoadCreateFunction(kCreateName, "ExtClassCreate") &&
           qfunc_LoadWithArgs(
               kNotifyName, "ExtClassNotify", qVarID_int,
               {{"hFilter", qVarID_hvar}, {"code", qVarID_uint}, {"lpParam", qVarID_voidptr}}) &&
           QelGraph::LoadFilterFunction(kOptionsName, "ExtOptionsScript", qVarID_void) &&
           QelGraph::LoadFilterFunction(kRenderName, "ExtRenderScript", qVarID_int) &&
           QelGraph::RegisterFilterClass(kClassName, kCreateName, kRenderName, kOptionsName, kNotifyName);
}
} // namespace

// C linkage keeps the entry names equal to the strings given in InitPlugin.
extern "C"
{

    QEL_DECLARE_API_VERSION("16.01.0")

    QEL_GUARDED_INIT(QG_script, InitPlugin())
    QEL_GUARDED_ENTRY(QG_script, ExtClassCreate, CreateBody(rval, args))
    QEL_GUARDED_ENTRY(QG_script, ExtClassNotify, NotifyBody(rval, args))
    QEL_GUARDED_ENTRY(QG_script, ExtOptionsScript, OptionsBody(args))
    QEL_GUARDED_ENTRY(QG_script, ExtRenderScript, RenderBody(rval, args))

} // extern "C"
