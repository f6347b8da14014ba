/*
 * Builds and takes down the world a project test runs in. Type registration and the script engine
 * last for the whole process, while shells, the sound sink, the project and the settings entries
 * are made for each test. SetUp installs the shells before it creates the project, and TearDown
 * deletes the project before it removes them, so the project has its shells for its whole life.
 * The other methods read back logs and settings or create maps, climates and folders.
 */
#include "ProjectTestEnv.h"

#include <filesystem>

#include "app/CClimate.h"
#include "app/ClimateTypes.h"
#include "app/ResourceLists.h"
#include "maps/CMapWrap.h"
#include "maps/MapClamp.h"
#include "maps/MapResample.h"
#include "maps/MapsRegister.h"
#include "maps/ProjectMapList.h"
#include "project/calllist/COrvelProgram.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace m4tr::test
{
void EnsureProjectRegistered()
{
    // Runs once, and its result is kept, so a failed registration fails each later test too. Types
    // that other fixtures may have registered are checked first, and "&& ok" stands last so that a
    // failure does not skip the following steps.
    static const bool s_Registered = [] {
        bool ok = VARFAC_IsTypeRegistered(VarID_buffer) || VARS_RegisterDataTypes();
        ok = MAPS_RegisterTypes() && ok;
        ok = (VARFAC_IsTypeRegistered(VarID_climate) || APP_RegisterClimateTypes()) && ok;
        ok = PROJECT_RegisterTypes() && ok;
        return GetScriptEngine().Init() && ok;
    }();
    ASSERT_TRUE(s_Registered);
}

void ProjectTest::SetUp()
{
    EnsureProjectRegistered();
    ASSERT_TRUE(Env.Opened());
    InstallMapsShell(&ShellForMaps);
    InstallAppShell(&ShellForApp);
    InstallHostShell(&ShellForHost);
    Shell.View = &View;
    Shell.Progress = &Progress;
    Shell.Document = &Document;
    InstallProjectShell(&Shell);
    platform::SetSoundSink(&Sound);
    ASSERT_TRUE(Project_CreateAppMapGroup());
    void* pData = nullptr;
    ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "Climates", &pData));
    // Points into the settings tree, so TearDown clears it before "Climates" is deleted.
    theApp().ClimateList = static_cast<CVarList*>(pData);
}

void ProjectTest::TearDown()
{
    Project_DeleteAppMapGroup();
    InstallMapsShell(nullptr);
    InstallAppShell(nullptr);
    InstallHostShell(nullptr);
    InstallProjectShell(nullptr);
    platform::SetSoundSink(nullptr);
    ShellForMaps.Resample = nullptr;
    ShellForMaps.Clamp = nullptr;
    theApp().ClimateList = nullptr;
    CVarList& tree = SettingsTree();
    for (const char* name : {"Climates", "Qelmite", "ThreadOps", "CalcScripts", "MRU", "Paths"})
    {
        const int index = tree.FindItemA(name);
        if (index >= 0)
            tree.DeleteItemI(index);
    }
    // The engine outlives the test, so its programs would otherwise show up in the next one.
    if (CVarList* pPrograms = GetScriptEngine().GetProgramList())
        pPrograms->DeleteAll();
}

std::vector<std::string> ProjectTest::Errors()
{
    std::vector<std::string> texts = Env.LogView.Texts();
    // Cuts one trailing line break: "abc\r\n" becomes "abc", and a text without one stays as it
    // is.
    for (std::string& text : texts)
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
            text.resize(text.size() - 2);
    return texts;
}

// Needs the whole report to match; ErrorContains accepts a part of it.
bool ProjectTest::HasError(const std::string& text)
{
    const auto errors = Errors();
    return std::find(errors.begin(), errors.end(), text) != errors.end();
}

std::vector<std::string> ProjectTest::RecentProjects()
{
    std::vector<std::string> out;
    void* pData = nullptr;
    // No list yet means no recent projects, which is an empty result and not an error.
    if (!SettingsTree().GetItemDataA("MRU", VarID_varlist, &pData) || !pData)
        return out;
    const auto* pList = static_cast<const CVarList*>(pData);
    for (int i = 0; i < pList->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        std::string path;
        if (pList->GetItemI(i, &pItem) && pItem->GetValue(&path))
            out.push_back(pItem->GetName() + "=" + path);
    }
    return out;
}

bool ProjectTest::ErrorContains(const std::string& part)
{
    for (const std::string& error : Errors())
        if (error.find(part) != std::string::npos)
            return true;
    return false;
}

CMapWrap* ProjectTest::MakeMap(const char* name, int nx, int ny, int type)
{
    CMapWrap* pMap = nullptr;
    if (!GetOrCreateMap(name, &pMap) || !pMap)
        return nullptr;
    // With nx of 0 or less the map is created but left uninitialised, for tests that need an empty
    // one.
    if (nx > 0 && !pMap->InitMap2(nx, ny, type, 1.0f, false, MAPALLOC_RAM, 0))
        return nullptr;
    return pMap;
}

void ProjectTest::AddAppClimate(const std::string& name)
{
    CClimate* pClimate = nullptr;
    ASSERT_TRUE(AddClimate(&pClimate));
    pClimate->Name = name;
}

std::string ProjectTest::MakeResources()
{
    const std::filesystem::path folder = Env.Env.Root() / "Resources";
    std::filesystem::create_directories(folder / "Scripts");
    std::filesystem::create_directories(folder / "Graphs");
    const std::string path = folder.string();
    // EXPECT is used because ASSERT can't return from a function that has a value to give back.
    EXPECT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &path));
    return path;
}
} // namespace m4tr::test
