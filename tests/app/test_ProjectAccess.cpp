#include <gtest/gtest.h>

#include "app/CM4TRApp.h"
#include "app/ProjectAccess.h"
#include "support/AppLogEnv.h"
#include "vars/VarFactory.h"

using m4tr::test::AppLogEnv;

namespace
{
// Stands in for the map object of the map storage.
struct FakeMap
{
    std::string Name;
    bool ProjectMap = false;
    bool Busy = false;
    bool Flags[7] = {};
    int Frees = 0;
};

struct FakeMapOps : IMapOps
{
    static FakeMap& Of(CMapWrap& map) { return *reinterpret_cast<FakeMap*>(&map); }
    bool GetMapFlag(CMapWrap& map, int id) override { return Of(map).Flags[id]; }
    bool SetMapFlag(CMapWrap& map, int id, bool value) override
    {
        Of(map).Flags[id] = value;
        return true;
    }
    bool GetBusyFlag(CMapWrap& map) override { return Of(map).Busy; }
    bool FreeMap(CMapWrap& map, bool) override
    {
        ++Of(map).Frees;
        return true;
    }
    void InitProjectMap(CMapWrap& map, const std::string& name) override
    {
        Of(map).Name = name;
        Of(map).ProjectMap = true;
    }
};

class ProjectAccess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!VARFAC_IsTypeRegistered(VarID_map))
        {
            VarTypeOps ops{};
            ops.Create = []() -> void* { return new FakeMap(); };
            ops.Free = [](void* p) { delete static_cast<FakeMap*>(p); };
            ASSERT_TRUE(VARFAC_RegisterType(VarID_map, ops));
        }
        theApp().AppVarList.DeleteItemA("Qelmite");
        SetMapOps(&m_Ops);
    }
    void TearDown() override
    {
        SetMapOps(nullptr);
        theApp().AppVarList.DeleteItemA("Qelmite");
    }

    AppLogEnv m_Log;
    FakeMapOps m_Ops;
};
} // namespace

TEST_F(ProjectAccess, GetOrCreateMapMakesOneProjectMapPerName)
{
    CMapWrap* a = nullptr;
    CMapWrap* b = nullptr;
    ASSERT_TRUE(GetOrCreateMap("HF", &a));
    ASSERT_TRUE(GetOrCreateMap("HF", &b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(FakeMapOps::Of(*a).Name, "HF");
    EXPECT_TRUE(FakeMapOps::Of(*a).ProjectMap);

    CVarList* list = nullptr;
    ASSERT_TRUE(GetMapList(&list));
    EXPECT_EQ(list->nItems(), 1);
    EXPECT_EQ(list->GetItemTypeA("HF"), VarID_map);
    CVar* listVar = nullptr;
    ASSERT_TRUE(GetMapListVar(&listVar));
    EXPECT_EQ(listVar->GetList(), list);
    std::string full;
    EXPECT_TRUE(listVar->GetFullName(full));
    EXPECT_EQ(full, "Qelmite.mem.shared.project.maps");

    CMapWrap* found = nullptr;
    ASSERT_TRUE(GetMap("HF", &found));
    EXPECT_EQ(found, a);
    EXPECT_FALSE(GetMap("hf", &found)); // names compare case-sensitively
}

TEST_F(ProjectAccess, GetMapRefusesEmptyNamesAndItemsOfOtherTypes)
{
    CMapWrap* map = nullptr;
    EXPECT_FALSE(GetMap("", &map));
    EXPECT_FALSE(GetMap(nullptr, &map));
    EXPECT_FALSE(GetOrCreateMap("", &map));
    EXPECT_FALSE(theApp().AppVarList.ItemExistsA("Qelmite")); // the list was not touched

    CVarList* list = nullptr;
    ASSERT_TRUE(GetMapList(&list));
    ASSERT_TRUE(list->Create(VarID_int, "WM"));
    EXPECT_FALSE(GetMap("WM", &map));
    EXPECT_FALSE(GetOrCreateMap("WM", &map));
    EXPECT_EQ(map, nullptr);
}

TEST_F(ProjectAccess, FlagBusyAndFreeForwardToTheMapAndIgnoreMissingMaps)
{
    EXPECT_FALSE(IsMapBusy("HF"));
    EXPECT_FALSE(GetMapFlag("HF", 1));
    EXPECT_FALSE(SetMapFlag("HF", 1, true));
    FreeMap("HF", true);

    CMapWrap* map = nullptr;
    ASSERT_TRUE(GetOrCreateMap("HF", &map));
    FakeMapOps::Of(*map).Busy = true;
    EXPECT_TRUE(IsMapBusy("HF"));
    EXPECT_TRUE(SetMapFlag("HF", 5, true));
    EXPECT_TRUE(GetMapFlag("HF", 5));
    FreeMap("HF", false);
    EXPECT_EQ(FakeMapOps::Of(*map).Frees, 1);
    EXPECT_TRUE(m_Log.LogView.Texts().empty());
}

TEST_F(ProjectAccess, GetMapListReportsANullArgument)
{
    EXPECT_FALSE(GetMapList(nullptr));
    EXPECT_EQ(m_Log.LogView.Texts(), (std::vector<std::string>{"GetMapList error:\n\r - invalid argument\r\n"}));
}

TEST_F(ProjectAccess, ViewAndProjectAreAbsentUntilSet)
{
    CM4TRView* view = reinterpret_cast<CM4TRView*>(this);
    EXPECT_FALSE(GetView(&view));
    EXPECT_EQ(view, reinterpret_cast<CM4TRView*>(this)); // untouched
    CMapGroup* group = nullptr;
    EXPECT_FALSE(GetMapGroup(&group));
    const int value = 3;
    EXPECT_FALSE(SetGroupSetting("Calc.Seed", VarID_int, &value));

    struct Ops : IMapGroupOps
    {
        bool SetGroupSetting(CMapGroup&, const char* name, VarID id, const void* pValue) override
        {
            Seen = std::string(name) + ":" + std::to_string(id) + "=" +
                   std::to_string(*static_cast<const int*>(pValue));
            return true;
        }
        bool IsInit(CMapGroup&) override { return true; }
        bool HasProjectPath(CMapGroup&) override { return true; }
        bool RunCalcScript(CMapGroup&, const std::string&) override { return true; }
        std::string Seen;
    } ops;
    int project = 0;
    theApp().MapGroup = reinterpret_cast<CMapGroup*>(&project);
    SetMapGroupOps(&ops);
    EXPECT_TRUE(SetGroupSetting("Calc.Seed", VarID_int, &value));
    SetMapGroupOps(nullptr);
    theApp().MapGroup = nullptr;
    EXPECT_EQ(ops.Seen, "Calc.Seed:7=3");
}
