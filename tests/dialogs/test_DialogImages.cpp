// Renders every dialog of the foundation to a PNG image under the build
// folder ("dialog-images"), so that a person can look at them.
#include <filesystem>
#include <set>
#include <wx/image.h>
#include <wx/treectrl.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "app/CM4TRApp.h"
#include "app/dialogs/CCacheManagerDlg.h"
#include "app/dialogs/CTextEdit_dlg.h"
#include "app/dialogs/Wthru.h"
#include "host/CExtManager.h"
#include "host/dialogs/CExtManager_dlg.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "platform/gui/DialogBuilder.h"
#include "project/CMapGroup.h"
#include "project/ProjectShell.h"
#include "project/dialogs/CCalcProgress_dlg.h"
#include "project/dialogs/CCalcProgress_dlg3.h"
#include "project/dialogs/CThreadSettingsDlg.h"
#include "support/RecordingView.h"
#include "support/TestProjectShell.h"
#include "vars/CComboSelector.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/dialogs/CFileFormatOptions_dlg.h"
#include "vars/dialogs/CSelectVarDlg.h"
#include "vars/dialogs/CVarListTree_dlg.h"
#include "vars/dialogs/FileSelectorDlg.h"
#include "vars/dialogs/VarUI.h"

using namespace m4tr::test;
using platform::gui::GetDlgItem;

namespace
{
// The image shows something: more than one colour.
bool HasContent(const std::string& path)
{
    wxImage image;
    // An empty path, meaning no snapshot was saved, counts as a failure. Loading also fails if
    // wxWidgets has no PNG handler registered.
    if (path.empty() || !image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG))
        return false;
    std::set<unsigned> colours;
    // Looks at every third pixel in both directions, about a ninth of the image; a 300 x 200
    // picture needs 100 * 67 = 6700 reads. Each colour is packed into one number so that the set
    // can count the different ones.
    for (int y = 0; y < image.GetHeight(); y += 3)
        for (int x = 0; x < image.GetWidth(); x += 3)
            colours.insert((image.GetRed(x, y) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y));
    // At least three different colours must turn up among the sampled pixels; a blank picture or
    // one in two colours fails.
    return colours.size() > 2;
}

// Supplies the step that photographs and closes a dialog, and collects the names of those handled
// so that the test can compare them with the full list at its end.
class DialogImages : public DialogTest
{
  protected:
    // Saves the open dialog, then closes it with Cancel.
    ModalDriver::Step Shoot(const std::string& name)
    {
        // The name is captured by value because the step runs later, when the argument may be
        // gone. The fixture is captured by pointer and outlives the driver, which is local to the
        // test body.
        return [this, name](wxDialog& d)
        {
            const std::string path = SaveSnapshot(&d, name);
            EXPECT_TRUE(HasContent(path)) << name;
            // EXPECT does not stop the step, so the name is recorded even for a poor picture. The
            // set shows that the dialog was reached; HasContent judges the image.
            Saved.insert(name);
            // Ends the modal run directly, without pressing a button, so DoModal returns and the
            // test can go on to the next dialog.
            d.EndModal(wxID_CANCEL);
        };
    }
    std::set<std::string> Saved;
};

// Shared between the test, which sets it, and the calculation's step, which polls it; it is atomic
// because the two may run on different threads.
std::atomic<bool> g_Release{false};
// Stands in for a real calculation step and does not return until released, so the calculation
// stays in progress while its window is photographed.
bool HoldStep(CMapGroup&, CVarList*)
{
    while (!g_Release.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
}
} // namespace

TEST_F(DialogImages, EveryDialogIsRenderedToPng)
{
    // One driver serves the whole test. Each step is queued just before its dialog opens, so steps
    // and dialogs pair up in order.
    ModalDriver driver;

    // Application shell.
    driver.Then(Shoot("CCacheManagerDlg"));
    CCacheManagerDlg().DoModal();
    {
        CTextEdit_dlg prompt;
        prompt.Caption = "Enter integer value";
        prompt.Text = "42";
        driver.Then(Shoot("CTextEdit_dlg"));
        prompt.DoModal();
    }
    {
        // Boolean settings are passed as the address of a single byte, here and for the plug-ins
        // further down.
        const uint8_t no = 0;
        ASSERT_TRUE(SetAppValue("Local.Wthru.FirstShow", VarID_bool, &no));
        ASSERT_TRUE(SetString("Wthru.Start.1", "Welcome to the walk-through guide.\r\nPress OK to go on."));
        // The page shows beside the work, without a modal run.
        wthru::ShowWthruThreadProc(0);
        CTextEdit_dlg* page = nullptr;
        // The call above gives no pointer to the page, so it is looked for among the open windows.
        // Only one that is shown counts, as a hidden dialog of the same class could also be in the
        // list.
        for (wxWindow* wnd : wxTopLevelWindows)
            if (auto* shown = dynamic_cast<CTextEdit_dlg*>(wnd); shown && shown->IsShown())
                page = shown;
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(HasContent(SaveSnapshot(page, "Wthru")));
        // No Shoot step ran for this page, so its name is entered by hand.
        Saved.insert("Wthru");
        Click(page, platform::IDOK);
        // Lets events left over from closing the page run before the next dialog opens.
        PumpEvents();
    }

    // Variables.
    {
        CSelectVarDlg select;
        select.MultiSelect = true;
        // The second argument is true for "Water map" alone, so the picture shows marked and
        // unmarked entries together.
        for (const char* name : {"Heightfield", "Water map", "Attributes map", "Light map"})
            select.AddItem(name, std::string(name) == "Water map");
        driver.Then(Shoot("CSelectVarDlg"));
        select.DoModal();
    }
    // Declared outside the block below so that it outlives the dialog it is attached to by
    // pointer.
    CVarList list;
    const int size = 1024;
    const float scale = 10.0f;
    const std::string name = "Alpine";
    ASSERT_TRUE(list.AddValue(VarID_int, "Size", &size));
    ASSERT_TRUE(list.AddValue(VarID_float, "Scale", &scale));
    ASSERT_TRUE(list.AddValue(VarID_string, "Climate.Name", &name));
    {
        CVarListTree_dlg tree;
        tree.Caption = "Edit 'Settings'";
        ASSERT_TRUE(tree.AttachList(&list));
        driver.Then(Shoot("CVarListTree_dlg"));
        tree.DoModal();
    }
    {
        void* pData = nullptr;
        ASSERT_TRUE(SettingsTree().CreateDataEx(VarID_FileConfig, "Formats.Project maps.Heightfield.HFF", &pData));
        // The cast relies on the type asked for in the call above, VarID_FileConfig. The record is
        // then filled in through this pointer before the dialog is created.
        auto* pConfig = static_cast<CFileConfig*>(pData);
        pConfig->FullName = "Heightfield file";
        pConfig->FileExt = "hff";
        pConfig->IsActive = true;
        CFileFormatOptions_dlg formats;
        driver.Then(
            [this](wxDialog& d)
            {
                // An entry is selected first so that the picture shows the dialog with a format
                // picked, not just the bare tree.
                auto* tree = dynamic_cast<wxTreeCtrl*>(GetDlgItem(&d, CFileFormatOptions_dlg::IDC_TREE));
                SelectTreeItem(tree, FindTreeItem(tree, "HFF"));
                // Shoot only returns a step, so it is called at once with this dialog; that also
                // closes it.
                Shoot("CFileFormatOptions_dlg")(d);
            });
        formats.DoModal();
    }
    {
        CVar var(VarID_int);
        driver.Then(Shoot("VarUI_EditVar"));
        (void)VarUI_EditVar(&var, nullptr, nullptr); // the test closes the dialog; its picture counts
    }
    {
        CFileSelector files;
        files.DefaultDir = Env->Env.Root().string();
        driver.Then(Shoot("CFileSelector"));
        // the test closes the dialog; its picture counts
        (void)FileSelector_DoDialog(files, "Select a height field");
        CDirSelector dirs;
        dirs.Path = Env->Env.Root().string();
        driver.Then(Shoot("CDirSelector"));
        (void)DirSelector_DoDialog(dirs); // the test closes the dialog; its picture counts
    }

    // Plug-in host.
    {
        const std::string ext = (Env->Env.Root() / "ext").string();
        ASSERT_TRUE(SetAppValue("Paths.M4TR.ExtDir", VarID_string, &ext));
        CExtManager manager;
        manager.RegisterHostFunctions();
        for (const char* plugin : {"QelScript_x64", "Tessaron_x64", "kvRoads_x64"})
        {
            const std::string path = std::string("Extensions.DllInfo.") + plugin;
            const std::string file = std::string(plugin) + ".qel";
            // True for the first two plug-ins and false for the last, so both states appear in the
            // list.
            const uint8_t enabled = std::string(plugin) != "kvRoads_x64";
            ASSERT_TRUE(SetAppValue((path + ".FileName").c_str(), VarID_string, &file));
            ASSERT_TRUE(SetAppValue((path + ".EnableFlag").c_str(), VarID_bool, &enabled));
        }
        CExtManager_dlg extensions;
        driver.Then(
            [this](wxDialog& d)
            {
                // Selects a row before the picture is taken, so that the dialog is seen with a
                // plug-in chosen.
                ClickListRow(&d, CExtManager_dlg::IDC_LIST, 1);
                Shoot("CExtManager_dlg")(d);
            });
        extensions.DoModal();
    }

    // Project.
    driver.Then(Shoot("CThreadSettingsDlg"));
    CThreadSettingsDlg().DoModal();
    {
        // This box is shown without a modal run, so the test photographs it directly. Being a
        // wxWidgets window created with new, it is released through Destroy instead of delete.
        auto* box = new CCalcProgress_dlg();
        ASSERT_TRUE(box->ShowProgress(CCalcProgress_dlg::STYLE_PERCENT | CCalcProgress_dlg::STYLE_CANCEL));
        box->SetText("Saving map");
        box->SetRange(200);
        // 130 of 200 is 65 percent, so the bar is drawn partly filled.
        box->SetPos(130);
        EXPECT_TRUE(HasContent(SaveSnapshot(box, "CCalcProgress_dlg")));
        Saved.insert("CCalcProgress_dlg");
        box->Destroy();
    }
    {
        ScopedProject project;
        CMapGroup& group = project.Group();
        m4tr::test::RecordingView view;
        m4tr::test::TestProjectShell shell;
        shell.View = &view;
        // The shell and its view are locals of this block, so the pointer installed here must be
        // taken back before the block ends.
        InstallProjectShell(&shell);
        // Must be false before Begin, or HoldStep would return at once and no calculation would be
        // left to show.
        g_Release = false;
        // Empties the place of this step so that HoldStep can be registered in it.
        CCalcThread::UnregisterStep(CALC_MASKGEN);
        ASSERT_TRUE(CCalcThread::RegisterStep(CALC_MASKGEN, &HoldStep));
        ASSERT_TRUE(group.Calc().Begin(CALC_MASKGEN));
        group.Calc().AddStage("Height field");
        group.Calc().AddStage("Water flooding");
        group.Calc().AddStage("Attributes map");
        group.Calc().AdvanceStage();
        (void)group.Calc().SetProgress(400, 1000); // no abort is pending here
        CCalcProgress_dlg3 win;
        win.SetShowFlags(true, true);
        win.SetTitle("Calculating heightfield");
        win.SetDisplayMode(CCalcProgress_dlg3::MODE_LIST);
        win.ShowDlg();
        // The timer's handler is called by hand, so the window advances without waiting for real
        // time. Progress goes from 40% to 45% between the two rounds, which gives the window a
        // change to display.
        for (int i = 0; i < 5; ++i)
            win.OnTimer();
        (void)group.Calc().SetProgress(450, 1000); // no abort is pending here
        for (int i = 0; i < 5; ++i)
            win.OnTimer();
        EXPECT_TRUE(HasContent(SaveSnapshot(win.GetWindow(), "CCalcProgress_dlg3_list")));
        CMapWrap* grid = group.Calc().ProgMapInit2(64, 64, MAPTYPE_BYTE, false);
        ASSERT_NE(grid, nullptr);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                // Makes a diagonal gradient. The largest value is (63 + 63) * 2 = 252, which still
                // fits in a byte, so the shading never wraps around.
                const uint8_t v = static_cast<uint8_t>((x + y) * 2);
                grid->SetPixel(x, y, &v);
            }
        win.SetDisplayMode(CCalcProgress_dlg3::MODE_GRID);
        for (int i = 0; i < 8; ++i)
            win.OnTimer();
        EXPECT_TRUE(HasContent(SaveSnapshot(win.GetWindow(), "CCalcProgress_dlg3_grid")));
        // One name stands for both pictures of this window, the list and the grid.
        Saved.insert("CCalcProgress_dlg3");
        win.CloseProgress();
        // The order matters: Join waits for the calculation, and HoldStep ends only after the flag
        // is set, so joining first would hang. The step and the shell are removed once nothing is
        // running.
        g_Release = true;
        group.Calc().Join();
        CCalcThread::UnregisterStep(CALC_MASKGEN);
        InstallProjectShell(nullptr);
    }

    EXPECT_TRUE(driver.Done());
    // Sets compare without regard to the order in which dialogs were shown. A dialog added to this
    // test needs its name here too, and one that was skipped makes the comparison fail.
    EXPECT_EQ(Saved, (std::set<std::string>{"CCacheManagerDlg", "CTextEdit_dlg", "Wthru", "CSelectVarDlg",
                                            "CVarListTree_dlg", "CFileFormatOptions_dlg", "VarUI_EditVar",
                                            "CFileSelector", "CDirSelector", "CExtManager_dlg",
                                            "CThreadSettingsDlg", "CCalcProgress_dlg", "CCalcProgress_dlg3"}));
}
