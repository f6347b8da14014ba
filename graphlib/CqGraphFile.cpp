// Graph files: the graph data list (GraphVersion, LastUID, FilterList,
// PinConnList) and the ".qgraph" and ".qmacro" files that hold it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "graphlib/CqFilter.h"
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
constexpr const char* kGraphSerialise = "CqGraph::Serialise";
constexpr const char* kGraphDeserialise = "CqGraph::Deserialise";
constexpr const char* kGraphLoad = "CqGraph::Load";

// The lower-case extension after the last dot of the file name, "" when none.
std::string GraphFileExtension(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return qstr_Lower(path.substr(dot + 1));
}

// GraphVersion of a graph data list, 0 read as 1; false after the report
// of Deserialise when it is missing or not supported.
bool CheckGraphVersion(qelVar hData)
{
    int32_t version = 0;
    if (!qvar_GetValueEx(qlist_GetItemA(hData, "GraphVersion"), qVarID_int, &version))
        return qelReportFailure(kGraphDeserialise, "cannot get graph version");
    if (version != 0 && version != 1)
        return qelReportFailure(kGraphDeserialise, "unsupported graph version");
    return true;
}
} // namespace

bool CqGraph::Serialise(qelVar hList)
{
    auto fail = [](const char* what) { return qelReportFailure(kGraphSerialise, what); };
    CqList data;
    if (!hList || !m_hGraph || !data.Attach(hList))
        return fail("cannot attach graph list");
    const int32_t version = static_cast<int32_t>(m_Version);
    if (!data.SetItemValueA("GraphVersion", qVarID_int, &version))
        return fail("cannot set GraphVersion");
    const qelVar hLastUID = data.CreateItem(qVarID_uint, "LastUID");
    if (!hLastUID || !qvar_CopyValue(hLastUID, m_hLastUID))
        return fail("cannot set LastUID");
    const qelVar hFilters = data.CreateItem(qVarID_varlist, "FilterList");
    if (!hFilters)
        return fail("cannot get filter list");
    // Runs body on every filter in order; stops at the first that fails.
    const auto eachFilter = [&](auto&& body)
    {
        for (int i = 0; i < nFilters(); ++i)
        {
            CqFilter filter;
            if (!GetFilter(filter, i))
                return fail("cannot get filter");
            if (!body(filter))
                return false;
        }
        return true;
    };
    const bool filtersSaved = eachFilter(
        [&](CqFilter& filter)
        {
            const qelVar hItem = qlist_CreateItem(hFilters, qVarID_varlist, nullptr);
            if (!hItem)
                return fail("cannot attach filter item");
            return filter.Serialise(hItem) || fail("call to CqFilter::Serialise failed");
        });
    if (!filtersSaved)
        return false;
    const qelVar hConns = data.CreateItem(qVarID_varlist, "PinConnList");
    if (!hConns)
        return fail("cannot create pin connection list");
    return eachFilter(
        [&](CqFilter& filter)
        {
            for (int id = 0; id < filter.nOPins(); ++id)
            {
                CqPin pin;
                if (!filter.GetOPin(pin, id))
                    return fail("cannot get output pin");
                if (!pin.GetPeerHandle())
                    continue;
                CqPin peer;
                if (!pin.GetPeerPin(peer))
                    return fail("cannot get peer pin");
                CqFilter peerFilter;
                if (!peerFilter.Attach(peer.GetFilter()))
                    return fail("cannot get peer filter");
                const int peerId = peerFilter.FindPin(&peer);
                CqList entry;
                const qelVar hEntry = qlist_CreateItem(hConns, qVarID_varlist, nullptr);
                const uint32_t uid1 = filter.GetUID();
                const uint32_t uid2 = peerFilter.GetUID();
                const int32_t pin1 = id;
                const int32_t pin2 = peerId;
                if (peerId < 0 || !hEntry || !entry.Attach(hEntry) ||
                    !entry.SetItemValueA("FilterUID1", qVarID_uint, &uid1) ||
                    !entry.SetItemValueA("Pin1", qVarID_int, &pin1) ||
                    !entry.SetItemValueA("FilterUID2", qVarID_uint, &uid2) ||
                    !entry.SetItemValueA("Pin2", qVarID_int, &pin2))
                    return fail("cannot set pin connection");
            }
            return true;
        });
}

bool CqGraph::Deserialise(qelVar hList)
{
    const char* op = kGraphDeserialise;
    qelWriteToLog("CqGraph::Deserialise");
    if (!m_hGraph)
        return qelReportFailure(op, "graph is not initialised");
    if (!hList || !qvar_IsType(hList, qVarID_varlist))
        return qelReportFailure(op, "cannot get graph data list");
    if (!CheckGraphVersion(hList))
        return false;
    m_Version = 1;
    const uint32_t one = 1;
    const qelVar hGraphVersion = qlist_GetItemA(m_hGraph, "GraphVersion");
    (void)qvar_SetValueEx(hGraphVersion, qVarID_uint, &one); // the host reports a missing item
    const qelVar hLastUID = qlist_GetItemA(hList, "LastUID");
    if (!hLastUID || !qvar_IsType(hLastUID, qVarID_uint) || !qvar_CopyValue(m_hLastUID, hLastUID))
        return qelReportFailure(op, "cannot copy last UID");

    bool failed = false;
    const qelVar hFilters = qlist_GetItemA(hList, "FilterList");
    if (!hFilters || !qvar_IsType(hFilters, qVarID_varlist))
        return qelReportFailure(op, "cannot get filter list");
    uint32_t largestUID = 0;
    for (int i = 0; i < qlist_nItems(hFilters); ++i)
    {
        CqList item;
        const qelVar hItem = qlist_GetItemI(hFilters, i);
        if (!hItem || !qvar_IsType(hItem, qVarID_varlist) || !item.Attach(hItem))
            return qelReportFailure(op, "cannot get filter list");
        const qelVar hClass = item.GetItemA("ClassName");
        const char* className = hClass && qvar_IsType(hClass, qVarID_string) ? qstr_GetText(hClass) : nullptr;
        if (!className)
            return qelReportFailure(op, "cannot get class name");
        const std::string cls = className;
        uint32_t uid = 0;
        if (!item.GetItemValueA("UID", qVarID_uint, &uid))
            return qelReportFailure(op, "cannot get filter UID");
        // UIDs name filters in connections and must stay unique.
        CqFilter existing;
        if (uid == 0 || GetFilterByUID(existing, uid))
        {
            qelReportFailure(op, "duplicate or invalid filter UID (UID:" + std::to_string(uid) + ")");
            failed = true;
            continue;
        }
        const int index = AddFilter(cls.c_str(), uid);
        if (index < 0)
        {
            qelReportFailure(op, "call to AddFilter failed");
            failed = true;
            continue;
        }
        largestUID = std::max(largestUID, uid);
        CqFilter filter;
        if (!GetFilter(filter, index))
            return qelReportFailure(op, "cannot get filter");
        if (!filter.Deserialise(hItem))
        {
            qelReportFailure(op, "call to CqFilter::Deserialise failed");
            failed = true;
        }
    }
    uint32_t last = 0;
    if (qvar_GetValueEx(m_hLastUID, qVarID_uint, &last) && last < largestUID)
        (void)qvar_SetValueEx(m_hLastUID, qVarID_uint, &largestUID); // it was just read as uint

    const qelVar hConns = qlist_GetItemA(hList, "PinConnList");
    const int nConns = hConns && qvar_IsType(hConns, qVarID_varlist) ? qlist_nItems(hConns) : 0;
    for (int i = 0; i < nConns; ++i)
    {
        CqList entry;
        const qelVar hEntry = qlist_GetItemI(hConns, i);
        if (!hEntry || !qvar_IsType(hEntry, qVarID_varlist) || !entry.Attach(hEntry))
            return qelReportFailure(op, "cannot get pin connection list item");
        uint32_t uid1 = 0;
        uint32_t uid2 = 0;
        int32_t pin1 = -1;
        int32_t pin2 = -1;
        entry.GetItemValueA("FilterUID1", qVarID_uint, &uid1);
        entry.GetItemValueA("Pin1", qVarID_int, &pin1);
        entry.GetItemValueA("FilterUID2", qVarID_uint, &uid2);
        entry.GetItemValueA("Pin2", qVarID_int, &pin2);
        CqFilter outFilter;
        if (uid1 == 0 || !GetFilterByUID(outFilter, uid1))
        {
            qelReportFailure(op, "cannot get filter for connection (UID:" + std::to_string(uid1) + ")");
            failed = true;
            continue;
        }
        CqPin out;
        if (!outFilter.GetOPin(out, pin1))
            return qelReportFailure(op, "cannot get pin for connection");
        CqFilter inFilter;
        if (uid2 == 0 || !GetFilterByUID(inFilter, uid2))
        {
            qelReportFailure(op, "cannot get filter for connection");
            failed = true;
            continue;
        }
        CqPin in;
        if (!inFilter.GetIPin(in, pin2))
            return qelReportFailure(op, "cannot get pin for connection");
        if (ConnectPins(&in, &out) != 0)
            qelReportError("CqGraph::Deserialise warning:\r\n - cannot connect pins");
    }
    if (failed)
        return false;
    qelWriteToLog("CqGraph::Deserialise - done!");
    return true;
}

bool CqGraph::Save()
{
    const char* op = "CqGraph::Save";
    if (!m_hGraph)
        return qelReportFailure(op, "graph is not initialised");
    if (GetRunState() != QG_RUNSTATE_STOPPED)
        return qelReportFailure(op, "graph must be stopped");
    if (!m_hFileName || !qvar_IsType(m_hFileName, qVarID_string))
        return qelReportFailure(op, "cannot attach filename");
    const char* name = qstr_GetText(m_hFileName);
    if (!name || !*name)
        return qelReportFailure(op, "file name length is zero");
    const std::string fileName = name;
    CqList data;
    if (!Serialise(data.GetHandle()))
        return qelReportFailure(op, "call to CqGraph::Serialise failed");
    if (!qXML_Save(fileName.c_str(), data.GetHandle()))
        return qelReportFailure(op, "call to qxml_Save failed");
    return true;
}

bool CqGraph::SaveAs(const char* fileName)
{
    const char* op = "CqGraph::SaveAs";
    if (!m_hGraph)
        return qelReportFailure(op, "graph is not initialised");
    if (!fileName || !*fileName)
        return qelReportFailure(op, "invalid filename");
    if (!m_hFileName || !qstr_SetText(m_hFileName, fileName))
        return qelReportFailure(op, "cannot attach filename");
    if (!Save())
    {
        qstr_SetText(m_hFileName, "");
        return false;
    }
    return true;
}

bool CqGraph::Load(const char* fileName)
{
    const char* op = "CqGraph::Load";
    qelWriteToLog(std::string("CqGraph::Load - loading '") + (fileName ? fileName : "") + "'");
    if (!m_hGraph)
        return qelReportFailure(op, "graph is not initialised");
    if (GetRunState() != QG_RUNSTATE_STOPPED)
        return qelReportFailure(op, "graph must be stopped");
    if (!fileName || !*fileName)
        return qelReportFailure(op, "invalid filename");
    const std::string name = fileName;
    const std::string ext = GraphFileExtension(name);
    if (ext != "qgraph" && ext != "qmacro")
        return qelReportFailure(op, "unsupported file type");
    const bool macro = ext == "qmacro";

    // Everything that can be checked before the graph is touched is: a file
    // that cannot be read, or is not a graph of a known version, leaves the
    // user's graph as it was.
    CqList file;
    if (!qXML_Load(name.c_str(), file.GetHandle()))
        return qelReportFailure(op, "call to qxml_Load failed");
    qelVar hData = file.GetItemI(0);
    if (macro && hData && qvar_IsType(hData, qVarID_varlist))
        hData = qlist_GetItemA(hData, "Graph");
    if (!hData || !qvar_IsType(hData, qVarID_varlist))
        return qelReportFailure(op, "cannot get graph data list");
    if (!CheckGraphVersion(hData))
        return qelReportFailure(op, "call to deserialise failed");

    // The file's graph is built beside the open one, in a filter list of
    // its own inside the same record (so the filters name this graph), and
    // takes the open one's place only when it was built whole.
    if (!LoadInPlace(hData))
        return qelReportFailure(op, "call to deserialise failed");
    // A graph built from a macro is a new, unnamed graph.
    if (!qstr_SetText(m_hFileName, macro ? "" : name.c_str()))
        return qelReportFailure(op, "cannot attach filename");
    qelWriteToLog("CqGraph::Load - done!");
    return true;
}

bool CqGraph::LoadInPlace(qelVar hData)
{
    // While the file's graph is built, the record's FilterList and LastUID
    // are new items, as everything that attaches the record by name (a
    // connection, a filter's own handlers) must see the graph being built;
    // the open graph's items wait under other names.
    const char* kOpenList = "OpenFilterList";
    const char* kOpenUID = "OpenLastUID";
    for (const char* key : {kOpenList, kOpenUID}) // left by a load that ended half-way
        if (qlist_GetItemA(m_hGraph, key))
            qlist_DelItemA(m_hGraph, key);
    const qelVar hVersion = qlist_GetItemA(m_hGraph, "GraphVersion");
    uint32_t version = m_Version;
    qvar_GetValueEx(hVersion, qVarID_uint, &version);
    const qelVar hOpenList = m_hFilterList;
    const qelVar hOpenUID = m_hLastUID;
    if (!qvar_Rename(hOpenList, kOpenList))
        return qelReportFailure(kGraphLoad, "cannot create graph");
    if (!qvar_Rename(hOpenUID, kOpenUID))
    {
        (void)qvar_Rename(hOpenList, "FilterList"); // back to the name it had a moment ago
        return qelReportFailure(kGraphLoad, "cannot create graph");
    }

    CqGraph built;
    built.m_hGraph = m_hGraph;
    built.m_Version = m_Version;
    built.m_hFileName = m_hFileName;
    built.m_hRunState = m_hRunState;
    built.m_hFilterList = qlist_CreateItem(m_hGraph, qVarID_varlist, "FilterList");
    built.m_hLastUID = qlist_CreateItem(m_hGraph, qVarID_uint, "LastUID");
    const uint32_t zero = 0;
    bool ok = built.m_hFilterList && built.m_hLastUID && qvar_SetValueEx(built.m_hLastUID, qVarID_uint, &zero);
    if (!ok)
        qelReportFailure(kGraphLoad, "cannot create graph");
    else
        ok = built.Deserialise(hData);
    if (!ok)
    {
        // What was built goes as removed filters go; the open graph comes back.
        while (built.nFilters() > 0)
            if (!built.RemoveFilter(0) && !qlist_DelItemI(built.m_hFilterList, 0))
                break;
        for (const char* key : {"FilterList", "LastUID"})
            if (qlist_GetItemA(m_hGraph, key))
                qlist_DelItemA(m_hGraph, key);
        // Back to the names and the version they had a moment ago: the
        // failure is already reported.
        (void)qvar_Rename(hOpenList, "FilterList");             // already failed and reported
        (void)qvar_Rename(hOpenUID, "LastUID");                 // already failed and reported
        (void)qvar_SetValueEx(hVersion, qVarID_uint, &version); // already failed and reported
        return false;
    }
    // The open graph's filters go as Reset drops them.
    ForgetFilters(hOpenList);
    qlist_DelItemA(m_hGraph, kOpenList);
    qlist_DelItemA(m_hGraph, kOpenUID);
    m_hFilterList = built.m_hFilterList;
    m_hLastUID = built.m_hLastUID;
    const uint32_t one = 1;
    (void)qvar_SetValueEx(hVersion, qVarID_uint, &one); // it was read as uint above
    m_Version = 1;
    return true;
}
