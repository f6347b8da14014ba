/*
 * Gives access to the climate, material and vegetation lists of the application object, by index
 * or by name. The public functions pass a list and its type id to a few shared helpers, which deal
 * with missing lists, bad indexes and null output pointers. A fetch by name first searches for the
 * index and then fetches by it, so a failed search ends as false. Deleting a material takes an
 * extra step, as climates may still point to it.
 */
#include "app/ResourceLists.h"

#include <atomic>
#include <string>

#include "app/AppShell.h"
#include "app/CClimate.h"
#include "app/CM4TRApp.h"
#include "app/CMaterial.h"
#include "app/CVegType.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "vars/CVarList.h"

namespace
{

int Count(const CVarList* pList)
{
    return pList ? pList->nItems() : 0;
}

// A library's list, handed out; false when there is none.
bool HandOut(CVarList* pList, CVarList** ppList)
{
    if (!ppList || !pList)
        return false;
    *ppList = pList;
    return true;
}

// *ppRecord is written only on success. T must be the record class of id, because the data comes
// back untyped and is cast.
template <typename T>
bool GetRecord(const CVarList* pList, VarID id, int index, T** ppRecord)
{
    void* pData = nullptr;
    // The order of the tests matters: the list is asked for data only once it is known to exist
    // and the index to be in range.
    if (!ppRecord || !pList || index < 0 || index >= pList->nItems() || !pList->GetItemDataI(index, id, &pData) ||
        !pData)
        return false;
    *ppRecord = static_cast<T*>(pData);
    return true;
}

// A record is known by its own name field.
const std::string& NameOf(const CClimate& c)
{
    return c.Name;
}
const std::string& NameOf(const CMaterial& m)
{
    return m.Name;
}
// One overload per record class lets FindRecord serve all three, though vegetation keeps its name
// in another field.
const std::string& NameOf(const CVegType& v)
{
    return v.TypeName;
}

// The first match wins, so a later record of the same name cannot be reached by name. Items
// without data of type id are skipped but still count towards the position: a match in the third
// item gives 2 even if the first was skipped.
template <typename T>
int FindRecord(const CVarList* pList, VarID id, const char* name, bool anyCase = false)
{
    if (!name || !*name || !pList)
        return -1;
    for (int i = 0; i < pList->nItems(); ++i)
    {
        void* pData = nullptr;
        if (!pList->GetItemDataI(i, id, &pData) || !pData)
            continue;
        const std::string& own = NameOf(*static_cast<const T*>(pData));
        if (anyCase ? EqualNoCase(own, name) : own == name)
            return i;
    }
    return -1;
}

// The record is created inside the list, which owns it; the caller gets a pointer to fill in and
// must not delete it.
template <typename T>
bool AddRecord(CVarList* pList, VarID id, T** ppRecord)
{
    void* pData = nullptr;
    if (!ppRecord || !pList || !pList->CreateData(id, nullptr, &pData) || !pData)
        return false;
    *ppRecord = static_cast<T*>(pData);
    return true;
}

bool DeleteItem(CVarList* pList, int index)
{
    return pList && index >= 0 && index < pList->nItems() && pList->DeleteItemI(index);
}
} // namespace

// --- Climates -------------------------------------------------------------------------

int GetClimateCount()
{
    return Count(theApp().ClimateList);
}

bool AddClimate(CClimate** ppClimate)
{
    return AddRecord(theApp().ClimateList, VarID_climate, ppClimate);
}

bool DeleteClimate(int index)
{
    return DeleteItem(theApp().ClimateList, index);
}

bool GetClimate(int index, CClimate** ppClimate)
{
    return GetRecord(theApp().ClimateList, VarID_climate, index, ppClimate);
}

bool GetClimateList(CVarList** ppList)
{
    return HandOut(theApp().ClimateList, ppList);
}

int FindClimate(const char* name)
{
    return FindRecord<CClimate>(theApp().ClimateList, VarID_climate, name);
}

bool GetClimateByName(const char* name, CClimate** ppClimate)
{
    // A failed search gives -1, which GetRecord rejects as out of range, so no test is needed in
    // between.
    return GetClimate(FindClimate(name), ppClimate);
}

int FindAppClimate(const std::string& name)
{
    return FindRecord<CClimate>(theApp().ClimateList, VarID_climate, name.c_str(), true);
}

// --- Materials ------------------------------------------------------------------------

int GetMaterialCount()
{
    return Count(theApp().MaterialList);
}

bool AddMaterial(CMaterial** ppMaterial)
{
    return AddRecord(theApp().MaterialList, VarID_material, ppMaterial);
}

// The order is essential: range, running calculation, clearing of the climates' pointers, then the
// deletion. Deleting first would leave land types pointing to a material that no longer exists.
bool DeleteMaterial(int index)
{
    CVarList* pList = theApp().MaterialList;
    if (!pList || index < 0 || index >= pList->nItems())
        return false;
    if (AppShell().IsProjectBusy())
        return ReportFailure("CM4TRApp::DeleteMaterial", "cannot delete a material while a calculation is running");
    void* pData = nullptr;
    if (pList->GetItemDataI(index, VarID_material, &pData) && pData)
    {
        const auto* pMaterial = static_cast<const CMaterial*>(pData);
        // Every climate is visited, as several may have resolved the same material. The list item
        // still exists here, so pMaterial is valid throughout the loop.
        for (int i = 0; i < GetClimateCount(); ++i)
        {
            CClimate* pClimate = nullptr;
            if (GetClimate(i, &pClimate))
                pClimate->ForgetMaterial(pMaterial);
        }
    }
    return pList->DeleteItemI(index);
}

bool GetMaterial(int index, CMaterial** ppMaterial)
{
    return GetRecord(theApp().MaterialList, VarID_material, index, ppMaterial);
}

bool GetMaterialVar(int index, CVar** ppVar)
{
    CVarList* pList = theApp().MaterialList;
    if (!ppVar || !pList || index < 0 || index >= pList->nItems())
        return false;
    return pList->GetItemI(index, ppVar);
}

bool GetMaterialList(CVarList** ppList)
{
    return HandOut(theApp().MaterialList, ppList);
}

int FindMaterial(const char* name)
{
    return FindRecord<CMaterial>(theApp().MaterialList, VarID_material, name);
}

bool GetMaterialByName(const char* name, CMaterial** ppMaterial)
{
    // Works like GetClimateByName: the -1 of a failed search is turned into false by the range
    // test.
    return GetMaterial(FindMaterial(name), ppMaterial);
}

// --- Vegetation -----------------------------------------------------------------------

int GetVegTypeCount()
{
    return Count(theApp().VegTypeList);
}

bool GetVegType(int index, CVegType** ppVegType)
{
    return GetRecord(theApp().VegTypeList, VarID_vegtype, index, ppVegType);
}

// Compares with TypeName, and letter case counts.
int FindVegType(const char* name)
{
    return FindRecord<CVegType>(theApp().VegTypeList, VarID_vegtype, name);
}

bool GetVegTypeByName(const char* name, CVegType** ppVegType)
{
    return GetVegType(FindVegType(name), ppVegType);
}
