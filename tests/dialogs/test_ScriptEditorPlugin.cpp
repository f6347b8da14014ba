// The script editor plug-in with the script plug-in, loaded through the
// extension manager and called by name as the host calls it: the request
// flags, the window's commands driven through its controls and menu ids,
// the files it writes, and a picture of the editor under the build folder.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <wx/filedlg.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "app/AppShell.h"
#include "app/CallByName.h"
#include "app/ServiceTypes.h"
#include "host/CExtManager.h"
#include "host/CQelFunc.h"
#include "host/FunctionCalls.h"
#include "host/HostFunctionTable.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "project/calllist/HostFn_Common.h"
#include "support/TestAppShell.h"
#include "ui/program/ProgramSeams.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// SED_EDIT is a control id that SedEdit looks up with GetDlgItem. The others are command ids that
// the tests pass to SedMenu, which converts the ones from 0x8000 up before sending.
enum SedIds
{
    SED_EDIT = 16000,
    SED_SAVE = 57603,
    SED_COMPILE = 32775,
    SED_RUN = 32776,
    SED_AUTOSAVE = 32780,
    SED_USERGUIDE = 32777,
    SED_SAVEAS = 57604,
    SED_NEW = 57600,
    SED_OPEN = 57601,
    SED_FUNCBROWSER = 32779,
};

// Texts echoed by scripts, in the order they ran. A test compares this list to tell a script that
// was run from one that was merely compiled, and to see which version of a text was run.
std::vector<std::string> g_SedEchoed;

// Registered as test.echo in SetUp, so a script line such as test.echo "2" appends 2 to
// g_SedEchoed. It returns false when there is no argument list, no first item, or a first item
// that cannot be read as a string; the return variable is not used, as the command is registered
// as void.
bool SedEcho(CVar*, CVar* pArgs)
{
    CVar* pItem = nullptr;
    std::string text;
    if (!pArgs || !pArgs->GetList() || !pArgs->GetList()->GetItemI(0, &pItem) || !pItem->GetValue(&text))
        return false;
    g_SedEchoed.push_back(text);
    return true;
}

// The plug-in as the build leaves it: QelScript gives bin/Extensions/QelScript_x64.qel under the
// build folder. SetUp builds the same "_x64.qel" name for its copies, so the two suffixes must
// stay alike.
fs::path SedBuilt(const char* name)
{
    return fs::path(M4TR_BINARY_DIR) / "bin" / "Extensions" / (std::string(name) + "_x64.qel");
}

// Reads in binary so that the tests see the line breaks exactly as the editor stored them. A file
// that cannot be opened gives an empty string, the same as an empty file, so use fs::exists where
// the difference matters.
std::string SedRead(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ProcessEvent runs the handler before it returns, so a test can check the title, text or file on
// the next line. A command that shows another modal dialog returns after that dialog has closed.
void SedMenu(wxWindow& dlg, int id)
{
    // The toolkit's window id of a command: its resource number less 32768.
    wxCommandEvent event(wxEVT_MENU, id >= 0x8000 ? id - 0x8000 : id);
    event.SetEventObject(&dlg);
    dlg.GetEventHandler()->ProcessEvent(event);
}

// Sends the key as a char hook, the event with which a dialog can take a key ahead of the focused
// control. It goes straight to the dialog, so the result does not depend on which control has the
// focus.
void SedKey(wxWindow& dlg, int key)
{
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(&dlg);
    dlg.GetEventHandler()->ProcessEvent(event);
}

// Gives null when the control is absent or is not a text control. The first test asserts that it
// exists; the later ones use the result directly.
wxTextCtrl* SedEdit(const wxWindow& dlg)
{
    return dynamic_cast<wxTextCtrl*>(platform::gui::GetDlgItem(&dlg, SED_EDIT));
}

// A missing button and a hidden one both give false, so the tests do not depend on how the editor
// leaves its buttons out.
bool SedButtonShown(const wxWindow& dlg, int id)
{
    const wxWindow* button = platform::gui::GetDlgItem(&dlg, id);
    return button && button->IsShown();
}

// The shared modeless editor, when it is on screen.
wxDialog* SedSharedWindow()
{
    for (wxWindow* wnd : wxTopLevelWindows)
        if (auto* dlg = dynamic_cast<wxDialog*>(wnd);
            dlg && dlg->IsShown() && dlg->GetTitle().StartsWith("M4TR Script Editor"))
            return dlg;
    return nullptr;
}

// Gives each test its own project, shells, script folder and extension manager with both plug-ins
// loaded. A test queues its dialog steps and message box answers, calls Edit, then checks the
// result, the return list, the files and the log.
class ScriptEditorPlugin : public DialogTest
{
  protected:
    // The order matters: types and host functions are registered first, then the shells, paths and
    // extension settings are put in place, and only then is the manager created and asked to load
    // the plug-ins.
    void SetUp() override
    {
        DialogTest::SetUp();
        for (const char* name : {"QelScript", "kvScriptEditor"})
            if (!fs::exists(SedBuilt(name)))
                GTEST_SKIP() << "the plug-in " << name << " is not built";
        // Type registration outlasts a single test, so the static runs it once per process. The
        // checks for registered types cover the case that another fixture in the same process has
        // done it already.
        static const bool types =
            (VARFAC_IsTypeRegistered(VarID_ExtMenuOption) || APP_RegisterServiceTypes()) &&
            (VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes());
        ASSERT_TRUE(types);
        // One known function stands for the whole table: when application.GetPath is provided, the
        // host functions were registered earlier in this process and are not registered again.
        if (!HOSTFN_GetProvided("application.GetPath"))
        {
            ASSERT_TRUE(PROJECT_RegisterHostFunctions());
        }
        Project = std::make_unique<ScopedProject>();
        InstallHostShell(&HostShell);
        InstallProjectShell(&ProjectShell);
        const fs::path root = Env->Env.Root();
        Resources = root / "Resources";
        Scripts = Resources / "Scripts";
        fs::create_directories(Scripts);
        const fs::path ext = root / "ext";
        fs::create_directories(ext);
        fs::create_directories(root / "ini");
        const std::string res = Resources.string(), extText = ext.string(), ini = (root / "ini").string();
        ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &res));
        ASSERT_TRUE(SetAppValue("Paths.M4TR.ExtDir", VarID_string, &extText));
        ASSERT_TRUE(SetAppValue("Paths.M4TR.IniDir", VarID_string, &ini));
        CVar* pLocal = nullptr; // the program's local settings list
        // Makes sure that the Local list exists, since the editor's auto-save option and its
        // window position are kept below it.
        ASSERT_TRUE(SettingsTree().GetOrCreateEx(VarID_varlist, "Local", &pLocal));
        const bool enable = true;
        // LoadDLL is given just the bare name, so the file name and enable flag are stored under
        // Extensions.DllInfo.<name> beforehand, and the plug-in is copied into the folder set as
        // ExtDir.
        for (const char* name : {"QelScript", "kvScriptEditor"})
        {
            const std::string file = std::string(name) + "_x64.qel";
            // copy_file throws when the target exists, so this relies on the test root holding no
            // copy from an earlier test.
            fs::copy_file(SedBuilt(name), ext / file);
            const std::string base = std::string("Extensions.DllInfo.") + name;
            ASSERT_TRUE(SetAppValue((base + ".FileName").c_str(), VarID_string, &file));
            ASSERT_TRUE(SetAppValue((base + ".EnableFlag").c_str(), VarID_bool, &enable));
        }
        Manager = std::make_unique<CExtManager>();
        Manager->RegisterHostFunctions();
        ASSERT_TRUE(Manager->LoadDLL("QelScript"));
        ASSERT_TRUE(Manager->LoadDLL("kvScriptEditor"));
        // Lets calls by name that do not go through the fixture's Manager reach the same plug-ins;
        // M4TRfns::EditScriptModal is used that way below.
        SetFunctionRegistry(Manager.get());
        CVar prototype;
        ASSERT_TRUE(prototype.Create(VarID_varlist, "args"));
        // The single string argument is the item that SedEcho reads at index 0.
        ASSERT_TRUE(prototype.GetList()->Create(VarID_string, "text"));
        ASSERT_NE(Manager->LoadQelFuncLocal(&SedEcho, "test.echo", VarID_void, &prototype), nullptr);
        // The list is global and outlives the fixture, so echoes of an earlier test in the same
        // process have to be dropped here.
        g_SedEchoed.clear();
    }
    // Takes things down in reverse: the plug-ins are shut down and released while the shells and
    // the project still exist, then the shells are uninstalled before the fixture that owns them
    // is destroyed.
    void TearDown() override
    {
        // Manager is null when SetUp skipped the test or failed before creating it.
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

    // Calls the editor by name as the host does: its result, or -2 when
    // the call itself failed.
    int Edit(const std::string& script, unsigned flags, CVar* pInfo = nullptr)
    {
        IQelFunc* fn = Manager->GetQelFunc("UI.ScriptEditor.EditScriptUI");
        if (!fn || !fn->GetArgPrototype())
            return -3;
        CVar args;
        // Copying the function's own prototype gives the arguments the types and names that it
        // declares. They are then filled by index, so the order of script, flags and return list
        // must match the plug-in's declaration.
        if (!args.Create(VarID_varlist, "args") || !args.GetList()->CopyList(fn->GetArgPrototype()) ||
            !args.GetList()->SetItemValueI(0, VarID_string, &script) ||
            !args.GetList()->SetItemValueI(1, VarID_uint, &flags) ||
            !args.GetList()->SetItemValueI(2, VarID_hvar, &pInfo))
            return -3;
        CVar rval;
        // 7 is a result that no test expects, so a call that succeeds without setting its return
        // value makes the comparison fail instead of passing as 0.
        int result = 7;
        if (!rval.Create(VarID_int) || !rval.SetValue(&result))
            return -3;
        if (!fn->CallFunction(&args, &rval))
            return -2;
        return rval.GetValue(&result) ? result : -3;
    }
    // Returns "<missing>" for an item that is absent or not a string. This keeps it apart from a
    // string that is present but empty, such as the FileName of an untitled script. The variable
    // must hold a list.
    static std::string Item(CVar& info, const char* name)
    {
        CVar* item = nullptr;
        std::string text = "<missing>";
        if (info.GetList()->GetItemA(name, &item) && item && item->IsType(VarID_string))
            item->GetValue(&text);
        return text;
    }
    bool LogHas(const std::string& text) const { return Env->ReadLog().find(text) != std::string::npos; }
    std::vector<std::string> BoxTexts() const
    {
        return Env->Boxes.Texts();
    }
    // Writes the bytes unchanged, so a test can choose its own line breaks. The temporary stream
    // is closed at the end of its statement, so the file is complete before the path is returned.
    fs::path Write(const char* name, const std::string& bytes)
    {
        const fs::path path = Scripts / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The shells are held by value and installed by address, so TearDown has to uninstall them
    // before these members go away.
    std::unique_ptr<ScopedProject> Project;
    CProgramHostShell HostShell;
    CProgramProjectShell ProjectShell;
    std::unique_ptr<CExtManager> Manager;
    fs::path Resources, Scripts;
};

// The request flags of a modal editor: its buttons, how each way of
// closing answers and what the return list receives.
TEST_F(ScriptEditorPlugin, ModalRequestsAnswerByTheWayTheEditorCloses)
{
    struct Case
    {
        unsigned Flags;
        bool Buttons;
        int Close; // 0 close box, 1 OK, 2 Cancel, 3 Escape
        int Result;
    };
    const Case cases[] = {
        {0, false, 0, 0},  // the close box counts as OK
        {0, false, 3, -1}, // Escape as Cancel
        {16, true, 1, 0},
        {16, true, 2, -1},
    };
    // Every case starts with a new return list and driver, so that an item left by an accepted
    // case cannot hide a missing one or appear after a cancelled one.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.Flags << ", close " << c.Close);
        CVar info;
        ASSERT_TRUE(info.Create(VarID_varlist, "info"));
        ModalDriver driver;
        // The steps are queued before Edit is called, because a modal Edit does not return until
        // the editor has closed.
        driver.Then(
            [&](wxDialog& dlg)
            {
                EXPECT_EQ(dlg.GetTitle(), "M4TR Script Editor - Untitled");
                EXPECT_EQ(SedButtonShown(dlg, platform::IDOK), c.Buttons);
                EXPECT_EQ(SedButtonShown(dlg, platform::IDCANCEL), c.Buttons);
                ASSERT_NE(SedEdit(dlg), nullptr);
                // The script was passed with "\r\n" and the control holds "\n"; the return list is
                // checked further down for "\r\n" again.
                EXPECT_EQ(SedEdit(dlg)->GetValue(), "a = 1\nb = 2");
                switch (c.Close)
                {
                case 0:
                    dlg.Close();
                    break;
                case 1:
                    Click(&dlg, platform::IDOK);
                    break;
                case 2:
                    Click(&dlg, platform::IDCANCEL);
                    break;
                default:
                    SedKey(dlg, WXK_ESCAPE);
                    break;
                }
            });
        EXPECT_EQ(Edit("a = 1\r\nb = 2", c.Flags, &info), c.Result);
        // The checks inside a step count only if the step ran. Without this line an editor that
        // never opened could let them go unnoticed.
        EXPECT_TRUE(driver.Done());
        if (c.Result == 0)
        {
            EXPECT_EQ(Item(info, "Script"), "a = 1\r\nb = 2");
            EXPECT_EQ(Item(info, "FileName"), "");
            EXPECT_EQ(Item(info, "ScriptName"), "Untitled");
        }
        else
            EXPECT_EQ(info.GetList()->nItems(), 0);
        EXPECT_EQ(Boxes().Count(), 0u); // nothing was edited: no question
    }
}

TEST_F(ScriptEditorPlugin, EditedTextComesBackAndAnItemOfAnotherTypeIsKept)
{
    CVar info;
    ASSERT_TRUE(info.Create(VarID_varlist, "info"));
    const int kept = 5;
    // The list already holds an int named Script, so the edited text has no string item to go
    // into. The call still succeeds, the 5 stays, and ScriptName is added beside it.
    ASSERT_TRUE(info.GetList()->AddValue(VarID_int, "Script", &kept));
    // Flags 24: buttons, and the edited text is never offered for saving.
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& dlg)
        {
            TypeText(&dlg, SED_EDIT, "echo \"x\"\nline 2");
            EXPECT_EQ(dlg.GetTitle(), "M4TR Script Editor - Untitled*");
            // The close box counts as OK even with the buttons shown, so Edit gives 0. With flag 8
            // set, the changed text raises no question.
            dlg.Close();
        });
    EXPECT_EQ(Edit("old", 24, &info), 0);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(Boxes().Count(), 0u);
    // Starts at 0, so that the 5 compared below can only have come from the list.
    int script = 0;
    EXPECT_TRUE(info.GetList()->GetItemValueA("Script", VarID_int, &script));
    EXPECT_EQ(script, 5);
    EXPECT_EQ(Item(info, "ScriptName"), "Untitled");

    // The host's modal edit (flags 16) reads the text back.
    std::string text = "first";
    driver.Then(
        [&](wxDialog& dlg)
        {
            TypeText(&dlg, SED_EDIT, "second\nline");
            Click(&dlg, platform::IDOK);
        });
    // Queued before the call, because the question appears while EditScriptModal is still running.
    // No means that nothing goes to a file; the edited text is still handed back to the caller.
    Boxes().QueueAnswer(platform::IDNO); // "Save changes to Untitled?"
    EXPECT_TRUE(M4TRfns::EditScriptModal(text));
    EXPECT_EQ(text, "second\r\nline");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Save changes to Untitled?"});
}

// Files: an empty one opens empty; text is saved with "\n" line breaks and
// comes back with "\r\n"; a missing file is reported and nothing opens.
TEST_F(ScriptEditorPlugin, FilesOpenEmptySaveWithLineFeedsAndReloadTheSameText)
{
    // One text is followed through both directions: typed as "a = 1\nb = 2\r\n", stored with two
    // "\n", shown again with "\n", and returned to the caller with "\r\n" at both line ends. The
    // mixed breaks in the typed text show that saving evens them out.
    const fs::path empty = Write("empty.qs", "");
    CVar info;
    ASSERT_TRUE(info.Create(VarID_varlist, "info"));
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& dlg)
        {
            EXPECT_EQ(dlg.GetTitle(), "M4TR Script Editor - empty");
            EXPECT_EQ(SedEdit(dlg)->GetValue(), "");
            TypeText(&dlg, SED_EDIT, "a = 1\nb = 2\r\n");
            SedMenu(dlg, SED_SAVE);
            // The title has no asterisk after the save, so the text counts as unchanged and OK
            // closes the editor.
            EXPECT_EQ(dlg.GetTitle(), "M4TR Script Editor - empty");
            Click(&dlg, platform::IDOK);
        });
    EXPECT_EQ(Edit(empty.string(), 17, &info), 0);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(SedRead(empty), "a = 1\nb = 2\n");
    // FileName is the full path as it was passed in, while ScriptName is the file name without its
    // extension, the same name that the title shows.
    EXPECT_EQ(Item(info, "FileName"), empty.string());
    EXPECT_EQ(Item(info, "ScriptName"), "empty");

    driver.Then(
        [&](wxDialog& dlg)
        {
            EXPECT_EQ(SedEdit(dlg)->GetValue(), "a = 1\nb = 2\n");
            Click(&dlg, platform::IDOK);
        });
    EXPECT_EQ(Edit(empty.string(), 17, &info), 0);
    EXPECT_EQ(Item(info, "Script"), "a = 1\r\nb = 2\r\n");

    // No step is queued, as no dialog may open. The -2 shows that the call itself failed, which a
    // caller can tell from the -1 of a cancelled edit.
    EXPECT_EQ(Edit((Scripts / "gone.qs").string(), 17, &info), -2);
    EXPECT_TRUE(LogHas("cannot open file '" + (Scripts / "gone.qs").string() + "' for reading"))
        << Env->ReadLog();
    // The failure is logged at two levels, the file that could not be opened and the editor call
    // that needed it; both messages are checked.
    EXPECT_TRUE(LogHas("kvScriptEditor::EditorUI error:\r\n - call to LoadScript failed"));
}

// Compile goes through the script plug-in's test compile; Tab goes into the
// text; the picture shows the editor with a script loaded.
TEST_F(ScriptEditorPlugin, CompileChecksTheLanguageAndTabGoesIntoTheText)
{
    // Not a script, and with its extension in upper case: Compile has to answer with the refusal
    // rather than try to compile the text.
    const fs::path python = Write("tool.PY", "print('hi')\n");
    const fs::path script = Write("terrain.qs", "// a small script\ntest.echo \"compiled\"\n");
    std::string snapshot;
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& dlg)
        {
            SedMenu(dlg, SED_COMPILE);
            Click(&dlg, platform::IDCANCEL);
        });
    EXPECT_EQ(Edit(python.string(), 17), -1);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Sorry, the compile option only works with QelScipt files."});
    // Drops the refusal, so that the list compared at the end holds only the boxes of the second
    // editor.
    Boxes().Clear();

    driver.Then(
        [&](wxDialog& dlg)
        {
            dlg.SetSize(640, 400);
            // Lets the new size take effect in the layout and on screen before the picture is
            // taken.
            PumpEvents();
            snapshot = SaveSnapshot(&dlg, "script_editor");
            SedMenu(dlg, SED_COMPILE);
            // Text without a file compiles as a script too.
            TypeText(&dlg, SED_EDIT, "test.echo \"typed\"");
            SedMenu(dlg, SED_COMPILE);
            TypeText(&dlg, SED_EDIT, "");
            SedMenu(dlg, SED_COMPILE); // nothing to compile: nothing shown
            wxTextCtrl* edit = SedEdit(dlg);
            // ChangeValue sets the text without sending a text event. With the caret put between
            // the two letters, the Tab must give "a\tb" rather than move the focus.
            edit->ChangeValue("ab");
            edit->SetSelection(1, 1);
            SedKey(dlg, WXK_TAB);
            EXPECT_EQ(edit->GetValue(), "a\tb");
            EXPECT_TRUE(dlg.GetTitle().EndsWith("*"));
            Click(&dlg, platform::IDCANCEL);
        });
    // Closing with changed text asks even on Cancel, and the default answer covers that question
    // without a queued one.
    Boxes().SetDefaultAnswer(platform::IDNO);
    EXPECT_EQ(Edit(script.string(), 17), -1);
    EXPECT_TRUE(driver.Done());
    // Three compiles give two boxes, as the empty text shows none; the third entry is the question
    // on closing.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Success!", "Success!", "Save changes to terrain?"}));
    EXPECT_FALSE(snapshot.empty());
    EXPECT_TRUE(g_SedEchoed.empty()); // compiled, never run
}

// Run saves first only when asked to and only a text that has a file.
TEST_F(ScriptEditorPlugin, AutoSaveOnRunSavesOnlyATextWithAFile)
{
    // The file starts with 1 and the window is changed to 2. Run must first store the 2 and then
    // run it, so 1 never reaches the echo list.
    const fs::path script = Write("run.qs", "test.echo \"1\"\n");
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& dlg)
        {
            SedMenu(dlg, SED_AUTOSAVE); // on
            TypeText(&dlg, SED_EDIT, "test.echo \"2\"\n");
            SedMenu(dlg, SED_RUN);
            EXPECT_EQ(SedRead(script), "test.echo \"2\"\n");
            EXPECT_EQ(dlg.GetTitle(), "M4TR Script Editor - run");
            Click(&dlg, platform::IDOK);
        });
    EXPECT_EQ(Edit(script.string(), 17), 0);
    EXPECT_TRUE(driver.Done());

    // Untitled text runs without a save and without a question.
    driver.Then(
        [&](wxDialog& dlg)
        {
            TypeText(&dlg, SED_EDIT, "test.echo \"3\"\n");
            SedMenu(dlg, SED_RUN);
            EXPECT_EQ(dlg.GetTitle(), "M4TR Script Editor - Untitled*");
            // The boxes have not been cleared since the test began, so this also shows that the
            // first editor closed without a question after its automatic save.
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
            // The option was switched on in the first editor and still holds in this one, so the
            // same command now switches it off.
            SedMenu(dlg, SED_AUTOSAVE); // off again
            Click(&dlg, platform::IDOK);
        });
    EXPECT_EQ(Edit("", 24), 0);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(g_SedEchoed, (std::vector<std::string>{"2", "3"}));
    // Starts as true, so the false expected below has to come from the stored setting.
    bool autoSave = true;
    EXPECT_TRUE(GetAppValue("Local.UI.Dialogs.ScriptEditor.Options.AutoSaveOnRun", VarID_bool, &autoSave));
    EXPECT_FALSE(autoSave);
    // Counts the entries in the script folder: run.qs is still the only one, so running the
    // untitled text left no file behind.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(Scripts), fs::directory_iterator()).size(), 1u);
}

// Save As names the script after the chosen file; a name with nothing
// before its extension is refused. Yes to "Save changes" on text without a
// file goes through Save As too.
TEST_F(ScriptEditorPlugin, SaveAsNamesTheScriptAfterTheChosenFile)
{
    const fs::path saved = Scripts / "saved.qs";
    const fs::path asked = Scripts / "asked.qs";
    auto choose = [](const fs::path& path)
    {
        // The path is captured by value because the step runs later, when the argument, a
        // temporary in the ".qs" case, is gone.
        return [path](wxDialog& d)
        {
            auto* files = dynamic_cast<wxFileDialog*>(&d);
            ASSERT_NE(files, nullptr);
            EXPECT_NE(files->GetWildcard().Find("Python files (*.py)"), wxNOT_FOUND);
            files->SetPath(wxString::FromUTF8(path.string()));
            // The chooser has to have taken up the path before the dialog is ended, or the editor
            // could read back a different selection.
            EXPECT_TRUE(WaitForChooserPath(d, path.string()));
            files->EndModal(wxID_OK);
        };
    };
    ModalDriver driver;
    // Editor and file dialog take turns: the editor step ends with Save As, the next step answers
    // the file dialog, and the step after it looks at the same editor again.
    driver
        .Then(
            [&](wxDialog& dlg)
            {
                TypeText(&dlg, SED_EDIT, "test.echo \"x\"\n");
                SedMenu(dlg, SED_SAVEAS);
            })
        .Then(choose(saved))
        .Then(
            [&](wxDialog& dlg)
            {
                EXPECT_EQ(dlg.GetTitle(), "M4TR Script Editor - saved");
                EXPECT_EQ(SedRead(saved), "test.echo \"x\"\n");
                TypeText(&dlg, SED_EDIT, "changed\n");
                SedMenu(dlg, SED_SAVEAS);
            })
        .Then(choose(Scripts / ".qs"))
        .Then(
            [&](wxDialog& dlg)
            {
                // After the refused name the editor keeps its former name and its change mark, so
                // the text "changed" is still unsaved.
                EXPECT_EQ(dlg.GetTitle(), "M4TR Script Editor - saved*");
                Click(&dlg, platform::IDCANCEL);
            });
    // Answers the question that Cancel raises for that unsaved text, so saved.qs must still hold
    // its first content at the end.
    Boxes().QueueAnswer(platform::IDNO);
    EXPECT_EQ(Edit("", 16), -1);
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(LogHas("CScriptEdit_dlg::SaveAs error:\r\n - zero-length file name")) << Env->ReadLog();
    EXPECT_FALSE(fs::exists(Scripts / ".qs"));
    EXPECT_EQ(SedRead(saved), "test.echo \"x\"\n");

    // Yes without a file: Save As, then the editor closes as asked (Cancel).
    driver
        .Then(
            [&](wxDialog& dlg)
            {
                TypeText(&dlg, SED_EDIT, "kept\n");
                Click(&dlg, platform::IDCANCEL);
            })
        .Then(choose(asked));
    Boxes().QueueAnswer(platform::IDYES);
    // The result follows the button, not the answer to the question: Cancel gives -1 although the
    // text was saved to asked.qs.
    EXPECT_EQ(Edit("", 16), -1);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(SedRead(asked), "kept\n");
}

// New and Open replace the text only after asking about its changes.
TEST_F(ScriptEditorPlugin, NewAndOpenReplaceTheTextAfterAsking)
{
    // Has one "\r\n" and one "\n", and the control is expected to show both as "\n".
    const fs::path other = Write("other.qs", "test.echo \"other\"\r\nline 2\n");
    ModalDriver driver;
    driver
        .Then(
            [&](wxDialog& dlg)
            {
                TypeText(&dlg, SED_EDIT, "mine");
                SedMenu(dlg, SED_OPEN); // Cancel: no file dialog, nothing changes
                EXPECT_EQ(SedEdit(dlg)->GetValue(), "mine");
                SedMenu(dlg, SED_OPEN); // No: the file dialog follows
            })
        .Then(
            [&](wxDialog& d)
            {
                auto* files = dynamic_cast<wxFileDialog*>(&d);
                ASSERT_NE(files, nullptr);
                files->SetPath(wxString::FromUTF8(other.string()));
                EXPECT_TRUE(WaitForChooserPath(d, other.string()));
                files->EndModal(wxID_OK);
            })
        .Then(
            [&](wxDialog& dlg)
            {
                EXPECT_EQ(SedEdit(dlg)->GetValue(), "test.echo \"other\"\nline 2\n");
                EXPECT_EQ(dlg.GetTitle(), "M4TR Script Editor - other");
                SedMenu(dlg, SED_NEW); // unchanged text: no question
                EXPECT_EQ(SedEdit(dlg)->GetValue(), "");
                EXPECT_EQ(dlg.GetTitle(), "M4TR Script Editor - Untitled");
                Click(&dlg, platform::IDOK);
            });
    // The answers are used in order: Cancel for the first Open, No for the second. New comes after
    // an unchanged file was loaded and needs none, so exactly two questions are expected.
    Boxes().QueueAnswer(platform::IDCANCEL);
    Boxes().QueueAnswer(platform::IDNO);
    CVar info;
    ASSERT_TRUE(info.Create(VarID_varlist, "info"));
    EXPECT_EQ(Edit("start", 16, &info), 0);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Save changes to Untitled?", "Save changes to Untitled?"}));
    // New dropped the file name along with the text, so OK returns an untitled, empty script and
    // not other.qs.
    EXPECT_EQ(Item(info, "Script"), "");
    EXPECT_EQ(Item(info, "FileName"), "");
}

// The user guide opens only a web address, through the browser launcher.
TEST_F(ScriptEditorPlugin, UserGuideOpensOnlyWebAddresses)
{
    // Stands in for the program's shell and records in Links the addresses that the editor asks it
    // to open. It is a local object, so it is uninstalled again once the cases are done.
    TestAppShell shell;
    InstallAppShell(&shell);
    struct Case
    {
        const char* Address;
        bool Opened;
    };
    const Case cases[] = {
        {"https://m4tr.example.org/docs/scripts/", true},
        {"http://localhost:8080/guide", true},
        {"/usr/bin/xterm", false},
        {"file:///etc/passwd", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Address);
        const std::string address = c.Address;
        ASSERT_TRUE(SetAppValue("Paths.M4TR.Website.ScriptHelp", VarID_string, &address));
        // Emptied for each case, so that a link opened by an earlier address is not counted for
        // this one.
        shell.Links.clear();
        ModalDriver driver;
        driver.Then(
            [&](wxDialog& dlg)
            {
                SedMenu(dlg, SED_USERGUIDE);
                Click(&dlg, platform::IDCANCEL);
            });
        EXPECT_EQ(Edit("", 16), -1);
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(shell.Links, c.Opened ? std::vector<std::string>{c.Address} : std::vector<std::string>{});
        // The message contains the address of the case, so a refusal logged for another address
        // cannot satisfy or break this check.
        EXPECT_EQ(LogHas("OnHelpUserguide error:\r\n - not a web address: '" + address + "'"), !c.Opened);
    }
    InstallAppShell(nullptr);

    // The function browser is a one-line script; without its plug-in the
    // script runner reports the unknown command.
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& dlg)
        {
            SedMenu(dlg, SED_FUNCBROWSER);
            Click(&dlg, platform::IDCANCEL);
        });
    // The failed command is reported in the log and does not close the editor; the -1 comes from
    // the Cancel click.
    EXPECT_EQ(Edit("", 16), -1);
    EXPECT_TRUE(LogHas("Unrecognised command 'UI.FunctionBrowser.ToggleWnd'")) << Env->ReadLog();
}

// The shared window: placement is stored on close and a stored 0, 0 is not
// applied; a request while the window holds changes asks first.
TEST_F(ScriptEditorPlugin, TheSharedWindowAsksBeforeItsTextIsReplaced)
{
    // A stored size is applied; a stored place off the screen's left edge
    // with y0 = 0 is not.
    const int width = 500, height = 320, x0 = -50, y0 = 0;
    ASSERT_TRUE(SetAppValue("Display.Windows.Dialogs.ScriptEditor.cx", VarID_int, &width));
    ASSERT_TRUE(SetAppValue("Display.Windows.Dialogs.ScriptEditor.cy", VarID_int, &height));
    ASSERT_TRUE(SetAppValue("Local.UI.Dialogs.ScriptEditor.x0", VarID_int, &x0));
    ASSERT_TRUE(SetAppValue("Local.UI.Dialogs.ScriptEditor.y0", VarID_int, &y0));
    // Flag 4 opens the shared window and returns at once with 0. The test then works on the open
    // window directly, without a ModalDriver.
    ASSERT_EQ(Edit("first", 4), 0);
    wxDialog* shared = SedSharedWindow();
    ASSERT_NE(shared, nullptr);
    EXPECT_FALSE(SedButtonShown(*shared, platform::IDOK));
    EXPECT_EQ(shared->GetSize(), wxSize(width, height));
    EXPECT_NE(shared->GetPosition().x, x0);
    EXPECT_EQ(SedEdit(*shared)->GetValue(), "first");
    TypeText(shared, SED_EDIT, "changed");

    // A file request (5) while the window holds changes.
    const fs::path file = Write("second.qs", "second\n");
    // The same request is made twice. Cancel gives -1 and keeps both the text and the title; No
    // gives 0 and loads the file over the changes.
    Boxes().QueueAnswer(platform::IDCANCEL);
    EXPECT_EQ(Edit(file.string(), 5), -1);
    EXPECT_EQ(SedEdit(*shared)->GetValue(), "changed");
    EXPECT_EQ(shared->GetTitle(), "M4TR Script Editor - Untitled*");
    Boxes().QueueAnswer(platform::IDNO);
    EXPECT_EQ(Edit(file.string(), 5), 0);
    EXPECT_EQ(SedEdit(*shared)->GetValue(), "second\n");
    EXPECT_EQ(shared->GetTitle(), "M4TR Script Editor - second");
    EXPECT_EQ(SedRead(file), "second\n"); // No saves nothing
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Save changes to Untitled?", "Save changes to Untitled?"}));

    // Closing only hides it; its place and size are kept in the settings.
    shared->SetSize(420, 300);
    ASSERT_TRUE(WaitUntilPlaced(shared)); // a window manager's answer
    // The settings are compared with the rectangle the window really got, since a window manager
    // may place or size it differently from the request.
    const wxRect placed = shared->GetRect();
    shared->Close();
    PumpEvents();
    // The window is hidden but still exists, so the pointer in shared stays valid for the steps
    // below.
    EXPECT_EQ(SedSharedWindow(), nullptr);
    EXPECT_EQ(ReadAppInt("Display.Windows.Dialogs.ScriptEditor.cx"), placed.width);
    EXPECT_EQ(ReadAppInt("Display.Windows.Dialogs.ScriptEditor.cy"), placed.height);
    EXPECT_EQ(ReadAppInt("Local.UI.Dialogs.ScriptEditor.x0"), placed.x);
    EXPECT_EQ(ReadAppInt("Local.UI.Dialogs.ScriptEditor.y0"), placed.y);

    // Shown again with the new text and the same size; the changes it
    // was hidden with are dropped without a question.
    TypeText(shared, SED_EDIT, "hidden changes");
    ASSERT_EQ(Edit("third", 4), 0);
    // The same window object is used again, not a second editor, and the text typed while it was
    // hidden has been replaced.
    ASSERT_EQ(SedSharedWindow(), shared);
    EXPECT_EQ(SedEdit(*shared)->GetValue(), "third");
    ASSERT_TRUE(WaitUntilPlaced(shared));
    EXPECT_EQ(shared->GetSize().x, 420);
}
} // namespace
