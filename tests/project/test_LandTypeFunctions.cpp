/*
 * Checks the calls that turn an attributes map code into the name or base texture of a land type.
 * Each test gets a new project that refers to one climate, adds land types to it, puts a code in
 * the argument list and reads the string that the call leaves in the return variable. The calls
 * take no project or climate argument, so both must be in place before a code can be resolved.
 * Failures are checked by the false result and by the exact text reported.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "../app/ResourceTestEnv.h"
#include "ProjectTestEnv.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "app/CTexLayer.h"
#include "app/ResourceLists.h"
#include "host/HostFunctionTable.h"
#include "project/CMapGroup.h"
#include "project/CurrentProject.h"
#include "project/LandTypeFunctions.h"

namespace
{
// The attributes map's land types come from the open project: the code n << 8
// is land type n of the project's one climate.
class LandTypeFunctionTest : public m4tr::test::ResourceTest
{
  protected:
    void SetUp() override
    {
        // The base environment comes first because the later steps use the application object, and
        // the climate has to be in the application's list before AddClimate(0) can refer to it by
        // index.
        ResourceTest::SetUp();
        m4tr::test::EnsureProjectRegistered();
        ASSERT_TRUE(Project_CreateAppMapGroup());
        // Made after the types are registered: the climate's placeholder is a land type.
        CVar* pVar = nullptr;
        void* pData = nullptr;
        ASSERT_TRUE(theApp().ClimateList->Create(VarID_climate, "Alpine", &pVar));
        ASSERT_TRUE(pVar && pVar->GetData(&pData) && pData);
        // Points at the data inside the variable held by ClimateList, so the fixture never deletes
        // it.
        m_pClimate = static_cast<CClimate*>(pData);
        m_pClimate->Name = "Alpine";
        ASSERT_TRUE(MapGroupOrNull()->AddClimate(0));
        ASSERT_TRUE(m_Args.Create(VarID_varlist, "args"));
        ASSERT_TRUE(m_Rval.Create(VarID_string, "rval"));
    }
    void TearDown() override
    {
        Project_DeleteAppMapGroup();
        ResourceTest::TearDown();
    }
    void SetCode(uint16_t code)
    {
        // Emptying the list first leaves InputCode as its one item, so a test can set another code
        // and call again.
        m_Args.GetList()->DeleteAll();
        ASSERT_TRUE(m_Args.GetList()->AddValue(VarID_ushort, "InputCode", &code));
    }
    std::string Result() const
    {
        std::string s;
        EXPECT_TRUE(m_Rval.GetValue(&s));
        return s;
    }
    // Added types are numbered from 1, after the climate's placeholder: the first answers to 1 <<
    // 8, the second to 2 << 8.
    CLandType* AddType(const char* name, const char* material)
    {
        CLandType* pType = nullptr;
        EXPECT_TRUE(m_pClimate->AddLandType(&pType));
        pType->Name = name;
        pType->MaterialName = material;
        return pType;
    }

    CClimate* m_pClimate = nullptr;
    CVar m_Args, m_Rval;
};

TEST_F(LandTypeFunctionTest, TypeNameOfAnAttributesMapCode)
{
    AddType("Grass", "");
    AddType("Rock", "");
    SetCode(2 << 8);
    ASSERT_TRUE(qelfunc_landtype_GetTypeNameByID(&m_Rval, &m_Args));
    EXPECT_EQ(Result(), "Rock");

    // The climate has no type 9. The result must be emptied too, not left at "Rock" from the call
    // before.
    SetCode(9 << 8);
    EXPECT_FALSE(qelfunc_landtype_GetTypeNameByID(&m_Rval, &m_Args));
    EXPECT_EQ(Result(), "");
    EXPECT_TRUE(HasError("qelfunc_landtype_GetTypeNameByID error:\r\n - cannot retrieve land type"));
}

TEST_F(LandTypeFunctionTest, ArgumentAndReturnChecks)
{
    const std::string prefix = "qelfunc_landtype_GetTypeNameByID error:\r\n - ";
    EXPECT_FALSE(qelfunc_landtype_GetTypeNameByID(nullptr, &m_Args));
    EXPECT_TRUE(HasError(prefix + "invalid rval handle"));
    // One int variable serves two checks: as a return variable it has the wrong type, and as an
    // argument list it holds no list.
    CVar wrong;
    ASSERT_TRUE(wrong.Create(VarID_int, "rval"));
    EXPECT_FALSE(qelfunc_landtype_GetTypeNameByID(&wrong, &m_Args));
    EXPECT_TRUE(HasError(prefix + "incorrect rval type"));
    EXPECT_FALSE(qelfunc_landtype_GetTypeNameByID(&m_Rval, nullptr));
    EXPECT_TRUE(HasError(prefix + "invalid arg list handle"));
    EXPECT_FALSE(qelfunc_landtype_GetTypeNameByID(&m_Rval, &wrong));
    EXPECT_TRUE(HasError(prefix + "cannot retrieve arg list data"));
    const int notACode = 1;
    // The name is the expected one, but the value is an int where SetCode stores a ushort, so the
    // code is not accepted.
    ASSERT_TRUE(m_Args.GetList()->AddValue(VarID_int, "InputCode", &notACode));
    EXPECT_FALSE(qelfunc_landtype_GetBaseTextureNameByID(&m_Rval, &m_Args));
    EXPECT_TRUE(HasError("qelfunc_landtype_GetBaseTextureNameByID error:\r\n - cannot retrieve input code"));
    EXPECT_FALSE(qelfunc_landtype_GetTexturePixelByID(&m_Rval, &m_Args));
    EXPECT_TRUE(HasError("qelfunc_landtype_GetTexturePixelByID error:\r\n - function is deprecated"));
}

TEST_F(LandTypeFunctionTest, BaseTextureIsTheFirstLayerWithATexture)
{
    CMaterial* pMat = nullptr;
    ASSERT_TRUE(AddMaterial(&pMat));
    pMat->Name = "Meadow";
    CTexLayer* pLayer = nullptr;
    ASSERT_TRUE(pMat->AddLayer(&pLayer)); // no texture file
    ASSERT_TRUE(pMat->AddLayer(&pLayer));
    pLayer->TexFileName = "Textures/grass.bmp";
    ASSERT_TRUE(pMat->AddLayer(&pLayer));
    pLayer->TexFileName = "Textures/other.bmp";
    AddType("Grass", "Meadow");
    AddType("Bare", "NoSuchMaterial");

    SetCode(1 << 8);
    ASSERT_TRUE(qelfunc_landtype_GetBaseTextureNameByID(&m_Rval, &m_Args));
    EXPECT_EQ(Result(), (Climates / "Textures" / "grass.bmp").string());

    // pLayer is still the third layer. Once the second loses its file name below, the search goes
    // on to the third, and its absolute path comes back without the climates folder in front.
    pLayer->TexFileName = "/abs/first.bmp";
    CTexLayer* pSecond = nullptr;
    ASSERT_TRUE(pMat->GetLayer(1, &pSecond));
    pSecond->TexFileName.clear();
    ASSERT_TRUE(qelfunc_landtype_GetBaseTextureNameByID(&m_Rval, &m_Args));
    EXPECT_EQ(Result(), "/abs/first.bmp");

    // An unknown material is no failure: the call succeeds with an empty name, unlike an unknown
    // land type.
    SetCode(2 << 8);
    ASSERT_TRUE(qelfunc_landtype_GetBaseTextureNameByID(&m_Rval, &m_Args));
    EXPECT_EQ(Result(), "");
}

TEST_F(LandTypeFunctionTest, RegistrationProvidesTheThreeNames)
{
    CHostFnTable functions;
    ASSERT_TRUE(PROJECT_RegisterLandTypeFunctions(functions));
    // Exactly these three of the family, no other.
    int provided = 0;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    for (const HostFuncDef& def : HOSTFN_GetNamedTable())
        if (std::string(def.Name).rfind("landtype.", 0) == 0 && functions.GetProvided(def.Name))
            ++provided;
    EXPECT_EQ(provided, 3);
    EXPECT_EQ(functions.GetProvided("landtype.GetTypeNameByID"), &qelfunc_landtype_GetTypeNameByID);
    EXPECT_EQ(functions.GetProvided("landtype.GetBaseTextureNameByID"), &qelfunc_landtype_GetBaseTextureNameByID);
    EXPECT_EQ(functions.GetProvided("landtype.GetTexturePixelByID"), &qelfunc_landtype_GetTexturePixelByID);
    // A second registration of a name is refused.
    EXPECT_FALSE(PROJECT_RegisterLandTypeFunctions(functions));
}
} // namespace
