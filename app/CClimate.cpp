/*
 * Keeps a climate's land types as items of one variable list and copies, searches, extends and
 * empties that list. An item's index is its identity, so the constructor fills item 0 and copying
 * goes item by item. Each land type made here gets its Owner set to the climate that holds it.
 * Material loading is passed on to the land types, which keep the material pointers themselves.
 * The list is tested for null before use, because the constructor only reports a failure to create
 * it.
 */
#include "app/CClimate.h"

#include <memory>
#include <new>

#include "app/CLandType.h"
#include "app/RecordCopy.h"
#include "base/Log.h"
#include "base/M4TRMath.h"
#include "platform/MessageBox.h"
#include "vars/CVarList.h"

namespace
{
// Runs fn on every land type of the list, the placeholder included.
template <typename Fn>
void ForEachLandType(const CVarList* pList, Fn&& fn)
{
    if (!pList)
        return;
    for (int i = 0; i < pList->nItems(); ++i)
    {
        void* pData = nullptr;
        if (pList->GetItemDataI(i, VarID_landtype, &pData) && pData)
            fn(*static_cast<CLandType*>(pData));
    }
}

// The land types of a climate copied into another one's emptied list.
bool CopyLandTypes(const CClimate& source, CClimate& target)
{
    // The target's own placeholder goes too; item 0 comes back as the copy of the source's item 0.
    // After a false return the target's list may be empty or partly filled.
    target.ClearLandTypes();
    CVarList* pSource = source.GetLandTypeList();
    CVarList* pTargetList = target.GetLandTypeList();
    if (!pSource || !pTargetList)
        return ReportFailure("CClimate::CopyTo", "cannot get land type list");
    for (int i = 0; i < pSource->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        void* pData = nullptr;
        // pItem and pData are used below only when this is true, so both lookups have to succeed
        // first.
        const bool isLandType = pSource->GetItemI(i, &pItem) && pSource->GetItemDataI(i, VarID_landtype, &pData) && pData;
        // Every copy lands at its source's index, since attributes-map codes
        // name land types by index. The variable takes the source item's
        // name, which the file reader leaves empty, so duplicate land type
        // names never collide.
        auto pCopy = std::unique_ptr<CVar>(new (std::nothrow) CVar());
        if (!pCopy || !pCopy->Create(VarID_landtype, nullptr) || !pTargetList->Add(pCopy.get()))
            return ReportFailure("CClimate::CopyTo", "cannot create copy land type");
        // The list holds the variable once Add has succeeded, so the unique_ptr must let go here.
        // On the failure path above it still owns the variable and deletes it.
        CVar* pNew = pCopy.release();
        auto* pNewType = static_cast<CLandType*>(pNew->GetDataPtr());
        if (!isLandType)
        {
            // A stand-in that the calculations never choose keeps the later
            // land types at their indices.
            ReportError("CClimate::CopyTo error:\r\n - cannot get land type");
            pNewType->Enabled = false;
        }
        else
        {
            pNew->Rename(pItem->GetName().c_str());
            static_cast<const CLandType*>(pData)->CopyTo(pNewType);
        }
        // This has to follow CLandType::CopyTo, which copies Owner as well and would leave the
        // copy pointing at the source climate.
        pNewType->Owner = &target;
    }
    return true;
}
} // namespace

CClimate::CClimate()
{
    // Both offsets are drawn before the placeholder is created, since constructing a land type
    // draws a random number too. Another order would give different offsets for the same generator
    // state.
    RandOffsetX = myRandInt();
    RandOffsetY = myRandInt();
    CVar* pPlaceholder = nullptr;
    if (!m_LandTypes.Create(VarID_varlist, "LandTypes") ||
        !m_LandTypes.GetList()->Create(VarID_landtype, kPlaceholderName, &pPlaceholder))
    {
        ReportError("CClimate::CClimate error:\r\n - cannot create land type list");
        return;
    }
    auto* pType = static_cast<CLandType*>(pPlaceholder->GetDataPtr());
    pType->Name = kPlaceholderName;
    pType->DisplayCol.FromRGB(255, 0, 255);
    pType->Owner = this;
}

CClimate::~CClimate()
{
    ClearLandTypes();
}

bool CClimate::CopyTo(CClimate* pTarget) const
{
    return CopyRecord(*this, pTarget, "CClimate::CopyTo", "invalid handle",
                      [this](CClimate& target)
                      {
                          // The cast limits the assignment to the settings base; assigning whole
                          // climates is deleted because of the list member.
                          static_cast<CClimateSettings&>(target) = *this;
                          if (!CopyLandTypes(*this, target))
                              return false;
                          target.RandOffsetX = RandOffsetX;
                          target.RandOffsetY = RandOffsetY;
                          return true;
                      });
}

// Writes the output only on success. With three items the valid indices are 0 to 2, and 0 yields
// the placeholder.
bool CClimate::GetLandType(int index, CLandType** ppLandType) const
{
    void* pData = nullptr;
    const CVarList* pList = GetLandTypeList();
    if (!ppLandType || !pList || index < 0 || index >= pList->nItems() ||
        !pList->GetItemDataI(index, VarID_landtype, &pData) || !pData)
        return false;
    *ppLandType = static_cast<CLandType*>(pData);
    return true;
}

int CClimate::nLandTypes() const
{
    const CVarList* pList = GetLandTypeList();
    return pList ? pList->nItems() : 0;
}

int CClimate::FindLandType(const char* name) const
{
    if (!name)
        return -1;
    const CVarList* pList = GetLandTypeList();
    // Starting at 1 keeps the placeholder from being found by its name, so a result of 0 never
    // occurs.
    for (int i = 1; pList && i < pList->nItems(); ++i)
    {
        void* pData = nullptr;
        if (pList->GetItemDataI(i, VarID_landtype, &pData) && pData &&
            static_cast<const CLandType*>(pData)->Name == name)
            return i;
    }
    return -1;
}

bool CClimate::AddLandType(CLandType** ppLandType)
{
    CVarList* pList = GetLandTypeList();
    void* pData = nullptr;
    // The item gets no name, so any number of new land types can stand in the list together.
    if (!pList || !pList->CreateData(VarID_landtype, nullptr, &pData) || !pData)
        return ReportFailure("CClimate::AddLandType", "cannot create land type");
    auto* pType = static_cast<CLandType*>(pData);
    pType->Owner = this;
    if (ppLandType)
        *ppLandType = pType;
    return true;
}

// Leaves no item 0 behind: a land type added right afterwards would get index 0, which
// FindLandType skips. A caller that refills the list has to put a placeholder first.
void CClimate::ClearLandTypes()
{
    if (CVarList* pList = GetLandTypeList())
        pList->DeleteAll();
}

// The result is true even when a land type has no material or the list is missing, so it does not
// tell whether anything was loaded.
bool CClimate::LoadAllMaterialTex()
{
    ForEachLandType(GetLandTypeList(),
                    [](CLandType& t) { (void)t.LoadTextures(); }); // no material, nothing to load
    return true;
}

bool CClimate::LoadAllMaterialBumps()
{
    ForEachLandType(GetLandTypeList(),
                    [](CLandType& t) { (void)t.LoadBumpMaps(); }); // no material, nothing to load
    return true;
}

bool CClimate::UnloadMaterials()
{
    ForEachLandType(GetLandTypeList(), [](CLandType& t) { t.UnloadTextures(); });
    return true;
}

// Only drops the pointers and frees no images. It must run before the material is deleted, or
// GetMaterial would hand out a dangling pointer.
void CClimate::ForgetMaterial(const CMaterial* pMaterial)
{
    ForEachLandType(GetLandTypeList(), [pMaterial](CLandType& t) { t.ForgetMaterial(pMaterial); });
}

void CClimate::ShowInfo() const
{
    // The notes decide alone: an author's name without notes still gives the message that there is
    // no information.
    if (AuthorsNotes.empty())
    {
        ShowNotification("No information is available about this climate.", platform::MB_ICONINFORMATION);
        return;
    }
    std::string text;
    if (!AuthorName.empty())
        text = AuthorName + " says:\r\n\r\n";
    text += AuthorsNotes;
    ShowNotification(text, platform::MB_ICONINFORMATION);
}
