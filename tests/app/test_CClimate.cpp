/*
 * Tests climates and the land types they hold, together with the materials that land types refer
 * to by name. A land type starts out with just a material name. LoadTextures looks the name up in
 * the material library and keeps the result for GetMaterial, and unloading drops it again. A
 * climate passes loading and unloading on to its land types. The tests also cover lookup by name,
 * copying and the information box.
 */
#include <gtest/gtest.h>
#include <string>

#include "ResourceTestEnv.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "app/CTexLayer.h"
#include "app/ResourceLists.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "vars/CVarList.h"


namespace
{
class ClimateTest : public m4tr::test::ResourceTest
{
  protected:
    // The pointer leads to the land type held by the climate, so fields set through it change the
    // climate itself.
    static CLandType* Add(CClimate& c, const char* name, const char* material = "")
    {
        CLandType* pType = nullptr;
        EXPECT_TRUE(c.AddLandType(&pType));
        pType->Name = name;
        pType->MaterialName = material;
        return pType;
    }
    static CLandType* At(const CClimate& c, int index)
    {
        CLandType* pType = nullptr;
        EXPECT_TRUE(c.GetLandType(index, &pType));
        return pType;
    }
};

TEST_F(ClimateTest, NewClimateHoldsOnlyThePlaceholder)
{
    CClimate c;
    EXPECT_EQ(c.Name, "Uninitialised climate");
    EXPECT_EQ(c.DisplayCol, 0xFF00FFu);
    // The placeholder takes index 0, so the first land type added gets index 1.
    ASSERT_EQ(c.nLandTypes(), 1);
    CLandType* pPlaceholder = At(c, 0);
    EXPECT_EQ(pPlaceholder->Name, "[invalid land type]");
    EXPECT_EQ(pPlaceholder->DisplayCol.r, 255);
    EXPECT_EQ(pPlaceholder->DisplayCol.g, 0);
    EXPECT_EQ(pPlaceholder->DisplayCol.b, 255);
    EXPECT_EQ(pPlaceholder->Owner, &c);
    // The search leaves out the placeholder, although its name matches exactly, so a caller cannot
    // get index 0 as a result.
    EXPECT_EQ(c.FindLandType("[invalid land type]"), -1);
    // The offset is random, so only its range can be checked.
    EXPECT_GE(c.RandOffsetX, 0);
    EXPECT_LE(c.RandOffsetX, 32767);
    CLandType* pNone = nullptr;
    EXPECT_FALSE(c.GetLandType(1, &pNone));
}

TEST_F(ClimateTest, FindLandTypeComparesNamesExactlyAndTakesTheFirst)
{
    CClimate c;
    Add(c, "Grass");
    Add(c, "Rock");
    Add(c, "Grass");
    // "Grass" stands at indices 1 and 3, and the lower one is returned.
    EXPECT_EQ(c.FindLandType("Grass"), 1);
    EXPECT_EQ(c.FindLandType("Rock"), 2);
    EXPECT_EQ(c.FindLandType("grass"), -1);
    EXPECT_EQ(c.FindLandType("Snow"), -1);
    EXPECT_EQ(c.FindLandType(nullptr), -1);
}

TEST_F(ClimateTest, CopyKeepsEveryLandTypeAtItsIndexEvenWithDuplicateNames)
{
    CClimate src;
    src.Name = "Alpine";
    src.AuthorName = "A";
    src.AuthorsNotes = "notes";
    src.DisplayCol = 0x123456;
    src.GlobalGrad = 2.0f;
    src.RandOffsetX = 11;
    src.RandOffsetY = 22;
    Add(src, "Grass")->BaseProb = 0.5f;
    Add(src, "Grass")->BaseProb = 0.7f; // same name: must not shift the later ones
    Add(src, "Rock")->Grad = 3.0f;

    CClimate dst;
    // With the placeholder the target holds six land types and the source four. A copy that merged
    // or only overwrote would leave more than four behind.
    for (const char* n : {"a", "b", "c", "d", "e"})
        Add(dst, n);
    ASSERT_TRUE(src.CopyTo(&dst));
    EXPECT_EQ(dst.Name, "Alpine");
    EXPECT_EQ(dst.AuthorsNotes, "notes");
    EXPECT_EQ(dst.DisplayCol, 0x123456u);
    EXPECT_FLOAT_EQ(dst.GlobalGrad, 2.0f);
    EXPECT_EQ(dst.RandOffsetX, 11);
    EXPECT_EQ(dst.RandOffsetY, 22);
    ASSERT_EQ(dst.nLandTypes(), 4);
    EXPECT_EQ(At(dst, 0)->Name, "[invalid land type]");
    EXPECT_EQ(At(dst, 1)->Name, "Grass");
    EXPECT_FLOAT_EQ(At(dst, 1)->BaseProb, 0.5f);
    EXPECT_EQ(At(dst, 2)->Name, "Grass");
    EXPECT_FLOAT_EQ(At(dst, 2)->BaseProb, 0.7f);
    EXPECT_EQ(At(dst, 3)->Name, "Rock");
    EXPECT_FLOAT_EQ(At(dst, 3)->Grad, 3.0f);
    // Each copied land type must point back to the climate it now belongs to, not to the source.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(At(dst, i)->Owner, &dst);
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(src.CopyTo(nullptr));
    EXPECT_TRUE(HasError("CClimate::CopyTo error:\r\n - invalid handle"));
}

TEST_F(ClimateTest, LandTypeCopyIsUnresolvedWhileTheSourceStaysResolved)
{
    CMaterial* pMat = nullptr;
    ASSERT_TRUE(AddMaterial(&pMat));
    pMat->Name = "Grass";
    CLandType src;
    src.Name = "Meadow";
    src.MaterialName = "Grass";
    src.Noise1nOct = 3;
    src.ColModI = 0.5f;
    // The material has no layers, so loading here does no more than tie the land type to it.
    ASSERT_TRUE(src.LoadTextures());
    CMaterial* pResolved = nullptr;
    ASSERT_TRUE(src.GetMaterial(&pResolved));
    EXPECT_EQ(pResolved, pMat);

    CLandType copy;
    ASSERT_TRUE(src.CopyTo(&copy));
    EXPECT_EQ(copy.Name, "Meadow");
    EXPECT_EQ(copy.RandKey, src.RandKey);
    EXPECT_EQ(copy.Noise1nOct, 3);
    EXPECT_FLOAT_EQ(copy.ColModI, 0.5f);
    CMaterial* pNone = nullptr;
    // A copy takes the material name but not the resolved material, so it needs its own
    // LoadTextures call before GetMaterial succeeds.
    EXPECT_FALSE(copy.GetMaterial(&pNone));
    EXPECT_TRUE(src.GetMaterial(&pResolved));
}

TEST_F(ClimateTest, LoadTexturesNeedsAMaterialOfTheLibrary)
{
    CLandType t;
    EXPECT_FALSE(t.LoadTextures()); // no material name
    t.MaterialName = "Nothing";
    EXPECT_FALSE(t.LoadTextures()); // not in the library
    CMaterial* pNone = nullptr;
    EXPECT_FALSE(t.GetMaterial(&pNone));

    CMaterial* pMat = nullptr;
    ASSERT_TRUE(AddMaterial(&pMat));
    // Taking the name that has just failed proves that the lookup is repeated at each LoadTextures
    // call and that a miss is not remembered.
    pMat->Name = "Nothing";
    CTexLayer* pLayer = nullptr;
    ASSERT_TRUE(pMat->AddLayer(&pLayer));
    pLayer->TexEnabled = true;
    // A texture already in memory: a map of map storage, one pixel.
    CMapWrap* pTex = pLayer->GetTexMap();
    ASSERT_TRUE(pTex->InitMap(1, 1, MAPTYPE_RGB, 1.0f, false));
    const uint8_t rgb[3] = {1, 2, 3};
    ASSERT_TRUE(pTex->SetPixel(0, 0, rgb));
    EXPECT_TRUE(t.LoadTextures());
    EXPECT_TRUE(pLayer->TexLoaded.load());
    EXPECT_TRUE(t.UnloadTextures());
    EXPECT_FALSE(t.GetMaterial(&pNone));
    // Unloading through the land type goes down to the layers of the material: the pixels set
    // above are gone, not just the link to the material.
    EXPECT_FALSE(pLayer->HasTexPixels()); // freed
}

TEST_F(ClimateTest, ClimateLoadsAndUnloadsItsMaterials)
{
    CMaterial* pMat = nullptr;
    ASSERT_TRUE(AddMaterial(&pMat));
    pMat->Name = "Sand";
    CClimate c;
    Add(c, "Beach", "Sand");
    Add(c, "Sea", "");
    // "Sea" has no material name. On its own such a land type fails LoadTextures, but it must not
    // fail the loading of the whole climate.
    EXPECT_TRUE(c.LoadAllMaterialTex());
    CMaterial* pResolved = nullptr;
    EXPECT_TRUE(At(c, 1)->GetMaterial(&pResolved));
    EXPECT_FALSE(At(c, 2)->GetMaterial(&pResolved));
    EXPECT_TRUE(c.UnloadMaterials());
    EXPECT_FALSE(At(c, 1)->GetMaterial(&pResolved));
}

TEST_F(ClimateTest, ShowInfoShowsNotesWithTheAuthor)
{
    CClimate c;
    // The three calls add one field at a time: no notes, notes alone, then notes with an author,
    // who is named in front of them.
    c.ShowInfo();
    c.AuthorsNotes = "Warm and dry.";
    c.ShowInfo();
    c.AuthorName = "Ann";
    c.ShowInfo();
    const auto shown = Log.Boxes.Boxes();
    // Stops the test on a wrong count, since the lines below index the boxes directly.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].Text, "No information is available about this climate.");
    EXPECT_EQ(shown[1].Text, "Warm and dry.");
    EXPECT_EQ(shown[2].Text, "Ann says:\r\n\r\nWarm and dry.");
}
} // namespace
