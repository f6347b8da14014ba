#pragma once
// The type factory: for every type id it knows the names, the size of a
// plain value, and how to create, free, copy, compare, write and read the
// data. Variables and lists never handle data themselves; they call here.
//
// Plain values, strings, variants and variable lists are built in. Object
// types of other subsystems (maps, projects, records, selectors, wizard
// panes, ...) are registered by the code that defines them, once, from its
// start-up registration function; until then the factory refuses their ids
// like any unknown id. Their type names are known in any case.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "vars/VarTypes.h"

class CVar;
class CVarList;

// What a tree of variables shows below an object value: the items of the
// value's own list, edited in place, and copies of further parts that are
// only shown.
struct VarTreeParts
{
    CVarList* Items = nullptr;
    std::vector<std::unique_ptr<CVar>> Views;
};

// Per-type operations of an object type. Create and Free are required;
// a null Copy or Compare makes the type "not copyable" / "not comparable";
// a null Format gives the type no text form. The callbacks must not throw.
struct VarTypeOps
{
    void* (*Create)();
    void (*Free)(void* pData);
    bool (*Copy)(const void* pSrc, void* pDst);
    bool (*Compare)(const void* pA, const void* pB);
    // The value as text: display false gives the file form, true the form
    // shown in trees and lists. out arrives empty.
    bool (*Format)(const void* pData, std::string& out, bool display);
    // The parts a tree of variables shows below the value; null when it
    // shows none. out arrives empty.
    bool (*TreeParts)(void* pData, VarTreeParts& out) = nullptr;
};

// Registers an object type of the table. Refused (and reported) for ids
// that are not object types of the table, for the built-in ones, for
// incomplete operations and for an id registered before. Call it from one
// start-up function on the user-interface thread, before other threads use
// the factory.
[[nodiscard]] bool VARFAC_RegisterType(VarID id, const VarTypeOps& ops);
// The operations of an object type T: made (without throwing) and freed,
// and copied when T has CopyTo(T*) const. Compare and the text form are the
// type's own to add.
template <class T> VarTypeOps VARFAC_ObjectOps()
{
    VarTypeOps ops{};
    ops.Create = []() -> void* { return new (std::nothrow) T(); };
    ops.Free = [](void* p) { delete static_cast<T*>(p); };
    if constexpr (requires(const T& src, T* dst) { src.CopyTo(dst); })
        ops.Copy = [](const void* s, void* d)
        { return static_cast<const T*>(s)->CopyTo(static_cast<T*>(d)); };
    return ops;
}
[[nodiscard]] bool VARFAC_IsTypeRegistered(VarID id);

// Names. VarTypeInt matches the canonical and the further accepted names,
// case-sensitively; 0 when nothing matches.
VarID VARFAC_VarTypeInt(const char* name, bool report);
bool VARFAC_GetTypeName(VarID id, std::string& out, bool report);
// The canonical name for texts; empty for an unknown id (not reported).
std::string VARFAC_TypeName(VarID id);
// Bytes of a plain value (0 for void); -1, reported, for every other id.
int VARFAC_DataSize(VarID id);

// Data.
[[nodiscard]] bool VARFAC_CreateData(VarID id, void** ppData);
void VARFAC_DeleteData(VarID id, void* pData);
[[nodiscard]] bool VARFAC_CopyValues(VarID id, const void* pSrc, void* pDst);
[[nodiscard]] bool VARFAC_CompareData(VarID id, const void* pA, const void* pB);

// Text forms. Floats and doubles are written as the shortest text that reads
// back to the same value; the readers accept every form older files hold.
[[nodiscard]] bool VARFAC_FormatDataStr(const CVar* pVar, std::string& out, bool display);
[[nodiscard]] bool VARFAC_StrToData(CVar* pVar, const char* text);

// The parts of pVar's value that a tree of variables shows below it; false
// when its type has none (or the value cannot give them). HasTreeParts
// says whether the type may have some.
[[nodiscard]] bool VARFAC_GetTreeParts(CVar* pVar, VarTreeParts& out);
bool VARFAC_HasTreeParts(VarID id);

// Converts the value of pFrom into pTo, which keeps its own type id. With
// testOnly nothing is read or written: the result says whether the
// conversion exists.
[[nodiscard]] bool VARFAC_CastVar(const CVar* pFrom, CVar* pTo, bool testOnly);
