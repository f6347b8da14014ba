// The finalisation and open-project panes in a real wizard: the action list
// and its buttons, the editors, the commit; the open pane's Next rule, its
// recent projects and the calls its OK leaves in the program.
#include <filesystem>
#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "support/gui/RecordingWindows.h"
#include "CallListDump.h"
#include "Panes3WizardEnv.h"
#include "base/ProgramState.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/COrvelProgram.h"
#include "ui/frame/FileOpenCommand.h"
#include "ui/wizard/panes/CWizardPane_Finalisation.h"
#include "ui/wizard/panes/CWizardPane_Open.h"
#include "ui/wizard/panes/FinalisationActions.h"
#include "support/TestFiles.h"
#include "vars/CFileConfig.h"

using namespace m4tr::test;
using namespace platform::gui;
namespace fs = std::filesystem;

namespace
{
// Opens a wizard that holds the finalisation pane alone and answers its file dialog from NextFile,
// so tests drive the pane through its handlers and then read the rows, the buttons and the
// program.
class FinalisationPane : public Panes3WizardTest
{
  protected:
    void SetUp() override
    {
        Panes3WizardTest::SetUp();
        // Stands in for the file dialog: it notes where the dialog would start, then either
        // cancels or returns NextFile. NextFile is read at each call, so a test changes the answer
        // just by assigning it.
        Shell.Dialog = [this](bool, const std::string&, const std::string& start, const std::string&, std::string& path) {
            DialogStarts.push_back(start);
            if (NextFile.empty())
                return false;
            path = NextFile;
            return true;
        };
        ASSERT_TRUE(Open("FinalisationWizard", {VarID_WizardPane_Finalisation}));
        Dlg = PaneDlg<CWizardPaneDlg_Finalisation>(VarID_WizardPane_Finalisation);
        ASSERT_NE(Dlg, nullptr);
    }
    std::string Cell(int row, int col) const
    {
        return Dlg->List()->GetItemText(row, col).utf8_string();
    }
    bool Enabled(int id) const { return GetDlgItem(Dlg, id)->IsEnabled(); }
    std::string EditLabel() const { return GetDlgItemText(Dlg, CWizardPaneDlg_Finalisation::IDC_NEWEDIT); }

    CWizardPaneDlg_Finalisation* Dlg = nullptr;
    std::string NextFile; // empty: the file dialog is cancelled
    // One entry per file dialog shown, cancelled ones included, so an empty list means that no
    // file was asked for.
    std::vector<std::string> DialogStarts;
};
} // namespace

TEST_F(FinalisationPane, ActionsWithoutEditorsOpenNoneAndCannotBeEdited)
{
    ASSERT_EQ(Dlg->List()->GetItemCount(), 1);
    EXPECT_EQ(Cell(0, 0), "<< New >>");
    EXPECT_EQ(EditLabel(), "New");
    EXPECT_TRUE(Enabled(CWizardPaneDlg_Finalisation::IDC_NEWEDIT));
    EXPECT_FALSE(Enabled(CWizardPaneDlg_Finalisation::IDC_DELETE));

    // "New" shows the type chooser over the "<< New >>" row; a choice adds it.
    Dlg->OnNewEdit();
    ASSERT_TRUE(Dlg->TypeChooser().IsEditing());
    // Index 6 is the seventh type in the chooser, SystemSleep, as the row check below confirms.
    Dlg->TypeChooser().SetCurSel(6);
    EXPECT_TRUE(Dlg->TypeChooser().EndEdit());
    Settle();
    EXPECT_FALSE(Dlg->TypeChooser().IsEditing());
    Dlg->AddAction("SaveProject");
    EXPECT_TRUE(DialogStarts.empty()) << "no editor for these";
    ASSERT_EQ(Dlg->List()->GetItemCount(), 3);
    EXPECT_EQ(Cell(0, 0), "SystemSleep");
    EXPECT_EQ(Cell(1, 0), "SaveProject");
    EXPECT_EQ(Cell(2, 0), "<< New >>");

    Dlg->SelectRow(1);
    EXPECT_EQ(EditLabel(), "Edit");
    // The disabled button does not stop a double click, so OnNewEdit itself has to do nothing for
    // a type without an editor; the list is compared afterwards to show that it is unchanged.
    EXPECT_FALSE(Enabled(CWizardPaneDlg_Finalisation::IDC_NEWEDIT));
    Dlg->OnNewEdit(); // as a double click on the row
    EXPECT_TRUE(DialogStarts.empty());
    EXPECT_EQ(DumpList(Pane<CWizardPane_Finalisation>(VarID_WizardPane_Finalisation)->ActionList),
              "{Type=\"SystemSleep\", Flags=0u}, {Type=\"SaveProject\", Flags=0u}");
}

TEST_F(FinalisationPane, ScriptFilesAreStoredRelativeToTheScriptsFolderOrWithTheirFullPath)
{
    const std::string resources = MakeResources();
    const std::string scripts = (fs::path(resources) / "Scripts").string();

    Dlg->AddAction("RunScriptFile"); // the file dialog is cancelled
    // Cancelling the dialog does not take the action back; it stays with an empty parameter.
    EXPECT_EQ(Cell(0, 1), "[ not set ]");
    ASSERT_EQ(DialogStarts.size(), 1u);
    EXPECT_EQ(DialogStarts[0], scripts + "/") << "an empty name starts in the scripts folder";

    // The dialog returns a full path, and the pane drops the scripts folder before storing it,
    // which leaves "sub/build.qs".
    NextFile = scripts + "/sub/build.qs";
    Dlg->SelectRow(0);
    EXPECT_EQ(EditLabel(), "Edit");
    Dlg->OnNewEdit();
    EXPECT_EQ(Cell(0, 1), "sub/build.qs");

    NextFile = "/elsewhere/other.qs";
    Dlg->SelectRow(0);
    Dlg->OnNewEdit();
    // The stored name is relative, so it must have been joined to the scripts folder again. The
    // start is recorded before the new choice is returned, hence the old file here.
    EXPECT_EQ(DialogStarts.back(), scripts + "/sub/build.qs") << "the dialog starts at the stored file";
    EXPECT_EQ(Cell(0, 1), "/elsewhere/other.qs");
}

TEST_F(FinalisationPane, UpDownAndDeleteFollowTheSelectionAndMovingKeepsTheRunOrder)
{
    // Of the three types only PlayWAV asks for a file, so this name ends up in that record alone.
    NextFile = "/snd/a.wav";
    for (const char* type : {"SaveProject", "PlayWAV", "SystemSleep"})
        Dlg->AddAction(type);
    auto* pPane = Pane<CWizardPane_Finalisation>(VarID_WizardPane_Finalisation);
    EXPECT_EQ(Cell(1, 1), "/snd/a.wav");
    NextFile.clear();
    Dlg->AddAction("RunScript"); // no script editor here: the action stays, empty
    EXPECT_EQ(Cell(3, 1), "[ not set ]");
    CVar* pItem = nullptr;
    ASSERT_TRUE(pPane->ActionList.GetItemI(3, &pItem));
    // Written straight into the pane's list, which the rows do not follow by themselves, so
    // RefreshList must come before the cell is read.
    ASSERT_TRUE(SetFinalisationParam(*pItem->GetList(), "  first line\r\n second line"));
    Dlg->RefreshList();
    EXPECT_EQ(Cell(3, 1), "first line...");
    // Back to three actions, so that in the table below rows 0 to 2 are actions and row 3 is "<<
    // New >>".
    pPane->ActionList.DeleteItemI(3);
    Dlg->RefreshList();

    const struct
    {
        int row;
        bool up, down, del;
    } cases[] = {{2, true, false, true}, {0, false, true, true}, {1, true, true, true}, {3, false, false, false}};
    for (const auto& c : cases)
    {
        Dlg->SelectRow(c.row);
        EXPECT_EQ(Enabled(CWizardPaneDlg_Finalisation::IDC_UP), c.up) << c.row;
        EXPECT_EQ(Enabled(CWizardPaneDlg_Finalisation::IDC_DOWN), c.down) << c.row;
        EXPECT_EQ(Enabled(CWizardPaneDlg_Finalisation::IDC_DELETE), c.del) << c.row;
    }

    // The list is SaveProject, PlayWAV, SystemSleep here. Moving row 2 by -1 swaps the last two,
    // and the selection goes with the moved action, which is why OnDelete below removes
    // SystemSleep and not PlayWAV.
    Dlg->SelectRow(2);
    Dlg->OnMove(-1);
    EXPECT_EQ(Dlg->SelectedRow(), 1);
    EXPECT_EQ(Cell(0, 0), "SaveProject");
    EXPECT_EQ(Cell(1, 0), "SystemSleep");
    EXPECT_EQ(Cell(2, 0), "PlayWAV");
    Dlg->OnDelete();
    EXPECT_EQ(Dlg->List()->GetItemCount(), 3);

    // Back and forth keeps the list with the pane; OK commits it.
    ASSERT_TRUE(PressNext());
    ASSERT_TRUE(Wizard->Ended());
    EXPECT_EQ(Wizard->GetResult(), platform::IDOK);
    COrvelProgram* pProgram = nullptr;
    ASSERT_TRUE(GetScriptEngine().GetProgram("FinalisationWizard", &pProgram));
    COrvelBlock* pMain = nullptr;
    ASSERT_TRUE(pProgram->GetOrCreateBlock("main", &pMain));
    EXPECT_EQ(DumpBlock(*pMain), "Project.proj_AddFinalisationList(OpList={{Type=\"SaveProject\", Flags=0u}, "
                                 "{Type=\"PlayWAV\", Flags=0u, \"/snd/a.wav\"}})\n"
                                 "Project.proj_RunFinalisationList()\n");
}

TEST_F(FinalisationPane, AnEmptyListCommitsNothingAndThePaneIsDrawn)
{
    Dlg->AddAction("SaveProject");
    Dlg->AddAction("SystemSleep");
    Dlg->SelectRow(1);
    Snapshot("wizard_finalisation");
    auto* pPane = Pane<CWizardPane_Finalisation>(VarID_WizardPane_Finalisation);
    // Emptied without RefreshList, so the commit must go by the pane's list and not by the rows
    // that the window was last given.
    pPane->ActionList.DeleteAll();
    ASSERT_TRUE(PressNext());
    COrvelProgram* pProgram = nullptr;
    ASSERT_TRUE(GetScriptEngine().GetProgram("FinalisationWizard", &pProgram));
    COrvelBlock* pMain = nullptr;
    ASSERT_TRUE(pProgram->GetOrCreateBlock("main", &pMain));
    EXPECT_EQ(DumpBlock(*pMain), "");
}

namespace
{
// Registers two map formats in the settings before a test opens the wizard, and offers ways to
// type a name and to read the calls that OK left. The tests open the wizard themselves, so
// settings such as the recent list can be put in place first.
class OpenPane : public Panes3WizardTest
{
  protected:
    void SetUp() override
    {
        Panes3WizardTest::SetUp();
        CVar* pVar = nullptr;
        ASSERT_TRUE(SettingsTree().CreateEx(VarID_FileConfig, "Formats.Generic maps.HF.hff", &pVar));
        auto* cfg = static_cast<CFileConfig*>(pVar->GetDataPtr());
        cfg->FileExt = "hff";
        cfg->Flags = FILECFG_ALL;
        ASSERT_TRUE(SettingsTree().CreateEx(VarID_FileConfig, "Formats.Generic maps.HF.png", &pVar));
        cfg = static_cast<CFileConfig*>(pVar->GetDataPtr());
        cfg->FileExt = "png";
        // png gets the load flag alone, and the Next test expects a .png name to be refused where
        // the .hff one, with FILECFG_ALL, is accepted.
        cfg->Flags = FILECFG_LOAD;
    }
    void TearDown() override
    {
        // Removing the HF node takes both formats with it. Only one test fills MRU, so its removal
        // is not asserted.
        SettingsTree().DeleteItemA("Formats.Generic maps.HF");
        SettingsTree().DeleteItemA("MRU");
        Panes3WizardTest::TearDown();
    }
    void Type(const std::string& text)
    {
        auto* pEdit = GetDlgItemAs<wxTextCtrl>(Dlg(), CWizardPaneDlg_Open::IDC_FILENAME);
        ASSERT_NE(pEdit, nullptr);
        pEdit->SetValue(wxString::FromUTF8(text)); // sends the change as typing does
        Settle();
    }
    CWizardPaneDlg_Open* Dlg() { return PaneDlg<CWizardPaneDlg_Open>(VarID_WizardPane_Open); }
    // File > Open's wizard walked as a person does: the name typed, then OK
    // or Cancel.
    static void WalkOpenWizard(const std::string& name, bool ok)
    {
        // The walk runs later, inside FileCmd_Open, so name and ok are captured by value. The hook
        // stays set until the caller clears it.
        m4tr::test::TestWindows().WizardWalk = [name, ok](CWizardDlg& dlg) {
            auto* pEdit =
                platform::gui::GetDlgItemAs<wxTextCtrl>(dlg.GetPane(0)->GetPaneWnd(), CWizardPaneDlg_Open::IDC_FILENAME);
            // ASSERT cannot be used in a lambda that returns a value, so a missing edit is
            // reported here and then skipped by hand.
            EXPECT_NE(pEdit, nullptr);
            if (pEdit)
                pEdit->SetValue(wxString::FromUTF8(name));
            Settle();
            if (!ok)
                return static_cast<int>(platform::IDCANCEL);
            dlg.GoNext();
            return dlg.GetResult();
        };
    }
    // Lists the calls in "main", one per line; "<no program>" keeps a missing program apart from
    // an empty block.
    std::string Committed()
    {
        COrvelProgram* pProgram = nullptr;
        COrvelBlock* pMain = nullptr;
        if (!GetScriptEngine().GetProgram("OpenProjectWizard", &pProgram) || !pProgram->GetOrCreateBlock("main", &pMain))
            return "<no program>";
        std::string calls;
        for (int i = 0; i < pMain->Calls().nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (pMain->Calls().GetItemI(i, &pItem))
                calls += DumpValue(*pItem) + "\n";
        }
        return calls;
    }
};
} // namespace

TEST_F(OpenPane, NextWaitsForANameThePaneCanOpen)
{
    ASSERT_TRUE(Open("OpenProjectWizard", {VarID_WizardPane_Open}));
    EXPECT_FALSE(NextEnabled()) << "no name yet";
    // The names go through the same wizard one after another, so the button must switch both ways:
    // the empty name comes after an accepted one. For "island.b2.proj" the part after the last dot
    // counts, not ".b2".
    const struct
    {
        const char* name;
        bool next;
    } cases[] = {{"/maps/island.proj", true}, {"", false},          {"/maps/notes.txt", false}, {"/maps/island.b2.proj", true},
                 {"/maps/big.mmf", true},     {"/maps/hill.hff", true}, {"/maps/hill.png", false}, {"/maps/sea.wmf", true}};
    for (const auto& c : cases)
    {
        Type(c.name);
        EXPECT_EQ(NextEnabled(), c.next) << c.name;
        EXPECT_EQ(Wizard->GetPaneCount(), 1) << "no import options pane yet: " << c.name;
    }
}

// A name on its way through the keyboard passes extensions no format has:
// that is no news for the log.
TEST_F(OpenPane, TypingANameLogsNoFormatWarning)
{
    ASSERT_TRUE(Open("OpenProjectWizard", {VarID_WizardPane_Open}));
    std::string name;
    // The field grows by one character each time, so unfinished extensions such as ".p" and ".pro"
    // pass through the Next check.
    for (const char c : std::string("/maps/island.proj"))
    {
        name += c;
        Type(name);
    }
    EXPECT_TRUE(NextEnabled());
    EXPECT_FALSE(LogContains("GetFormatByExt warning")) << Env.ReadLog();
}

TEST_F(OpenPane, RecentProjectsAreOfferedAndOKOpensTheChosenOne)
{
    // Both exist: a recent entry whose file is gone is offered for removal instead.
    const fs::path maps = fs::path(Env.Env.Root()) / "maps";
    const std::string a = (maps / "alps.proj").string(), b = (maps / "island.b2.proj").string();
    m4tr::test::WriteFile(a, "");
    m4tr::test::WriteFile(b, "");
    void* pData = nullptr;
    ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "MRU", &pData));
    auto* pMru = static_cast<CVarList*>(pData);
    CVar* pEntry = nullptr;
    // The entry's name is what the list shows and its value is the full path, so picking
    // "island.b2" has to put the path into the name field.
    ASSERT_TRUE(pMru->Create(VarID_string, "alps", &pEntry) && pEntry->SetValue(&a));
    ASSERT_TRUE(pMru->Create(VarID_string, "island.b2", &pEntry) && pEntry->SetValue(&b));
    ASSERT_TRUE(Open("OpenProjectWizard", {VarID_WizardPane_Open}));
    auto* pRecent = GetDlgItemAs<wxListBox>(Dlg(), CWizardPaneDlg_Open::IDC_RECENT);
    ASSERT_NE(pRecent, nullptr);
    ASSERT_EQ(pRecent->GetCount(), 2u);
    EXPECT_EQ(pRecent->GetString(1).utf8_string(), "island.b2");
    pRecent->SetSelection(1);
    // wxListBox sends no event for a selection made by code, so the handler is called directly.
    Dlg()->OnRecentSelected();
    EXPECT_EQ(GetDlgItemText(Dlg(), CWizardPaneDlg_Open::IDC_FILENAME), b);
    EXPECT_TRUE(NextEnabled());
    Snapshot("wizard_open_project");
    ASSERT_TRUE(PressNext());
    EXPECT_EQ(Wizard->GetResult(), platform::IDOK);
    EXPECT_EQ(Committed(), "Project.proj_Open(FileName=\"" + b + "\")\n");
}

TEST_F(OpenPane, WithoutRecentProjectsTheListIsEmptyAndAMosaicIsLoadedIntoAFreshProject)
{
    ASSERT_TRUE(Open("OpenProjectWizard", {VarID_WizardPane_Open}));
    auto* pRecent = GetDlgItemAs<wxListBox>(Dlg(), CWizardPaneDlg_Open::IDC_RECENT);
    ASSERT_NE(pRecent, nullptr);
    EXPECT_EQ(pRecent->GetCount(), 0u);
    Type("/maps/big.mmf");
    ASSERT_TRUE(PressNext());
    // A project file needs a single proj_Open call, but a mosaic is loaded into a project, so the
    // old one is freed and a new one set up first, in this order.
    EXPECT_EQ(Committed(),
              "Project.proj_Free()\nProject.proj_Init()\nProject.proj_LoadMosaic(FileName=\"/maps/big.mmf\")\n");
}

// File > Open: the wizard over the open pane, and its program run after OK.
TEST_F(OpenPane, TheOpenCommandRunsTheWizardsProgramOnlyAfterOK)
{
    ProgramState().InitComplete = true;
    // Neither the folder nor the file is created, so the load cannot succeed; the log line alone
    // shows that the program ran.
    const std::string missing = (fs::path(Env.Env.Root()) / "none" / "gone.proj").string();
    // Cancel comes first because both passes search the same log: after the OK pass the loading
    // line would be found in either case.
    for (const bool ok : {false, true})
    {
        WalkOpenWizard(missing, ok);
        EXPECT_TRUE(FileCmd_OpenEnabled());
        const bool ran = FileCmd_Open(nullptr);
        m4tr::test::TestWindows().WizardWalk = nullptr;
        COrvelProgram* pProgram = nullptr;
        EXPECT_FALSE(GetScriptEngine().GetProgram("OpenProjectWizard", &pProgram)) << "the program is deleted either way";
        // The program ran: the project tried to load the file.
        EXPECT_EQ(LogContains("loading project '" + missing + "'"), ok);
        (void)ran;
    }
    ProgramState().InitComplete = false;
}

// File > Open of a project file whose map list is empty, over an open
// project: the file is read and checked before the open project is freed,
// so that project stays open, and one box names the file and the reason.
TEST_F(OpenPane, OpeningAProjectWithoutMapsKeepsTheOpenProjectAndNamesTheFile)
{
    ProgramState().InitComplete = true;
    ASSERT_TRUE(Group().InitGroup());
    CMapWrap* pHF = MakeMap("HF", 8, 8, MAPTYPE_HF);
    ASSERT_NE(pHF, nullptr);
    // A value to recognise the map by: reading it back at the end shows that the map's data
    // survived the command.
    const float seven = 7.0f;
    ASSERT_TRUE(pHF->SetPixel(3, 3, &seven));
    pHF->SetMapFlag(MAPFLAG_SAVED, true); // saved: File > Open has nothing to ask
    pHF->SetMapFlag(MAPFLAG_MODIFIED, false);
    const std::string kept = (fs::path(Env.Env.Root()) / "kept" / "alps.proj").string();
    ASSERT_TRUE(Group().SetProjectPath(kept.c_str()));
    const std::string empty = (fs::path(Env.Env.Root()) / "empty.proj").string();
    // Well-formed XML with a Maps list that has no entries, so the refusal comes from the empty
    // list and not from a file that cannot be read.
    m4tr::test::WriteFile(empty, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<varlist name=\"ProjectData\">\r\n"
                                 "\t<int name=\"FileVersion\">1</int>\r\n\t<varlist name=\"Maps\">\r\n\t</varlist>\r\n"
                                 "</varlist>\r\n");
    WalkOpenWizard(empty, true);
    Env.Boxes.Clear();
    (void)FileCmd_Open(nullptr); // the wizard's program fails; its box is the one below
    m4tr::test::TestWindows().WizardWalk = nullptr;
    ProgramState().InitComplete = false;

    EXPECT_TRUE(LogContains("loading project '" + empty + "'"));
    // Comparing the whole list also rules out a second box, for instance one about the failed
    // program. This relies on the boxes having been cleared just before the command.
    EXPECT_EQ(Env.Boxes.Texts(), std::vector<std::string>{"The project '" + empty + "' contains no maps."});
    EXPECT_TRUE(Group().IsInit());
    EXPECT_EQ(Group().GetProjectPath(), kept);
    float v = 0.0f;
    ASSERT_TRUE(pHF->IsInitialised());
    ASSERT_TRUE(pHF->GetPixel(3, 3, &v));
    EXPECT_EQ(v, 7.0f);
}
