/*
 * Checks how local settings are located, loaded into the settings tree and saved again, and how a
 * load corrects the thread count. The tests put values in the tree or a file on disk, call
 * LoadLocalIni, then look at the tree, the program state and the log. Tree and program state are
 * shared, so a value set before one load is still there for the next unless the test resets it.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "SettingsTestEnv.h"
#include "app/AppShell.h"
#include "app/LocalSettings.h"
#include "base/ProgramState.h"
#include "support/ProcessorCount.h"

using m4tr::test::WriteFile;

namespace fs = std::filesystem;
using m4tr::test::SettingsTest;

namespace
{
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

class LocalSettings : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // Built from Root, which belongs to the base fixture, so the base set-up runs first.
        SharedDir = Root / "appdata" / "M4TR" / "All versions" / "Settings";
    }
    int Int(const char* path)
    {
        // Starts at a number no test here expects, so a failed read cannot pass for a real
        // setting.
        int v = -99;
        EXPECT_TRUE(Tree().GetItemValueA(path, VarID_int, &v)) << path;
        return v;
    }
    bool Bool(const char* path)
    {
        uint8_t v = 0;
        EXPECT_TRUE(Tree().GetItemValueA(path, VarID_bool, &v)) << path;
        return v != 0;
    }

    fs::path SharedDir;
    // Four processors unless a test says otherwise.
    m4tr::test::ProcessorCount Processors{4};
};
} // namespace

TEST(ThreadCount, IsClampedToTheProcessorsAndToEight)
{
    // The processor limit is applied before the cap of 8, and each step quotes the count it was
    // given. So 20 on 16 processors becomes 16, and the second text speaks of 16, not 20. With 16
    // on 16 the first step has nothing to correct and only the cap is reported.
    const struct
    {
        int count, processors, result;
        bool changed;
        const char* text;
    } cases[] = {
        {16, 16, 8, true, "\r\n >> Error: Max thread count was 16 (max is 8). Defaulting to 8."},
        {0, 4, 1, true, "\r\n >> Error: Max thread count was 0. Defaulting to 1 for saftey."},
        {-3, 4, 1, true, "\r\n >> Error: Max thread count was -3. Defaulting to 1 for saftey."},
        {6, 4, 4, true,
         "\r\n >> Error: Max thread count was 6, which is more than core count of 4. Resetting to 4."},
        {3, 4, 3, false, "\r\n >> Max thread count was 3"},
        // Above the processors and above the cap: both texts, and 8.
        {20, 16, 8, true,
         "\r\n >> Error: Max thread count was 20, which is more than core count of 16. Resetting to 16."
         "\r\n >> Error: Max thread count was 16 (max is 8). Defaulting to 8."},
    };
    for (const auto& c : cases)
    {
        // Fresh for each case, since the whole text is compared and changed has to be seen turning
        // true.
        std::string line;
        bool changed = false;
        EXPECT_EQ(CheckThreadCount(c.count, c.processors, line, changed), c.result) << c.count;
        EXPECT_EQ(changed, c.changed) << c.count;
        EXPECT_EQ(line, c.text) << c.count;
    }
}

TEST_F(LocalSettings, ThreadCountIsTakenFromTheProcessorsOrTheSettingAndStored)
{
    // No file: automatic on 16 processors.
    ProgramState().Processors = 16;
    // The 16 detected processors pass through the same correction as a stored count, so 8 ends up
    // in the tree.
    LoadLocalIni();
    EXPECT_EQ(Int("Local.Calc.ThreadManager.MaxThreadCount"), 8);
    EXPECT_TRUE(Bool("Local.Calc.ThreadManager.AutoDetectCoreCount"));
    EXPECT_TRUE(Bool("Local.Calc.ThreadManager.EnableMultithreading"));
    EXPECT_TRUE(Bool("Local.Calc.ThreadManager.YieldInBgnd"));
    EXPECT_FALSE(Bool("Local.Debug.WritePluginNameInEventLog"));
    EXPECT_FALSE(Bool("Local.Debug.WriteMosaicCacheStateToEventLog"));
    EXPECT_TRUE(
        Logged("Reading max core count from Windows process affinity mask...\r\n >> Error: Max thread "
               "count was 16 (max is 8). Defaulting to 8."));
    // The correction is worded as an error but goes to the log entries only; the log view stays
    // empty.
    EXPECT_TRUE(Log.LogView.Texts().empty());

    // Automatic off with a stored 0.
    const uint8_t off = 0;
    const int zero = 0;
    // There is no file on disk, so the values set here survive the next load and play the part of
    // stored settings.
    ASSERT_TRUE(Tree().SetItemValueA("Local.Calc.ThreadManager.AutoDetectCoreCount", VarID_bool, &off));
    ASSERT_TRUE(Tree().SetItemValueA("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &zero));
    LoadLocalIni();
    // The processor count is still 16, so automatic detection would have given 8; 1 shows that the
    // stored 0 was used and raised.
    EXPECT_EQ(Int("Local.Calc.ThreadManager.MaxThreadCount"), 1);

    // 6 stored on 4 processors.
    ProgramState().Processors = 4;
    const int six = 6;
    ASSERT_TRUE(Tree().SetItemValueA("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &six));
    LoadLocalIni();
    // Automatic detection is still off from the step above, so the stored 6 is what gets cut to 4.
    EXPECT_EQ(Int("Local.Calc.ThreadManager.MaxThreadCount"), 4);
    EXPECT_TRUE(
        Logged("Reading max core count from local settings...\r\n >> Error: Max thread count was 6, which "
               "is more than core count of 4. Resetting to 4."));
}

TEST_F(LocalSettings, OlderFileIsReadAndTheNewNameWritten)
{
    fs::create_directories(SharedDir);
    WriteFile(SharedDir / "local.ini.xml", kDecl +
                                               "<varlist name=\"Local\">\r\n"
                                               "\t<varlist name=\"MosaicCache\">\r\n"
                                               "\t\t<bool name=\"AutoMode\">true</bool>\r\n"
                                               "\t\t<varlist name=\"GenericMaps\">\r\n"
                                               "\t\t\t<int64 name=\"Default\">256</int64>\r\n"
                                               "\t\t</varlist>\r\n"
                                               "\t</varlist>\r\n"
                                               "\t<varlist name=\"Debug\">\r\n"
                                               "\t\t<bool name=\"WritePluginNameInEventLog\">true</bool>\r\n"
                                               "\t</varlist>\r\n"
                                               "</varlist>\r\n");
    // Only the file without a version in its name exists, so that is the path given for reading.
    EXPECT_EQ(GetLocalIniPath(true), (SharedDir / "local.ini.xml").string());
    LoadLocalIni();
    int64_t cache = 0;
    ASSERT_TRUE(Tree().GetItemValueA("Local.MosaicCache.GenericMaps.Default", VarID_int64, &cache));
    // The file says 256, yet the tree holds 64 after the load: loading also applies its own rules
    // to the values it has read.
    EXPECT_EQ(cache, 64);
    EXPECT_TRUE(ProgramState().DebugPluginNames);

    ASSERT_TRUE(SaveLocalIni());
    EXPECT_TRUE(fs::exists(SharedDir / "local_2_9_0_1.ini.xml"));
    EXPECT_TRUE(Logged("Saving local settings to '" + (SharedDir / "local_2_9_0_1.ini.xml").string() + "'"));

    // From now on the new file is the one read.
    const uint8_t off = 0;
    ASSERT_TRUE(Tree().SetItemValueA("Local.Debug.WritePluginNameInEventLog", VarID_bool, &off));
    ASSERT_TRUE(SaveLocalIni());
    // Drops the values in memory, so the next load has to get the flag from disk. The older file
    // was written with true, so reading that one would turn the flag on again.
    m4tr::test::ResetSettingsTree();
    LoadLocalIni();
    EXPECT_FALSE(ProgramState().DebugPluginNames);
}

TEST_F(LocalSettings, WithoutAUserFolderNothingIsReadOrWrittenAtTheRoot)
{
    const std::string userland = ProgramState().UserlandDir;
    ProgramState().UserlandDir.clear();
    const int32_t value = 7;
    ASSERT_TRUE(Tree().SetItemValueA("Local.Probe", VarID_int, &value));
    // An empty path, rather than one that starts at the root of the file system because the folder
    // in front is blank.
    EXPECT_EQ(GetLocalIniPath(false), "");
    EXPECT_FALSE(SaveLocalIni()) << "no file, so no success";
    LoadLocalIni();
    // Put back before the checks, so that only the path, save and load calls above run without a
    // user folder.
    ProgramState().UserlandDir = userland;
    EXPECT_TRUE(Logged("CM4TRApp::LoadLocalIni: no user folder is set, so there are no local settings to load"));
    EXPECT_EQ(Int("Local.Probe"), 7) << "the settings in memory are kept";
}

TEST_F(LocalSettings, UnreadableFileLeavesLocalAsItWasAndSkipsTheRules)
{
    // The closing varlist tag is left out, so the XML cannot be parsed.
    WriteFile(SharedDir / "local_2_9_0_1.ini.xml", kDecl + "<varlist name=\"Local\">\r\n");
    const int keep = 5;
    ASSERT_TRUE(Tree().SetItemValueA("Local.Keep", VarID_int, &keep));
    LoadLocalIni();
    EXPECT_TRUE(Reported("CM4TRApp::LoadLocalIni error:\r\n - could not load local.ini.xml"));
    EXPECT_EQ(Int("Local.Keep"), 5);
    // A load that runs through creates the thread settings under Local.Calc, so their absence
    // shows that the later steps were skipped.
    EXPECT_FALSE(Tree().ItemExistsA("Local.Calc"));
}

TEST_F(LocalSettings, ProjectReceivesTheCacheSettingsThatExist)
{
    // Stands in for the application and records which settings arrive. A setting missing from the
    // tree comes as a null pointer, which the flags note as false and Threshold as -1.
    struct Shell : CAppShellDefaults
    {
        bool HasProject() override { return Project; }
        void ApplyProjectCacheSettings(const bool*, const bool* flag, const int* target, const int* threshold,
                                       const int*) override
        {
            Called = true;
            HasFlag = flag != nullptr;
            HasTarget = target != nullptr;
            Threshold = threshold ? *threshold : -1;
        }
        bool Project = false, Called = false, HasFlag = false, HasTarget = false;
        int Threshold = -1;
    } shell;
    // The shell is a local object, so it has to be uninstalled before the test returns, or a
    // dangling pointer would stay installed.
    InstallAppShell(&shell);
    const int threshold = 80;
    ASSERT_TRUE(Tree().SetItemValueA("Local.MosaicCache.CompactorThreshold", VarID_int, &threshold));

    LoadLocalIni(); // no project
    EXPECT_FALSE(shell.Called);
    shell.Project = true;
    LoadLocalIni();
    EXPECT_TRUE(shell.Called);
    // Only CompactorThreshold was put in the tree. Even after two loads the other two are null, so
    // loading does not fill in defaults for them.
    EXPECT_FALSE(shell.HasFlag);
    EXPECT_FALSE(shell.HasTarget);
    EXPECT_EQ(shell.Threshold, 80);
    InstallAppShell(nullptr);
}
