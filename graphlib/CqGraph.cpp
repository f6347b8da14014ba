/*
 * Keeps a graph of filters in one host variable list, edits its filters and connections, and runs
 * it. The object holds only handles into that list, set by Create or Attach. Adding, removing,
 * connecting and disconnecting are refused unless the run state is stopped. Run claims the run
 * state, resets the filters' flags, notifies the filters and repeats Render sweeps until all
 * filters have finished, one has failed or Abort has asked for a stop. These methods share the run
 * state through atomic access to the variable's own memory, so a request from another thread is
 * noticed between sweeps.
 */
#include "graphlib/CqGraph.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

#include "graphlib/CqFilter.h"
#include "graphlib/CqFilterFactory.h"
#include "graphlib/CqPin.h"
#include "sdk/CqStr.h"
#include "sdk/qelBinding.h"
#include "sdk/qelServices.h"
#include "sdk/qelTypes.h"
#include "sdk/qelRecordItems.h"
#include "sdk/qelVarCast.h"
#include "sdk/qelWrappers.h"

namespace
{
bool Report(const char* op, const std::string& what)
{
    return qelReportFailure(std::string("CqGraph::") + op, what);
}

} // namespace

// Forgets the handles without deleting anything, so the graph's list stays with the host and can
// be attached again.
void CqGraph::Detach()
{
    m_hGraph = nullptr;
    m_Version = 0;
    m_hFilterList = nullptr;
    m_hFileName = nullptr;
    m_hLastUID = nullptr;
    m_hRunState = nullptr;
}

// A graph held before is only let go, not deleted, so its handle must be kept elsewhere if it is
// still needed. m_hGraph is set last: until the record is complete, methods that test it treat the
// object as not initialised.
bool CqGraph::Create()
{
    Detach();
    qelVar hGraph = qvar_Create(qVarID_varlist);
    if (!hGraph)
        return Report("Create", "cannot create graph");
    // The members are cleared before the record is deleted because CreateRecordItems may already
    // have filled some with handles to items inside it, which would be left dangling.
    auto fail = [this, &hGraph](const char* what)
    {
        Report("Create", what);
        Detach();
        qvar_Delete(&hGraph);
        return false;
    };
    const uint32_t one = 1;
    const uint32_t zero = 0;
    const qelVar hVersion = qlist_CreateItem(hGraph, qVarID_uint, "GraphVersion");
    if (!hVersion || !qvar_SetValueEx(hVersion, qVarID_uint, &one))
        return fail("cannot set version number");
    // The record's items after its version; the counters start at 0.
    const qel::RecordItem<CqGraph> items[] = {
        {&CqGraph::m_hFilterList, qVarID_varlist, "FilterList", nullptr, "filter list"},
        {&CqGraph::m_hLastUID, qVarID_uint, "LastUID", &zero, "UID"},
        {&CqGraph::m_hFileName, qVarID_string, "FileName", nullptr, "file name"},
        {&CqGraph::m_hRunState, qVarID_uint, "RunState", &zero, "run state"},
    };
    const auto itemFailed = [&](const qel::RecordItem<CqGraph>& item, bool settingValue)
    { return fail(((settingValue ? "cannot set " : "cannot create ") + std::string(item.What)).c_str()); };
    if (!qel::CreateRecordItems(*this, hGraph, items, itemFailed))
        return false;
    m_hGraph = hGraph;
    m_Version = 1;
    return true;
}

// Every item of the record must be present. On failure all handles are cleared again, so the
// object does not stay half attached. The run state also has its type checked, as it is later used
// through its raw memory as a 32-bit integer.
bool CqGraph::Attach(qelVar hGraph)
{
    Detach();
    if (!hGraph)
        return Report("Attach", "invalid graph handle");
    auto fail = [this](const std::string& what)
    {
        Detach();
        return Report("Attach", what);
    };
    uint32_t version = 0;
    const qelVar hVersion = qlist_GetItemA(hGraph, "GraphVersion");
    if (!hVersion || !qvar_GetValueEx(hVersion, qVarID_uint, &version))
        return fail("cannot get graph version");
    if (version == 0)
    {
        // Left by Reset; the layout is that of version 1.
        version = 1;
        if (!qvar_SetValueEx(hVersion, qVarID_uint, &version))
            return fail("cannot get graph version");
    }
    else if (version != 1)
        return fail("unsupported graph version (" + std::to_string(static_cast<int32_t>(version)) + ")");
    if (!(m_hFilterList = qlist_GetItemA(hGraph, "FilterList")))
        return fail("cannot retrieve filter list");
    if (!(m_hLastUID = qlist_GetItemA(hGraph, "LastUID")))
        return fail("cannot retrieve UID");
    if (!(m_hFileName = qlist_GetItemA(hGraph, "FileName")))
        return fail("cannot retrieve file name");
    if (!(m_hRunState = qlist_GetItemA(hGraph, "RunState")) || !qvar_IsType(m_hRunState, qVarID_uint))
        return fail("cannot retrieve run state");
    m_hGraph = hGraph;
    m_Version = version;
    return true;
}

// Empties the graph but keeps its record and this object's handles. The version is set to 0 first
// and stays so until the next Attach turns it back into 1. Filters go without their destroy step
// or a disconnect notification. With no graph attached there is nothing to do, which counts as
// success.
bool CqGraph::Reset()
{
    if (!m_hGraph)
        return true;
    const uint32_t zero = 0;
    const qelVar hVersion = qlist_GetItemA(m_hGraph, "GraphVersion");
    if (!hVersion || !qvar_SetValueEx(hVersion, qVarID_uint, &zero))
        return Report("Reset", "cannot reset graph version");
    m_Version = 0;
    // Has to precede the deletion, since the factory is told about each filter through its record
    // in the list.
    ForgetFilters(m_hFilterList);
    if (!qlist_DelAll(m_hFilterList))
        return Report("Reset", "cannot delete filters");
    if (!qvar_SetValueEx(m_hLastUID, qVarID_uint, &zero))
        return Report("Reset", "cannot reset UID");
    if (!qstr_SetText(m_hFileName, ""))
        return Report("Reset", "cannot reset file name");
    if (!SetRunState(QG_RUNSTATE_STOPPED))
        return Report("Reset", "cannot reset RunState");
    return true;
}

// A missing class list is no error, as there is then no factory to tell. Records that cannot be
// attached are passed over, so one of them does not stop the reset.
void CqGraph::ForgetFilters(qelVar hFilterList)
{
    CqFilterFactory factory;
    if (!QelGraph::GetClassFactoryVar(factory))
        return;
    for (int i = 0; i < qlist_nItems(hFilterList); ++i)
    {
        CqFilter filter;
        if (filter.Attach(qlist_GetItemI(hFilterList, i)))
            factory.ForgetFilter(filter);
    }
}

// Unlike Reset, this takes filters out through RemoveFilter, so their pins are disconnected and
// the factory's destroy step is called. If a removal fails, the graph and its remaining filters
// stay, and the object remains attached.
bool CqGraph::Delete()
{
    if (!m_hGraph)
        return true;
    if (GetRunState() != QG_RUNSTATE_STOPPED)
        return Report("Delete", "graph is running!");
    qelWriteToLog("CqGraph::Delete");
    // Index 0 is right each time because the list closes up after a removal: three filters take
    // three calls with index 0.
    while (nFilters() > 0)
        if (!RemoveFilter(0))
            return Report("Delete", "call to RemoveFilter failed");
    // The host call takes the address of a handle; passing a copy leaves m_hGraph untouched if the
    // deletion fails.
    qelVar hGraph = m_hGraph;
    if (!qvar_Delete(&hGraph))
        return Report("Delete", "cannot delete graph");
    Detach();
    qelWriteToLog("CqGraph::Delete - done!");
    return true;
}

int CqGraph::nFilters() const
{
    return m_hGraph ? qlist_nItems(m_hFilterList) : 0;
}

bool CqGraph::GetFilter(CqFilter& filter, int index)
{
    if (!m_hGraph)
        return Report("GetFilter", "graph is not initialised");
    // A negative index becomes a null item without asking the list, and then takes the same report
    // as an index past the end.
    const qelVar hFilter = index < 0 ? nullptr : qlist_GetItemI(m_hFilterList, index);
    if (!hFilter)
        return Report("GetFilter", "cannot get filter " + std::to_string(index) + " (of " +
                                       std::to_string(nFilters()) + ")");
    if (!filter.Attach(hFilter))
        return Report("GetFilter", "cannot attach filter");
    return true;
}

// Searches in list order and stops at the first match. A UID that no filter has gives false
// without a report, while a filter that cannot be read gives false with one. UID 0 is refused
// because GetUID returns it for failure and hands out numbers from 1 upwards.
bool CqGraph::GetFilterByUID(CqFilter& filter, uint32_t uid)
{
    if (uid == 0)
        return Report("GetFilterByUID", "invalid UID argument");
    for (int i = 0; i < nFilters(); ++i)
    {
        CqFilter candidate;
        if (!GetFilter(candidate, i))
            return Report("GetFilterByUID", "cannot get filter");
        if (candidate.GetUID() == uid)
        {
            if (!filter.Attach(candidate.GetHandle()))
                return Report("GetFilter", "cannot attach filter (case 2)");
            return true;
        }
    }
    return false;
}

// Returns the index of the new filter, or -1 after a report. The record is placed in the list
// before the factory fills it, so it sits at the end and its index is the filter count minus one.
int CqGraph::AddFilter(const char* className, uint32_t uid)
{
    if (!m_hGraph)
        return Report("AddFilter", "graph is not initialised"), -1;
    if (GetRunState() != QG_RUNSTATE_STOPPED)
        return Report("AddFilter", "graph is running!"), -1;
    if (!className || !*className)
        return Report("AddFilter", "invalid class name"), -1;
    CqFilterFactory factory;
    if (!QelGraph::GetClassFactoryVar(factory))
        return Report("AddFilter", "cannot initialise filter factory"), -1;
    qelVar hRecord = qlist_CreateItem(m_hFilterList, qVarID_varlist, nullptr);
    if (!hRecord)
        return Report("AddFilter", "cannot create filter"), -1;
    // The record is already in the list at this point. Without the deletion a failed creation
    // would leave an unfinished filter that is counted and visited by every later sweep.
    if (!factory.CreateFilter(hRecord, className, *this, uid))
    {
        qelReportError("CqFilterFactory::CreateFilter error:\r\n - cannot create filter");
        qvar_Delete(&hRecord);
        return -1;
    }
    return nFilters() - 1;
}

// The order of steps matters: pins are disconnected while the filters at both ends still exist,
// the destroy step gets a record that is still whole, and only then is the record deleted. Filters
// behind the removed one move down by one, so indices kept by a caller become stale.
bool CqGraph::RemoveFilter(int index)
{
    if (!m_hGraph)
        return Report("RemoveFilter", "graph is not initialised");
    if (GetRunState() != QG_RUNSTATE_STOPPED)
        return Report("RemoveFilter", "graph is running!");
    CqFilter filter;
    if (!GetFilter(filter, index))
        return Report("RemoveFilter", "cannot get filter");
    qelWriteToLog(std::string("CqGraph::RemoveFilter - removing '") + filter.GetClassName() + "'");
    qelWriteToLog("CqGraph::RemoveFilter - disconnecting pins");
    if (!filter.Disconnect())
        return Report("RemoveFilter", "cannot disconnect filter");
    qelWriteToLog("CqGraph::RemoveFilter - destroying filter");
    CqFilterFactory factory;
    if (!QelGraph::GetClassFactoryVar(factory))
        return Report("RemoveFilter", "cannot initialise filter factory");
    // The result is not used, so a failing destroy step does not keep the filter in the graph.
    factory.DestroyFilter(filter);
    qelWriteToLog("CqGraph::RemoveFilter - deleting filter");
    if (!qlist_DelItemI(m_hFilterList, index))
        return Report("RemoveFilter", "cannot delete filter");
    qelWriteToLog("CqGraph::RemoveFilter - done!");
    return true;
}

// Compares handles, not UIDs or names, so the filter is found only when the object is attached to
// the very record in this list. A filter that is absent gives -1 without a report, an invalid call
// gives -1 with one.
int CqGraph::FindFilter(const CqFilter* filter)
{
    if (!m_hGraph)
        return Report("FindFilter", "graph is not initialised"), -1;
    if (!filter || !filter->GetHandle())
        return Report("FindFilter", "invalid filter handle"), -1;
    if (!qvar_IsType(m_hFilterList, qVarID_varlist))
        return Report("FindFilter", "invalid filter list handle"), -1;
    const int n = qlist_nItems(m_hFilterList);
    for (int i = 0; i < n; ++i)
        if (qlist_GetItemI(m_hFilterList, i) == filter->GetHandle())
            return i;
    return -1;
}

// Stores the number it hands out, so the UID of a removed filter does not come back until Reset
// sets the counter to 0. A new graph gives 1 first, and 0 means failure.
uint32_t CqGraph::GetUID()
{
    if (!m_hGraph)
        return Report("GetUID", "graph is not initialised"), 0;
    if (!m_hLastUID)
        return Report("GetUID", "invalid UID handle"), 0;
    uint32_t last = 0;
    if (!qvar_GetValueEx(m_hLastUID, qVarID_uint, &last))
        return Report("GetUID", "cannot get UID"), 0;
    // One more step from 4294967295 would wrap to 0, the failure value, and then repeat numbers
    // already handed out. The counter is left as it is instead.
    if (last == std::numeric_limits<uint32_t>::max())
        return Report("GetUID", "UID overflow"), 0;
    const uint32_t next = last + 1;
    if (!qvar_SetValueEx(m_hLastUID, qVarID_uint, &next))
        return Report("GetUID", "cannot set UID value"), 0;
    return next;
}

// --- run state ----------------------------------------------------------------

uint32_t* CqGraph::RunStatePtr() const
{
    if (!m_hRunState || !qvar_IsType(m_hRunState, qVarID_uint))
        return nullptr;
    // The pointer leads into the variable's own storage, so atomic operations on it are seen by
    // every object attached to the same graph. It is valid only as long as that variable exists.
    // std::atomic_ref requires aligned storage, and using it on a misaligned address would be
    // undefined behaviour, hence the null.
    auto* p = static_cast<uint32_t*>(qvar_GetDataPtr(m_hRunState));
    if (!p || reinterpret_cast<uintptr_t>(p) % std::atomic_ref<uint32_t>::required_alignment != 0)
        return nullptr;
    return p;
}

// Wraps RunStatePtr with reports under the caller's own operation name, so that a null result
// needs no further report from the caller.
uint32_t* CqGraph::RunStateFor(const char* op, const char* missing) const
{
    if (!m_hGraph)
        return Report(op, "graph is not initialised"), nullptr;
    uint32_t* p = RunStatePtr();
    if (!p)
        Report(op, missing);
    return p;
}

int32_t CqGraph::GetRunState() const
{
    uint32_t* p = RunStateFor("GetRunState", "cannot get run state");
    if (!p)
        return 0;
    // The acquire load pairs with the release store in SetRunState: a thread that reads the
    // stopped state stored at the end of a run also sees what the run wrote before it.
    return static_cast<int32_t>(std::atomic_ref<uint32_t>(*p).load(std::memory_order_acquire));
}

bool CqGraph::SetRunState(int32_t state)
{
    // The run state handle alone is enough here; the call is refused at once only when the graph
    // handle is missing as well.
    if (!m_hGraph && !m_hRunState)
        return Report("SetRunState", "graph is not initialised");
    uint32_t* p = RunStatePtr();
    if (!p)
        return Report("SetRunState", "cannot set run state");
    std::atomic_ref<uint32_t>(*p).store(static_cast<uint32_t>(state), std::memory_order_release);
    return true;
}

// --- running ------------------------------------------------------------------

bool CqGraph::Run()
{
    // Blocks the calling thread until the run is over. True covers a finished run, one stopped by
    // Abort, an empty graph and a graph that is already running; false means a veto, a failed
    // filter or an unusable run state.
    uint32_t* p = RunStateFor("Run", "cannot set run state");
    if (!p)
        return false;
    std::atomic_ref<uint32_t> state(*p);
    if (static_cast<int32_t>(state.load(std::memory_order_acquire)) == QG_RUNSTATE_RUNNING)
        return true;
    if (nFilters() == 0)
        return true;
    qelWriteToLog("CqGraph::Run called");
    // A second run started at the same moment finds the graph running.
    uint32_t expected = state.load(std::memory_order_acquire);
    // compare_exchange_weak may fail without a real change and then loads the present value into
    // expected, so the running test is repeated on that value before each new attempt.
    do
    {
        if (static_cast<int32_t>(expected) == QG_RUNSTATE_RUNNING)
            return true;
    } while (!state.compare_exchange_weak(expected, static_cast<uint32_t>(QG_RUNSTATE_RUNNING),
                                          std::memory_order_acq_rel));

    // Clears what the previous run left and suspends disabled filters from the start. This is a
    // loop of its own so that all flags are reset before the first RUN_START handler is called.
    for (int i = 0; i < nFilters(); ++i)
    {
        CqFilter filter;
        if (!GetFilter(filter, i))
            continue;
        const uint32_t flags = filter.GetFlags() & ~(QF_FLAG_RENDERED | QF_FLAG_SUSPENDED);
        filter.SetFlags(flags & QF_FLAG_DISABLED ? flags | QF_FLAG_SUSPENDED : flags);
    }
    for (int i = 0; i < nFilters(); ++i)
    {
        CqFilter filter;
        if (!GetFilter(filter, i))
            continue;
        // A filter can veto the run by returning the abort value. The state must go back to
        // stopped before leaving, or the graph would count as running and refuse edits and further
        // runs.
        if (filter.SendNotify(QF_NOTIFY_RUN_START, nullptr) == QG_RUNSTATE_ABORT)
        {
            Report("Run", "run aborted by filter notification");
            if (!SetRunState(QG_RUNSTATE_STOPPED))
                return Report("Run", "cannot set run state (2)");
            return false;
        }
    }
    int result = 1;
    // Render gives 1 while filters are still waiting, 0 when all have finished and -2 on failure.
    // The abort request is looked at only after a sweep that gave 1, so the filters of a sweep
    // already begun are still rendered.
    while ((result = Render()) == 1)
    {
        if (static_cast<int32_t>(state.load(std::memory_order_acquire)) == QG_RUNSTATE_ABORT)
            break;
    }
    // Stopping clears a request that came after the last sweep too.
    if (!SetRunState(QG_RUNSTATE_STOPPED))
        return Report("Run", "cannot set run state (4)");
    // A run that was aborted leaves the loop with result 1 and therefore does not count as a
    // failure.
    if (result == -2)
        return Report("Run", "a filter failed to render");
    qelWriteToLog("CqGraph::Run - done!");
    return true;
}

// Makes one sweep in list order. For a chain A to B to C listed as C, B, A, the first sweep
// renders only A (finished is 1 of 3), the second B and the third C, which gives 0. Listed as A,
// B, C, the same chain is done in one sweep.
int CqGraph::Render()
{
    if (!m_hGraph)
        return Report("Render", "graph is not initialised"), -2;
    int finished = 0;
    for (int i = 0; i < nFilters(); ++i)
    {
        CqFilter filter;
        if (!GetFilter(filter, i))
            return Report("Render", "cannot get filter"), -2;
        const uint32_t flags = filter.GetFlags();
        // Filters settled in an earlier sweep are counted again, as finished starts from 0 each
        // time.
        if (flags & (QF_FLAG_RENDERED | QF_FLAG_SUSPENDED))
        {
            ++finished;
            continue;
        }
        // A filter with no connection at all is suspended instead of rendered, and so counts as
        // finished in this and later sweeps.
        if (filter.nPinsConnected() == 0)
        {
            if (!filter.AddFlags(QF_FLAG_SUSPENDED))
                return Report("Render", "cannot set filter flags for disconnected filter"), -2;
            ++finished;
            continue;
        }
        int waiting = 0;
        bool suspendedUpstream = false;
        for (int id = 0; id < filter.nIPins() && !suspendedUpstream; ++id)
        {
            CqPin pin;
            if (!filter.GetIPin(pin, id))
                return Report("Render", "cannot get input pin"), -2;
            if (!pin.IsConnected())
                continue;
            CqPin peer;
            if (!pin.GetPeerPin(peer))
                return Report("Render", "cannot get peer pin"), -2;
            CqFilter peerFilter;
            if (!peerFilter.Attach(peer.GetFilter()))
                return Report("Render", "cannot get peer pin's filter"), -2;
            const uint32_t peerFlags = peerFilter.GetFlags();
            // A suspended peer normally lacks the rendered flag and raises this count too. That is
            // why suspension is acted on before the count: the filter would otherwise wait for a
            // peer that will not render in this run.
            if (!(peerFlags & QF_FLAG_RENDERED))
                ++waiting;
            suspendedUpstream = (peerFlags & QF_FLAG_SUSPENDED) != 0;
        }
        // Suspension travels downstream in this way: with A disabled in a chain A to B to C, B is
        // suspended because of A, and C because of B.
        if (suspendedUpstream)
        {
            if (!filter.AddFlags(QF_FLAG_SUSPENDED))
                return Report("Render", "cannot set filter flags"), -2;
            ++finished;
            continue;
        }
        // Not counted as finished, so the sweep gives 1 and the filter is tried again in the next
        // one. A filter without connected inputs has nothing to wait for and renders at once.
        if (waiting > 0)
            continue;
        if (!filter.Render())
        {
            qelWriteToLog("CqGraph::Render error:\r\n - call to CqFilter::Render failed");
            return -2;
        }
        // Set only after a successful render. Filters further down the list that depend on this
        // one can then still render in the same sweep.
        if (!filter.AddFlags(QF_FLAG_RENDERED))
            return Report("Render", "cannot set filter flags"), -2;
        qCalcMan_HideCalcProgress();
        ++finished;
    }
    return finished == nFilters() ? 0 : 1;
}

// Only leaves a request and does not wait for the run to end. It also returns true when nothing
// was running; false means that the run state could not be reached.
bool CqGraph::Abort()
{
    uint32_t* p = RunStateFor("Abort", "cannot set run state");
    if (!p)
        return false;
    // Only a running graph is asked to stop: a run that ends meanwhile must
    // not leave the request behind.
    uint32_t expected = static_cast<uint32_t>(QG_RUNSTATE_RUNNING);
    if (std::atomic_ref<uint32_t>(*p).compare_exchange_strong(
            expected, static_cast<uint32_t>(QG_RUNSTATE_ABORT), std::memory_order_acq_rel))
        qelWriteToLog("CqGraph::Abort called");
    return true;
}

// --- connections --------------------------------------------------------------

int CqGraph::ConnectPins(CqPin* pInput, CqPin* pOutput)
{
    // A refusal is reported and gives -1. Success gives 0, and a type mismatch gives -3 with only
    // a log entry, so a caller can tell it from the other failures.
    auto refuse = [](const char* what)
    {
        Report("ConnectPins", what);
        return -1;
    };
    if (!m_hGraph)
        return refuse("graph is not initialised");
    if (GetRunState() != QG_RUNSTATE_STOPPED)
        return refuse("graph is running!");
    if (!pInput || !pInput->GetHandle())
        return refuse("invalid input pin handle");
    if (!pOutput || !pOutput->GetHandle())
        return refuse("invalid output pin handle");
    if (pInput->GetDirection() != QF_PIN_INPUT)
        return refuse("invalid input pin direction");
    if (pOutput->GetDirection() != QF_PIN_OUTPUT)
        return refuse("invalid output pin direction");
    if (pInput->IsConnected())
        return refuse("input pin is already connected");
    if (pOutput->IsConnected())
        return refuse("output pin is already connected");

    const int32_t a = pInput->GetTypeID();
    const int32_t b = pOutput->GetTypeID();
    // Equal types, void on either side, or exactly one variant pass without a trial cast. Two
    // variants are equal types and pass here as well, which is why they need their own refusal
    // further down.
    const bool noTest =
        a == b || a == qVarID_void || b == qVarID_void || ((a == qVarID_variant) != (b == qVarID_variant));
    if (!noTest)
    {
        // The cast of the output's present value is tried on a scratch variable, so neither pin is
        // changed by the test.
        CqVar probe;
        if (!probe.Create(a) || !qvar_Cast(probe.GetHandle(), a, pOutput->GetValue()))
        {
            qelWriteToLog("CqGraph::ConnectPins warning:\r\n - data type mismatch (" +
                          qtype_NameOr(a, std::to_string(a)) + " vs " + qtype_NameOr(b, std::to_string(b)) +
                          ")");
            return -3;
        }
    }
    if (a == qVarID_variant && b == qVarID_variant)
        return refuse("cannot connect two variant pins; one of the pins must have a definite type");

    CqFilter outFilter;
    if (!outFilter.Attach(pOutput->GetFilter()))
        return refuse("cannot get output pin filter");
    CqFilter inFilter;
    if (!inFilter.Attach(pInput->GetFilter()))
        return refuse("cannot get input pin filter");
    if (outFilter.GetUID() == inFilter.GetUID())
        return refuse("cannot connect pins on same filter");
    // If the input's filter already lies upstream of the output's filter, the new link would close
    // a loop, and in Render each filter of the loop would wait for another one without end.
    if (outFilter.IsUpstream(inFilter.GetUID()))
        return refuse("cannot connect circular graph");

    // A connection is recorded at both pins, so when the second half fails the first has to be
    // taken back.
    if (!pOutput->ConnectTo(*pInput))
        return refuse("cannot connect output pin");
    if (!pInput->ConnectTo(*pOutput))
    {
        pOutput->Disconnect();
        return refuse("cannot connect input pin");
    }
    // The handlers are asked after the link exists at both ends, so they can inspect it; a
    // negative answer undoes it. DisconnectPin then notifies both filters, including the input's
    // filter, which has not been told of the connection yet.
    if (outFilter.SendNotify(QF_NOTIFY_PIN_CONNECT, pOutput->GetHandle()) < 0)
    {
        qelWriteToLog("CqGraph::ConnectPins error:\r\n - output pin connection refused by "
                      "QF_NOTIFY_PIN_CONNECT handler");
        DisconnectPin(pOutput);
        return -1;
    }
    if (inFilter.SendNotify(QF_NOTIFY_PIN_CONNECT, pInput->GetHandle()) < 0)
    {
        qelWriteToLog("CqGraph::ConnectPins error:\r\n - input pin connection refused by "
                      "QF_NOTIFY_PIN_CONNECT handler");
        DisconnectPin(pInput);
        return -1;
    }
    return 0;
}

// Either end of the connection may be given. The graph must be stopped, since Render follows these
// links to find the filters it has to wait for.
bool CqGraph::DisconnectPin(CqPin* pPin)
{
    if (!m_hGraph)
        return Report("DisconnectPin", "graph is not initialised");
    if (GetRunState() != QG_RUNSTATE_STOPPED)
        return Report("DisconnectPin", "graph is running!");
    if (!pPin || !pPin->GetHandle())
        return Report("DisconnectPin", "invalid pin handle");
    if (!pPin->IsConnected())
        return Report("DisconnectPin", "pin is not connected");
    // The peer has to be fetched first: once the pin is disconnected, it no longer leads to the
    // other end.
    CqPin peer;
    if (!pPin->GetPeerPin(peer))
        return Report("DisconnectPin", "cannot get peer pin");
    if (!pPin->Disconnect())
        return Report("DisconnectPin", "call to disconnect failed");
    if (!peer.Disconnect())
        return Report("DisconnectPin", "call to peer disconnect failed");
    // Both ends are already free when the first handler runs, so neither filter sees a
    // half-removed link. The handlers' answers are ignored, as a disconnection cannot be refused.
    CqFilter filter;
    if (filter.Attach(pPin->GetFilter()))
        filter.SendNotify(QF_NOTIFY_PIN_DISCONNECT, pPin->GetHandle());
    CqFilter peerFilter;
    if (peerFilter.Attach(peer.GetFilter()))
        peerFilter.SendNotify(QF_NOTIFY_PIN_DISCONNECT, peer.GetHandle());
    return true;
}
