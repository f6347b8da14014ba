#pragma once
// A temporary user for the settings tests: the folder environment and an open
// event log (LogEnv), a program folder "exe" with its delivered settings
// folder, a per-version user folder, the path settings pointing into them,
// and an empty settings tree. Everything is put back afterwards.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "app/CFont.h"
#include "app/CM4TRApp.h"
#include "base/ProgramState.h"
#include "support/LogEnv.h"
#include "support/TestFiles.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace m4tr::test
{
inline void EnsureSettingsTypes()
{
    if (!VARFAC_IsTypeRegistered(VarID_FileConfig))
    {
        ASSERT_TRUE(VARS_RegisterFileConfigType());
    }
    if (!VARFAC_IsTypeRegistered(VarID_filesel))
    {
        ASSERT_TRUE(VARS_RegisterSelectorTypes());
    }
    if (!VARFAC_IsTypeRegistered(VarID_font))
    {
        ASSERT_TRUE(APP_RegisterFontType());
    }
}

inline void ResetSettingsTree()
{
    CM4TRApp& app = theApp();
    SettingsTree().DeleteAll();
    app.ClimateList = app.MaterialList = app.VegTypeList = nullptr;
    ProgramState().DebugPluginNames = ProgramState().DebugMosaicCacheState = false;
}

class SettingsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureSettingsTypes();
        ResetSettingsTree();
        Root = Log.Env.Root();
        ExeDir = Root / "exe";
        UserDir = Root / "appdata" / "M4TR" / "02.09.3.1 x64";
        ResDir = Root / "resources";
        IniDir = Root / "ini";
        std::filesystem::create_directories(ExeDir / "Settings (default)");
        std::filesystem::create_directories(UserDir);
        ProgramState().ExeDir = ExeDir.string();
        ProgramState().UserlandDir = UserDir.string();
    }
    void TearDown() override
    {
        ResetSettingsTree();
        ProgramState().ExeDir.clear();
        ProgramState().UserlandDir.clear();
    }

    // The two folder settings most tests need; iniDir may be empty.
    void SetPaths(const std::string& iniDir, const std::string& resDir)
    {
        CDirSelector sel;
        sel.Path = iniDir;
        ASSERT_TRUE(SettingsTree().SetItemValueA("Paths.M4TR.IniDir", VarID_dirsel, &sel));
        sel.Path = resDir;
        ASSERT_TRUE(SettingsTree().SetItemValueA("Paths.M4TR.Resources", VarID_dirsel, &sel));
    }

    static std::string Fixture(const std::string& name)
    {
        return ReadFile(std::filesystem::path(M4TR_TEST_DATA_DIR) / "settings" / name);
    }
    // The report texts that reached the log window.
    bool Reported(const std::string& text) const
    {
        for (const auto& t : Log.LogView.Texts())
            if (t == text + "\r\n")
                return true;
        return false;
    }
    // A plain line of the log (CR LF as the log writes it).
    bool Logged(const std::string& text) const
    {
        std::string line;
        for (char c : text)
            if (c == '\n')
                line += "\r\n";
            else if (c != '\r')
                line += c;
        return Log.ReadEntries().find(line + "\r\n") != std::string::npos;
    }
    static CVarList& Tree() { return SettingsTree(); }

    LogEnv Log;
    std::filesystem::path Root, ExeDir, UserDir, ResDir, IniDir;
};
} // namespace m4tr::test
