// Raw functions of the families "var", "type", "str" and "list": thin,
// handle-checked access to host variables and lists for plug-ins.
#include <cstring>
#include <mutex>
#include <string>

#include "host/CExtDLL.h"
#include "host/ExtFunc.h"
#include "host/HostShell.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using namespace m4tr::host;

namespace
{
// Both prefixes end in a dot so that a name can be appended directly: "Counter" becomes
// "Qelmite.mem.shared.Counter".
constexpr const char* kSharedPath = "Qelmite.mem.shared.";
constexpr const char* kTempPath = "Qelmite.mem.temp.";

// A plug-in's temporaries live in one list of its own, and a plug-in may run
// on several threads at once (two scripts, say): creating a temporary and
// taking a variable out of its list are serialised. The variable itself is
// destroyed outside the lock.
std::mutex g_TempLock;


CVarList* ListOf(qelVar hList)
{
    // Null when hList holds no list. Functions that take an optional list pass that null on, the
    // others test it.
    return DataOfType<CVarList>(hList, VarID_varlist);
}

// Runs call on the list hList holds, guarded; failure when it holds none.
template <typename R, typename Call> R OnList(const char* function, qelVar hList, R failure, Call&& call)
{
    return OnDataOfType<CVarList>(function, hList, VarID_varlist, failure, call);
}

std::string* StringOf(qelVar hStr)
{
    return DataOfType<std::string>(hStr, VarID_string);
}

// A variable reference (hvar, varref) holds a host address; on the plug-in's
// side of the boundary its value is the handle of the variable it names.
bool IsVarReference(VarID id)
{
    // GetPlainValue, SetPlainValue and ExtFunc_var_GetDataPtr rely on this one test, so a new kind
    // of reference must be added here or its host address would cross the boundary.
    return id == VarID_hvar || id == VarID_varref;
}

// Ordinary types are copied straight to pOut. For a reference the stored CVar pointer is read into
// a local first and pOut receives its handle, so pOut needs room for a qelVar.
bool GetPlainValue(const CVar& var, VarID id, void* pOut)
{
    if (!IsVarReference(id))
        return var.GetValue(pOut);
    CVar* pTarget = nullptr;
    if (!var.GetValue(&pTarget))
        return false;
    const qelVar hTarget = ToHandle(pTarget);
    // memcpy because pOut is an untyped plug-in buffer, which need not be aligned for a qelVar.
    std::memcpy(pOut, &hTarget, sizeof hTarget);
    return true;
}

// The reverse of GetPlainValue: for a reference, pIn points to a handle, which is resolved to the
// variable's address before it is stored.
bool SetPlainValue(CVar& var, VarID id, const void* pIn)
{
    if (!IsVarReference(id))
        return var.SetValue(pIn);
    qelVar hTarget = nullptr;
    std::memcpy(&hTarget, pIn, sizeof hTarget);
    CVar* pTarget = FromHandle(hTarget);
    // A null handle is accepted and stores a null reference. A handle that is not null but
    // resolves to no variable is refused; without this test it would be stored as null and
    // reported as success.
    return (pTarget || !hTarget) && var.SetValue(&pTarget);
}
} // namespace

extern "C" {

// --- var -------------------------------------------------------------------------

qelVar ExtFunc_var_CreateShared(qelVar hID, int32_t VarID, const char* Name)
{
    return Guarded("var.CreateShared", qelVar{}, [&]() -> qelVar {
        CVar* pVar = nullptr;
        const std::string path = std::string(kSharedPath) + (Name ? Name : "");
        // The comma drops the result of the report and makes the function return a null handle,
        // which is the failure value for plug-ins.
        if (!SettingsTree().CreateEx(VarID, path.c_str(), &pVar))
            return ReportPluginFailure(hID, "ExtFunc_var_Create", "call to CVar::CreateEx failed"), nullptr;
        return ToHandle(pVar);
    });
}

qelVar ExtFunc_var_Create(qelVar hID, int32_t VarID)
{
    return Guarded("var.Create", qelVar{}, [&]() -> qelVar {
        // Checked first because the next step reads the name of the variable behind hID. A handle
        // that belongs to no plug-in gets null without a report.
        CExtDLL* pDll = PluginOf(hID);
        if (!pDll)
            return nullptr;
        // The plug-in's own name selects its list: a plug-in named "Demo" keeps its temporaries
        // under "Qelmite.mem.temp.Demo".
        const std::string path = kTempPath + FromHandle(hID)->GetName();
        // Held over both steps, finding or making the list and adding the variable. Two threads
        // creating their first temporary would otherwise both try to make the list, or change it
        // at the same time.
        std::lock_guard<std::mutex> lock(g_TempLock);
        void* pData = nullptr;
        if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, path.c_str(), &pData))
            return ReportPluginFailure(hID, "ExtFunc_var_CreateTemp",
                                       "call to CVarList::GetOrCreateDataEx failed"),
                   nullptr;
        CVar* pVar = nullptr;
        // No name is given, so the plug-in has to keep the returned handle to reach the variable
        // again, and to delete it through ExtFunc_var_Delete.
        if (!static_cast<CVarList*>(pData)->Create(VarID, nullptr, &pVar))
            return ReportPluginFailure(hID, "ExtFunc_var_CreateTemp", "call to CVar::Create failed"), nullptr;
        return ToHandle(pVar);
    });
}

// Works in two phases: under the lock the variable is found in its parent's list and taken out,
// then it is destroyed without the lock. It also serves variables that are not temporaries, as
// long as a parent list holds them. After success the handle must not be used again.
bool ExtFunc_var_Delete(qelVar hID, qelVar hVar)
{
    return Guarded("var.Delete", false, [&] {
        CVar* pVar = FromHandle(hVar);
        if (!pVar)
            return ReportPluginFailure(hID, "ExtFunc_var_Delete", "invalid var handle");
        // A plug-in record must not go from under its own plug-in: deleting it
        // would release the library that is making this call.
        if (pVar->IsType(VarID_ExtDLL))
            return ReportPluginFailure(hID, "ExtFunc_var_Delete", "cannot delete a plugin handle");
        CVar* pParent = nullptr;
        CVarList* pList = nullptr;
        int index = -1;
        bool detached = false;
        {
            // Finding the index and detaching by it must be one step. If another thread removed
            // item 2 in between, the variable found at index 5 would have moved to 4, and a
            // different one would be detached.
            std::lock_guard<std::mutex> lock(g_TempLock);
            // A missing parent or a parent without a list leaves the index at -1, the same as a
            // variable that its list does not contain.
            if (pVar->GetParent(&pParent) && (pList = pParent->GetList()) != nullptr)
                index = pList->GetItemIndex(pVar);
            // The index test comes first because pList may be null; an index of 0 or more proves
            // that a list was found.
            detached = index >= 0 && pList->DetachItemI(index);
        }
        if (detached)
        {
            // Once detached, the variable has no list to free it, so it is deleted here. The lock
            // is already released: std::mutex is not recursive, and a destructor that led back to
            // Create or Delete would deadlock.
            delete pVar;
            return true;
        }
        // Tells the two failures apart: without an index the variable had no usable parent, which
        // is reported with its type and name. A detach that was refused skips this block.
        if (index < 0)
        {
            std::string typeName;
            // A type name that cannot be found gets its own report and does not stop the main one,
            // which then shows the type number with an empty name.
            if (!VARFAC_GetTypeName(pVar->GetTypeID(), typeName, false))
                ReportPluginError(hID, "ExtFunc_var_Delete error:\r\n - cannot get var type name");
            ReportPluginError(hID, "ExtFunc_var_Delete error:\r\n - cannot get var parent for type=" +
                                       std::to_string(pVar->GetTypeID()) + "/" + typeName + " name='" +
                                       pVar->GetName() + "'");
            return false;
        }
        // Reached when the variable was found but not detached. It still belongs to its list, so
        // it must not be deleted here.
        return false;
    });
}

bool ExtFunc_var_ReInit(qelVar, qelVar hVar, int32_t VarID)
{
    return Guarded("var.ReInit", false, [&] {
        CVar* pVar = FromHandle(hVar);
        // A plug-in record is refused for the same reason as in Delete: changing its type would
        // take the record from under a loaded library. Here the refusal is not reported.
        if (!pVar || pVar->IsType(VarID_ExtDLL))
            return false;
        return pVar->ReInit(VarID);
    });
}

bool ExtFunc_var_Rename(qelVar, qelVar hVar, const char* Name)
{
    return Guarded("var.Rename", false, [&] {
        CVar* pVar = FromHandle(hVar);
        // A variable that has no type yet cannot be renamed.
        if (!pVar || pVar->GetTypeID() == VarID_none)
            return false;
        return pVar->Rename(Name);
    });
}

qelVar ExtFunc_var_GetSharedVar(qelVar, const char* Name)
{
    return Guarded("var.GetSharedVar", qelVar{}, [&]() -> qelVar {
        // An empty name would leave just the bare prefix as the path, so it is refused before the
        // lookup.
        if (!Name || !*Name)
            return nullptr;
        CVar* pVar = nullptr;
        const std::string path = std::string(kSharedPath) + Name;
        // Uses the same prefix as CreateShared, so a variable created there as "Counter" is found
        // here as "Counter". A name that is not found gives null without a report, so a plug-in
        // can use this to test for existence.
        return SettingsTree().GetItemA(path.c_str(), &pVar) ? ToHandle(pVar) : nullptr;
    });
}

const char* ExtFunc_var_GetName(qelVar, qelVar hVar)
{
    CVar* pVar = FromHandle(hVar);
    return pVar ? pVar->GetName().c_str() : nullptr;
}

int32_t ExtFunc_var_GetTypeID(qelVar, qelVar hVar)
{
    CVar* pVar = FromHandle(hVar);
    // 0 is the answer for a handle that resolves to no variable.
    return pVar ? pVar->GetTypeID() : 0;
}

bool ExtFunc_var_IsType(qelVar, qelVar hVar, int32_t VarID)
{
    CVar* pVar = FromHandle(hVar);
    return pVar && pVar->IsType(VarID);
}

bool ExtFunc_var_GetValue(qelVar, qelVar hVar, void* pOut)
{
    return Guarded("var.GetValue", false, [&] {
        CVar* pVar = FromHandle(hVar);
        // The variable's own type decides how many bytes are written, so the caller must know that
        // type and supply a large enough pOut. Types that do not count as plain values are refused
        // before pOut is touched.
        return pVar && IsPlainValueType(pVar->GetTypeID()) && GetPlainValue(*pVar, pVar->GetTypeID(), pOut);
    });
}

bool ExtFunc_var_SetValue(qelVar, qelVar hVar, const void* pIn)
{
    return Guarded("var.SetValue", false, [&] {
        CVar* pVar = FromHandle(hVar);
        // pIn must point to a value of the variable's current type; for a reference that is a
        // handle, not an address.
        return pVar && IsPlainValueType(pVar->GetTypeID()) && SetPlainValue(*pVar, pVar->GetTypeID(), pIn);
    });
}

bool ExtFunc_var_GetValueEx(qelVar, qelVar hVar, int32_t VarID, void* pOut)
{
    return Guarded("var.GetValueEx", false, [&] {
        // The caller names the type it expects, so the size of its buffer follows from its own
        // argument. GetValue takes the size from whatever the variable holds at the moment.
        CVar* pVar = VarOfType(hVar, VarID);
        return pVar && IsPlainValueType(VarID) && GetPlainValue(*pVar, VarID, pOut);
    });
}

bool ExtFunc_var_SetValueEx(qelVar, qelVar hVar, int32_t VarID, const void* pIn)
{
    return Guarded("var.SetValueEx", false, [&] {
        CVar* pVar = VarOfType(hVar, VarID);
        // The type named by the caller, not one read from the variable, decides whether pIn is
        // treated as a handle.
        return pVar && IsPlainValueType(VarID) && SetPlainValue(*pVar, VarID, pIn);
    });
}

bool ExtFunc_var_GetValueText(qelVar, qelVar hVar, qelVar hStr)
{
    return Guarded("var.GetValueText", false, [&] {
        CVar* pVar = FromHandle(hVar);
        std::string* pStr = StringOf(hStr);
        if (!pVar || !pStr)
            return false;
        // Formatted into a local first, so hStr keeps its old text on failure. It also keeps
        // source and target apart when hVar and hStr are the same string variable.
        std::string text;
        if (!VARFAC_FormatDataStr(pVar, text, false))
            return false;
        *pStr = text;
        return true;
    });
}

bool ExtFunc_var_SetValueText(qelVar, qelVar hVar, const char* Text)
{
    return Guarded("var.SetValueText", false, [&] {
        CVar* pVar = FromHandle(hVar);
        // Null is parsed as an empty text, and the variable's type decides whether that is a valid
        // value.
        return pVar && VARFAC_StrToData(pVar, Text ? Text : "");
    });
}

bool ExtFunc_var_CopyValue(qelVar, qelVar hDest, qelVar hSrc)
{
    return Guarded("var.CopyValue", false, [&] {
        CVar* pDest = FromHandle(hDest);
        CVar* pSrc = FromHandle(hSrc);
        // The types must match exactly, as nothing is converted. Copying a variable onto itself is
        // refused and returns false, unlike SetVarRef, which accepts the same variable twice.
        if (!pDest || !pSrc || pDest == pSrc || pDest->GetTypeID() != pSrc->GetTypeID())
            return false;
        // A void variable has no value to copy, so the copy succeeds at once, before the data
        // pointers are required.
        if (pSrc->IsType(VarID_void))
            return true;
        return pSrc->GetDataPtr() && pDest->GetDataPtr() &&
               VARFAC_CopyValues(pSrc->GetTypeID(), pSrc->GetDataPtr(), pDest->GetDataPtr());
    });
}

// Links hDest to hSrc instead of copying a value. The destination's type picks the way: the same
// type attaches the source's data, an hvar stores the source's address, and a variant has the data
// attached to the variable inside it. Any other pair is a type mismatch.
bool ExtFunc_var_SetVarRef(qelVar hID, qelVar hDest, qelVar hSrc)
{
    return Guarded("var.SetVarRef", false, [&] {
        CVar* pDest = FromHandle(hDest);
        CVar* pSrc = FromHandle(hSrc);
        if (!pDest)
            return ReportPluginFailure(hID, "ExtFunc_var_SetVarRef", "invalid destination handle");
        if (!pSrc)
            return ReportPluginFailure(hID, "ExtFunc_var_SetVarRef", "invalid source handle");
        // Fetched before the cases are told apart, so a source without data is refused for an hvar
        // destination too, although that case does not use the pointer.
        void* pSrcData = pSrc->GetDataPtr();
        if (!pSrcData)
            return ReportPluginFailure(hID, "ExtFunc_var_SetVarRef", "cannot get source data");
        // Comes before the hvar and variant cases, so two variables of type hvar share data here
        // and the destination does not become a reference to the source.
        if (pDest->GetTypeID() == pSrc->GetTypeID())
        {
            if (pDest == pSrc)
                return true;
            // Passes the source's own data pointer, not a copy of the value, so this differs from
            // CopyValue in what later changes to the source mean for the destination.
            pDest->AttachData(pSrcData, true, false);
            return true;
        }
        // SetValue takes the address of the value. The value of an hvar is itself a pointer, hence
        // the address of pSrc.
        if (pDest->IsType(VarID_hvar))
            return pDest->SetValue(&pSrc);
        if (pDest->IsType(VarID_variant))
        {
            // The data of a variant is another variable, and the source's data is attached to that
            // one, not to the variant.
            CVar* pInner = static_cast<CVar*>(pDest->GetDataPtr());
            if (!pInner)
                return ReportPluginFailure(hID, "ExtFunc_var_SetVarRef", "cannot retrieve variant data");
            // An inner variable of the right type is reused. Otherwise it is cleared and created
            // again with the source's type and name, because data may be attached only to a
            // variable of its own type.
            if (!pInner->IsType(pSrc->GetTypeID()))
            {
                pInner->Clear();
                // The old content is already gone at this point, so a failure here does not leave
                // the variant as it was.
                if (!pInner->Create(pSrc->GetTypeID(), pSrc->GetName().c_str()))
                    return ReportPluginFailure(hID, "ExtFunc_var_SetVarRef", "cannot reinit variant data");
            }
            pInner->AttachData(pSrcData, true, false);
            return true;
        }
        ReportPluginError(hID, "ExtFunc_var_SetVarRef error:\r\n - data type mismatch");
        return false;
    });
}

bool ExtFunc_var_EditUI(qelVar, qelVar hVar, const char* Title, uint32_t, qelVar hOptions)
{
    return Guarded("var.EditUI", false, [&] {
        CVar* pVar = FromHandle(hVar);
        if (!pVar)
            return false;
        // hOptions is optional: when it holds no list, the shell receives null in its place.
        return HostShell().EditVarUI(*pVar, Title ? Title : "", ListOf(hOptions));
    });
}

void* ExtFunc_var_GetDataPtr(qelVar hID, qelVar hVar)
{
    CVar* pVar = FromHandle(hVar);
    if (!pVar)
        return nullptr;
    // A reference holds a host address: raw bytes written through its data
    // would name any object. Plug-ins read and write it as a handle instead.
    if (IsVarReference(pVar->GetTypeID()))
        return ReportPluginFailure(hID, "ExtFunc_var_GetDataPtr",
                                   "a variable reference lends no data pointer"),
               nullptr;
    // The data of a variant is the variable it holds: a plug-in gets its handle.
    if (pVar->IsType(VarID_variant))
        return ToHandle(static_cast<CVar*>(pVar->GetDataPtr()));
    // For the remaining types this is the live data, so a plug-in that writes through it bypasses
    // SetValue and its type checks. The result can be null.
    return pVar->GetDataPtr();
}

// --- type ------------------------------------------------------------------------

int32_t ExtFunc_type_GetID(qelVar, const char* TypeName)
{
    return Guarded("type.GetID", int32_t{0}, [&]() -> int32_t {
        if (!TypeName || !*TypeName)
            return 0;
        // A question, not a demand: callers ask whether a word names a type
        // (the script compiler asks for every command), so 0 is no error.
        return VARFAC_VarTypeInt(TypeName, false);
    });
}

// The name is fetched into a local first, so hStr keeps its text when the type number is unknown.
bool ExtFunc_type_GetName(qelVar, int32_t VarID, qelVar hStr)
{
    return Guarded("type.GetName", false, [&] {
        std::string* pStr = StringOf(hStr);
        if (!pStr)
            return false;
        std::string name;
        if (!VARFAC_GetTypeName(VarID, name, true))
            return false;
        *pStr = name;
        return true;
    });
}

// --- str -------------------------------------------------------------------------

const char* ExtFunc_str_GetText(qelVar, qelVar hStr)
{
    std::string* pStr = StringOf(hStr);
    // Points into the string variable itself, without a copy. It is valid until that string is
    // changed or destroyed, so a plug-in that needs the text longer must copy it.
    return pStr ? pStr->c_str() : nullptr;
}

bool ExtFunc_str_SetText(qelVar, qelVar hStr, const char* Text)
{
    return Guarded("str.SetText", false, [&] {
        std::string* pStr = StringOf(hStr);
        // Null text is not an error: it empties the string. Failure means that hStr holds no
        // string.
        if (!pStr)
            return false;
        *pStr = Text ? Text : "";
        return true;
    });
}

// --- list ------------------------------------------------------------------------

int32_t ExtFunc_list_nItems(qelVar, qelVar hList)
{
    CVarList* pList = ListOf(hList);
    // 0 for an empty list and also for a handle that holds no list.
    return pList ? pList->nItems() : 0;
}

qelVar ExtFunc_list_CreateItem(qelVar, qelVar hList, int32_t VarID, const char* Name)
{
    return OnList("list.CreateItem", hList, qelVar{},
                  [&](CVarList& list) -> qelVar
                  {
                      CVar* pVar = nullptr;
                      // Without a name the item is created directly in this list. A name goes to
                      // CreateEx, the call that CreateShared uses with a dotted path.
                      const bool ok = (!Name || !*Name) ? list.Create(VarID, nullptr, &pVar)
                                                        : list.CreateEx(VarID, Name, &pVar);
                      return ok ? ToHandle(pVar) : nullptr;
                  });
}

qelVar ExtFunc_list_GetItemI(qelVar, qelVar hList, int32_t Index)
{
    CVarList* pList = ListOf(hList);
    CVar* pVar = nullptr;
    // The && is evaluated before the ?:, so a wrong list handle and an index without an item both
    // end in null, and pVar is read only after a successful lookup.
    return pList && pList->GetItemI(Index, &pVar) ? ToHandle(pVar) : nullptr;
}

qelVar ExtFunc_list_GetItemA(qelVar, qelVar hList, const char* Path)
{
    return OnList("list.GetItemA", hList, qelVar{},
                  [&](CVarList& list) -> qelVar
                  {
                      CVar* pVar = nullptr;
                      // The path is passed on unchanged, null included, and nothing is reported
                      // when no item is found.
                      return list.GetItemA(Path, &pVar) ? ToHandle(pVar) : nullptr;
                  });
}

bool ExtFunc_list_DelItemI(qelVar, qelVar hList, int32_t Index)
{
    return OnList("list.DelItemI", hList, false, [&](CVarList& list) { return list.DeleteItemI(Index); });
}

bool ExtFunc_list_DelItemA(qelVar, qelVar hList, const char* Path)
{
    return OnList("list.DelItemA", hList, false, [&](CVarList& list) { return list.DeleteItemA(Path); });
}

bool ExtFunc_list_DelAll(qelVar, qelVar hList)
{
    // An empty list skips the loop and counts as success; false from here means that hList holds
    // no list.
    return OnList("list.DelAll", hList, false,
                  [&](CVarList& list)
                  {
                      while (list.nItems() > 0)
                          list.DeleteItemI(0);
                      return true;
                  });
}

bool ExtFunc_list_SortI(qelVar, qelVar hList, int32_t From, int32_t To)
{
    return OnList("list.SortI", hList, false, [&](CVarList& list) { return list.Sort(From, To); });
}

bool ExtFunc_list_SortA(qelVar, qelVar hList, const char* Name, int32_t To)
{
    return OnList("list.SortA", hList, false, [&](CVarList& list) { return list.SortTo(Name, To); });
}

bool ExtFunc_list_Append(qelVar, qelVar hDest, qelVar hSrc)
{
    return Guarded("list.Append", false, [&] {
        CVarList* pDest = ListOf(hDest);
        CVarList* pSrc = ListOf(hSrc);
        // A list is not appended to itself, since it would grow while it is being read. That case
        // returns false, as do handles that hold no list.
        return pDest && pSrc && pDest != pSrc && pDest->AppendList(pSrc);
    });
}

} // extern "C"
