// The map layer commands on a real project and the program's main window,
// with the user's answers scripted: new layers, closing and reloading saved
// layers, the texture import and the layer list commands.
#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/app.h>

#include "support/gui/RecordingWindows.h"
#include "support/TestFiles.h"
#include "ProjectFilesTestEnv.h"
#include "app/SchemesFile.h"
#include "base/ProgramState.h"
#include "host/CFileConfigTileFormat.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/CMapGroup.h"
#include "ui/frame/CommandDialogs.h"
#include "ui/frame/LayerCommands.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/program/ProgramObjects.h"
#include "ui/view/M4TRView.h"
#include "ui/view/Palettes.h"
#include "vars/SettingsTree.h"
#include "calc/steps/StepRegistration.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/resources/CClipHeight_dlg.h"
#include "ui/resources/CNewMapLayer_dlg.h"
#include "ui/resources/CResizeMap_dlg.h"
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

namespace fs = std::filesystem;
using namespace m4tr::test;

namespace
{
// Answers the layer commands' dialogs for the user and records what they
// were asked.
class ScriptedLayerDialogs final : public ILayerDialogs
{
  public:
    // Records its arguments before it decides anything, so a test can check the offer even when
    // the answer is cancel. With Choose false, selected keeps the caller's preselection and the
    // result is false.
    bool ChooseLayers(CMainFrame&, const char*, const std::string& caption, const std::vector<std::string>& entries,
                      std::vector<bool>& selected) override
    {
        Captions.push_back(caption);
        Entries = entries;
        Preselected = selected;
        if (!Choose)
            return false;
        // The answer starts from nothing selected, so the preselected entries do not count as
        // picked. Texts must match an entry in full: a layer offered as "L1*" is not picked by
        // "L1", and a text that matches no entry is passed over without a failure.
        selected.assign(entries.size(), false);
        for (size_t i = 0; i < entries.size(); ++i)
            for (const std::string& text : Chosen)
                if (entries[i] == text)
                    selected[i] = true;
        return true;
    }
    // An empty Option plays the user cancelling. The chosen text is assigned in either case, so
    // the caller has to go by the result.
    bool ChooseOption(const std::string&, const std::vector<std::string>& options, const std::string&,
                      std::string& chosen) override
    {
        Options = options;
        chosen = Option;
        return !Option.empty();
    }
    // Declines at once and leaves the four bounds alone. The crop test installs its own dialogs to
    // see them.
    bool AskMapArea(CMainFrame&, CMapWrap&, const std::string&, int&, int&, int&, int&) override { return false; }
    // The filter is recorded before the queue is looked at. A test that only wants to see the
    // offered formats can therefore leave Files empty and let the dialog be cancelled.
    bool AskFile(CMainFrame&, bool open, const std::string&, const std::string& filter, const std::string&,
                 std::string& path) override
    {
        Filters.push_back(filter);
        if (Files.empty())
            return false;
        path = Files.front();
        // Each queued path answers one dialog. Once the queue is empty, the next request counts as
        // cancelled, which the type list test uses for its second run.
        Files.pop_front();
        (void)open;
        return true;
    }
    // Only notes the path, so no outside program starts during a test run.
    void OpenFile(const std::string& path) override { Opened.push_back(path); }

    bool Choose = true;
    std::vector<std::string> Chosen; // entry texts the user picks
    // Empty means cancel.
    std::string Option;
    std::deque<std::string> Files;
    // Captions, Filters and Opened grow with each call and tell how often a dialog was asked;
    // Entries and Options hold the last call only.
    std::vector<std::string> Captions, Entries, Options, Filters, Opened;
    std::vector<bool> Preselected;
};

// Answers the new-layer dialog with the prepared NewLayer and cancels the clip and resize dialogs.
// LayerMenuDialogs takes it out again to run the program's real dialogs.
class ScriptedCommandDialogs final : public ICommandDialogs
{
  public:
    bool AskClipHeight(ClipHeightAnswer&) override { return false; }
    bool AskResizeMap(int, int, ResizeMapAnswer&) override { return false; }
    bool AskNewMapLayer(NewMapLayerAnswer& answer) override
    {
        ++NewLayerAsked;
        answer = NewLayer;
        return true;
    }
    NewMapLayerAnswer NewLayer;
    // Tells whether the dialog was really reached, which the state of the layers alone would not
    // show.
    int NewLayerAsked = 0;
};

// Sets up a project group, its map list, the palettes and a real main frame for each test, and
// puts the scripted dialogs where the commands look for them. Tests either send a menu command
// through the frame or call the LayerCmd_ function directly.
class LayerCommands : public ProjectFilesTest
{
  protected:
    // The base fixture comes first because the group and the frame build on it. A failed
    // ASSERT_TRUE here leaves Frame null, as the frame is made after those checks.
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        ASSERT_TRUE(Group().InitGroup());
        ASSERT_TRUE(Group().InitMapList());
        InitDefaultSchemes();
        View_LoadPalettes();
        ProgramState().InitComplete = true;
        Frame = new CMainFrame;
        ProgramObjects().MainFrame = Frame;
        // These are plain pointers to members of the fixture, so TearDown has to clear them before
        // the fixture goes away.
        m4tr::test::TestWindows().Layers = &Dialogs;
        m4tr::test::TestWindows().Dialogs = &CommandDialogs;
    }
    // Undoes SetUp from the outside in: first the pointers to the dialogs and the frame, then the
    // frame itself, and the base fixture last.
    void TearDown() override
    {
        m4tr::test::TestWindows().Layers = nullptr;
        m4tr::test::TestWindows().Dialogs = nullptr;
        ProgramObjects().MainFrame = nullptr;
        // wxWidgets does not delete a top-level window inside Destroy but leaves it for later
        // event processing. The Yield rounds below give it the chance to go before the project
        // under it is taken down.
        Frame->Destroy();
        for (int i = 0; i < 10; ++i)
            wxTheApp->Yield(true);
        ProgramState().InitComplete = false;
        // The settings tree is reached through a global accessor, so entries under these two names
        // would otherwise still be there for the next test.
        for (const char* item : {"View", "Display"})
            SettingsTree().DeleteItemA(item);
        ProjectFilesTest::TearDown();
    }

    // A saved project with saved byte layers of these names, each filled
    // with its own value.
    void SavedLayers(std::initializer_list<const char*> names)
    {
        // The project is saved before any layer is made, so that AutoSaveMap runs on a project
        // that has a path.
        SaveProject((Root() / "proj" / "Alps.proj").string());
        // Values go up by ten in the order of the names: for {"Roads", "Rivers"} Roads holds 10
        // and Rivers 20. Tests use these numbers to tell content read back from the file from
        // content changed in memory.
        uint8_t value = 10;
        for (const char* name : names)
        {
            // The ASSERT macros return from this helper only. The calling test goes on after a
            // failure here, though it is marked as failed.
            CMapWrap* map = MakeMap(name, 8, 8, MAPTYPE_BYTE);
            ASSERT_NE(map, nullptr);
            Fill(*map, value);
            value = static_cast<uint8_t>(value + 10);
            ASSERT_TRUE(Group().AutoSaveMap(name)) << name;
            ASSERT_TRUE(GetMapFlag(name, MAPFLAG_SAVED)) << name;
        }
        // Tests count message boxes from zero, so whatever the saving recorded is dropped.
        Boxes().Clear();
    }
    // SetPixel reads a whole pixel: Fill is for byte maps, FillHeights for
    // height fields.
    template <typename Pixel>
    static void FillWith(CMapWrap& map, Pixel value)
    {
        // SetPixel gets only an address, without a size. A one-byte value handed to a map with
        // four-byte pixels would be read past its end, so the sizes are compared before the first
        // write.
        ASSERT_EQ(sizeof(Pixel), static_cast<size_t>(map.GetPixelSize()));
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
                ASSERT_TRUE(map.SetPixel(x, y, &value));
        // Set last, when each pixel holds its value.
        map.SetMapFlag(MAPFLAG_READY, true);
    }
    static void Fill(CMapWrap& map, uint8_t value) { FillWith(map, value); }
    static void FillHeights(CMapWrap& map, float value) { FillWith(map, value); }
    // Samples the pixel at (3, 3) of a byte map, so the layer has to be at least 4 by 4. A layer
    // that is absent, empty or unreadable gives -1, which no byte value from 0 to 255 can be
    // mistaken for.
    static int Pixel(const char* name)
    {
        CMapWrap* map = nullptr;
        uint8_t value = 0;
        if (!GetMap(name, &map) || !map || !map->IsInitialised() || !map->GetPixel(3, 3, &value))
            return -1;
        return value;
    }
    // A layer that was closed may still be found here, so a non-null result does not mean it holds
    // data; tests check IsInitialised for that.
    static CMapWrap* Map(const char* name)
    {
        CMapWrap* map = nullptr;
        return GetMap(name, &map) ? map : nullptr;
    }
    MessageBoxRecorder& Boxes() { return Env.Boxes; }
    std::vector<std::string> BoxTexts()
    {
        return Boxes().Texts();
    }
    // Sends the command the way the menu does, so the link between command number and handler is
    // tested too. ProcessWindowEvent handles the event before it returns, so tests can look at the
    // outcome right after, apart from work left to the calculation.
    void RunMenuCommand(int command)
    {
        wxCommandEvent event(wxEVT_MENU, MenuIdFromCommand(command));
        event.SetEventObject(Frame);
        Frame->ProcessWindowEvent(event);
    }

    // Created with new and given back through Destroy in TearDown; wxWidgets does the deleting.
    CMainFrame* Frame = nullptr;
    ScriptedLayerDialogs Dialogs;
    ScriptedCommandDialogs CommandDialogs;
};

// Fills in a byte layer in the "tst" format with tiles of 8. As a mosaic, 16 by 16 gives 2 by 2
// tiles. TileSize is set for plain layers as well.
NewMapLayerAnswer NewLayer(const char* name, int nx, int ny, bool mosaic = false)
{
    NewMapLayerAnswer a;
    a.Name = name;
    a.Width = nx;
    a.Height = ny;
    a.MapType = MAPTYPE_BYTE;
    a.FileFormat = "tst";
    a.Mosaic = mosaic;
    a.TileSize = 8;
    return a;
}
} // namespace

TEST_F(LayerCommands, NewLayerIsCreatedReadyAndShown)
{
    // Width and height differ, so an exchange of the two would show in the checks below.
    CommandDialogs.NewLayer = NewLayer("Roads", 16, 8);
    RunMenuCommand(277);
    EXPECT_EQ(CommandDialogs.NewLayerAsked, 1);
    CMapWrap* map = Map("Roads");
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->IsInitialisedAs(MAPTYPE_BYTE));
    EXPECT_EQ(map->GetWidth(), 16);
    EXPECT_EQ(map->GetHeight(), 8);
    EXPECT_TRUE(map->GetMapFlag(MAPFLAG_READY));
    EXPECT_TRUE(LogContains("OnFileNewmaplayer (CMainFrame)"));
    EXPECT_TRUE(LogContains("ShowMap('Roads')"));
}

TEST_F(LayerCommands, NewLayerNamesMustBePlainFileNames)
{
    // The cases cover a step to the parent folder, both kinds of path separator, a control
    // character, an empty name and a quotation mark.
    for (const char* name : {"../up", "a/b", "a\\b", "..", "tab\tname", "", "say \"hi\""})
    {
        CommandDialogs.NewLayer = NewLayer(name, 8, 8);
        LayerCmd_OnFileNewmaplayer(*Frame);
        EXPECT_EQ(Map(name), nullptr) << name;
        EXPECT_TRUE(ErrorContains("must be a plain name")) << name;
    }
    // The refusal goes to the error log; the user is not stopped by a message box.
    EXPECT_EQ(Boxes().Count(), 0u);
}

TEST_F(LayerCommands, NewLayerOverAnExistingOneAsksBeforeReplacingIt)
{
    // The value 77 marks the old layer. A freshly created one reads 0, so one pixel tells which of
    // the two is in place.
    Fill(*MakeMap("Roads", 8, 8, MAPTYPE_BYTE), 77);
    CommandDialogs.NewLayer = NewLayer("Roads", 16, 4);

    // Answers are queued before the command runs, because the command asks for them while it is
    // still running.
    Boxes().QueueAnswer(platform::IDNO);
    LayerCmd_OnFileNewmaplayer(*Frame);
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_NE(BoxTexts()[0].find("'Roads' exists already"), std::string::npos);
    EXPECT_EQ(Pixel("Roads"), 77);
    EXPECT_EQ(Map("Roads")->GetWidth(), 8);

    Boxes().QueueAnswer(platform::IDYES);
    LayerCmd_OnFileNewmaplayer(*Frame);
    EXPECT_EQ(Map("Roads")->GetWidth(), 16);
    EXPECT_EQ(Map("Roads")->GetHeight(), 4);
    // Row 3 is the last row of the new layer, which is 4 high. A 0 here means a readable, empty
    // pixel; a missing layer would give -1.
    EXPECT_EQ(Pixel("Roads"), 0);
}

TEST_F(LayerCommands, NewMosaicLayerOnANeverSavedProjectAsksToSaveFirst)
{
    Fill(*MakeMap("Roads", 8, 8, MAPTYPE_BYTE), 77);
    // The whole test depends on this: with a project path there would be no reason to ask for
    // saving.
    ASSERT_FALSE(Group().HasProjectPath());

    // A new name: refusing to save creates nothing.
    CommandDialogs.NewLayer = NewLayer("Rivers", 16, 16, true);
    Boxes().QueueAnswer(platform::IDCANCEL);
    LayerCmd_OnFileNewmaplayer(*Frame);
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(BoxTexts()[0], "The project must be saved before proceeding.");
    EXPECT_EQ(Map("Rivers"), nullptr);

    // Over an existing layer: the layer survives the refusal.
    Boxes().Clear();
    CommandDialogs.NewLayer = NewLayer("Roads", 16, 16, true);
    // The answers are used up in order: Yes to replacing Roads, then cancel when asked to save the
    // project. The old layer must outlast the first answer, since the second one can still stop
    // the command.
    Boxes().QueueAnswer(platform::IDYES);
    Boxes().QueueAnswer(platform::IDCANCEL);
    LayerCmd_OnFileNewmaplayer(*Frame);
    EXPECT_EQ(Boxes().Count(), 2u);
    EXPECT_EQ(Pixel("Roads"), 77);
    EXPECT_FALSE(Map("Roads")->IsMosaic());
    EXPECT_FALSE(Group().HasProjectPath());
}

TEST_F(LayerCommands, NewMosaicLayerOfASavedProjectLivesInTheProjectFolder)
{
    SaveProject((Root() / "proj" / "Alps.proj").string());
    Boxes().Clear();
    CommandDialogs.NewLayer = NewLayer("Rivers", 16, 16, true);
    LayerCmd_OnFileNewmaplayer(*Frame);
    CMapWrap* map = Map("Rivers");
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->IsMosaic());
    EXPECT_EQ(map->GetWidth(), 16);
    EXPECT_EQ(map->GetMosaicTileSize(), 8);
    // The path is made from the project's folder, a folder named after the layer, and a file name
    // that joins project and layer: proj, Rivers, Alps_Rivers.mmf.
    EXPECT_TRUE(fs::exists(Root() / "proj" / "Rivers" / "Alps_Rivers.mmf"));
    EXPECT_EQ(Boxes().Count(), 0u);
}

// A layer opened from another folder's mosaic is the user's: a new layer in
// its place leaves every file of that folder as it was. One of the
// project's own gives its files up once the new layer stands.
TEST_F(LayerCommands, NewLayerOverALayerOpenedFromAnotherFolderLeavesEveryFileOfThatFolder)
{
    SaveProject((Root() / "proj" / "Alps.proj").string());
    const fs::path other = Root() / "Other" / "Roads";
    {
        // The block ends the life of this map object before the group loads the same files, so
        // they are on disk and no longer held by a second owner.
        CMapWrap mosaic;
        mosaic.SetName("Roads");
        ASSERT_TRUE(mosaic.InitMosaic(16, 16, 8, MAPTYPE_BYTE, "Roads", (other / "Other_Roads").string(), nullptr, 1.0f,
                                      false, true));
        Fill(mosaic, 77);
        ASSERT_TRUE(mosaic.FlushMosaic(true));
    }
    // Takes name and full content of each file in the folder. Directory iteration has no fixed
    // order, so the list is sorted; otherwise two equal folders could compare as different.
    auto contents = [](const fs::path& dir) {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::directory_iterator(dir))
            files.emplace_back(entry.path().filename().string(), m4tr::test::ReadFile(entry.path()));
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = contents(other);
    // 16 by 16 pixels in tiles of 8 make 2 by 2, so 4 tiles plus the master. The count also guards
    // the test itself: two empty lists would compare as equal later on.
    ASSERT_EQ(before.size(), 5u) << "a master file and 4 tiles";
    const fs::path own = Root() / "proj" / "Roads";
    // The mosaic round comes last on purpose: it leaves the project's own Roads mosaic in place,
    // which the rest of the test replaces.
    for (const bool mosaic : {false, true})
    {
        SCOPED_TRACE(mosaic ? "new mosaic layer" : "new layer in memory");
        // Each round puts the other folder's layer back in place first; the 77 confirms that it,
        // and not the previous round's new layer, is about to be replaced.
        ASSERT_TRUE(Group().LoadMosaic((other / "Other_Roads.mmf").string().c_str()));
        ASSERT_EQ(Pixel("Roads"), 77);
        CommandDialogs.NewLayer = NewLayer("Roads", 16, 16, mosaic);
        Boxes().QueueAnswer(platform::IDYES);
        LayerCmd_OnFileNewmaplayer(*Frame);
        EXPECT_EQ(Pixel("Roads"), 0) << "the new layer";
        EXPECT_EQ(Map("Roads")->IsMosaic(), mosaic);
        EXPECT_EQ(contents(other), before);
    }
    ASSERT_TRUE(fs::exists(own / "Alps_Roads.mmf"));

    // Over the project's own mosaic layer: its files make way for the new one's.
    Fill(*Map("Roads"), 55);
    // Writes the 55 to the project's own files, so that old tiles with real content are there when
    // the new mosaic takes over the same names.
    ASSERT_TRUE(Map("Roads")->FlushMosaic(false));
    // 24 by 8 needs 3 by 1 tiles where the old layer had 4, so the new set of files is not simply
    // the old one written over.
    CommandDialogs.NewLayer = NewLayer("Roads", 24, 8, true);
    Boxes().QueueAnswer(platform::IDYES);
    LayerCmd_OnFileNewmaplayer(*Frame);
    EXPECT_EQ(Pixel("Roads"), 0);
    EXPECT_EQ(Map("Roads")->GetWidth(), 24);
    // Files with ".m4tr-" in their names must not remain in the layer's folder once the
    // replacement is done.
    for (const auto& [name, bytes] : contents(own))
        EXPECT_EQ(name.find(".m4tr-"), std::string::npos) << name << " left behind";
    // An error logged under one of these names would mean that a step of the exchange failed
    // although the layer looks right.
    for (const char* step : {"KeepMap", "DropMap", "RestoreMap"})
        EXPECT_FALSE(ErrorContains(step)) << step;
}

TEST_F(LayerCommands, ClosingASavedLayerWithNoKeepsItSavedAndReloadBringsItBack)
{
    SavedLayers({"Roads"});
    Boxes().QueueAnswer(platform::IDNO);
    EXPECT_TRUE(LayerCmd_CloseLayer(*Frame, "Roads", true));
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Do you wish to remove the saved version\nof this map from the project also?");
    // Closing empties the layer but keeps it in the list, which is why Map still returns something
    // to ask. The saved flag is what the reload below relies on.
    EXPECT_FALSE(Map("Roads")->IsInitialised());
    EXPECT_TRUE(GetMapFlag("Roads", MAPFLAG_SAVED));

    LayerCmd_ReloadLayer(*Frame, "Roads", true);
    // The 10 written by SavedLayers can only come from the file here, as the layer was empty after
    // closing.
    EXPECT_EQ(Pixel("Roads"), 10);
    EXPECT_TRUE(GetMapFlag("Roads", MAPFLAG_SAVED));
}

TEST_F(LayerCommands, ClosingASavedLayerWithYesDropsItsFile)
{
    SavedLayers({"Roads"});
    Boxes().QueueAnswer(platform::IDYES);
    EXPECT_TRUE(LayerCmd_CloseLayer(*Frame, "Roads", true));
    EXPECT_FALSE(Map("Roads")->IsInitialised());
    // The one difference from answering No: without the flag, the layer no longer counts as saved
    // with the project.
    EXPECT_FALSE(GetMapFlag("Roads", MAPFLAG_SAVED));
}

TEST_F(LayerCommands, ClosingAChangedLayerAsksBeforeItsChangesAreLost)
{
    SavedLayers({"Roads"});
    Fill(*Map("Roads"), 99);
    // Set by hand, since the test changes pixels directly and not through an editing command.
    ASSERT_TRUE(SetMapFlag("Roads", MAPFLAG_MODIFIED, true));

    Boxes().QueueAnswer(platform::IDNO);
    // False tells the caller that the layer is still open.
    EXPECT_FALSE(LayerCmd_CloseLayer(*Frame, "Roads", true));
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_NE(BoxTexts()[0].find("changes that are not saved"), std::string::npos);
    EXPECT_EQ(Pixel("Roads"), 99);

    // A layer never saved asks "Really?".
    Boxes().Clear();
    Fill(*MakeMap("Draft", 8, 8, MAPTYPE_BYTE), 5);
    Boxes().QueueAnswer(platform::IDNO);
    EXPECT_FALSE(LayerCmd_CloseLayer(*Frame, "Draft", true));
    // Comparing the whole list also proves that this was the only question asked.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Really?"});
    EXPECT_EQ(Pixel("Draft"), 5);
}

TEST_F(LayerCommands, CloseMapLayersAsksOnlyForUnsavedWorkAndKeepsTheFiles)
{
    SavedLayers({"Roads", "Rivers"});
    Fill(*MakeMap("Draft", 8, 8, MAPTYPE_BYTE), 5);
    // One saved layer and one that was never saved are picked together, while Rivers stays
    // unpicked to show that closing keeps to the selection.
    Dialogs.Chosen = {"Roads", "Draft"};

    // No stops the whole batch: Roads stays open too, although it had nothing to lose.
    Boxes().QueueAnswer(platform::IDNO);
    RunMenuCommand(275);
    ASSERT_EQ(Dialogs.Captions, std::vector<std::string>{"Select layers to close"});
    ASSERT_EQ(Boxes().Count(), 1u);
    // The question lists the layers with unsaved work, each on its own line. Roads has its file
    // and must not appear.
    EXPECT_NE(BoxTexts()[0].find("\r\nDraft"), std::string::npos);
    EXPECT_EQ(BoxTexts()[0].find("Roads"), std::string::npos);
    EXPECT_EQ(Pixel("Roads"), 10);
    EXPECT_EQ(Pixel("Draft"), 5);

    Boxes().QueueAnswer(platform::IDYES);
    RunMenuCommand(275);
    EXPECT_FALSE(Map("Roads")->IsInitialised());
    EXPECT_FALSE(Map("Draft")->IsInitialised());
    EXPECT_EQ(Pixel("Rivers"), 20);
    EXPECT_TRUE(GetMapFlag("Roads", MAPFLAG_SAVED)) << "the file link stays";
}

TEST_F(LayerCommands, ReloadingSeveralLayersStopsAtTheFirstBusyOne)
{
    SavedLayers({"L1", "L2", "L3"});
    // Memory now differs from the files, which hold 10, 20 and 30. Afterwards 10 in L1 means
    // reloaded, and 93 in L3 means untouched.
    Fill(*Map("L1"), 91);
    Fill(*Map("L3"), 93);
    // L3 was changed as well but does not get the flag. The list is expected to show it without a
    // star, so the mark follows the flag and not the pixels.
    ASSERT_TRUE(SetMapFlag("L1", MAPFLAG_MODIFIED, true));
    ASSERT_TRUE(Map("L2")->SetBusyFlag(true));
    Dialogs.Chosen = {"L1*", "L2", "L3"};

    RunMenuCommand(268);
    ASSERT_EQ(Dialogs.Captions, std::vector<std::string>{"Select layers to re-load"});
    // Changed layers are marked and offered first.
    const std::vector<std::string> expected{"Design map", "L1*", "L2", "L3"};
    EXPECT_EQ(Dialogs.Entries, expected);
    EXPECT_EQ(Dialogs.Preselected, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(Pixel("L1"), 10) << "reloaded before the busy layer";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Cannot reload layer 'L2'; map is busy"});
    EXPECT_EQ(Pixel("L3"), 93) << "not reloaded after the busy layer";
    // The test took the busy flag, so it gives it back before the fixture closes the project.
    ASSERT_TRUE(Map("L2")->SetBusyFlag(false));
}

TEST_F(LayerCommands, TextureFileWithTheMosaicExtensionInCapitalsLoadsAsAMosaic)
{
    const fs::path folder = Root() / "tex";
    fs::create_directories(folder);
    const std::string path = (folder / "Stone.MMF").string();
    {
        CMapWrap mosaic;
        const auto format = CFileConfigTileFormat::FromVar(GetFormatByExt("TX", MAPTYPE_RGB, "tst"));
        ASSERT_TRUE(format);
        ASSERT_TRUE(mosaic.InitMosaic(16, 16, 8, MAPTYPE_RGB, "Stone", path, format.get(), 1.0f, false, true));
        ASSERT_TRUE(mosaic.FlushMosaic(true));
        // Releases the mosaic before its master file is renamed; Windows refuses to rename a file
        // that is still held open.
        ASSERT_TRUE(mosaic.FreeMap(true));
    }
    // The mosaic writes its master in lower case; a user's file may not be.
    fs::rename(folder / "Stone.mmf", path);
    Dialogs.Files = {path};
    RunMenuCommand(33108);
    CMapWrap* tx = Map("TX");
    ASSERT_NE(tx, nullptr);
    EXPECT_TRUE(tx->IsMosaic());
    EXPECT_EQ(tx->GetWidth(), 16);
    EXPECT_TRUE(tx->GetMapFlag(MAPFLAG_READY));
    ASSERT_EQ(Dialogs.Filters.size(), 1u);
    // The searched text is 25 characters long, so finding it 25 before the end means the mosaic
    // entry closes the filter.
    EXPECT_EQ(Dialogs.Filters[0].rfind("Mosaic map (*.mmf)|*.mmf|"), Dialogs.Filters[0].size() - 25);
}

// The texture map's own list holds only the formats chosen for it; the
// image formats of its map type are offered too, each once.
TEST_F(LayerCommands, TextureImportOffersTheOwnFormatsAndThoseOfTheMapType)
{
    // The own list gets "own" and "tst", the list of the map type gets "png". In the expected
    // filter the own formats come first, then those of the type, and the mosaic extension last.
    ASSERT_NE(AddFormat("Project maps.Texture map", "own", FILECFG_ALL, true), nullptr);
    ASSERT_NE(AddFormat("Project maps.Texture map", "tst", FILECFG_ALL, true), nullptr);
    ASSERT_NE(AddFormat("Generic maps.RGB", "png", FILECFG_LOAD | FILECFG_SAVE, true), nullptr);
    LayerCmd_OnFileImportTexturemap(*Frame);
    ASSERT_EQ(Dialogs.Filters.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this is a test for a
    // prefix; the single entries may follow it.
    EXPECT_EQ(Dialogs.Filters[0].rfind("Supported formats|*.own;*.tst;*.png;*.mmf|", 0), 0u) << Dialogs.Filters[0];
}

TEST_F(LayerCommands, AFailedTextureImportKeepsTheTextureInPlace)
{
    // The texture layer is already in the map list after InitMapList, so it is filled here and not
    // created.
    CMapWrap* tx = Map("TX");
    ASSERT_NE(tx, nullptr);
    ASSERT_TRUE(tx->InitMap(8, 8, MAPTYPE_RGB));
    const uint8_t red[3] = {200, 0, 0};
    ASSERT_TRUE(tx->SetPixel(3, 3, red));
    Dialogs.Files = {(Root() / "missing.tst").string()};
    Boxes().QueueAnswer(platform::IDOK);
    LayerCmd_OnFileImportTexturemap(*Frame);
    // Only the question about overwriting appears as a box. The failed load is reported in the
    // log, and the old texture has to be intact by then.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Overwrite existing texture?"});
    ASSERT_TRUE(tx->IsInitialised());
    uint8_t pixel[3] = {};
    ASSERT_TRUE(tx->GetPixel(3, 3, pixel));
    EXPECT_EQ(pixel[0], 200);
    EXPECT_TRUE(LogContains("CMainFrame::OnImportTexturemap error:\r\n - load failed"));

    // A file that loads replaces it.
    const fs::path file = Root() / "green.tst";
    {
        CMapWrap green;
        // Size and colour both differ from the red 8 by 8 texture, so neither can be left over
        // from it.
        ASSERT_TRUE(green.InitMap(4, 2, MAPTYPE_RGB));
        const uint8_t g[3] = {0, 150, 0};
        ASSERT_TRUE(green.SetPixel(1, 1, g));
        CVar* pFormat = GetFormatByExt("TX", MAPTYPE_RGB, "tst");
        ASSERT_TRUE(Group().SaveMapFile3(&green, file.string().c_str(), pFormat, false, false));
    }
    Dialogs.Files = {file.string()};
    Boxes().QueueAnswer(platform::IDOK);
    LayerCmd_OnFileImportTexturemap(*Frame);
    // The same pointer is used before and after the import: the layer object stays and its content
    // is exchanged.
    ASSERT_TRUE(tx->IsInitialisedAs(MAPTYPE_RGB));
    EXPECT_EQ(tx->GetWidth(), 4);
    ASSERT_TRUE(tx->GetPixel(1, 1, pixel));
    EXPECT_EQ(pixel[1], 150);
}

TEST_F(LayerCommands, ShowMapLayerShowsTheChosenLabelsLayer)
{
    Fill(*MakeMap("Roads", 8, 8, MAPTYPE_BYTE), 1);
    FillHeights(*MakeMap("HF", 8, 8, MAPTYPE_HF), 0.0f);
    // The dialog offers display labels, not layer names. "Heightfield" has to be led back to the
    // layer HF, while Roads appears under its own name.
    Dialogs.Option = "Heightfield";
    LayerCmd_OnViewShowmap(*Frame);
    EXPECT_NE(std::find(Dialogs.Options.begin(), Dialogs.Options.end(), "Roads"), Dialogs.Options.end());
    EXPECT_TRUE(LogContains("ShowMap('HF')"));

    // The layer window plug-in takes the command over.
    bool shown = false;
    Registry.Add("UI.ShowMapLayer.IsShown", [&](CVar*, CVar* rval) { return rval->SetValue(&shown); });
    // The assignment is also the result, so the handler reports success with true. The one for
    // hiding sets false and negates it to report success as well.
    Registry.Add("UI.ShowMapLayer.ShowWnd", [&](CVar*, CVar*) { return shown = true; });
    Registry.Add("UI.ShowMapLayer.HideWnd", [&](CVar*, CVar*) { return !(shown = false); });
    // Emptied so that the last check can prove that the option dialog was not asked while the
    // plug-in was in charge.
    Dialogs.Options.clear();
    // The command works as a switch: it asks IsShown, then calls ShowWnd on this first run and
    // HideWnd on the next.
    LayerCmd_OnViewShowmap(*Frame);
    EXPECT_TRUE(shown);
    LayerCmd_OnViewShowmap(*Frame);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(Dialogs.Options.empty());
}

TEST_F(LayerCommands, TypeListExportIsOfferedOnlyWithAnAttributesMap)
{
    CFrameState state = Frame->TakeState();
    EXPECT_EQ(UpdateLayerCmd_TextureList(state).Enable, CmdTri::Off) << "AM exists but holds nothing";
    ASSERT_NE(MakeMap("AM", 4, 4, MAPTYPE_AM), nullptr);
    // The state is a snapshot. The one taken before AM was filled would still say that there are
    // no attributes.
    state = Frame->TakeState();
    EXPECT_EQ(UpdateLayerCmd_TextureList(state).Enable, CmdTri::On);
}

TEST_F(LayerCommands, SavingALayerOfAProjectWithoutFileAsksWhereAndLinksTheFile)
{
    Fill(*MakeMap("Roads", 8, 8, MAPTYPE_BYTE), 42);
    const fs::path file = Root() / "roads.tst";
    Dialogs.Files = {file.string()};
    LayerCmd_SaveLayer(*Frame, "Roads");
    ASSERT_EQ(Dialogs.Filters.size(), 1u);
    EXPECT_NE(Dialogs.Filters[0].find("(*.tst)|*.tst|"), std::string::npos);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(GetMapFlag("Roads", MAPFLAG_SAVED));

    // Dots in the chosen name stay in it: only the format's ending is the
    // extension.
    const fs::path dotted = Root() / "roads.v2.tst";
    Dialogs.Files = {dotted.string()};
    // Takes the layer back to unsaved, so the flag checked below must come from the second save.
    ASSERT_TRUE(SetMapFlag("Roads", MAPFLAG_SAVED, false));
    LayerCmd_SaveLayer(*Frame, "Roads");
    EXPECT_TRUE(fs::exists(dotted));
    EXPECT_TRUE(GetMapFlag("Roads", MAPFLAG_SAVED));
    EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
    // Remembered to show later that answering No opens no further dialog.
    const std::size_t asked = Dialogs.Filters.size();

    // An invalidated layer is saved only when the user says so; No leaves it
    // unsaved.
    ASSERT_TRUE(SetMapFlag("Roads", MAPFLAG_INVALID, true));
    Boxes().QueueAnswer(platform::IDNO);
    LayerCmd_SaveLayer(*Frame, "Roads");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The map layer 'Roads' has been invalidated.\nSave anyway?"});
    // The flag was true after the save above, so an invalidated layer that the user declines to
    // save must not go on counting as saved.
    EXPECT_FALSE(GetMapFlag("Roads", MAPFLAG_SAVED));
    EXPECT_EQ(Dialogs.Filters.size(), asked) << "no further file dialog";
}

TEST_F(LayerCommands, TypeListExportWritesTheListAndOpensIt)
{
    ASSERT_NE(MakeMap("AM", 4, 4, MAPTYPE_AM), nullptr);
    const fs::path file = Root() / "types.txt";
    Dialogs.Files = {file.string()};
    RunMenuCommand(32919);
    ASSERT_EQ(Dialogs.Filters, std::vector<std::string>{"text file (*.txt)|*.txt|"});
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(Dialogs.Opened, std::vector<std::string>{file.string()});

    // Cancel writes nothing.
    fs::remove(file);
    Dialogs.Opened.clear();
    RunMenuCommand(32919);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(Dialogs.Opened.empty());
}

TEST_F(LayerCommands, CropStartsFromTheSelectionMadeOnTheShownLayer)
{
    // Records the rectangle the crop dialog starts with, then cancels.
    class CropDialogs final : public ILayerDialogs
    {
      public:
        bool ChooseLayers(CMainFrame&, const char*, const std::string&, const std::vector<std::string>&,
                          std::vector<bool>&) override
        {
            return false;
        }
        bool ChooseOption(const std::string&, const std::vector<std::string>&, const std::string&,
                          std::string&) override
        {
            return false;
        }
        // The bounds come as both x values, then both y values. SetSelArea2 below takes them
        // corner by corner, so (2, 3, 9, 7) arrives here as {2, 9, 3, 7}.
        bool AskMapArea(CMainFrame&, CMapWrap&, const std::string& caption, int& x1, int& x2, int& y1,
                        int& y2) override
        {
            Caption = caption;
            Start = {x1, x2, y1, y2};
            return false;
        }
        bool AskFile(CMainFrame&, bool, const std::string&, const std::string&, const std::string&,
                     std::string&) override
        {
            return false;
        }
        void OpenFile(const std::string&) override {}
        std::string Caption;
        std::vector<int> Start;
    } crop;
    // Points to a local object, so the fixture's dialogs are put back at the end of the test; if
    // an assertion leaves early, TearDown clears the pointer.
    m4tr::test::TestWindows().Layers = &crop;
    Fill(*MakeMap("Roads", 16, 12, MAPTYPE_BYTE), 1);
    CM4TRView* view = Frame->GetView();
    ASSERT_TRUE(view->ShowMap("Roads", true, false));
    // ShowMap does not finish at once. The loop plays the view's timer by hand and lets events run
    // until the name has changed; after 2000 rounds it gives up and the assertion below fails
    // instead of the test hanging.
    for (int i = 0; i < 2000 && view->GetShownMapName() != "Roads"; ++i)
    {
        view->OnTimerId(CM4TRView::TIMER_TICK);
        wxTheApp->Yield(true);
    }
    ASSERT_EQ(view->GetShownMapName(), "Roads");
    Group().Calc().Join();

    LayerCmd_OnCalcActiveCrop(*Frame);
    EXPECT_EQ(crop.Caption, "Crop map layer");
    // The bounds include the last pixel: 16 by 12 gives 0 to 15 and 0 to 11.
    EXPECT_EQ(crop.Start, (std::vector<int>{0, 15, 0, 11})) << "the whole layer";

    ASSERT_TRUE(view->SetSelArea2("Roads", 2, 3, 9, 7));
    LayerCmd_OnCalcActiveCrop(*Frame);
    EXPECT_EQ(crop.Start, (std::vector<int>{2, 9, 3, 7})) << "the selection";
    std::string selMap;
    EXPECT_TRUE(view->GetSelAreaMapName(selMap)) << "a cancelled crop keeps the selection";
    m4tr::test::TestWindows().Layers = &Dialogs;
}

// --- The main menu's clip, resize and new-layer commands through their real dialogs -------

namespace
{
// Works the program's dialog of class Dlg once it runs modally: the step acts
// on its controls as a user would and ends it. Polls from a timer, which the
// dialog's own event loop runs; stops with the object.
template <class Dlg>
class LayerCmdHand final : public wxTimer
{
  public:
    // Has to exist before the command is sent, because the command does not return while its modal
    // dialog is open. The timer then looks every 20 ms.
    explicit LayerCmdHand(std::function<void(Dlg&)> step) : m_Step(std::move(step)) { Start(20); }
    ~LayerCmdHand() override { Stop(); }
    // Stays false if the dialog never came up, in which case the expectations inside the step did
    // not run either. Tests therefore check it after the command.
    bool Done() const { return m_Done; }
    void Notify() override
    {
        // The class picks the dialog among the open top-level windows, and IsModal makes sure that
        // its event loop has started, so that the step can end it.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<Dlg*>(w); dlg && dlg->IsModal())
            {
                // Stopped before the step runs: the step may open a message box with an event loop
                // of its own, and another tick there would start the step again. The step
                // therefore has to close the dialog itself.
                Stop();
                m_Done = true;
                m_Step(*dlg);
                // Leaves the loop at once, as the step may have changed the list of windows being
                // walked.
                return;
            }
    }

  private:
    std::function<void(Dlg&)> m_Step;
    bool m_Done = false;
};

void LayerCmdType(wxWindow* dlg, int id, const char* text)
{
    auto* edit = platform::gui::GetDlgItemAs<wxTextCtrl>(dlg, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(text); // notifies as typing does
}

// SetSelection changes the entry without telling anyone. The event is sent by hand so that the
// dialog reacts as it does to a user's choice.
void LayerCmdChoose(wxWindow* dlg, int id, const char* entry)
{
    auto* choice = platform::gui::GetDlgItemAs<wxChoice>(dlg, id);
    ASSERT_NE(choice, nullptr) << id;
    const int at = choice->FindString(entry, true);
    // An entry that is not found gives -1, so a renamed list entry fails here with its text.
    ASSERT_GE(at, 0) << entry;
    choice->SetSelection(at);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetInt(at);
    event.SetEventObject(choice);
    choice->ProcessWindowEvent(event);
}

// Command events travel up from a control to its parents, so this reaches the OK handling whether
// it sits on the button or on the dialog.
void LayerCmdPressOk(wxWindow* dlg)
{
    wxWindow* ok = platform::gui::GetDlgItem(dlg, platform::IDOK);
    ASSERT_NE(ok, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, ok->GetId());
    event.SetEventObject(ok);
    ok->ProcessWindowEvent(event);
}

// Runs the same commands with the program's own dialogs, which LayerCmdHand operates. The layer
// dialogs stay scripted.
class LayerMenuDialogs : public LayerCommands
{
  protected:
    void SetUp() override
    {
        LayerCommands::SetUp();
        // The commands tested here do their work through the calculation, which needs its steps
        // registered first.
        ASSERT_TRUE(CALC_RegisterSteps());
        // The program's own dialogs answer.
        m4tr::test::TestWindows().Dialogs = nullptr;
        Frame->SetClientSize(640, 480);
        Frame->Show();
    }
    void ShowLayer(const char* name)
    {
        CM4TRView* view = Frame->GetView();
        ASSERT_TRUE(view->ShowMap(name, true, false));
        for (int i = 0; i < 2000 && view->GetShownMapName() != name; ++i)
        {
            view->OnTimerId(CM4TRView::TIMER_TICK);
            wxTheApp->Yield(true);
        }
        ASSERT_EQ(view->GetShownMapName(), name);
        // Lets running calculations end, so that a test does not start to change or read the layer
        // in the middle of one.
        Group().Calc().Join();
    }
    // Gives -1 for a missing or unreadable pixel. The heights used in these tests are zero or
    // more, so it cannot pass for a real one.
    static float Height(const char* name, int x, int y)
    {
        CMapWrap* map = Map(name);
        float value = -1.0f;
        return map && map->GetPixel(x, y, &value) ? value : -1.0f;
    }
};
} // namespace

TEST_F(LayerMenuDialogs, NewMapLayerRunsThroughItsDialogAndAsksOnceBeforeOverwriting)
{
    FillHeights(*MakeMap("HF", 64, 32, MAPTYPE_HF), 1.0f);
    Fill(*MakeMap("Roads", 8, 8, MAPTYPE_BYTE), 77);
    // Meant for the overwrite question, which the dialog itself puts when OK is pressed.
    Boxes().QueueAnswer(platform::IDOK);
    LayerCmdHand<CNewMapLayer_dlg> hand([](CNewMapLayer_dlg& d) {
        // The dialog starts with the size of the heightfield. The step leaves it alone, so the new
        // layer is expected to be 64 by 32.
        EXPECT_EQ(platform::gui::GetDlgItemText(&d, CNewMapLayer_dlg::IDC_WIDTH), "64");
        LayerCmdType(&d, CNewMapLayer_dlg::IDC_NAME, "Roads");
        LayerCmdChoose(&d, CNewMapLayer_dlg::IDC_MAPTYPE, "16-bit integer");
        LayerCmdPressOk(&d);
    });
    RunMenuCommand(277);
    EXPECT_TRUE(hand.Done());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Layer 'Roads' already exists. Overwrite?"}))
        << "the command does not ask a second time";
    CMapWrap* map = Map("Roads");
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->IsInitialisedAs(MAPTYPE_WORD));
    EXPECT_EQ(map->GetWidth(), 64);
    EXPECT_EQ(map->GetHeight(), 32);
    EXPECT_TRUE(LogContains("ShowMap('Roads')"));
}

TEST_F(LayerMenuDialogs, ResizeCommandsRunThroughTheResizeDialogWithTheAspectRatioLocked)
{
    Fill(*MakeMap("Roads", 16, 12, MAPTYPE_BYTE), 5);
    ShowLayer("Roads");
    {
        LayerCmdHand<CResizeMap_dlg> hand([](CResizeMap_dlg& d) {
            // The locked ratio is 16 to 12, so a width of 8 makes the height 6 without typing it.
            LayerCmdType(&d, CResizeMap_dlg::IDC_WIDTH, "8");
            EXPECT_EQ(platform::gui::GetDlgItemText(&d, CResizeMap_dlg::IDC_HEIGHT), "6");
            LayerCmdPressOk(&d);
        });
        RunMenuCommand(33103); // Layers: "Re&size..."
        EXPECT_TRUE(hand.Done());
    }
    Group().Calc().Join();
    ASSERT_NE(Map("Roads"), nullptr);
    EXPECT_EQ(Map("Roads")->GetWidth(), 8);
    EXPECT_EQ(Map("Roads")->GetHeight(), 6);
    // Each pixel held 5, so resampling has to give 5 again whichever method is used.
    EXPECT_EQ(Pixel("Roads"), 5);

    CMapWrap* hf = MakeMap("HF", 64, 32, MAPTYPE_HF);
    FillHeights(*hf, 2.0f);
    ASSERT_TRUE(hf->SetHorizScale(10.0f));
    Boxes().QueueAnswer(platform::IDNO);
    {
        LayerCmdHand<CResizeMap_dlg> hand([](CResizeMap_dlg& d) {
            // This time the height is typed and the width has to follow: 16 of 32 is one half, so
            // 64 becomes 32 and the percentage 50.
            LayerCmdType(&d, CResizeMap_dlg::IDC_HEIGHT, "16");
            EXPECT_EQ(platform::gui::GetDlgItemText(&d, CResizeMap_dlg::IDC_WIDTH), "32");
            EXPECT_EQ(platform::gui::GetDlgItemText(&d, CResizeMap_dlg::IDC_WIDTHPCT), "50.00%");
            LayerCmdPressOk(&d);
        });
        RunMenuCommand(331); // Operations, Heightfield: "&Resize heightfield..."
        EXPECT_TRUE(hand.Done());
    }
    Group().Calc().Join();
    EXPECT_EQ(Map("HF")->GetWidth(), 32);
    EXPECT_EQ(Map("HF")->GetHeight(), 16);
    // Counted over the whole test, so it also shows that resizing the byte layer asked nothing;
    // the question about physical size belongs to the heightfield.
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text.rfind("Do you want to retain the same physical map size?", 0), 0u);
}

TEST_F(LayerMenuDialogs, ClipHeightfieldRunsThroughItsDialog)
{
    CMapWrap* hf = MakeMap("HF", 8, 8, MAPTYPE_HF);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // Gives each pixel its own height from 0 to 63, for example 39 at (7, 4), 40 at (0, 5)
            // and 41 at (1, 5).
            const float v = static_cast<float>(y * 8 + x);
            ASSERT_TRUE(hf->SetPixel(x, y, &v));
        }
    hf->SetMapFlag(MAPFLAG_READY, true);
    LayerCmdHand<CClipHeight_dlg> hand([](CClipHeight_dlg& d) {
        LayerCmdChoose(&d, CClipHeight_dlg::IDC_MODE, "Clip above");
        LayerCmdType(&d, CClipHeight_dlg::IDC_CLIPLEVEL, "40");
        // The new height lies below the clip level on purpose. Clipped pixels become 35.5 and not
        // 40, so replacing them can be told from merely cutting them off at the level.
        LayerCmdType(&d, CClipHeight_dlg::IDC_NEWHEIGHT, "35.5");
        LayerCmdPressOk(&d);
    });
    RunMenuCommand(32970); // Operations, Heightfield: "&Clip heightfield..."
    EXPECT_TRUE(hand.Done());
    Group().Calc().Join();
    EXPECT_FLOAT_EQ(Height("HF", 7, 4), 39.0f);
    EXPECT_FLOAT_EQ(Height("HF", 0, 5), 40.0f) << "the level itself stays";
    // 41 is the first height above the level and 63, checked next, the highest; both end at the
    // same new height.
    EXPECT_FLOAT_EQ(Height("HF", 1, 5), 35.5f);
    EXPECT_FLOAT_EQ(Height("HF", 7, 7), 35.5f);
}
