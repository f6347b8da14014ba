// The mosaic and transform commands on a real project and the program's main
// window: split into a mosaic through a stand-in of the mosaic pane and
// combine back, change a mosaic's tile size, the seam fix on the calculation
// thread, and the rotation plug-in's absence.
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/utils.h>

#include "support/gui/MenuPicture.h"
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
#include "platform/WindowMetrics.h"
#include "platform/gui/WxWindowMetrics.h"
#include "project/CCalcThread.h"
#include "project/CMapGroup.h"
#include "project/HostFnSeams.h"
#include "project/ProjectShell.h"
#include "project/COrvelEngine.h"
#include "project/COrvelProgram.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/frame/MosaicCommands.h"
#include "ui/frame/WizardPaneLinks.h"
#include "ui/program/ProgramObjects.h"
#include "ui/view/M4TRView.h"
#include "ui/view/Palettes.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/panes/CWizardPane_Mosaic.h"
#include "ui/wizard/panes/ImportExportPanes.h"
#include "vars/CFileConfig.h"
#include "vars/SettingsTree.h"

namespace fs = std::filesystem;
using namespace m4tr::test;
using namespace platform::gui;

namespace
{
// Stands in for the mosaic pane: keeps what the command presets and offers
// the one format the test chose.
class CMosaicStandIn : public CWizardPane
{
  public:
    CMosaicStandIn() { InitFromType(VarID_WizardPane_Mosaic); }
    ~CMosaicStandIn() override { HidePanePlain(); }
    void ShowPane(CWizardDlg* pWizard) override { ShowPaneDlg(pWizard, new CWizardPaneDlg(900, Template())); }
    void HidePane() override { HidePanePlain(); }

    MosaicPaneSetup Setup;
    int TileSize = 0;

  private:
    static const DlgTemplate& Template()
    {
        static const DlgTemplate tmpl{"", 210, 95, DF_NONE, nullptr, 0};
        return tmpl;
    }
};

CVar* g_Offered = nullptr; // the format the stand-in offers
int g_ChosenTileSize = 8;

const WizardPaneLinks kLinks{
    [](CWizardPane& pane, const MosaicPaneSetup& setup) {
        auto* standIn = dynamic_cast<CMosaicStandIn*>(&pane);
        return standIn && ((standIn->Setup = setup), true);
    },
    [](CWizardPane&) { return g_Offered != nullptr; },
    [](CWizardPane&, MosaicPaneChoice& choice) {
        choice.TileSize = g_ChosenTileSize;
        choice.FormatIndex = 0;
        choice.FormatCount = 1;
        choice.Format = g_Offered;
        return true;
    },
    nullptr,
};

class ScriptedAsks final : public IMosaicCommandAsks
{
  public:
    bool AskSeamTileSize(int& value) override
    {
        SeamPresets.push_back(value);
        value = SeamAnswer;
        return true;
    }
    bool AskNewTileSize(std::string& text) override
    {
        TilePresets.push_back(text);
        text = TileAnswer;
        return true;
    }
    int SeamAnswer = 0;
    std::string TileAnswer;
    std::vector<int> SeamPresets;
    std::vector<std::string> TilePresets;
};

class MosaicCommands : public ProjectFilesTest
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
        ProgramObjects().MainFrame = Frame;
        m_Previous = TestWindows().ReplacePaneClass(VarID_WizardPane_Mosaic, [] () -> CWizardPane* { return new CMosaicStandIn; });
        TestWindows().Links = &kLinks;
        TestWindows().MosaicAsks = &Asks;
        g_Offered = nullptr;
        g_ChosenTileSize = 8;
        // The session's temporary folder, private to the user as the program
        // makes it.
        m_OldTemp = ProgramState().TempDir;
        const std::filesystem::path temp = Root() / "session-temp";
        std::filesystem::create_directories(temp);
        std::filesystem::permissions(temp, std::filesystem::perms::owner_all);
        ProgramState().TempDir = temp.string();
    }
    void TearDown() override
    {
        ProgramState().TempDir = m_OldTemp;
        SettleWizard();
        TestWindows().WizardWalk = nullptr;
        TestWindows().ReplacePaneClass(VarID_WizardPane_Mosaic, m_Previous);
        TestWindows().Links = nullptr;
        TestWindows().MosaicAsks = nullptr;
        ProgramObjects().MainFrame = nullptr;
        Frame->Destroy();
        for (int i = 0; i < 10; ++i)
            wxTheApp->Yield(true);
        ProgramState().InitComplete = false;
        for (const char* item : {"View", "Display"})
            SettingsTree().DeleteItemA(item);
        ProjectFilesTest::TearDown();
    }

    // A byte layer of the saved project "Alps", every pixel its own value, shown.
    CMapWrap* ShownByteLayer(const char* name, int nx, int ny)
    {
        CMapWrap* map = MakeMap(name, nx, ny, MAPTYPE_BYTE);
        EXPECT_NE(map, nullptr);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                const uint8_t value = Value(x, y);
                EXPECT_TRUE(map->SetPixel(x, y, &value));
            }
        map->SetMapFlag(MAPFLAG_READY, true);
        EXPECT_TRUE(Shown(name));
        return map;
    }
    static bool HasProgram(const char* name)
    {
        COrvelProgram* program = nullptr;
        return GetScriptEngine().GetProgram(name, &program) && program;
    }
    // Shows the map and waits until the view has taken it.
    bool Shown(const std::string& name)
    {
        CM4TRView* view = Frame->GetView();
        if (!view->ShowMap(name, true, false))
            return false;
        return m4tr::test::YieldUntil(
            [&]
            {
                view->OnTimerId(CM4TRView::TIMER_TICK);
                return view->GetShownMapName() == name;
            });
    }
    // Waits while the view draws the shown layer on the calculation thread,
    // which holds the layer busy, then runs the command.
    void Run(void (*command)(CMainFrame&))
    {
        std::string name = Frame->GetView()->GetShownMapName();
        CMapWrap* map = nullptr;
        (void)GetMap(name.c_str(), &map);
        (void)m4tr::test::YieldUntil(
            [&]
            {
                return !((map && map->GetBusyFlag()) || Group().Calc().IsBusy() ||
                         Frame->GetView()->Buffer().Flags.RenderRunning.load());
            });
        command(*Frame);
    }
    // The byte layer "Roads" (20 x 12) of the saved project "Alps", shown and
    // split into a mosaic of 8-pixel tiles in the test format.
    CMapWrap* RoadsMosaic()
    {
        SaveProject((Root() / "proj" / "Alps.proj").string());
        CMapWrap* map = ShownByteLayer("Roads", 20, 12);
        g_Offered = TstFormat();
        PressOK();
        Run(&MosaicCmd_OnCalcMosaicSplit);
        return map;
    }
    static uint8_t Value(int x, int y) { return static_cast<uint8_t>(x * 13 + y * 7 + 1); }
    // The pixels that differ from Value's, as "x,y" texts.
    static std::string Differences(CMapWrap& map)
    {
        std::string out;
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
                if (uint8_t v = 0; !map.GetPixel(x, y, &v) || v != Value(x, y))
                    out += " " + std::to_string(x) + "," + std::to_string(y);
        return out;
    }
    // The byte layer's test format: native and mosaic.
    static CVar* TstFormat() { return FindFormat("Generic maps.BYTE", "tst"); }
    static CVar* FindFormat(const std::string& list, const std::string& ext)
    {
        CVarList* formats = nullptr;
        if (!SettingsTree().GetItemDataA(("Formats." + list).c_str(), VarID_varlist, reinterpret_cast<void**>(&formats)))
            return nullptr;
        for (int i = 0; i < formats->nItems(); ++i)
            if (CVar* var = nullptr; formats->GetItemI(i, &var) && FileConfigOf(var) && FileConfigOf(var)->FileExt == ext)
                return var;
        return nullptr;
    }
    std::vector<std::string> BoxTexts()
    {
        return Env.Boxes.Texts();
    }
    static std::set<std::string> FilesIn(const fs::path& folder)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    // OK on the wizard as soon as it is shown.
    static void PressOK()
    {
        TestWindows().WizardWalk = [](CWizardDlg& dlg) {
            dlg.CommitAndQuit();
            return platform::IDOK;
        };
    }

    // The program's own mosaic pane in place of the stand-in.
    void UseProgramsMosaicPane()
    {
        (void)UI_RegisterImportExportWizardPanes(); // a second registration changes nothing
        RecordingWindows& windows = TestWindows();
        windows.ReplacePaneClass(VarID_WizardPane_Mosaic, windows.CProgramWindows::PaneClass(VarID_WizardPane_Mosaic));
        windows.Links = nullptr;
    }

    CMainFrame* Frame = nullptr;
    ScriptedAsks Asks;

  private:
    WizardPaneFactory m_Previous = nullptr;
    std::string m_OldTemp;
};
} // namespace

TEST_F(MosaicCommands, SplitIntoAMosaicAndCombineBackKeepEveryPixel)
{
    SaveProject((Root() / "proj" / "Alps.proj").string());
    CMapWrap* map = ShownByteLayer("Roads", 20, 12);
    g_Offered = TstFormat();
    ASSERT_NE(g_Offered, nullptr);
    PressOK();
    Env.Boxes.Clear();

    Run(&MosaicCmd_OnCalcMosaicSplit);
    EXPECT_EQ(map->GetAllocMode(), MAPALLOC_MOSAIC) << Env.ReadLog();
    EXPECT_EQ(map->GetMosaicTileSize(), 8);
    EXPECT_EQ(map->GetFilePath(), (Root() / "proj" / "Roads" / "Alps_Roads.mmf").string());
    EXPECT_EQ(Differences(*map), "");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Operation successful!"});
    EXPECT_FALSE(HasProgram("Wizard"));

    Env.Boxes.Clear();
    Run(&MosaicCmd_OnCalcMosaicCombine);
    EXPECT_EQ(map->GetAllocMode(), MAPALLOC_RAM);
    EXPECT_EQ(map->GetWidth(), 20);
    EXPECT_EQ(map->GetHeight(), 12);
    EXPECT_EQ(Differences(*map), "");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Operation successful!"});
}

TEST_F(MosaicCommands, SplitThroughTheProgramsMosaicPaneTakesItsTileSizeAndFormat)
{
    UseProgramsMosaicPane();
    SaveProject((Root() / "proj" / "Alps.proj").string());
    CMapWrap* map = ShownByteLayer("Roads", 20, 12);
    std::string tileText;
    TestWindows().WizardWalk = [&](CWizardDlg& dlg) {
        CWizardPane* pane = nullptr;
        if (dlg.GetPaneByType(VarID_WizardPane_Mosaic, &pane))
            if (auto* mosaic = dynamic_cast<CWizardPane_Mosaic*>(pane); mosaic && mosaic->GetChosenFormat())
                tileText = FileConfigOf(mosaic->GetChosenFormat())->FileExt + " " + mosaic->MapName;
        dlg.CommitAndQuit();
        return platform::IDOK;
    };
    Run(&MosaicCmd_OnCalcMosaicSplit);
    EXPECT_EQ(tileText, "tst Roads") << "the pane was preset with the layer and offered its native mosaic format";
    EXPECT_EQ(map->GetAllocMode(), MAPALLOC_MOSAIC) << Env.ReadLog();
    EXPECT_EQ(map->GetMosaicTileSize(), 512) << "the pane's own tile size";
    EXPECT_EQ(Differences(*map), "");
}

TEST_F(MosaicCommands, SplitRefusals)
{
    // A project never saved: refusing to save it ends the command.
    CMapWrap* map = ShownByteLayer("Roads", 20, 12);
    g_Offered = TstFormat();
    PressOK();
    Env.Boxes.Clear();
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    Run(&MosaicCmd_OnCalcMosaicSplit);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"The project must be saved before proceeding.", "Operation aborted"}));
    EXPECT_EQ(map->GetAllocMode(), MAPALLOC_RAM);

    // A format that holds tiles but is not native is named and refused.
    SaveProject((Root() / "proj" / "Alps.proj").string());
    map = ShownByteLayer("Roads", 20, 12);
    CFileConfig* tiles = AddFormat("Generic maps.BYTE", "tsy", FILECFG_ALL & ~FILECFG_NATIVE, true);
    ASSERT_NE(tiles, nullptr);
    tiles->FullName = "Tiles only";
    g_Offered = FindFormat("Generic maps.BYTE", "tsy");
    Env.Boxes.Clear();
    Run(&MosaicCmd_OnCalcMosaicSplit);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("The selected file format 'Tiles only' must be 'native' and 'mosaic'"), std::string::npos);
    EXPECT_EQ(map->GetAllocMode(), MAPALLOC_RAM);
    EXPECT_FALSE(fs::exists(Root() / "proj" / "Roads"));

    // The layer's name becomes a folder of the project: only a plain name may.
    ShownByteLayer("up..down", 8, 8);
    Env.Boxes.Clear();
    g_Offered = TstFormat();
    Run(&MosaicCmd_OnCalcMosaicSplit);
    EXPECT_TRUE(ErrorContains("the layer name 'up..down' must be a plain name"));
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_FALSE(fs::exists(Root() / "proj" / "up..down"));

    // No format qualifies.
    ASSERT_TRUE(Shown("Roads"));
    g_Offered = nullptr;
    Env.Boxes.Clear();
    Run(&MosaicCmd_OnCalcMosaicSplit);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"There are no mosaic-friendly file formats for this map type."});
}

TEST_F(MosaicCommands, ChangedTileSizeKeepsThePixelsAndLeavesNoTilesOfTheOldGrid)
{
    CMapWrap* map = RoadsMosaic();
    ASSERT_EQ(map->GetAllocMode(), MAPALLOC_MOSAIC);
    const std::string master = map->GetFilePath();
    const fs::path folder = Root() / "proj" / "Roads";
    ASSERT_EQ(FilesIn(folder).size(), 7u) << "3 x 2 tiles and the master file";

    Env.Boxes.Clear();
    Asks.TileAnswer = "16";
    Run(&MosaicCmd_OnCalcMosaicSettilesize);
    EXPECT_EQ(Asks.TilePresets, std::vector<std::string>{"8"});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Tile size set to 16 OK"}) << Env.ReadLog();
    EXPECT_EQ(map->GetMosaicTileSize(), 16);
    EXPECT_EQ(map->GetAllocMode(), MAPALLOC_MOSAIC);
    EXPECT_EQ(map->GetFilePath(), master);
    EXPECT_EQ(Differences(*map), "");
    EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"Alps_Roads.mmf", "Alps_Roads_x0y0.tst", "Alps_Roads_x1y0.tst"}));

    // Opened again from its master file, the mosaic is the new one.
    CMapWrap reopened;
    ASSERT_TRUE(reopened.LoadMosaic(master));
    EXPECT_EQ(reopened.GetMosaicTileSize(), 16);
    EXPECT_EQ(Differences(reopened), "");
    reopened.FreeMap(false);
}

// The new grid is made whole aside and moves in only as a whole: a tile that
// cannot take its place (a folder in the way) leaves the old tiles and master
// file as they were, and the layer on them.
TEST_F(MosaicCommands, ATileSizeThatCannotMoveInLeavesTheOldMosaicWhole)
{
    CMapWrap* map = RoadsMosaic();
    ASSERT_EQ(map->GetAllocMode(), MAPALLOC_MOSAIC);
    const std::string master = map->GetFilePath();
    const fs::path folder = Root() / "proj" / "Roads";
    // Tiles of 4 make a grid of 5 x 3, whose last tile is in no grid of 8.
    const fs::path obstacle = folder / "Alps_Roads_x4y2.tst";
    ASSERT_TRUE(fs::create_directory(obstacle));
    const std::set<std::string> before = FilesIn(folder);
    ASSERT_EQ(before.size(), 8u);
    std::map<std::string, std::string> bytes;
    for (const std::string& file : before)
        if (fs::is_regular_file(folder / file))
            bytes[file] = ReadFile(folder / file);

    Env.Boxes.Clear();
    Asks.TileAnswer = "4";
    Run(&MosaicCmd_OnCalcMosaicSettilesize);
    EXPECT_NE(Env.ReadLog().find("the tile size stays"), std::string::npos) << Env.ReadLog();
    EXPECT_EQ(map->GetMosaicTileSize(), 8);
    EXPECT_EQ(map->GetFilePath(), master);
    EXPECT_EQ(Differences(*map), "");
    EXPECT_EQ(FilesIn(folder), before) << "nothing of the new grid, nothing left aside";
    for (const auto& [file, content] : bytes)
        EXPECT_EQ(ReadFile(folder / file), content) << file;
    {
        CMapWrap reopened;
        ASSERT_TRUE(reopened.LoadMosaic(master));
        EXPECT_EQ(reopened.GetMosaicTileSize(), 8);
        EXPECT_EQ(Differences(reopened), "");
        reopened.FreeMap(false);
    }

    // Out of the way, the same change goes through.
    fs::remove(obstacle);
    Env.Boxes.Clear();
    Run(&MosaicCmd_OnCalcMosaicSettilesize);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Tile size set to 4 OK"}) << Env.ReadLog();
    EXPECT_EQ(map->GetMosaicTileSize(), 4);
    EXPECT_EQ(Differences(*map), "");
    EXPECT_EQ(FilesIn(folder).size(), 16u) << "5 x 3 tiles and the master file";
}

TEST_F(MosaicCommands, TileSizesOutsideOneTo8192AreRefusedWithTheRange)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    for (const Case& c : {Case{"8192", true}, Case{"8193", false}, Case{"1", true}, Case{"0", false},
                          Case{"-4", false}, Case{" 64 ", true}, Case{"64px", false}, Case{"", false}})
    {
        int value = -1;
        EXPECT_EQ(MosaicCmd_ParseTileSize(c.text, value), c.accepted) << c.text;
    }

    CMapWrap* map = RoadsMosaic();
    ASSERT_EQ(map->GetAllocMode(), MAPALLOC_MOSAIC);

    Env.Boxes.Clear();
    Asks.TileAnswer = "8193";
    Run(&MosaicCmd_OnCalcMosaicSettilesize);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error: tile size must be larger than zero and smaller than or equal to 8192."});
    EXPECT_EQ(map->GetMosaicTileSize(), 8);

    Env.Boxes.Clear();
    Asks.TileAnswer = "8192";
    Run(&MosaicCmd_OnCalcMosaicSettilesize);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Tile size set to 8192 OK"});
    EXPECT_EQ(map->GetMosaicTileSize(), 8192);
    EXPECT_EQ(Differences(*map), "");
}

TEST_F(MosaicCommands, SeamFixOfALayerInMemoryOffers512AndRunsOnTheCalculationThread)
{
    CMapWrap* map = ShownByteLayer("Roads", 20, 12);
    Asks.SeamAnswer = 8;
    Run(&MosaicCmd_OnCalcMosaicSeamfix);
    Group().Calc().Join();
    EXPECT_EQ(Asks.SeamPresets, std::vector<int>{512});
    EXPECT_TRUE(map->GetMapFlag(MAPFLAG_SEAMFIX)) << Env.ReadLog();
    EXPECT_TRUE(LogContains("CMapGroup::FixMosaicSeams - fixing seams with tile size 8"));
    EXPECT_FALSE(HasProgram("FixSeams")) << "deleted after it ran";

    // A tile size of 0 is refused before anything is built.
    map->SetMapFlag(MAPFLAG_SEAMFIX, false);
    Asks.SeamAnswer = 0;
    Run(&MosaicCmd_OnCalcMosaicSeamfix);
    Group().Calc().Join();
    EXPECT_TRUE(ErrorContains("CMainFrame::OnCalcMosaicSeamfix error:\r\n - invalid tile size"));
    EXPECT_FALSE(map->GetMapFlag(MAPFLAG_SEAMFIX));
}

TEST_F(MosaicCommands, RotateWithoutTheRotationPluginShowsItsMessage)
{
    ShownByteLayer("Roads", 8, 8);
    Env.Boxes.Clear();
    Run(&MosaicCmd_OnRotateCW);
    Run(&MosaicCmd_OnMirrorY);
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"You must have the 'kvRotate' plugin installed/enabled to rotate map layers.",
                                        "You must have the 'kvRotate' plugin installed/enabled to mirror map layers."}));
}


// The Layers menu's mosaic commands follow the shown layer's storage, and the
// menu runs them: a file mosaic can be combined and re-tiled, not split.
TEST_F(MosaicCommands, TheMosaicMenuOffersWhatTheShownLayerAllows)
{
    // Shown as in the program, so that the view draws the layer once and rests.
    platform::gui::CWxWindowMetrics metrics;
    const bool ownMetrics = !platform::GetWindowMetrics();
    if (ownMetrics)
        platform::SetWindowMetrics(&metrics);
    Shell.View = static_cast<IProjectView*>(View_GetPublished());
    Frame->SetClientSize(800, 560);
    Frame->Show();
    SaveProject((Root() / "proj" / "Alps.proj").string());
    CMapWrap* map = ShownByteLayer("Roads", 20, 12);
    g_Offered = TstFormat();
    PressOK();
    wxMenuBar* bar = Frame->GetMenuBar();
    // The view draws the layer on the calculation thread and holds it busy
    // meanwhile, which disables the commands: each state is waited for.
    auto settle = [&]
    {
        (void)m4tr::test::YieldUntil(
            [&]
            {
                return !(map->GetBusyFlag() || Group().Calc().IsBusy() ||
                         Frame->GetView()->Buffer().Flags.RenderRunning.load());
            });
    };
    auto enabled = [&](int command) {
        for (int i = 0; i < 200; ++i)
        {
            settle();
            bar->GetMenu(MENU_LAYERS)->UpdateUI(Frame);
            if (bar->IsEnabled(MenuIdFromCommand(command)))
                return true;
        }
        return false;
    };
    auto run = [&](int command) {
        for (int i = 0; i < 200; ++i)
        {
            settle();
            if (Frame->RunCommand(command))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(enabled(32967));
    EXPECT_FALSE(enabled(32968));
    EXPECT_FALSE(enabled(304));

    ASSERT_TRUE(run(32967));
    ASSERT_EQ(map->GetAllocMode(), MAPALLOC_MOSAIC);
    EXPECT_TRUE(enabled(32968));
    EXPECT_FALSE(enabled(32967));
    EXPECT_TRUE(enabled(304));
    EXPECT_TRUE(enabled(32977));
    SaveOpenMenuPicture(*Frame, "Layers", "Mos&aic", fs::path(M4TR_BINARY_DIR) / "program-images",
                        "mosaic_commands_menu");

    const bool combined = run(32968);
    Shell.View = &View;
    if (ownMetrics)
        platform::SetWindowMetrics(nullptr);
    ASSERT_TRUE(combined);
    EXPECT_EQ(map->GetAllocMode(), MAPALLOC_RAM);
    EXPECT_EQ(Differences(*map), "");
}
