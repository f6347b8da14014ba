// Start-up registration of the project layer: its record types with the type
// factory, its operations for the application layer, and the application
// variable that holds the project.
#include "base/Log.h"
#include "base/TextUtils.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelFunc.h"
#include "project/calllist/COrvelProgram.h"
#include "project/calllist/COrvelToken.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace
{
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

template <typename T>
bool CopyObject(const void* pSrc, void* pDst)
{
    return static_cast<const T*>(pSrc)->CopyTo(static_cast<T*>(pDst));
}

bool FormatToken(const void* pData, std::string& out, bool)
{
    const auto* pToken = static_cast<const COrvelToken*>(pData);
    const char* typeName = COrvelToken::TypeNameOf(pToken->TokenType);
    out = FormatStr("'%s' (%s)", pToken->Text.c_str(), typeName ? typeName : "");
    return true;
}

// A call shows its return value and arguments through copies: edits of a
// running program's calls do not belong in a tree of variables.
bool FuncTreeParts(void* pData, VarTreeParts& out)
{
    const auto* pFunc = static_cast<const COrvelFunc*>(pData);
    auto pRval = std::make_unique<CVar>();
    if (pFunc->RetVal().GetTypeID() != VarID_none && pFunc->RetVal().CopyTo(pRval.get()) &&
        pRval->Rename("rval"))
        out.Views.push_back(std::move(pRval));
    auto pArgs = std::make_unique<CVar>();
    if (pArgs->Create(VarID_varlist, "Args") && pArgs->GetList()->CopyList(&pFunc->Args()))
        out.Views.push_back(std::move(pArgs));
    return true;
}

bool TokenTreeParts(void* pData, VarTreeParts& out)
{
    out.Items = &static_cast<COrvelToken*>(pData)->SubTokens;
    return true;
}

const char* const kMapGroupVar = "Map group";

// The data of "Map group"; not owned. Cleared with the variable however it
// goes (also when the whole settings tree is deleted).
CMapGroup* g_pMapGroup = nullptr;

void FreeMapGroup(void* pData)
{
    if (pData == g_pMapGroup)
        g_pMapGroup = nullptr;
    delete static_cast<CMapGroup*>(pData);
}
} // namespace

bool PROJECT_RegisterTypes()
{
    bool ok = true;
    ok &= VARFAC_RegisterType(VarID_OrvelProgram,
                              {CreateObject<COrvelProgram>, FreeObject<COrvelProgram>, nullptr, nullptr, nullptr});
    ok &= VARFAC_RegisterType(VarID_OrvelBlock, {CreateObject<COrvelBlock>, FreeObject<COrvelBlock>,
                                                 CopyObject<COrvelBlock>, nullptr, nullptr});
    ok &= VARFAC_RegisterType(VarID_OrvelFunc, {CreateObject<COrvelFunc>, FreeObject<COrvelFunc>,
                                                CopyObject<COrvelFunc>, nullptr, nullptr, FuncTreeParts});
    ok &= VARFAC_RegisterType(VarID_OrvelToken, {CreateObject<COrvelToken>, FreeObject<COrvelToken>,
                                                 CopyObject<COrvelToken>, nullptr, FormatToken, TokenTreeParts});
    ok &= VARFAC_RegisterType(VarID_MapGroup,
                              {CreateObject<CMapGroup>, FreeMapGroup, nullptr, nullptr, nullptr});
    return ok;
}

bool GetMapGroup(CMapGroup** ppGroup)
{
    if (!ppGroup || !g_pMapGroup)
        return false;
    *ppGroup = g_pMapGroup;
    return true;
}

CMapGroup* MapGroupOrNull()
{
    return g_pMapGroup;
}

bool Project_CreateAppMapGroup()
{
    void* pData = nullptr;
    if (!SettingsTree().CreateData(VarID_MapGroup, kMapGroupVar, &pData) || !pData)
        return ReportFailure("Project_CreateAppMapGroup", "cannot create the project object");
    g_pMapGroup = static_cast<CMapGroup*>(pData);
    return true;
}

void Project_DeleteAppMapGroup()
{
    CMapGroup* pGroup = g_pMapGroup;
    if (pGroup)
    {
        // The calculation thread works on the project until it has ended.
        if (pGroup->Calc().IsBusy())
            pGroup->Calc().Abort();
        pGroup->Calc().Join();
    }
    g_pMapGroup = nullptr;
    const int index = SettingsTree().FindItemA(kMapGroupVar);
    if (index >= 0)
        SettingsTree().DeleteItemI(index);
}
