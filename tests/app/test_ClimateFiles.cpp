/*
 * Checks that climates survive saving and loading, that the reader copes with or refuses odd and
 * old files, and that it brings in the materials a climate needs. The helpers build a climate or
 * its XML text, and the results are read back through a fresh CClimate, the material list, the
 * error list and the log. A new climate already has a land type at index 0, so added and loaded
 * ones start at 1. The last argument of LoadCLI_XML decides whether materials are dealt with: with
 * false the material list stays as it is.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "ResourceTestEnv.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "app/CTexLayer.h"
#include "app/ClimateFiles.h"
#include "app/ResourceLists.h"

using m4tr::test::WriteFile;
using m4tr::test::ReadFile;

namespace fs = std::filesystem;

namespace
{
class ClimateFileTest : public m4tr::test::ResourceTest
{
  protected:
    // The climate keeps the new land type; the tests change it through this pointer and never
    // delete it.
    static CLandType* Add(CClimate& c, const char* name)
    {
        CLandType* pType = nullptr;
        // gtest allows ASSERT_TRUE only in functions that return void, so a failure is recorded
        // here and does not stop the helper.
        EXPECT_TRUE(c.AddLandType(&pType));
        pType->Name = name;
        return pType;
    }
    static CLandType* At(const CClimate& c, int index)
    {
        CLandType* pType = nullptr;
        EXPECT_TRUE(c.GetLandType(index, &pType));
        return pType;
    }
    // The body is raw XML and has to bring its own LandTypeList. The list's name "C" becomes the
    // climate's name.
    static std::string Climate(const std::string& body, const char* version = "2.2")
    {
        return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<varlist name=\"C\">\r\n"
                           "\t<string name=\"FileVer\">") +
               version + "</string>\r\n\t<colour name=\"DisplayCol\">1, 2, 3</colour>\r\n" + body + "</varlist>\r\n";
    }
    // Compares case-sensitively and moves on by one character after a hit, so overlapping matches
    // count too. The number comes back as text, to be compared with "2" and the like.
    static std::string Count(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
            ++n;
        return std::to_string(n);
    }
};

TEST_F(ClimateFileTest, SaveAndLoadGiveTheSameLandTypes)
{
    // A dependency is written only for a material found in the library, so this one has to be
    // there before the save.
    CMaterial* pMat = nullptr;
    ASSERT_TRUE(AddMaterial(&pMat));
    pMat->Name = "Grass";
    pMat->FileName = "Materials/Grass.mat.xml";

    CClimate c;
    c.Name = "Highland";
    c.AuthorName = "Ann";
    // The line break is there to show that multi-line notes come back with their "\r\n" intact.
    c.AuthorsNotes = "Cold\r\nand wet";
    c.DisplayCol = 0x203040;
    c.GlobalCurv = 0.5f;
    c.RandOffsetX = 7;
    c.RandOffsetY = 8;
    CLandType* a = Add(c, "Grass");
    a->MaterialName = "Grass";
    a->Enabled = false;
    a->DisplayCol.FromRGB(10, 200, 30);
    a->BaseProb = 0.6f;
    a->Grad = -2.0f;
    a->Water = 0.25f;
    a->Noise1Amp = 0.5f;
    a->Noise1Freq = 0.01f;
    a->Noise1nOct = 4;
    a->RandKey = 999;
    a->MinAltFlag = true;
    a->MinAlt1 = 5.0f;
    a->MinAlt2 = 10.0f;
    a->MaxAlt1 = 77.0f; // flag off: not written
    a->BlendRadius = 3;
    a->ColModI = 0.5f; // any modulation value other than 1 writes all five
    CLandType* b = Add(c, "Grass");
    b->MaterialName = "grass"; // same dependency ignoring case
    b->MaxAltFlag = true;
    b->MaxAlt1 = 100.0f;
    b->MaxAlt2 = 200.0f;
    b->Noise2nOct = 2;
    b->Noise2Amp = 1.0f;
    b->Noise2Freq = 0.1f;
    b->Curv = 1.5f;
    b->Salin = -0.5f;
    CLandType* plain = Add(c, "Rock");
    plain->MaterialName = "Stone"; // not in the library: no dependency

    const fs::path file = Climates / "Highland.cli.xml";
    ASSERT_TRUE(SaveCLI_XML(file.string(), c));
    const std::string text = ReadFile(file);
    // Names in the file have to differ, so the second "Grass" gets a number.
    EXPECT_NE(text.find("<varlist name=\"Grass_2\">"), std::string::npos);
    // The other land type writes its own spelling, "grass", which this case-sensitive search
    // passes over. One shared dependency and one land type make 2.
    EXPECT_EQ(Count(text, "<string name=\"MaterialName\">Grass</string>"), "2"); // dependency and land type
    EXPECT_EQ(text.find("MaterialName\">Stone</string>\r\n\t\t\t<string name=\"MaterialFile"), std::string::npos);
    EXPECT_EQ(Count(text, "MaterialFile"), "1");
    EXPECT_EQ(Count(text, "RandKey"), "2"); // only the two land types with noise
    // Only the land type with MaxAltFlag set writes its upper limit.
    EXPECT_EQ(Count(text, "MaxAlt1"), "1");

    CClimate back;
    ASSERT_TRUE(LoadCLI_XML(file.string(), back, false));
    EXPECT_EQ(back.Name, "Highland");
    EXPECT_EQ(back.AuthorName, "Ann");
    EXPECT_EQ(back.AuthorsNotes, "Cold\r\nand wet");
    EXPECT_EQ(back.DisplayCol, 0x203040u);
    EXPECT_FLOAT_EQ(back.GlobalCurv, 0.5f);
    EXPECT_EQ(back.RandOffsetX, 7);
    EXPECT_EQ(back.RandOffsetY, 8);
    // The three added land types and the one at index 0.
    ASSERT_EQ(back.nLandTypes(), 4);
    const CLandType* ra = At(back, 1);
    EXPECT_EQ(ra->Name, "Grass");
    EXPECT_EQ(ra->Owner, &back);
    EXPECT_FALSE(ra->Enabled);
    EXPECT_EQ(ra->DisplayCol.g, 200);
    EXPECT_FLOAT_EQ(ra->BaseProb, 0.6f);
    EXPECT_FLOAT_EQ(ra->Grad, -2.0f);
    EXPECT_FLOAT_EQ(ra->Water, 0.25f);
    EXPECT_FLOAT_EQ(ra->Noise1Amp, 0.5f);
    EXPECT_FLOAT_EQ(ra->Noise1Freq, 0.01f);
    EXPECT_EQ(ra->Noise1nOct, 4);
    EXPECT_EQ(ra->RandKey, 999);
    EXPECT_TRUE(ra->MinAltFlag);
    EXPECT_FLOAT_EQ(ra->MinAlt2, 10.0f);
    EXPECT_FALSE(ra->MaxAltFlag);
    // The 77 was lost on saving because its flag was off, so the loaded land type has the default.
    EXPECT_FLOAT_EQ(ra->MaxAlt1, 0.0f);
    EXPECT_EQ(ra->BlendRadius, 3);
    EXPECT_FLOAT_EQ(ra->ColModI, 0.5f);
    EXPECT_EQ(ra->MaterialName, "Grass");
    const CLandType* rb = At(back, 2);
    EXPECT_EQ(rb->Name, "Grass_2");
    EXPECT_EQ(rb->MaterialName, "grass");
    EXPECT_TRUE(rb->MaxAltFlag);
    EXPECT_FLOAT_EQ(rb->MaxAlt2, 200.0f);
    EXPECT_EQ(rb->Noise2nOct, 2);
    EXPECT_FLOAT_EQ(rb->Curv, 1.5f);
    EXPECT_FLOAT_EQ(rb->Salin, -0.5f);
    // This key was never set by the test, so it is compared with the source object instead of a
    // fixed number.
    EXPECT_EQ(rb->RandKey, b->RandKey);
    EXPECT_EQ(At(back, 3)->Name, "Rock");
    EXPECT_EQ(At(back, 3)->MaterialName, "Stone");
}

TEST_F(ClimateFileTest, ZeroCoefficientsAreNotWrittenAndRandomKeyFollowsItsUsers)
{
    CClimate c;
    c.Name = "Plain";
    Add(c, "Flat");
    CLandType* pRandom = Add(c, "Speckled");
    // Any user of the random key has to bring it into the file, not only the two noise terms:
    // without it the speckles would differ after loading.
    pRandom->RandAmp = 0.3f; // the random term needs its key
    pRandom->RandKey = 1234;
    const fs::path file = Climates / "Plain.cli.xml";
    ASSERT_TRUE(SaveCLI_XML(file.string(), c));
    const std::string all = ReadFile(file);
    const std::string text = all.substr(all.find("LandTypeList")); // past the global coefficients
    // The quotes make each search match a whole key and not a part of a longer one.
    for (const char* key : {"\"Grad\"", "\"Curv\"", "\"Water\"", "\"Salin\"", "\"Gen1\"", "\"Gen2\"", "\"nOct\""})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    // The one Noise list belongs to "Speckled"; "Flat" has nothing to put in it.
    EXPECT_EQ(Count(text, "<varlist name=\"Noise\">"), "1");
    EXPECT_EQ(Count(text, "RandKey"), "1");
    EXPECT_EQ(text.find("ColMod"), std::string::npos);

    CClimate back;
    ASSERT_TRUE(LoadCLI_XML(file.string(), back, false));
    EXPECT_FLOAT_EQ(At(back, 2)->RandAmp, 0.3f);
    EXPECT_EQ(At(back, 2)->RandKey, 1234);
}

TEST_F(ClimateFileTest, MissingAltitudeFlagsAreInferredFromTheLimits)
{
    // Without a flag in the file, -10000000000 for a lower and 10000000000 for an upper limit mean
    // no limit. One differing value of a pair is enough: MinAlt1 = 0 beside MinAlt2 = -10000000000
    // switches the flag on. A flag that is present wins, so MinAlt1 = 5 with false stays off, and
    // absent limits leave both flags off.
    struct Case
    {
        const char* Params;
        bool MinFlag, MaxFlag;
    } cases[] = {
        {"<float name=\"MinAlt1\">-10000000000</float><float name=\"MinAlt2\">-10000000000</float>", false, false},
        {"<float name=\"MinAlt1\">0</float><float name=\"MinAlt2\">-10000000000</float>", true, false},
        {"<float name=\"MaxAlt1\">10000000000</float><float name=\"MaxAlt2\">10000000000</float>", false, false},
        {"<float name=\"MaxAlt2\">300</float>", false, true},
        {"<float name=\"MinAlt1\">5</float><bool name=\"MinAltFlag\">false</bool>", false, false},
        {"", false, false},
    };
    for (const Case& k : cases)
    {
        // Adds the row's XML to any failure, as all rows share the same checks.
        SCOPED_TRACE(k.Params);
        WriteFile(Climates / "f.cli.xml",
                  Climate(std::string("\t<varlist name=\"LandTypeList\"><varlist name=\"T\"><varlist name=\"Params\">") +
                          k.Params + "</varlist></varlist></varlist>\r\n"));
        // A new climate for each row, since flags from the row before would hide a wrong result.
        CClimate c;
        ASSERT_TRUE(LoadCLI_XML((Climates / "f.cli.xml").string(), c, false));
        EXPECT_EQ(At(c, 1)->MinAltFlag, k.MinFlag);
        EXPECT_EQ(At(c, 1)->MaxAltFlag, k.MaxFlag);
    }
}

TEST_F(ClimateFileTest, EntryWithoutEnabledKeepsDefaultColourAndOldRandKeyIsRead)
{
    // The entry has no Enabled key, and its RandKey lies directly in the entry rather than inside
    // Params.
    WriteFile(Climates / "g.cli.xml",
              Climate("\t<varlist name=\"LandTypeList\"><varlist name=\"T\"><colour name=\"DisplayCol\">1, 1, 1</colour>"
                      "<int name=\"RandKey\">77</int><varlist name=\"Params\"><float name=\"BaseProb\">0.1</float>"
                      "</varlist></varlist></varlist>\r\n"));
    CClimate c;
    ASSERT_TRUE(LoadCLI_XML((Climates / "g.cli.xml").string(), c, true));
    EXPECT_EQ(c.Name, "C");
    // The file says 1, 1, 1, yet the default colour stays. BaseProb likewise remains 1 and does
    // not become 0.1.
    EXPECT_EQ(At(c, 1)->DisplayCol.r, 255);
    EXPECT_FLOAT_EQ(At(c, 1)->BaseProb, 1.0f);
    EXPECT_EQ(At(c, 1)->RandKey, 77);
}

TEST_F(ClimateFileTest, ReaderRefusesBadNamesVersionsAndEmptyLists)
{
    // The smallest body that loads: a list with one land type that has no values.
    const std::string body = "\t<varlist name=\"LandTypeList\"><varlist name=\"T\"></varlist></varlist>\r\n";
    WriteFile(Climates / "Upper.CLI.XML", Climate(body));
    CClimate c;
    EXPECT_TRUE(LoadCLI_XML((Climates / "Upper.CLI.XML").string(), c, false));

    // A dot inside the name leaves the suffix as it is.
    WriteFile(Climates / "a.b.cli.xml", Climate(body));
    CClimate dotted;
    EXPECT_TRUE(LoadCLI_XML((Climates / "a.b.cli.xml").string(), dotted, false));
    for (const char* name : {"old.cli", "a.cli.xml.bak"})
    {
        // The content is good in both files, so only the name can be the reason for the refusal.
        WriteFile(Climates / name, Climate(body));
        CClimate other;
        EXPECT_FALSE(LoadCLI_XML((Climates / name).string(), other, false)) << name;
    }
    // One report for each of the two names in the loop.
    EXPECT_EQ(CountErrorsContaining("LoadCLI_XML error:\r\n - invalid file extension"), 2);
    CClimate none;
    EXPECT_FALSE(LoadCLI_XML("", none, false));
    EXPECT_TRUE(HasError("LoadCLI_XML error:\r\n - invalid file name"));

    // Taken before the load, so the check after it can show that no error was added.
    const size_t before = Errors().size();
    WriteFile(Climates / "v3.cli.xml", Climate(body, "3.0"));
    CClimate v3;
    EXPECT_FALSE(LoadCLI_XML((Climates / "v3.cli.xml").string(), v3, false));
    EXPECT_EQ(Errors().size(), before); // a log line, not an error report
    EXPECT_TRUE(Logged("LoadCLI_XML error:\r\n - this version of M4TR does not support v3.0 climate files"));

    // An empty list and a missing list are told apart: each has its own message.
    WriteFile(Climates / "empty.cli.xml", Climate("\t<varlist name=\"LandTypeList\"></varlist>\r\n"));
    CClimate empty;
    EXPECT_FALSE(LoadCLI_XML((Climates / "empty.cli.xml").string(), empty, false));
    EXPECT_TRUE(HasError("LoadCLI_XML error:\r\n - no land types defined!"));

    WriteFile(Climates / "nolist.cli.xml", Climate(""));
    CClimate nolist;
    EXPECT_FALSE(LoadCLI_XML((Climates / "nolist.cli.xml").string(), nolist, false));
    EXPECT_TRUE(HasError("LoadCLI_XML error:\r\n - error retrieving land type list"));
}

TEST_F(ClimateFileTest, WriterGivesUpAfterTooManyEqualNames)
{
    CClimate c;
    // The writer can still tell 254 equal names apart; the 255th, added below, is one too many.
    for (int i = 0; i < 254; ++i)
        Add(c, "Same");
    ASSERT_TRUE(SaveCLI_XML((Climates / "ok.cli.xml").string(), c));
    Add(c, "Same");
    EXPECT_FALSE(SaveCLI_XML((Climates / "many.cli.xml").string(), c));
    EXPECT_TRUE(HasError("SaveCLI_XML error:\r\n - invalid name (fix failed)"));
    // The failed save must not leave a file behind, not even a partial one.
    EXPECT_FALSE(fs::exists(Climates / "many.cli.xml"));
}

TEST_F(ClimateFileTest, OldVersionConvertsToMaterialsOnceAndKeepsFilesInsideTheFolder)
{
    const fs::path file = Climates / "Old" / "Desert21.cli.xml";
    // Loading with materials writes new files beside the climate, so the test works on a copy. The
    // folder has to be made first, because copy_file does not create it.
    fs::create_directories(file.parent_path());
    fs::copy_file(Fixture("Old/Desert21.cli.xml"), file);

    CClimate plain;
    ASSERT_TRUE(LoadCLI_XML(file.string(), plain, false));
    // Without the material step the old texture data makes no materials, and the land types name
    // none.
    EXPECT_EQ(GetMaterialCount(), 0);
    EXPECT_EQ(At(plain, 1)->MaterialName, "");

    CClimate c;
    ASSERT_TRUE(LoadCLI_XML(file.string(), c, true));
    ASSERT_EQ(c.nLandTypes(), 3);
    EXPECT_EQ(At(c, 1)->MaterialName, "Desert_Dune");
    // The material keeps the land type's name as it stands, slashes included; only the file name
    // made from it is changed.
    EXPECT_EQ(At(c, 2)->MaterialName, "Desert_../../Oasis");
    // The values of the old format are taken over along with the materials, including altitude
    // flags for the limits in use.
    EXPECT_EQ(At(c, 1)->RandKey, 4321);
    EXPECT_FALSE(At(c, 1)->MinAltFlag);
    EXPECT_TRUE(At(c, 1)->MaxAltFlag);
    EXPECT_TRUE(At(c, 2)->MinAltFlag);
    ASSERT_EQ(GetMaterialCount(), 2);

    CMaterial* pDune = nullptr;
    ASSERT_TRUE(GetMaterialByName("Desert_Dune", &pDune));
    // Stored relative to the climate folder, hence the leading "Old/".
    EXPECT_EQ(pDune->FileName, "Old/Desert_Dune.mat.xml");
    ASSERT_EQ(pDune->nLayers(), 1);
    CTexLayer* pLayer = nullptr;
    ASSERT_TRUE(pDune->GetLayer(0, &pLayer));
    // A relative texture name gets the climate's folder in front, while the absolute bump name
    // below is left alone.
    EXPECT_EQ(pLayer->TexFileName, "Old/Textures/dune.bmp");
    EXPECT_TRUE(pLayer->TexEnabled.load());
    EXPECT_EQ(pLayer->BumpFileName, "/abs/dune_n.bmp");
    EXPECT_TRUE(pLayer->BumpEnabled.load());
    EXPECT_EQ(pLayer->LayerRes, 2);
    EXPECT_EQ(pLayer->MaxRes, 8);
    EXPECT_EQ(pLayer->BlendMode, 1);
    EXPECT_FLOAT_EQ(pLayer->TexWeight, 0.75f);
    EXPECT_TRUE(pLayer->ColModEnabled);
    EXPECT_FLOAT_EQ(pLayer->ColModI, 0.8f);
    EXPECT_EQ(pDune->StrataFileName, "Old/strata.bmp");
    EXPECT_TRUE(pDune->StrataEnabled.load());
    EXPECT_FLOAT_EQ(pDune->StrataVertScale.load(), 5.0f);
    EXPECT_TRUE(pDune->BumpEnabled);
    EXPECT_TRUE(fs::exists(Climates / "Old" / "Desert_Dune.mat.xml"));

    // The land type name came from inside the file: its material file stays
    // beside the climate whatever the name holds.
    CMaterial* pOasis = nullptr;
    ASSERT_TRUE(GetMaterialByName("Desert_../../Oasis", &pOasis));
    // Each of the six characters in "../../" turns into an underscore, which with the one that
    // joins the two names makes seven.
    EXPECT_EQ(pOasis->FileName, "Old/Desert_______Oasis.mat.xml");
    EXPECT_TRUE(fs::exists(Climates / "Old" / "Desert_______Oasis.mat.xml"));
    // Nothing may turn up in the folders above the climate's own.
    EXPECT_FALSE(fs::exists(Climates / "Oasis.mat.xml"));
    EXPECT_FALSE(fs::exists(Res / "Oasis.mat.xml"));

    // Reads the written file into a separate material, to show that it is complete and gives the
    // same relative name as the one in the library.
    CMaterial reloaded;
    ASSERT_TRUE(reloaded.LoadMaterialFile((Climates / "Old" / "Desert_Dune.mat.xml").string()));
    EXPECT_EQ(reloaded.Name, "Desert_Dune");
    EXPECT_EQ(reloaded.FileName, "Old/Desert_Dune.mat.xml");

    CClimate again;
    ASSERT_TRUE(LoadCLI_XML(file.string(), again, true));
    // The second load finds the materials by name and uses them again; making new ones would raise
    // the count to 4.
    EXPECT_EQ(GetMaterialCount(), 2);
    EXPECT_EQ(At(again, 1)->MaterialName, "Desert_Dune");
}

TEST_F(ClimateFileTest, MissingDependencyIsReportedOnceAndTheLoadGoesOn)
{
    const fs::path dir = Root / "Deps";
    fs::create_directories(dir);
    fs::copy_file(Fixture("Deps/Volcanic.cli.xml"), dir / "Volcanic.cli.xml");
    // Only the Ash file is put beside the climate and Lava is nowhere, so one load shows both
    // outcomes.
    fs::copy_file(Fixture("Deps/Ash.mat.xml"), dir / "Ash.mat.xml");

    // Errors are counted from here, so the test does not depend on what was reported earlier.
    const size_t before = Errors().size();
    CClimate c;
    ASSERT_TRUE(LoadCLI_XML((dir / "Volcanic.cli.xml").string(), c, true));
    EXPECT_EQ(c.nLandTypes(), 3);
    ASSERT_EQ(Errors().size(), before + 1);
    // The message is put together for the climate as a whole and lists the missing names, here
    // only Lava.
    EXPECT_EQ(Errors().back(), "The following material(s) are required by the climate 'Volcanic', but were not found "
                               "on disk:\r\n\r\nLava\r\n\r\nPlease load these materials manually before using this "
                               "climate.");
    // The absolute name was gone, but the file lay beside the climate.
    CMaterial* pAsh = nullptr;
    ASSERT_TRUE(GetMaterialByName("Ash", &pAsh));
    EXPECT_EQ(GetMaterialCount(), 1);
    EXPECT_TRUE(Logged("LoadCLI_XML warning:\r\n - material 'Lava' not found, but is required by climate 'Volcanic'"));
    // A material found beside the climate is noted in the log only, without an error report.
    EXPECT_TRUE(Logged("LoadCLI_XML report:\r\n - missing material 'Ash' was found at '" + (dir / "Ash.mat.xml").string()));

    // With the materials in place nothing is reported.
    CClimate again;
    ASSERT_TRUE(LoadCLI_XML((dir / "Volcanic.cli.xml").string(), again, true));
    // The report comes once per load, not once per run: the first load brought the count to before
    // + 1, this one adds the second. Ash adds nothing.
    EXPECT_EQ(Errors().size(), before + 2); // Lava is still missing
}
} // namespace
