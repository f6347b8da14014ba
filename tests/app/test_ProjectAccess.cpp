/*
 * Checks that a group setting is refused while no shell is installed and otherwise reaches the
 * shell with its name, type and value.
 */
#include <gtest/gtest.h>

#include "app/AppShell.h"
#include "app/ProjectAccess.h"
#include "support/LogEnv.h"

using m4tr::test::LogEnv;

TEST(ProjectAccess, SettingsReachTheProjectOnlyThroughTheShell)
{
    LogEnv log;
    const int value = 3;
    EXPECT_FALSE(SetGroupSetting("Calc.Seed", VarID_int, &value));

    struct Shell : CAppShellDefaults
    {
        bool SetProjectSetting(const char* name, VarID id, const void* pValue) override
        {
            Seen = std::string(name) + ":" + std::to_string(id) + "=" +
                   std::to_string(*static_cast<const int*>(pValue));
            return true;
        }
        std::string Seen;
    } ops;
    InstallAppShell(&ops);
    EXPECT_TRUE(SetGroupSetting("Calc.Seed", VarID_int, &value));
    // The shell is a local object, so it is uninstalled before it goes out of scope.
    InstallAppShell(nullptr);
    // The 7 is the number of VarID_int.
    EXPECT_EQ(ops.Seen, "Calc.Seed:7=3");
}
