// The Spring plug-in in a project: layers, team positions, the feature
// list, TDF files, metal patches stamped through the image plug-in (shaded
// by the light map or not), the mini-map and the type map.
#include <fstream>
#include <sstream>

#include "PngFile.h"
#include "SpringTestEnv.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/ResourceLists.h"

using namespace spring_test;

namespace
{
// Settings().Set takes the address of a value, so the literal needs a named object for the light
// map test to point at.
const bool kTrue = true;

// Reads in binary mode, so CR LF pairs reach the comparison unchanged on platforms that translate
// line ends in text mode. A file that cannot be opened gives an empty string and no failure of its
// own; the caller's comparison then has to notice it.
std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fixture for tests that drive the plug-in through its named calls and then look at maps,
// settings, op flags, message boxes and the log. Helpers that return a value use EXPECT, because a
// gtest ASSERT can only stand in a function returning void; MakePatchProject returns void and may
// use ASSERT.
class SpringPlugin : public SpringTest
{
  protected:
    // A custom feature record in the presets with the given text keys.
    CVarList* AddFeature(const std::vector<std::pair<std::string, std::string>>& texts)
    {
        // The list is made by the first call and found again by later ones, so records pile up in
        // call order. That order matters: a feature map pixel of 1 means the first record added, 2
        // the second.
        CVar* pList = nullptr;
        EXPECT_TRUE(Presets()->GetList()->GetOrCreateEx(VarID_varlist, "Spring.Features.AllWorlds", &pList));
        // The record itself is created without a name; what identifies the feature is the "Name"
        // key among its texts.
        CVar* pRecord = nullptr;
        EXPECT_TRUE(pList->GetList()->Create(VarID_varlist, "", &pRecord));
        for (const auto& [key, value] : texts)
        {
            CVar* pItem = nullptr;
            EXPECT_TRUE(pRecord->GetList()->Create(VarID_string, key.c_str(), &pItem));
            EXPECT_TRUE(pItem->SetValue(&value));
        }
        return pRecord->GetList();
    }
    // A project for the metal patches: one opaque red 3 x 3 patch picture
    // (metal 255, radius 2) over a base of 20, a black 32 x 32 texture, a
    // 4 x 4 mask with the patch at (1, 2) and a value past the patch list at
    // (3, 3), and an 8 x 8 metal map.
    void MakePatchProject()
    {
        // A 3 x 3 opaque red patch picture.
        Raster patch;
        std::string reason;
        // Four channels of one byte make 3 x 3 x 4 = 36 bytes, and the loop steps from pixel to
        // pixel. It sets red (byte 0) and alpha (byte 3) and leaves green and blue as allocated;
        // the stamping tests expect green to be 0.
        ASSERT_TRUE(RASTER_Allocate(patch, 3, 3, 4, reason)) << reason;
        for (size_t i = 0; i < patch.Pixels.size(); i += 4)
        {
            patch.Pixels[i] = 255;
            patch.Pixels[i + 3] = 255;
        }
        const fs::path picture = Env.Env.Root() / "patch0.png";
        ASSERT_TRUE(PNG_WriteImage(picture.string(), patch, reason)) << reason;

        CVar* pPresets = Presets();
        CVar* pMin = nullptr;
        // This is the metal value the tests later expect wherever no disc reaches. It differs from
        // 0 so that a metal map that was filled can be told from one left untouched.
        ASSERT_TRUE(pPresets->GetList()->CreateEx(VarID_byte, "Spring.Metal.MinMetal", &pMin));
        const uint8_t minMetal = 20;
        ASSERT_TRUE(pMin->SetValue(&minMetal));
        CVar* pPatches = nullptr;
        ASSERT_TRUE(pPresets->GetList()->CreateEx(VarID_varlist, "Spring.Metal.PatchList", &pPatches));
        CVar* pEntry = nullptr;
        ASSERT_TRUE(pPatches->GetList()->Create(VarID_varlist, "", &pEntry));
        CVar* pItem = nullptr;
        const std::string path = picture.string();
        const uint8_t metal = 255;
        const uint32_t radius = 2;
        // pItem is reused for the three keys. The && keeps SetValue from running on the previous
        // key's item, or on null, when Create fails.
        ASSERT_TRUE(pEntry->GetList()->Create(VarID_string, "PatchTexture", &pItem) && pItem->SetValue(&path));
        ASSERT_TRUE(pEntry->GetList()->Create(VarID_byte, "PatchMetal", &pItem) && pItem->SetValue(&metal));
        ASSERT_TRUE(pEntry->GetList()->Create(VarID_uint, "PatchRadius", &pItem) && pItem->SetValue(&radius));

        // The sizes fix the scales used in the checks: 32 / 4 = 8 texture pixels and 8 / 4 = 2
        // metal pixels for one mask pixel. The patch at mask (1, 2) therefore lands at texture (8,
        // 16) and metal (2, 4). Changing one size means working out those expected positions
        // again.
        CMapWrap* pTX = MakeMap("TX", 32, 32, MAPTYPE_RGB);
        CMapWrap* pMask = MakeMap("Spring-MetalPatches", 4, 4, MAPTYPE_BYTE);
        CMapWrap* pMetal = MakeMap("Spring-Metal", 8, 8, MAPTYPE_BYTE);
        ASSERT_TRUE(pTX && pMask && pMetal);
        // Mask values count patches from one, with 0 for none. The list has a single entry, so 1
        // is the red patch and 5 names no patch.
        const uint8_t kind1 = 1, notAKind = 5;
        ASSERT_TRUE(pMask->SetPixel(1, 2, &kind1));
        ASSERT_TRUE(pMask->SetPixel(3, 3, &notAKind));
    }
    // Gives back two separate outcomes: the return value tells whether the call itself succeeded,
    // while result receives the bool the plug-in wrote into rval. The tests check both, since a
    // refusal has to show in each of them.
    bool ExportTDF(const std::string& feature, const fs::path& file, bool& result)
    {
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_bool, "rval"));
        const bool ok = Call("Spring.M4TRio_Spring.ExportTDF",
                             {{"FeatureName", VarID_string, feature}, {"FileName", VarID_string, file.string()}}, &rval);
        // Cleared first, so that a read that fails cannot leave the answer of an earlier export in
        // the caller's variable.
        result = false;
        EXPECT_TRUE(rval.GetValue(&result));
        return ok;
    }
};
} // namespace

// Runs the allocation three times: on a project without fitting layers, again at the same height
// field size after some edits, and once more after the height field has changed size. The second
// run shows what is kept, the third what is thrown away.
TEST_F(SpringPlugin, AllocationSizesLayersAndKeepsPixelsAndEditedNamesButResetsPalettes)
{
    ASSERT_NE(MakeMap("HF", 1025, 1025, MAPTYPE_HF), nullptr);
    // An old metal map of another type is made again as a byte map.
    ASSERT_NE(MakeMap("Spring-Metal", 512, 512, MAPTYPE_RGB), nullptr);
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.CreateSpringMaps")) << Env.ReadLog();
    // These layers have a quarter of the height field's size by whole-number division: 1025 / 4 =
    // 256. The metal and type maps checked below have half of it, 1025 / 2 = 512.
    for (const char* name : {"StartPoints", "MetalPatches", "Geovents", "Features", "Trees", "Grass"})
    {
        CMapWrap* pMap = Map((std::string("Spring-") + name).c_str());
        ASSERT_NE(pMap, nullptr) << name;
        EXPECT_EQ(pMap->GetWidth(), 256) << name;
        EXPECT_EQ(pMap->GetHeight(), 256) << name;
        EXPECT_EQ(pMap->GetMapType(), MAPTYPE_BYTE) << name;
    }
    for (const char* name : {"Spring-Metal", "Spring-Type"})
    {
        EXPECT_EQ(Map(name)->GetWidth(), 512) << name;
        EXPECT_EQ(Map(name)->GetMapType(), MAPTYPE_BYTE) << name;
    }
    ASSERT_FALSE(BoxTexts().empty());
    // Spring-Metal is listed although a map of that name and of the right size existed: its RGB
    // type was enough to have it made again. The text also pins the order, quarter-size layers
    // before half-size ones.
    EXPECT_EQ(BoxTexts().back(), "The following map(s) were allocated:\r\n\r\nSpring-StartPoints\r\nSpring-MetalPatches"
                                 "\r\nSpring-Geovents\r\nSpring-Features\r\nSpring-Trees\r\nSpring-Grass\r\nSpring-Metal"
                                 "\r\nSpring-Type");
    EXPECT_TRUE(LogContains("Notification 'The following map(s) were allocated:"));
    EXPECT_TRUE(LogContains("(style = 64)"));
    EXPECT_TRUE(Group().Settings().GetOpFlag("Spring_AllocMaps"));
    EXPECT_EQ(SettingText("MapViewOptions.Spring-Metal.IndexedPalette"), "Red");
    EXPECT_EQ(SettingText("MapViewOptions.Spring-StartPoints.IndexedPalette"), "Boolean");
    const auto trees = Texts(Setting("MapViewOptions.Spring-Trees.IndexNames"));
    // Seventeen names are "None" for pixel value 0 and sixteen tree types for 1 to 16, so a pixel
    // value of n stands for TreeType n - 1.
    ASSERT_EQ(trees.size(), 17u);
    EXPECT_EQ(trees[0], "None");
    EXPECT_EQ(trees[16], "TreeType15");
    EXPECT_EQ(Texts(Setting("MapViewOptions.Spring-MetalPatches.IndexNames")),
              (std::vector<std::string>{"None", "Small patch", "Medium patch", "Large patch", "Very large patch"}));

    // A painted pixel, a renamed tree type and another palette.
    const uint8_t tree = 3;
    ASSERT_TRUE(Map("Spring-Trees")->SetPixel(10, 20, &tree));
    CVar* pName = nullptr;
    // Index 1 is the first tree type, as index 0 holds "None".
    ASSERT_TRUE(Setting("MapViewOptions.Spring-Trees.IndexNames")->GetList()->GetItemI(1, &pName));
    const std::string oak = "Oak";
    ASSERT_TRUE(pName->SetValue(&oak));
    const std::string red = "Red";
    ASSERT_TRUE(Setting("MapViewOptions.Spring-Trees.IndexedPalette")->SetValue(&red));
    // The height field has not changed, so the layers still fit and are kept with their pixels.
    // The edited name survives as well, but the palette goes back to the plug-in's own choice.
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.CreateSpringMaps"));
    EXPECT_EQ(Byte(Map("Spring-Trees"), 10, 20), 3);
    EXPECT_EQ(Texts(Setting("MapViewOptions.Spring-Trees.IndexNames"))[1], "Oak");
    EXPECT_EQ(SettingText("MapViewOptions.Spring-Trees.IndexedPalette"), "EGA-VGA");

    // A new height-field size makes every layer again, empty.
    ASSERT_TRUE(Map("HF")->FreeMap(false));
    ASSERT_TRUE(Map("HF")->InitMap(513, 257, MAPTYPE_HF));
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.CreateSpringMaps"));
    // 513 / 4 = 128 and 257 / 4 = 64. Pixel (10, 20) still lies inside the smaller map, so reading
    // 0 there shows that the painted 3 is gone and not merely out of range.
    EXPECT_EQ(Map("Spring-Trees")->GetWidth(), 128);
    EXPECT_EQ(Map("Spring-Trees")->GetHeight(), 64);
    EXPECT_EQ(Byte(Map("Spring-Trees"), 10, 20), 0);
    // Half the height here: 257 / 2 = 128.
    EXPECT_EQ(Map("Spring-Type")->GetHeight(), 128);
}

TEST_F(SpringPlugin, GetOrCreateSpringMapGivesTheMapAndRefusesRatiosBelowOne)
{
    ASSERT_NE(MakeMap("HF", 64, 32, MAPTYPE_HF), nullptr);
    // The ratio divides the height field's size, so 0 would have no result and -2 would give a
    // negative size.
    for (const int ratio : {0, -2})
    {
        CVar rval;
        ASSERT_TRUE(rval.Create(VarID_hvar, "rval"));
        EXPECT_FALSE(Call("Spring.M4TRio_Spring.GetOrCreateSpringMap",
                          {{"MapName", VarID_string, "Grass"}, {"MapTypeID", VarID_int, "", 1},
                           {"SizeRatio", VarID_int, "", ratio}},
                          &rval));
    }
    const std::vector<std::string> errors = Errors();
    // Counting the messages shows that both refused calls reported an error; a plain search would
    // be content with one of them.
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& e)
                            { return e.find("M4TRio_Spring::GetOrCreateSpringMap error:\r\n - invalid size ratio") !=
                                     std::string::npos; }),
              2)
        << Env.ReadLog();
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_hvar, "rval"));
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.GetOrCreateSpringMap",
                     {{"MapName", VarID_string, "Grass"}, {"MapTypeID", VarID_int, "", 1},
                      {"SizeRatio", VarID_int, "", 2}},
                     &rval));
    // The result variable holds a pointer to the map's variable. Comparing it with the one looked
    // up by name shows that the caller gets the project's own node and not a copy.
    CVar* pMapVar = nullptr;
    ASSERT_TRUE(rval.GetValue(&pMapVar));
    // 64 / 2 = 32 and 32 / 2 = 16: the ratio applies to width and height alike, on a height field
    // that is not square.
    EXPECT_EQ(Map("Spring-Grass")->GetWidth(), 32);
    EXPECT_EQ(Map("Spring-Grass")->GetHeight(), 16);
    CVar* pExpected = nullptr;
    ASSERT_TRUE(GetMapVar("Spring-Grass", &pExpected));
    EXPECT_EQ(pMapVar, pExpected);
}

TEST_F(SpringPlugin, TeamPositionsFillTheTeamsListAndTheOpFlag)
{
    // Width and height differ so that swapped axes would show in the positions. The first run
    // meets an empty map, which is no error: the call succeeds, tells the user and leaves the op
    // flag unset.
    CMapWrap* pStart = MakeMap("Spring-StartPoints", 8, 64, MAPTYPE_BYTE);
    ASSERT_NE(pStart, nullptr);
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.CalcTeamPos"));
    EXPECT_FALSE(Group().Settings().GetOpFlag("Spring_GenTeamPos"));
    EXPECT_EQ(BoxTexts().back(), "No teams starting points were found.");

    // Two different values show that a start point is a pixel other than 0, whatever its value;
    // 200 counts as one team and not as team number 200.
    const uint8_t one = 1, other = 200;
    ASSERT_TRUE(pStart->SetPixel(3, 0, &one));
    ASSERT_TRUE(pStart->SetPixel(0, 63, &other));
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.CalcTeamPos"));
    EXPECT_TRUE(Group().Settings().GetOpFlag("Spring_GenTeamPos"));
    EXPECT_EQ(BoxTexts().back(), "2 team starting points were found.");
    CVar* pTeams = Setting("Spring.SMD.Teams");
    ASSERT_NE(pTeams, nullptr);
    ASSERT_EQ(pTeams->GetList()->nItems(), 2);
    CVar* pFirst = nullptr;
    ASSERT_TRUE(pTeams->GetList()->GetItemI(0, &pFirst));
    int x = -1, y = -1;
    CVar* pItem = nullptr;
    ASSERT_TRUE(pFirst->GetList()->GetItemA("xpos", &pItem) && pItem->GetValue(&x));
    ASSERT_TRUE(pFirst->GetList()->GetItemA("ypos", &pItem) && pItem->GetValue(&y));
    // One map pixel is 32 units here. The first team is pixel (3, 0): x = 3 * 32 = 96. Rows are
    // counted from the bottom, so row 0 of 64 gives y = (63 - 0) * 32 = 2016.
    EXPECT_EQ(x, 96);
    EXPECT_EQ(y, 2016);
}

TEST_F(SpringPlugin, FeatureListSharesCustomTypesAndNamesAPixelPastTheList)
{
    ASSERT_NE(MakeMap("HF", 32, 32, MAPTYPE_HF), nullptr);
    CMapWrap* pFeatures = MakeMap("Spring-Features", 8, 8, MAPTYPE_BYTE);
    CMapWrap* pTrees = MakeMap("Spring-Trees", 8, 8, MAPTYPE_BYTE);
    CMapWrap* pVents = MakeMap("Spring-Geovents", 8, 8, MAPTYPE_BYTE);
    ASSERT_TRUE(pFeatures && pTrees && pVents);
    AddFeature({{"Name", "Rock"}});
    AddFeature({{"Name", "ROCK"}});
    // Tree values run from 1 to 16, so 17 is skipped without an error. The vent's 5 shows that its
    // pixel need not be 1.
    const uint8_t one = 1, two = 2, seventeen = 17, five = 5;
    ASSERT_TRUE(pFeatures->SetPixel(1, 1, &one));
    ASSERT_TRUE(pFeatures->SetPixel(2, 1, &two));
    ASSERT_TRUE(pTrees->SetPixel(0, 0, &seventeen));
    ASSERT_TRUE(pTrees->SetPixel(4, 4, &two));
    ASSERT_TRUE(pVents->SetPixel(7, 7, &five));
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.CalcFeatureList")) << Env.ReadLog();
    EXPECT_TRUE(Group().Settings().GetOpFlag("Spring_GenFeatureList"));
    // Two rocks, one tree and one vent make four; the tree pixel of 17 is not counted.
    EXPECT_EQ(BoxTexts().back(), "4 features were found in the feature map.");
    CVar* pList = Setting("Spring.SMF.FeatureList");
    ASSERT_NE(pList, nullptr);
    ASSERT_EQ(pList->GetList()->nItems(), 4);
    const auto types = Texts(Setting("Spring.SMF.FeatureTypeList"));
    // Sixteen tree types at 0 to 15, the vent at 16 and one shared entry at 17 for "Rock" and
    // "ROCK", since type names are compared without regard to case. The first spelling met is the
    // one kept.
    ASSERT_EQ(types.size(), 18u);
    EXPECT_EQ(types[16], "Geovent");
    EXPECT_EQ(types[17], "Rock");
    CVar* pVent = nullptr;
    ASSERT_TRUE(pList->GetList()->GetItemA("Feature2", &pVent));
    std::string name;
    float xpos = 0, zpos = 0;
    CVar* pItem = nullptr;
    ASSERT_TRUE(pVent->GetList()->GetItemA("Name", &pItem) && pItem->GetValue(&name));
    ASSERT_TRUE(pVent->GetList()->GetItemA("xpos", &pItem) && pItem->GetValue(&xpos));
    ASSERT_TRUE(pVent->GetList()->GetItemA("zpos", &pItem) && pItem->GetValue(&zpos));
    EXPECT_EQ(name, "GeoVent");
    // A feature pixel spans 32 / 8 = 4 height field pixels of 8 units, so column 7 lies at 7 * 32
    // = 224. Rows are flipped as for the teams: row 7 is the last of eight and gives zpos 0.
    EXPECT_FLOAT_EQ(xpos, 7 * 8 * 4.0f);
    EXPECT_FLOAT_EQ(zpos, 0.0f);
    CVar* pRock = nullptr;
    int index = 0;
    ASSERT_TRUE(pList->GetList()->GetItemA("Feature4", &pRock));
    ASSERT_TRUE(pRock->GetList()->GetItemA("Index", &pItem) && pItem->GetValue(&index));
    // Feature4 is a custom feature and points at the shared "Rock" entry.
    EXPECT_EQ(index, 17);

    // A pixel of feature 3 while there are two: the report names it.
    const uint8_t three = 3;
    ASSERT_TRUE(pFeatures->SetPixel(5, 6, &three));
    // The first run set the flag, so it is put back by hand; the check after the call then shows
    // that a failed run does not set it.
    Group().Settings().SetOpFlag("Spring_GenFeatureList", false);
    EXPECT_FALSE(Call("Spring.M4TRio_Spring.CalcFeatureList"));
    EXPECT_FALSE(Group().Settings().GetOpFlag("Spring_GenFeatureList"));
    EXPECT_TRUE(ErrorContains("M4TRio_Spring::ExtCalcFeatureList error:\r\n - feature map pixel (5, 6) holds 3, but "
                              "there are only 2 custom features"))
        << Env.ReadLog();
}

TEST_F(SpringPlugin, ExportTdfWritesTheDefaultsWithCrLfAndRefusesUnsafeTexts)
{
    AddFeature({{"Name", "Rock"}});
    // Written as it is, this text would end its value at the semicolon and open a section of its
    // own on the next line.
    AddFeature({{"Name", "Wreck"}, {"Desc", "broken;\r\n[Evil]"}});
    // Neither "out" nor "features" exists yet, so the export has to make the folders itself.
    const fs::path file = Env.Env.Root() / "out" / "features" / "rock.tdf";
    bool result = false;
    ASSERT_TRUE(ExportTDF("Rock", file, result)) << Env.ReadLog();
    EXPECT_TRUE(result);
    // The record has nothing but a name, so each number here is a default of the export.
    EXPECT_EQ(ReadWhole(file), "[Rock]\r\n{\r\n\tfootprintx=4;\r\n\tfootprintz=4;\r\n\tdamage=100;\r\n"
                               "\thitdensity=100;\r\n\treclaimtime=1;\r\n\tblocking=1;\r\n}\r\n");
    // Written again in place of the first: nothing is left beside it.
    ASSERT_TRUE(ExportTDF("Rock", file, result));
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

    // Names are matched with regard to case.
    const fs::path other = Env.Env.Root() / "out" / "lower.tdf";
    // This differs from the feature list, where "Rock" and "ROCK" share one type.
    EXPECT_FALSE(ExportTDF("rock", other, result));
    EXPECT_FALSE(result);
    EXPECT_TRUE(ErrorContains("M4TRio_Spring::ExtExportTDF error:\r\n - cannot get feature 'rock' from app list"));

    // A description that would break out of its line is refused; no file.
    const fs::path wreck = Env.Env.Root() / "out" / "wreck.tdf";
    EXPECT_FALSE(ExportTDF("Wreck", wreck, result));
    EXPECT_FALSE(result);
    EXPECT_FALSE(fs::exists(wreck));
    EXPECT_TRUE(ErrorContains("the value of 'Desc' holds ';', ']' or a line break"));
}

TEST_F(SpringPlugin, EditFeatureListOnAMissingListOnlyNotifiesAndCreatesIt)
{
    // Nothing is set up beforehand. A missing list is no error: the call succeeds, tells the user
    // and leaves an empty list behind.
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.EditFeatureList"));
    EXPECT_EQ(BoxTexts().back(), "No features were found in the feature list.");
    ASSERT_NE(Setting("Spring.SMF.FeatureList"), nullptr);
    EXPECT_EQ(Setting("Spring.SMF.FeatureList")->GetList()->nItems(), 0);
}

TEST_F(SpringPlugin, MetalPatchesStampTheTextureCentredAndDrawDiscsOverTheBase)
{
    // A fatal assertion inside the helper ends the helper but not the test. Without this wrapper
    // the test would go on with maps that may be missing.
    ASSERT_NO_FATAL_FAILURE(MakePatchProject());
    CMapWrap* pTX = Map("TX");
    CMapWrap* pMask = Map("Spring-MetalPatches");
    CMapWrap* pMetal = Map("Spring-Metal");
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.ApplyMetalPatches")) << Env.ReadLog();
    // Errors from elsewhere in the program are let pass; the check is that none of them names this
    // plug-in.
    for (const std::string& error : Errors())
        EXPECT_EQ(error.find("M4TRio_Spring"), std::string::npos) << error;
    EXPECT_TRUE(Group().Settings().GetOpFlag("Spring_GenMetalPatches"));
    // The patch sits centred on texture pixel (8, 16): one mask pixel is
    // eight texture pixels.
    for (int y = 13; y <= 19; ++y)
        for (int x = 5; x <= 11; ++x)
        {
            uint8_t rgb[8] = {};
            ASSERT_TRUE(pTX->GetPixel(x, y, rgb));
            // A 3 x 3 picture centred on (8, 16) covers columns 7 to 9 and rows 15 to 17. The
            // loops go two pixels further on each side, so a stamp shifted by one pixel fails.
            const bool inside = x >= 7 && x <= 9 && y >= 15 && y <= 17;
            EXPECT_EQ(rgb[0], inside ? 255 : 0) << x << "," << y;
            EXPECT_EQ(rgb[1], 0) << x << "," << y;
        }
    // The disc on the metal map at (2, 4) over the base of 20.
    EXPECT_EQ(Byte(pMetal, 2, 4), 255);
    // The metal falls off in a straight line from the centre to the base at the radius. At
    // distance 1 of 2 it is halfway: 20 + (255 - 20) / 2 = 137.5, stored as 137. At distance 2, on
    // the next line, the base of 20 is reached.
    EXPECT_EQ(Byte(pMetal, 3, 4), 137);
    EXPECT_EQ(Byte(pMetal, 4, 4), 20);
    // Mask pixel (3, 3) would put a disc at metal (6, 6), and (7, 7) lies within its radius. The
    // plain base here shows that the value past the patch list drew nothing.
    EXPECT_EQ(Byte(pMetal, 7, 7), 20);
    // A busy flag left set would mean the step kept hold of a map after it had finished.
    EXPECT_FALSE(pTX->GetBusyFlag());
    EXPECT_FALSE(pMetal->GetBusyFlag());
    EXPECT_FALSE(pMask->GetBusyFlag());
    // The patch list shared with the image plug-in lasts for the run; once the call returns it has
    // to be gone from the settings tree.
    CVar* pShared = nullptr;
    EXPECT_FALSE(SettingsTree().GetItemA("Qelmite.mem.shared.Spring.MetalPatchList", &pShared));
}

TEST_F(SpringPlugin, WithTheLightMapOnThePatchIsShadedByItBeforeItIsStamped)
{
    ASSERT_NO_FATAL_FAILURE(MakePatchProject());
    // Set after the project is made and before the patches are applied, as the step looks at this
    // setting when it runs.
    ASSERT_TRUE(Group().Settings().Set("TX.UseLM", VarID_bool, &kTrue));
    // A light map half the texture's size: a quarter light on the left half
    // of the texture, full light on the right.
    CMapWrap* pLM = MakeMap("LM", 16, 16, MAPTYPE_RGB);
    ASSERT_NE(pLM, nullptr);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // Light column 8 corresponds to texture column 16, so the patch at columns 7 to 9 lies
            // wholly in the dim half. Only red is dimmed: 255 * 64 / 255 = 64.
            const uint8_t light[3] = {static_cast<uint8_t>(x < 8 ? 64 : 255), 255, 255};
            ASSERT_TRUE(pLM->SetPixel(x, y, light));
        }
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.ApplyMetalPatches")) << Env.ReadLog();
    EXPECT_TRUE(Group().Settings().GetOpFlag("Spring_GenMetalPatches"));
    CMapWrap* pTX = Map("TX");
    for (int y = 15; y <= 17; ++y)
        for (int x = 7; x <= 9; ++x)
        {
            uint8_t rgb[8] = {};
            ASSERT_TRUE(pTX->GetPixel(x, y, rgb));
            // The tolerance of 2 leaves room for rounding while the patch is shaded and stamped.
            EXPECT_NEAR(rgb[0], 64, 2) << x << "," << y;
            EXPECT_EQ(rgb[1], 0) << x << "," << y;
        }
    // The disc on the metal map is the same with or without light.
    EXPECT_EQ(Byte(Map("Spring-Metal"), 2, 4), 255);
    // The work map of the shading went with the shared list.
    CVar* pShared = nullptr;
    EXPECT_FALSE(SettingsTree().GetItemA("Qelmite.mem.shared.Spring.MetalPatchList", &pShared));
}

TEST_F(SpringPlugin, TheMiniMapIsTheTextureSampledTo1024Square)
{
    // No texture exists yet, so this call has to fail and name what it lacks. It must come before
    // TX is made.
    EXPECT_FALSE(Call("Spring.M4TRio_Spring.CalcMiniMap"));
    EXPECT_TRUE(ErrorContains("M4TRio_Spring::ExtCalcMiniMap error:\r\n - cannot get texture map"));
    // A 2048 x 512 texture: red left of column 1024, blue right of it.
    CMapWrap* pTX = MakeMap("TX", 2048, 512, MAPTYPE_RGB);
    ASSERT_NE(pTX, nullptr);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 2048; ++x)
        {
            // Red and blue trade places at the middle, which shows where a column was sampled;
            // green is 50 throughout and must come out unchanged.
            const uint8_t rgb[3] = {static_cast<uint8_t>(x < 1024 ? 200 : 10), 50,
                                    static_cast<uint8_t>(x < 1024 ? 10 : 200)};
            ASSERT_TRUE(pTX->SetPixel(x, y, rgb));
        }
    // An old minimap of another size is made again.
    ASSERT_NE(MakeMap("Spring-MiniMap", 64, 64, MAPTYPE_RGB), nullptr);
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.CalcMiniMap")) << Env.ReadLog();
    CMapWrap* pMini = Map("Spring-MiniMap");
    ASSERT_EQ(pMini->GetWidth(), 1024);
    ASSERT_EQ(pMini->GetHeight(), 1024);
    EXPECT_EQ(pMini->GetMapType(), MAPTYPE_RGB);
    EXPECT_TRUE(pMini->GetMapFlag(MAPFLAG_READY));
    EXPECT_TRUE(Group().Settings().GetOpFlag("Spring_GenMiniMap"));
    EXPECT_FALSE(pTX->GetBusyFlag());
    // Each minimap column samples every second texture column, each row
    // every half texture row: the halves stay apart.
    for (const auto& [x, y, red] : {std::tuple{0, 0, true}, std::tuple{500, 1023, true}, std::tuple{520, 10, false},
                                     std::tuple{1023, 700, false}})
    {
        uint8_t rgb[3] = {};
        ASSERT_TRUE(pMini->GetPixel(x, y, rgb));
        // Minimap column 500 samples texture column 1000 (red) and 520 samples 1040 (blue). Both
        // keep clear of the border at 512, where the two halves meet.
        EXPECT_NEAR(rgb[0], red ? 200 : 10, 1) << x << "," << y;
        EXPECT_NEAR(rgb[1], 50, 1) << x << "," << y;
    }
}

TEST_F(SpringPlugin, TheTypeMapNamesEachLandTypeWithItsClimateAndLogsNoError)
{
    // The project's one climate, "Temperate": after the placeholder every
    // climate starts with, three land types. The attributes map uses the
    // first two (code: climate | type << 8).
    AddAppClimate("Temperate");
    CClimate* pClimate = nullptr;
    // The climate just added is the last in the program's list, whatever that list held before.
    ASSERT_TRUE(GetClimate(GetClimateCount() - 1, &pClimate));
    for (const char* name : {"Grass", "Rock", "Snow"})
    {
        CLandType* pType = nullptr;
        ASSERT_TRUE(pClimate->AddLandType(&pType));
        pType->Name = name;
    }
    // The climate was added to the program's list above; the project needs it too, and as its
    // first climate it gets number 0 in the attribute codes.
    ASSERT_TRUE(Group().AddClimate(GetClimateCount() - 1));
    ASSERT_NE(MakeMap("HF", 64, 64, MAPTYPE_HF), nullptr);
    CMapWrap* pAM = MakeMap("AM", 64, 64, MAPTYPE_AM);
    ASSERT_NE(pAM, nullptr);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // The low byte is 0 for the project's first climate. Land type 0 is the placeholder,
            // so 1 is Grass and 2 is Rock, which makes the codes 256 and 512.
            const uint16_t code = static_cast<uint16_t>((x < 32 ? 1 : 2) << 8);
            ASSERT_TRUE(pAM->SetPixel(x, y, &code));
        }
    ASSERT_NE(MakeMap("TX", 512, 512, MAPTYPE_RGB), nullptr);
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.CreateSpringMaps")) << Env.ReadLog();
    // Remembered so that errors logged during the setup are not held against the type map.
    const size_t errorsBefore = Errors().size();

    ASSERT_TRUE(Call("Spring.M4TRio_Spring.CalcTypeMap")) << Env.ReadLog();
    // Nothing but the view's refusal to show the map (these tests have no
    // view window) was reported.
    const std::vector<std::string> errors = Errors();
    for (size_t i = errorsBefore; i < errors.size(); ++i)
        EXPECT_TRUE(errors[i].find("ShowMap") != std::string::npos) << errors[i];
    EXPECT_TRUE(Group().Settings().GetOpFlag("Spring_GenTypeMap"));
    CMapWrap* pType = Map("Spring-Type");
    ASSERT_EQ(pType->GetWidth(), 32);
    // Types are numbered by first appearance: the left half first.
    EXPECT_EQ(Byte(pType, 0, 0), 0);
    // The type map has half the attributes map's size, so the border at column 32 falls between
    // type columns 15 and 16.
    EXPECT_EQ(Byte(pType, 15, 31), 0);
    EXPECT_EQ(Byte(pType, 16, 0), 1);
    EXPECT_EQ(Byte(pType, 31, 31), 1);
    EXPECT_EQ(SettingText("Spring.TypeList.TERRAINTYPE0.Name"), "Grass - Temperate");
    EXPECT_EQ(SettingText("Spring.TypeList.TERRAINTYPE1.Name"), "Rock - Temperate");
    // Snow is missing because no pixel uses it: names come from the types found on the map, not
    // from the climate's whole list.
    EXPECT_EQ(Texts(Setting("MapViewOptions.Spring-Type.IndexNames")),
              (std::vector<std::string>{"Grass - Temperate", "Rock - Temperate"}));

    // A code whose land type the climate lacks: the step logs it and stays undone.
    const uint16_t unknown = 7 << 8;
    ASSERT_TRUE(pAM->SetPixel(0, 0, &unknown));
    EXPECT_FALSE(Call("Spring.M4TRio_Spring.CalcTypeMap"));
    EXPECT_TRUE(ErrorContains("M4TRio_Spring::ExtCalcTypeMap error:\r\n - cannot name the land type of attributes "
                              "code 1792"));
    // The flag was set by the successful run above and not reset by the test, so the failing step
    // must have cleared it itself.
    EXPECT_FALSE(Group().Settings().GetOpFlag("Spring_GenTypeMap"));
}
