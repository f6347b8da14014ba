#pragma once
// Accessor of the shared filter class list "QelGraph.ClassFactory": one
// entry per class, looked up by name. Holds only the list's handle.
//
// Two kinds of class share the list: function classes (ClassType 1) name
// registered functions as their handlers; script classes (ClassType 2) are
// read from ".qfilter" files and carry their declarations and handler
// scripts. Entry items are read by position, and every writer keeps them.
//
// Script classes run the scripts of their file when a filter of the class
// is created, rendered, notified or destroyed: the files of the resources'
// Filters folder are trusted code, like plug-ins.
#include <cstdint>
#include <string>

#include "host/qel_api.h"

class CqFilter;
class CqGraph;
class CqList;

class CqFilterFactory
{
  public:
    bool Attach(qelVar hClassList);
    void Detach() { m_hList = nullptr; }
    qelVar GetHandle() const { return m_hList; }

    bool RegisterFilter(const char* className, const char* createFunc, const char* renderFunc,
                        const char* optionsFunc, const char* destroyFunc, const char* notifyFunc,
                        uint32_t classFlags);
    // Registers the script class of a ".qfilter" file.
    bool RegisterFilterScript(const char* path);
    // Refused while filters of a script class exist: they hold handles to
    // the scripts of the class entry.
    bool UnRegisterFilter(const char* className);
    // Class index by name (byte for byte), -1 when absent.
    int FindClassA(const char* className) const;
    // The class entry at a position; null after a report.
    qelVar GetClassDefinition(int index) const;
    qelVar GetClassDefinition(const char* className) const;
    // 1 or 2; 0 after a report when unreadable.
    int32_t GetClassType(int index) const;
    int32_t GetClassType(const char* className) const;
    // For a function class the registered function's handle, for a script
    // class the handle of the script's string; null when none.
    qelVar GetCreateFunc(const char* className) const;
    qelVar GetRenderFunc(const char* className) const;
    qelVar GetOptionsFunc(const char* className) const;
    qelVar GetDestroyFunc(const char* className) const;
    qelVar GetNotifyFunc(const char* className) const;
    // Class names in list order; bit 0 of "ClassFlags" hides a class
    // unless includeHidden is set.
    bool EnumerateClasses(CqList* pOut, bool includeHidden) const;
    // Deep copy of src into dest; maps are not duplicated.
    static bool CopyHelper(qelVar hDest, qelVar hSrc);
    // Live filters of a class (script classes are counted; 0 otherwise).
    uint32_t nInstances(const char* className) const;

    bool CreateFilter(qelVar hRecord, const char* className, CqGraph& graph, uint32_t uid);
    bool DestroyFilter(CqFilter& filter);
    // Forgets a filter deleted without its destroy step (a graph reset).
    void ForgetFilter(const CqFilter& filter);

    // Reads a ".qfilter" file into an empty variable list (the fourteen
    // items of a script class entry).
    static bool LoadFilterScript(const char* path, qelVar hList);
    // "name,type,value": one typed item appended to hList.
    static bool ParseDeclaration(const std::string& line, qelVar hList);
    // "PASSTHROUGH,pin,param": one pin flag entry appended to hPinFlags.
    static bool ParsePinFlags(const std::string& line, qelVar hPinFlags);

  private:
    qelVar GetHandler(const char* op, const char* className, int funcPos, int scriptPos) const;
    bool CreateScriptPart(qelVar hRecord, const char* className, bool& hasOptions);
    bool ChangeInstances(const char* className, int delta);

    qelVar m_hList = nullptr;
};

namespace QelGraph
{
// The name of the shared class list.
inline constexpr const char* kClassFactoryName = "QelGraph.ClassFactory";
// Binds the factory to the shared class list; false when there is none.
bool GetClassFactoryVar(CqFilterFactory& factory);
// Registers the plug-in's exported proc under name as a filter class
// function: a create function takes (hFilter, Flags) and gives bool, the
// others take (hFilter). False when the host refuses it, which fails a
// plug-in's start (the kit's start rule).
bool LoadCreateFunction(const char* name, const char* proc);
bool LoadFilterFunction(const char* name, const char* proc, int32_t returnTypeId);
// Registers a filter class in the shared class list with function names the
// plug-in has loaded (null for none); false when there is no class list.
bool RegisterFilterClass(const char* className, const char* createFunc, const char* renderFunc,
                         const char* optionsFunc = nullptr, const char* notifyFunc = nullptr);
} // namespace QelGraph
