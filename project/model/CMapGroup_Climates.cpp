// The project's climates: references to climates of the application's
// climate list, found by index or name; the project never owns them.
#include <memory>
#include <string>

#include "app/CClimate.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "project/model/CMapGroup.h"

int CMapGroup::nClimates() const
{
    return m_ClimateList.nItems();
}

bool CMapGroup::GetClimate(int index, CClimate** ppClimate) const
{
    void* pData = nullptr;
    if (!ppClimate || !m_ClimateList.GetItemDataI(index, VarID_climate, &pData) || !pData)
        return false;
    *ppClimate = static_cast<CClimate*>(pData);
    return true;
}

int CMapGroup::GetClimateIndex(const char* name) const
{
    // A null or empty name gives -1, as does a name that is not found. The comparison is
    // case-sensitive, and items of another type are passed over even when their name matches.
    if (!name || !*name)
        return -1;
    for (int i = 0; i < m_ClimateList.nItems(); ++i)
    {
        std::string itemName;
        if (m_ClimateList.GetItemTypeI(i) == VarID_climate && m_ClimateList.GetItemNameI(i, itemName) &&
            itemName == name)
            return i;
    }
    return -1;
}

bool CMapGroup::GetClimateByName(const char* name, CClimate** ppClimate) const
{
    if (!ppClimate)
        return false;
    // A failed search hands -1 to GetClimate, which has no range test of its own and leaves the
    // refusal to the list lookup.
    return GetClimate(GetClimateIndex(name), ppClimate);
}

bool CMapGroup::AddClimate(int appIndex)
{
    const int count = ::GetClimateCount();
    if (appIndex < 0 || appIndex >= count)
    {
        ReportError(FormatStr("CMapGroup::AddClimate error:\r\n - Climate index out of range (%d/%d)", appIndex, count));
        return false;
    }
    CClimate* pData = nullptr;
    if (!::GetClimate(appIndex, &pData))
    {
        ReportError(FormatStr("CMapGroup::AddClimate error:\r\n - Cannot retrieve all climate %d of %d", appIndex, count));
        return false;
    }
    const std::string name = pData->Name;
    // Adding is idempotent. The pointer is compared first, which still finds a climate whose name
    // has changed since it was added; the name test below then keeps names unique in this list.
    // Both cases count as success.
    for (int i = 0; i < m_ClimateList.nItems(); ++i)
    {
        void* pRef = nullptr;
        if (m_ClimateList.GetItemDataI(i, VarID_climate, &pRef) && pRef == pData)
            return true;
    }
    if (m_ClimateList.FindItemA(name.c_str()) >= 0)
        return true;
    // The reference is attached to the application's climate, never owning it.
    auto pRef = std::make_unique<CVar>();
    if (!pRef->Create(VarID_climate, nullptr, pData) || !pRef->Rename(name.c_str()) || !m_ClimateList.Add(pRef.get()))
    {
        // The unique_ptr destroys the variable on return, so it must let go of the application's
        // climate first.
        pRef->DetachData();
        ReportError(FormatStr("CMapGroup::AddClimate error:\r\n - Cannot create local reference to climate '%s'",
                             name.c_str()));
        return false;
    }
    // The list holds the variable after a successful Add, so the local owner gives it up;
    // otherwise it would be destroyed here while still listed.
    pRef.release();
    return true;
}

bool CMapGroup::AddClimateByName(const char* name)
{
    const std::string wanted = name ? name : "";
    if (const int index = FindAppClimate(wanted); index >= 0)
        return AddClimate(index);
    ReportError(FormatStr("CMapGroup::AddClimate error:\r\n - climate '%s' not found", wanted.c_str()));
    return false;
}

void CMapGroup::ClearClimates()
{
    // The references do not own the application's climates: detach first.
    while (m_ClimateList.nItems() > 0)
    {
        CVar* pVar = nullptr;
        if (m_ClimateList.GetItemI(0, &pVar) && pVar)
            pVar->DetachData();
        // Deleting the first item brings the next one to index 0, so the loop runs until the list
        // is empty.
        m_ClimateList.DeleteItemI(0);
    }
}
