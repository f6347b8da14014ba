/*
 * Tests the extension manager dialog on a real CExtManager and on the plug-in list kept in the
 * settings tree under Extensions.DllInfo. The fixture lists three enabled plug-ins before a test
 * starts; driver steps then click through the open dialog, and the test reads the settings, the
 * Changed flag and the recorded message boxes after DoModal has returned. Steps and box answers
 * are used in the order they were queued, so both must be in place before the dialog is run. The
 * last test takes the whole path from the main window's command to the saved settings file.
 */
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "app/CM4TRApp.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "host/dialogs/CExtManager_dlg.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/program/ProgramObjects.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
using namespace platform::gui;
namespace fs = std::filesystem;

namespace
{
using ExtDlg = CExtManager_dlg;

// Gives a test its own extensions folder, settings folder and manager. The listed plug-ins have no
// files on disk unless the test creates them with Touch.
class ExtManagerDialog : public DialogTest
{
  protected:
    void SetUp() override
    {
        // The base fixture goes first, since the folders below are made under the root of its
        // environment.
        DialogTest::SetUp();
        ExtDir = Env->Env.Root() / "ext";
        fs::create_directories(ExtDir);
        const std::string ext = ExtDir.string();
        const std::string ini = (Env->Env.Root() / "ini").string();
        fs::create_directories(ini);
        ASSERT_TRUE(SetAppValue("Paths.M4TR.ExtDir", VarID_string, &ext));
        ASSERT_TRUE(SetAppValue("Paths.M4TR.IniDir", VarID_string, &ini));
        Manager = std::make_unique<CExtManager>();
        Manager->RegisterHostFunctions(); // makes it the program's manager
        // The order of the names matters: the tests address Alpha, Beta and Gamma as rows 0, 1 and
        // 2.
        for (const char* name : {"Alpha_x64", "Beta_x64", "Gamma_x64"})
            List(name, true);
    }
    void TearDown() override
    {
        // Releases the manager before the base fixture is torn down, the reverse of the order in
        // SetUp.
        Manager.reset();
        DialogTest::TearDown();
    }
    // Writes one plug-in entry into the settings. For Beta_x64 the values go to
    // Extensions.DllInfo.Beta_x64.FileName, as Beta_x64.qel, and to EnableFlag beside it. Calling
    // it again for a listed name changes the flag and leaves the entry in its place.
    void List(const std::string& name, bool enabled)
    {
        const std::string path = "Extensions.DllInfo." + name;
        const std::string file = name + ".qel";
        const uint8_t flag = enabled ? 1 : 0;
        ASSERT_TRUE(SetAppValue((path + ".FileName").c_str(), VarID_string, &file));
        ASSERT_TRUE(SetAppValue((path + ".EnableFlag").c_str(), VarID_bool, &flag));
    }
    // Reads the names from the settings tree and not from the list control, so it shows what the
    // dialog has stored. The result is empty if the list does not exist.
    static std::vector<std::string> Order()
    {
        std::vector<std::string> names;
        void* pData = nullptr;
        if (SettingsTree().GetItemDataA("Extensions.DllInfo", VarID_varlist, &pData))
            for (int i = 0; i < static_cast<CVarList*>(pData)->nItems(); ++i)
            {
                std::string name;
                static_cast<CVarList*>(pData)->GetItemNameI(i, name);
                names.push_back(name);
            }
        return names;
    }
    // A plug-in without a flag in the settings counts as disabled, as false is passed as the
    // fallback.
    static bool Enabled(const std::string& name)
    {
        return GetAppBoolOr(("Extensions.DllInfo." + name + ".EnableFlag").c_str(), false);
    }
    // Row and column count from 0. Column 0 shows the name, with a marker when the plug-in is
    // disabled, and column 5 the full path of its file.
    static std::string Cell(wxDialog& d, int row, int col)
    {
        return dynamic_cast<wxListCtrl*>(GetDlgItem(&d, ExtDlg::IDC_LIST))->GetItemText(row, col).utf8_string();
    }
    void Touch(const fs::path& relative)
    {
        const fs::path path = ExtDir / relative;
        fs::create_directories(path.parent_path());
        // The text cannot be loaded as a library, so a plug-in that gets listed from such a file
        // was accepted without loading it.
        std::ofstream(path) << "not a library";
    }

    fs::path ExtDir;
    std::unique_ptr<CExtManager> Manager;
};
} // namespace

TEST_F(ExtManagerDialog, ListsThePluginsAndTheAllButtonFollowsTheFlags)
{
    ExtDlg dlg;
    ModalDriver driver;
    driver.Then(
        [this](wxDialog& d)
        {
            ASSERT_EQ(dynamic_cast<wxListCtrl*>(GetDlgItem(&d, ExtDlg::IDC_LIST))->GetItemCount(), 3);
            EXPECT_EQ(Cell(d, 0, 0), "Alpha_x64");
            EXPECT_EQ(Cell(d, 1, 5), ExtDir.string() + "/Beta_x64.qel");
            // All three plug-ins are enabled, so the button offers the opposite.
            EXPECT_EQ(TextOf(&d, ExtDlg::IDC_ENABLEALL), "Disable all");
            // The row buttons need a selected row, and nothing is selected when the dialog opens.
            for (int id : {ExtDlg::IDC_ENABLE, ExtDlg::IDC_REMOVE, ExtDlg::IDC_UP, ExtDlg::IDC_DOWN})
                EXPECT_FALSE(IsEnabled(&d, id)) << id;
            // One click turns all three plug-ins off, which flips the button's label and marks the
            // names in the list.
            Click(&d, ExtDlg::IDC_ENABLEALL);
            EXPECT_EQ(TextOf(&d, ExtDlg::IDC_ENABLEALL), "Enable all");
            EXPECT_EQ(Cell(d, 2, 0), "- Gamma_x64 (disabled)");
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(dlg.Changed);
    for (const char* name : {"Alpha_x64", "Beta_x64", "Gamma_x64"})
        EXPECT_FALSE(Enabled(name)) << name;
    // The window size is kept for the next visit.
    int cx = 0;
    // The key is compared with the dialog object's own width, so no fixed size is assumed.
    EXPECT_TRUE(GetAppValue("Display.Windows.Dialogs.96DPI.ExtManager.WndSize.cx", VarID_int, &cx));
    EXPECT_EQ(cx, dlg.WndCx);
}

TEST_F(ExtManagerDialog, RowButtonsFollowTheSelection)
{
    // Overwrites the entry from SetUp before the dialog reads it. One disabled plug-in among three
    // is enough for the button to say Enable all.
    List("Beta_x64", false);
    ExtDlg dlg;
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(TextOf(&d, ExtDlg::IDC_ENABLEALL), "Enable all");
            ClickListRow(&d, ExtDlg::IDC_LIST, 0);
            // The first row cannot move up, and further down the last row cannot move down.
            EXPECT_FALSE(IsEnabled(&d, ExtDlg::IDC_UP));
            EXPECT_TRUE(IsEnabled(&d, ExtDlg::IDC_DOWN));
            EXPECT_EQ(TextOf(&d, ExtDlg::IDC_ENABLE), "Disable");
            ClickListRow(&d, ExtDlg::IDC_LIST, 1);
            EXPECT_EQ(TextOf(&d, ExtDlg::IDC_ENABLE), "Enable");
            // Beta was the only disabled plug-in, so enabling it changes both labels: its own
            // button to Disable and the common one to Disable all.
            Click(&d, ExtDlg::IDC_ENABLE);
            EXPECT_EQ(TextOf(&d, ExtDlg::IDC_ENABLE), "Disable");
            EXPECT_EQ(TextOf(&d, ExtDlg::IDC_ENABLEALL), "Disable all");
            ClickListRow(&d, ExtDlg::IDC_LIST, 2);
            EXPECT_FALSE(IsEnabled(&d, ExtDlg::IDC_DOWN));
            // The list goes from Alpha, Beta, Gamma to Alpha, Gamma, Beta here, and to Gamma,
            // Alpha, Beta with the second click. Each time the selection has to follow the row,
            // since the next click acts on whatever is selected.
            Click(&d, ExtDlg::IDC_UP); // Gamma moves up and stays selected
            EXPECT_EQ(static_cast<ExtDlg&>(d).GetSelection(), 1);
            EXPECT_EQ(Cell(d, 1, 0), "Gamma_x64");
            EXPECT_TRUE(IsEnabled(&d, ExtDlg::IDC_DOWN));
            Click(&d, ExtDlg::IDC_UP);
            EXPECT_EQ(static_cast<ExtDlg&>(d).GetSelection(), 0);
            EXPECT_FALSE(IsEnabled(&d, ExtDlg::IDC_UP));
            Click(&d, platform::IDOK);
        });
    dlg.DoModal();
    EXPECT_TRUE(dlg.Changed);
    EXPECT_EQ(Order(), (std::vector<std::string>{"Gamma_x64", "Alpha_x64", "Beta_x64"}));
    EXPECT_TRUE(Enabled("Beta_x64"));
}

TEST_F(ExtManagerDialog, RemovingTheLastRowLeavesNoSelection)
{
    ExtDlg dlg;
    // The question comes up inside the click on Remove, so its answer must be waiting before the
    // dialog runs.
    Boxes().QueueAnswer(platform::IDYES);
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            ClickListRow(&d, ExtDlg::IDC_LIST, 2);
            Click(&d, ExtDlg::IDC_REMOVE);
            EXPECT_EQ(dynamic_cast<wxListCtrl*>(GetDlgItem(&d, ExtDlg::IDC_LIST))->GetItemCount(), 2);
            // Index 2 no longer exists once two rows are left. The selection becomes -1, meaning
            // none, and does not move to a neighbouring row, so the row buttons go off again.
            EXPECT_EQ(static_cast<ExtDlg&>(d).GetSelection(), -1);
            for (int id : {ExtDlg::IDC_ENABLE, ExtDlg::IDC_REMOVE, ExtDlg::IDC_UP, ExtDlg::IDC_DOWN})
                EXPECT_FALSE(IsEnabled(&d, id)) << id;
            Click(&d, platform::IDOK);
        });
    dlg.DoModal();
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "Are you sure you want to remove the plugin 'Gamma_x64'?");
    EXPECT_EQ(Order(), (std::vector<std::string>{"Alpha_x64", "Beta_x64"}));
    EXPECT_TRUE(dlg.Changed);
}

TEST_F(ExtManagerDialog, ScanFolderOffersOnlyNewX64PluginFiles)
{
    Touch("Delta_x64.qel");
    Touch("Epsilon.qel");            // not a 64-bit plug-in file
    Touch("sub/Zeta_x64.qel");       // found in sub-folders too
    Touch("Alpha_x64.qel");          // listed already
    ExtDlg dlg;
    // The answers are matched to the questions by order alone, so this relies on Delta being found
    // before Zeta in the sub-folder.
    Boxes().QueueAnswer(platform::IDYES); // Delta
    Boxes().QueueAnswer(platform::IDNO);  // Zeta
    ModalDriver driver;
    // Three steps are needed because the click opens a second modal dialog: the first step starts
    // the scan, the second answers the folder browser, and the third closes the manager dialog
    // once it is in front again.
    driver.Then([](wxDialog& d) { Click(&d, ExtDlg::IDC_SCAN); })
        .Then(
            [this](wxDialog& d)
            {
                // The folder browser, started in the extensions folder.
                ASSERT_NE(dynamic_cast<wxDirDialog*>(&d), nullptr);
                dynamic_cast<wxDirDialog*>(&d)->SetPath(wxString::FromUTF8(ExtDir.string()));
                ASSERT_TRUE(WaitForChooserPath(d, ExtDir.string()));
                using ResponseFn = void (*)(void*, int);
                // The folder browser takes its answer from the native response, so the GTK
                // function is looked up among the loaded libraries and called on the native
                // dialog.
                auto respond = reinterpret_cast<ResponseFn>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
                ASSERT_NE(respond, nullptr);
                respond(d.GetHandle(), -3); // the browser's OK
            })
        .Then([](wxDialog& d) { Click(&d, platform::IDOK); });
    dlg.DoModal();
    EXPECT_TRUE(driver.Done());
    // Comparing the complete list of texts also proves that Epsilon and Alpha raised no question.
    const std::vector<std::string> questions = Boxes().Texts();
    EXPECT_EQ(questions, (std::vector<std::string>{"Found new plugin 'Delta_x64'. Install?",
                                                   "Found new plugin 'Zeta_x64'. Install?"}));
    // An accepted plug-in is added at the end of the list; Zeta was refused and stays out.
    EXPECT_EQ(Order(), (std::vector<std::string>{"Alpha_x64", "Beta_x64", "Gamma_x64", "Delta_x64"}));
    EXPECT_TRUE(dlg.Changed);
}

TEST_F(ExtManagerDialog, CancelOnTheFirstQuestionStopsTheScan)
{
    Touch("scan/Delta_x64.qel");
    Touch("scan/Zeta_x64.qel");
    ExtDlg dlg;
    // A single answer is enough for two new files, because Cancel ends the scan at the first one.
    // Answering No would only skip that file, as the test above shows for Zeta.
    Boxes().QueueAnswer(platform::IDCANCEL);
    ModalDriver driver;
    driver.Then(
        [this](wxDialog& d)
        {
            // Calls the scan directly, which leaves out the folder browser and lets the step
            // choose the folder.
            static_cast<ExtDlg&>(d).ScanFolder((ExtDir / "scan").string());
            Click(&d, platform::IDOK);
        });
    dlg.DoModal();
    EXPECT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Order().size(), 3u);
    // The dialog was closed with OK, so Changed depends on real changes to the list and not on the
    // button pressed.
    EXPECT_FALSE(dlg.Changed);

    // A folder without plug-in files says so.
    Boxes().Clear();
    fs::create_directories(ExtDir / "empty");
    // A new dialog object is used for the second run, while the driver is kept and given another
    // step.
    ExtDlg again;
    driver.Then(
        [this](wxDialog& d)
        {
            static_cast<ExtDlg&>(d).ScanFolder((ExtDir / "empty").string());
            Click(&d, platform::IDOK);
        });
    again.DoModal();
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "No new extensions found");
}

TEST_F(ExtManagerDialog, LoadingAListedPluginAgainAsksAndKeepsItsPlace)
{
    // The chooser is pointed at this file below, so it has to exist on disk, unlike the other
    // listed plug-ins.
    Touch("Beta_x64.qel");
    ExtDlg dlg;
    Boxes().QueueAnswer(platform::IDYES);
    ModalDriver driver;
    driver.Then([](wxDialog& d) { Click(&d, ExtDlg::IDC_LOAD); })
        .Then(
            [this](wxDialog& d)
            {
                auto* files = dynamic_cast<wxFileDialog*>(&d);
                ASSERT_NE(files, nullptr);
                EXPECT_EQ(files->GetMessage(), "Please select extension");
                EXPECT_EQ(files->GetWildcard(), "Extension files (*.qel, *.dll)|*.qel;*.dll");
                files->SetPath(wxString::FromUTF8((ExtDir / "Beta_x64.qel").string()));
                ASSERT_TRUE(WaitForChooserPath(d, (ExtDir / "Beta_x64.qel").string()));
                files->EndModal(wxID_OK);
            })
        .Then(
            [](wxDialog& d)
            {
                // Row 1 is Beta's old place: the re-loaded plug-in is selected there and not
                // appended as a fourth entry.
                EXPECT_EQ(static_cast<ExtDlg&>(d).GetSelection(), 1);
                Click(&d, platform::IDOK);
            });
    dlg.DoModal();
    EXPECT_TRUE(driver.Done());
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "Please confirm re-loading of plugin 'Beta_x64'.");
    EXPECT_EQ(Order(), (std::vector<std::string>{"Alpha_x64", "Beta_x64", "Gamma_x64"}));
    // A confirmed re-load counts as a change although the names and their order are the same as
    // before.
    EXPECT_TRUE(dlg.Changed);
}

TEST_F(ExtManagerDialog, MainWindowCommandSavesTheListAndOffersARestartAfterAChange)
{
    // The command is offered once start-up is complete and a project exists.
    ScopedProject project;
    ProgramState().InitComplete = true;
    // The frame is created with new because wxWidgets deletes it itself after Destroy; it must not
    // live on the stack.
    auto* frame = new CMainFrame;
    ProgramObjects().MainFrame = frame;
    // Answers the restart question, which follows after the dialog has closed with a change.
    Boxes().QueueAnswer(platform::IDNO);
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            ClickListRow(&d, ExtDlg::IDC_LIST, 0);
            Click(&d, ExtDlg::IDC_ENABLE); // Alpha off
            Click(&d, platform::IDOK);
        });
    // Builds the event that a click in the menu would send. ProcessWindowEvent handles it before
    // returning, so the dialog has been closed and the list saved by the next line.
    wxCommandEvent command(wxEVT_MENU, MenuIdFromCommand(ID_EXTENSIONMANAGER));
    command.SetEventObject(frame);
    frame->ProcessWindowEvent(command);
    EXPECT_TRUE(driver.Done());

    ASSERT_EQ(Boxes().Count(), 1u) << Boxes().Boxes().back().Text;
    EXPECT_EQ(Boxes().Boxes()[0].Text, "M4TR must be restarted for your changes to be applied. Restart now?");
    EXPECT_FALSE(theApp().RestartOnExit) << "No keeps the program running";
    std::ifstream in(Env->Env.Root() / "ini" / "extensions_x64.ini.xml", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("Alpha_x64"), std::string::npos) << saved;
    EXPECT_FALSE(Enabled("Alpha_x64"));

    // The global pointer is cleared first so that nothing reaches the frame through it while it
    // goes away. Destroy only schedules the deletion of a top-level window, and pumping the events
    // carries it out before the fixture is torn down.
    ProgramObjects().MainFrame = nullptr;
    frame->Destroy();
    PumpEvents();
    // This flag belongs to the whole program and would otherwise still be set for the tests that
    // run later in the same process.
    ProgramState().InitComplete = false;
}
