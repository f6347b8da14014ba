// The real program's update notices: start-up sets up the default channel,
// and the view's timer runs the automatic check once start-up is complete;
// without the download plug-in it is skipped before any question is asked.
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "ProgramDriver.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace m4tr::test;

TEST(ProgramUpdates, StartUpMakesTheAlertsChannelAndTheCheckWithoutDownloaderAsksNothing)
{
    ProgramEnv env;
    XConnection dpy(env.Display.Name());
    ASSERT_NE(dpy.Get(), nullptr);
    Program program(env.ProgramFile());
    const Window frame = WaitForWindow(dpy.Get(), program, "Untitled - M4TR", 60s);
    ASSERT_NE(frame, 0u);
    EXPECT_TRUE(env.WaitForLogLine(" - no download plugin, check skipped", 30s)) << env.ReadLog();
    EXPECT_EQ(FindWindow(dpy.Get(), program.Pid(), "M4TR"), 0u) << "no question box";

    SendDeleteWindow(dpy.Get(), frame);
    const std::optional<int> status = program.WaitForExit(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << env.ReadLog();

    // The local settings saved at exit hold the channel, not skipped, and
    // the consent is still to be asked.
    const std::string local = ReadFile(env.LocalSettingsFile());
    EXPECT_NE(local.find("<varlist name=\"Alerts\">"), std::string::npos) << local;
    EXPECT_NE(local.find("https://m4tr.example.org/M4TR/downloads/updates/alerts.xml"), std::string::npos);
    EXPECT_NE(local.find("<bool name=\"SkipFlag\">false</bool>"), std::string::npos);
    EXPECT_EQ(local.find("FirstCheckFlag"), std::string::npos);
}
