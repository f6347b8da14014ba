// Start-up registration of the project layer: its record types with the type
// factory, its operations for the application layer, and the application
// variable that holds the project.
#include "app/CM4TRApp.h"
#include "app/ProjectAccess.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "project/CMapGroup.h"
#include "project/COrvelBlock.h"
#include "project/COrvelFunc.h"
#include "project/COrvelProgram.h"
#include "project/COrvelToken.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace
{
// The factory handles objects as void pointers. Create and free must be instantiated with the same
// T, because delete needs the real type to run the right destructor.
template <typename T>
void* CreateObject()
{
    return new T();
}

template <typename T>
void FreeObject(void* pData)
{
    delete static_cast<T*>(pData);
}

// Copies into an object that already exists; the result is whatever T's CopyTo reports.
template <typename T>
bool CopyObject(const void* pSrc, void* pDst)
{
    return static_cast<const T*>(pSrc)->CopyTo(static_cast<T*>(pDst));
}

bool FormatToken(const void* pData, std::string& out, bool)
{
    const auto* pToken = static_cast<const COrvelToken*>(pData);
    const char* typeName = COrvelToken::TypeNameOf(pToken->TokenType);
    // The type name may be null, which %s must not receive, so a token x without one is shown as
    // 'x' ().
    out = FormatStr("'%s' (%s)", pToken->Text.c_str(), typeName ? typeName : "");
    return true;
}

// Creation and deletion find the tree item by this same name, so the two must not drift apart.
const char* const kMapGroupVar = "Map group";
} // namespace

bool PROJECT_RegisterTypes()
{
    bool ok = true;
    // The &= does not short-circuit: after a failure the remaining types are still registered, and
    // the result is false. The callbacks stand in the order create, free, copy, an unused slot,
    // format; programs and map groups get no copy function.
    ok &= VARFAC_RegisterType(VarID_OrvelProgram,
                              {CreateObject<COrvelProgram>, FreeObject<COrvelProgram>, nullptr, nullptr, nullptr});
    ok &= VARFAC_RegisterType(VarID_OrvelBlock, {CreateObject<COrvelBlock>, FreeObject<COrvelBlock>,
                                                 CopyObject<COrvelBlock>, nullptr, nullptr});
    ok &= VARFAC_RegisterType(VarID_OrvelFunc, {CreateObject<COrvelFunc>, FreeObject<COrvelFunc>,
                                                CopyObject<COrvelFunc>, nullptr, nullptr});
    ok &= VARFAC_RegisterType(VarID_OrvelToken, {CreateObject<COrvelToken>, FreeObject<COrvelToken>,
                                                 CopyObject<COrvelToken>, nullptr, FormatToken});
    ok &= VARFAC_RegisterType(VarID_MapGroup,
                              {CreateObject<CMapGroup>, FreeObject<CMapGroup>, nullptr, nullptr, nullptr});
    return ok;
}

bool Project_CreateAppMapGroup()
{
    void* pData = nullptr;
    if (!SettingsTree().CreateData(VarID_MapGroup, kMapGroupVar, &pData) || !pData)
    {
        ReportError("Project_CreateAppMapGroup error:\r\n - cannot create the project object");
        return false;
    }
    // A second pointer to the object the settings tree holds. It is set only once creation has
    // succeeded, and Project_DeleteAppMapGroup must clear it.
    theApp().MapGroup = static_cast<CMapGroup*>(pData);
    return true;
}

void Project_DeleteAppMapGroup()
{
    CMapGroup* pGroup = theApp().MapGroup;
    if (pGroup)
    {
        // The calculation thread works on the project until it has ended.
        if (pGroup->IsBusy())
            pGroup->AbortCalc();
        // Joined even when not busy, so that a thread which has just finished is also gone before
        // the object is freed.
        pGroup->JoinCalcThread();
    }
    // Cleared before the tree item is deleted, so the application does not point at a freed
    // project.
    theApp().MapGroup = nullptr;
    const int index = SettingsTree().FindItemA(kMapGroupVar);
    if (index >= 0)
        SettingsTree().DeleteItemI(index);
}
