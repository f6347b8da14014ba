/*
 * Gives access to one filter of a graph, which the host keeps as a list variable whose items are
 * found by position. Attach checks the record and stores handles to its items; the other methods
 * work through those handles and refuse when no filter is attached, and Detach forgets them
 * without deleting the record. The class type decides how the filter's own code runs: type 1 calls
 * host functions with the filter as argument 0, type 2 runs scripts that see the options, the
 * filter data and the pins as references. Rendering first pulls the connected inputs and then runs
 * that code. Failures are reported to the host and answered with false, -1 or 0, depending on the
 * return type.
 */
#include "graphlib/CqFilter.h"

#include <initializer_list>
#include <string>
#include <unordered_set>
#include <vector>

#include "graphlib/CqGraph.h"
#include "graphlib/CqPin.h"
#include "sdk/CqList.h"
#include "sdk/CqStr.h"
#include "sdk/qelBinding.h"
#include "sdk/qelServices.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

namespace
{
// Positions of the items in a filter record. They are part of the stored layout, so renumbering
// would make Attach read the wrong items. Since counting starts at 0, kPinFlags is also the number
// of items in a record that lacks the pin flags.
enum : int
{
    kFilterVersion = 0,
    kUID = 1,
    kClassName = 2,
    kClassType = 3,
    kFilterName = 4,
    kFlags = 5,
    kGraph = 6,
    kIPins = 7,
    kOPins = 8,
    kRender = 9,
    kOptions = 10,
    kNotify = 11,
    kOptionsList = 12,
    kFilterData = 13,
    kDisplayRect = 14,
    kPinFlags = 15,
};

// The answer of a function that gives an index, after the report: -1.
int FailedIndex(const char* caller, const char* what)
{
    qelReportFailure(caller, what);
    return -1;
}

// The result serves as the false of a bool method. Methods that return a number drop it with the
// comma operator, as in "NotInitialised(op), -1".
bool NotInitialised(const char* op)
{
    return qelReportFailure(std::string("CqFilter::") + op, "filter is not initialised");
}

// A temporary host variable deleted on every way out.
class TempVar
{
  public:
    // Creation can fail and leave a null handle, so users test Get() before they run a script with
    // it.
    explicit TempVar(int32_t typeId) : m_h(qvar_Create(typeId)) {}
    ~TempVar()
    {
        if (m_h)
            qvar_Delete(&m_h);
    }
    // A copy would hold the same handle, and the variable would be deleted twice.
    TempVar(const TempVar&) = delete;
    TempVar& operator=(const TempVar&) = delete;
    // Lends the handle; it ends with this object and must not be deleted by the user.
    qelVar Get() const { return m_h; }

  private:
    qelVar m_h;
};
} // namespace

CqFilter::CqFilter() = default;

// The record belongs to the graph and outlives this object.
CqFilter::~CqFilter()
{
    Detach();
}

// Puts the object back in its unattached state. A null m_hFilter is what the other methods test,
// and class type -1 matches neither the function nor the script branch.
void CqFilter::Detach()
{
    m_hFilter = nullptr;
    m_Version = 0;
    m_UID = 0;
    m_hClassName = nullptr;
    m_ClassType = -1;
    m_hFilterName = nullptr;
    m_hFlags = nullptr;
    m_hGraph = nullptr;
    m_hIPins = nullptr;
    m_hOPins = nullptr;
    m_RenderFunc.Detach();
    m_hOptionsFunc = nullptr;
    m_hNotifyFunc = nullptr;
    m_hRenderScript = nullptr;
    m_hOptionsScript = nullptr;
    m_hNotifyScript = nullptr;
    m_hOptions = nullptr;
    m_hFilterData = nullptr;
    m_hDisplayRect = nullptr;
    m_hPinFlags = nullptr;
}

// Either all needed items are found or the object ends up detached, so later methods need not
// expect a partly filled one. Attaching can also write to the record: it sets argument 0 of the
// render function and may add the pin flags list. A filter attached earlier is forgotten even when
// the new handle is refused.
bool CqFilter::Attach(qelVar hFilter)
{
    Detach();
    if (!hFilter)
        return qelReportFailure("CqFilter::Attach", "invalid filter handle");
    // Used once members have begun to be filled: it reports first, then clears whatever was stored
    // so far.
    auto fail = [this](const char* what)
    {
        qelReportFailure("CqFilter::Attach", what);
        Detach();
        return false;
    };
    m_hFilter = hFilter;
    auto item = [hFilter](int index) { return qlist_GetItemI(hFilter, index); };

    if (!qvar_GetValueEx(item(kFilterVersion), qVarID_uint, &m_Version))
        return fail("cannot get filter version");
    // Tested before the other items are read, because their positions and types are those of
    // version 1.
    if (m_Version != 1)
        return fail("unsupported filter version");
    // The record's items in order: a value read as its type, or (type none)
    // the item's own handle.
    struct Field
    {
        int Index;
        int32_t TypeId;
        void* Dest;
        const char* Reason;
    };
    // Dest is untyped, so each row must pair the type with a member of that type; rows with
    // qVarID_none need a qelVar member. The order of the rows decides which reason is reported
    // when several items are bad.
    const Field fields[] = {
        {kUID, qVarID_uint, &m_UID, "cannot get UID"},
        {kClassName, qVarID_none, &m_hClassName, "cannot get class name"},
        {kClassType, qVarID_int, &m_ClassType, "cannot get class type"},
        {kFilterName, qVarID_none, &m_hFilterName, "cannot get filter name"},
        {kFlags, qVarID_none, &m_hFlags, "cannot get flags"},
        {kGraph, qVarID_hvar, &m_hGraph, "cannot get graph handle"},
        {kIPins, qVarID_none, &m_hIPins, "cannot get input pin list"},
        {kOPins, qVarID_none, &m_hOPins, "cannot get output pin list"},
    };
    for (const Field& field : fields)
    {
        // For type none the handle is stored and tested in one expression; otherwise the value is
        // read straight into the member.
        const bool read = field.TypeId == qVarID_none
                              ? (*static_cast<qelVar*>(field.Dest) = item(field.Index)) != nullptr
                              : qvar_GetValueEx(item(field.Index), field.TypeId, field.Dest);
        if (!read)
            return fail(field.Reason);
    }

    if (m_ClassType == 1)
    {
        qelVar hRender = nullptr;
        if (!qvar_GetValueEx(item(kRender), qVarID_hvar, &hRender))
            return fail("cannot get RenderFunc handle");
        // The item can be read and still hold a null handle, so the value is tested apart from the
        // read.
        if (!hRender)
            return fail("invalid RenderFunc handle");
        if (!m_RenderFunc.Attach(hRender))
            return fail("cannot attach RenderFunc");
        // The filter passes itself as argument 0. Render relies on this being done here, as it
        // executes the function without setting any argument.
        qelVar self = hFilter;
        if (!m_RenderFunc.SetArgValue(0, qVarID_hvar, &self))
            return fail("cannot set RenderFunc arg");
    }
    else if (m_ClassType == 2)
    {
        if (!qvar_GetValueEx(item(kRender), qVarID_hvar, &m_hRenderScript))
            return fail("cannot get RenderScript handle");
        if (!qvar_IsType(m_hRenderScript, qVarID_string))
            return fail("RenderScript is invalid type");
    }
    else
        return fail("unsupported class type");

    // Null is accepted for both: a filter need not have its own options editor or notify handler.
    // EditOptionsUI and SendNotify deal with the missing ones.
    qelVar hOptions = nullptr;
    qelVar hNotify = nullptr;
    if (!qvar_GetValueEx(item(kOptions), qVarID_hvar, &hOptions))
        return fail("cannot get OptionsFunc handle");
    if (!qvar_GetValueEx(item(kNotify), qVarID_hvar, &hNotify))
        return fail("cannot get NotifyFunc handle");
    // The same two items hold functions for class type 1 and script strings for type 2. They go to
    // separate members so that a script is never attached as a function.
    if (m_ClassType == 1)
    {
        m_hOptionsFunc = hOptions;
        m_hNotifyFunc = hNotify;
    }
    else
    {
        m_hOptionsScript = hOptions;
        m_hNotifyScript = hNotify;
    }
    // From here the items' own handles are kept, not values read from them, so later reads and
    // writes go to the record itself.
    if (!(m_hOptions = item(kOptionsList)))
        return fail("cannot get Options handle");
    if (!(m_hFilterData = item(kFilterData)))
        return fail("cannot get FilterData handle");
    if (!(m_hDisplayRect = item(kDisplayRect)))
        return fail("cannot get DisplayRect handle");
    // Records written before pin flags existed have fifteen items.
    m_hPinFlags = item(kPinFlags);
    // Fifteen items fill positions 0 to 14, so the new list lands at position 15, where the next
    // Attach finds it. With any other count a missing item is an error.
    if (!m_hPinFlags && qlist_nItems(hFilter) == kPinFlags)
        m_hPinFlags = qlist_CreateItem(hFilter, qVarID_varlist, "PinFlags");
    if (!m_hPinFlags || !qvar_IsType(m_hPinFlags, qVarID_varlist))
        return fail("cannot get or create PinFlags list");
    return true;
}

// --- pins -----------------------------------------------------------------

int CqFilter::nPins(bool input)
{
    // Zero for a detached filter lets loops over the pins simply not run.
    if (!m_hFilter)
        return NotInitialised(input ? "nIPins" : "nOPins"), 0;
    return qlist_nItems(input ? m_hIPins : m_hOPins);
}

int CqFilter::nIPins()
{
    return nPins(true);
}

int CqFilter::nOPins()
{
    return nPins(false);
}

// Inputs and outputs are numbered separately, each from 0, so an id means nothing without its
// direction. On success pin refers to the filter's own pin record.
bool CqFilter::GetPin(CqPin& pin, int id, bool input)
{
    const std::string op = input ? "CqFilter::GetIPin" : "CqFilter::GetOPin";
    if (!m_hFilter)
        return NotInitialised(input ? "GetIPin" : "GetOPin");
    // A negative id is turned into a null handle here and does not reach the host.
    const qelVar hPin = id < 0 ? nullptr : qlist_GetItemI(input ? m_hIPins : m_hOPins, id);
    if (!hPin)
        return qelReportFailure(op, "cannot get pin handle");
    if (!pin.Attach(hPin))
        return qelReportFailure(op, "cannot attach pin");
    return true;
}

bool CqFilter::GetIPin(CqPin& pin, int id)
{
    return GetPin(pin, id, true);
}

bool CqFilter::GetOPin(CqPin& pin, int id)
{
    return GetPin(pin, id, false);
}

// Appends a pin to the list of its direction and returns its index there, or -1. The template
// supplies only the type and the starting value; it is copied, not kept. A null name becomes an
// empty one.
int CqFilter::AddPin(const char* name, int32_t direction, qelVar hTemplate)
{
    auto fail = [](const char* what) { return FailedIndex("CqFilter::AddPin", what); };
    if (!m_hFilter)
        return NotInitialised("AddPin"), -1;
    if (!hTemplate)
        return fail("invalid pin handle");
    if (direction != QF_PIN_INPUT && direction != QF_PIN_OUTPUT)
        return fail("invalid pin direction");
    const qelVar hList = direction == QF_PIN_INPUT ? m_hIPins : m_hOPins;
    if (!qvar_IsType(hList, qVarID_varlist))
        return fail(direction == QF_PIN_INPUT ? "cannot get input pin list" : "cannot get output pin list");
    // Checked before anything is created, so a refusal here leaves nothing to undo.
    const int32_t type = qvar_GetTypeID(hTemplate);
    if (type == qVarID_none || type == qVarID_map)
        return fail("unsupported pin type");

    // The record is created inside the filter's list and filled in place, so a failure halfway
    // would leave an incomplete pin in the filter unless it is deleted.
    qelVar hPin = qlist_CreateItem(hList, qVarID_varlist, nullptr);
    if (!hPin)
        return fail("cannot create pin item");
    // Everything after this point removes the half-built record again.
    auto undo = [&](const char* what)
    {
        qvar_Delete(&hPin);
        return fail(what);
    };
    // value must point to data of the type typeId names, since only the untyped pointer is passed
    // on.
    auto set = [hPin](int32_t typeId, const char* key, const void* value)
    {
        const qelVar h = qlist_CreateItem(hPin, typeId, key);
        return h && qvar_SetValueEx(h, typeId, value);
    };
    // Starting values of an unconnected pin: no peer handle, peer filter UID 0, and -1 for the pin
    // ids because 0 is a valid index.
    const uint32_t version = 0;
    qelVar self = m_hFilter;
    const int32_t minusOne = -1;
    const uint32_t zero = 0;
    qelVar none = nullptr;
    const int32_t rect[4] = {0, 0, 0, 0};
    struct Field
    {
        int32_t TypeId;
        const char* Key;
        const void* Value;
        const char* Reason;
    };
    // Why the first of the fields that cannot be set failed; null when all are set.
    const auto firstUnset = [&](std::initializer_list<Field> fields) -> const char*
    {
        // Items are created in the order of the rows, and the calls below continue that order.
        // Moving a row changes the layout of the pin record.
        for (const Field& field : fields)
            if (!set(field.TypeId, field.Key, field.Value))
                return field.Reason;
        return nullptr;
    };
    if (const char* reason = firstUnset({{qVarID_uint, "PinVersion", &version, "cannot set pin version"},
                                         {qVarID_hvar, "hFilter", &self, "cannot set filter handle"}}))
        return undo(reason);
    // Text goes in through qstr_SetText, so the name is not a row of the tables.
    const qelVar hName = qlist_CreateItem(hPin, qVarID_string, "Name");
    if (!hName || !qstr_SetText(hName, name ? name : ""))
        return undo("cannot set pin name");
    if (!set(qVarID_int, "Direction", &direction))
        return undo("cannot set pin direction");
    const qelVar hValue = qlist_CreateItem(hPin, type, "Value");
    if (!hValue)
        return undo("cannot create pin value");
    // A void pin has a value item but nothing to copy into it.
    if (type != qVarID_void && !qvar_CopyValue(hValue, hTemplate))
        return undo("cannot copy pin value");
    if (const char* reason =
            firstUnset({{qVarID_hvar, "hPeerPin", &none, "cannot set peer pin handle"},
                        {qVarID_uint, "PeerFilterUID", &zero, "cannot set PeerFilterUID handle"},
                        {qVarID_int, "PeerPinID", &minusOne, "cannot set PeerPinID"},
                        {qVarID_rect32, "DisplayRect", rect, "cannot set DisplayRect"},
                        {qVarID_int, "PassthroughPinID", &minusOne, "cannot set PassthroughPinID"}}))
        return undo(reason);
    // Attaching checks that the finished record can be read as a pin, and gives FindPin the handle
    // and direction it needs.
    CqPin pin;
    if (!pin.Attach(hPin))
        return undo("cannot attach pin");
    // The index comes from a search for the new handle: with two inputs already there, a third is
    // found at index 2.
    const int id = FindPin(&pin);
    if (id < 0)
        return undo("cannot get Pin ID");
    return id;
}

// Looks in the list named by the pin's own direction and compares handles, not names, so pins that
// share a name stay distinct. A pin of another filter is not found, which is reported as an error
// and answered with -1.
int CqFilter::FindPin(const CqPin* pin)
{
    auto fail = [](const char* what) { return FailedIndex("CqFilter::FindPin", what); };
    if (!m_hFilter)
        return NotInitialised("FindPin"), -1;
    if (!pin)
        return fail("invalid pin pointer");
    if (!pin->GetHandle())
        return fail("invalid pin handle");
    const int32_t dir = pin->GetDirection();
    if (dir != QF_PIN_INPUT && dir != QF_PIN_OUTPUT)
        return fail("invalid pin direction");
    const qelVar hList = dir == QF_PIN_INPUT ? m_hIPins : m_hOPins;
    if (!qvar_IsType(hList, qVarID_varlist))
        return fail(dir == QF_PIN_INPUT ? "cannot attach input pin list" : "cannot attach output pin list");
    const int n = qlist_nItems(hList);
    for (int i = 0; i < n; ++i)
        if (qlist_GetItemI(hList, i) == pin->GetHandle())
            return i;
    // Adding a null pointer to a std::string is undefined, so a missing pin name becomes empty
    // text. GetClassName and GetFilterName do not return null.
    const char* pinName = pin->GetName();
    const std::string where =
        dir == QF_PIN_INPUT ? "' in input list of filter '" : "' in output list of filter '";
    const std::string cls = dir == QF_PIN_INPUT ? std::string("' (class '") + GetClassName() + "')"
                                                : std::string("' (class ") + GetClassName() + ")";
    qelReportError(std::string("CqFilter::FindPin error:\r\n - cannot find pin '") +
                   (pinName ? pinName : "") + where + GetFilterName() + cls);
    return -1;
}

// Zero stands for no connected pins as well as for a reported failure. A pin that cannot be
// attached is reported by GetPin and not counted.
int CqFilter::nPinsConnected()
{
    if (!m_hFilter)
        return NotInitialised("nPinsConnected"), 0;
    CqGraph graph;
    if (!m_hGraph)
        return qelReportFailure("CqFilter::Release", "invalid graqh handle"), 0;
    if (!graph.Attach(m_hGraph))
        return qelReportFailure("CqFilter::Release", "cannot attach graph"), 0;
    int count = 0;
    for (bool input : {true, false})
    {
        for (int id = 0; id < nPins(input); ++id)
        {
            CqPin pin;
            if (GetPin(pin, id, input) && pin.IsConnected())
                ++count;
        }
    }
    return count;
}

// Unconnected pins are skipped, so a filter without connections succeeds. There is no way back:
// when one pin cannot be disconnected, those handled before it stay disconnected.
bool CqFilter::Disconnect()
{
    if (!m_hFilter)
        return NotInitialised("Disconnect");
    CqGraph graph;
    if (!m_hGraph)
        return qelReportFailure("CqFilter::Release", "invalid graqh handle");
    if (!graph.Attach(m_hGraph))
        return qelReportFailure("CqFilter::Release", "cannot attach graph");
    // Connections are not changed during a run. This refusal is not reported, so the caller has
    // just the false to go by.
    if (graph.GetRunState() != QG_RUNSTATE_STOPPED)
        return false;
    for (bool input : {true, false})
    {
        for (int id = nPins(input) - 1; id >= 0; --id)
        {
            CqPin pin;
            if (!GetPin(pin, id, input) || !pin.IsConnected())
                continue;
            if (!graph.DisconnectPin(&pin))
                return false;
        }
    }
    return true;
}

bool CqFilter::DependsOn(uint32_t uid)
{
    // A detached filter has no pins to lead upstream.
    if (!m_hFilter)
        return NotInitialised("nIPins"), false;
    return IsUpstream(uid);
}

// Walks from input pins to the filters that feed them. With A feeding B and B feeding C, asking C
// for A looks at B first, then at B's inputs, and finds A. The starting filter's own UID is not
// compared at the outset, so asking for it gives true only when a cycle leads back.
bool CqFilter::IsUpstream(uint32_t uid)
{
    if (!m_hFilter)
        return NotInitialised("IsUpstream");
    // Iterative, with a record of the filters seen: a cycle in a hand-edited
    // file must not recurse without end, and diamonds are walked once.
    std::vector<qelVar> pending{m_hFilter};
    std::unordered_set<qelVar> seen{m_hFilter};
    while (!pending.empty())
    {
        const qelVar hFilter = pending.back();
        pending.pop_back();
        // Works on raw handles and positions. Attaching a CqFilter to each filter on the way would
        // set render arguments and could add pin flags lists to records that are only being
        // searched.
        const int n = qlist_nItems(qlist_GetItemI(hFilter, kIPins));
        for (int id = 0; id < n; ++id)
        {
            CqPin pin;
            // A pin that cannot be attached or has no peer filter merely ends this path; the
            // search goes on with the others.
            if (!pin.Attach(qlist_GetItemI(qlist_GetItemI(hFilter, kIPins), id)))
                continue;
            CqPin peer;
            if (!pin.GetPeerPin(peer) || !peer.GetFilter())
                continue;
            uint32_t peerUID = 0;
            // An unreadable UID counts as no match, but the filter is still walked, so filters
            // behind it can be found.
            if (qvar_GetValueEx(qlist_GetItemI(peer.GetFilter(), kUID), qVarID_uint, &peerUID) &&
                peerUID == uid)
                return true;
            // insert tells whether the handle is new, so each filter is queued at most once and
            // the loop ends even in a cycle.
            if (seen.insert(peer.GetFilter()).second)
                pending.push_back(peer.GetFilter());
        }
    }
    return false;
}

// --- flags, display position, names -----------------------------------------

uint32_t CqFilter::GetFlags()
{
    if (!m_hFilter)
        return NotInitialised("GetFlags"), 0;
    uint32_t flags = 0;
    // Zero can mean that no flag is set or that the item could not be read.
    return qvar_GetValueEx(m_hFlags, qVarID_uint, &flags) ? flags : 0;
}

bool CqFilter::SetFlags(uint32_t flags)
{
    if (!m_hFilter)
        return NotInitialised("SetFlags");
    return qvar_SetValueEx(m_hFlags, qVarID_uint, &flags);
}

bool CqFilter::AddFlags(uint32_t bits)
{
    if (!m_hFilter)
        return NotInitialised("AddFlags");
    // Bits already set stay set: flags 5 with bits 2 gives 7.
    return SetFlags(GetFlags() | bits);
}

bool CqFilter::RemoveFlags(uint32_t bits)
{
    if (!m_hFilter)
        return NotInitialised("RemoveFlags");
    // Clearing bits that are not set changes nothing: flags 7 without bits 2 gives 5, and doing it
    // again gives 5.
    return SetFlags(GetFlags() & ~bits);
}

// The record stores left, right, top, bottom, so the middle two change places on the way to the
// usual field order. pRect is left alone on failure.
bool CqFilter::GetDisplayPos(QRect* pRect)
{
    if (!m_hFilter)
        return NotInitialised("GetDisplayPos");
    int32_t r[4] = {};
    if (!pRect || !qvar_GetValueEx(m_hDisplayRect, qVarID_rect32, r))
        return false;
    pRect->left = r[0];
    pRect->right = r[1];
    pRect->top = r[2];
    pRect->bottom = r[3];
    return true;
}

// Moves first, then resizes, because the new size is measured from the new corner. Each keep flag
// makes its pair of arguments ignored; with both flags the stored rectangle is written back
// unchanged.
bool CqFilter::SetDisplayPos(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags)
{
    if (!m_hFilter)
        return NotInitialised("SetDisplayPos");
    int32_t r[4] = {}; // x1, x2, y1, y2
    if (!qvar_GetValueEx(m_hDisplayRect, qVarID_rect32, r))
        return false;
    if (!(flags & QF_DISPLAY_KEEP_POS))
    {
        // The far edges move by the same distance as the near ones, which keeps the size, and must
        // do so before r[0] and r[2] are overwritten. Moving 10..109 to x = 50 adds 40 and gives
        // 50..149.
        r[1] += x - r[0];
        r[3] += y - r[2];
        r[0] = x;
        r[2] = y;
    }
    if (!(flags & QF_DISPLAY_KEEP_SIZE))
    {
        // Both edges belong to the rectangle, hence the -1: x 50 with width 100 ends at 149.
        r[1] = r[0] + width - 1;
        r[3] = r[2] + height - 1;
    }
    return qvar_SetValueEx(m_hDisplayRect, qVarID_rect32, r);
}

// Gives empty text instead of null for a detached filter or a missing name, so the result can be
// joined to a message directly.
const char* CqFilter::GetClassName() const
{
    const char* text = m_hFilter ? qstr_GetText(m_hClassName) : nullptr;
    return text ? text : "";
}

const char* CqFilter::GetFilterName() const
{
    const char* text = m_hFilter ? qstr_GetText(m_hFilterName) : nullptr;
    return text ? text : "";
}

// --- options and notifications ----------------------------------------------

bool CqFilter::GraphIsStopped()
{
    // A filter outside any graph has no run to disturb.
    if (!m_hGraph)
        return true;
    CqGraph graph;
    // A graph that cannot be attached counts as not stopped, so editing is refused when its state
    // is unknown.
    return graph.Attach(m_hGraph) && graph.GetRunState() == QG_RUNSTATE_STOPPED;
}

// Fills the list through which a script reaches the filter. The entries refer to the filter's own
// variables and are not copies, so a script's changes need no copying back. caller is the method
// named in reports. After a failure the list is partly filled and the caller gives up the script.
bool CqFilter::BuildExternVars(qelVar hExtern, const char* caller)
{
    auto fail = [caller](const std::string& what) { return qelReportFailure(caller, what); };
    const qelVar hOpt = qlist_CreateItem(hExtern, qVarID_varlist, "Options");
    if (!hOpt || !qvar_SetVarRef(hOpt, m_hOptions))
        return fail("call to SetVarRef failed for Options");
    const qelVar hData = qlist_CreateItem(hExtern, qVarID_varlist, "FilterData");
    if (!hData || !qvar_SetVarRef(hData, m_hFilterData))
        return fail("call to SetVarRef failed for FilterData");
    for (bool input : {true, false})
    {
        const std::string dir = input ? "input" : "output";
        for (int id = 0; id < nPins(input); ++id)
        {
            CqPin pin;
            if (!GetPin(pin, id, input))
                return fail("cannot retrieve " + dir + " pin for script");
            if (!pin.GetValue())
                return fail("cannot get " + dir + " pin value for script");
            // The entry has the pin's type and name, so the script finds a pin under its name.
            // Inputs are added before outputs.
            const qelVar hRef = qlist_CreateItem(hExtern, pin.GetTypeID(), pin.GetName());
            if (!hRef || !qvar_SetVarRef(hRef, pin.GetValue()))
                return fail("cannot reference " + dir + " pin for script");
        }
    }
    return true;
}

// The editor used when a filter brings none of its own. No options is a success without a dialog,
// and so is a cancelled dialog: true does not mean that something was changed.
bool CqFilter::DefaultEditOptions()
{
    if (!m_hOptions)
        return true;
    if (!qvar_IsType(m_hOptions, qVarID_varlist))
        return qelReportFailure("CqFilter::EditOptionsUI", "cannot get options list");
    const int n = qlist_nItems(m_hOptions);
    if (n == 0)
        return true;
    // A single option is edited directly instead of as a list of one, under its own name if it has
    // one.
    if (n == 1)
    {
        const qelVar hItem = qlist_GetItemI(m_hOptions, 0);
        const char* name = qvar_GetName(hItem);
        (void)qvar_EditUI(hItem, name && *name ? name : "Filter options", 0, nullptr); // Cancel keeps them
    }
    else
        (void)qvar_EditUI(m_hOptions, "Filter options", 0, nullptr); // Cancel keeps them
    return true;
}

// Runs the filter's own options editor, or the default one when the class has none: a null
// function for type 1, an empty script for type 2.
bool CqFilter::EditOptionsUI()
{
    auto fail = [](const char* what) { return qelReportFailure("CqFilter::EditOptionsUI", what); };
    if (!m_hFilter)
        return NotInitialised("EditOptionsUI");
    // A run renders from the options and pins on the calculation thread.
    if (!GraphIsStopped())
        return fail("graph is running!");
    if (m_ClassType == 1)
    {
        if (!m_hOptionsFunc)
            return DefaultEditOptions();
        CqFunc func;
        if (!func.Attach(m_hOptionsFunc))
            return fail("cannot attach options function");
        qelVar self = m_hFilter;
        if (!func.SetArgValue(0, qVarID_hvar, &self))
            return fail("cannot set options func arg");
        if (!func.Execute2(nullptr, nullptr))
            return fail("call to options edit function failed");
        return true;
    }
    if (m_ClassType == 2)
    {
        // Unlike in SendNotify, a missing script variable is an error here; only an empty text
        // means that there is no script.
        if (!m_hOptionsScript || !qvar_IsType(m_hOptionsScript, qVarID_string))
            return fail("cannot attach options script");
        const char* text = qstr_GetText(m_hOptionsScript);
        if (!text || !*text)
            return DefaultEditOptions();
        // The script runs from a copy, so it does not depend on the text pointer staying valid
        // while it works on the filter.
        const std::string script = text;
        CqList options;
        const qelVar hExtern = options.CreateItem(qVarID_varlist, "ExternVars");
        if (!hExtern)
            return fail("cannot create script options");
        // BuildExternVars has already reported the reason.
        if (!BuildExternVars(hExtern, "CqFilter::EditOptionsUI"))
            return false;
        if (!qs_Execute(script.c_str(), options.GetHandle(), nullptr))
            return fail("options script failed");
        return true;
    }
    return fail("unknown class type");
}

// Returns the handler's own answer, 1 when the filter has no handler, -1 on failure and 0 for an
// unknown class type. A handler can return these numbers too, so -1 alone does not prove that the
// call failed.
int32_t CqFilter::SendNotify(uint32_t code, void* param)
{
    if (!m_hFilter)
        return NotInitialised("SendNotify"), -1;
    // Every failure of a handler refuses, for function and script classes.
    auto fail = [](const char* what) { return FailedIndex("CqFilter::SendNotify", what); };
    if (m_ClassType == 1)
    {
        if (!m_hNotifyFunc)
            return 1;
        CqFunc func;
        if (!func.Attach(m_hNotifyFunc))
            return fail("cannot attach notify function");
        qelVar self = m_hFilter;
        if (!func.SetArgValue(0, qVarID_hvar, &self))
            return fail("cannot set notify func arg 0");
        if (!func.SetArgValue(1, qVarID_uint, &code))
            return fail("cannot set notify func arg 1");
        // The address of param is passed because the pointer itself is the value to store, not
        // what it points to.
        if (!func.SetArgValue(2, qVarID_voidptr, &param))
            return fail("cannot set notify func arg 2");
        int32_t result = 0;
        // The result is read only after a successful run that left a return value; otherwise the
        // initial 0 could pass for an answer.
        if (!func.Execute2(nullptr, nullptr) || !func.rval.GetHandle() ||
            !qvar_GetValueEx(func.rval.GetHandle(), qVarID_int, &result))
            return fail("call to notify function failed");
        return result;
    }
    if (m_ClassType == 2)
    {
        // A script variable that is missing or not a string counts as no handler, just like an
        // empty text below.
        if (!m_hNotifyScript || !qvar_IsType(m_hNotifyScript, qVarID_string))
            return 1;
        const char* text = qstr_GetText(m_hNotifyScript);
        if (!text || !*text)
            return 1;
        const std::string script = text;
        CqList options;
        const qelVar hExtern = options.CreateItem(qVarID_varlist, "ExternVars");
        if (!hExtern)
            return fail("cannot create script options");
        if (!BuildExternVars(hExtern, "CqFilter::SendNotify"))
            return -1;
        // The script gets the code as NotifyCode next to the options and pins. param is not handed
        // to scripts.
        CqList externs;
        if (!externs.Attach(hExtern) || !externs.SetItemValueA("NotifyCode", qVarID_uint, &code))
            return fail("cannot set NotifyCode");
        TempVar rval(qVarID_int64);
        qelVar hRval = rval.Get();
        if (!hRval || !qs_Execute(script.c_str(), options.GetHandle(), &hRval))
            return fail("notify script failed");
        int64_t value = 0;
        if (!qvar_GetValueEx(rval.Get(), qVarID_int64, &value))
            return fail("cannot get notify script return value");
        // Keeps the low 32 bits of the script's answer: 4294967295 becomes -1 and 4294967296
        // becomes 0.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
    }
    return 0;
}

// --- pin flags --------------------------------------------------------------

bool CqFilter::AddPinFlag(int32_t flagType, int32_t pinIndex, int32_t pinDir, int32_t flagParam)
{
    if (!m_hFilter)
        return NotInitialised("AddPinFlag");
    if (!m_hPinFlags)
        return qelReportFailure("CqFilter::AddPinFlag", "invalid handle to pin flags list");
    // Entries are appended without a search for an equal one, so adding the same flag twice gives
    // two entries.
    qelVar hEntry = qlist_CreateItem(m_hPinFlags, qVarID_varlist, nullptr);
    // This order is fixed: GetPinFlag reads the four values by position, not by key.
    const std::pair<const char*, int32_t> items[] = {
        {"FlagType", flagType}, {"PinIndex", pinIndex}, {"PinDir", pinDir}, {"FlagParam", flagParam}};
    bool ok = hEntry != nullptr;
    for (const auto& [key, value] : items)
    {
        if (!ok)
            break;
        const qelVar h = qlist_CreateItem(hEntry, qVarID_int, key);
        ok = h && qvar_SetValueEx(h, qVarID_int, &value);
    }
    // An entry that could not be completed is deleted, so the list keeps no half-filled one.
    if (!ok)
    {
        if (hEntry)
            qvar_Delete(&hEntry);
        qelReportError("CqFilter::AddPinFlag error:\r\n - cannot create pin flag item");
        return false;
    }
    return true;
}

// Any output pointer may be null when that value is not wanted. Because an unreadable item is not
// a failure, callers should set their variables beforehand, as FindPinFlag does.
bool CqFilter::GetPinFlag(int index, int32_t* pFlagType, int32_t* pPinIndex, int32_t* pPinDir,
                          int32_t* pFlagParam)
{
    if (!m_hFilter)
        return NotInitialised("GetPinFlag");
    if (!m_hPinFlags)
        return qelReportFailure("CqFilter::GetPinFlag", "invalid handle to pin flags list");
    const qelVar hEntry = index < 0 ? nullptr : qlist_GetItemI(m_hPinFlags, index);
    if (!hEntry)
        return qelReportFailure("CqFilter::GetPinFlag", "cannot get pin flag item");
    // An item that is missing or unreadable leaves that output as it was.
    int32_t* outs[] = {pFlagType, pPinIndex, pPinDir, pFlagParam};
    for (int i = 0; i < 4; ++i)
    {
        int32_t value = 0;
        if (outs[i] && qvar_GetValueEx(qlist_GetItemI(hEntry, i), qVarID_int, &value))
            *outs[i] = value;
    }
    return true;
}

// Returns the first match at or after start, or -1. pinIndex -1 accepts any pin, but the direction
// must always match, and FlagParam is not looked at. With matches at 0 and 3, start 0 gives 0 and
// start 1 gives 3. A negative start fails in GetPinFlag.
int CqFilter::FindPinFlag(int32_t flagType, int32_t pinIndex, int32_t pinDir, int start)
{
    if (!m_hFilter)
        return NotInitialised("FindPinFlag"), -1;
    if (!m_hPinFlags)
        return qelReportFailure("CqFilter::FindPinFlag", "invalid handle to pin flags list"), -1;
    // Counted again on every pass: a caller may delete entries between
    // searches.
    for (int i = start; i < qlist_nItems(m_hPinFlags); ++i)
    {
        int32_t type = 0;
        int32_t pin = 0;
        int32_t dir = 0;
        if (!GetPinFlag(i, &type, &pin, &dir, nullptr))
            return qelReportFailure("CqFilter::FindPinFlag", "cannot get pin flag"), -1;
        if (type == flagType && (pinIndex == -1 || pin == pinIndex) && dir == pinDir)
            return i;
    }
    return -1;
}

bool CqFilter::DeletePinFlag(int index)
{
    if (!m_hFilter)
        return NotInitialised("DeletePinFlag");
    if (!m_hPinFlags)
        return qelReportFailure("CqFilter::DeletePinFlag", "invalid handle to pin flags list");
    if (index < 0 || !qlist_DelItemI(m_hPinFlags, index))
        return qelReportFailure("CqFilter::DeletePinFlag", "call to qlist_DelItemI failed");
    return true;
}

// --- rendering ----------------------------------------------------------------

bool CqFilter::Render()
{
    // Renders in three steps: prepare the inputs, stop here if the filter is suspended, then run
    // the function or script. True means that the filter's code returned 0 or that the filter is
    // suspended.
    if (!m_hFilter)
        return NotInitialised("Render");
    auto fail = [](const char* what) { return qelReportFailure("CqFilter::Render", what); };
    for (int i = 0; i < nIPins(); ++i)
    {
        CqPin pin;
        if (!GetIPin(pin, i))
            return fail("cannot get input pin");
        if (pin.IsConnected())
        {
            // A connected input gets its value before the filter's own code runs; if one cannot be
            // pulled, that code does not run at all.
            if (!pin.Pull())
                return fail("call to CqPin::Pull failed");
            continue;
        }
        // Pointers and handles entered on a pin mean nothing in a new run.
        if (pin.GetTypeID() == qVarID_voidptr)
        {
            void* none = nullptr;
            (void)qvar_SetValueEx(pin.GetValue(), qVarID_voidptr, &none); // the pin's own type: cannot fail
        }
        else if (pin.GetTypeID() == qVarID_hvar)
        {
            qelVar none = nullptr;
            (void)qvar_SetValueEx(pin.GetValue(), qVarID_hvar, &none); // the pin's own type: cannot fail
        }
    }
    // Tested after the loop, so a suspended filter still pulls its inputs. Its outputs are not
    // written here, and the render counts as a success.
    if (GetFlags() & QF_FLAG_SUSPENDED)
    {
        qelReportError("CqFilter::Render warning:\r\n - filter has been suspended");
        return true;
    }
    if (m_ClassType == 1)
    {
        // A failed or aborted call is only written to the log, not reported as an error.
        if (!m_RenderFunc.GetHandle() || !m_RenderFunc.Execute2(nullptr, nullptr))
        {
            qelWriteToLog("CqFilter::Render error:\r\n - call to render function failed or was aborted");
            return false;
        }
        int32_t code = 0;
        // A return value that cannot be read is a failure of its own; the initial 0 must not be
        // taken for success.
        if (!m_RenderFunc.rval.GetHandle() || !m_RenderFunc.rval.GetValueEx(qVarID_int, &code))
            return fail("cannot get render function return value");
        if (code != 0)
        {
            qelWriteToLog("CqFilter::Render error:\r\n - call to filter render function returned error code");
            return false;
        }
        return true;
    }
    if (m_ClassType != 2)
        return false;

    // The type is checked again because the variable's text is read at each render, not when
    // attaching. Without a text the script is empty.
    const char* text = qvar_IsType(m_hRenderScript, qVarID_string) ? qstr_GetText(m_hRenderScript) : nullptr;
    const std::string script = text ? text : "";
    CqList options;
    const qelVar hExtern = options.CreateItem(qVarID_varlist, "ExternVars");
    if (!hExtern)
        return fail("render script failed");
    // These are references as in BuildExternVars, so what a script stores in FilterData is still
    // there at the next render.
    for (const auto& [key, hTarget] :
         {std::pair{"Options", m_hOptions}, std::pair{"FilterData", m_hFilterData}})
    {
        if (!hTarget)
            continue;
        const qelVar hRef = qlist_CreateItem(hExtern, qVarID_varlist, key);
        if (!hRef || !qvar_SetVarRef(hRef, hTarget))
        {
            qelReportError(std::string("CqFilterFactory::Render error:\r\n - call to SerVarRef failed for ") +
                           key);
            return false;
        }
    }
    // Outputs are referenced as well: the script writes its results straight into the output pins,
    // and no step after the run copies them.
    for (bool input : {true, false})
    {
        const std::string dir = input ? "input" : "output";
        for (int id = 0; id < nPins(input); ++id)
        {
            CqPin pin;
            if (!GetPin(pin, id, input))
                return fail(("cannot retrieve " + dir + " pin for script").c_str());
            if (!pin.GetValue())
                return fail(("cannot get " + dir + " pin value for script").c_str());
            const qelVar hRef = qlist_CreateItem(hExtern, qvar_GetTypeID(pin.GetValue()), pin.GetName());
            if (!hRef || !qvar_SetVarRef(hRef, pin.GetValue()))
                return fail(("cannot reference " + dir + " pin for script").c_str());
        }
    }
    TempVar rval(qVarID_int64);
    qelVar hRval = rval.Get();
    if (!hRval || !qs_Execute(script.c_str(), options.GetHandle(), &hRval))
        return fail("render script failed");
    // Read back after the run, since the variable was created as int64 but a script can leave
    // another type in it. Such a result is refused, not converted.
    const int32_t type = qvar_GetTypeID(rval.Get());
    if (type != qVarID_int64)
    {
        CqStr name;
        // The text belongs to name, which therefore has to live until the message is built.
        const char* typeName = qtype_GetName(type, name.GetHandle()) ? name.GetText() : nullptr;
        return fail(("invalid script rval type (int64 expected, " + std::string(typeName ? typeName : "?") +
                     "/" + std::to_string(type) + " returned)")
                        .c_str());
    }
    int64_t code = 0;
    if (!qvar_GetValueEx(rval.Get(), qVarID_int64, &code))
        return fail("cannot get render script return value");
    if (code != 0)
    {
        qelWriteToLog("CqFilter::Render error:\r\n - call to filter render script returned error code");
        return false;
    }
    return true;
}

// Passes a filter's message to the graph's report function. The arguments there are filter,
// function name, message, so the last two are in the opposite order to the parameters here.
// Problems in this method go to qelReportError directly, as calling itself could repeat without
// end.
void CqFilter::ReportError(const char* message, const char* funcName)
{
    auto fail = [](const char* what)
    { qelReportError(std::string("CqFilter::ReportError error:\r\n - ") + what); };
    if (!message)
        return fail("invalid error message");
    if (!*message)
        return fail("zero-length error message");
    if (!funcName || !*funcName)
        return fail("zero-length function name");
    if (!m_hFilter)
        return fail("no filter attached");
    CqFunc func;
    if (!func.GetFunc("QelGraph.ReportFilterError"))
        return fail("cannot get 'QelGraph.ReportFilterError' function");
    qelVar self = m_hFilter;
    // Arguments are set left to right and the call is made only if all three were accepted. Its
    // result is not used.
    if (func.SetArgValue(0, qVarID_hvar, &self) && func.SetArgText(1, funcName) &&
        func.SetArgText(2, message))
        func.Execute2(nullptr, nullptr);
}

// Shared start of functions that receive a filter as their first argument: item 0 of args must
// hold a handle that is not null. noArgs is the text reported when there is no argument list.
// filter is not touched until a handle has been read, and is left detached if Attach refuses it.
bool QelGraph::AttachFilterArg(const char* caller, qelVar args, const char* noArgs, CqFilter& filter)
{
    if (!args)
        return qelReportFailure(caller, noArgs);
    qelVar hFilter = nullptr;
    if (!qvar_GetValueEx(qlist_GetItemI(args, 0), qVarID_hvar, &hFilter) || !hFilter)
        return qelReportFailure(caller, "invalid filter handle");
    if (!filter.Attach(hFilter))
        return qelReportFailure(caller, "cannot attach filter");
    return true;
}
