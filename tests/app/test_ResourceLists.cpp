/*
 * Checks the functions that add, find, count and delete the climates, materials and vegetation
 * types held in the application's lists. The lists are reached through theApp(), and one test
 * nulls them to see how the functions behave without them. Items are looked up again by index or
 * by name, and the pointers are compared to show that the stored object itself comes back. The
 * last two tests follow a material deletion into the land types that use the material and against
 * a shell that reports a running calculation.
 */
#include <gtest/gtest.h>

#include "ResourceTestEnv.h"
#include "app/AppShell.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "app/CVegType.h"
#include "app/ResourceLists.h"
#include "support/TestAppShell.h"
#include "vars/CVarList.h"

namespace
{
class ResourceListTest : public m4tr::test::ResourceTest
{
  protected:
    // The shell is uninstalled before the base tear-down because the calculation test installs one
    // that lives on its own stack, and that object is gone by now.
    void TearDown() override
    {
        InstallAppShell(nullptr);
        ResourceTest::TearDown();
    }
    // The name is set after the add, so a material's index is simply the number of materials added
    // before it.
    static CMaterial* NewMaterial(const char* name)
    {
        CMaterial* pMat = nullptr;
        EXPECT_TRUE(AddMaterial(&pMat));
        pMat->Name = name;
        return pMat;
    }
};

TEST_F(ResourceListTest, ClimatesAreFoundByIndexAndExactName)
{
    CClimate* pA = nullptr;
    CClimate* pB = nullptr;
    ASSERT_TRUE(AddClimate(&pA));
    ASSERT_TRUE(AddClimate(&pB));
    pA->Name = "Temperate";
    pB->Name = "Desert";
    EXPECT_EQ(GetClimateCount(), 2);
    EXPECT_EQ(FindClimate("Desert"), 1);
    // Matching is case-sensitive, and an empty or null name gives -1.
    EXPECT_EQ(FindClimate("desert"), -1);
    EXPECT_EQ(FindClimate(""), -1);
    EXPECT_EQ(FindClimate(nullptr), -1);
    CClimate* pFound = nullptr;
    ASSERT_TRUE(GetClimateByName("Temperate", &pFound));
    EXPECT_EQ(pFound, pA);
    EXPECT_FALSE(GetClimateByName("Arctic", &pFound));

    // An item of another type is not a climate.
    const int notAClimate = 5;
    // The int lands at index 2, after the two climates, so GetClimate(2) meets a real position
    // with the wrong type.
    ASSERT_TRUE(theApp().ClimateList->AddValue(VarID_int, "odd", &notAClimate));
    EXPECT_FALSE(GetClimate(2, &pFound));
    EXPECT_FALSE(GetClimate(-1, &pFound));

    // Removing index 0 moves Desert from 1 to 0, so an index held across a deletion is stale. Two
    // items remain, which puts 7 out of range.
    ASSERT_TRUE(DeleteClimate(0));
    EXPECT_EQ(FindClimate("Desert"), 0);
    EXPECT_FALSE(DeleteClimate(7));
    CVarList* pList = nullptr;
    ASSERT_TRUE(GetClimateList(&pList));
    EXPECT_EQ(pList, theApp().ClimateList);
}

TEST_F(ResourceListTest, AccessorsFailWithoutTheirLists)
{
    theApp().ClimateList = theApp().MaterialList = theApp().VegTypeList = nullptr;
    CClimate* pClimate = nullptr;
    CMaterial* pMat = nullptr;
    CVegType* pVeg = nullptr;
    CVarList* pList = nullptr;
    EXPECT_EQ(GetClimateCount(), 0);
    EXPECT_FALSE(AddClimate(&pClimate));
    EXPECT_FALSE(GetClimateList(&pList));
    EXPECT_EQ(FindMaterial("x"), -1);
    EXPECT_FALSE(AddMaterial(&pMat));
    EXPECT_FALSE(GetVegType(0, &pVeg));
    EXPECT_EQ(GetVegTypeCount(), 0);
}

TEST_F(ResourceListTest, MaterialsAndVegetationByName)
{
    CMaterial* pGrass = NewMaterial("Grass");
    NewMaterial("Rock");
    EXPECT_EQ(GetMaterialCount(), 2);
    EXPECT_EQ(FindMaterial("Rock"), 1);
    EXPECT_EQ(FindMaterial("ROCK"), -1);
    CMaterial* pFound = nullptr;
    ASSERT_TRUE(GetMaterialByName("Grass", &pFound));
    EXPECT_EQ(pFound, pGrass);
    CVar* pVar = nullptr;
    ASSERT_TRUE(GetMaterialVar(0, &pVar));
    EXPECT_EQ(pVar->GetDataPtr(), pGrass);
    EXPECT_FALSE(GetMaterialVar(2, &pVar));

    void* pData = nullptr;
    // The vegetation type is created without an item name, so FindVegType can only match the
    // TypeName stored in the object.
    ASSERT_TRUE(theApp().VegTypeList->CreateData(VarID_vegtype, nullptr, &pData));
    static_cast<CVegType*>(pData)->TypeName = "Oaks";
    EXPECT_EQ(GetVegTypeCount(), 1);
    EXPECT_EQ(FindVegType("Oaks"), 0);
    CVegType* pVeg = nullptr;
    ASSERT_TRUE(GetVegTypeByName("Oaks", &pVeg));
    EXPECT_EQ(pVeg, pData);
}

TEST_F(ResourceListTest, DeletingAMaterialClearsLandTypesThatResolvedIt)
{
    NewMaterial("Keep");
    NewMaterial("Gone");
    CClimate* pClimate = nullptr;
    ASSERT_TRUE(AddClimate(&pClimate));
    CLandType* pA = nullptr;
    CLandType* pB = nullptr;
    ASSERT_TRUE(pClimate->AddLandType(&pA));
    ASSERT_TRUE(pClimate->AddLandType(&pB));
    pA->MaterialName = "Gone";
    pB->MaterialName = "Keep";
    // Resolves the names while both materials exist, so pA refers to the one deleted next at index
    // 1.
    ASSERT_TRUE(pClimate->LoadAllMaterialTex());

    ASSERT_TRUE(DeleteMaterial(1));
    CMaterial* pResolved = nullptr;
    EXPECT_FALSE(pA->GetMaterial(&pResolved)); // no dangling pointer
    ASSERT_TRUE(pB->GetMaterial(&pResolved));
    EXPECT_EQ(pResolved->Name, "Keep");
    EXPECT_EQ(GetMaterialCount(), 1);
}

TEST_F(ResourceListTest, MaterialIsNotDeletedWhileACalculationRuns)
{
    NewMaterial("Busy");
    m4tr::test::TestAppShell shell;
    InstallAppShell(&shell);
    // The flag is consulted at each call: the same deletion is refused now and goes through once
    // it is cleared.
    shell.Busy = true;
    EXPECT_FALSE(DeleteMaterial(0));
    EXPECT_TRUE(HasError("CM4TRApp::DeleteMaterial error:\r\n - cannot delete a material while a calculation is running"));
    EXPECT_EQ(GetMaterialCount(), 1);
    shell.Busy = false;
    EXPECT_TRUE(DeleteMaterial(0));
    EXPECT_EQ(GetMaterialCount(), 0);
}
} // namespace
