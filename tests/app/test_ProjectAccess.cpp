#include <gtest/gtest.h>

#include "app/CM4TRApp.h"
#include "app/ProjectAccess.h"
#include "support/LogEnv.h"

using m4tr::test::LogEnv;

TEST(ProjectAccess, ViewAndProjectAreAbsentUntilSet)
{
    LogEnv log;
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
