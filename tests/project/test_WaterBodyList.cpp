// The water-body list: ids, the rebuild from the water map, and its files
// beside the project (XML, and the older text form read only).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HostFnTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "vars/CWaterBody.h"

using m4tr::test::ArgList;
using m4tr::test::CallHostFn;
using m4tr::test::ProjectFilesTest;
using m4tr::test::Rval;
namespace fs = std::filesystem;

namespace
{
// SetWater packs these fields into the eight bytes of a water map pixel. An id of 0 marks a pixel
// that belongs to no body.
struct WaterPixel
{
    uint16_t id;
    uint8_t type;
    float level;
};

class WaterBodyList : public ProjectFilesTest
{
protected:
    // The base fixture comes first, then the group. Without InitGroup the list calls would fail
    // with "project is not initialised". No project path is set here, so a regeneration saves no
    // file unless the test calls StartProject.
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        ASSERT_TRUE(Group().InitGroup());
    }
    // Gives the project a path in <root>/P; its list files are P/T_WBL.*.
    void StartProject()
    {
        fs::create_directories(Root() / "P");
        ASSERT_TRUE(Group().SetProjectPath((Root() / "P" / "T.proj").string().c_str()));
    }
    // Tests hand this path to WBL_LoadList even when they expect the XML file to be read, because
    // the load looks for T_WBL.xml beside it first.
    fs::path TextFile() const { return Root() / "P" / "T_WBL.txt"; }
    fs::path XmlFile() const { return Root() / "P" / "T_WBL.xml"; }
    // Binary mode keeps "\r\n" and "\n" exactly as the test wrote them. The temporary stream
    // closes at the end of its statement, so the file is complete on return.
    static void WriteText(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // Returns a map whose pixels are all zero, so only those later set with SetWater can form a
    // body. Returns null when MakeMap fails, so callers that depend on it should check.
    CMapWrap* WaterMap(int nx, int ny)
    {
        CMapWrap* pWM = MakeMap("WM", nx, ny, MAPTYPE_WM);
        std::vector<uint8_t> zero(8, 0);
        for (int y = 0; pWM && y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                EXPECT_TRUE(pWM->SetPixel(x, y, zero.data()));
        return pWM;
    }
    static void SetWater(CMapWrap* pWM, int x, int y, const WaterPixel& w)
    {
        // Bytes 0-1 take the id, byte 2 the type and bytes 4-7 the level; byte 3 stays zero. The
        // memcpy calls avoid unaligned writes into the byte array.
        uint8_t px[8] = {};
        std::memcpy(px, &w.id, 2);
        px[2] = w.type;
        std::memcpy(px + 4, &w.level, 4);
        ASSERT_TRUE(pWM->SetPixel(x, y, px));
    }
    // ASSERT_TRUE leaves only this helper, not the calling test, so a refused id is reported as a
    // failure but the test runs on.
    void Add(int id, const char* name = "", float level = 0.0f)
    {
        CWaterBody* pWB = nullptr;
        ASSERT_TRUE(Group().WBL_AddWB(id, &pWB));
        pWB->Name = name;
        pWB->WaterLevel = level;
    }
    // Gives the ids in list order, unsorted, so comparisons also check where records were placed.
    // A record that cannot be fetched shows as -1, which is not a valid id.
    std::vector<int> Ids()
    {
        std::vector<int> ids;
        for (int i = 0; i < Group().WBL_nBodies(); ++i)
        {
            CWaterBody* pWB = nullptr;
            EXPECT_TRUE(Group().WBL_GetWB(i, &pWB));
            ids.push_back(pWB ? pWB->WaterID : -1);
        }
        return ids;
    }
    // Returns a copy, which stays usable after the list is emptied or reloaded. An unknown id
    // fails the test and yields a default body.
    CWaterBody Body(int id)
    {
        CWaterBody* pWB = nullptr;
        EXPECT_TRUE(Group().WBL_GetWB_by_ID(id, &pWB)) << id;
        return pWB ? *pWB : CWaterBody{};
    }
};
} // namespace

// --- Ids -----------------------------------------------------------------------------------------

TEST_F(WaterBodyList, ANewBodyTakesOneMoreThanTheLargestId)
{
    CWaterBody* pWB = nullptr;
    ASSERT_TRUE(Group().WBL_AddWB(&pWB));
    EXPECT_EQ(pWB->WaterID, 1);
    EXPECT_TRUE(pWB->Name.empty());
    EXPECT_EQ(pWB->nPixels, 0);
    // Leaves 2 to 4 unused. The next id is still 6, since gaps are not filled while there is room
    // above the largest id.
    Add(5);
    ASSERT_TRUE(Group().WBL_AddWB(&pWB));
    EXPECT_EQ(pWB->WaterID, 6);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 5, 6}));

    // Deleting does not renumber: the next id still follows the largest.
    ASSERT_TRUE(Group().WBL_DelWB_by_ID(5));
    EXPECT_FALSE(Group().WBL_GetWB_by_ID(5));
    ASSERT_TRUE(Group().WBL_AddWB(&pWB));
    EXPECT_EQ(pWB->WaterID, 7);
}

// An id has to fit the two bytes a water pixel keeps for it, and 0 is taken by "no body", which
// leaves 1..65535.
TEST_F(WaterBodyList, IdsStayWithinSixteenBitsAndEachIsGivenOnce)
{
    Add(1);
    Add(65535);
    CWaterBody* pWB = nullptr;
    ASSERT_TRUE(Group().WBL_AddWB(&pWB));
    EXPECT_EQ(pWB->WaterID, 2); // the lowest free id, not 65536

    EXPECT_FALSE(Group().WBL_AddWB(2, &pWB));
    EXPECT_TRUE(HasError("CMapGroup::WBL_AddWB error:\r\n - water body index in use"));
    // The values just outside both ends of the range, and a negative one.
    for (int id : {0, -1, 65536})
    {
        EXPECT_FALSE(Group().WBL_AddWB(id, &pWB)) << id;
        EXPECT_TRUE(HasError("CMapGroup::WBL_AddWB error:\r\n - water body id " + std::to_string(id) + " is not within 1..65535"));
    }
    // New records go to the end of the list, and the refused calls above added nothing.
    EXPECT_EQ(Ids(), (std::vector<int>{1, 65535, 2}));
}

TEST_F(WaterBodyList, AFullIdRangeRefusesANewBody)
{
    CVarList* pList = nullptr;
    ASSERT_TRUE(Group().WBL_GetList(&pList));
    for (int id = 1; id <= 65535; ++id)
    {
        void* pData = nullptr;
        // CreateData puts a record in the list without going through WBL_AddWB, so no id is chosen
        // or checked and WaterID must be set by hand.
        ASSERT_TRUE(pList->CreateData(VarID_WaterBody, nullptr, &pData));
        static_cast<CWaterBody*>(pData)->WaterID = static_cast<uint16_t>(id);
    }
    CWaterBody* pWB = nullptr;
    EXPECT_FALSE(Group().WBL_AddWB(&pWB));
    EXPECT_TRUE(HasError("CMapGroup::WBL_AddWB error:\r\n - no free water body id is left (all 65535 are in use)"));
    EXPECT_EQ(Group().WBL_nBodies(), 65535);

    // The largest id is still 65535, so the search for the lowest free id runs and finds the one
    // gap.
    ASSERT_TRUE(Group().WBL_DelWB_by_ID(300));
    ASSERT_TRUE(Group().WBL_AddWB(&pWB));
    EXPECT_EQ(pWB->WaterID, 300);
}

// The ids a new body takes follow the list through every way it changes:
// the list's own calls, records made or deleted directly, duplicates read
// from outside, the list emptied, replaced or read back whole, the 16 bits
// running out. Each
// step is checked against the rule applied to the list as it stands.
TEST_F(WaterBodyList, NewIdsFollowTheListThroughEveryKindOfChange)
{
    // Fetched again for each use, because a step may delete or replace the whole list setting and
    // a kept pointer could then refer to a list that is gone.
    auto list = [this] {
        CVarList* pList = nullptr;
        EXPECT_TRUE(Group().WBL_GetList(&pList));
        return pList;
    };
    // The rule worked out afresh from the list, without any state carried between steps. Ids {1,
    // 5} give 6; {1, 2, 65535} give 3; a full range gives 0, meaning that the add must be refused.
    auto expectedNext = [&] {
        std::vector<bool> used(65536, false);
        int largest = 0;
        for (int id : Ids())
        {
            used[static_cast<size_t>(id)] = true;
            largest = std::max(largest, id);
        }
        if (largest < 65535)
            return largest + 1;
        for (int id = 1; id <= 65535; ++id)
            if (!used[static_cast<size_t>(id)])
                return id;
        return 0;
    };
    // Skips the check for ids in use, so this is how duplicates get into the list.
    auto addDirectly = [&](int id) {
        void* pData = nullptr;
        ASSERT_TRUE(list()->CreateData(VarID_WaterBody, nullptr, &pData));
        static_cast<CWaterBody*>(pData)->WaterID = static_cast<uint16_t>(id);
    };
    // With duplicates the first position counts, since lookup and deletion by id both act on the
    // first record. Gives -1 when the id is absent.
    auto firstIndexOf = [&](int id) {
        const std::vector<int> ids = Ids();
        const auto it = std::find(ids.begin(), ids.end(), id);
        return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
    };

    // Starts empty, so a restore that comes before the first copy hands over an empty list.
    CVarList snapshot;
    uint32_t seed = 12345;
    // A fixed seed makes each run take the same steps, so a failing step number can be reproduced.
    // The product wraps at 32 bits, and the low eight bits are dropped because they repeat with
    // short periods. n must not be 0.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 3000; ++step)
    {
        SCOPED_TRACE("step " + std::to_string(step));
        const std::vector<int> ids = Ids();
        // Three times in four an id already in the list, otherwise one from 1..70, a range small
        // enough to hit used ids often. The test for an empty list comes first, so next is not
        // called with 0.
        const int someId = ids.empty() || next(4) == 0 ? 1 + static_cast<int>(next(70)) : ids[next(ids.size())];
        // Kinds 0 to 8 disturb, copy or check the list; 9 to 19, more than half of the draws, ask
        // for a new id and check it.
        const uint32_t kind = next(20);
        switch (kind)
        {
        case 0:
            addDirectly(someId); // a duplicate, or a new id made elsewhere
            break;
        case 1:
            // Deletes by position, past the WBL calls, so the largest id can vanish without
            // WBL_DelWB_by_ID being involved.
            if (!ids.empty())
            {
                ASSERT_TRUE(list()->DeleteItemI(static_cast<int>(next(ids.size()))));
            }
            break;
        case 2:
            // Mostly does nothing, so that the list has time to grow. One time in ten it is
            // emptied; one in ten of the remaining times the setting itself is removed.
            if (next(10) == 0)
                Group().WBL_FreeList();
            else if (next(10) == 0)
                Group().Settings().Delete("WM.WaterBodyList");
            break;
        case 3:
            // The largest id in use sends the next ones to the lowest free id.
            if (firstIndexOf(65535) < 0)
                Add(65535);
            break;
        case 4:
        case 5:
        case 6:
        {
            // Taken before the calls, as the deletion below changes the positions. Both outcomes
            // are checked: a present id must be found and deleted, an absent one refused.
            const int index = firstIndexOf(someId);
            CWaterBody* pWB = nullptr;
            ASSERT_EQ(Group().WBL_GetWB_by_ID(someId, &pWB), index >= 0);
            if (index >= 0)
            {
                CWaterBody* pFirst = nullptr;
                ASSERT_TRUE(Group().WBL_GetWB(index, &pFirst));
                EXPECT_EQ(pWB, pFirst); // the first record of the id
            }
            ASSERT_EQ(Group().WBL_DelWB_by_ID(someId), index >= 0);
            if (index >= 0)
            {
                // Only the first record of the id goes and the others keep their order: deleting 3
                // from {3, 5, 3} leaves {5, 3}.
                std::vector<int> after = ids;
                after.erase(after.begin() + index);
                ASSERT_EQ(Ids(), after);
            }
            break;
        }
        case 7:
        {
            CWaterBody* pWB = nullptr;
            // Must be worked out before the call, which would itself put the id in use.
            const bool free = firstIndexOf(someId) < 0;
            ASSERT_EQ(Group().WBL_AddWB(someId, &pWB), free);
            break;
        }
        case 8:
            // The list read back whole, as a settings file or an undo does.
            if (next(2) == 0)
                ASSERT_TRUE(snapshot.CopyList(list()));
            else
                ASSERT_TRUE(Group().Settings().List().SetItemValueA("WM.WaterBodyList", VarID_varlist, &snapshot));
            break;
        default:
        {
            // Worked out before the add, since the new record would change the answer.
            const int want = expectedNext();
            CWaterBody* pWB = nullptr;
            ASSERT_EQ(Group().WBL_AddWB(&pWB), want != 0);
            if (want != 0)
            {
                ASSERT_EQ(pWB->WaterID, want);
            }
            break;
        }
        }
    }
}

TEST_F(WaterBodyList, WithoutAnOpenProjectThereIsNoList)
{
    ASSERT_TRUE(Group().FreeGroup(false));
    // Counted after FreeGroup, so that anything reported while closing the project does not matter
    // here.
    const size_t reports = Errors().size();
    Group().WBL_FreeList(); // nothing to empty, nothing to report
    EXPECT_EQ(Errors().size(), reports);
    EXPECT_TRUE(LogContains("CMapGroup::WBL_FreeList warning: cannot get WBL"));
    // Unlike WBL_FreeList, which only logs a warning, counting without a project reports errors,
    // from WBL_GetList and from WBL_nBodies, and still returns 0.
    EXPECT_EQ(Group().WBL_nBodies(), 0);
    EXPECT_TRUE(HasError("CMapGroup::WBL_GetList error:\r\n - project is not initialised"));
    EXPECT_TRUE(HasError("CMapGroup::WBL_nBodies error:\r\n - cannot get WBL"));
}

// --- Rebuilding from the water map ---------------------------------------------------------------

TEST_F(WaterBodyList, RegeneratingGivesOneRecordPerIdInIdOrder)
{
    // Id 40 is on no pixel of the map, so the rebuild must drop it.
    Add(40, "stale");
    CMapWrap* pWM = WaterMap(8, 4);
    ASSERT_NE(pWM, nullptr);
    SetWater(pWM, 0, 0, {7, 30, 5.0f});
    SetWater(pWM, 1, 0, {7, 31, 5.0f});
    SetWater(pWM, 3, 1, {2, 11, -1.5f}); // first seen at its shore
    SetWater(pWM, 4, 1, {2, 10, -1.5f});
    SetWater(pWM, 5, 1, {2, 10, -1.5f});
    SetWater(pWM, 7, 3, {1, 30, 12.0f});
    SetWater(pWM, 5, 0, {3, 90, 8.0f}); // water table
    SetWater(pWM, 6, 0, {4, 0, 8.0f});  // no water
    SetWater(pWM, 2, 2, {0, 30, 8.0f}); // no body

    EXPECT_EQ(Group().WBL_Regenerate(), 3);
    // Id 7 lies at x0y0 and is met first, yet the list comes out sorted. Ids 3, 4 and 0 are absent
    // because their pixels do not count as water of a body.
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 7}));
    const CWaterBody sea = Body(2);
    // The first pixel has type 11, but the body gets 10. The position stays that of the first
    // pixel, (3, 1), and the count of 3 includes it.
    EXPECT_EQ(sea.Type, 10);
    EXPECT_EQ(sea.nPixels, 3);
    EXPECT_EQ(sea.xCoord, 3);
    EXPECT_EQ(sea.yCoord, 1);
    EXPECT_EQ(sea.WaterLevel, -1.5f);
    const CWaterBody lake = Body(7);
    EXPECT_EQ(lake.Type, 30);
    EXPECT_EQ(lake.nPixels, 2);
    EXPECT_EQ(lake.WaterLevel, 5.0f);
    EXPECT_EQ(Body(1).xCoord, 7);
    EXPECT_EQ(Body(1).yCoord, 3);
    EXPECT_TRUE(LogContains("WBL_RegenIterator - found WB7 at x0y0"));
    EXPECT_FALSE(pWM->GetBusyFlag());
    EXPECT_FALSE(fs::exists(XmlFile())); // no project file, nothing saved
}

TEST_F(WaterBodyList, RegenerationThatCannotReadTheWaterMapKeepsTheList)
{
    Add(4);
    // A map without size exists but holds no pixels, so the rebuild stops before iterating.
    CMapWrap* pWM = MakeMap("WM", 0, 0, MAPTYPE_WM);
    ASSERT_NE(pWM, nullptr);
    EXPECT_EQ(Group().WBL_Regenerate(), -1);
    EXPECT_TRUE(HasError("CMapGroup::WBL_Regenerate error:\r\n - water map is not initialised"));

    pWM = WaterMap(4, 4);
    SetWater(pWM, 1, 1, {9, 30, 1.0f});
    // A busy map makes Iterate fail. The list must still hold only id 4, so a failed rebuild may
    // not empty it beforehand.
    ASSERT_TRUE(pWM->SetBusyFlag(true));
    EXPECT_EQ(Group().WBL_Regenerate(), -1);
    EXPECT_TRUE(HasError("CMapGroup::WBL_Regenerate error:\r\n - call to CMapWrap::Iterate failed"));
    EXPECT_EQ(Ids(), (std::vector<int>{4}));
    pWM->SetBusyFlag(false);
}

TEST_F(WaterBodyList, TheHostFunctionRegeneratesAndSavesTheList)
{
    StartProject();
    CMapWrap* pWM = WaterMap(4, 4);
    SetWater(pWM, 2, 2, {3, 30, 1.0f});
    ArgList none;
    // Starts at a value no regeneration returns, so the 1 below must have been written by the host
    // function.
    Rval<int32_t> rval(VarID_int, -7);
    ASSERT_TRUE(CallHostFn("project.RegenerateWBL", rval.Get(), none.Get()));
    EXPECT_EQ(rval.Value(), 1);
    EXPECT_TRUE(fs::exists(XmlFile()));
    EXPECT_FALSE(ErrorContains("not available"));
}

// --- Files ---------------------------------------------------------------------------------------

TEST_F(WaterBodyList, SavingWithoutAListDeletesTheOldFile)
{
    StartProject();
    WriteText(XmlFile(), "old");
    // The list must not be touched before this save: the case under test is a missing setting, not
    // an empty list.
    ASSERT_FALSE(Group().Settings().Exists("WM.WaterBodyList"));
    ASSERT_TRUE(Group().WBL_SaveList(nullptr));
    EXPECT_FALSE(fs::exists(XmlFile()));

    // With a list, even an empty one, the file is written.
    Group().WBL_FreeList();
    // WBL_FreeList has left an empty list where there was none. The null name above and the empty
    // one here both lead to the project's own file.
    ASSERT_TRUE(Group().WBL_SaveList(""));
    EXPECT_TRUE(fs::exists(XmlFile()));
}

TEST_F(WaterBodyList, TheOlderTextFormIsRead)
{
    Add(8);
    const std::string fixture = (fs::path(M4TR_TEST_DATA_DIR) / "wbl" / "legacy_WBL.txt").string();
    ASSERT_TRUE(Group().WBL_LoadList(fixture.c_str()));
    // Id 8 is gone, as a successful load replaces the list, and the records keep the order of the
    // file.
    EXPECT_EQ(Ids(), (std::vector<int>{3, 1}));
    const CWaterBody lake = Body(3);
    EXPECT_EQ(lake.Name, "Long Lake");
    EXPECT_EQ(lake.nPixels, 1200);
    EXPECT_EQ(lake.Type, 30);
    EXPECT_EQ(lake.WaterLevel, 0.0f); // the level before the first id went nowhere
    EXPECT_EQ(lake.xCoord, 4);
    EXPECT_EQ(lake.yCoord, 9);
    const CWaterBody sea = Body(1);
    EXPECT_EQ(sea.Name, "Sea");
    EXPECT_EQ(sea.Type, 10);
    EXPECT_EQ(sea.WaterLevel, -0.5f);
    EXPECT_EQ(sea.nPixels, 5000);
    EXPECT_EQ(sea.yCoord, 17);
    // The second "ID: 3" starts nothing: its values are dropped.
    EXPECT_TRUE(HasError("CMapGroup::WBL_LoadList warning:\r\n - water body id 3 at line 11 is already in use; its values are ignored"));
    EXPECT_TRUE(LogContains("CMapGroup::WBL_LoadList - TXT done in"));
}

TEST_F(WaterBodyList, ABadTextFileLeavesTheListAsItWas)
{
    StartProject();
    Add(8);
    struct Case
    {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"ID: 1\r\nID: 70000\r\n", "water body id '70000' at line 2 is not within 1..65535"},
        {"ID: 0\r\n", "water body id '0' at line 1 is not within 1..65535"},
        {"ID: 4x\r\n", "water body id '4x' at line 1 is not within 1..65535"},
        {"ID: 2 Type: 300\r\n", "invalid value '300' for 'Type' at line 1"},
        {"ID: 2\nLevel: deep\n", "invalid value 'deep' for 'Level' at line 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        WriteText(TextFile(), c.text);
        EXPECT_FALSE(Group().WBL_LoadList(TextFile().string().c_str()));
        EXPECT_TRUE(HasError("CMapGroup::WBL_LoadList error:\r\n - '" + TextFile().string() + "': " + c.reason));
        EXPECT_EQ(Ids(), (std::vector<int>{8}));
    }
}

TEST_F(WaterBodyList, TheXmlFileWinsOverTheTextFile)
{
    StartProject();
    WriteText(TextFile(), "ID: 4\r\n");
    Add(9, "Mere");
    ASSERT_TRUE(Group().WBL_SaveList(nullptr));
    Group().WBL_FreeList();
    // The text file is named and holds id 4, but the result is id 9 from the XML file.
    ASSERT_TRUE(Group().WBL_LoadList(TextFile().string().c_str()));
    EXPECT_EQ(Ids(), (std::vector<int>{9}));
    EXPECT_EQ(Body(9).Name, "Mere");
    EXPECT_TRUE(LogContains("CMapGroup::WBL_LoadList - XML done in"));

    // Neither file: the list stays as it is.
    fs::remove(XmlFile());
    fs::remove(TextFile());
    ASSERT_TRUE(Group().WBL_LoadList(TextFile().string().c_str()));
    EXPECT_EQ(Ids(), (std::vector<int>{9}));
}

TEST_F(WaterBodyList, AnXmlFileWithIdsNoWaterPixelCanHoldIsRefused)
{
    StartProject();
    Add(5);
    ASSERT_TRUE(Group().WBL_SaveList(nullptr));
    std::ifstream in(XmlFile(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string idItem = "<int name=\"WaterID\">5</int>";
    const size_t at = good.find(idItem);
    ASSERT_NE(at, std::string::npos);
    for (const char* id : {"70000", "-1", "0"})
    {
        SCOPED_TRACE(id);
        // Each turn starts from the good text again, so the offset found once stays right although
        // the replaced ids differ in length.
        std::string bad = good;
        bad.replace(at, idItem.size(), std::string("<int name=\"WaterID\">") + id + "</int>");
        WriteText(XmlFile(), bad);
        EXPECT_FALSE(Group().WBL_LoadList(TextFile().string().c_str()));
        EXPECT_EQ(Ids(), (std::vector<int>{5}));
    }
    // 70000 and -1 are refused by the range check, while 0 is caught by the later check of each
    // item.
    EXPECT_TRUE(ErrorContains("water body id out of range (70000)"));
    EXPECT_TRUE(ErrorContains("water body id out of range (-1)"));
    EXPECT_TRUE(HasError("CMapGroup::WBL_LoadList error:\r\n - item 0 of the XML file is no water body with an id of its own"));
}

TEST_F(WaterBodyList, TheListTravelsWithTheWaterMapFile)
{
    StartProject();
    CMapWrap* pWM = WaterMap(6, 5);
    SetWater(pWM, 1, 2, {1, 10, 2.5f});
    Add(1, "North Sea", 2.5f);
    // Id 12 is on no pixel, so its record can only come back from the list file, not from a
    // rebuild. The name holds characters that XML must escape.
    Add(12, "Tarn & \"Pool\"", 130.25f);
    CWaterBody* pWB = nullptr;
    ASSERT_TRUE(Group().WBL_GetWB_by_ID(12, &pWB));
    pWB->Type = 30;
    // More than 32 bits can hold, so a count cut short on the way through the file would show.
    pWB->nPixels = 1LL << 33;
    pWB->xCoord = 5;
    pWB->yCoord = 4;
    // Copied because WBL_FreeList below removes the record that pWB points to.
    const CWaterBody saved = *pWB;

    ASSERT_TRUE(Group().AutoSaveMap("WM"));
    EXPECT_TRUE(fs::exists(XmlFile()));
    Group().WBL_FreeList();
    ASSERT_TRUE(Group().AutoLoadMap("WM"));
    EXPECT_EQ(Ids(), (std::vector<int>{1, 12}));
    EXPECT_EQ(Body(1).Name, "North Sea");
    const CWaterBody back = Body(12);
    EXPECT_EQ(back.Name, saved.Name);
    EXPECT_EQ(back.Type, saved.Type);
    EXPECT_EQ(back.WaterLevel, saved.WaterLevel);
    EXPECT_EQ(back.nPixels, saved.nPixels);
    EXPECT_EQ(back.xCoord, saved.xCoord);
    EXPECT_EQ(back.yCoord, saved.yCoord);
    EXPECT_FALSE(LogContains("cannot load water body list"));
    EXPECT_TRUE(Errors().empty());
}
