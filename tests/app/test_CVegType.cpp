/*
 * Checks that vegetation files are read into a CVegType, that a copy replaces the target's
 * parameters, and that CMaskRange turns a value into a weight. Two small builders put the XML text
 * together, the tests write it below the fixture's folders, load it, and compare the fields or the
 * reported error text. The failing files differ from a good one in a single point, so the message
 * shows which check stopped the load. The weight test at the end needs no files and runs through a
 * table.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "ResourceTestEnv.h"
#include "app/CVegType.h"
#include "vars/CVarList.h"

using m4tr::test::WriteFile;

namespace fs = std::filesystem;

namespace
{
// A range list with the seven keys, all but the ones from `from` on.
std::string Range(const char* name, int keep = 7)
{
    // The order counts, because the list is cut from the end: keep = 6 drops only MaxBevel, keep =
    // 2 leaves Weighting and MinFlag.
    const char* values[] = {"<float name=\"Weighting\">0.5</float>", "<bool name=\"MinFlag\">true</bool>",
                            "<float name=\"Min\">10</float>",        "<float name=\"MinBevel\">2</float>",
                            "<bool name=\"MaxFlag\">true</bool>",    "<float name=\"Max\">90</float>",
                            "<float name=\"MaxBevel\">5</float>"};
    std::string s = std::string("\t<varlist name=\"") + name + "\">";
    // keep must lie between 0 and 7, the number of entries above.
    for (int i = 0; i < keep; ++i)
        s += values[i];
    return s + "</varlist>\r\n";
}

// The body is inserted as raw XML after the required keys, so an empty body still gives a file
// that loads.
std::string VegFile(const std::string& body, const char* version = "1.0")
{
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<varlist name=\"Veg\">\r\n"
                       "\t<string name=\"FileVer\">") +
           version +
           "</string>\r\n\t<string name=\"TypeName\">Oaks</string>\r\n"
           "\t<string name=\"Species\">Quercus</string>\r\n" +
           body + "</varlist>\r\n";
}

class VegTypeTest : public m4tr::test::ResourceTest
{
};

TEST_F(VegTypeTest, LoadsRangesAndLandTypeParameters)
{
    const fs::path file = Res / "Vegetation" / "Sub" / "Oaks.veg.xml";
    // The entry inside LandTypeParams has no name, which is why it is fetched by index further
    // down.
    WriteFile(file, VegFile(Range("AltRange") +
                            "\t<varlist name=\"LandTypeParams\"><varlist><string name=\"CliName\">Temperate</string>"
                            "<string name=\"TypeName\">Forest</string><uint name=\"Flags\">3</uint>"
                            "<float name=\"Param\">0.5</float></varlist></varlist>\r\n"));
    CVegType v;
    ASSERT_TRUE(v.LoadVegetationFile(file.string()));
    EXPECT_EQ(v.TypeName, "Oaks");
    EXPECT_EQ(v.Species, "Quercus");
    EXPECT_EQ(v.FileName, "Sub/Oaks.veg.xml"); // inside the vegetation folder: relative
    EXPECT_FLOAT_EQ(v.AltRange.Weighting, 0.5f);
    EXPECT_TRUE(v.AltRange.MinFlag);
    EXPECT_FLOAT_EQ(v.AltRange.Min, 10.0f);
    EXPECT_FLOAT_EQ(v.AltRange.MinBevel, 2.0f);
    EXPECT_TRUE(v.AltRange.MaxFlag);
    EXPECT_FLOAT_EQ(v.AltRange.Max, 90.0f);
    EXPECT_FLOAT_EQ(v.AltRange.MaxBevel, 5.0f);
    // No "GradRange": the range stays off.
    EXPECT_FALSE(v.GradRange.MinFlag);
    EXPECT_FALSE(v.GradRange.MaxFlag);
    // With both flags off, a weighting of 1 is harmless: there is no limit to apply.
    EXPECT_FLOAT_EQ(v.GradRange.Weighting, 1.0f);
    ASSERT_EQ(v.GetLandTypeParams()->nItems(), 1);
    std::string type;
    CVar* pEntry = nullptr;
    ASSERT_TRUE(v.GetLandTypeParams()->GetItemI(0, &pEntry));
    ASSERT_TRUE(pEntry->GetList()->GetItemValueA("TypeName", VarID_string, &type));
    EXPECT_EQ(type, "Forest");

    // Outside the resource folder the name is kept in full. The upper-case ending also shows that
    // the extension is compared without regard to case.
    const fs::path outside = Root / "Veg" / "Oaks.VEG.XML";
    WriteFile(outside, VegFile(""));
    CVegType u;
    ASSERT_TRUE(u.LoadVegetationFile(outside.string()));
    EXPECT_EQ(u.FileName, outside.string());
}

TEST_F(VegTypeTest, RangeWithoutMaxBevelFailsAfterReadingTheKeysBeforeIt)
{
    const fs::path file = Res / "Vegetation" / "Bad.veg.xml";
    WriteFile(file, VegFile(Range("AltRange", 6)));
    CVegType v;
    EXPECT_FALSE(v.LoadVegetationFile(file.string()));
    EXPECT_TRUE(HasError("CVegType::LoadVegetationFile error:\r\n - cannot load alt range"));
    // Keys are stored as they are read and a failure does not undo them: Max already holds 90 from
    // the file, while MaxBevel, the missing seventh key, is still 0.
    EXPECT_TRUE(v.AltRange.MinFlag);
    EXPECT_FLOAT_EQ(v.AltRange.Max, 90.0f);
    EXPECT_FLOAT_EQ(v.AltRange.MaxBevel, 0.0f);

    // Each range names itself.
    WriteFile(file, VegFile(Range("SalinRange", 2)));
    // A fresh object, so nothing from the failed load above can play a part.
    CVegType w;
    EXPECT_FALSE(w.LoadVegetationFile(file.string()));
    EXPECT_TRUE(HasError("CVegType::LoadVegetationFile error:\r\n - cannot load salin range"));
}

TEST_F(VegTypeTest, RangeKeysMustHaveTheirTypes)
{
    CMaskRange range;
    // A value that differs from the default of 1, so that a reset by the null call would show.
    range.Weighting = 0.2f;
    EXPECT_FALSE(range.LoadVar(nullptr));
    EXPECT_FLOAT_EQ(range.Weighting, 0.2f); // untouched
    CVarList list;
    const float one = 1.0f;
    const int notFloat = 3;
    ASSERT_TRUE(list.SetItemValueA("Weighting", VarID_float, &one));
    // An int where a bool is expected. Weighting comes first and is taken over as 1, then the load
    // stops and MinFlag stays false.
    ASSERT_TRUE(list.SetItemValueA("MinFlag", VarID_int, &notFloat));
    EXPECT_FALSE(range.LoadVar(&list));
    EXPECT_FLOAT_EQ(range.Weighting, 1.0f);
    EXPECT_FALSE(range.MinFlag);
}

TEST_F(VegTypeTest, ReaderChecksNameExtensionVersionAndRequiredKeys)
{
    CVegType v;
    EXPECT_FALSE(v.LoadVegetationFile(""));
    EXPECT_TRUE(HasError("CVegType::LoadVegetationFile error:\r\n - invalid file name"));
    // The content is good and only the ending is short of ".xml", so the name alone is the reason
    // for the refusal.
    WriteFile(Res / "Vegetation" / "a.veg", VegFile(""));
    EXPECT_FALSE(v.LoadVegetationFile((Res / "Vegetation" / "a.veg").string()));
    EXPECT_TRUE(HasError("CVegType::LoadVegetationFile error:\r\n - invalid file extension"));
    WriteFile(Res / "Vegetation" / "v2.veg.xml", VegFile("", "2.0"));
    EXPECT_FALSE(v.LoadVegetationFile((Res / "Vegetation" / "v2.veg.xml").string()));
    EXPECT_TRUE(
        HasError("CVegType::LoadVegetationFile error:\r\n - this version of M4TR does not support v2.0 vegetation files"));
    // TypeName is present, so the reader gets past it and fails at the missing Species.
    WriteFile(Res / "Vegetation" / "nospecies.veg.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<varlist name=\"Veg\">\r\n"
              "\t<string name=\"FileVer\">1.0</string>\r\n\t<string name=\"TypeName\">X</string>\r\n</varlist>\r\n");
    EXPECT_FALSE(v.LoadVegetationFile((Res / "Vegetation" / "nospecies.veg.xml").string()));
    EXPECT_TRUE(HasError("CVegType::LoadVegetationFile error:\r\n - cannot get species"));
}

TEST_F(VegTypeTest, CopyReplacesTheTargetsLandTypeParameters)
{
    CVegType src, dst;
    src.TypeName = "Pines";
    src.AltRange.Max = 5.0f;
    const float p = 2.0f;
    ASSERT_TRUE(src.GetLandTypeParams()->SetItemValueA("A.Param", VarID_float, &p));
    // The target starts with two entries and the source has one. Merging would leave three;
    // replacing leaves the single "A".
    ASSERT_TRUE(dst.GetLandTypeParams()->SetItemValueA("B.Param", VarID_float, &p));
    ASSERT_TRUE(dst.GetLandTypeParams()->SetItemValueA("C.Param", VarID_float, &p));
    ASSERT_TRUE(src.CopyTo(&dst));
    EXPECT_EQ(dst.TypeName, "Pines");
    EXPECT_FLOAT_EQ(dst.AltRange.Max, 5.0f);
    ASSERT_EQ(dst.GetLandTypeParams()->nItems(), 1);
    EXPECT_TRUE(dst.GetLandTypeParams()->ItemExistsA("A.Param"));
    EXPECT_FALSE(src.CopyTo(nullptr));
    EXPECT_TRUE(HasError("CVegType::CopyTo error:\r\n - invalid handle"));
}
} // namespace

TEST(CMaskRange, CalcWeightRampsWithinTheLimitsAndTheLowerRampReplacesTheUpper)
{
    const auto range = [](bool minFlag, float min, float minBevel, bool maxFlag, float max, float maxBevel,
                          float weighting) {
        CMaskRange r;
        r.MinFlag = minFlag;
        r.Min = min;
        r.MinBevel = minBevel;
        r.MaxFlag = maxFlag;
        r.Max = max;
        r.MaxBevel = maxBevel;
        r.Weighting = weighting;
        return r;
    };
    // The ramp runs from 100 to 150, so 125 gives (125 - 100) / 50 = 0.5.
    const CMaskRange lower = range(true, 100.0f, 50.0f, false, 0.0f, 0.0f, 1.0f);
    // The weighting limits how much the range can take away: outside the limits a weighting of 1
    // gives 0, 0.5 gives 0.5 and 0 gives 1.
    const CMaskRange lowerHalf = range(true, 100.0f, 50.0f, false, 0.0f, 0.0f, 0.5f);
    // Both ramps over the whole of 0 .. 100: at 80 the lower ramp says 0.8,
    // the upper one 0.2; the lower one holds.
    const CMaskRange both = range(true, 0.0f, 100.0f, true, 100.0f, 100.0f, 1.0f);
    // Without a bevel the limit is a step, and Max itself still counts as inside: 10 gives 1, 10.5
    // gives 0.
    const CMaskRange upper = range(false, 0.0f, 0.0f, true, 10.0f, 0.0f, 1.0f);
    const CMaskRange unweighted = range(true, 100.0f, 50.0f, true, 200.0f, 10.0f, 0.0f);
    struct Case
    {
        const char* What;
        // A reference is enough here: the unnamed range in the first row is bound by brace
        // initialisation and so lives as long as the table.
        const CMaskRange& Range;
        float X;
        float Weight;
    } const cases[] = {
        {"a new range weighs 1", CMaskRange(), -1e6f, 1.0f},
        {"half way up the lower ramp", lower, 125.0f, 0.5f},
        {"at Min", lower, 100.0f, 0.0f},
        {"below Min", lower, 99.0f, 0.0f},
        {"above the ramp", lower, 1000.0f, 1.0f},
        {"below Min, weighting 0.5", lowerHalf, 99.0f, 0.5f},
        {"both ramps: the lower replaces a smaller upper", both, 80.0f, 0.8f},
        {"both ramps: the lower replaces a larger upper", both, 30.0f, 0.3f},
        {"above Max without a bevel", upper, 10.5f, 0.0f},
        {"at Max without a bevel", upper, 10.0f, 1.0f},
        {"weighting 0 ignores the limits", unweighted, 5000.0f, 1.0f},
    };
    // The row's text is added to a failure, as the line number is the same for every row.
    for (const Case& c : cases)
        EXPECT_NEAR(c.Range.CalcWeight(c.X), c.Weight, 1e-6f) << c.What;
}
