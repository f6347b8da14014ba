// The import and export commands on a real project and the program's main
// window, with stand-ins of the import and export panes: the save-before-
// import rule, the program "ExportWizard" that runs before the command
// returns, and the selected-area export through a temporary copy.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/utils.h>

#include "ViewDriving.h"
#include "support/gui/RecordingWindows.h"
#include "ProjectFilesTestEnv.h"
#include "WizardTestSupport.h"
#include "app/SchemesFile.h"
#include "base/ProgramState.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/CMapGroup.h"
#include "project/COrvelBlock.h"
#include "project/COrvelEngine.h"
#include "project/COrvelFunc.h"
#include "project/COrvelProgram.h"
#include "ui/frame/ImportExportCommands.h"
#include "ui/frame/LayerCommands.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/WizardPaneLinks.h"
#include "ui/program/ProgramObjects.h"
#include "ui/view/M4TRView.h"
#include "ui/view/Palettes.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/CWizardPane.h"
#include "vars/CFileConfig.h"
#include "vars/SettingsTree.h"

namespace fs = std::filesystem;
using namespace m4tr::test;
using namespace platform::gui;

namespace
{
// A pane that shows an empty window: the import and export panes' place.
template <VarID T> class CPaneStandIn : public CWizardPane
{
  public:
    CPaneStandIn() { InitFromType(T); }
    // A pane can be deleted while it is still shown, so the destructor makes the same hide call as
    // HidePane. It names HidePanePlain directly because a virtual call made here would not go past
    // this class anyway.
    ~CPaneStandIn() override { HidePanePlain(); }
    void ShowPane(CWizardDlg* pWizard) override { ShowPaneDlg(pWizard, new CWizardPaneDlg(900, Template())); }
    void HidePane() override { HidePanePlain(); }
    // Written by kExportLink when a command hands its map to the pane, and null until then. The
    // pane only borrows the map and does not free it.
    CMapWrap* Attached = nullptr;

  private:
    // The static lives inside a class template, so each pane type has its own template object. It
    // is built at the first ShowPane and stays valid until the program ends, which lets a window
    // refer to it at any time.
    static const DlgTemplate& Template()
    {
        static const DlgTemplate tmpl{"", 210, 95, DF_NONE, nullptr, 0};
        return tmpl;
    }
};
using CExportStandIn = CPaneStandIn<VarID_WizardPane_Export>;

const WizardPaneLinks kExportLink{nullptr, nullptr, nullptr, [](CWizardPane& pane, CMapWrap* map) {
                                      auto* standIn = dynamic_cast<CExportStandIn*>(&pane);
                                      return standIn && ((standIn->Attached = map), true);
                                  }};

// Answers the layer commands' questions from preset fields and records what each question offered.
// A test sets Choice or Area before the command and reads the other fields after it.
class AreaDialogs final : public ILayerDialogs
{
  public:
    // The vector selected carries data both ways: on entry the command's own preselection, on
    // return the entries whose text equals Choice.
    bool ChooseLayers(CMainFrame&, const char*, const std::string& caption, const std::vector<std::string>& entries,
                      std::vector<bool>& selected) override
    {
        Caption = caption;
        Entries = entries;
        // Must be copied before the assign below overwrites the preselection with false.
        Preselected = selected;
        selected.assign(entries.size(), false);
        for (size_t i = 0; i < entries.size(); ++i)
            selected[i] = entries[i] == Choice;
        // An empty Choice acts as Cancel. A Choice that matches no entry still returns true, but
        // with nothing selected.
        return !Choice.empty();
    }
    bool ChooseOption(const std::string&, const std::vector<std::string>&, const std::string&, std::string&) override
    {
        return false;
    }
    bool AskMapArea(CMainFrame&, CMapWrap&, const std::string& caption, int& x1, int& x2, int& y1, int& y2) override
    {
        Caption = caption;
        // The area the command proposes, kept in the order x1, x2, y1, y2 before the four
        // references are overwritten from Area.
        Offered = {x1, x2, y1, y2};
        x1 = Area[0];
        x2 = Area[1];
        y1 = Area[2];
        y2 = Area[3];
        return true;
    }
    bool AskFile(CMainFrame&, bool, const std::string&, const std::string&, const std::string&, std::string&) override
    {
        return false;
    }
    void OpenFile(const std::string&) override {}

    std::string Caption, Choice;
    std::vector<std::string> Entries;
    std::vector<bool> Preselected;
    std::vector<int> Offered;
    // Same order as Offered, with both ends included: x1 = 4 and x2 = 13 stand for 10 columns.
    int Area[4] = {0, 0, 0, 0};
};

// Sets up an initialised project, a shown main frame and test hooks in place of the real panes,
// dialogs and wizard loop. The hooks are global, so TearDown has to put back every one that SetUp
// or a test replaced.
class ImportExportCommands : public ProjectFilesTest
{
  protected:
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        ASSERT_TRUE(SetAppBool("Local.UI.Wizards.Animation", false));
        ASSERT_TRUE(SetAppBool("Local.Wthru.Enabled", false));
        ASSERT_TRUE(Group().InitGroup());
        ASSERT_TRUE(Group().InitMapList());
        InitDefaultSchemes();
        View_LoadPalettes();
        ProgramState().InitComplete = true;
        Frame = new CMainFrame;
        // The commands' surroundings find the frame through this global, so it is set as soon as
        // the frame exists and cleared before the frame is destroyed.
        ProgramObjects().MainFrame = Frame;
        // The view draws into its window's area, as in the program: a frame
        // never shown has none, and the view would only try again and again.
        Frame->SetSize(800, 600);
        Frame->Show();
        // Showing a window takes effect through events, so the loop is run until the view really
        // has a width.
        ASSERT_TRUE(m4tr::test::YieldUntil([&] { return Frame->GetView()->GetClientSize().GetWidth() > 0; }));
        // ReplacePaneClass returns the factory it replaces. Both are kept so that TearDown can
        // register them again for later tests.
        m_PreviousImport = TestWindows().ReplacePaneClass(
            VarID_WizardPane_Import, [] () -> CWizardPane* { return new CPaneStandIn<VarID_WizardPane_Import>; });
        m_PreviousExport =
            TestWindows().ReplacePaneClass(VarID_WizardPane_Export, [] () -> CWizardPane* { return new CExportStandIn; });
        // Points at a member of this fixture, so it must be reset before the fixture goes away.
        TestWindows().Layers = &Dialogs;
        TestWindows().Links = &kExportLink;
    }
    void TearDown() override
    {
        SettleWizard();
        TestWindows().WizardWalk = nullptr;
        TestWindows().Layers = nullptr;
        TestWindows().ReplacePaneClass(VarID_WizardPane_Import, m_PreviousImport);
        TestWindows().ReplacePaneClass(VarID_WizardPane_Export, m_PreviousExport);
        TestWindows().Links = nullptr;
        ProgramObjects().MainFrame = nullptr;
        // Destroy only queues a top-level window for deletion. The yields below let the event loop
        // carry it out before the settings and the project are taken down.
        Frame->Destroy();
        for (int i = 0; i < 10; ++i)
            wxTheApp->Yield(true);
        ProgramState().InitComplete = false;
        for (const char* item : {"View", "Display"})
            SettingsTree().DeleteItemA(item);
        ProjectFilesTest::TearDown();
    }

    // Counts the wizards shown and answers each with Cancel, or runs walk.
    void CountWizards(std::function<void(CWizardDlg&)> walk = nullptr)
    {
        // The hook runs later, inside a command, so it holds its own copy of walk. A walk given
        // here has to end the wizard itself, as the callers do with AbortWizard, and the answer is
        // Cancel in either case.
        TestWindows().WizardWalk = [this, walk](CWizardDlg& dlg) {
            ++Wizards;
            Programs.push_back(dlg.GetProgramName());
            if (walk)
                walk(dlg);
            else
                dlg.AbortWizard();
            return platform::IDCANCEL;
        };
    }
    static bool HasProgram(const char* name)
    {
        COrvelProgram* program = nullptr;
        return GetScriptEngine().GetProgram(name, &program) && program;
    }
    // The export pane's call as its commit would put it into the program:
    // the attached map to file in the byte maps' test format, at its size.
    static void AddExportCall(CWizardDlg& dlg, CMapWrap* map, const fs::path& file)
    {
        COrvelBlock* main = nullptr;
        COrvelFunc* call = nullptr;
        // A failed ASSERT leaves only this function. The walk that called it goes on, and
        // PressOKAfter still commits the wizard.
        ASSERT_TRUE(dlg.GetProgram() && dlg.GetProgram()->GetOrCreateBlock("main", &main) && main);
        ASSERT_TRUE(main->AddFuncCall("MemberFunc.map.Export_int", &call) && call);
        const TypePtr ptr{map, VarID_map};
        const std::string name = file.string();
        const int32_t nx = map->GetWidth(), ny = map->GetHeight();
        CVarList& args = call->Args();
        ASSERT_TRUE(args.SetItemValueA("pMap", VarID_typeptr, &ptr));
        ASSERT_TRUE(args.SetItemValueA("FileName", VarID_string, &name));
        ASSERT_TRUE(args.SetItemValueA("nxNew", VarID_int, &nx));
        ASSERT_TRUE(args.SetItemValueA("nyNew", VarID_int, &ny));
        CVar* formats = nullptr;
        // The FileConfig argument is not created here: it must already be in the new call's
        // argument list and hold a list itself.
        ASSERT_TRUE(args.GetItemA("FileConfig", &formats) && formats && formats->GetList());
        // Adds a copy, so the format entry in the settings tree stays where it is. A null from
        // TstFormat makes this step fail the test.
        ASSERT_TRUE(formats->GetList()->AddCopy(TstFormat()));
    }
    // Finds the first byte map format with the extension "tst", or returns null if the list or the
    // entry is missing. The result points into the settings tree and is not the caller's to free.
    static CVar* TstFormat()
    {
        CVarList* formats = nullptr;
        if (!SettingsTree().GetItemDataA("Formats.Generic maps.BYTE", VarID_varlist, reinterpret_cast<void**>(&formats)))
            return nullptr;
        for (int i = 0; i < formats->nItems(); ++i)
            if (CVar* var = nullptr; formats->GetItemI(i, &var) && FileConfigOf(var) && FileConfigOf(var)->FileExt == "tst")
                return var;
        return nullptr;
    }
    // OK on the wizard after walk.
    void PressOKAfter(std::function<void(CWizardDlg&)> walk)
    {
        // The walk runs before CommitAndQuit, so a call it adds is already in the program when the
        // wizard commits.
        TestWindows().WizardWalk = [this, walk](CWizardDlg& dlg) {
            ++Wizards;
            walk(dlg);
            dlg.CommitAndQuit();
            return platform::IDOK;
        };
    }
    static CExportStandIn* ExportPane(CWizardDlg& dlg)
    {
        // A negative index means the wizard has no export pane, and the caller then gets null.
        const int index = dlg.FindPane(VarID_WizardPane_Export);
        return index >= 0 ? dynamic_cast<CExportStandIn*>(dlg.GetPane(index)) : nullptr;
    }
    std::vector<std::string> BoxTexts()
    {
        return Env.Boxes.Texts();
    }
    // Shows the map and waits until the view has taken it.
    bool Shown(const std::string& name)
    {
        // Showing is not finished when ShowMap returns. The wait ends only when the view names the
        // map, no render or calculation runs and the map's busy flag is clear, because the export
        // commands refuse a busy map.
        CM4TRView* view = Frame->GetView();
        if (!view->ShowMap(name, true, false))
            return false;
        // Drawn too: the view holds the map busy while it draws it.
        return m4tr::test::YieldUntil(
            [&]
            {
                // The view's tick is called by hand in each round, so progress does not depend on
                // the real timer firing.
                view->OnTimerId(CM4TRView::TIMER_TICK);
                CMapWrap* map = nullptr;
                return view->GetShownMapName() == name && !view->Buffer().Flags.RenderRunning.load() &&
                       !Group().Calc().IsBusy() && GetMap(name.c_str(), &map) && map && !map->GetBusyFlag();
            });
    }
    CMapWrap* ShownLayer(const char* name, int nx, int ny)
    {
        CMapWrap* map = MakeMap(name, nx, ny, MAPTYPE_BYTE);
        EXPECT_NE(map, nullptr);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                // The value tells the position: pixel (4, 2) holds 4 + 20 = 24. The largest layer
                // used, 32 x 16, reaches 31 + 150 = 181, so nothing wraps in a byte.
                const uint8_t value = static_cast<uint8_t>(x + 10 * y);
                EXPECT_TRUE(map->SetPixel(x, y, &value));
            }
        map->SetMapFlag(MAPFLAG_READY, true);
        EXPECT_TRUE(Shown(name)) << Env.ReadLog();
        return map;
    }

    CMainFrame* Frame = nullptr;
    AreaDialogs Dialogs;
    int Wizards = 0;
    // Grows over the whole test: unlike Wizards, no test resets it between commands.
    std::vector<std::string> Programs;

  private:
    WizardPaneFactory m_PreviousImport = nullptr;
    WizardPaneFactory m_PreviousExport = nullptr;
};
} // namespace

// The import replaces the project's height field: a modified project is
// saved first when asked, and the import goes on only after a save that
// worked (never after Cancel or a failed save).
TEST_F(ImportExportCommands, ImportGoesOnOnlyAfterNoOrASuccessfulSave)
{
    CountWizards();
    ShownLayer("Roads", 8, 8);
    ASSERT_TRUE(Group().IsModified());
    struct Case
    {
        const char* label;
        int answer;
        bool savePath; // the save dialog gives a path
        int wizards;
    };
    // The order matters. The first three cases leave the project modified, so the next one is
    // asked again; the successful save clears that state and has to come last.
    const Case cases[] = {
        {"Cancel", platform::IDCANCEL, true, 0},
        {"Yes, save dialog cancelled", platform::IDYES, false, 0},
        {"No", platform::IDNO, false, 1},
        {"Yes, saved", platform::IDYES, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Wizards = 0;
        Env.Boxes.Clear();
        // Queued ahead of the command, because the question is asked and answered before the
        // command returns.
        Env.Boxes.QueueAnswer(c.answer);
        const std::string path = (Root() / "proj" / "Alps.proj").string();
        // The path is filled in even for a cancelled dialog, so the return value alone decides
        // whether the save goes ahead.
        Shell.Dialog = [&](bool, const std::string&, const std::string&, const std::string&, std::string& out) {
            out = path;
            return c.savePath;
        };
        ImportExportCmd_OnFileImportHF(*Frame);
        ASSERT_FALSE(BoxTexts().empty());
        EXPECT_EQ(BoxTexts()[0], "Save changes?");
        EXPECT_EQ(Wizards, c.wizards);
    }
    // Two of the four cases open a wizard: "No" and "Yes, saved".
    EXPECT_EQ(Programs, (std::vector<std::string>{"ImportHF_Wizard", "ImportHF_Wizard"}));
    EXPECT_FALSE(Group().IsModified());
    EXPECT_TRUE(fs::exists(Root() / "proj" / "Alps.proj"));

    // Saved now: no question.
    Env.Boxes.Clear();
    Wizards = 0;
    ImportExportCmd_OnFileImportDM(*Frame);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(Wizards, 1);
    EXPECT_EQ(Programs.back(), "ImportDM_Wizard");
}

TEST_F(ImportExportCommands, ExportWizardProgramRunsBeforeTheCommandReturnsAndCancelLeavesNoneBehind)
{
    CMapWrap* map = ShownLayer("Roads", 8, 8);
    // A stale program of an earlier run is deleted before the wizard opens.
    COrvelProgram* stale = nullptr;
    COrvelBlock* staleMain = nullptr;
    ASSERT_TRUE(GetScriptEngine().CreateProgram("ExportWizard", &stale) && stale);
    // Gives the old program one call, so a leftover would be counted as 1 where a fresh program
    // gives 0.
    ASSERT_TRUE(stale->GetOrCreateBlock("main", &staleMain) && staleMain->AddFuncCall("Project.proj_RunThreadOp"));
    CMapWrap* attached = nullptr;
    // Starts at -1 so that a walk that never ran, or found no program, cannot pass for an empty
    // one.
    int staleCalls = -1;
    CountWizards([&](CWizardDlg& dlg) {
        attached = ExportPane(dlg) ? ExportPane(dlg)->Attached : nullptr;
        COrvelProgram* program = nullptr;
        COrvelBlock* main = nullptr;
        // GetOrCreateBlock also succeeds on a program without a "main" block, so a fresh program
        // is counted as 0 calls.
        if (GetScriptEngine().GetProgram("ExportWizard", &program) && program && program->GetOrCreateBlock("main", &main))
            staleCalls = main->Calls().nItems();
        dlg.AbortWizard();
    });
    ImportExportCmd_OnFileExportActivemap(*Frame);
    EXPECT_EQ(Wizards, 1);
    EXPECT_EQ(attached, map);
    EXPECT_EQ(Programs, std::vector<std::string>{"ExportWizard"});
    EXPECT_EQ(staleCalls, 0);
    EXPECT_FALSE(HasProgram("ExportWizard"));

    // OK: the program's export call has written the map when the command returns.
    const fs::path file = Root() / "out" / "roads.tst";
    // The folder is made beforehand, so the check for the file does not depend on the export
    // creating directories.
    fs::create_directories(file.parent_path());
    PressOKAfter([&](CWizardDlg& dlg) { AddExportCall(dlg, ExportPane(dlg)->Attached, file); });
    ImportExportCmd_OnFileExportActivemap(*Frame);
    EXPECT_TRUE(fs::exists(file)) << Env.ReadLog();
    EXPECT_FALSE(HasProgram("ExportWizard")) << "run and deleted";
}

TEST_F(ImportExportCommands, ExportOfASelectedAreaWritesAMapOfThatSizeNamedAfterTheShownMap)
{
    CMapWrap* shown = ShownLayer("Roads", 32, 16);
    // Both ends count: columns 4 to 13 are 10 pixels and rows 2 to 6 are 5, the size expected of
    // the file below.
    Dialogs.Area[0] = 4;  // x1
    Dialogs.Area[1] = 13; // x2
    Dialogs.Area[2] = 2;  // y1
    Dialogs.Area[3] = 6;  // y2
    const fs::path file = Root() / "out" / "area.tst";
    fs::create_directories(file.parent_path());
    std::string attachedName;
    PressOKAfter([&](CWizardDlg& dlg) {
        CExportStandIn* pane = ExportPane(dlg);
        ASSERT_TRUE(pane && pane->Attached);
        // The pane must get the temporary copy and not the shown map, although both carry the name
        // "Roads".
        EXPECT_NE(pane->Attached, shown);
        // The name is copied out while the wizard is open, since the temporary map need not
        // outlive the command.
        attachedName = pane->Attached->GetName();
        AddExportCall(dlg, pane->Attached, file);
    });
    ImportExportCmd_OnFileExportSelection(*Frame);
    EXPECT_EQ(Wizards, 1);
    EXPECT_EQ(Dialogs.Caption, "Export selected area");
    EXPECT_EQ(Dialogs.Offered, (std::vector<int>{0, 31, 0, 15})) << "the whole map without a selection on it";
    EXPECT_EQ(attachedName, "Roads");

    CMapWrap back;
    // Reads the file back with the same format entry that the export call was given, into a map of
    // the test's own.
    ASSERT_TRUE(Group().LoadMapFile2(&back, file.string().c_str(), MAPTYPE_BYTE, TstFormat(), false, false))
        << Env.ReadLog();
    ASSERT_EQ(back.GetWidth(), 10);
    ASSERT_EQ(back.GetHeight(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
        {
            uint8_t value = 0;
            ASSERT_TRUE(back.GetPixel(x, y, &value));
            // File pixel (0, 0) is shown pixel (4, 2), value 24, and the last one, (9, 4), is (13,
            // 6), value 73. A shift or a swapped axis would change these values.
            EXPECT_EQ(value, static_cast<uint8_t>(x + 4 + 10 * (y + 2))) << x << "," << y;
        }
    // The view keeps the area as its selection; the shown map is untouched.
    std::string selMap;
    EXPECT_TRUE(Frame->GetView()->GetSelAreaMapName(selMap));
    EXPECT_EQ(selMap, "Roads");
    EXPECT_EQ(shown->GetWidth(), 32);

    // With that selection on the map, the next export starts from it.
    ASSERT_TRUE(Shown("Roads"));
    // Replaces the OK hook, so this second export is cancelled and only the area it offers is
    // looked at.
    CountWizards();
    ImportExportCmd_OnFileExportSelection(*Frame);
    EXPECT_EQ(Dialogs.Offered, (std::vector<int>{4, 13, 2, 6}));
}

TEST_F(ImportExportCommands, ExportMapLayerListsReadyMapsByLongNameWithTheShownOneChosen)
{
    ShownLayer("Roads", 8, 8);
    CMapWrap* hf = MakeMap("HF", 8, 8, MAPTYPE_HF);
    ASSERT_NE(hf, nullptr);
    // The list leaves out maps without this flag, which is how "Rivers" below stays off it.
    hf->SetMapFlag(MAPFLAG_READY, true);
    ASSERT_NE(MakeMap("Rivers", 8, 8, MAPTYPE_BYTE), nullptr); // not ready: not offered
    CMapWrap* attached = nullptr;
    CountWizards([&](CWizardDlg& dlg) {
        auto* pane = dynamic_cast<CExportStandIn*>(dlg.GetPane(dlg.FindPane(VarID_WizardPane_Export)));
        attached = pane ? pane->Attached : nullptr;
        dlg.AbortWizard();
    });
    // The choice is made by the long name, while the map in the project is called "HF". The
    // command has to translate it back to attach the right map.
    Dialogs.Choice = "Heightfield";
    ImportExportCmd_OnExportExportmap(*Frame);
    EXPECT_EQ(Dialogs.Caption, "Select layer to export");
    ASSERT_EQ(Dialogs.Entries.size(), 2u);
    // The order of the list is not assumed: with two entries, 1 - roads is the index of the other
    // one.
    const size_t roads = Dialogs.Entries[0] == "Roads" ? 0 : 1;
    EXPECT_EQ(Dialogs.Entries[1 - roads], "Heightfield");
    EXPECT_TRUE(Dialogs.Preselected[roads]);
    EXPECT_FALSE(Dialogs.Preselected[1 - roads]);
    EXPECT_EQ(attached, hf);

    // A busy map is refused.
    ASSERT_TRUE(hf->SetBusyFlag(true));
    Env.Boxes.Clear();
    Wizards = 0;
    ImportExportCmd_OnExportExportmap(*Frame);
    // Cleared before the checks, so the map is not left busy for the teardown whatever they find.
    hf->SetBusyFlag(false);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Cannot export map: Map is busy"});
    EXPECT_EQ(Wizards, 0);
}

// Needs no window or project: the update rules work from a CFrameState alone, so each state is
// built by hand and changed step by step.
TEST(ImportExportCommandRules, ExportsNeedAnIdleInitialisedMap)
{
    CFrameState s;
    s.Ready = true;
    s.HasView = true;
    EXPECT_EQ(UpdateImportExportCmd_ExportActivemap(s).Enable, CmdTri::Off) << "no map shown";
    EXPECT_EQ(UpdateImportExportCmd_ExportMap(s).Enable, CmdTri::Off);
    EXPECT_EQ(UpdateImportExportCmd_Import(s).Enable, CmdTri::On);
    s.ShownMap = "HF";
    // Indexing Layers creates the entry. The name has to equal ShownMap and SelectionMap for the
    // rules to find the map.
    s.Layers["HF"].Initialised = true;
    s.HasSelection = true;
    s.SelectionMap = "HF";
    EXPECT_EQ(UpdateImportExportCmd_ExportActivemap(s).Enable, CmdTri::On);
    EXPECT_EQ(UpdateImportExportCmd_ExportMap(s).Enable, CmdTri::On);
    EXPECT_EQ(UpdateImportExportCmd_ExportSelection(s).Enable, CmdTri::On);
    // A calculation disables all but the selected-area export.
    s.Busy = true;
    EXPECT_EQ(UpdateImportExportCmd_ExportActivemap(s).Enable, CmdTri::Off);
    EXPECT_EQ(UpdateImportExportCmd_ExportMap(s).Enable, CmdTri::Off);
    EXPECT_EQ(UpdateImportExportCmd_Import(s).Enable, CmdTri::Off);
    EXPECT_EQ(UpdateImportExportCmd_ExportSelection(s).Enable, CmdTri::On);
    // The selected-area export looks at the busy flag of its own map, so this turns it off where
    // the general Busy state did not.
    s.Layers["HF"].Busy = true;
    EXPECT_EQ(UpdateImportExportCmd_ExportSelection(s).Enable, CmdTri::Off);
}
