/*
 * Takes M4TRio_SaveProjectSummary through its checks in order: null handle, uninitialised group,
 * missing project name, then unregistered functions. Each step removes only the obstacle just
 * tested, so the steps cannot be reordered. The last step captures the script that a successful
 * call hands to the script runner.
 */
#include <gtest/gtest.h>
#include <string>

#include "ProjectTestEnv.h"
#include "project/model/ProjectSummary.h"

namespace
{
class ProjectSummary : public m4tr::test::ProjectTest
{
};
} // namespace

TEST_F(ProjectSummary, RunsTheExportFunctionThroughTheScriptLanguage)
{
    const std::string prefix = "M4TRio_SaveProjectSummary error:\r\n - ";
    EXPECT_FALSE(M4TRio_SaveProjectSummary(nullptr));
    EXPECT_TRUE(HasError(prefix + "invalid group handle"));

    EXPECT_FALSE(M4TRio_SaveProjectSummary(&Group()));
    EXPECT_TRUE(HasError(prefix + "map project isn't initialised"));

    ASSERT_TRUE(Group().InitGroup());
    EXPECT_FALSE(M4TRio_SaveProjectSummary(&Group()));
    EXPECT_TRUE(HasError(prefix + "map project name is invalid"));

    ASSERT_TRUE(Group().SetProjectPath((Env.Env.Root() / "a.proj").string().c_str()));
    EXPECT_FALSE(M4TRio_SaveProjectSummary(&Group())); // not registered: a warning line
    EXPECT_TRUE(LogContains("M4TRio_SaveProjectSummary warning:\r\n - function not found\r\n"));

    std::string script;
    // This body is not what the test observes: the export function is only named in the script,
    // which the RunScript2 entry stores instead of running.
    Registry.Add("project.ExportSummaryHTML", [](CVar*, CVar*) { return true; });
    Registry.Add("QelScript.RunScript2", [&](CVar* args, CVar* rval) {
        EXPECT_EQ(rval, nullptr);
        return args->GetList()->GetItemValueA("ScriptStr", VarID_string, &script);
    });
    EXPECT_TRUE(M4TRio_SaveProjectSummary(&Group()));
    EXPECT_EQ(script, "project.ExportSummaryHTML NULL");
}
