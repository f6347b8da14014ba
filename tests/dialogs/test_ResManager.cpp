// The resource manager driven through its real controls over a temporary
// resources folder: the buttons as the selection moves, moving entries,
// loading a file whose name is listed, folder scans answered and cancelled,
// removing entries (files deleted only on OK and only inside the kind's
// folder), the preferred script editor started on Edit, and the window's
// minimum and stored size. The window is rendered to a PNG.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <wx/listbox.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "support/TestFiles.h"
#include "ui/resources/CResManager_dlg.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
using namespace platform::gui;
namespace fs = std::filesystem;
using ResMgr = CResManager_dlg;

namespace
{
// Returns the list box rows as UTF-8 text, including the "<< new ... >>" entry in row 0, so real
// entries start at index 1. If the control is missing the cast gives null and the result is empty.
std::vector<std::string> ResRows(const wxWindow* dlg)
{
    std::vector<std::string> rows;
    auto* list = dynamic_cast<wxListBox*>(GetDlgItem(dlg, ResMgr::IDC_LIST));
    for (unsigned i = 0; list && i < list->GetCount(); ++i)
        rows.push_back(list->GetString(i).utf8_string());
    return rows;
}

// The value -2 marks a missing list box. It differs from wxNOT_FOUND (-1), so a check for "nothing
// selected" cannot pass just because the control is absent.
int ResSelection(const wxWindow* dlg)
{
    auto* list = dynamic_cast<wxListBox*>(GetDlgItem(dlg, ResMgr::IDC_LIST));
    return list ? list->GetSelection() : -2;
}

// Up, Dn, Remove, Edit as "1010".
std::string ResEnabled(const wxWindow* dlg)
{
    std::string s;
    for (int id : {ResMgr::IDC_UP, ResMgr::IDC_DOWN, ResMgr::IDC_REMOVE, ResMgr::IDC_EDIT})
        s += IsEnabled(dlg, id) ? '1' : '0';
    return s;
}

// Caller stands for the list owned by whoever opens the dialog. Tests fill it, pass its address to
// SetList and compare it again after DoModal, which shows what OK hands back and what Cancel
// leaves alone. DoModal blocks, so the steps and any box answers are queued before it is called.
class ResManagerDialog : public DialogTest
{
  protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the next line already uses Env.
        DialogTest::SetUp();
        Resources = Env->Env.Root() / "res";
        Scripts = Resources / "Scripts";
        fs::create_directories(Scripts);
        const std::string res = Resources.string();
        // The setting must be in place before a dialog opens. A failed assertion here also keeps
        // the test body from running.
        ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &res));
    }
    // A file with a line of text, and its entry in the caller's list.
    fs::path AddScript(const std::string& name, const fs::path& dir, bool listed = true)
    {
        const fs::path path = dir / (name + ".qs");
        // An output stream does not create folders, and callers pass ones that do not exist yet,
        // such as found/sub.
        fs::create_directories(dir);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is listed.
        std::ofstream(path) << "// " << name << "\n";
        if (listed)
        {
            const std::string value = path.string();
            EXPECT_TRUE(Caller.SetItemValueA(name.c_str(), VarID_string, &value));
        }
        return path;
    }
    std::vector<std::string> BoxTexts()
    {
        return Boxes().Texts();
    }
    // Reads the names by index, so a comparison checks the order of the entries as well as which
    // ones are present.
    std::vector<std::string> CallerNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < Caller.nItems(); ++i)
        {
            std::string name;
            Caller.GetItemNameI(i, name);
            names.push_back(name);
        }
        return names;
    }

    fs::path Resources, Scripts;
    // SetList takes a pointer to this. As a fixture member it outlives the dialogs, which are
    // locals of the test bodies.
    CVarList Caller;
};
} // namespace

TEST_F(ResManagerDialog, EmptyListOffersOnlyTheNewEntryAndKeepsItsMinimumSize)
{
    ResMgr dlg;
    // The second argument picks the kind of resource. Going by the titles the tests expect, 0 is
    // scripts, 1 is graphs and 2 is masks.
    dlg.SetList(&Caller, 1);
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle().utf8_string(), "Graph Manager");
            EXPECT_EQ(ResRows(&d), (std::vector<std::string>{"<< new graph >>"}));
            EXPECT_EQ(ResSelection(&d), wxNOT_FOUND);
            EXPECT_EQ(TextOf(&d, ResMgr::IDC_CREATE), "Load");
            EXPECT_EQ(ResEnabled(&d), "0000");
            // Row 0 is not a real entry, so selecting it changes the button from Load to Create
            // but enables none of the four others.
            SelectListLines(&d, ResMgr::IDC_LIST, {0});
            EXPECT_EQ(TextOf(&d, ResMgr::IDC_CREATE), "Create");
            EXPECT_EQ(ResEnabled(&d), "0000");
            // Both sides are below the 300 minimum, so the dialog has to refuse this size.
            d.SetSize(120, 100);
            PumpEvents();
            EXPECT_GE(d.GetSize().x, 300);
            EXPECT_GE(d.GetSize().y, 300);
            d.SetSize(360, 340);
            PumpEvents();
            // The buttons hang on the right edge, Cancel at the bottom.
            const wxRect cancel = GetDlgItem(&d, platform::IDCANCEL)->GetRect();
            // wxRect::GetRight is the last pixel inside the rectangle, hence the + 1. With a
            // client width of 350 the button must end at pixel 339, which leaves a margin of 10.
            EXPECT_EQ(cancel.GetRight() + 1, d.GetClientSize().x - 10);
            EXPECT_EQ(cancel.GetBottom() + 1, d.GetClientSize().y - 10);
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(driver.Done());
    // The size is stored although the dialog was cancelled.
    EXPECT_EQ(ReadAppInt("Display.Windows.Dialogs.96DPI.ResourceManager.WndSize.cx"), dlg.Width);
    EXPECT_EQ(ReadAppInt("Display.Windows.Dialogs.96DPI.ResourceManager.WndMin.cy"), 300);
}

TEST_F(ResManagerDialog, UpAndDownMoveEntriesAndOkHandsTheOrderBack)
{
    AddScript("Alpha", Scripts);
    AddScript("Beta", Scripts);
    AddScript("Gamma", Scripts);
    ResMgr dlg;
    dlg.SetList(&Caller, 0);
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle().utf8_string(), "Script Manager");
            SelectListLines(&d, ResMgr::IDC_LIST, {1});
            // The first real entry cannot move up, since row 0 is kept for the new entry. The last
            // one, in row 3, cannot move down.
            EXPECT_EQ(ResEnabled(&d), "0111");
            SelectListLines(&d, ResMgr::IDC_LIST, {3});
            EXPECT_EQ(ResEnabled(&d), "1011");
            Click(&d, ResMgr::IDC_UP);
            EXPECT_EQ(ResRows(&d), (std::vector<std::string>{"<< new script >>", "Alpha", "Gamma", "Beta"}));
            // The selection follows the moved entry: Gamma went from row 3 to row 2.
            EXPECT_EQ(ResSelection(&d), 2);
            SelectListLines(&d, ResMgr::IDC_LIST, {1});
            Click(&d, ResMgr::IDC_DOWN);
            EXPECT_EQ(ResRows(&d), (std::vector<std::string>{"<< new script >>", "Gamma", "Alpha", "Beta"}));
            EXPECT_EQ(ResSelection(&d), 2);
            SaveSnapshot(&d, "ResourceManager");
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    // The new-entry row belongs to the display only and does not reach the caller's list.
    EXPECT_EQ(CallerNames(), (std::vector<std::string>{"Gamma", "Alpha", "Beta"}));
}

TEST_F(ResManagerDialog, LoadingAListedNameReplacesItsPathAndCancelKeepsTheCallersList)
{
    const fs::path old = AddScript("Tidy", Scripts);
    // This file has the same name in another folder and is left unlisted, so Caller still holds
    // the first path.
    const fs::path other = AddScript("Tidy", Env->Env.Root() / "mine", false);
    ResMgr dlg;
    dlg.SetList(&Caller, 0);
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            dlg.LoadFile(other.string());
            EXPECT_EQ(ResRows(&d), (std::vector<std::string>{"<< new script >>", "Tidy"}));
            std::string value;
            // The working list already has the new path while the dialog is open. The check after
            // Cancel shows that Caller still has the old one.
            EXPECT_TRUE(dlg.WorkingList().GetItemValueA("Tidy", VarID_string, &value));
            EXPECT_EQ(value, other.string());
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    std::string value;
    EXPECT_TRUE(Caller.GetItemValueA("Tidy", VarID_string, &value));
    EXPECT_EQ(value, old.string());
}

TEST_F(ResManagerDialog, ScanAsksPerNewFileAndStopsAtCancel)
{
    AddScript("Known", Scripts);
    const fs::path found = Env->Env.Root() / "found";
    AddScript("A1", found, false);
    AddScript("B2", found / "sub", false);
    AddScript("C3", found, false);
    AddScript("Known", found, false);
    fs::create_directories(Env->Env.Root() / "empty");
    std::ofstream(Env->Env.Root() / "empty" / "note.txt") << "x";
    ResMgr dlg;
    dlg.SetList(&Caller, 0);
    // Answers are used in the order queued: Yes for A1, Cancel for C3.
    Boxes().QueueAnswer(platform::IDYES);
    Boxes().QueueAnswer(platform::IDCANCEL);
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            dlg.ScanFolder(found.string());
            // Cancel ends the scan but does not undo it, so A1, accepted before, stays listed.
            EXPECT_EQ(ResRows(&d), (std::vector<std::string>{"<< new script >>", "Known", "A1"}));
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    // Files come in name order per folder; the third question never came.
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Found new item 'A1'. Load?", "Found new item 'C3'. Load?"}));
    EXPECT_EQ(CallerNames(), (std::vector<std::string>{"Known", "A1"}));

    // Everything listed, then nothing to find.
    Boxes().Clear();
    CVarList all;
    for (const char* name : {"A1", "B2", "C3", "Known"})
    {
        // These paths have no extension and B2 really lies in a subfolder, so they match no file.
        // The scan must recognise listed items by name, not by path.
        const std::string path = (found / name).string();
        ASSERT_TRUE(all.SetItemValueA(name, VarID_string, &path));
    }
    ResMgr again;
    again.SetList(&all, 0);
    ModalDriver driver2;
    driver2.Then(
        [&](wxDialog& d)
        {
            again.ScanFolder(found.string());
            // The folder holds only a .txt file, which does not count as a script. That gives a
            // different message from a folder whose scripts are all listed.
            again.ScanFolder((Env->Env.Root() / "empty").string());
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(again.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"No new items found", "No items found"}));
}

TEST_F(ResManagerDialog, RemoveDeletesOnlyOnOkAndOnlyInsideTheKindsFolder)
{
    const fs::path inside = AddScript("Inside", Scripts / "sub");
    // A folder whose name merely begins like the scripts folder.
    const fs::path beside = AddScript("Beside", Resources / "Scripts2");
    ResMgr dlg;
    dlg.SetList(&Caller, 0);
    // One default answer confirms every removal question in both dialogs.
    Boxes().SetDefaultAnswer(platform::IDOK);
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            SelectListLines(&d, ResMgr::IDC_LIST, {1});
            Click(&d, ResMgr::IDC_REMOVE);
            EXPECT_EQ(ResRows(&d), (std::vector<std::string>{"<< new script >>", "Beside"}));
            // After a removal the selection falls back to the new entry in row 0.
            EXPECT_EQ(ResSelection(&d), 0);
            EXPECT_TRUE(fs::exists(inside)); // not before OK
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(fs::exists(inside));
    // Cancel restores the entry as well as sparing the file, so the second dialog starts from the
    // same two rows.
    EXPECT_EQ(CallerNames(), (std::vector<std::string>{"Inside", "Beside"}));

    ResMgr second;
    second.SetList(&Caller, 0);
    ModalDriver driver2;
    driver2.Then(
        [&](wxDialog& d)
        {
            SelectListLines(&d, ResMgr::IDC_LIST, {1});
            Click(&d, ResMgr::IDC_REMOVE);
            // Removing Inside moved Beside up, so row 1 now means the other entry.
            SelectListLines(&d, ResMgr::IDC_LIST, {1});
            Click(&d, ResMgr::IDC_REMOVE);
            EXPECT_EQ(ResRows(&d), (std::vector<std::string>{"<< new script >>"}));
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(second.DoModal(), platform::IDOK);
    EXPECT_FALSE(fs::exists(inside));
    // Beside leaves the list, but its file stays because it lies outside the scripts folder.
    EXPECT_TRUE(fs::exists(beside));
    EXPECT_EQ(Caller.nItems(), 0);
    const std::vector<std::string> texts = BoxTexts();
    // One question came from the first dialog and two from the second. The assertion stops the
    // test before the indexing below could run past the end.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Are you sure you want to delete 'Inside'?");
    EXPECT_EQ(texts[1], "Are you sure you want to delete 'Inside'?");
    // The wording tells the user what happens to the file: "delete" when it goes too, "remove"
    // when only the entry does.
    EXPECT_EQ(texts[2], "Are you sure you want to remove 'Beside'?");
}

TEST_F(ResManagerDialog, EditStartsThePreferredEditorOnTheScript)
{
    // The selector types are registered before a value of type VarID_filesel is stored below.
    ASSERT_TRUE(VARS_RegisterSelectorTypes());
    // The space in the name matters: if the path were split into two arguments, the editor would
    // record two lines instead of one.
    const fs::path script = AddScript("My script", Scripts);
    const fs::path args = Env->Env.Root() / "args.txt";
    const fs::path tool = Env->Env.Root() / "editor";
    std::ofstream(tool) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << args.string() << ".tmp\"\nmv \""
                        << args.string() << ".tmp\" \"" << args.string() << "\"\n";
    // The shell script needs the execute permission to be started as a program.
    fs::permissions(tool, fs::perms::owner_all);
    CFileSelector selector;
    selector.FileName = tool.string();
    ASSERT_TRUE(SetAppValue("Local.PreferredApps.ScriptEditor", VarID_filesel, &selector));
    ResMgr dlg;
    dlg.SetList(&Caller, 0);
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            // With an editor the new entry loads a file too.
            SelectListLines(&d, ResMgr::IDC_LIST, {0});
            EXPECT_EQ(TextOf(&d, ResMgr::IDC_CREATE), "Load");
            SelectListLines(&d, ResMgr::IDC_LIST, {1});
            Click(&d, ResMgr::IDC_EDIT);
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    // The editor runs as a separate process and may finish after the dialog closes. The loop waits
    // at most 200 times 25 ms, about 5 seconds, and ends as soon as the file appears.
    for (int i = 0; i < 200 && !fs::exists(args); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(ReadFile(args), script.string() + "\n");
    EXPECT_TRUE(Env->LogView.Texts().empty());
}

TEST_F(ResManagerDialog, MaskThatCannotBeLoadedIsReportedAndKeepsTheList)
{
    const fs::path masks = Resources / "Masks";
    fs::create_directories(masks);
    // The file exists but its content is not a mask, so the failure comes from loading it and not
    // from a missing file.
    std::ofstream(masks / "broken.mask.xml") << "not a mask";
    const std::string value = "broken.mask.xml"; // stored relative to the masks folder
    ASSERT_TRUE(Caller.SetItemValueA("broken", VarID_string, &value));
    ResMgr dlg;
    dlg.SetList(&Caller, 2);
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle().utf8_string(), "Mask Manager");
            // A double click selects the line, then acts as Edit.
            SelectListLines(&d, ResMgr::IDC_LIST, {1});
            DoubleClickListLine(&d, ResMgr::IDC_LIST, 1);
            EXPECT_EQ(ResRows(&d), (std::vector<std::string>{"<< new mask >>", "broken"}));
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    const std::vector<std::string> texts = Env->LogView.Texts();
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(),
              "CResManager_dlg::OnBnClickedBsEditButton error:\r\n - cannot load mask file\r\n");
    // A failed load does not drop the entry, even after OK.
    EXPECT_EQ(Caller.nItems(), 1);
}
