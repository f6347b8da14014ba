/*
 * Creates, frees, copies and compares the data behind a variable, picked by type id. Each of these
 * operations looks the id up in the type table and branches on its kind: plain blocks are handled
 * as bytes, the built-in classes by casts here, and object types through functions that their
 * owners install with VARFAC_RegisterType. Registration must therefore come before the first use
 * of such a type; until then creating or copying it fails as an invalid id does. Data must go back
 * to VARFAC_DeleteData with the id it was created under, since the id decides how it is freed.
 */
#include "vars/VarFactory.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/VarTypeTable.h"

using namespace m4tr::vars;

namespace
{
// Operations of the object types registered by other subsystems, indexed
// like the type table. A slot is written once, before its flag is set, so
// readers that see the flag see the whole slot.
std::array<VarTypeOps, kTypeCount> s_Ops{};
std::array<std::atomic<bool>, kTypeCount> s_Registered{};

const VarTypeOps* RegisteredOps(int index)
{
    // The acquire load pairs with the release store in VARFAC_RegisterType: seeing true means
    // seeing the filled slot. A negative index, from an id TypeIndex does not know, gives null
    // too.
    if (index < 0 || !s_Registered[index].load(std::memory_order_acquire))
        return nullptr;
    return &s_Ops[index];
}

// Built-in objects: variant, string, variable list.
void* NewBuiltin(VarID id)
{
    switch (id)
    {
    case VarID_variant:
        return new (std::nothrow) CVar();
    case VarID_string:
        return new (std::nothrow) std::string();
    case VarID_varlist:
        return new (std::nothrow) CVarList();
    default:
        return nullptr;
    }
}

void DeleteBuiltin(VarID id, void* p)
{
    // Each case restores the real type, because delete on a void* cannot run the destructor.
    switch (id)
    {
    case VarID_variant:
        delete static_cast<CVar*>(p);
        break;
    case VarID_string:
        delete static_cast<std::string*>(p);
        break;
    case VarID_varlist:
        delete static_cast<CVarList*>(p);
        break;
    default:
        break;
    }
}
} // namespace

bool VARFAC_RegisterType(VarID id, const VarTypeOps& ops)
{
    const int index = TypeIndex(id);
    if (index < 0 || Types()[index].kind != Kind::Object)
    {
        ReportError("VARFAC_RegisterType error:\r\n - VarID " + std::to_string(id) +
                    " is not an object type that can be registered");
        return false;
    }
    const std::string name = Types()[index].names[0];
    // Only Create and Free are required. Without Copy or Compare those calls fail with a report;
    // without TreeParts or Format the lookups answer false.
    if (!ops.Create || !ops.Free)
        return ReportFailure("VARFAC_RegisterType", "type '" + name + "' needs create and free operations");
    if (s_Registered[index].load(std::memory_order_acquire))
    {
        ReportError("VARFAC_RegisterType error:\r\n - type '" + name + "' (VarID " + std::to_string(id) +
                    ") is already registered");
        return false;
    }
    // The slot is filled before the flag is released; the other way round a reader could pick up
    // empty function pointers.
    s_Ops[index] = ops;
    s_Registered[index].store(true, std::memory_order_release);
    return true;
}

bool VARFAC_IsTypeRegistered(VarID id)
{
    return RegisteredOps(TypeIndex(id)) != nullptr;
}

VarID VARFAC_VarTypeInt(const char* name, bool report)
{
    if (!name)
    {
        if (report)
            ReportError("VARFAC_VarTypeInt error:\r\n - null pointer to VarType string");
        return 0;
    }
    if (!*name)
    {
        if (report)
            ReportError("VARFAC_VarTypeInt error:\r\n - VarType string is empty");
        return 0;
    }
    // A type may have several names, with null in unused places. Any of them matches, case
    // included, while VARFAC_TypeName gives back only the first.
    for (const TypeDesc& d : Types())
        for (const char* n : d.names)
            if (n && std::strcmp(n, name) == 0)
                return d.id;
    if (report)
        ReportError(std::string("VARFAC_VarTypeInt error:\r\n - Unrecognised var type '") + name + "'");
    return 0;
}

std::string VARFAC_TypeName(VarID id)
{
    const TypeDesc* d = FindType(id);
    return d ? std::string(d->names[0]) : std::string();
}

bool VARFAC_GetTypeName(VarID id, std::string& out, bool report)
{
    out.clear();
    const TypeDesc* d = FindType(id);
    if (!d)
    {
        if (report)
            ReportError("VARFAC_GetTypeName error:\r\n - invalid VarID: " + std::to_string(id));
        return false;
    }
    out = d->names[0];
    return true;
}

int VARFAC_DataSize(VarID id)
{
    // Only kinds with a fixed size in the table get an answer; strings, lists, registered objects
    // and TypePtr end in -1.
    const TypeDesc* d = FindType(id);
    if (!d || (d->kind != Kind::Void && d->kind != Kind::Plain && d->kind != Kind::PlainNoCompare))
    {
        ReportError("VARFAC_VarTypeInt error:\r\n - invalid or unsupported VarID: " + std::to_string(id));
        return -1;
    }
    return d->size;
}

bool VARFAC_CreateData(VarID id, void** ppData)
{
    if (!ppData)
        return ReportFailure("VARFAC_CreateData", "NULL ppData handle");
    const int index = TypeIndex(id);
    const TypeDesc* d = index >= 0 ? &Types()[index] : nullptr;
    // ops stays null unless the id is a registered object type, so the next test catches both an
    // unknown id and an object type nobody has registered.
    const VarTypeOps* ops = d && d->kind == Kind::Object ? RegisteredOps(index) : nullptr;
    if (!d || (d->kind == Kind::Object && !ops))
        return ReportFailure("VARFAC_CreateData", "invalid VarID: " + std::to_string(id));

    void* p = nullptr;
    switch (d->kind)
    {
    // Success with a null pointer: callers must go by the result, not by the pointer.
    case Kind::Void:
        *ppData = nullptr;
        return true;
    case Kind::Plain:
    case Kind::PlainNoCompare:
    case Kind::TypePtr:
        // Every plain value starts zeroed, the compound ones included, so a
        // value read before it is set is at least defined.
        p = std::calloc(1, static_cast<size_t>(d->kind == Kind::TypePtr ? sizeof(TypePtr) : d->size));
        break;
    case Kind::Builtin:
        p = NewBuiltin(id);
        break;
    case Kind::Object:
        // Create belongs to another subsystem; an exception becomes null here and takes the same
        // failure path as a refused allocation, with *ppData unchanged.
        try
        {
            p = ops->Create();
        }
        catch (...)
        {
            p = nullptr;
        }
        break;
    }
    if (!p)
        return ReportFailure("VARFAC_CreateData", "cannot create data for VarID: " + std::to_string(id));
    *ppData = p;
    return true;
}

void VARFAC_DeleteData(VarID id, void* pData)
{
    const int index = TypeIndex(id);
    // Tested before the null check, since data of this kind is null by design.
    if (index >= 0 && Types()[index].kind == Kind::Void)
        return;
    if (!pData)
    {
        ReportError("VARFAC_DeleteData error:\r\n - NULL data handle");
        return;
    }
    const TypeDesc* d = index >= 0 ? &Types()[index] : nullptr;
    const VarTypeOps* ops = d && d->kind == Kind::Object ? RegisteredOps(index) : nullptr;
    if (!d || (d->kind == Kind::Object && !ops))
    {
        ReportError("VARFAC_DeleteData error:\r\n - invalid VarID: " + std::to_string(id));
        return;
    }
    // Mirrors VARFAC_CreateData: calloc is paired with free, new with delete, Create with Free.
    // Mixing them would be undefined.
    switch (d->kind)
    {
    case Kind::Void:
        break;
    case Kind::Plain:
    case Kind::PlainNoCompare:
    case Kind::TypePtr:
        std::free(pData);
        break;
    case Kind::Builtin:
        DeleteBuiltin(id, pData);
        break;
    case Kind::Object:
        ops->Free(pData);
        break;
    }
}

bool VARFAC_CopyValues(VarID id, const void* pSrc, void* pDst)
{
    if (!pSrc)
        return ReportFailure("VARFAC_CopyValues", "invalid source data handle");
    if (!pDst)
        return ReportFailure("VARFAC_CopyValues", "invalid destination data handle");
    const int index = TypeIndex(id);
    const TypeDesc* d = index >= 0 ? &Types()[index] : nullptr;
    const VarTypeOps* ops = d && d->kind == Kind::Object ? RegisteredOps(index) : nullptr;
    if (!d || (d->kind == Kind::Object && !ops))
        return ReportFailure("VARFAC_CopyValue", "invalid var type");
    // Copying onto itself is done already, and memcpy must not be given overlapping blocks. The
    // type was checked first, so a bad id still fails.
    if (pSrc == pDst)
        return true;
    switch (d->kind)
    {
    case Kind::Void:
        return true;
    case Kind::Plain:
    case Kind::PlainNoCompare:
        std::memcpy(pDst, pSrc, static_cast<size_t>(d->size));
        return true;
    case Kind::TypePtr:
        std::memcpy(pDst, pSrc, sizeof(TypePtr));
        return true;
    case Kind::Builtin:
        switch (id)
        {
        case VarID_variant:
        {
            const CVar* src = static_cast<const CVar*>(pSrc);
            CVar* dst = static_cast<CVar*>(pDst);
            // A variant that holds nothing empties the destination, so an old value there does not
            // survive the copy.
            if (src->GetTypeID() == VarID_none)
            {
                dst->Clear();
                return true;
            }
            return src->CopyTo(dst);
        }
        case VarID_string:
            *static_cast<std::string*>(pDst) = *static_cast<const std::string*>(pSrc);
            return true;
        case VarID_varlist:
            // Items that cannot be copied are reported by the list itself.
            static_cast<CVarList*>(pDst)->CopyList(static_cast<const CVarList*>(pSrc));
            return true;
        default:
            return false;
        }
    case Kind::Object:
        if (!ops->Copy)
        {
            ReportError("VARFAC_CopyValues error\r\n - type '" + std::string(d->names[0]) +
                        "' cannot be copied");
            return false;
        }
        try
        {
            return ops->Copy(pSrc, pDst);
        }
        catch (...)
        {
            ReportError("VARFAC_CopyValues error\r\n - copy of type '" + std::string(d->names[0]) +
                        "' failed");
            return false;
        }
    }
    return false;
}

bool VARFAC_CompareData(VarID id, const void* pA, const void* pB)
{
    // False stands both for different data and for data that could not be compared; only the
    // report tells them apart, and a Compare that throws gives none.
    if (!pA || !pB)
        return ReportFailure("VARFAC_CompareData", "NULL data handle");
    const int index = TypeIndex(id);
    const TypeDesc* d = index >= 0 ? &Types()[index] : nullptr;
    const VarTypeOps* ops = d && d->kind == Kind::Object ? RegisteredOps(index) : nullptr;
    if (d)
    {
        switch (d->kind)
        {
        case Kind::Void:
            return true;
        case Kind::Plain:
            // Equal means equal byte for byte, so two encodings of one value, such as 0.0 and
            // -0.0, would count as different.
            return std::memcmp(pA, pB, static_cast<size_t>(d->size)) == 0;
        case Kind::Builtin:
            if (id == VarID_variant)
                return static_cast<const CVar*>(pA)->IsSameAs(*static_cast<const CVar*>(pB));
            if (id == VarID_string)
                return *static_cast<const std::string*>(pA) == *static_cast<const std::string*>(pB);
            // Of the built-in types only the variable list is left here.
            return static_cast<const CVarList*>(pA)->IsSameAs(*static_cast<const CVarList*>(pB));
        case Kind::Object:
            if (ops && ops->Compare)
            {
                try
                {
                    return ops->Compare(pA, pB);
                }
                catch (...)
                {
                    return false;
                }
            }
            break;
        case Kind::PlainNoCompare:
        case Kind::TypePtr:
            break;
        }
    }
    ReportError("VARFAC_CompareData error:\r\n - cannot compare data of type code " + std::to_string(id));
    return false;
}

bool VARFAC_HasTreeParts(VarID id)
{
    // Needs no data: it tells whether the type offers tree parts, not whether a given variable has
    // some.
    const VarTypeOps* ops = RegisteredOps(TypeIndex(id));
    return ops && ops->TreeParts;
}

bool VARFAC_GetTreeParts(CVar* pVar, VarTreeParts& out)
{
    // Cleared first, so a caller who reuses out sees nothing from an earlier variable when this
    // returns false early.
    out.Items = nullptr;
    out.Views.clear();
    const VarTypeOps* ops = pVar ? RegisteredOps(TypeIndex(pVar->GetTypeID())) : nullptr;
    void* pData = pVar ? pVar->GetDataPtr() : nullptr;
    if (!ops || !ops->TreeParts || !pData)
        return false;
    try
    {
        return ops->TreeParts(pData, out);
    }
    catch (...)
    {
        // The callback may have filled part of out before throwing; that part is dropped.
        out.Items = nullptr;
        out.Views.clear();
        return false;
    }
}

// The registered text form of an object type, used by the text forms.
bool m4tr::vars::FormatRegistered(VarID id, const void* pData, std::string& out, bool display, bool& handled)
{
    // handled tells the two false results apart: left false, the type has no registered text form;
    // set true, its Format ran and failed.
    handled = false;
    const VarTypeOps* ops = RegisteredOps(TypeIndex(id));
    if (!ops || !ops->Format)
        return false;
    handled = true;
    try
    {
        return ops->Format(pData, out, display);
    }
    catch (...)
    {
        out.clear();
        return false;
    }
}

