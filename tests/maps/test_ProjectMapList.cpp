/*
 * Exercises the by-name access to project maps, which are kept as items of one list inside the
 * global settings tree. The list comes into being on first use, and a map made under a name is
 * handed out again for the same name. Since the tree outlives a single test, the fixture deletes
 * the branch holding the list before and after each one, and the item counts rely on that.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "MapsTestSupport.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using namespace maps_test;

namespace
{
class ProjectMapList : public MapsTest
{
protected:
    void SetUp() override
    {
        MapsTest::SetUp();
        SettingsTree().DeleteItemA("Qelmite");
    }
    void TearDown() override
    {
        // Mirrors SetUp in reverse: the maps go while the base fixture is still in place.
        SettingsTree().DeleteItemA("Qelmite");
        MapsTest::TearDown();
    }
};
} // namespace

TEST_F(ProjectMapList, GetOrCreateMapMakesOneProjectMapPerName)
{
    CMapWrap* a = nullptr;
    CMapWrap* b = nullptr;
    ASSERT_TRUE(GetOrCreateMap("HF", &a));
    ASSERT_TRUE(GetOrCreateMap("HF", &b));
    // Equal pointers show that the second call found the first map and did not replace it.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetName(), "HF");
    EXPECT_TRUE(a->GetProjectMapFlag());

    CVarList* list = nullptr;
    ASSERT_TRUE(GetMapList(&list));
    EXPECT_EQ(list->nItems(), 1);
    EXPECT_EQ(list->GetItemTypeA("HF"), VarID_map);
    CVar* listVar = nullptr;
    ASSERT_TRUE(GetMapListVar(&listVar));
    EXPECT_EQ(listVar->GetList(), list);
    std::string full;
    EXPECT_TRUE(listVar->GetFullName(full));
    // Each dot here is a level of the tree, and the first level is the branch that the fixture
    // deletes.
    EXPECT_EQ(full, "Qelmite.mem.shared.project.maps");

    CMapWrap* found = nullptr;
    ASSERT_TRUE(GetMap("HF", &found));
    EXPECT_EQ(found, a);
    EXPECT_FALSE(GetMap("hf", &found)); // names compare case-sensitively
}

TEST_F(ProjectMapList, AMapNameWithDotsIsFoundAsItStands)
{
    // Dots separate levels in tree paths, so a dotted name could be mistaken for a path. The first
    // two rounds make the plain and the dotted name in both orders, in case one hides the other;
    // the third has leading, trailing and doubled dots.
    for (const char* names : {"HF.v2 HF", "HF HF.v2", ".x x. a..b"})
    {
        // Starts each round with an empty list, so that the count at its end covers this round's
        // names alone.
        SettingsTree().DeleteItemA("Qelmite");
        std::vector<CMapWrap*> made;
        std::string all = names;
        for (size_t from = 0; from <= all.size();)
        {
            // find gives npos after the last blank, and min turns that into the end of the string.
            // For "HF.v2 HF" the names end at 5 and 8, then from becomes 9 and passes the size of
            // 8, which ends the loop.
            const size_t blank = std::min(all.find(' ', from), all.size());
            const std::string name = all.substr(from, blank - from);
            from = blank + 1;
            CMapWrap* pMap = nullptr;
            ASSERT_TRUE(GetOrCreateMap(name.c_str(), &pMap)) << name;
            CMapWrap* pAgain = nullptr;
            ASSERT_TRUE(GetOrCreateMap(name.c_str(), &pAgain)) << name;
            EXPECT_EQ(pAgain, pMap) << name;
            CMapWrap* pFound = nullptr;
            ASSERT_TRUE(GetMap(name.c_str(), &pFound)) << name;
            EXPECT_EQ(pFound, pMap) << name;
            made.push_back(pMap);
        }
        CVarList* list = nullptr;
        ASSERT_TRUE(GetMapList(&list));
        // One item per name: no dotted name was merged with another or nested below it.
        EXPECT_EQ(list->nItems(), static_cast<int>(made.size())) << names;
    }
}

TEST_F(ProjectMapList, GetMapRefusesEmptyNamesAndItemsOfOtherTypes)
{
    CMapWrap* map = nullptr;
    EXPECT_FALSE(GetMap("", &map));
    EXPECT_FALSE(GetMap(nullptr, &map));
    EXPECT_FALSE(GetOrCreateMap("", &map));
    EXPECT_FALSE(SettingsTree().ItemExistsA("Qelmite")); // the list was not touched

    CVarList* list = nullptr;
    ASSERT_TRUE(GetMapList(&list));
    // An integer occupies the name, so the map calls must neither return it as a map nor replace
    // it.
    ASSERT_TRUE(list->Create(VarID_int, "WM"));
    EXPECT_FALSE(GetMap("WM", &map));
    EXPECT_FALSE(GetOrCreateMap("WM", &map));
    // None of the refused calls left anything in the output pointer.
    EXPECT_EQ(map, nullptr);
}

TEST_F(ProjectMapList, FlagBusyAndFreeActOnTheMapAndIgnoreMissingMaps)
{
    // With no such map the queries and the setter return false and FreeMap does nothing; the check
    // at the end shows that none of this is reported as an error.
    EXPECT_FALSE(IsMapBusy("HF"));
    EXPECT_FALSE(GetMapFlag("HF", MAPFLAG_SAVED));
    EXPECT_FALSE(SetMapFlag("HF", MAPFLAG_SAVED, true));
    FreeMap("HF", true);

    CMapWrap* map = nullptr;
    ASSERT_TRUE(GetOrCreateMap("HF", &map));
    ASSERT_TRUE(map->InitMap(4, 4, MAPTYPE_HF));
    ASSERT_TRUE(map->SetBusyFlag(true));
    EXPECT_TRUE(IsMapBusy("HF"));
    map->SetBusyFlag(false);
    EXPECT_TRUE(SetMapFlag("HF", MAPFLAG_SEAMFIX, true));
    EXPECT_TRUE(GetMapFlag("HF", MAPFLAG_SEAMFIX));
    map->SetFilePath("/somewhere/HF.hff");
    FreeMap("HF", true); // keeps the settings
    EXPECT_FALSE(map->IsInitialised());
    EXPECT_EQ(map->GetFilePath(), "/somewhere/HF.hff");
    // Initialised again so that the second FreeMap has storage to release; with false it clears
    // the file path too.
    ASSERT_TRUE(map->InitMap(4, 4, MAPTYPE_HF));
    FreeMap("HF", false);
    EXPECT_FALSE(map->IsInitialised());
    EXPECT_TRUE(map->GetFilePath().empty());
    EXPECT_TRUE(m_Reports->Texts().empty());
}

TEST_F(ProjectMapList, GetMapListReportsANullArgument)
{
    EXPECT_FALSE(GetMapList(nullptr));
    // Comparing the whole vector demands exactly one report, not merely that this one is among
    // them.
    EXPECT_EQ(m_Reports->Texts(), (std::vector<std::string>{"GetMapList error:\n\r - invalid argument"}));
}
