// The named host functions of the families "climate", "landtype",
// "material", "overlay" and "mapid", "map.GenMipmapsEx", and the two project
// functions that walk the project climates' materials.
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CM4TRApp.h"
#include "app/CMaterial.h"
#include "app/ResourceLists.h"
#include "base/MapTypes.h"
#include "maps/CMapWrap.h"
#include "maps/MipMaps.h"
#include "project/calllist/HostFn_Common.h"
#include "project/model/CMapGroup.h"
#include "vars/SettingsTree.h"

namespace
{
bool qelfunc_climate_GetClimateListH(CVar* pRval, CVar* pArgs)
{
    return HostFn_RootItem("climate.GetClimateList", pRval, pArgs, "Climates", "cannot get climate list");
}

bool qelfunc_material_GetMaterialListH(CVar* pRval, CVar* pArgs)
{
    return HostFn_RootItem("material.GetMaterialList", pRval, pArgs, "Materials", "cannot get materials list");
}

bool qelfunc_overlay_GetOverlayListH(CVar* pRval, CVar* pArgs)
{
    return HostFn_RootItem("overlay.GetOverlayList", pRval, pArgs, "Overlays", "cannot get overlay list");
}

// The record behind a handle argument at position 0: null, or a variable of
// another class, fails with the row's data reason.
template <typename T>
T* RecordArg(CHostFnFrame& f, VarID id, const char* dataReason)
{
    CVar* pVar = nullptr;
    if (!f.Arg(0, pVar))
        return nullptr;
    void* pData = nullptr;
    if (!pVar || !pVar->GetData2(id, &pData) || !pData)
    {
        f.Fail(dataReason);
        return nullptr;
    }
    return static_cast<T*>(pData);
}

// The climate functions that read one climate and answer from it.
template <typename Op>
bool ClimateFunction(const char* name, CVar* pRval, CVar* pArgs, Op&& op)
{
    CHostFnFrame f(name, pRval, pArgs);
    if (!f.Enter())
        return false;
    CClimate* pClimate = RecordArg<CClimate>(f, VarID_climate, "cannot retrieve hClimate data");
    return pClimate && op(f, *pClimate);
}

bool qelfunc_climate_GetName(CVar* pRval, CVar* pArgs)
{
    return ClimateFunction("climate.GetName", pRval, pArgs,
                           [](CHostFnFrame& f, CClimate& climate) { return f.Set(climate.Name); });
}

bool qelfunc_climate_GetTypeList(CVar* pRval, CVar* pArgs)
{
    return ClimateFunction("climate.GetTypeList", pRval, pArgs, [](CHostFnFrame& f, CClimate& climate) {
        CVarList* pList = climate.GetLandTypeList();
        return f.Set(pList ? pList->GetOwner() : nullptr);
    });
}

bool qelfunc_climate_GetProjID(CVar* pRval, CVar* pArgs)
{
    return ClimateFunction("climate.GetProjID", pRval, pArgs, [](CHostFnFrame& f, CClimate& climate) {
        CMapGroup* pGroup = f.Project();
        return pGroup && f.Set(static_cast<int32_t>(pGroup->GetClimateIndex(climate.Name.c_str())));
    });
}

bool qelfunc_climate_GetAppID(CVar* pRval, CVar* pArgs)
{
    return ClimateFunction("climate.GetAppID", pRval, pArgs, [](CHostFnFrame& f, CClimate& climate) {
        return f.Set(static_cast<int32_t>(FindClimate(climate.Name.c_str())));
    });
}

bool qelfunc_climate_FindTypeA(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("climate.FindTypeA", pRval, pArgs);
    if (!f.Enter(int32_t{-1}))
        return false;
    CClimate* pClimate = RecordArg<CClimate>(f, VarID_climate, "cannot retrieve hClimate data");
    std::string type;
    if (!pClimate || !f.Arg(1, type))
        return false;
    // Position 0 is the placeholder land type and is never found.
    return f.Set(static_cast<int32_t>(pClimate->FindLandType(type.c_str())));
}

bool qelfunc_landtype_GetName(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("landtype.GetName", pRval, pArgs);
    if (!f.Enter())
        return false;
    CLandType* pType = RecordArg<CLandType>(f, VarID_landtype, "cannot retrieve hLandType data");
    return pType && f.Set(pType->Name);
}

// --- Materials ------------------------------------------------------------------------------

bool qelfunc_material_GetMaterialA(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("material.GetMaterialA", pRval, pArgs);
    std::string name;
    if (!f.Enter(static_cast<CVar*>(nullptr)) || !f.Arg(0, name))
        return false;
    const int index = FindMaterial(name.c_str());
    if (index < 0)
        return f.Fail("invalid material name");
    CVar* pVar = nullptr;
    if (!GetMaterialVar(index, &pVar) || !pVar)
        return f.Fail("cannot get material var");
    return f.Set(pVar);
}

CMaterial* MaterialArg(CHostFnFrame& f)
{
    return RecordArg<CMaterial>(f, VarID_material, "cannot get material data");
}

bool qelfunc_material_GetName(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("material.GetName", pRval, pArgs);
    if (!f.Enter(std::string()))
        return false;
    CMaterial* pMaterial = MaterialArg(f);
    return pMaterial && f.Set(pMaterial->Name);
}

// The parameter functions: the material, then the parameter by its exact
// name (letter case counts).
template <typename T, typename Lookup>
bool ParamFunction(const char* name, CVar* pRval, CVar* pArgs, const T& def, Lookup&& lookup)
{
    CHostFnFrame f(name, pRval, pArgs);
    if (!f.Enter(def))
        return false;
    CMaterial* pMaterial = MaterialArg(f);
    std::string param;
    if (!pMaterial || !f.Arg(1, param))
        return false;
    T value = def;
    if (!lookup(*pMaterial, param, value))
        return f.Fail("unrecognised parameter name '" + param + "'");
    return f.Set(value);
}

bool qelfunc_material_GetString(CVar* pRval, CVar* pArgs)
{
    return ParamFunction("material.GetString", pRval, pArgs, std::string(),
                         [](const CMaterial& m, const std::string& p, std::string& out) {
                             if (p == "Name")
                                 out = m.Name;
                             else if (p == "FileName")
                                 out = m.FileName;
                             else if (p == "StrataFileName")
                                 out = m.StrataFileName;
                             else if (p == "SplatBaseFileName")
                                 (void)m.GetSplatBaseFile(out, false); // none: the name reads empty
                             else if (p == "SplatNormalFileName")
                                 (void)m.GetSplatNormalFile(out, false); // none: the name reads empty
                             else if (p == "SplatDetailFileName")
                                 (void)m.GetSplatDetailFile(out, false); // none: the name reads empty
                             else
                                 return false;
                             return true;
                         });
}

bool qelfunc_material_GetParamI(CVar* pRval, CVar* pArgs)
{
    return ParamFunction("material.GetParamI", pRval, pArgs, int32_t{0},
                         [](const CMaterial& m, const std::string& p, int32_t& out) {
                             if (p == "nLayers")
                                 out = m.nLayers();
                             else if (p == "BumpMapFlag")
                                 out = m.BumpEnabled ? 1 : 0;
                             else if (p == "StrataFlag")
                                 out = m.StrataEnabled.load() ? 1 : 0;
                             else if (p == "SplatAutoBaseFlag")
                                 out = m.SplatAutoBase ? 1 : 0;
                             else if (p == "SplatAutoNormalFlag")
                                 out = m.SplatAutoNormal ? 1 : 0;
                             else
                                 return false;
                             return true;
                         });
}

bool qelfunc_material_GetParamF(CVar* pRval, CVar* pArgs)
{
    return ParamFunction("material.GetParamF", pRval, pArgs, 0.0f,
                         [](const CMaterial& m, const std::string& p, float& out) {
                             if (p == "BumpMapStrength")
                                 out = m.BumpStrength;
                             else if (p == "StrataScale")
                                 out = m.StrataVertScale.load();
                             else if (p == "StrataStrength")
                                 out = m.StrataStrength;
                             else if (p == "SpecularStrength")
                                 out = m.SpecStrength;
                             else
                                 return false;
                             return true;
                         });
}

// Walks the project's climates in order; the first that fails ends the walk.
bool MaterialWalk(const char* name, CVar* pRval, CVar* pArgs, bool load)
{
    CHostFnFrame f(name, pRval, pArgs);
    CMapGroup* pGroup = f.ProjectIf(f.Enter());
    if (!pGroup)
        return false;
    for (int i = 0; i < pGroup->nClimates(); ++i)
    {
        CClimate* pClimate = nullptr;
        if (!pGroup->GetClimate(i, &pClimate) || !pClimate)
            continue;
        if (load ? !pClimate->LoadAllMaterialTex() : !pClimate->UnloadMaterials())
            return f.Fail(load ? "call to LoadAllMaterialTex failed" : "call to UnloadMaterials failed");
    }
    return f.Set(true);
}

bool qelfunc_project_LoadMaterials(CVar* pRval, CVar* pArgs)
{
    return MaterialWalk("project.LoadMaterials", pRval, pArgs, true);
}

bool qelfunc_project_UnloadMaterials(CVar* pRval, CVar* pArgs)
{
    return MaterialWalk("project.UnloadMaterials", pRval, pArgs, false);
}

// --- Map type ids and mip-maps ------------------------------------------------------------

bool qelfunc_mapid_GetTypeID(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("mapid.GetTypeID", pRval, pArgs);
    std::string name;
    if (!f.Enter(int32_t{0}) || !f.Arg(0, name))
        return false;
    return f.Set(static_cast<int32_t>(GetMapTypeFromName(name)));
}

bool qelfunc_mapid_GetTypeName(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("mapid.GetTypeName", pRval, pArgs);
    int32_t type = 0;
    bool longName = false;
    if (!f.Enter(std::string()) || !f.Arg(0, type) || !f.Arg(1, longName))
        return false;
    std::string name;
    if (!GetMapTypeName(type, longName, name))
        return true; // an unknown id: the empty string stays
    return f.Set(name);
}

bool qelfunc_map_GenMipmapsEx(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("map.GenMipmapsEx", pRval, pArgs);
    CVar* pMapVar = nullptr;
    if (!f.Enter(false) || !f.Arg(0, pMapVar))
        return false;
    if (!pMapVar)
        return f.Fail("invalid hMap arg");
    void* pData = nullptr;
    if (!pMapVar->GetData2(VarID_map, &pData) || !pData)
        return f.Fail("cannot get CMapWrap data");
    int32_t resStep = 2;
    int32_t maxLevel = -1;
    uint32_t flags = 0;
    if (!f.Arg(1, resStep) || !f.Arg(2, maxLevel) || !f.Arg(3, flags))
        return false;
    // Only bit 0 (progress window and stage) is passed on.
    if (!mxMip_GenMipMaps(static_cast<CMapWrap*>(pData), resStep, maxLevel, (flags & 1u) != 0))
        return f.Fail("call to mxMip_GenMipMaps failed!");
    return f.Set(true);
}

constexpr HostFnArgsTexts kMaterialA{"cannot get arg list data", "cannot get arg list data"};

// A reader of one record: a typed rval and the record's handle as the one
// argument, its failed read told with argText.
constexpr HostFnRow RecordReaderRow(const char* name, HostFuncProc fn, const char* impl, const char* argText)
{
    return {.Name = name,
            .Fn = fn,
            .Impl = impl,
            .Style = RvalStyle::Type,
            .RvalText = "rval is incorrect type",
            .List = kArgListVariable,
            .SetText = kUnchecked,
            .Args = ArgReasons(argText)};
}

// The material readers: the value comes out through the rval's data, read
// from the material the one argument holds.
constexpr HostFnRow MaterialReaderRow(const char* name, HostFuncProc fn, const char* impl)
{
    return {.Name = name,
            .Fn = fn,
            .Impl = impl,
            .Style = RvalStyle::Data,
            .RvalText = "cannot get rval data",
            .List = kArgListHandle,
            .Args = ArgReasons("cannot get material var")};
}

const HostFnRow kRows[] = {
    RecordReaderRow("landtype.GetName", qelfunc_landtype_GetName, "qelfunc_landtype_GetName",
                    "cannot retrieve hLandType arg"),
    {.Name = "mapid.GetTypeName",
     .Fn = qelfunc_mapid_GetTypeName,
     .Impl = "qelfunc_mapid_GetTypeName",
     .Style = RvalStyle::Early,
     .RvalText = "cannot set rval",
     .List = kArglistShort,
     .SetText = "cannot set rval (2)",
     .Args = ArgReasons("cannot get arg value", "cannot get arg value (2)")},
    {.Name = "mapid.GetTypeID",
     .Fn = qelfunc_mapid_GetTypeID,
     .Impl = "qelfunc_mapid_GetTypeID",
     .Style = RvalStyle::Early,
     .RvalText = "cannot set rval",
     .List = kArglistShort,
     .SetText = "cannot set rval (2)",
     .Args = ArgReasons(kSilent)},
    {.Name = "project.LoadMaterials",
     .Fn = qelfunc_project_LoadMaterials,
     .Impl = "qelfunc_project_LoadMaterials",
     .ServiceText = "cannot get project",
     .SetText = "cannot set rval"},
    {.Name = "project.UnloadMaterials",
     .Fn = qelfunc_project_UnloadMaterials,
     .Impl = "qelfunc_project_UnloadMaterials",
     .ServiceText = "cannot get project",
     .SetText = "cannot set rval"},
    {.Name = "climate.GetClimateList",
     .Fn = qelfunc_climate_GetClimateListH,
     .Impl = "qelfunc_climate_GetClimateListH",
     .SetText = "cannot set return value"},
    RecordReaderRow("climate.GetName", qelfunc_climate_GetName, "qelfunc_climate_GetName",
                    "cannot retrieve hClimate arg"),
    RecordReaderRow("climate.GetProjID", qelfunc_climate_GetProjID, "qelfunc_climate_GetProjID",
                    "cannot retrieve hClimate arg"),
    RecordReaderRow("climate.GetAppID", qelfunc_climate_GetAppID, "qelfunc_climate_GetAppID",
                    "cannot retrieve hClimate arg"),
    RecordReaderRow("climate.GetTypeList", qelfunc_climate_GetTypeList, "qelfunc_climate_GetTypeList",
                    "cannot retrieve hClimate arg"),
    {.Name = "climate.FindTypeA",
     .Fn = qelfunc_climate_FindTypeA,
     .Impl = "qelfunc_climate_FindTypeA",
     .Style = RvalStyle::Early,
     .RvalText = "cannot set rval",
     .List = kArgListVariable,
     .SetText = "cannot set rval (2)",
     .Args = ArgReasons("cannot retrieve hClimate arg")},
    {.Name = "material.GetMaterialList",
     .Fn = qelfunc_material_GetMaterialListH,
     .Impl = "qelfunc_material_GetMaterialListH",
     .SetText = "cannot set return value"},
    {.Name = "material.GetMaterialA",
     .Fn = qelfunc_material_GetMaterialA,
     .Impl = "qelfunc_material_GetMaterialA",
     .Style = RvalStyle::Early,
     .RvalText = "cannot set return value",
     .List = kMaterialA,
     .SetText = "cannot set return value (2)",
     .Args = ArgReasons("cannot get material name string data")},
    MaterialReaderRow("material.GetName", qelfunc_material_GetName, "qelfunc_material_GetName"),
    MaterialReaderRow("material.GetString", qelfunc_material_GetString, "qelfunc_material_GetString"),
    MaterialReaderRow("material.GetParamI", qelfunc_material_GetParamI, "qelfunc_material_GetParamI"),
    MaterialReaderRow("material.GetParamF", qelfunc_material_GetParamF, "qelfunc_material_GetParamF"),
    {.Name = "overlay.GetOverlayList",
     .Fn = qelfunc_overlay_GetOverlayListH,
     .Impl = "qelfunc_overlay_GetOverlayListH",
     .SetText = "cannot set return value"},
    {.Name = "map.GenMipmapsEx",
     .Fn = qelfunc_map_GenMipmapsEx,
     .Impl = "qelfunc_map_GenMipmapsEx",
     .Style = RvalStyle::Data,
     .RvalText = "cannot retrieve rval data",
     .List = kArgHandle},
};
} // namespace

std::span<const HostFnRow> HostFn_ClimateRows()
{
    return kRows;
}
