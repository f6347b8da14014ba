// The program's own connection of its layers: the shells its start-up
// installs and its shutdown removes, and a project worked on in the program's
// own configuration (its shells and registrations, no test stand-ins).
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/AppShell.h"
#include "app/CClimate.h"
#include "app/CM4TRApp.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "host/HostShell.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapsShell.h"
#include "maps/ProjectMapList.h"
#include "platform/Sound.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "project/model/ProjectShell.h"
#include "support/LogEnv.h"
#include "support/RecordingView.h"
#include "ui/frame/M4TRDoc.h"
#include "ui/program/ProgramRegistration.h"
#include "ui/program/ProgramSeams.h"
#include "ui/program/ProgramWindows.h"
#include "vars/CFileConfig.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarsShell.h"

namespace fs = std::filesystem;

namespace
{
// Whether every shell that a lower layer reads is installed.
struct ShellsInstalled
{
    bool Log, Vars, Maps, Host, App, Project;
    static ShellsInstalled Now()
    {
        return {EventLog().LogView.load() != nullptr, IsVarsShellInstalled(), IsMapsShellInstalled(),
                IsHostShellInstalled(),               IsAppShellInstalled(),  IsProjectShellInstalled()};
    }
    bool All() const { return Log && Vars && Maps && Host && App && Project; }
    bool None() const { return !Log && !Vars && !Maps && !Host && !App && !Project; }
};
} // namespace

TEST(ProgramRegistration, StartUpInstallsEveryShellAndShutdownRemovesThemAll)
{
    EXPECT_TRUE(ShellsInstalled::Now().None());
    InstallProgramShells(new m4tr::test::RecordingLogView);
    EXPECT_TRUE(ShellsInstalled::Now().All());
    RemoveProgramShells();
    EXPECT_TRUE(ShellsInstalled::Now().None());
}

// The program's sounds and its window seam are its own, not the silent
// default nor a test's; a sink a test installed first is left to answer.
TEST(ProgramRegistration, StartUpInstallsTheProgramsSoundAndWindowSeam)
{
    ASSERT_EQ(platform::GetSoundSink(), nullptr);
    EXPECT_FALSE(IsProgramWindowsInstalled());
    InstallProgramShells(new m4tr::test::RecordingLogView);
    platform::ISoundSink* sink = platform::GetSoundSink();
    ASSERT_NE(sink, nullptr) << "the silent default";
    EXPECT_EQ(typeid(*sink), typeid(CProgramSound));
    ASSERT_TRUE(IsProgramWindowsInstalled());
    EXPECT_EQ(typeid(ProgramWindows()), typeid(CProgramWindows));
    RemoveProgramShells();
    EXPECT_EQ(platform::GetSoundSink(), nullptr);
    EXPECT_FALSE(IsProgramWindowsInstalled());

    struct Recording final : platform::ISoundSink
    {
        bool PlaySoundFile(const std::string&) override { return true; }
        bool MessageBeep(unsigned) override { return true; }
        bool SystemSuspend() override { return true; }
    } recording;
    platform::SetSoundSink(&recording);
    InstallProgramShells(new m4tr::test::RecordingLogView);
    EXPECT_EQ(platform::GetSoundSink(), &recording);
    RemoveProgramShells();
    EXPECT_EQ(platform::GetSoundSink(), &recording);
    platform::SetSoundSink(nullptr);
}

// Two climates of the application's library, saved with a project and found
// again by name when it is reopened, in any letter case.
TEST(ProgramRegistration, AProjectKeepsItsClimatesByNameInTheProgramsOwnConfiguration)
{
    m4tr::test::LogEnv log;
    // The event log window, which the program owns once installed.
    auto* view = new m4tr::test::RecordingLogView;
    InstallProgramShells(view);
    ASSERT_TRUE(RegisterProgramTypes()) << ::testing::PrintToString(view->Texts());
    // The program's document; the map view does not draw maps yet, so the
    // program offers the project no view, which opening a project needs:
    // this test adds one to the program's windows.
    CM4TRDoc document(nullptr);
    struct WithView : CProgramProjectShell
    {
        IProjectView* GetView() override { return &MapView; }
        m4tr::test::RecordingView MapView;
    } windows;
    InstallProjectShell(&windows);
    const std::string iniDir = (log.Env.Root() / "ini").string();
    fs::create_directories(iniDir);
    ASSERT_TRUE(SetAppValue("Paths.M4TR.IniDir", VarID_string, &iniDir));
    CM4TRApp& app = theApp();
    void* data = nullptr;
    ASSERT_TRUE(SettingsTree().GetOrCreateData(VarID_varlist, "Climates", &data));
    app.ClimateList = static_cast<CVarList*>(data);
    for (const char* name : {"Alpine", "Desert"})
    {
        CClimate* climate = nullptr;
        ASSERT_TRUE(AddClimate(&climate));
        climate->Name = name;
    }
    EXPECT_EQ(FindAppClimate("dEsErT"), 1);
    EXPECT_EQ(FindAppClimate("Alpine"), 0);
    EXPECT_EQ(FindAppClimate("Polar"), -1);

    // The design map is saved in the built-in raw format.
    void* format = nullptr;
    ASSERT_TRUE(SettingsTree().CreateDataEx(VarID_FileConfig, "Formats.Generic maps.DM.raw", &format));
    auto* raw = static_cast<CFileConfig*>(format);
    raw->FileExt = "raw";
    raw->Flags = FILECFG_NATIVE | FILECFG_LOAD | FILECFG_SAVE;
    raw->Default = true;
    const int32_t edge = 8;
    ASSERT_TRUE(raw->SetOptionValue("Import.Width", VarID_int, &edge));
    ASSERT_TRUE(raw->SetOptionValue("Import.Height", VarID_int, &edge));

    ASSERT_TRUE(Project_CreateAppMapGroup());
    CMapGroup& group = *MapGroupOrNull();
    ASSERT_TRUE(group.InitMapList());
    ASSERT_TRUE(group.InitGroup());
    CMapWrap* dm = nullptr;
    ASSERT_TRUE(GetMap("DM", &dm));
    ASSERT_TRUE(dm->InitMap(8, 8, MAPTYPE_DM));
    ASSERT_TRUE(group.AddClimate(0));
    ASSERT_TRUE(group.AddClimate(1));
    const fs::path file = log.Env.Root() / "alps" / "alps.proj";
    ASSERT_TRUE(group.SaveGroupAs(file.string().c_str()));
    ASSERT_TRUE(group.FreeGroup(true));
    EXPECT_EQ(group.nClimates(), 0);

    ASSERT_TRUE(group.OpenGroup(file.string().c_str())) << ::testing::PrintToString(view->Texts());
    ASSERT_EQ(group.nClimates(), 2);
    EXPECT_EQ(group.GetClimateIndex("Alpine"), 0);
    EXPECT_EQ(group.GetClimateIndex("Desert"), 1);
    EXPECT_EQ(view->Texts(), std::vector<std::string>{});

    Project_DeleteAppMapGroup();
    app.ClimateList = nullptr;
    RemoveProgramShells();
    EXPECT_TRUE(ShellsInstalled::Now().None());
}
