/*
 * Checks the record that describes a file format: the summary text built from it, comparison, and
 * deep copying when it is the data of a variable. Options are stored by dotted name with a type
 * and a value, and they take part in all three. The fixture registers the needed types before each
 * test body, because the record is also created through its type ID.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/ErrorRecorder.h"
#include "support/XmlTestTypes.h"
#include "vars/CFileConfig.h"
#include "vars/CVarList.h"

using m4tr::test::ErrorRecorder;

namespace
{
class CFileConfigTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m4tr::test::EnsureXmlTypes();
    }

    // Constructed with the fixture, so it is already recording when SetUp registers the types and
    // stays until the test ends.
    ErrorRecorder m_Errors;
};
} // namespace

TEST_F(CFileConfigTest, SummaryOfANewRecord)
{
    CFileConfig cfg;
    std::string text;
    ASSERT_TRUE(cfg.GetSummaryText(text));
    // With no name or extension set, the summary falls back to "Unknown format" and empty
    // brackets. Native load and save and mosaic support are what a new record claims by default.
    EXPECT_EQ(text, "Unknown format ()\r\n\r\nSupport: Native load and save\r\nMosaic: Yes");
}

TEST_F(CFileConfigTest, SummaryWithMarksPluginOptionsAndInfo)
{
    CFileConfig cfg;
    cfg.FullName = "Height field file";
    cfg.FileExt = "hff.tif";
    cfg.Default = true;
    cfg.IsActive = true;
    cfg.PluginName = "TestIO";
    // With just these two flags, the summary speaks of import and export instead of native
    // support, and mosaic turns to NO.
    cfg.Flags = FILECFG_LOAD | FILECFG_SAVE;
    cfg.InfoStr = "Some info";
    const int32_t level = 9;
    const std::string mode = "fast";
    ASSERT_TRUE(cfg.SetOptionValue("Level", VarID_int, &level));
    // The dot puts Mode into a group named Sub, which the summary prints as an indented level.
    // String values appear in quotes, numbers do not.
    ASSERT_TRUE(cfg.SetOptionValue("Sub.Mode", VarID_string, &mode));
    std::string text;
    ASSERT_TRUE(cfg.GetSummaryText(text));
    // The extension is printed in upper case although it was stored in lower case. Marks, plugin,
    // options and info appear here because they were set; the summary of a new record has none of
    // them.
    EXPECT_EQ(text, "Height field file (HFF.TIF)\r\n\r\n"
                    ">> Default for this map type\r\n>> Used in this project\r\n\r\n"
                    "Plugin: 'TestIO'\r\n"
                    "Support: Import and/or export only\r\nMosaic: NO"
                    "\r\n\r\nOptions: \r\n- Level: 9\r\n- Sub\r\n    - Mode: \"fast\""
                    "\r\n\r\nSome info");
}

TEST_F(CFileConfigTest, SameAsComparesExtensionIgnoringCaseAndOptions)
{
    CFileConfig a, b;
    a.FileExt = "TIF";
    b.FileExt = "tif";
    // The full name is no part of the comparison, so this difference must not matter.
    b.FullName = "other name";
    EXPECT_TRUE(a.IsSameAs(&b));
    const int32_t one = 1, two = 2;
    // An option that one side lacks makes the records differ, and so does the same option with the
    // values 1 and 2; only equal values restore equality.
    ASSERT_TRUE(a.SetOptionValue("x", VarID_int, &one));
    EXPECT_FALSE(a.IsSameAs(&b));
    ASSERT_TRUE(b.SetOptionValue("x", VarID_int, &two));
    EXPECT_FALSE(a.IsSameAs(&b));
    ASSERT_TRUE(b.SetOptionValue("x", VarID_int, &one));
    EXPECT_TRUE(a.IsSameAs(&b));
    b.FileExt = "png";
    EXPECT_FALSE(a.IsSameAs(&b));
    EXPECT_FALSE(a.IsSameAs(nullptr));
}

TEST_F(CFileConfigTest, CopyOfAVariableIsDeepAndKeepsTheMarks)
{
    CVar src;
    void* pData = nullptr;
    ASSERT_TRUE(src.CreateAndGetData(VarID_FileConfig, "fmt", &pData));
    // This refers to the data inside src, so changes made through it are what the later copy picks
    // up.
    auto& cfg = *static_cast<CFileConfig*>(pData);
    cfg.FileExt = "hff";
    cfg.IsActive = true;
    cfg.IsPluginFormat = true;
    cfg.PluginName = "TestIO";
    cfg.Flags = 0x15;
    const int32_t v = 3;
    ASSERT_TRUE(cfg.SetOptionValue("Depth", VarID_int, &v));

    CVar dst;
    ASSERT_TRUE(src.CopyTo(&dst));
    auto& copy = *static_cast<CFileConfig*>(dst.GetDataPtr());
    EXPECT_TRUE(copy.IsActive);
    EXPECT_EQ(copy.PluginName, "TestIO");
    EXPECT_EQ(copy.Flags, 0x15);
    int32_t read = 0;
    ASSERT_TRUE(copy.GetOptionValue("Depth", VarID_int, &read));
    EXPECT_EQ(read, 3);
    // Writing 4 into the copy and still reading 3 from the source shows that the two do not share
    // their options.
    const int32_t changed = 4;
    ASSERT_TRUE(copy.SetOptionValue("Depth", VarID_int, &changed));
    ASSERT_TRUE(cfg.GetOptionValue("Depth", VarID_int, &read));
    EXPECT_EQ(read, 3);
}
