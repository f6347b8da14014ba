/*
 * Checks how a map name, a type code or a file extension is resolved to a format record. The lists
 * live in the shared settings tree under "Formats", split into project maps and generic map types.
 * Tests build them with AddFormat, run the lookups and compare the names of the records found.
 * Since the tree outlives a single test, the fixture empties it before and after each one.
 * Failures are checked through the messages that the error recorder has caught as well as through
 * the results.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapsRegister.h"
#include "maps/ProjectMapList.h"
#include "support/ErrorRecorder.h"
#include "support/XmlTestTypes.h"
#include "vars/CFileConfig.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using m4tr::test::ErrorRecorder;

namespace
{
constexpr int kIsSaved = 2;

class FormatLists : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m4tr::test::EnsureXmlTypes();
        // A static local runs the registration once per process, although SetUp runs for each
        // test; the stored result is asserted every time.
        static const bool registered = MAPS_RegisterTypes();
        ASSERT_TRUE(registered);
        Clear();
    }
    void TearDown() override
    {
        Clear();
    }
    static void Clear()
    {
        SettingsTree().DeleteItemA("Formats");
        SettingsTree().DeleteItemA("Qelmite");
    }

    // Appends a format record to the list at path (inside "Formats").
    static CFileConfig& AddFormat(const std::string& path, const char* name, const char* ext, int flags)
    {
        // The list is created on first use and records are added in call order, which the tests
        // rely on when the first match wins. The reference returned points at the record held by
        // the tree, so a test can change Default or watch IsActive through it until Clear deletes
        // the list.
        CVar* pList = nullptr;
        EXPECT_TRUE(SettingsTree().GetOrCreateEx(VarID_varlist, ("Formats." + path).c_str(), &pList));
        void* pData = nullptr;
        EXPECT_TRUE(pList->GetList()->CreateData(VarID_FileConfig, name, &pData));
        auto& cfg = *static_cast<CFileConfig*>(pData);
        cfg.FileExt = ext;
        cfg.Flags = flags;
        return cfg;
    }
    static CMapWrap& AddProjectMap(const char* name)
    {
        CMapWrap* pMap = nullptr;
        EXPECT_TRUE(GetOrCreateMap(name, &pMap));
        return *pMap;
    }

    ErrorRecorder m_Errors;
};

// Turns a null result into "(null)", so a lookup that finds nothing fails as a plain string
// mismatch instead of crashing the test, and can be an expected value in a table.
std::string NameOf(const CVar* pVar)
{
    return pVar ? pVar->GetName() : std::string("(null)");
}
} // namespace

TEST_F(FormatLists, ProjectMapListComesFirstThenTheMapTypeList)
{
    AddFormat("Project maps.Heightfield", "own", "hff", FILECFG_ALL);
    AddFormat("Generic maps.HF", "generic", "tif", FILECFG_ALL);
    AddFormat("Generic maps.WM", "water", "wm", FILECFG_ALL);

    CVar* pVar = nullptr;
    // Both a Heightfield project list and an HF type list exist here, so this shows which wins.
    // "Water map" below has no project list and falls through to WM.
    ASSERT_TRUE(GetFormatListVar("HF", 0, &pVar));
    EXPECT_EQ(pVar->GetName(), "Heightfield");
    ASSERT_TRUE(GetFormatListVar("Water map", 0, &pVar));
    EXPECT_EQ(pVar->GetName(), "WM");
    // A map type name, and a code without a name.
    ASSERT_TRUE(GetFormatListVar("", 20, &pVar));
    EXPECT_EQ(pVar->GetName(), "HF");

    EXPECT_FALSE(GetFormatListVar("TN", 0, &pVar));
    EXPECT_TRUE(
        m_Errors.Saw("GetFormatListVar error:\r\n - generic map type 'TN' does not exist in formats list"));
}

TEST_F(FormatLists, DefaultIsTheMarkedOneElseTheFirstNativeWhichThenKeepsTheMark)
{
    AddFormat("Generic maps.HF", "a", "raw", FILECFG_LOAD);
    CFileConfig& second = AddFormat("Generic maps.HF", "b", "hff", FILECFG_ALL);
    AddFormat("Generic maps.HF", "c", "tif", FILECFG_LOAD);
    CFileConfig& fourth = AddFormat("Generic maps.HF", "d", "bt", FILECFG_ALL);

    // Record "a" comes first but can only be loaded, so "b" is chosen. The lookup also writes the
    // Default mark into "b", and the repeated call then has a marked record to find.
    EXPECT_EQ(NameOf(GetDefaultFormat("HF", 20)), "b");
    EXPECT_TRUE(second.Default);
    EXPECT_FALSE(fourth.Default);
    EXPECT_EQ(NameOf(GetDefaultFormat("HF", 20)), "b");

    // The mark is moved by hand so that "d" holds the only one. As "d" stands behind "b" in the
    // list, getting "d" shows that the mark outranks the order.
    second.Default = false;
    fourth.Default = true;
    EXPECT_EQ(NameOf(GetDefaultFormat("HF", 20)), "d");
    // Nothing active: the default.
    EXPECT_EQ(NameOf(GetActiveFormat("HF", 20)), "d");
}

TEST_F(FormatLists, DefaultOfAnEmptyOrMissingListIsNull)
{
    CVar* pList = nullptr;
    // Creates the list without any record. An empty list and a missing one both give null but
    // report different messages, so HF is left empty here while AM has no list at all.
    ASSERT_TRUE(SettingsTree().GetOrCreateEx(VarID_varlist, "Formats.Generic maps.HF", &pList));
    EXPECT_EQ(GetDefaultFormat("HF", 20), nullptr);
    EXPECT_TRUE(m_Errors.Saw("GetDefaultFormat error\r\n - formats list for 'HF' (type 20) was empty"));
    EXPECT_EQ(GetActiveFormat("AM", 40), nullptr);
    EXPECT_TRUE(m_Errors.Saw("GetActiveFormat error\r\n - cannot retrieve formats list for 'AM' (type 40)"));
    // Only import formats: no default and no message.
    AddFormat("Generic maps.HF", "a", "raw", FILECFG_LOAD);
    // Drops the two messages provoked above; otherwise the count of zero below could not show that
    // a list of import formats stays silent.
    m_Errors.Clear();
    EXPECT_EQ(GetDefaultFormat("HF", 20), nullptr);
    EXPECT_EQ(m_Errors.Count(), 0u);
}

TEST_F(FormatLists, SetActiveFormatForMarksEveryRecordOfTheExtension)
{
    CMapWrap& map = AddProjectMap("HF");
    // The map starts as saved so that the test can see which choice of format drops the flag.
    ASSERT_TRUE(map.SetMapFlag(kIsSaved, true));
    CFileConfig& hff1 = AddFormat("Project maps.Heightfield", "one", "hff", FILECFG_ALL);
    CFileConfig& tif = AddFormat("Project maps.Heightfield", "two", "tif", FILECFG_ALL);
    CFileConfig& hff2 = AddFormat("Project maps.Heightfield", "three", "HFF", FILECFG_ALL);

    // Extensions are compared without regard to case, so "Hff" marks both "hff" and "HFF". No
    // record was active before, but the default that GetActiveFormat falls back on is "one", also
    // hff, so this choice changes nothing for the map.
    ASSERT_TRUE(SetActiveFormatFor("HF", 20, "Hff"));
    EXPECT_TRUE(hff1.IsActive);
    EXPECT_TRUE(hff2.IsActive);
    EXPECT_FALSE(tif.IsActive);
    EXPECT_EQ(NameOf(GetActiveFormat("HF", 20)), "one");
    // Choosing the format that is already active keeps the map saved.
    EXPECT_TRUE(map.GetMapFlag(kIsSaved));

    ASSERT_TRUE(SetActiveFormatFor("HF", 20, "tif"));
    EXPECT_FALSE(hff1.IsActive);
    EXPECT_TRUE(tif.IsActive);
    EXPECT_FALSE(map.GetMapFlag(kIsSaved));
    EXPECT_EQ(NameOf(GetFormatByExt("HF", 20, "TIF")), "two");

    EXPECT_FALSE(SetActiveFormatFor("HF", 20, "png"));
    EXPECT_TRUE(
        m_Errors.Saw("SetActiveFormatFor error\r\n - Cannot find file extension 'png' for 'HF' (type 20)"));
    // A map of the type that is not a project map.
    AddFormat("Generic maps.HF", "generic", "hff", FILECFG_ALL);
    // The generic list added above offers hff for type 20, so the extension can be found and the
    // failure comes from the map name alone.
    EXPECT_FALSE(SetActiveFormatFor("Heightfield2", 20, "hff"));
    EXPECT_TRUE(m_Errors.Saw("SetActiveFormatFor error\r\n - unrecognised map 'Heightfield2'"));
}

TEST_F(FormatLists, GetFormatByExtStopsAtAnItemThatIsNoFormat)
{
    AddFormat("Generic maps.HF", "a", "raw", FILECFG_ALL);
    CVar* pList = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemA("Formats.Generic maps.HF", &pList));
    // The integer sits between the two formats. "raw" is matched before the scan reaches it, while
    // "hff" lies behind it and is not found.
    ASSERT_TRUE(pList->GetList()->Create(VarID_int, "junk"));
    AddFormat("Generic maps.HF", "b", "hff", FILECFG_ALL);
    EXPECT_EQ(NameOf(GetFormatByExt("HF", 20, "raw")), "a");
    EXPECT_EQ(GetFormatByExt("HF", 20, "hff"), nullptr);
    EXPECT_TRUE(m_Errors.Saw("GetFormatByExt error\r\n - unrecognised format config '7' for map type 'HF'"));
}

// The settings file lists every project map, most of them with no format of
// their own; an empty list must not hide the formats of the map's type, and
// a file in a format of the map type that the map's own list lacks (an
// image for the texture map) still finds it.
TEST_F(FormatLists, AProjectMapFindsTheFormatsOfItsMapTypeItsOwnListLacks)
{
    // Both project lists are created empty. "Texture map" has a type list to fall back on, RGB,
    // whereas "Terrain normals" gets none and serves the last checks.
    for (const char* own : {"Texture map", "Terrain normals"})
    {
        CVar* pList = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateEx(VarID_varlist, (std::string("Formats.Project maps.") + own).c_str(),
                                                 &pList));
    }
    AddFormat("Project maps.Heightfield", "own", "hff", FILECFG_ALL);
    AddFormat("Generic maps.HF", "generic hff", "HFF", FILECFG_ALL);
    AddFormat("Generic maps.HF", "grey", "png", FILECFG_LOAD | FILECFG_SAVE);
    AddFormat("Generic maps.RGB", "bmp", "bmp", FILECFG_LOAD | FILECFG_SAVE);
    AddFormat("Generic maps.RGB", "png", "png", FILECFG_LOAD | FILECFG_SAVE);

    struct Case
    {
        const char* Map;
        int Type;
        const char* Ext;
        const char* Found; // null: none
    };
    // For HF, "hff" is in both lists and the own record wins; "png" is missing from the own list
    // and is found as "grey" in the type list. "bmp" exists only under RGB, and the search does
    // not cross over to another type.
    const Case cases[] = {
        {"TX", 3, "png", "png"},
        {"Texture map", 3, "PNG", "png"},
        {"TX", 0, "bmp", "bmp"}, // the type from the project map's name
        {nullptr, 3, "png", "png"},
        {"HF", 20, "hff", "own"}, // the map's own list first
        {"HF", 20, "png", "grey"},
        {"HF", 20, "bmp", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.Map ? c.Map : "(null)") + "/" + std::to_string(c.Type) + "/" + c.Ext);
        EXPECT_EQ(NameOf(GetFormatByExt(c.Map, c.Type, c.Ext)), c.Found ? c.Found : "(null)");
    }
    CVar* pVar = nullptr;
    ASSERT_TRUE(GetFormatListVar("TX", 3, &pVar));
    EXPECT_EQ(pVar->GetName(), "RGB");
    ASSERT_TRUE(GetFormatListVar("HF", 20, &pVar));
    EXPECT_EQ(pVar->GetName(), "Heightfield");

    // For the choice of a file: the own formats, then the type's others.
    std::vector<std::string> names;
    // "generic hff" is left out because "own" already covers that extension, whatever its case;
    // only "grey" is added from the type list.
    for (const CVar* pFormat : GetFormatsForFiles("HF", 20))
        names.push_back(NameOf(pFormat));
    EXPECT_EQ(names, (std::vector<std::string>{"own", "grey"}));

    // Without a type list the empty list is still the answer, as before.
    m_Errors.Clear();
    // The lookup succeeds silently with the empty list, unlike the first test, where no list for
    // TN exists and an error is reported. The complaint comes only when a default is asked of it.
    ASSERT_TRUE(GetFormatListVar("TN", 0, &pVar));
    EXPECT_EQ(pVar->GetName(), "Terrain normals");
    EXPECT_EQ(m_Errors.Count(), 0u);
    EXPECT_EQ(GetDefaultFormat("TN", 0), nullptr);
    EXPECT_TRUE(m_Errors.Saw("GetDefaultFormat error\r\n - formats list for 'TN' (type 0) was empty"));
}
