#pragma once
// Accessor of a graph record: an unnamed host variable list holding
// GraphVersion, FilterList, LastUID, FileName and RunState. Items are found
// by name when attaching. Owns nothing: the record is deleted only by Delete
// and by a Create that fails half-way.
//
// RunState is the one signal between the thread that edits a graph and the
// calculation thread that runs it, so it is read and written atomically in
// place; every structural change is refused while it is not 0.
#include <cstdint>

#include "graphlib/qelGraphTypes.h"
#include "host/qel_api.h"

class CqFilter;
class CqPin;

class CqGraph
{
  public:
    CqGraph() = default;
    CqGraph(const CqGraph&) = delete;
    CqGraph& operator=(const CqGraph&) = delete;

    bool Create();
    bool Attach(qelVar hGraph);
    void Detach();
    bool Reset();
    bool Delete();
    bool IsAttached() const { return m_hGraph != nullptr; }
    qelVar GetHandle() const { return m_hGraph; }
    uint32_t GetVersion() const { return m_Version; }
    qelVar GetFilterList() const { return m_hFilterList; }
    qelVar GetFileNameItem() const { return m_hFileName; }

    int nFilters() const;
    bool GetFilter(CqFilter& filter, int index);
    bool GetFilterByUID(CqFilter& filter, uint32_t uid);
    int AddFilter(const char* className, uint32_t uid);
    bool RemoveFilter(int index);
    int FindFilter(const CqFilter* filter);
    uint32_t GetUID();

    // Renders every filter in data order, sweep after sweep, until all are
    // rendered or suspended, a render fails or an abort is requested. False
    // when the run could not start, a filter refused it or a render failed;
    // a user abort is a success.
    bool Run();
    // One sweep: 0 every filter finished, 1 some still wait, -2 error.
    int Render();
    // Asks a running graph to stop after the current sweep; changes nothing
    // when the graph is not running.
    bool Abort();

    // 0 stopped, 1 running, -2 abort requested; 0 after a report when it
    // cannot be read.
    int32_t GetRunState() const;
    bool SetRunState(int32_t state);

    // Graph files. Serialise fills an empty list with the graph data list;
    // Deserialise adds the filters and connections of one to this graph
    // and keeps what it built when it fails. Load reads a ".qgraph" file
    // (or the "Graph" item of a ".qmacro") and replaces the graph by it only
    // when the whole file was rebuilt: a file that cannot be read or rebuilt
    // leaves the graph as it was. The record stays the same; its filter list
    // is a new item, so other accessors of the record attach again.
    bool Serialise(qelVar hList);
    bool Deserialise(qelVar hList);
    bool Save();
    bool SaveAs(const char* fileName);
    bool Load(const char* fileName);

    // 0 connected, -1 refused or failed, -3 the types cannot be converted.
    int ConnectPins(CqPin* pInput, CqPin* pOutput);
    bool DisconnectPin(CqPin* pPin);

  private:
    uint32_t* RunStatePtr() const;
    // The run state of an initialised graph for op; null (reported under op,
    // missing naming a run state that cannot be reached) otherwise.
    uint32_t* RunStateFor(const char* op, const char* missing) const;
    // Drops the filters of a list from the class instance counts, as
    // Reset does before it empties the list.
    static void ForgetFilters(qelVar hFilterList);
    // Builds the graph data list into a second filter list of this record
    // and swaps it in on success; on failure the graph is unchanged.
    bool LoadInPlace(qelVar hData);

    qelVar m_hGraph = nullptr;
    uint32_t m_Version = 0;
    qelVar m_hFilterList = nullptr;
    qelVar m_hFileName = nullptr;
    qelVar m_hLastUID = nullptr;
    qelVar m_hRunState = nullptr;
};
