// The families "climate", "landtype", "material", "overlay" and "mapid",
// "map.GenMipmapsEx" and the project's material walk.
#include "HostFnTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "ProjectTestEnv.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "maps/CMapWrap.h"
#include "maps/MipMaps.h"
#include "maps/ProjectMapList.h"
#include "vars/SettingsTree.h"

using m4tr::test::ArgList;
using m4tr::test::CallHostFn;
using m4tr::test::ProjectTest;
using m4tr::test::Rval;

namespace
{
// Gives each test one application climate and one material with known values. Each is kept twice:
// the data pointer, to set and compare fields, and the CVar handle, which is what plug-ins pass to
// the host functions. The material list lives in the global settings tree and is taken out again
// in TearDown.
class HostFnClimateTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        m4tr::test::EnsureHostFnTypes();
        // An application climate "Alpine" with the land types Forest and Rock.
        void* pData = nullptr;
        // The list creates the object and keeps it; the fixture only borrows the pointer and never
        // deletes it.
        ASSERT_TRUE(theApp().ClimateList->CreateData(VarID_climate, nullptr, &pData));
        pClimate = static_cast<CClimate*>(pData);
        pClimate->Name = "Alpine";
        // The land types come after the placeholder at index 0, so Forest gets index 1 and Rock
        // index 2.
        for (const char* name : {"Forest", "Rock"})
        {
            CLandType* pType = nullptr;
            ASSERT_TRUE(pClimate->AddLandType(&pType));
            pType->Name = name;
        }
        // Fetches the handle of the same entry. Index 0 is right only as long as the list was
        // empty before.
        ASSERT_TRUE(theApp().ClimateList->GetItemI(0, &pClimateVar));
        CVar* pMaterials = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateEx(VarID_varlist, "Materials", &pMaterials));
        // The application's pointer leads into the settings tree, so it is valid only while the
        // Materials item exists.
        theApp().MaterialList = pMaterials->GetList();
        ASSERT_TRUE(theApp().MaterialList->CreateData(VarID_material, nullptr, &pData));
        pMaterial = static_cast<CMaterial*>(pData);
        // The parameter tests below read these values back: one layer, bump mapping on and a
        // specular strength of 0.75.
        pMaterial->Name = "Granite";
        pMaterial->BumpEnabled = true;
        pMaterial->SpecStrength = 0.75f;
        ASSERT_TRUE(pMaterial->AddLayer());
        ASSERT_TRUE(theApp().MaterialList->GetItemI(0, &pMaterialVar));
    }
    void TearDown() override
    {
        // Cleared before the item is deleted, so the application never points to a list that is
        // gone.
        theApp().MaterialList = nullptr;
        const int index = SettingsTree().FindItemA("Materials");
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
        ProjectTest::TearDown();
    }
    CClimate* pClimate = nullptr;
    CVar* pClimateVar = nullptr;
    CMaterial* pMaterial = nullptr;
    CVar* pMaterialVar = nullptr;
};

TEST_F(HostFnClimateTest, ClimateNameIdsAndLandTypes)
{
    Rval<std::string> name(VarID_string);
    ArgList climate;
    climate.Handle(pClimateVar);
    EXPECT_TRUE(CallHostFn("climate.GetName", name.Get(), climate.Get()));
    EXPECT_EQ(name.Value(), "Alpine");

    Rval<int32_t> id(VarID_int);
    EXPECT_TRUE(CallHostFn("climate.GetAppID", id.Get(), climate.Get()));
    EXPECT_EQ(id.Value(), 0);
    EXPECT_TRUE(CallHostFn("climate.GetProjID", id.Get(), climate.Get()));
    // The climate is known to the application but not yet used by the project, so it has no
    // project id. Adding it by name makes it the project's first climate, with id 0, although the
    // handle is still the application's.
    EXPECT_EQ(id.Value(), -1);
    ASSERT_TRUE(Group().AddClimateByName("Alpine"));
    EXPECT_TRUE(CallHostFn("climate.GetProjID", id.Get(), climate.Get()));
    EXPECT_EQ(id.Value(), 0);

    // The placeholder takes up index 0, but asking for it by name gives -1, the same as a name
    // that does not exist.
    for (const auto& [type, expected] : {std::pair{"Rock", 2}, std::pair{CClimate::kPlaceholderName, -1},
                                         std::pair{"Desert", -1}})
    {
        SCOPED_TRACE(type);
        ArgList args;
        args.Handle(pClimateVar).Str(type);
        EXPECT_TRUE(CallHostFn("climate.FindTypeA", id.Get(), args.Get()));
        EXPECT_EQ(id.Value(), expected);
    }

    Rval<CVar*> list(VarID_hvar);
    EXPECT_TRUE(CallHostFn("climate.GetTypeList", list.Get(), climate.Get()));
    ASSERT_NE(list.Value(), nullptr);
    // The handle is a variable around the list, so the lists inside are compared.
    EXPECT_EQ(list.Value()->GetList(), pClimate->GetLandTypeList());
    CVar* pForestVar = nullptr;
    // Index 1 is the first real land type, as the placeholder comes before it.
    ASSERT_TRUE(pClimate->GetLandTypeList()->GetItemI(1, &pForestVar));
    ArgList forest;
    forest.Handle(pForestVar);
    EXPECT_TRUE(CallHostFn("landtype.GetName", name.Get(), forest.Get()));
    EXPECT_EQ(name.Value(), "Forest");
}

TEST_F(HostFnClimateTest, HandlesOfAnotherClassOrNullAreRefused)
{
    Rval<std::string> name(VarID_string);
    ArgList material;
    material.Handle(pMaterialVar);
    ArgList null;
    null.Handle(nullptr);
    // Runs both functions with a handle of the wrong class and with a null one. Each must be
    // refused before its data is read as a climate or land type.
    for (CVar* pArgs : {material.Get(), null.Get()})
    {
        EXPECT_FALSE(CallHostFn("climate.GetName", name.Get(), pArgs));
        EXPECT_FALSE(CallHostFn("landtype.GetName", name.Get(), pArgs));
    }
    EXPECT_TRUE(HasError("qelfunc_climate_GetName error:\r\n - cannot retrieve hClimate data"));
    EXPECT_TRUE(HasError("qelfunc_landtype_GetName error:\r\n - cannot retrieve hLandType data"));
    ArgList climate;
    climate.Handle(pClimateVar);
    EXPECT_FALSE(CallHostFn("material.GetName", name.Get(), climate.Get()));
    EXPECT_TRUE(HasError("qelfunc_material_GetName error:\r\n - cannot get material data"));
    // From here there is no project until it is created again below, and only the project id needs
    // one.
    Project_DeleteAppMapGroup();
    Rval<int32_t> id(VarID_int);
    const size_t before = Errors().size();
    EXPECT_FALSE(CallHostFn("climate.GetProjID", id.Get(), climate.Get()));
    // The count must not change: without a project the function fails but reports nothing.
    EXPECT_EQ(Errors().size(), before);
    // Gives the fixture its project back before TearDown runs.
    ASSERT_TRUE(Project_CreateAppMapGroup());
}

TEST_F(HostFnClimateTest, MaterialParametersByExactName)
{
    Rval<CVar*> handle(VarID_hvar);
    ArgList byName;
    byName.Str("Granite");
    EXPECT_TRUE(CallHostFn("material.GetMaterialA", handle.Get(), byName.Get()));
    // The lookup returns the list's own entry, not a copy of it.
    EXPECT_EQ(handle.Value(), pMaterialVar);
    ArgList unknown;
    unknown.Str("Marble");
    EXPECT_FALSE(CallHostFn("material.GetMaterialA", handle.Get(), unknown.Get()));
    EXPECT_TRUE(HasError("qelfunc_material_GetMaterialA error:\r\n - invalid material name"));
    // The Rval still held the handle of Granite, so the failed lookup must have cleared it.
    EXPECT_EQ(handle.Value(), nullptr);

    Rval<std::string> text(VarID_string);
    Rval<std::string> name(VarID_string);
    ArgList nameParam;
    nameParam.Handle(pMaterialVar).Str("Name");
    EXPECT_TRUE(CallHostFn("material.GetString", text.Get(), nameParam.Get()));
    ArgList material;
    material.Handle(pMaterialVar);
    EXPECT_TRUE(CallHostFn("material.GetName", name.Get(), material.Get()));
    // The general read by parameter name and the function made for the name have to agree.
    EXPECT_EQ(text.Value(), name.Value());
    EXPECT_EQ(text.Value(), "Granite");

    // Starts at 9, a value that none of the reads below should give.
    Rval<int32_t> number(VarID_int, 9);
    ArgList layers;
    layers.Handle(pMaterialVar).Str("nLayers");
    EXPECT_TRUE(CallHostFn("material.GetParamI", number.Get(), layers.Get()));
    EXPECT_EQ(number.Value(), 1);
    ArgList bump;
    bump.Handle(pMaterialVar).Str("BumpMapFlag");
    EXPECT_TRUE(CallHostFn("material.GetParamI", number.Get(), bump.Get()));
    // A flag is read through the integer function as 0 or 1.
    EXPECT_EQ(number.Value(), 1);
    ArgList lower;
    // Parameter names are case-sensitive: "nLayers" is known and "nlayers" is not.
    lower.Handle(pMaterialVar).Str("nlayers");
    EXPECT_FALSE(CallHostFn("material.GetParamI", number.Get(), lower.Get()));
    EXPECT_TRUE(HasError("qelfunc_material_GetParamI error:\r\n - unrecognised parameter name 'nlayers'"));
    // The Rval held 1 from the read before, so the failure sets it to 0.
    EXPECT_EQ(number.Value(), 0);

    Rval<float> value(VarID_float);
    ArgList specular;
    // The parameter's name differs from that of the field SpecStrength that holds it.
    specular.Handle(pMaterialVar).Str("SpecularStrength");
    EXPECT_TRUE(CallHostFn("material.GetParamF", value.Get(), specular.Get()));
    EXPECT_FLOAT_EQ(value.Value(), 0.75f);
}

TEST_F(HostFnClimateTest, MapTypeIdsAndNames)
{
    Rval<int32_t> id(VarID_mapid, 7);
    // Long and short names give the same id, and "hf" shows that case does not matter here. An
    // unknown name gives 0 while the call still succeeds, so the Rval does not keep the 40 of the
    // case before.
    for (const auto& [name, expected] : {std::pair{"Heightfield", 20}, std::pair{"HF", 20}, std::pair{"hf", 20},
                                         std::pair{"Attributes map", 40}, std::pair{"nothing", 0}})
    {
        SCOPED_TRACE(name);
        ArgList args;
        args.Str(name);
        EXPECT_TRUE(CallHostFn("mapid.GetTypeID", id.Get(), args.Get()));
        EXPECT_EQ(id.Value(), expected);
    }
    // A failed read of the name fails without a report.
    ArgList wrong;
    // An integer where the function expects the name.
    wrong.Int(20);
    const size_t before = Errors().size();
    EXPECT_FALSE(CallHostFn("mapid.GetTypeID", id.Get(), wrong.Get()));
    EXPECT_EQ(Errors().size(), before);

    // Begins with a text that no case expects, so a call that wrote nothing would be seen.
    Rval<std::string> name(VarID_string, "stale");
    struct Case
    {
        int32_t id;
        bool longName;
        // The flag picks between the long name and the short one. An unknown id such as 99 gives
        // an empty name, not a failure.
        const char* expected;
    } const cases[] = {{20, true, "Heightfield"}, {20, false, "HF"}, {99, false, ""}};
    for (const Case& c : cases)
    {
        ArgList args;
        // The id is passed as VarID_mapid and not as a plain integer.
        args.Add(VarID_mapid, c.id).Bool(c.longName);
        EXPECT_TRUE(CallHostFn("mapid.GetTypeName", name.Get(), args.Get()));
        EXPECT_EQ(name.Value(), c.expected);
    }
    ArgList noFlag;
    noFlag.Add(VarID_mapid, int32_t{20});
    EXPECT_FALSE(CallHostFn("mapid.GetTypeName", name.Get(), noFlag.Get()));
    // The number in the report is the position of the missing argument: the flag comes second,
    // after the id.
    EXPECT_TRUE(HasError("qelfunc_mapid_GetTypeName error:\r\n - cannot get arg value (2)"));
}

TEST_F(HostFnClimateTest, ListsOfTheSettingsTree)
{
    Rval<CVar*> rval(VarID_hvar);
    EXPECT_TRUE(CallHostFn("climate.GetClimateList", rval.Get(), nullptr));
    // The Rval holds a variable around the list, so the list inside it is compared with the
    // application's pointer.
    EXPECT_EQ(rval.Value()->GetList(), theApp().ClimateList);
    EXPECT_TRUE(CallHostFn("material.GetMaterialList", rval.Get(), nullptr));
    EXPECT_EQ(rval.Value()->GetList(), theApp().MaterialList);
    // Neither the fixture nor this test creates an overlay list, so the lookup has to fail with a
    // report.
    EXPECT_FALSE(CallHostFn("overlay.GetOverlayList", rval.Get(), nullptr));
    EXPECT_TRUE(HasError("qelfunc_overlay_GetOverlayListH error:\r\n - cannot get overlay list"));
}

TEST_F(HostFnClimateTest, MaterialsOfTheProjectClimatesLoad)
{
    // The materials are found through the climates of the project, so the project needs one before
    // the calls.
    ASSERT_TRUE(Group().AddClimateByName("Alpine"));
    Rval<bool> rval(VarID_bool);
    EXPECT_TRUE(CallHostFn("project.LoadMaterials", rval.Get(), nullptr));
    EXPECT_TRUE(rval.Value());
    EXPECT_TRUE(CallHostFn("project.UnloadMaterials", rval.Get(), nullptr));
    EXPECT_TRUE(rval.Value());
    Project_DeleteAppMapGroup();
    EXPECT_FALSE(CallHostFn("project.LoadMaterials", rval.Get(), nullptr));
    // Unlike climate.GetProjID, this function does report that there is no project.
    EXPECT_TRUE(HasError("qelfunc_project_LoadMaterials error:\r\n - cannot get project"));
    ASSERT_TRUE(Project_CreateAppMapGroup());
}

// The mip-map levels are mosaics: their tiles need the map file formats of
// the project file tests.
class HostFnMipMapTest : public m4tr::test::ProjectFilesTest
{
protected:
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        m4tr::test::EnsureHostFnTypes();
    }
};

TEST_F(HostFnMipMapTest, MipmapsOfAMapPassOnlyTheProgressBit)
{
    CMapWrap* pHF = MakeMap("HF");
    ASSERT_NE(pHF, nullptr);
    CVar* pHFVar = nullptr;
    // The function takes the handle of the map, while pHF is used below to look at the levels
    // directly.
    ASSERT_TRUE(GetMapVar("HF", &pHFVar));
    Rval<bool> rval(VarID_bool);
    ArgList args;
    // 0xFE sets each of the low eight bits except bit 0. None of them may reach the generator, so
    // no progress call is expected.
    args.Handle(pHFVar).Int(2).Int(4).Uint(0xFEu);
    EXPECT_TRUE(CallHostFn("map.GenMipmapsEx", rval.Get(), args.Get()));
    EXPECT_TRUE(rval.Value());
    EXPECT_EQ(mxMip_nMipMaps(pHF), 2); // steps 2 and 4
    // Levels count from 0, so level 1 is the second one, with a step of 4.
    EXPECT_EQ(mxMip_GetResStep(pHF, 1), 4);
    EXPECT_TRUE(Progress.Calls().empty());
    // Bit 0 asks for the progress window and its stage.
    ArgList shown;
    shown.Handle(pHFVar).Int(2).Int(4).Uint(0x01u);
    // Generates the levels again over the existing ones, with bit 0 as the only difference that
    // matters for the window.
    EXPECT_TRUE(CallHostFn("map.GenMipmapsEx", rval.Get(), shown.Get()));
    EXPECT_FALSE(Progress.Calls().empty());

    // A busy map gets no levels.
    ASSERT_TRUE(pHF->SetBusyFlag(true));
    EXPECT_FALSE(CallHostFn("map.GenMipmapsEx", rval.Get(), args.Get()));
    // Cleared straight after the call, so the flag does not affect the checks that follow or the
    // clean-up.
    pHF->SetBusyFlag(false);
    EXPECT_TRUE(HasError("qelfunc_map_GenMipmapsEx error:\r\n - call to mxMip_GenMipMaps failed!"));
    ArgList null;
    null.Handle(nullptr).Int(4).Int(3).Uint(0);
    EXPECT_FALSE(CallHostFn("map.GenMipmapsEx", rval.Get(), null.Get()));
    EXPECT_TRUE(HasError("qelfunc_map_GenMipmapsEx error:\r\n - invalid hMap arg"));
    ArgList noLevel;
    // Ends after the second argument, so reading MaxLevel, the third, fails.
    noLevel.Handle(pHFVar).Int(4);
    EXPECT_FALSE(CallHostFn("map.GenMipmapsEx", rval.Get(), noLevel.Get()));
    EXPECT_TRUE(HasError("qelfunc_map_GenMipmapsEx error:\r\n - cannot get MaxLevel arg"));
}
} // namespace
