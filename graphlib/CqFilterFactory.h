#pragma once
// Accessor of the shared filter class list "QelGraph.ClassFactory": one
// entry per class, looked up by name. Holds only the list's handle.
//
// Function classes (ClassType 1) are served here: registration, creating a
// filter record of the class and running its destroy step.
#include <cstdint>

#include "host/qel_api.h"

class CqFilter;
class CqGraph;

class CqFilterFactory
{
  public:
    bool Attach(qelVar hClassList);
    void Detach() { m_hList = nullptr; }
    qelVar GetHandle() const { return m_hList; }

    bool RegisterFilter(const char* className, const char* createFunc, const char* renderFunc,
                        const char* optionsFunc, const char* destroyFunc, const char* notifyFunc,
                        uint32_t classFlags);
    bool UnRegisterFilter(const char* className);
    // Class index by name, -1 when absent.
    int FindClassA(const char* className) const;
    qelVar GetClassDefinition(const char* className) const;
    // 0 when unreadable.
    int32_t GetClassType(const char* className) const;
    qelVar GetCreateFunc(const char* className) const;
    qelVar GetRenderFunc(const char* className) const;
    qelVar GetOptionsFunc(const char* className) const;
    qelVar GetDestroyFunc(const char* className) const;
    qelVar GetNotifyFunc(const char* className) const;

    bool CreateFilter(qelVar hRecord, const char* className, CqGraph& graph, uint32_t uid);
    bool DestroyFilter(CqFilter& filter);

  private:
    qelVar GetEntryHandle(const char* className, const char* item) const;

    qelVar m_hList = nullptr;
};

namespace QelGraph
{
// The name of the shared class list.
inline constexpr const char* kClassFactoryName = "QelGraph.ClassFactory";
// Binds the factory to the shared class list; false when there is none.
bool GetClassFactoryVar(CqFilterFactory& factory);
} // namespace QelGraph
