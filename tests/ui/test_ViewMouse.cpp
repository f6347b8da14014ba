// The view's pointer tools in the program's own main window: mouse modes
// and their tool windows, status texts, the press-move-release gesture
// (pan, zoom, ruler, selection) through mouse events sent to the view, the
// wheel, the digit keys, the loss of focus and the selection functions.
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <wx/app.h>
#include <wx/statusbr.h>

#include "support/gui/WindowSnapshot.h"
#include "support/gui/RecordingWindows.h"
#include "../app/FakeFunctionRegistry.h"
#include "HostFnTestSupport.h"
#include "ProjectTestEnv.h"
#include "ViewDriving.h"
#include "ViewFrameFixture.h"
#include "app/CM4TRApp.h"
#include "app/SchemesFile.h"
#include "base/ProgramState.h"
#include "base/TextUtils.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapBusyHold.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"
#include "project/calllist/HostFnSeams.h"
#include "project/model/ProjectShell.h"
#include "support/LogEnv.h"
#include "ui/frame/MainFrame.h"
#include "ui/program/ProgramSeams.h"
#include "ui/view/M4TRView.h"
#include "ui/view/MouseRules.h"
#include "ui/view/Palettes.h"
#include "ui/view/ViewToolWindows.h"
#include "vars/SettingsTree.h"

using m4tr::test::ArgList;
using m4tr::test::CallHostFn;
using m4tr::test::Rval;

namespace
{
// Takes the place of the tool windows and keeps their state as plain data. A test puts windows
// into Shown to pretend they are open, and the view's calls to Hide take them out again and leave
// a trace in Hidden.
class RecordingToolWindows final : public IViewToolWindows
{
  public:
    bool IsShown(ViewToolWindow w) override { return Shown.count(w) != 0; }
    void Hide(ViewToolWindow w) override
    {
        // Erasing a window that is not in the set does nothing, but the call is still recorded. A
        // needless Hide therefore shows up in Hidden.
        Shown.erase(w);
        Hidden.push_back(w);
    }
    // The dialogs paint whatever they are asked to.
    bool PaintAtPixel(ViewToolWindow, int, int) override { return true; }
    std::set<ViewToolWindow> Shown;
    // Holds the calls in order and is not emptied between steps, so a test compares the whole list
    // or looks at its last entry.
    std::vector<ViewToolWindow> Hidden;
};

class ViewMouse : public m4tr::test::ViewFrameFixture
{
  protected:
    void SetUp() override
    {
        // The recorder is put in place before the base set-up, so whatever that builds can already
        // ask it about tool windows.
        m4tr::test::TestWindows().Tools = &Tools;
        ViewFrameFixture::SetUp();
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the base is taken down while the recorder can still be
        // reached. The pointer is cleared afterwards because Tools dies with the fixture and must
        // not be left behind for the next test.
        ViewFrameFixture::TearDown();
        m4tr::test::TestWindows().Tools = nullptr;
    }

    // The standard maps every project holds, small and ready.
    void AddStandardMaps()
    {
        // The order DM, HF, WM matters, because the digit keys count the maps in list order. Each
        // callback fills one pixel, here ten zero bytes.
        m4tr::test::AddFilledMap("DM", MAPTYPE_DM, 8, 8,
                                 [](int, int, uint8_t* p) { std::fill(p, p + 10, 0); });
        m4tr::test::AddFilledMap("HF", MAPTYPE_HF, 256, 192,
                                 [](int x, int y, uint8_t* p)
                                 {
                                     // The altitude is the sum of the coordinates, so pixel (20,
                                     // 10) holds 30. It is copied in bytes because p is a plain
                                     // byte pointer.
                                     const float alt = static_cast<float>(x + y);
                                     std::memcpy(p, &alt, sizeof alt);
                                 });
        m4tr::test::AddFilledMap(
            "WM", MAPTYPE_WM, 64, 48,
            [](int x, int, uint8_t* p)
            {
                // Columns 0 to 31 are lake shore and columns 32 to 63 have no water, so a test can
                // choose its water by the side it points at.
                const WMPixel water{1, static_cast<uint8_t>(x < 32 ? WATER_LAKESHORE : WATER_NONE), 0, 1.0f};
                std::memcpy(p, &water, sizeof water);
            });
    }

    bool Shown(const std::string& name) { return m4tr::test::WaitViewShows(*View, *Group, name); }
    // When ShowMap refuses, the && ends the call at once and no time is spent waiting for a map
    // that will not come.
    bool Show(const std::string& name) { return View->ShowMap(name, true, false) && Shown(name); }

    // The window point in the middle of a map pixel of the shown map.
    wxPoint At(int mx, int my) const { return m4tr::test::ViewPointOf(*View, mx, my); }

    void Mouse(wxEventType type, wxPoint p, int wheel = 0)
    {
        m4tr::test::SendViewMouse(*View, type, p, wheel);
    }
    // One whole gesture with a single move between press and release. With both points equal it
    // amounts to a click.
    void Drag(wxPoint from, wxPoint to)
    {
        Mouse(wxEVT_LEFT_DOWN, from);
        Mouse(wxEVT_MOTION, to);
        Mouse(wxEVT_LEFT_UP, to);
    }
    void Key(int code)
    {
        // The event goes straight to the view's handler, so the test does not depend on which
        // window has the keyboard focus. ProcessEvent returns after the handler has run, so the
        // effect can be checked next.
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.SetEventObject(View);
        event.m_keyCode = code;
        View->GetEventHandler()->ProcessEvent(event);
    }
    // The map area as the window shows it, drawn figures included.
    wxImage ViewPicture()
    {
        // EXPECT is used because ASSERT returns without a value and would not compile in a
        // function that returns an image. After a failure the picture may be empty, so callers
        // check it or its size before reading its bytes.
        EXPECT_TRUE(View->CopyViewToClipboard());
        wxImage picture = m4tr::test::TakeClipboardPicture();
        EXPECT_TRUE(picture.IsOk());
        return picture;
    }
    std::string Pane(int field) const { return Frame->GetStatusBar()->GetStatusText(field).utf8_string(); }
    // True when the text is part of any entry in the log view or, failing that, of the entries
    // read back from the log. A message that reached just one of the two is found as well.
    bool Logged(const std::string& text) const
    {
        for (const auto& t : Log.LogView.Texts())
            if (t.find(text) != std::string::npos)
                return true;
        return Log.ReadEntries().find(text) != std::string::npos;
    }

    m4tr::test::LogEnv Log;
    RecordingToolWindows Tools;
};

TEST_F(ViewMouse, ModesKeepOrCloseToolWindowsAndShowTheirText)
{
    ASSERT_TRUE(View->SetMouseMode(MOUSE_BRUSH_RGB));
    EXPECT_EQ(Pane(3), "Drawing mode");
    // One number above and one below the modes. A refused mode must change neither the stored mode
    // nor the status text.
    for (int bad : {13, -1})
    {
        EXPECT_FALSE(View->SetMouseMode(bad));
        EXPECT_EQ(View->GetMouseMode(), MOUSE_BRUSH_RGB);
        EXPECT_EQ(Pane(3), "Drawing mode");
    }
    // Both windows count as open from here on, so the next two mode changes show which of them
    // each mode closes.
    Tools.Shown = {ViewToolWindow::RGBBrush, ViewToolWindow::Flood};
    ASSERT_TRUE(View->SetMouseMode(MOUSE_RULER));
    EXPECT_EQ(Pane(3), "Ruler mode");
    EXPECT_TRUE(Tools.Hidden.empty()) << "modes 0 to 3 leave the tool windows open";
    ASSERT_TRUE(View->SetMouseMode(MOUSE_FLOOD));
    EXPECT_EQ(Pane(3), "Noah mode");
    EXPECT_EQ(Tools.Hidden, std::vector<ViewToolWindow>{ViewToolWindow::RGBBrush}) << "the flood tool stays";
    // The index brush has no use for the flood window, the one still open after the step before,
    // so its closing is the last entry.
    ASSERT_TRUE(View->SetMouseMode(MOUSE_BRUSH_INDEX));
    EXPECT_EQ(Pane(3), "");
    EXPECT_EQ(Tools.Hidden.back(), ViewToolWindow::Flood);

    // The toolbar commands toggle their modes.
    View->OnToolbarMouseRuler();
    EXPECT_EQ(View->GetMouseMode(), MOUSE_RULER);
    // The second press does not go back to the index brush that was active before the ruler. It
    // ends in MOUSE_INFO.
    View->OnToolbarMouseRuler();
    EXPECT_EQ(View->GetMouseMode(), MOUSE_INFO);
    View->OnToolbarSelectArea();
    EXPECT_EQ(View->GetMouseMode(), MOUSE_SELECT);
    EXPECT_TRUE(Logged("OnToolbarSelectArea (CM4TRView)"));
}

TEST_F(ViewMouse, NamedFunctionsReachTheView)
{
    AddStandardMaps();
    ASSERT_TRUE(Show("HF"));
    // The same result variable serves all calls in this test. It holds true after the first one,
    // so the false below must have been written by the refused call.
    Rval<bool> ok(VarID_bool, false);
    ArgList mode;
    mode.Int(MOUSE_SELECT, "MouseMode");
    EXPECT_TRUE(CallHostFn("view.SetMouseMode", ok.Get(), mode.Get()));
    EXPECT_TRUE(ok.Value());
    EXPECT_EQ(View->GetMouseMode(), MOUSE_SELECT);
    ArgList bad;
    bad.Int(13, "MouseMode");
    CallHostFn("view.SetMouseMode", ok.Get(), bad.Get());
    EXPECT_FALSE(ok.Value());
    EXPECT_EQ(View->GetMouseMode(), MOUSE_SELECT);

    // Reversed corners are stored ordered and handed out for the shown map.
    ASSERT_TRUE(View->SetSelArea2("HF", 30, 20, 10, 5));
    CVar name(VarID_string);
    CVar rect(VarID_rect32);
    ArgList handles;
    // The function gets handles to the test's own two variables and writes the map name and the
    // rectangle into them, beside its bool result.
    handles.Handle(&name).Handle(&rect);
    EXPECT_TRUE(CallHostFn("view.GetSelectedArea", ok.Get(), handles.Get()));
    EXPECT_TRUE(ok.Value());
    std::string got;
    ASSERT_TRUE(name.GetValue(&got));
    EXPECT_EQ(got, "HF");
    rect32 area{};
    ASSERT_TRUE(rect.GetValue(&area));
    // The corners went in as (30, 20) and (10, 5). They come out with x1 = 10 below x2 = 30 and y1
    // = 5 below y2 = 20. The list compares in the order x1, x2, y1, y2.
    EXPECT_EQ((std::vector<int>{area.x1, area.x2, area.y1, area.y2}), (std::vector<int>{10, 30, 5, 20}));

    // An unknown map is reported and the selection stays.
    EXPECT_FALSE(View->SetSelArea2("Nowhere", 1, 1, 2, 2));
    EXPECT_TRUE(Logged("CM4TRView::SetSelArea2 error:\r\n - unknown map name"));
    std::string selMap;
    ASSERT_TRUE(View->GetSelAreaMapName(selMap));
    EXPECT_EQ(selMap, "HF");
    // The failed call passed 2 for this corner, so 30 proves that nothing of it was stored.
    EXPECT_EQ(View->GetSelArea().x2, 30);
    EXPECT_TRUE(View->ClearSelArea());
    EXPECT_FALSE(View->GetSelAreaMapName(selMap));
    // After clearing, x1 is -1 and no map name is handed out. Code that reads the rectangle must
    // allow for this value.
    EXPECT_EQ(View->GetSelArea().x1, -1);
}

// A script thread may set the mode and the selection: the values hold at
// once and the window catches up on its own thread.
TEST_F(ViewMouse, ModeAndSelectionFromAnotherThread)
{
    AddStandardMaps();
    ASSERT_TRUE(Show("HF"));
    bool modeSet = false, selSet = false;
    // The calls go through the seams, as a script's would. The results are written by the thread
    // and read after join, so they need no lock.
    std::thread script([&] {
        modeSet = View->GetSeams().SetMouseMode(MOUSE_RULER);
        selSet = View->GetSeams().SetSelArea2("HF", 1, 2, 3, 4);
    });
    // The window's thread stands still in join and handles no events. Both calls must therefore
    // return without waiting for the window, or the test would hang here.
    script.join();
    EXPECT_TRUE(modeSet);
    EXPECT_TRUE(selSet);
    // Checked before Settle on purpose: the new values must be readable before the window has
    // handled anything.
    EXPECT_EQ(View->GetMouseMode(), MOUSE_RULER);
    EXPECT_EQ(View->GetSelArea().x2, 3);
    // The status text belongs to the window, so it is checked only after the window's thread has
    // had its turn.
    Settle();
    EXPECT_EQ(Pane(3), "Ruler mode");
}

TEST_F(ViewMouse, StatusTextsFollowThePointer)
{
    AddStandardMaps();
    m4tr::test::AddFilledMap("Mask", MAPTYPE_BYTE, 64, 48, [](int, int, uint8_t* p) { p[0] = 128; });
    ASSERT_TRUE(Show("Mask"));
    Mouse(wxEVT_MOTION, At(5, 7));
    EXPECT_EQ(Pane(1), "X:5 Y:7");
    // 128 of 255 is 50.196 percent, shown with one decimal as 50.2.
    EXPECT_EQ(Pane(2), "Value = 128 (50.2%)");
    ASSERT_TRUE(Show("WM"));
    // Column 3 lies in the left half of the water map, which AddStandardMaps fills with lake
    // shore.
    Mouse(wxEVT_MOTION, At(3, 3));
    EXPECT_EQ(Pane(2), "Lake");
    // The last column of the client area lies beside the map. The coordinates must be emptied
    // there, not left at the last pixel pointed at.
    Mouse(wxEVT_MOTION, wxPoint(View->GetClientSize().GetWidth() - 1, 0));
    EXPECT_EQ(Pane(1), "") << "off the map";
}

TEST_F(ViewMouse, RulerMeasuresTheDragAndReportsOnRelease)
{
    AddStandardMaps();
    CMapWrap* hf = nullptr;
    ASSERT_TRUE(GetMap("HF", &hf));
    // These heights replace the fill values 20 and 27 at the two ends, so the report can show 100
    // and 103 only if it reads the map's pixels.
    const float h0 = 100.0f, h1 = 103.0f;
    ASSERT_TRUE(hf->SetPixel(10, 10, &h0));
    ASSERT_TRUE(hf->SetPixel(13, 14, &h1));
    ASSERT_TRUE(Show("HF"));
    ASSERT_TRUE(View->SetMouseMode(MOUSE_RULER));
    Mouse(wxEVT_LEFT_DOWN, At(10, 10));
    Mouse(wxEVT_MOTION, At(13, 14));
    EXPECT_EQ(Pane(1), "10, 10 to 13, 14");
    // The drag covers 3 columns and 4 rows, which makes 5 pixels by Pythagoras. Counting both end
    // pixels would give 4 and 5, about 6.4.
    const double scale = hf->GetHorizScale();
    EXPECT_EQ(Pane(2), RulerDragText(10, 10, 13, 14, scale));
    EXPECT_EQ(Pane(2), FormatStr("Distance = %.0fm", 5.0 * scale)) << "the true differences, not one more";
    Mouse(wxEVT_LEFT_UP, At(13, 14));
    // The release has to give up both the button state and the mouse capture, or later moves would
    // still count as part of the drag.
    EXPECT_FALSE(View->IsLeftButtonHeld());
    EXPECT_FALSE(View->HasCapture());
    // The report appears once, on release. A box opened during the move would raise this count.
    ASSERT_EQ(Log.Boxes.Count(), 1u);
    EXPECT_EQ(Log.Boxes.Boxes()[0].Text, RulerReport(10, 10, 13, 14, scale, true, 100.0, 103.0));
}

TEST_F(ViewMouse, DragsPanZoomAndSelect)
{
    AddStandardMaps();
    ASSERT_TRUE(Show("HF"));
    // A reference and not a copy, so each check below reads the geometry as the view has it at
    // that moment.
    CViewGeometry& g = View->Buffer().Geom;

    // A click in zoom mode zooms in by two about the pixel.
    // Choosing the zoom mode at base zoom makes the whole map the view to go back to.
    g.SavedViewRect = MapRect32{1, 2, 3, 4};
    // Both saved values are wrong on purpose. The checks after the toolbar command can pass only
    // if the command writes them itself.
    g.SavedBaseZoom = false;
    View->OnToolbarZoom();
    ASSERT_EQ(View->GetMouseMode(), MOUSE_ZOOM);
    // The bounds are inclusive: 256 by 192 pixels end at 255 and 191.
    EXPECT_EQ(g.SavedViewRect, (MapRect32{0, 0, 255, 191}));
    EXPECT_TRUE(g.SavedBaseZoom);
    const float whole = g.Zoom;
    // Press, move and release at one point count as a click. The limit of 1.5 below leaves room
    // for rounding around the factor of two.
    Drag(At(32, 24), At(32, 24));
    ASSERT_TRUE(Shown("HF"));
    EXPECT_GT(g.Zoom, whole * 1.5f);
    EXPECT_FALSE(g.BaseZoomFlag);
    EXPECT_TRUE(g.SavedBaseZoom) << "the whole map is the view to go back to";

    // A pan in mode 0 moves the view and stops at the border.
    ASSERT_TRUE(View->SetMouseMode(MOUSE_INFO));
    // 4000 pixels to the right is far more than the map can move, so the view has to stop at
    // column 0.
    Drag(wxPoint(100, 100), wxPoint(100 + 4000, 100));
    ASSERT_TRUE(Shown("HF"));
    // The smaller of the two is taken so that the check does not depend on which corner is stored
    // first.
    EXPECT_EQ(std::min(g.VisRect.x1, g.VisRect.x2), 0);
    EXPECT_EQ(g.SavedViewRect, g.ViewRect) << "the panned view is saved";
    View->RestoreViewRect();
    View->RestoreViewRect();
    EXPECT_TRUE(g.BaseZoomFlag) << "the second restore shows the whole map";
    // The next drag takes its points from the geometry, so the whole map has to be drawn again
    // before they are worked out.
    View->RedrawMap(false);
    ASSERT_TRUE(Shown("HF"));

    // A selection drag from left of the map clamps to column 0.
    ASSERT_TRUE(View->SetMouseMode(MOUSE_SELECT));
    const wxPoint a = At(20, 10);
    // The press is five pixels left of the map, but not outside the window. If the map starts at
    // the window's edge, the press lands on column 0 and the expected result is the same.
    Mouse(wxEVT_LEFT_DOWN, wxPoint(std::max(g.MapScrRect.left - 5, 0), a.y));
    Mouse(wxEVT_MOTION, At(20, 10));
    Mouse(wxEVT_LEFT_UP, At(20, 10));
    EXPECT_FALSE(View->HasCapture());
    const rect32 sel = View->GetSelArea();
    std::string selMap;
    ASSERT_TRUE(View->GetSelAreaMapName(selMap));
    EXPECT_EQ(selMap, "HF");
    EXPECT_EQ(sel.x1, 0);
    EXPECT_EQ(sel.x2, 20);
    // Press and release lie on the same row, so the selection is one row high with equal bounds.
    EXPECT_EQ(sel.y1, 10);
    EXPECT_EQ(sel.y2, 10);
}

// Each drag mode shows its figure while the button is held and takes it
// away when the drag is cancelled; the picture is then as it was.
TEST_F(ViewMouse, DragFiguresComeAndGoWithTheDrag)
{
    AddStandardMaps();
    ASSERT_TRUE(Show("HF"));
    // The scale bar is turned off and the map redrawn before the first picture, so the pictures do
    // not contain it.
    View->ShowScalebar = false;
    View->RedrawMap(false);
    ASSERT_TRUE(Shown("HF"));
    for (int mode : {MOUSE_ZOOM, MOUSE_RULER, MOUSE_SELECT})
    {
        ASSERT_TRUE(View->SetMouseMode(mode));
        // Taken after the mode is set, so a change made by the mode itself is not mistaken for the
        // drag's figure.
        const wxImage before = ViewPicture();
        ASSERT_TRUE(before.IsOk());
        Mouse(wxEVT_LEFT_DOWN, At(40, 40));
        Mouse(wxEVT_MOTION, At(120, 100));
        const wxImage during = ViewPicture();
        // The sizes must agree before the bytes are compared, or memcmp could read past the end of
        // the smaller picture. The length is three bytes, red, green and blue, for each pixel.
        ASSERT_EQ(during.GetSize(), before.GetSize());
        EXPECT_NE(std::memcmp(during.GetData(), before.GetData(), 3u * before.GetWidth() * before.GetHeight()), 0)
            << "mode " << mode << " shows its figure";
        // The drag ends by loss of focus and no button release is sent, so this is the cancelled
        // path and not the finished one.
        wxFocusEvent lost(wxEVT_KILL_FOCUS, View->GetId());
        lost.SetEventObject(View);
        View->GetEventHandler()->ProcessEvent(lost);
        EXPECT_FALSE(View->IsLeftButtonHeld());
        const wxImage after = ViewPicture();
        ASSERT_EQ(after.GetSize(), before.GetSize());
        EXPECT_EQ(std::memcmp(after.GetData(), before.GetData(), 3u * before.GetWidth() * before.GetHeight()), 0)
            << "mode " << mode << " leaves nothing behind";
    }
}

TEST_F(ViewMouse, WheelStepsTheBrushOrZooms)
{
    AddStandardMaps();
    ASSERT_TRUE(Show("HF"));
    ASSERT_TRUE(View->SetMouseMode(MOUSE_BRUSH_BYTE));
    // Turning forward shrinks the brush: 10 becomes 9, and 1 stays at 1, the lower bound. Turning
    // back takes 195 to 200, five at once.
    const struct
    {
        int Radius, Wheel, Expected;
    } cases[] = {{10, 120, 9}, {1, 120, 1}, {195, -120, 200}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(View->SetBrushRadius(c.Radius));
        Mouse(wxEVT_MOUSEWHEEL, At(5, 5), c.Wheel);
        EXPECT_EQ(View->GetBrushRadius(), c.Expected) << c.Radius;
    }
    EXPECT_TRUE(View->Buffer().Geom.BaseZoomFlag) << "the brush wheel does not zoom";
    // The same turn of the wheel at the same point now zooms, so the mode alone makes the
    // difference.
    ASSERT_TRUE(View->SetMouseMode(MOUSE_INFO));
    Mouse(wxEVT_MOUSEWHEEL, At(5, 5), 120);
    EXPECT_FALSE(View->Buffer().Geom.BaseZoomFlag);
}

TEST_F(ViewMouse, DigitKeysShowTheReadyMaps)
{
    AddStandardMaps();
    // Added after the three standard maps, so it becomes the fourth in the list. Its pixels take
    // two bytes.
    m4tr::test::AddFilledMap("AM", MAPTYPE_AM, 8, 8, [](int, int, uint8_t* p) { p[0] = p[1] = 0; });
    CVarList* maps = nullptr;
    ASSERT_TRUE(GetMapList(&maps));
    std::vector<std::string> names;
    for (int i = 0; i < maps->nItems(); ++i)
    {
        std::string name;
        maps->GetItemNameI(i, name);
        names.push_back(name);
    }
    // The digits below rest on this order, so the test stops here if the list is different.
    ASSERT_EQ(names, (std::vector<std::string>{"DM", "HF", "WM", "AM"}));
    CMapWrap* hf = nullptr;
    ASSERT_TRUE(GetMap("HF", &hf));
    ASSERT_TRUE(Show("WM"));
    {
        // While HF is held it does not count as ready, so the digits number DM, WM and AM, and 3
        // means AM. The hold ends with this block.
        CMapBusyHold busy;
        ASSERT_TRUE(busy.Take(*hf));
        Key('3');
        ASSERT_TRUE(Shown("AM"));
        // No map belongs to 0 here, so the key must leave AM on show.
        Key('0');
        EXPECT_TRUE(Shown("AM"));
        EXPECT_EQ(View->GetShownMapName(), "AM");
    }
    // With HF ready again the numbering is back to the full list. Had HF still been left out, 2
    // would have meant WM.
    Key('2');
    EXPECT_TRUE(Shown("HF"));
}

TEST_F(ViewMouse, LosingFocusMidStrokeEndsIt)
{
    AddStandardMaps();
    m4tr::test::AddFilledMap("Mask", MAPTYPE_BYTE, 64, 48, [](int, int, uint8_t* p) { p[0] = 1; });
    ASSERT_TRUE(Show("Mask"));
    // Without the backup plug-in a stroke ends quietly.
    Tools.Shown = {ViewToolWindow::ByteBrush};
    // The first stroke runs before any backup function is registered. It must not write about the
    // missing functions to the log.
    ASSERT_TRUE(View->SetMouseMode(MOUSE_BRUSH_BYTE));
    Mouse(wxEVT_LEFT_DOWN, At(5, 5));
    Mouse(wxEVT_LEFT_UP, At(5, 5));
    EXPECT_FALSE(Logged("M4TRundo_"));
    // No tool window counts as open any more, which the press further down needs for its fallback.
    Tools.Shown.clear();

    // From here on the backup functions can be found by name, so strokes are recorded. The fakes
    // refer to autoBackup and done, which therefore have to live for as long as the view may call
    // them.
    m4tr::test::FakeFunctionRegistry reg;
    bool autoBackup = true;
    reg.Add("M4TRio_Backup.GetAutoBackupFlag", [&](CVar*, CVar* rval) { return rval->SetValue(&autoBackup); });
    // Kept by reference to read its call count later. A copy would stay at the count it was made
    // with.
    auto& finalise = reg.Add("M4TRio_Backup.EditRecord.Finalise");
    const bool done = true;
    for (const char* step : {"M4TRio_Backup.EditRecord.Init", "M4TRio_Backup.EditRecord.AddMapArea"})
        reg.Add(step, [&](CVar*, CVar* rval) { return rval->SetValue(&done); });

    // Without its tool window the brush press falls back to the default mode.
    ASSERT_TRUE(View->SetMouseMode(MOUSE_BRUSH_BYTE));
    Mouse(wxEVT_LEFT_DOWN, At(5, 5));
    // The fallback happens within the press, and no stroke is left running: the button does not
    // count as held.
    EXPECT_EQ(View->GetMouseMode(), MOUSE_INFO);
    EXPECT_FALSE(View->IsLeftButtonHeld());

    Tools.Shown = {ViewToolWindow::ByteBrush};
    ASSERT_TRUE(View->SetMouseMode(MOUSE_BRUSH_BYTE));
    // Only the press is sent. The stroke is still open when the focus goes, and that is the case
    // under test.
    Mouse(wxEVT_LEFT_DOWN, At(5, 5));
    ASSERT_TRUE(View->IsLeftButtonHeld());
    EXPECT_TRUE(View->HasCapture());
    wxFocusEvent lost(wxEVT_KILL_FOCUS, View->GetId());
    lost.SetEventObject(View);
    View->GetEventHandler()->ProcessEvent(lost);
    EXPECT_TRUE(Logged("CM4TRView::OnKillFocus - warning:\r\n - cancelling click & drag mode"));
    // The backup record is closed once for the cancelled stroke. Zero calls would leave it open,
    // and two would end it twice.
    EXPECT_EQ(finalise.Calls, 1);
    EXPECT_FALSE(View->IsLeftButtonHeld());
    EXPECT_FALSE(View->HasCapture());
    EXPECT_EQ(View->GetMouseMode(), MOUSE_BRUSH_BYTE) << "the mode stays";
}
} // namespace
