// The view's own commands in the program's main window: the map-cycle key,
// the right button's steps and menus, the screen capture to a file,
// "view.EditMap" and the double-click report, with mouse events sent to the
// view. Pictures of a context menu and a pixel report are saved under the
// build folder for a person to look at.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/image.h>
#include <wx/menu.h>

#include "HostFnTestSupport.h"
#include "PluginTestEnv.h"
#include "ProjectTestEnv.h"
#include "ViewDriving.h"
#include "ViewFrameFixture.h"
#include "host/CExtManager.h"
#include "maps/CMapWrap.h"
#include "maps/MapBusyHold.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "support/LogEnv.h"
#include "support/gui/MenuPicture.h"
#include "support/gui/WindowSnapshot.h"
#include "ui/frame/MainMenu.h"
#include "ui/view/M4TRView.h"
#include "ui/view/MouseRules.h"
#include "ui/view/Palettes.h"
#include "ui/view/ViewCommands.h"
#include "app/WndSettings.h"
#include "vars/DisplaySchemes.h"
#include "vars/VarFactory.h"

namespace fs = std::filesystem;
using m4tr::test::ArgList;
using m4tr::test::CallHostFn;
using m4tr::test::LoadedPlugins;
using m4tr::test::Rval;

namespace
{
// Answers for the user: the file of the screen capture, and the menus,
// whose entries are kept and which a test may save as a picture.
class AnsweringDialogs final : public IViewCommandDialogs
{
  public:
    // An empty ScreenFile answers as a cancelled dialog, so a test that sets no file gets false
    // and an empty path.
    bool ChooseScreenFile(wxWindow*, std::string& path) override
    {
        path = ScreenFile;
        return !path.empty();
    }
    void ShowMenu(wxWindow*, wxMenu& menu, wxPoint) override
    {
        // The entries are stored before OnMenu runs, and they are kept as text because the menu is
        // only borrowed for this call. Each call adds one list, so Menus.size() also tells how
        // often a menu came up.
        Menus.emplace_back();
        // GetItemLabel keeps the mnemonics and the shortcut after the tab, so expected entries
        // read like "Refresh\tCtrl+R". A separator is kept as "-".
        for (const wxMenuItem* item : menu.GetMenuItems())
            Menus.back().push_back(item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string());
        if (OnMenu)
            OnMenu(menu);
    }
    // Records what the view offered and which entry it marked, then answers with PaletteAnswer.
    // The size is filled in even when the answer is negative, which means cancelled, so a test can
    // check that the size is remembered either way.
    bool ChoosePalette(wxWindow*, const std::vector<std::string>& names, int current, int& chosen,
                       wxSize& size) override
    {
        Palettes = names;
        MarkedPalette = current;
        chosen = PaletteAnswer;
        size = wxSize(321, 234);
        return chosen >= 0;
    }
    std::string ScreenFile;
    std::vector<std::string> Palettes;
    // No list index and not -1 either, so a test can tell that the palette dialog was really
    // asked.
    int MarkedPalette = -2;
    // Cancels until a test sets the index of a palette.
    int PaletteAnswer = -1;
    std::vector<std::vector<std::string>> Menus;
    // Optional; runs inside ShowMenu while the menu still exists, so a picture of it has to be
    // taken here and not after the click.
    std::function<void(wxMenu&)> OnMenu;
};

// Drives the view from outside: mouse events go to the view, commands go through the frame as menu
// events, and Dialogs answers whatever the view would ask. Drawing finishes over later timer
// ticks, so a test waits with Shown() before it reads the buffer's geometry.
class ViewCommands : public m4tr::test::ViewFrameFixture
{
  protected:
    void SetUp() override
    {
        // The base fixture goes first, since the two lines below need its view and the log texts
        // of its start-up.
        ViewFrameFixture::SetUp();
        View->Commands().SetDialogs(&Dialogs);
        // Texts logged up to here belong to the start-up; ViewReported() looks only at those after
        // this mark.
        LogMark = Log.LogView.Texts().size();
    }
    void TearDown() override
    {
        if (View)
            View->Commands().SetDialogs(nullptr);
        ViewFrameFixture::TearDown();
    }

    // Three maps of different sizes. Only HF has contents that matter: its altitudes differ from
    // pixel to pixel, so a report can be checked against the place that was clicked.
    void AddStandardMaps()
    {
        m4tr::test::AddFilledMap("DM", MAPTYPE_DM, 8, 8,
                                 [](int, int, uint8_t* p) { std::fill(p, p + 10, 0); });
        m4tr::test::AddFilledMap("HF", MAPTYPE_HF, 256, 192,
                                 [](int x, int y, uint8_t* p)
                                 {
                                     // For example, pixel (20, 10) holds 20 + 4 * 10 = 60.
                                     const float alt = static_cast<float>(x + 4 * y);
                                     std::memcpy(p, &alt, sizeof alt);
                                 });
        m4tr::test::AddFilledMap("WM", MAPTYPE_WM, 64, 48,
                                 [](int, int, uint8_t* p) { std::fill(p, p + 8, 0); });
    }

    // Runs the view's timer until the map is shown and drawn.
    bool Shown(const std::string& name) { return m4tr::test::WaitViewShows(*View, *Group, name); }
    // A refused ShowMap gives false at once, without waiting for a drawing that would not come.
    bool Show(const std::string& name) { return View->ShowMap(name, true, false) && Shown(name); }

    wxPoint At(int mx, int my) const { return m4tr::test::ViewPointOf(*View, mx, my); }
    void Mouse(wxEventType type, wxPoint p) { m4tr::test::SendViewMouse(*View, type, p); }
    // The motion in between gives the view the drag's far corner before the button is released
    // there.
    void Drag(wxPoint from, wxPoint to)
    {
        Mouse(wxEVT_LEFT_DOWN, from);
        Mouse(wxEVT_MOTION, to);
        Mouse(wxEVT_LEFT_UP, to);
    }
    void RightClick(wxPoint p) { Mouse(wxEVT_RIGHT_UP, p); }
    void Command(int command)
    {
        // Sent to the frame, as a choice in the menu bar would be. The handlers run before
        // ProcessWindowEvent returns, so a flag can be checked straight after; a map change still
        // needs Shown().
        wxCommandEvent event(wxEVT_MENU, MenuIdFromCommand(command));
        event.SetEventObject(Frame);
        Frame->ProcessWindowEvent(event);
    }
    // A window point on the tab of that map.
    bool TabPoint(const std::string& name, wxPoint& at)
    {
        // The strip has no tabs until the view has handled a tick, so ticks are sent by hand, at
        // most 200. If it stays empty, the scan below finds nothing and the result is false.
        for (int i = 0; i < 200 && View->TabStrip().Count == 0; ++i)
        {
            View->OnTimerId(CM4TRView::TIMER_TICK);
            wxTheApp->Yield(true);
        }
        const CTabStrip& tabs = View->TabStrip();
        // Asks the strip's own hit test along its middle line, so the tabs' widths need not be
        // known here.
        for (int x = 0; x < View->GetClientSize().GetWidth(); ++x)
        {
            // The hit is checked against both ends of the list, since a point beside the tabs need
            // not give a valid index.
            const int hit = tabs.HitTest(x, CTabStrip::kHeight / 2);
            if (hit >= 0 && hit < static_cast<int>(tabs.Tabs.size()) && tabs.Tabs[static_cast<size_t>(hit)].Name == name)
            {
                // The first x that hits is the tab's left edge; four pixels further is clear of
                // the border.
                at = wxPoint(x + 4, CTabStrip::kHeight / 2);
                return true;
            }
        }
        return false;
    }
    // Compares the whole label, so the text must include the shortcut part after the tab.
    static bool Holds(const std::vector<std::string>& menu, const std::string& text)
    {
        return std::find(menu.begin(), menu.end(), text) != menu.end();
    }
    // Whether the view reported a failure (the fixture's own start-up
    // reports others).
    bool ViewReported() const
    {
        const auto texts = Log.LogView.Texts();
        // The min keeps the start within the list should the log have been emptied since the mark.
        // A text counts only when it names the view and also has "error" or "exception" in it.
        return std::any_of(texts.begin() + static_cast<std::ptrdiff_t>(std::min(LogMark, texts.size())), texts.end(),
                           [](const std::string& t) {
                               return t.find("CM4TRView::") != std::string::npos &&
                                      (t.find("error") != std::string::npos || t.find("exception") != std::string::npos);
                           });
    }
    fs::path PictureDir() const { return fs::path(M4TR_BINARY_DIR) / "program-images"; }

    m4tr::test::LogEnv Log;
    AnsweringDialogs Dialogs;
    size_t LogMark = 0;
};

TEST_F(ViewCommands, MapCycleKeyShowsTheNextMapThatIsFree)
{
    AddStandardMaps();
    ASSERT_TRUE(Show("HF"));
    CMapWrap* wm = nullptr;
    ASSERT_TRUE(GetMap("WM", &wm));
    // Held until the test ends, so WM is busy during both key presses: from HF the cycle must pass
    // over it to DM, and from DM it goes on to HF.
    CMapBusyHold busy;
    ASSERT_TRUE(busy.Take(*wm));
    Command(33071);
    EXPECT_TRUE(Shown("DM"));
    Command(33071);
    EXPECT_TRUE(Shown("HF"));
}

TEST_F(ViewCommands, RightButtonZoomsBackThenLeavesTheModeThenOffersTheMenu)
{
    AddStandardMaps();
    ASSERT_TRUE(Show("HF"));
    View->SetMouseMode(MOUSE_ZOOM);
    // Two drags make two zoom steps, so that the first right click has an area to go back to that
    // is not yet the whole map.
    Drag(At(10, 150), At(200, 20));
    ASSERT_TRUE(Shown("HF"));
    // Read only after the redraw, since the rectangle belongs to the buffer that was drawn.
    const MapRect32 first = View->Buffer().Geom.ViewRect;
    Drag(At(40, 120), At(90, 60));
    ASSERT_TRUE(Shown("HF"));
    ASSERT_FALSE(View->Buffer().Geom.BaseZoomFlag);

    const wxPoint middle(View->GetClientSize().GetWidth() / 2, View->GetClientSize().GetHeight() / 2);
    RightClick(middle);
    ASSERT_TRUE(Shown("HF"));
    EXPECT_EQ(View->Buffer().Geom.ViewRect, first) << "back to the area before";
    EXPECT_EQ(View->GetMouseMode(), MOUSE_ZOOM);
    RightClick(middle);
    ASSERT_TRUE(Shown("HF"));
    EXPECT_TRUE(View->Buffer().Geom.BaseZoomFlag) << "then the whole map";
    EXPECT_EQ(View->GetMouseMode(), MOUSE_ZOOM);
    // With no zoom left to undo, the third click leaves the mode. None of the three may bring up a
    // menu; that is left for the fourth.
    RightClick(middle);
    EXPECT_EQ(View->GetMouseMode(), MOUSE_INFO);
    EXPECT_TRUE(Dialogs.Menus.empty());

    Dialogs.OnMenu = [&](wxMenu& menu) {
        // The menu as the toolkit shows it, under a title of the menu bar.
        wxMenuBar* bar = Frame->GetMenuBar();
        // Append hands the menu over to the bar, which would delete it with itself. Remove gives
        // it back undeleted, so the view still owns its menu when this returns.
        bar->Append(&menu, "Context");
        m4tr::test::SaveOpenMenuPicture(*Frame, "Context", "View", PictureDir(), "view_context_menu");
        bar->Remove(bar->GetMenuCount() - 1);
    };
    RightClick(middle);
    ASSERT_EQ(Dialogs.Menus.size(), 1u);
    EXPECT_EQ(Dialogs.Menus[0], (std::vector<std::string>{"Operations", "View", "Edit", "Tools", "Export..."}));
}

TEST_F(ViewCommands, RightButtonInSelectModeDropsTheSelectionThenLeaves)
{
    AddStandardMaps();
    ASSERT_TRUE(Show("HF"));
    View->SetMouseMode(MOUSE_SELECT);
    ASSERT_TRUE(View->SetSelArea2("HF", 10, 10, 40, 40));
    const wxPoint middle(View->GetClientSize().GetWidth() / 2, View->GetClientSize().GetHeight() / 2);
    // The first click only drops the selection, and the mode stays; the second, with nothing
    // selected, leaves the mode. Neither shows a menu.
    RightClick(middle);
    std::string sel;
    EXPECT_FALSE(View->GetSelAreaMapName(sel));
    EXPECT_EQ(View->GetMouseMode(), MOUSE_SELECT);
    RightClick(middle);
    EXPECT_EQ(View->GetMouseMode(), MOUSE_INFO);
    EXPECT_TRUE(Dialogs.Menus.empty());
}

TEST_F(ViewCommands, TabMenuOffersTheSelectionExportOnlyForItsMap)
{
    AddStandardMaps();
    ASSERT_TRUE(Show("HF"));
    wxPoint hfTab, dmTab;
    ASSERT_TRUE(TabPoint("HF", hfTab));
    ASSERT_TRUE(TabPoint("DM", dmTab));
    const std::string exportSel = "Export selected area...\tCtrl+Alt+E";

    ASSERT_TRUE(View->SetSelArea2("HF", 10, 10, 40, 40));
    ASSERT_TRUE(Shown("HF")); // the selection drawn
    Dialogs.OnMenu = [&](wxMenu& menu) {
        wxMenuBar* bar = Frame->GetMenuBar();
        bar->Append(&menu, "Tab");
        m4tr::test::SaveOpenMenuPicture(*Frame, "Tab", nullptr, PictureDir(), "view_tab_menu");
        bar->Remove(bar->GetMenuCount() - 1);
    };
    RightClick(hfTab);
    // Only the first menu is wanted as a picture; left in place, this would run again for the
    // menus below.
    Dialogs.OnMenu = nullptr;
    // The selection moves to DM while HF stays shown, so HF's tab menu must lose its export entry.
    // The full list is compared to show that nothing else changes.
    ASSERT_TRUE(View->SetSelArea2("DM", 1, 1, 4, 4));
    RightClick(hfTab);
    ASSERT_EQ(Dialogs.Menus.size(), 2u);
    EXPECT_TRUE(Holds(Dialogs.Menus[0], exportSel));
    EXPECT_EQ(Dialogs.Menus[1], (std::vector<std::string>{"Export layer...\tCtrl+E", "Save layer", "Reload layer",
                                                          "Close layer", "-", "Edit layer", "-", "Refresh\tCtrl+R"}));

    // Another tab's menu shows that map.
    RightClick(dmTab);
    ASSERT_EQ(Dialogs.Menus.size(), 3u);
    EXPECT_EQ(Dialogs.Menus[2], (std::vector<std::string>{"Show map layer"}));
    // The answering dialogs pick no entry, so the command is sent by hand. It carries no map name:
    // the view goes by the tab of the last right click, and forgets it afterwards.
    Command(33134);
    EXPECT_TRUE(Shown("DM"));
    EXPECT_EQ(View->Commands().ContextTab, -1);
}

TEST_F(ViewCommands, ScreenExportWritesTheMapAreaTopRowFirst)
{
    // Without the plug-in there is no PNG writer to test, so the test is skipped rather than
    // failed.
    if (const std::string missing = LoadedPlugins::Missing({"M4TRio_Image"}); !missing.empty())
        GTEST_SKIP() << "the PNG format plug-in is not built: " << missing;
    // Types are registered for the whole process, so this is done once and only if another test
    // has not done it already.
    static const bool types = VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes();
    ASSERT_TRUE(types);
    LoadedPlugins plugins;
    ASSERT_TRUE(plugins.Load(Log.Env.Root(), {"M4TRio_Image"}));
    // Rows of the map darken upwards, so the picture's top and bottom differ.
    m4tr::test::AddFilledMap("Rgb", MAPTYPE_RGB, 300, 200,
                             [](int x, int y, uint8_t* p)
                             {
                                 // Runs from 255 at y = 0 down to 56 at y = 199 without wrapping,
                                 // so no two rows are alike.
                                 p[0] = static_cast<uint8_t>(255 - y);
                                 p[1] = static_cast<uint8_t>(x % 256);
                                 p[2] = 40;
                             });
    ASSERT_TRUE(Show("Rgb"));
    View->ShowMapTitle = false;
    const ScrRect32 r = View->Buffer().Geom.MapScrRect;
    // The screen rectangle's edges may come in either order, hence the absolute values.
    const int w = std::abs(r.right - r.left), h = std::abs(r.bottom - r.top);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);

    Dialogs.ScreenFile = (Log.Env.Root() / "capture.png").string();
    Command(32832);
    wxImage written;
    ASSERT_TRUE(written.LoadFile(wxString::FromUTF8(Dialogs.ScreenFile), wxBITMAP_TYPE_PNG));
    EXPECT_EQ(written.GetWidth(), w);
    EXPECT_EQ(written.GetHeight(), h);

    // The clipboard copy of the same view is the reference: the file must match it in its first
    // and last row.
    ASSERT_TRUE(View->CopyViewToClipboard());
    const wxImage shown = m4tr::test::TakeClipboardPicture();
    ASSERT_TRUE(shown.IsOk());
    ASSERT_EQ(shown.GetHeight(), h);
    // wxImage keeps three bytes per pixel with the top row first, so row h - 1 starts at (h - 1) *
    // w * 3. A file written bottom row first would fail on both rows.
    for (int row : {0, h - 1})
        EXPECT_EQ(std::memcmp(written.GetData() + static_cast<size_t>(row) * w * 3,
                              shown.GetData() + static_cast<size_t>(row) * w * 3, static_cast<size_t>(w) * 3),
                  0)
            << "row " << row;
    // Shows that the comparison above means something: were the two rows alike, a picture upside
    // down would pass too.
    EXPECT_NE(written.GetRed(w / 2, 0), written.GetRed(w / 2, h - 1));
    plugins.Unload();
}

TEST_F(ViewCommands, EditMapOfAnotherMapShowsItAndOpensItsToolOnTheNextTick)
{
    AddStandardMaps();
    ASSERT_TRUE(Show("HF"));
    std::vector<int> tools;
    // Handlers bound later run first, so these note the command before the frame's own handler.
    // Skip() then passes the event on, and the tool's normal handling still takes place.
    for (int command : {32840, 32847})
        Frame->Bind(
            wxEVT_MENU,
            [&tools, command](wxCommandEvent& event) {
                tools.push_back(command);
                event.Skip();
            },
            MenuIdFromCommand(command));

    Rval<bool> ok(VarID_bool, false);
    ArgList dm;
    dm.Str("DM", "MapName");
    EXPECT_TRUE(CallHostFn("view.EditMap", ok.Get(), dm.Get()));
    EXPECT_TRUE(ok.Value());
    // The call only notes the wish: right after it the old map is still shown and no tool has
    // opened. The ticks sent by Shown() below bring the map first and then its tool.
    EXPECT_EQ(View->GetShownMapName(), "HF");
    EXPECT_TRUE(tools.empty());
    EXPECT_TRUE(Shown("DM"));
    EXPECT_EQ(tools, (std::vector<int>{32840}));

    // The shown map's tool opens at once; a map the project lacks is refused.
    ArgList wm;
    wm.Str("WM", "MapName");
    ASSERT_TRUE(Show("WM"));
    EXPECT_TRUE(CallHostFn("view.EditMap", ok.Get(), wm.Get()));
    EXPECT_EQ(tools, (std::vector<int>{32840, 32847}));
    ArgList none;
    none.Str("Nowhere", "MapName");
    CallHostFn("view.EditMap", ok.Get(), none.Get());
    EXPECT_FALSE(ok.Value());
}

// The text the project puts up while its maps load goes with that pause: a
// later pause, as while the 3D window draws, says what it is.
TEST_F(ViewCommands, APauseAfterTheMapsLoadedSaysPaused)
{
    // The same view object seen through its second interface; null would mean that it does not
    // offer the project's status calls.
    auto* status = dynamic_cast<IProjectViewStatus*>(GetProjectView());
    ASSERT_NE(status, nullptr);
    status->DrawScrText("Loading map files, please wait...");
    status->SetPaused(true);
    EXPECT_EQ(View->MessageText(Group), "Loading map files, please wait...");
    status->SetPaused(false);
    EXPECT_EQ(View->MessageText(Group), "No map to display");

    // The second pause comes without a text of its own. If the loading text had outlived the first
    // pause, it would appear here in place of "[ Paused ]".
    ArgList off;
    off.Bool(false, "EnableFlag");
    EXPECT_TRUE(CallHostFn("view.EnableDraw", nullptr, off.Get()));
    EXPECT_EQ(View->MessageText(Group), "[ Paused ]");
    ArgList on;
    on.Bool(true, "EnableFlag");
    EXPECT_TRUE(CallHostFn("view.EnableDraw", nullptr, on.Get()));
    EXPECT_EQ(View->MessageText(Group), "No map to display");
}

TEST_F(ViewCommands, EditActiveLayerWithoutAToolSaysSo)
{
    // Three cases follow: a map for which the menu entry is greyed, one with the entry offered but
    // no tool behind it, and one whose tool cannot be found.
    m4tr::test::AddFilledMap("WS", MAPTYPE_HF, 16, 16, [](int, int, uint8_t* p) { std::fill(p, p + 4, 0); });
    m4tr::test::AddFilledMap("Words", MAPTYPE_WORD, 16, 16,
                             [](int, int, uint8_t* p) { std::fill(p, p + 2, 0); });
    wxMenuBar* bar = Frame->GetMenuBar();
    const auto offered = [&] {
        // The enabled state is set by the update handlers, so they must run first; otherwise
        // IsEnabled would tell the state for the map shown earlier.
        bar->GetMenu(MENU_TOOLS)->UpdateUI(Frame);
        return bar->GetMenu(MENU_TOOLS)->IsEnabled(MenuIdFromCommand(33074));
    };
    ASSERT_TRUE(Show("Words"));
    EXPECT_FALSE(offered());
    Log.Boxes.Clear();
    // Sent past the greyed entry, as a key might do; the command itself must then do nothing,
    // without a box.
    Command(33074);
    EXPECT_EQ(Log.Boxes.Count(), 0u);
    ASSERT_TRUE(Show("WS"));
    EXPECT_TRUE(offered());
    Command(33074);
    ASSERT_EQ(Log.Boxes.Count(), 1u);
    EXPECT_EQ(Log.Boxes.Boxes()[0].Text, "Sorry, no tool is avalable for this map.");
    // The height field's editor belongs to the 3D renderer, absent here.
    m4tr::test::AddFilledMap("HF", MAPTYPE_HF, 16, 16, [](int, int, uint8_t* p) { std::fill(p, p + 4, 0); });
    ASSERT_TRUE(Show("HF"));
    Command(33074);
    ASSERT_EQ(Log.Boxes.Count(), 2u);
    EXPECT_EQ(Log.Boxes.Boxes()[1].Text, "CM4TRView::OnToolsEditActive error:\r\n - cannot find Tessaron function");
}

TEST_F(ViewCommands, DisplayTogglesFlipTheirFlagAndShowItAsACheckMark)
{
    AddStandardMaps();
    ASSERT_TRUE(Show("HF"));
    const CPixelColours& c = View->Colours();
    // Each command is paired with a way to read its flag afresh, since a copied value would not
    // show the change. A missing height field scheme reads as false.
    const struct
    {
        int Command;
        std::function<bool()> Flag;
    } toggles[] = {{262, [&] { return View->ShowPixelEdges; }},
                   {32794, [&] { return c.ShowHFInWM.load(); }},
                   {32881, [&] { return c.ShowWaterTableSalinity.load(); }},
                   {32882, [&] { return c.ShowWaterTableInWM.load(); }},
                   {292, [&] { return c.AlphaIsOpacity.load(); }},
                   {254, [&] { return View->ShowMapTitle; }},
                   {32818, [&] { return View->ShowScalebar; }},
                   {32962, [&] { return View->ShowMosaicTiles; }},
                   {32923, [&] { return c.GetSchemeHF() && c.GetSchemeHF()->ContourFlag; }},
                   {32924, [&] { return c.GetSchemeHF() && c.GetSchemeHF()->ShadeFlag; }}};
    wxMenuBar* bar = Frame->GetMenuBar();
    const auto checked = [&](int command) {
        // Check marks are refreshed only by the update handlers, so they are run before each look.
        bar->GetMenu(MENU_VIEW)->UpdateUI(Frame);
        return bar->IsChecked(MenuIdFromCommand(command));
    };
    for (const auto& t : toggles)
    {
        // The flags are not put back, so each command starts from the state the earlier ones left.
        // That is why the value before is read here and not assumed.
        const bool before = t.Flag();
        EXPECT_EQ(checked(t.Command), before) << t.Command;
        Command(t.Command);
        EXPECT_NE(t.Flag(), before) << t.Command;
        EXPECT_EQ(checked(t.Command), !before) << t.Command;
        // The height field's own picture needs no new buffer for the water map's flags.
        if (t.Command == 32794)
        {
            // Tested right after the command, before any further tick, so a calculation it had
            // started would still be seen.
            EXPECT_FALSE(Group->Calc().IsBusy() || View->Buffer().Flags.RenderRunning.load());
        }
    }
    EXPECT_FALSE(ViewReported());
}

TEST_F(ViewCommands, IndexedPaletteIsChosenFromTheListAndRememberedForTheMap)
{
    m4tr::test::AddFilledMap("Zones", MAPTYPE_BYTE, 16, 16,
                             [](int x, int, uint8_t* p) { p[0] = static_cast<uint8_t>(x); });
    ASSERT_TRUE(Show("Zones"));
    CVarList* list = View_GetPaletteList();
    // Two palettes are needed, so that the one chosen later differs from the one stored first.
    ASSERT_TRUE(list && list->nItems() >= 2);
    std::string first, second;
    ASSERT_TRUE(list->GetItemNameI(0, first) && list->GetItemNameI(1, second));
    // Storing the second name for this map is what makes the dialog open with index 1 marked.
    ASSERT_TRUE(Group->Settings().Set("MapViewOptions.Zones.IndexedPalette", VarID_string, &second));

    // Cancelled: nothing changes but the dialog's size.
    const auto before = View->Colours().GetPalette();
    // PaletteAnswer is still -1 here, so this first round is the cancelled one. The stored width
    // must nevertheless be the 321 that the dialog gave back.
    Command(289);
    EXPECT_EQ(Dialogs.MarkedPalette, 1);
    EXPECT_EQ(Dialogs.Palettes.size(), static_cast<size_t>(list->nItems()));
    EXPECT_EQ(View->Colours().GetPalette(), before);
    int cx = 0;
    EXPECT_TRUE(GetWndSetting(WNDCLASS_DIALOGS, 96, "PaletteSel.cx", VarID_int, &cx, false, false));
    EXPECT_EQ(cx, 321);

    // Now the first palette is taken: its name must replace the second in the map's settings, and
    // the view's colours must change with it.
    Dialogs.PaletteAnswer = 0;
    Command(289);
    std::string stored;
    ASSERT_TRUE(Group->Settings().Get("MapViewOptions.Zones.IndexedPalette", VarID_string, &stored));
    EXPECT_EQ(stored, first);
    EXPECT_NE(View->Colours().GetPalette(), before);
    EXPECT_FALSE(ViewReported());
}

TEST_F(ViewCommands, DoubleClickReportsTheHeightFieldPixel)
{
    AddStandardMaps();
    ASSERT_TRUE(Show("HF"));
    Log.Boxes.Clear();
    Mouse(wxEVT_LEFT_DCLICK, At(20, 10));
    ASSERT_EQ(Log.Boxes.Count(), 1u);
    const std::string text = Log.Boxes.Boxes()[0].Text;
    // rfind with position 0 tests only the start of the text, so the gradient's value is left
    // open. The altitude follows from the map's formula: 20 + 4 * 10 = 60.
    EXPECT_EQ(text.rfind("Heightfield pixel (20, 10)\nAltitude = 60.000000m\nGradient = ", 0), 0u) << text;

    // The report as the person sees it.
    // The report laid out as an information box, shown without waiting for a person.
    wxDialog box(Frame, wxID_ANY, "M4TR");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(&box, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)), 0,
             wxALL, 10);
    row->Add(new wxStaticText(&box, wxID_ANY, wxString::FromUTF8(text)), 1, wxALL, 10);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 1, wxEXPAND);
    column->Add(box.CreateButtonSizer(wxOK), 0, wxALL | wxALIGN_RIGHT, 10);
    // The box takes over the sizers, and its controls are its children, so nothing made with new
    // here is deleted by hand.
    box.SetSizerAndFit(column);
    box.Show();
    // Show() does not wait as ShowModal() would; the loop runs for 200 ms so that the box is
    // painted before its picture is taken.
    m4tr::test::RunEventLoopFor(200);
    EXPECT_FALSE(m4tr::test::SaveWindowSnapshot(&box, PictureDir(), "view_pixel_report", true).empty());
    box.Hide();
}
} // namespace
