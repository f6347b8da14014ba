// The script plug-in's user-interface runners with the program's windows:
// the "Run script" menu item's prompt and the "Run script file" file dialog,
// each driven as a user would, and the scripts they run.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <wx/filedlg.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "app/CExtMenuOption.h"
#include "app/CallByName.h"
#include "app/ServiceTypes.h"
#include "app/dialogs/CTextEdit_dlg.h"
#include "host/CExtManager.h"
#include "host/CQelFunc.h"
#include "host/FunctionCalls.h"
#include "host/HostFunctionTable.h"
#include "platform/MessageBox.h"
#include "project/calllist/HostFn_Common.h"
#include "ui/program/ProgramSeams.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// Texts echoed by the scripts that ran. It is never cleared within a test, so an unchanged size
// after Cancel shows that no further script ran.
std::vector<std::string> g_Echoed;

// Handler of test.echo, which makes a script's run visible to the tests. It fails when the first
// argument is missing or cannot be read as a string, and adds nothing in that case.
bool TestEcho(CVar*, CVar* pArgs)
{
    CVar* pItem = nullptr;
    std::string text;
    if (!pArgs || !pArgs->GetList() || !pArgs->GetList()->GetItemI(0, &pItem) || !pItem->GetValue(&text))
        return false;
    g_Echoed.push_back(text);
    return true;
}

// The plug-in in the build's output folder. SetUp skips the tests when it is missing and otherwise
// loads a copy from the test's own folder.
fs::path BuiltPlugin()
{
    return fs::path(M4TR_BINARY_DIR) / "bin" / "Extensions" / "QelScript_x64.qel";
}

// Runs each test with the script plug-in loaded into a fresh manager. The tests look up the script
// of a menu item, run it with RunScript, and answer the dialog it opens through a ModalDriver.
class ScriptRunnerDialogs : public DialogTest
{
protected:
    // The registrations, shells, paths and plug-in settings have to be in place before the manager
    // loads the plug-in; test.echo is added last, once there is a manager to hold it.
    void SetUp() override
    {
        DialogTest::SetUp();
        if (!fs::exists(BuiltPlugin()))
            GTEST_SKIP() << "the plug-in QelScript is not built";
        // The static keeps the registration to once per process, and the checks skip types that
        // another fixture has already registered.
        static const bool types = (VARFAC_IsTypeRegistered(VarID_ExtMenuOption) || APP_RegisterServiceTypes()) &&
                                  (VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes());
        ASSERT_TRUE(types);
        if (!HOSTFN_GetProvided("application.GetPath"))
        {
            ASSERT_TRUE(PROJECT_RegisterHostFunctions());
        }
        Project = std::make_unique<ScopedProject>();
        InstallHostShell(&HostShellForTest);
        InstallProjectShell(&ProjectShellForTest);
        const fs::path root = Env->Env.Root();
        Resources = root / "Resources";
        fs::create_directories(Resources / "Scripts");
        const fs::path ext = root / "ext";
        fs::create_directories(ext);
        fs::create_directories(root / "ini");
        const std::string res = Resources.string(), extText = ext.string(), ini = (root / "ini").string();
        ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &res));
        ASSERT_TRUE(SetAppValue("Paths.M4TR.ExtDir", VarID_string, &extText));
        ASSERT_TRUE(SetAppValue("Paths.M4TR.IniDir", VarID_string, &ini));
        // The file name must match the FileName setting below, and copy_file throws if the test's
        // folder already holds a copy.
        fs::copy_file(BuiltPlugin(), ext / "QelScript_x64.qel");
        const std::string file = "QelScript_x64.qel";
        const bool enable = true;
        ASSERT_TRUE(SetAppValue("Extensions.DllInfo.QelScript.FileName", VarID_string, &file));
        ASSERT_TRUE(SetAppValue("Extensions.DllInfo.QelScript.EnableFlag", VarID_bool, &enable));
        Manager = std::make_unique<CExtManager>();
        Manager->RegisterHostFunctions();
        ASSERT_TRUE(Manager->LoadDLL("QelScript"));
        // The host's by-name calls go to the loaded plug-in, as in the program.
        SetFunctionRegistry(Manager.get());
        CVar prototype;
        ASSERT_TRUE(prototype.Create(VarID_varlist, "args"));
        ASSERT_TRUE(prototype.GetList()->Create(VarID_string, "text"));
        ASSERT_NE(Manager->LoadQelFuncLocal(&TestEcho, "test.echo", VarID_void, &prototype), nullptr);
        // The global list keeps its content between tests of one process, so it is emptied before
        // each one.
        g_Echoed.clear();
    }
    // Runs after a skipped SetUp too, when there is no manager. The plug-in is released while the
    // shells and the project are still there, and the shells are uninstalled before the fixture's
    // members are destroyed.
    void TearDown() override
    {
        if (Manager)
        {
            Manager->ShutdownDlls();
            Manager->ReleaseDlls();
            Manager.reset();
        }
        InstallHostShell(nullptr);
        InstallProjectShell(nullptr);
        Project.reset();
        DialogTest::TearDown();
    }

    // The script of the plug-in's menu item with that text.
    static std::string MenuScript(const std::string& text)
    {
        int index = -1;
        CVar* pIds = nullptr;
        void* pData = nullptr;
        if (!GetAppValue(("Qelmite.Menu.Tree.Extensions.QelScript." + text).c_str(), VarID_int, &index) ||
            !SettingsTree().GetItemA("Qelmite.Menu.IDs", &pIds) ||
            !pIds->GetList()->GetItemDataI(index, VarID_ExtMenuOption, &pData))
            return {};
        // The cast relies on GetItemDataI having been asked for VarID_ExtMenuOption data just
        // above.
        return static_cast<CExtMenuOption*>(pData)->Script;
    }

    std::unique_ptr<ScopedProject> Project;
    // Installed by address in SetUp, so they have to live until TearDown has uninstalled them.
    CProgramHostShell HostShellForTest;
    CProgramProjectShell ProjectShellForTest;
    std::unique_ptr<CExtManager> Manager;
    fs::path Resources;
};

// The menu item runs its script as the main window does: the prompt asks
// for a script, which runs when the user confirms it.
TEST_F(ScriptRunnerDialogs, RunScriptPromptsForAScriptAndRunsIt)
{
    const std::string script = MenuScript("Run script");
    ASSERT_EQ(script, "QelScript.RunScriptUI");
    std::string snapshot;
    ModalDriver driver;
    // Queued before RunScript, which does not return until the prompt has been answered and the
    // typed script has run.
    driver.Then(
        [&](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle(), "Enter QelScript:");
            TypeText(&d, CTextEdit_dlg::IDC_TEXT, "test.echo \"typed by hand\"");
            snapshot = SaveSnapshot(&d, "script_prompt");
            Click(&d, platform::IDOK);
        });
    EXPECT_TRUE(RunScript("qs", script, nullptr, nullptr, nullptr));
    EXPECT_TRUE(driver.Done());
    // The echo shows that the text typed into the prompt was itself run as a script, and that it
    // ran once.
    EXPECT_EQ(g_Echoed, std::vector<std::string>{"typed by hand"});
    ASSERT_FALSE(snapshot.empty());
    const fs::path pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
    fs::create_directories(pictures);
    // Overwriting lets the test run again in the same build folder, where the picture of the last
    // run is still present.
    fs::copy_file(snapshot, pictures / "script_prompt.png", fs::copy_options::overwrite_existing);

    // Cancel runs nothing and is no failure.
    driver.Then([](wxDialog& d) { Click(&d, platform::IDCANCEL); });
    EXPECT_TRUE(RunScript("qs", script, nullptr, nullptr, nullptr));
    // Still the one echo from the confirmed prompt.
    EXPECT_EQ(g_Echoed.size(), 1u);
}

TEST_F(ScriptRunnerDialogs, RunScriptFileChoosesAScriptFileAndRunsIt)
{
    const fs::path file = Resources / "Scripts" / "picked.qs";
    // The comment line and the "\r\n" breaks are part of the check: the runner has to pass over
    // the first and echo "picked" without a stray "\r".
    std::ofstream(file, std::ios::binary) << "// chosen in the dialog\r\ntest.echo \"picked\"\r\n";
    const std::string script = MenuScript("Run script file");
    ASSERT_EQ(script, "QelScript.RunScriptFileUI");
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            auto* files = dynamic_cast<wxFileDialog*>(&d);
            ASSERT_NE(files, nullptr);
            EXPECT_NE(files->GetWildcard().Find("QelScript files (*.qs)"), wxNOT_FOUND);
            files->SetPath(wxString::FromUTF8(file.string()));
            // Waits until the file dialog reports the path as chosen, because ending it earlier
            // could return another selection.
            ASSERT_TRUE(WaitForChooserPath(d, file.string()));
            files->EndModal(wxID_OK);
        });
    EXPECT_TRUE(RunScript("qs", script, nullptr, nullptr, nullptr));
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(g_Echoed, std::vector<std::string>{"picked"});

    // Cancelling the file dialog is no failure either: RunScript still returns true and the echo
    // count stays at 1.
    driver.Then([](wxDialog& d) { d.EndModal(wxID_CANCEL); });
    EXPECT_TRUE(RunScript("qs", script, nullptr, nullptr, nullptr));
    EXPECT_EQ(g_Echoed.size(), 1u);
}
} // namespace
