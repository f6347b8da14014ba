/*
 * Gives typed access to one pin record, a host list whose items are read by position, and
 * maintains this pin's side of a connection. Attach has to succeed first: it caches the item
 * handles, and the getters, setters and link methods then read or write the host's items through
 * them. A link consists of three items, the peer's pin handle, its filter's UID and its pin ID,
 * and the handle alone decides whether the pin counts as connected. Pull follows that link to
 * bring the peer's value into this pin.
 */
#include "graphlib/CqPin.h"

#include <string>

#include "graphlib/CqFilter.h"
#include "graphlib/CqGraph.h"
#include "sdk/CqStr.h"
#include "sdk/qelBinding.h"
#include "sdk/qelTypes.h"
#include "sdk/qelVarCast.h"
#include "sdk/qelWrappers.h"

namespace
{
// Item positions inside the pin list. Attach reads by these numbers, so they must keep matching
// the order in which the record is laid out.
enum : int
{
    kPinVersion = 0,
    kFilter = 1,
    kName = 2,
    kDirection = 3,
    kValue = 4,
    kPeerPin = 5,
    kPeerFilterUID = 6,
    kPeerPinID = 7,
    kDisplayRect = 8,
};
} // namespace

CqPin::CqPin() = default;

void CqPin::Clear()
{
    *this = CqPin();
}

// Fills a local accessor and copies it over this one only after the checks have passed, so a
// failure part way leaves the object cleared rather than half attached.
bool CqPin::Attach(qelVar hPin)
{
    Clear();
    if (!hPin)
        return false;
    CqPin pin;
    pin.m_hPin = hPin;
    if (!qvar_GetValueEx(qlist_GetItemI(hPin, kPinVersion), qVarID_uint, &pin.m_Version) ||
        pin.m_Version != 0)
        return false;
    if (!qvar_GetValueEx(qlist_GetItemI(hPin, kFilter), qVarID_hvar, &pin.m_hFilter))
        return false;
    pin.m_hName = qlist_GetItemI(hPin, kName);
    if (!pin.m_hName)
        return false;
    if (!qvar_GetValueEx(qlist_GetItemI(hPin, kDirection), qVarID_int, &pin.m_Direction))
        return false;
    pin.m_hValue = qlist_GetItemI(hPin, kValue);
    pin.m_TypeID = qvar_GetTypeID(pin.m_hValue);
    pin.m_hPeerPin = qlist_GetItemI(hPin, kPeerPin);
    pin.m_hPeerFilterUID = qlist_GetItemI(hPin, kPeerFilterUID);
    pin.m_hPeerPinID = qlist_GetItemI(hPin, kPeerPinID);
    pin.m_hDisplayRect = qlist_GetItemI(hPin, kDisplayRect);
    // The peer items must exist even on an unconnected pin, since these are handles to the items
    // and not the link values inside them. A type ID of 0 is refused too.
    if (!pin.m_hValue || !pin.m_TypeID || !pin.m_hPeerPin || !pin.m_hPeerFilterUID || !pin.m_hPeerPinID ||
        !pin.m_hDisplayRect)
        return false;
    *this = pin;
    return true;
}

const char* CqPin::GetName() const
{
    return m_hName ? qstr_GetText(m_hName) : nullptr;
}

// m_hPeerPin is the list item, and the peer's own handle is the value stored in it, so a valid
// item that holds null means no link.
qelVar CqPin::GetPeerHandle() const
{
    qelVar peer = nullptr;
    if (!m_hPeerPin || !qvar_GetValueEx(m_hPeerPin, qVarID_hvar, &peer))
        return nullptr;
    return peer;
}

bool CqPin::IsConnected() const
{
    return GetPeerHandle() != nullptr;
}

uint32_t CqPin::GetPeerFilterUID() const
{
    uint32_t uid = 0;
    return m_hPeerFilterUID && qvar_GetValueEx(m_hPeerFilterUID, qVarID_uint, &uid) ? uid : 0;
}

// The fallback is -1 because 0 is a usable pin ID; ConnectTo stores 0 for a peer found at index 0.
int32_t CqPin::GetPeerPinID() const
{
    int32_t id = -1;
    return m_hPeerPinID && qvar_GetValueEx(m_hPeerPinID, qVarID_int, &id) ? id : -1;
}

bool CqPin::GetPeerPin(CqPin& peer) const
{
    peer.Clear();
    const qelVar hPeer = GetPeerHandle();
    return hPeer && peer.Attach(hPeer);
}

// Runs its checks before the first write. The peer handle is written first, which lets Disconnect
// undo a later failure, as Disconnect does nothing while the handle is null.
bool CqPin::ConnectTo(const CqPin& peer)
{
    if (!peer.m_hPin)
        return qelReportFailure("CqPin::ConnectTo", "invalid peer handle");
    if (IsConnected())
        return qelReportFailure("CqPin::ConnectTo", "pin is already connected");
    CqFilter filter;
    if (!filter.Attach(m_hFilter))
        return qelReportFailure("CqPin::ConnectTo", "cannot get filter");
    CqFilter peerFilter;
    if (!peerFilter.Attach(peer.m_hFilter))
        return qelReportFailure("CqPin::ConnectTo", "cannot get peer filter");
    CqGraph graph;
    if (!filter.GetGraph() || !graph.Attach(filter.GetGraph()))
        return qelReportFailure("CqPin::ConnectTo", "cannot get graph");
    if (graph.GetRunState() != QG_RUNSTATE_STOPPED)
        return qelReportFailure("CqPin::ConnectTo", "graph is running!");
    // The graph is taken from this pin's own filter, so a peer whose filter is not found in that
    // same graph is turned away here.
    if (graph.FindFilter(&peerFilter) < 0)
        return qelReportFailure("CqPin::ConnectTo", "invalid peer filter index");
    // UID 0 is what an empty link holds, so it cannot identify a peer.
    if (peerFilter.GetUID() == 0)
        return qelReportFailure("CqPin::ConnectTo", "invalid peer filter UID");
    const int peerID = peerFilter.FindPin(&peer);
    if (peerID < 0)
    {
        const char* name = peer.GetName();
        qelReportError(std::string("CqPin::ConnectTo error:\r\n - can't find ID for peer pin '") +
                       (name ? name : "") + "' in peer filter '" + peerFilter.GetFilterName() + "' (class '" +
                       peerFilter.GetClassName() + "')");
        return false;
    }
    qelVar hPeer = peer.m_hPin;
    if (!qvar_SetValueEx(m_hPeerPin, qVarID_hvar, &hPeer))
        return qelReportFailure("CqPin::ConnectTo", "cannot set peer pin handle");
    const uint32_t uid = peerFilter.GetUID();
    if (!qvar_SetValueEx(m_hPeerFilterUID, qVarID_uint, &uid))
    {
        qelReportError("CqPin::ConnectTo error:\r\n - cannot set peer filter UID");
        Disconnect();
        return false;
    }
    const int32_t id = peerID;
    if (!qvar_SetValueEx(m_hPeerPinID, qVarID_int, &id))
    {
        qelReportError("CqPin::ConnectTo error:\r\n - cannot set peer pin ID");
        Disconnect();
        return false;
    }
    return true;
}

// Resets the three items to the values that the getters return for no link: null, 0 and -1. The
// peer's own record is not touched.
bool CqPin::Disconnect()
{
    if (!IsConnected())
        return false;
    qelVar none = nullptr;
    const uint32_t uid = 0;
    const int32_t id = -1;
    return qvar_SetValueEx(m_hPeerPin, qVarID_hvar, &none) &&
           qvar_SetValueEx(m_hPeerFilterUID, qVarID_uint, &uid) &&
           qvar_SetValueEx(m_hPeerPinID, qVarID_int, &id);
}

bool CqPin::ClearPeerLink()
{
    return Disconnect();
}

bool CqPin::SetDisplayPos(int32_t x, int32_t y)
{
    // The read confirms that the item holds a rectangle; all four numbers are then replaced. The
    // order is both x edges, then both y edges: x = 20 and y = 50 give 20, 29, 50, 59.
    int32_t r[4] = {};
    if (!m_hDisplayRect || !qvar_GetValueEx(m_hDisplayRect, qVarID_rect32, r))
        return false;
    r[0] = x;
    r[1] = x + 9;
    r[2] = y;
    r[3] = y + 9;
    return qvar_SetValueEx(m_hDisplayRect, qVarID_rect32, r);
}

// Refuses a connected input because the next Pull would overwrite the edited value. A true result
// does not tell whether the value changed.
bool CqPin::EditValueUI()
{
    if (!m_hPin || m_Direction != QF_PIN_INPUT || IsConnected())
        return false;
    CqStr typeName;
    if (!qtype_GetName(m_TypeID, typeName.GetHandle()))
        typeName.SetText("");
    const char* name = GetName();
    const std::string title = std::string("Edit '") + (name ? name : "") + "' [" +
                              (typeName.GetText() ? typeName.GetText() : "") + "]";
    (void)qvar_EditUI(m_hValue, title.c_str(), 0, nullptr); // Cancel keeps the value
    return true;
}

bool CqPin::SetPassthroughPinID(int32_t inputPinID)
{
    if (!m_hPin)
        return qelReportFailure("CqPin::SetPassthroughPinID", "pin not attached");
    if (m_Direction != QF_PIN_OUTPUT)
        return qelReportFailure("CqPin::SetPassthroughPinID", "pin must be output pin");
    CqFilter filter;
    if (!filter.Attach(m_hFilter))
        return qelReportFailure("CqPin::SetPassthroughPinID", "cannot get filter");
    // With three input pins, the accepted IDs are 0, 1 and 2.
    if (inputPinID < 0 || inputPinID >= filter.nIPins())
        return qelReportFailure("CqPin::SetPassthroughPinID", "invalid InputPinID input (>=nIPins)");
    const int k = filter.FindPin(this);
    if (k < 0)
        return qelReportFailure("CqPin::SetPassthroughPinID", "cannot find pin index");
    // Removes this output's earlier passthrough flags before the new one is added. The break on a
    // refused deletion matters, as the search could otherwise keep finding the same flag.
    for (int at = filter.FindPinFlag(QF_PINFLAG_PASSTHROUGH, k, QF_PIN_OUTPUT, 0); at >= 0;
         at = filter.FindPinFlag(QF_PINFLAG_PASSTHROUGH, k, QF_PIN_OUTPUT, at))
    {
        if (!filter.DeletePinFlag(at))
            break;
    }
    if (!filter.AddPinFlag(QF_PINFLAG_PASSTHROUGH, k, QF_PIN_OUTPUT, inputPinID))
        return qelReportFailure("CqPin::SetPassthroughPinID", "cannot set pin flag value");
    return true;
}

bool CqPin::Pull()
{
    auto fail = [](const char* what) { return qelReportFailure("CqPin::Pull", what); };
    if (!m_hPin)
        return fail("pin is not initialised");
    CqPin peer;
    // An unconnected pin fails here as well, so calling Pull on one is reported as an error.
    if (!GetPeerPin(peer))
        return fail("cannot get peer pin");
    CqFilter peerFilter;
    if (!peerFilter.Attach(peer.GetFilter()))
        return fail("cannot get peer filter");
    if (!(peerFilter.GetFlags() & QF_FLAG_RENDERED))
        return fail("peer filter is not ready");
    // Both types are read from the value items now, because the cached m_TypeID still holds the
    // type seen by Attach and the value may have been re-initialised since.
    const int32_t dest = qvar_GetTypeID(m_hValue);
    const int32_t src = qvar_GetTypeID(peer.GetValue());
    if (dest == src)
    {
        // Two void values match but carry nothing to copy, which counts as success.
        if (dest != qVarID_void && !qvar_CopyValue(m_hValue, peer.GetValue()))
            return fail("cannot copy pin value");
        return true;
    }
    if (!qvar_Cast(m_hValue, dest, peer.GetValue()))
        return fail("cannot cast pin value");
    return true;
}
