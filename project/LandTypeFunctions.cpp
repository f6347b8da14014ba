/*
 * Answers host-function calls that ask for the name or base texture of a land type. Both working
 * lookups go through GetLandTypeOfArgs, which checks the variables, empties the return string and
 * resolves the code through the current project's climates; each lookup then fills in its own
 * text. Registration puts the functions in the host table under their "landtype." names.
 */
#include "project/LandTypeFunctions.h"

#include <atomic>
#include <string>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "app/CTexLayer.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "host/HostFunctionTable.h"
#include "project/CMapGroup.h"
#include "project/CurrentProject.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/RecordHelpers.h"

namespace
{
// The land type of an attributes-map code: the low byte is the open
// project's climate, the high byte the land type within it. Called by name,
// these functions find the project at this one boundary.
bool GetAMLandType(uint16_t code, CLandType** ppLandType)
{
    // Code 0x0302, for example, gives climate 2 (code & 0xFF) and land type 3 (code >> 8). The &&
    // chain stops at the first failure, so pClimate is tested before it is used.
    CMapGroup* group = MapGroupOrNull();
    CClimate* pClimate = nullptr;
    return group && group->GetClimate(code & 0xFF, &pClimate) && pClimate &&
           pClimate->GetLandType(code >> 8, ppLandType);
}

// Steps shared by both functions: a string return variable, emptied, and the
// land type of the code in argument 0.
bool GetLandTypeOfArgs(const char* fn, CVar* pRval, CVar* pArgs, CLandType** ppType)
{
    if (!pRval)
        return ReportFailure(fn, "invalid rval handle");
    if (!pRval->IsType(VarID_string))
        return ReportFailure(fn, "incorrect rval type");
    // Emptied before the arguments are examined, so a later failure leaves an empty string and not
    // the caller's earlier text.
    const std::string empty;
    if (!pRval->SetValue(&empty))
        return ReportFailure(fn, "cannot set rval");
    if (!pArgs)
        return ReportFailure(fn, "invalid arg list handle");
    const CVarList* pList = pArgs->GetList();
    if (!pList)
        return ReportFailure(fn, "cannot retrieve arg list data");
    uint16_t code = 0;
    CVar* pCode = nullptr;
    // The item must be exactly VarID_ushort; another integer type is refused, not converted.
    if (!pList->GetItemI(0, &pCode) || !pCode->IsType(VarID_ushort) || !pCode->GetValue(&code))
        return ReportFailure(fn, "cannot retrieve input code");
    // Both the flag and the pointer are tested, so callers may use the land type without a null
    // check once this helper returns true.
    if (!GetAMLandType(code, ppType) || !*ppType)
        return ReportFailure(fn, "cannot retrieve land type");
    return true;
}
} // namespace

bool qelfunc_landtype_GetTypeNameByID(CVar* pRval, CVar* pArgs)
{
    CLandType* pType = nullptr;
    if (!GetLandTypeOfArgs("qelfunc_landtype_GetTypeNameByID", pRval, pArgs, &pType))
        return false;
    pRval->SetValue(&pType->Name);
    return true;
}

bool qelfunc_landtype_GetBaseTextureNameByID(CVar* pRval, CVar* pArgs)
{
    CLandType* pType = nullptr;
    if (!GetLandTypeOfArgs("qelfunc_landtype_GetBaseTextureNameByID", pRval, pArgs, &pType))
        return false;
    CMaterial* pMat = nullptr;
    // A material that cannot be found is no failure: the call succeeds and the return string stays
    // empty.
    if (!GetMaterialByName(pType->MaterialName.c_str(), &pMat))
        return true;
    // Layers are tried in index order and the first with a file name wins: if layer 0 has none and
    // layer 1 has one, layer 1's is returned.
    for (int i = 0; i < pMat->nLayers(); ++i)
    {
        CTexLayer* pLayer = nullptr;
        if (!pMat->GetLayer(i, &pLayer))
            return ReportFailure("qelfunc_landtype_GetBaseTextureNameByID", "error retrieving texture layer");
        if (pLayer->TexFileName.empty())
            continue;
        std::string result = pLayer->TexFileName;
        // A relative name is joined to the climates folder; an absolute one is returned unchanged.
        if (!IsAbsolutePath(result))
        {
            std::string dir;
            CMaterial::GetClimatesDir(dir);
            result = RECORD_JoinPath(dir, result);
        }
        pRval->SetValue(&result);
        return true;
    }
    // No layer names a texture file: success with an empty string, as for a missing material.
    return true;
}

bool qelfunc_landtype_GetTexturePixelByID(CVar*, CVar*)
{
    ReportError("qelfunc_landtype_GetTexturePixelByID error:\r\n - function is deprecated");
    return false;
}

bool PROJECT_RegisterLandTypeFunctions(CHostFnTable& functions)
{
    bool ok = functions.Provide("landtype.GetTypeNameByID", &qelfunc_landtype_GetTypeNameByID);
    // The call stands before "&& ok" so that it runs even when an earlier registration failed.
    ok = functions.Provide("landtype.GetBaseTextureNameByID", &qelfunc_landtype_GetBaseTextureNameByID) && ok;
    ok = functions.Provide("landtype.GetTexturePixelByID", &qelfunc_landtype_GetTexturePixelByID) && ok;
    return ok;
}
