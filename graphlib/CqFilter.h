#pragma once
// Accessor of one filter record: an unnamed host variable list of sixteen
// items, read by position. Attaching checks the record and keeps the items'
// handles so that later work makes no name lookups. Owns nothing; any number
// of accessors may be attached to one record.
#include <cstdint>

#include "graphlib/qelGraphTypes.h"
#include "host/qel_api.h"
#include "sdk/CqFunc.h"

class CqPin;

class CqFilter
{
  public:
    CqFilter();
    ~CqFilter();
    CqFilter(const CqFilter&) = delete;
    CqFilter& operator=(const CqFilter&) = delete;

    bool Attach(qelVar hFilter);
    void Detach();
    bool IsAttached() const { return m_hFilter != nullptr; }

    qelVar GetHandle() const { return m_hFilter; }
    uint32_t GetVersion() const { return m_Version; }
    uint32_t GetUID() const { return m_UID; }
    int32_t GetClassType() const { return m_ClassType; }
    qelVar GetGraph() const { return m_hGraph; }
    qelVar GetIPinList() const { return m_hIPins; }
    qelVar GetOPinList() const { return m_hOPins; }
    qelVar GetOptionsFunc() const { return m_hOptionsFunc; }
    qelVar GetNotifyFunc() const { return m_hNotifyFunc; }
    qelVar GetRenderScript() const { return m_hRenderScript; }
    qelVar GetOptionsScript() const { return m_hOptionsScript; }
    qelVar GetNotifyScript() const { return m_hNotifyScript; }
    qelVar GetOptionsList() const { return m_hOptions; }
    qelVar GetFilterDataList() const { return m_hFilterData; }
    qelVar GetPinFlagsList() const { return m_hPinFlags; }
    // The render function with argument 0 set to this filter (function
    // classes); detached otherwise.
    CqFunc& GetRenderFunc() { return m_RenderFunc; }

    // Pins.
    int nIPins();
    int nOPins();
    bool GetIPin(CqPin& pin, int id);
    bool GetOPin(CqPin& pin, int id);
    int AddPin(const char* name, int32_t direction, qelVar hTemplate);
    int FindPin(const CqPin* pin);
    int nPinsConnected();
    bool Disconnect();
    // True when the filter of that UID feeds this one, directly or through
    // other filters.
    bool IsUpstream(uint32_t uid);
    // The same question; a filter never depends on itself unless a loop
    // leads back to it.
    bool DependsOn(uint32_t uid);

    // Flags, names, display position, options and notifications.
    uint32_t GetFlags();
    bool SetFlags(uint32_t flags);
    bool AddFlags(uint32_t bits);
    bool RemoveFlags(uint32_t bits);
    bool GetDisplayPos(QRect* pRect);
    bool SetDisplayPos(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);
    // "" when detached or unreadable.
    const char* GetClassName() const;
    const char* GetFilterName() const;
    bool EditOptionsUI();
    int32_t SendNotify(uint32_t code, void* param);

    // Pulls the connected inputs, clears unconnected voidptr and hvar
    // inputs and runs the class's render handler. True also when the filter
    // is suspended (no handler runs).
    bool Render();
    // Reports a failure of the class's code through the graph plug-in, which
    // names the filter.
    void ReportError(const char* message, const char* funcName = "OnRender");

    // Pin flag entries (FlagType, PinIndex, PinDir, FlagParam).
    bool AddPinFlag(int32_t flagType, int32_t pinIndex, int32_t pinDir, int32_t flagParam);
    bool GetPinFlag(int index, int32_t* pFlagType, int32_t* pPinIndex, int32_t* pPinDir, int32_t* pFlagParam);
    // Pin index -1 matches any pin.
    int FindPinFlag(int32_t flagType, int32_t pinIndex, int32_t pinDir, int start);
    bool DeletePinFlag(int index);

    // Saving and restoring one filter entry of a graph file. Saved pins are
    // matched by ID, that is by position; those past the class's pins are
    // appended.
    bool Serialise(qelVar hEntry);
    // The filter must be new from the entry's class. Nothing is rolled back
    // on a failure.
    bool Deserialise(qelVar hEntry);

  private:
    bool DeserialisePins(qelVar hPinList, bool input);
    bool GetPin(CqPin& pin, int id, bool input);
    int nPins(bool input);
    bool DefaultEditOptions();
    // Fills ExternVars of a script run (Options, FilterData, one reference
    // per pin); false after reporting under the caller's name.
    bool BuildExternVars(qelVar hExtern, const char* caller);
    // True unless the owning graph is running (a filter outside a graph is
    // never running).
    bool GraphIsStopped();

    qelVar m_hFilter = nullptr;
    uint32_t m_Version = 0;
    uint32_t m_UID = 0;
    qelVar m_hClassName = nullptr;
    int32_t m_ClassType = -1;
    qelVar m_hFilterName = nullptr;
    qelVar m_hFlags = nullptr;
    qelVar m_hGraph = nullptr;
    qelVar m_hIPins = nullptr;
    qelVar m_hOPins = nullptr;
    CqFunc m_RenderFunc;
    qelVar m_hOptionsFunc = nullptr;
    qelVar m_hNotifyFunc = nullptr;
    qelVar m_hRenderScript = nullptr;
    qelVar m_hOptionsScript = nullptr;
    qelVar m_hNotifyScript = nullptr;
    qelVar m_hOptions = nullptr;
    qelVar m_hFilterData = nullptr;
    qelVar m_hDisplayRect = nullptr;
    qelVar m_hPinFlags = nullptr;
};

namespace QelGraph
{
// The filter of a filter class's entry point, the first of its arguments,
// attached to filter; false after a report "<caller> error:" (noArgs is the
// reason when there are no arguments at all).
bool AttachFilterArg(const char* caller, qelVar args, const char* noArgs, CqFilter& filter);
} // namespace QelGraph
