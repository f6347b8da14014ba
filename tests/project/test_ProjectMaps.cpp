// The project's standard maps, the derived maps made from their reference
// map and the project settings, and the maps' file names.
#include "ProjectFilesTestEnv.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"

using m4tr::test::ProjectFilesTest;

namespace
{
using ProjectMaps = ProjectFilesTest;

// Gives nullptr when GetMap fails, so a test can assert on the pointer before using it.
CMapWrap* Map(const char* name)
{
    CMapWrap* pMap = nullptr;
    return GetMap(name, &pMap) ? pMap : nullptr;
}
} // namespace

TEST_F(ProjectMaps, StandardMapsExistWithTheirNominalTypes)
{
    // Types are not unique: HF and WS share 20, and LM, SpecLM and TX share 3. A map is therefore
    // identified by its name, not by its nominal type.
    const std::pair<const char*, int> expected[] = {{"DM", 10}, {"HF", 20},     {"WM", 50}, {"WS", 20}, {"AuxWM", 52}, {"AM", 40},
                                                    {"VM", 2},  {"TN", 30},     {"SH", 1},  {"LM", 3},  {"SpecLM", 3}, {"TX", 3}};
    for (const auto& [name, type] : expected)
    {
        ASSERT_TRUE(Map(name)) << name;
        EXPECT_EQ(Map(name)->GetNominalType(), type) << name;
        // A standard map can be looked up before it has any storage, so finding it by name does
        // not mean it can be used yet.
        EXPECT_FALSE(Map(name)->IsInitialised()) << name;
    }
}

TEST_F(ProjectMaps, AttributesMapFollowsTheHeightfieldAndItsRatio)
{
    CMapWrap* pHF = MakeMap("HF", 1024, 1024, MAPTYPE_HF);
    // The scale has to be set before AutoInitAM, which derives the new map's scale from the
    // heightfield.
    ASSERT_TRUE(pHF && pHF->SetHorizScale(10.0f));
    ASSERT_TRUE(Group().AutoInitAM());
    CMapWrap* pAM = Map("AM");
    EXPECT_EQ(pAM->GetAllocMode(), MAPALLOC_RAM);
    EXPECT_EQ(pAM->GetWidth(), 1024);
    EXPECT_EQ(pAM->GetHeight(), 1024);
    EXPECT_EQ(pAM->GetHorizScale(), 10.0f);

    // With ratio 2 each heightfield cell gets 2 x 2 attribute cells: 1024 * 2 = 2048 across, at
    // 10.0 / 2 = 5.0 each. The ground covered stays the same, 1024 * 10 = 2048 * 5 = 10240.
    const int ratio = 2;
    ASSERT_TRUE(Group().Settings().Set("AM.AM_in_HF", VarID_int, &ratio));
    ASSERT_TRUE(Group().AutoInitAM()); // asks before it overwrites; OK is the answer
    EXPECT_EQ(pAM->GetAllocMode(), MAPALLOC_RAM);
    EXPECT_EQ(pAM->GetWidth(), 2048);
    EXPECT_EQ(pAM->GetHeight(), 2048);
    EXPECT_EQ(pAM->GetHorizScale(), 5.0f);
    EXPECT_TRUE(LogContains("Overwrite existing attributes map?"));

    // The queued answer is used up by the next question. A ratio of 1 would bring the width back
    // to 1024, so finding 2048 afterwards proves that Cancel left the old map alone.
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    const int one = 1;
    ASSERT_TRUE(Group().Settings().Set("AM.AM_in_HF", VarID_int, &one));
    EXPECT_FALSE(Group().AutoInitAM());
    EXPECT_EQ(pAM->GetWidth(), 2048); // kept
}

TEST_F(ProjectMaps, MosaicSettingsAreCheckedBeforeAnythingIsFreed)
{
    // The plain attributes map made here is what the refused attempts below must leave intact.
    ASSERT_TRUE(MakeMap("HF", 64, 64, MAPTYPE_HF));
    ASSERT_TRUE(Group().AutoInitAM());
    const bool mosaic = true;
    const int tile = 1;
    ASSERT_TRUE(Group().Settings().Set("AM.MosaicFlag", VarID_bool, &mosaic));
    ASSERT_TRUE(Group().Settings().Set("AM.MosaicSize", VarID_int, &tile));
    EXPECT_FALSE(Group().AutoInitAM());
    EXPECT_TRUE(HasError("CMapGroup::AutoInitAM error\r\n - mosaic tile size is invalid"));
    // A usable tile size gets past the first check and reaches the next one. A mosaic is stored in
    // a file named after the project, so it needs a project path.
    const int good = 32;
    ASSERT_TRUE(Group().Settings().Set("AM.MosaicSize", VarID_int, &good));
    EXPECT_FALSE(Group().AutoInitAM()); // the project was never saved
    EXPECT_TRUE(HasError("CMapGroup::AutoInitAM error\r\n - Group name is invalid"));
    EXPECT_TRUE(Map("AM")->IsInitialised());
    EXPECT_EQ(Env.Boxes.Count(), 0u); // nothing was asked

    // With the path set the same settings succeed. The file goes into a folder named after the
    // map, beside the project file, and is named from project and map: T.proj and AM give
    // AM/T_AM.mmf.
    ASSERT_TRUE(Group().SetProjectPath((Root() / "P" / "T.proj").string().c_str()));
    ASSERT_TRUE(Group().AutoInitAM());
    EXPECT_EQ(Map("AM")->GetAllocMode(), MAPALLOC_MOSAIC);
    EXPECT_EQ(Map("AM")->GetFilePath(), (Root() / "P" / "AM" / "T_AM.mmf").string());
    EXPECT_TRUE(std::filesystem::exists(Root() / "P" / "AM" / "T_AM.mmf"));
}

TEST_F(ProjectMaps, TheTestWaterMapIsATemporaryMosaicMadeWithoutAsking)
{
    // 300 is not a multiple of the tile size 256, yet the map keeps the exact width instead of
    // being rounded up to 512.
    ASSERT_TRUE(MakeMap("WM", 300, 200, MAPTYPE_WM));
    ASSERT_TRUE(Group().AutoInitAuxWM());
    CMapWrap* pAux = Map("AuxWM");
    EXPECT_EQ(pAux->GetAllocMode(), MAPALLOC_MOSAIC);
    EXPECT_EQ(pAux->GetWidth(), 300);
    EXPECT_EQ(pAux->GetMosaicTileSize(), 256);
    EXPECT_NE(pAux->GetFilePath().find("/AuxWM/AuxWM.mmf"), std::string::npos);
    // The map is already initialised by now, so this call would ask if AuxWM were treated as
    // AutoInitAM treats AM.
    ASSERT_TRUE(Group().AutoInitAuxWM());
    EXPECT_EQ(Env.Boxes.Count(), 0u);
}

TEST_F(ProjectMaps, OnlyANewWaterMapEmptiesTheWaterBodyList)
{
    ASSERT_TRUE(Group().InitGroup());
    // A null argument still adds an entry, which is enough for the count to show whether the list
    // was emptied.
    ASSERT_TRUE(Group().WBL_AddWB(nullptr));
    CMapWrap* pTN = Map("TN");
    ASSERT_TRUE(Group().AutoInitMap(pTN, 16, 16, MAPTYPE_TN, 1.0f, false, false, 0, nullptr));
    EXPECT_EQ(Group().WBL_nBodies(), 1);
    ASSERT_TRUE(Group().AutoInitMap(Map("WM"), 16, 16, MAPTYPE_WM, 1.0f, false, false, 0, nullptr));
    EXPECT_EQ(Group().WBL_nBodies(), 0);
}

TEST_F(ProjectMaps, FileNamesFollowTheProjectAndTheMapsStorage)
{
    std::string out;
    EXPECT_FALSE(Group().GetDefaultFilenameFor("AM", out));
    EXPECT_TRUE(HasError("CMapGroup::GetDefaultFilenameFor error:\r\n - project has not been saved"));
    const std::string folder = (Root() / "P").string();
    ASSERT_TRUE(Group().SetProjectPath((folder + "/T.proj").c_str()));
    ASSERT_TRUE(MakeMap("AM", 8, 8, MAPTYPE_AM));
    // A map held in memory takes its default extension from a registered format, here bmp.
    AddFormat("Project maps.Attributes map", "bmp", FILECFG_ALL, true, true);
    ASSERT_TRUE(Group().GetDefaultFilenameFor("AM", out));
    EXPECT_EQ(out, folder + "/T_AM.bmp");

    ASSERT_TRUE(MakeMap("HF", 64, 64, MAPTYPE_HF));
    const bool mosaic = true;
    const int tile = 32;
    // Once the map becomes a mosaic, its name comes from the mosaic file and the registered bmp
    // format no longer matters.
    ASSERT_TRUE(Group().Settings().Set("AM.MosaicFlag", VarID_bool, &mosaic));
    ASSERT_TRUE(Group().Settings().Set("AM.MosaicSize", VarID_int, &tile));
    ASSERT_TRUE(Group().AutoInitAM());
    ASSERT_TRUE(Group().GetDefaultFilenameFor("AM", out));
    EXPECT_EQ(out, folder + "/AM/T_AM.mmf");
    // The last argument asks for a path relative to the project folder; with false the full path
    // is given.
    ASSERT_TRUE(Group().GetFilenameFor("AM", out, true));
    EXPECT_EQ(out, "AM/T_AM.mmf");

    // WBL is not among the standard maps, but the same call names its text file.
    ASSERT_TRUE(Group().GetFilenameFor("WBL", out, false));
    EXPECT_EQ(out, folder + "/T_WBL.txt");
    CMapWrap* pHF = Map("HF");
    // A file outside the project folder keeps its full path even when a relative one is asked for.
    pHF->SetFilePath("/elsewhere/hf.tst");
    pHF->SetMapFlag(MAPFLAG_SAVED, true);
    ASSERT_TRUE(Group().GetFilenameFor("HF", out, true));
    EXPECT_EQ(out, "/elsewhere/hf.tst");
    // Comparing only leading characters would take "P2/hf.tst" for a file inside "P", so the match
    // has to end at a folder boundary.
    pHF->SetFilePath(folder + "2/hf.tst"); // a folder that only starts the same
    ASSERT_TRUE(Group().GetFilenameFor("HF", out, true));
    EXPECT_EQ(out, folder + "2/hf.tst");
}
