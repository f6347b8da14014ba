// The material dialogs' rules without windows: the OK checks of the layer
// and material editors, what they store, the layer rows, the splat values,
// the manager's buttons, layout and names, and a material written by the
// editor's rules read back from its file.
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "app/CMaterial.h"
#include "app/CTexLayer.h"
#include "app/ClimateTypes.h"
#include "support/LogEnv.h"
#include "support/TestFiles.h"
#include "ui/resources/materials/MaterialRules.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

// Inside the rules' namespace: test files are compiled several to a unit.
namespace materials
{
namespace
{
// Tests what the material dialogs decide and store, using CMaterial objects and files in a
// temporary climates folder. The fixture points the resources setting at that folder, because the
// rules resolve file names against it, and takes the setting away again afterwards. The tests
// follow the dialogs' path: values are read from a material or layer into a plain struct, edited,
// checked for a refusal text, then stored back. The last test takes that whole path and goes on
// through the file on disk.
class MaterialRules : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The type registry lasts for the whole program, so only the first test that runs
        // registers the types. Without them the list could not create its material entries.
        if (!VARFAC_IsTypeRegistered(VarID_material))
        {
            ASSERT_TRUE(APP_RegisterClimateTypes());
        }
        Resources = Log.Env.Root() / "res";
        Climates = Resources / "Climates";
        // Creates the parent folders as well. It must come before the files below, as an ofstream
        // does not create folders.
        fs::create_directories(Climates / "Tex");
        const std::string res = Resources.string();
        // The rules find the climates folder through this setting; the first test checks that
        // ClimatesDir() gives the folder made here.
        ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &res));
        // One byte each is enough, since the rules only ask whether a file exists and never decode
        // it.
        for (const char* file : {"grass.jpg", "grass_bm.png", "Tex/rock.png", "strata.png"})
            std::ofstream(Climates / file) << "x";
    }
    // Only what the test made goes: other tests of the program keep lists of
    // the settings tree that they made once.
    void TearDown() override
    {
        const int index = SettingsTree().FindItemA("Paths");
        // Removes the whole "Paths" entry, so the temporary folder's path does not outlive the
        // test.
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
    }
    // The rules take the folder as a string and build their messages from it, so the expected
    // texts are put together from the same string.
    std::string Dir() const { return Climates.string(); }

    // Supplies the temporary root folder and collects log messages, which the splat test reads to
    // prove that nothing was reported.
    LogEnv Log;
    fs::path Resources, Climates;
};

// The layer stays inside the material; the returned pointer lets a test set more fields on it.
CTexLayer* AddTexLayer(CMaterial& m, const std::string& tex, const std::string& bump)
{
    CTexLayer* pLayer = nullptr;
    // EXPECT is used because ASSERT returns without a value and so does not compile in a function
    // that returns one.
    EXPECT_TRUE(m.AddLayer(&pLayer));
    pLayer->TexFileName = tex;
    pLayer->BumpFileName = bump;
    return pLayer;
}
} // namespace

TEST_F(MaterialRules, LayerOkNeedsExistingFilesAndWeightingsNotBelowZero)
{
    EXPECT_EQ(ClimatesDir(), Dir());
    struct Case
    {
        const char* Tex;
        const char* Bump;
        float TexWeight, BumpWeight;
        // A std::string, since some texts contain the run's temporary folder. Empty means that the
        // values are accepted.
        std::string Refusal;
    };
    // Relative names are looked up below the climates folder and the refusal shows the joined
    // path, so "missing.jpg" is reported with the folder in front. The missing bump map is paired
    // with an existing texture so that the texture check passes first.
    const Case cases[] = {
        {"grass.jpg", "grass_bm.png", 1.0f, 1.0f, ""},
        {"", "", 0.0f, 0.0f, ""}, // nothing to find; 0 is allowed
        {"Tex/rock.png", "", 1.0f, 1.0f, ""},
        {"Tex\\rock.png", "", 1.0f, 1.0f, ""}, // stored on Windows
        {"missing.jpg", "", 1.0f, 1.0f, "Texture file not found at '" + Dir() + "/missing.jpg'."},
        {"grass.jpg", "nobump.png", 1.0f, 1.0f, "Bump-map file not found at '" + Dir() + "/nobump.png'."},
        {"grass.jpg", "", 1.0f, -0.5f, "Texture weighting must be greater than or equal to zero."},
        {"grass.jpg", "", -1.0f, 1.0f, "Texture weighting must be greater than or equal to zero."},
    };
    for (const Case& c : cases)
    {
        TexLayerValues v;
        v.TexFile = c.Tex;
        v.BumpFile = c.Bump;
        v.TexWeight = c.TexWeight;
        v.BumpWeight = c.BumpWeight;
        EXPECT_EQ(CheckLayerValues(v, Dir()), c.Refusal) << c.Tex << " " << c.Bump;
    }
    // An absolute path is taken as it stands.
    TexLayerValues v;
    // Were this joined to the folder like a relative name, the file would not be found.
    v.TexFile = (Climates / "grass.jpg").string();
    EXPECT_EQ(CheckLayerValues(v, Dir()), "");
}

TEST_F(MaterialRules, StoredLayerFlagsFollowTheFileNames)
{
    CMaterial m;
    CTexLayer* pLayer = AddTexLayer(m, "old.jpg", "old_bm.png");
    // Both flags start on, so that the switch to off below has to come from storing empty names.
    pLayer->TexEnabled = true;
    pLayer->BumpEnabled = true;
    // A copy of the layer's values: edits to it reach the layer only through StoreLayerValues.
    TexLayerValues v = LayerValuesOf(*pLayer);
    v.TexFile.clear();
    v.BumpFile.clear();
    StoreLayerValues(v, *pLayer);
    EXPECT_FALSE(pLayer->TexEnabled);
    EXPECT_FALSE(pLayer->BumpEnabled);
    // Only the texture gets a name again, which shows that each flag follows its own file name.
    v.TexFile = "grass.jpg";
    StoreLayerValues(v, *pLayer);
    EXPECT_TRUE(pLayer->TexEnabled);
    EXPECT_FALSE(pLayer->BumpEnabled);
}

TEST_F(MaterialRules, MaterialOkChecksInOrderAndStrataOnlyWhenTicked)
{
    // The smallest input that passes. Each case changes a fresh copy of it, so the refusal can be
    // traced to that one change.
    const auto valid = []
    {
        MaterialValues v;
        v.Name = "Sand";
        v.FileName = "Sand.mat.xml";
        return v;
    };
    struct Case
    {
        const char* What;
        std::function<void(MaterialValues&)> Change;
        const char* Refusal;
    };
    // Bump and strata values are looked at only when their box is ticked: a bump strength of 0
    // passes unticked and is refused ticked.
    const Case cases[] = {
        {"valid", [](MaterialValues&) {}, ""},
        {"no name", [](MaterialValues& v) { v.Name.clear(); }, "Please enter a name for the material."},
        {"no file", [](MaterialValues& v) { v.FileName.clear(); }, "Please enter a filename for the material."},
        {"bump 0 unticked", [](MaterialValues& v) { v.BumpStrength = 0; }, ""},
        {"bump 0 ticked", [](MaterialValues& v) { v.Bump = true; },
         "Invalid bump map strength. Must be greater than zero."},
        {"strata unticked, all empty", [](MaterialValues& v) { v.StrataFile.clear(); }, ""},
        {"strata without file", [](MaterialValues& v) { v.Strata = true; },
         "Please enter a filename for the strata layer."},
        {"strata file missing",
         [](MaterialValues& v)
         {
             v.Strata = true;
             // Strength and scale are not filled in either, yet the refusal is about the file, so
             // the file is checked before the numbers.
             v.StrataFile = "none.png";
         },
         "Strata file not found."},
        {"strata strength 0",
         [](MaterialValues& v)
         {
             v.Strata = true;
             v.StrataFile = "strata.png";
             // With the scale valid, only the strength is left to be refused; the next case turns
             // this round.
             v.StrataScale = 1;
         },
         "Invalid strata strength. Must be greater than zero."},
        {"strata scale 0",
         [](MaterialValues& v)
         {
             v.Strata = true;
             v.StrataFile = "strata.png";
             v.StrataStrength = 1;
         },
         "Invalid strata scaling. Must be greater than zero."},
    };
    for (const Case& c : cases)
    {
        MaterialValues v = valid();
        c.Change(v);
        // Receives the file name in the form to be stored. This test looks only at the refusals;
        // the next one checks the name.
        std::string stored;
        EXPECT_EQ(CheckMaterialValues(v, Dir(), stored), c.Refusal) << c.What;
    }
}

TEST_F(MaterialRules, MaterialFileInsideTheClimatesFolderIsStoredRelative)
{
    struct Case
    {
        std::string Typed, Stored;
    };
    // Below the climates folder the folder part is cut off, and subfolders stay, as in
    // "Tex/Sand.mat.xml". A path outside the folder is kept in full, and a name that is already
    // relative is left as it is.
    const Case cases[] = {
        {(Climates / "Sand.mat.xml").string(), "Sand.mat.xml"},
        {(Climates / "Tex" / "Sand.mat.xml").string(), "Tex/Sand.mat.xml"},
        {"/elsewhere/Sand.mat.xml", "/elsewhere/Sand.mat.xml"},
        {"Sand.mat.xml", "Sand.mat.xml"},
    };
    for (const Case& c : cases)
    {
        MaterialValues v;
        v.Name = "Sand";
        v.FileName = c.Typed;
        std::string stored;
        EXPECT_EQ(CheckMaterialValues(v, Dir(), stored), "");
        EXPECT_EQ(stored, c.Stored) << c.Typed;
    }
    // Without a file name yet, the proposal is made from the material's name.
    EXPECT_EQ(ProposedMaterialFile("", "Sand", Dir()), Dir() + "/Sand.mat.xml");
    // An existing file name wins over the material's name and is turned back into a full path.
    EXPECT_EQ(ProposedMaterialFile("a/b.mat.xml", "Sand", Dir()), Dir() + "/a/b.mat.xml");
}

TEST_F(MaterialRules, LayerRowsShowTheFileNamePartsOrEmpty)
{
    struct Case
    {
        const char* Tex;
        const char* Bump;
        const char* Row;
    };
    // Both kinds of slash end the folder part, so names stored on Windows are shortened too. An
    // empty name drops its whole part together with the comma.
    const Case cases[] = {
        {"Tex/grass.jpg", "Tex\\grass_bm.png", "TX=\"grass.jpg\", BM=\"grass_bm.png\""},
        {"", "C:\\maps\\rock_bm.png", "BM=\"rock_bm.png\""},
        {"rock.png", "", "TX=\"rock.png\""},
        {"", "", "[empty]"},
    };
    for (const Case& c : cases)
    {
        CMaterial m;
        EXPECT_EQ(LayerDescription(*AddTexLayer(m, c.Tex, c.Bump)), c.Row);
    }
}

TEST_F(MaterialRules, RemovingALayerKeepsTheOthersInOrder)
{
    CMaterial m;
    AddTexLayer(m, "a.jpg", "");
    // The odd weighting marks this layer, so the test can tell that all of it moved up to index 0
    // and not just its name.
    AddTexLayer(m, "b.jpg", "")->TexWeight = 0.5f;
    AddTexLayer(m, "c.jpg", "");
    ASSERT_TRUE(RemoveLayerAt(m, 0));
    ASSERT_EQ(m.nLayers(), 2);
    CTexLayer* p0 = nullptr;
    CTexLayer* p1 = nullptr;
    ASSERT_TRUE(m.GetLayer(0, &p0) && m.GetLayer(1, &p1));
    EXPECT_EQ(p0->TexFileName, "b.jpg");
    EXPECT_EQ(p0->TexWeight, 0.5f);
    EXPECT_EQ(p1->TexFileName, "c.jpg");
    // Layers point back to their material, and the link must survive the move to a new index.
    EXPECT_EQ(p0->Owner, &m);
    // Two layers are left, so index 2 is just past the end and is refused.
    EXPECT_FALSE(RemoveLayerAt(m, 2));
}

TEST_F(MaterialRules, SplatAutoShowsTheFirstLayerAndStoresAnEmptyName)
{
    CMaterial m;
    AddTexLayer(m, "Tex/grass.jpg", "Tex/grass_bm.png");
    // A name kept from earlier, which must not be shown while "Auto" is on; the first layer's file
    // is shown instead.
    m.SplatBaseFile = "old.jpg";
    m.SplatDetailFile = "detail.jpg";
    SplatValues v = SplatValuesOf(m);
    EXPECT_TRUE(v.AutoBase);
    EXPECT_EQ(v.Base, "Tex/grass.jpg");
    EXPECT_EQ(v.Normal, "Tex/grass_bm.png");
    StoreSplatValues(v, m);
    EXPECT_TRUE(m.SplatAutoBase);
    // The name that was shown comes from the layer, so storing it would freeze it. An empty name
    // leaves "Auto" free to follow the layer.
    EXPECT_EQ(m.SplatBaseFile, "");
    // Unticked, the text shown is what is stored; the detail name even empty.
    v.AutoBase = false;
    v.Detail.clear();
    StoreSplatValues(v, m);
    EXPECT_FALSE(m.SplatAutoBase);
    EXPECT_EQ(m.SplatBaseFile, "Tex/grass.jpg");
    EXPECT_EQ(m.SplatDetailFile, "");

    // Without layers "Auto" shows nothing, and nothing is reported.
    CMaterial bare;
    const SplatValues none = SplatValuesOf(bare);
    EXPECT_EQ(none.Base, "");
    EXPECT_EQ(none.Normal, "");
    // The streamed text is evaluated only when the expectation fails, and then there is at least
    // one entry, so front() is not called on an empty list.
    EXPECT_TRUE(Log.LogView.Texts().empty()) << Log.LogView.Texts().front();
}

TEST_F(MaterialRules, ManagerButtonsFollowTheRow)
{
    struct Case
    {
        int Row, Count;
        std::string Caption;
        bool Edit, Up, Down;
    };
    // Row 0 is not a material: there the first button reads "Create" and the rest are off.
    // Materials take rows 1 to Count, so Up needs a row above 1 and Down a row below Count. With
    // one material, row 1 allows neither.
    const Case cases[] = {
        {-1, 3, "Create", false, false, false}, {0, 3, "Create", false, false, false},
        {1, 3, "Copy", true, false, true},      {2, 3, "Copy", true, true, true},
        {3, 3, "Copy", true, true, false},      {1, 1, "Copy", true, false, false},
    };
    for (const Case& c : cases)
    {
        const ManagerButtonState s = ManagerButtons(c.Row, c.Count);
        EXPECT_EQ(s.FirstCaption, c.Caption) << c.Row;
        EXPECT_EQ(s.Edit, c.Edit) << c.Row;
        // Remove is expected to follow Edit exactly, so the table has no column of its own for it.
        EXPECT_EQ(s.Remove, c.Edit) << c.Row;
        EXPECT_EQ(s.Up, c.Up) << c.Row;
        EXPECT_EQ(s.Down, c.Down) << c.Row;
    }
}

TEST_F(MaterialRules, ManagerLayoutHangsTheButtonsOnTheRightEdge)
{
    // A client area of 400 by 300 with the default spacings: an edge margin of 10, gaps of 8, and
    // buttons of 75 by 25.
    const ManagerPlaces p = ArrangeManager(400, 300, ManagerLayoutValues{});
    EXPECT_EQ(p.List.x, -1);
    EXPECT_EQ(p.List.y, -1);
    // Gives 307, what is left beside the button column and the gap.
    EXPECT_EQ(p.List.cx, 400 - 8 - 10 - 75);
    // Starting at -1 with a height of 302, the list reaches one pixel past the top and the bottom
    // of the client area.
    EXPECT_EQ(p.List.cy, 302);
    EXPECT_EQ(p.Create.x, 400 - 10 - 75);
    EXPECT_EQ(p.Create.y, 8);
    // Rows are 33 apart, a button height of 25 plus the gap of 8. Remove is in the fourth row, at
    // 107.
    EXPECT_EQ(p.Remove.y, 8 + 3 * 33);
    // Up and Down share one row. Integer division makes each 33 wide, so with the gap the pair
    // takes 74 of the 75 pixels.
    EXPECT_EQ(p.Up.cx, (75 - 8) / 2);
    EXPECT_EQ(p.Down.x, p.Up.x + (75 - 8) / 2 + 8);
    EXPECT_EQ(p.Scan.y, p.Up.y + 33);
    // OK and Cancel are placed from the bottom edge upwards, Cancel at 265 and OK at 232, so they
    // move with the window's height.
    EXPECT_EQ(p.Cancel.y, 300 - 10 - 25);
    EXPECT_EQ(p.OK.y, p.Cancel.y - 33);
}

TEST_F(MaterialRules, NamesClashIgnoringCaseButNotWithThemselves)
{
    CVarList list;
    for (const char* name : {"Grass", "Material 4"})
    {
        void* pData = nullptr;
        ASSERT_TRUE(list.CreateData(VarID_material, nullptr, &pData));
        // The cast from void* is right only because the entry was created with VarID_material.
        static_cast<CMaterial*>(pData)->Name = name;
    }
    // The entry checked is itself in the list, so it must be skipped by identity; compared by name
    // alone, each material would clash with itself.
    EXPECT_FALSE(NameClashes(list, MaterialAt(list, 0)));
    // Not part of the list, like a material still being edited, so an equal name in the list is a
    // real clash.
    CMaterial probe;
    probe.Name = "material 4";
    EXPECT_TRUE(NameClashes(list, &probe));
    probe.Name = "Material 5";
    EXPECT_FALSE(NameClashes(list, &probe));
    EXPECT_EQ(NewMaterialName(4), "Material 4");
    EXPECT_EQ(ClashMessage("x"), "The name 'x' is already taken by another material.\r\nPlease enter a new name.");
}

TEST_F(MaterialRules, StoredMaterialReadsBackFromItsFile)
{
    CMaterial working;
    CTexLayer* pLayer = AddTexLayer(working, "", "");
    TexLayerValues lv = LayerValuesOf(*pLayer);
    lv.TexFile = "grass.jpg";
    lv.BumpFile = "grass_bm.png";
    // The fractions used in this test are exact in binary, so the values read back can be compared
    // with ==.
    lv.TexWeight = 0.75f;
    lv.Blend = 1;
    lv.LayerRes = 4;
    lv.MinRes = 0;
    lv.MaxRes = 0;
    lv.ColMod = true;
    lv.G = 0.5f;
    StoreLayerValues(lv, *pLayer);
    SplatValues sv = SplatValuesOf(working);
    // With "Auto" left on, the name set below would be stored empty, as the splat test shows.
    sv.AutoNormal = false;
    sv.Normal = "n.png";
    sv.Detail = "d.jpg";
    StoreSplatValues(sv, working);

    MaterialValues v;
    v.Name = "Sand";
    // Typed as a full path inside the climates folder, so the check has to shorten it before it is
    // stored.
    v.FileName = (Climates / "Sand.mat.xml").string();
    v.Bump = true;
    v.BumpStrength = 2.5f;
    v.Strata = true;
    v.StrataFile = "strata.png";
    v.StrataScale = 3.0f;
    v.StrataStrength = 0.25f;
    v.Specular = 0.125f;
    std::string stored;
    // Must come before StoreMaterial, as it fills in the stored name that is passed on there.
    ASSERT_EQ(CheckMaterialValues(v, Dir(), stored), "");
    CMaterial material;
    // Two sources meet here: layers and splat settings come from the working copy, name, bump,
    // strata and specular from the dialog's values.
    ASSERT_TRUE(StoreMaterial(v, stored, working, material));
    EXPECT_EQ(material.FileName, "Sand.mat.xml");
    // The material holds only the relative name by now, yet the file has to end up in the climates
    // folder, where it is read next.
    ASSERT_TRUE(material.SaveMaterialFile());
    // Resolutions of 0 are left out of the file.
    const std::string text = ReadFile(Climates / "Sand.mat.xml");
    EXPECT_EQ(text.find("MinRes"), std::string::npos);
    EXPECT_EQ(text.find("MaxRes"), std::string::npos);

    CMaterial back;
    ASSERT_TRUE(back.LoadMaterialFile((Climates / "Sand.mat.xml").string()));
    EXPECT_EQ(back.Name, "Sand");
    // Loaded by its full path, the material again keeps the relative name, so a load followed by a
    // save does not change it.
    EXPECT_EQ(back.FileName, "Sand.mat.xml");
    EXPECT_TRUE(back.BumpEnabled);
    EXPECT_EQ(back.BumpStrength, 2.5f);
    EXPECT_TRUE(back.StrataEnabled);
    EXPECT_EQ(back.StrataFileName, "strata.png");
    EXPECT_EQ(back.StrataVertScale.load(), 3.0f);
    EXPECT_EQ(back.StrataStrength, 0.25f);
    EXPECT_EQ(back.SpecStrength, 0.125f);
    EXPECT_FALSE(back.SplatAutoNormal);
    EXPECT_EQ(back.SplatNormalFile, "n.png");
    EXPECT_EQ(back.SplatDetailFile, "d.jpg");
    ASSERT_EQ(back.nLayers(), 1);
    CTexLayer* pBack = nullptr;
    ASSERT_TRUE(back.GetLayer(0, &pBack));
    EXPECT_EQ(pBack->TexFileName, "grass.jpg");
    EXPECT_EQ(pBack->BumpFileName, "grass_bm.png");
    EXPECT_TRUE(pBack->TexEnabled);
    EXPECT_EQ(pBack->TexWeight, 0.75f);
    EXPECT_EQ(pBack->BlendMode, 1);
    EXPECT_EQ(pBack->LayerRes, 4);
    // The file has no entry for it, so this is the value a loaded layer has when the entry is
    // absent. It equals the 0 that was stored, and nothing is lost by leaving it out.
    EXPECT_EQ(pBack->MinRes, 0);
    EXPECT_TRUE(pBack->ColModEnabled);
    EXPECT_EQ(pBack->ColModG, 0.5f);
}
} // namespace materials
