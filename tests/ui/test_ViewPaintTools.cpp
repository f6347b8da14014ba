// The view's brushes and water tools in the program's own main window:
// the brush radius, the brush commands, strokes with mouse events sent to
// the view and their undo records, the outside brushes' answers, and the
// flood and delete-water tools' commands and clicks.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <wx/app.h>
#include <wx/menu.h>

#include "support/PluginHostServices.h"
#include "../app/FakeFunctionRegistry.h"
#include "ViewDriving.h"
#include "ViewFrameFixture.h"
#include "base/TextUtils.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/thread/CCalcThread.h"
#include "project/model/CMapGroup.h"
#include "project/calllist/HostFnSeams.h"
#include "support/BuildDirs.h"
#include "support/LogEnv.h"
#include "support/gui/RecordingWindows.h"
#include "support/gui/WindowSnapshot.h"
#include "ui/frame/MainMenu.h"
#include "ui/view/M4TRView.h"
#include "ui/view/MouseRules.h"
#include "ui/view/ViewToolWindows.h"
#include "vars/CVar.h"
#include "vars/CWaterBody.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"
#include "PluginTestEnv.h"
#include "app/ServiceTypes.h"
#include "app/UndoWrappers.h"
#include "calc/CalcWrapper.h"
#include "host/CExtManager.h"
#include "host/HostFunctionTable.h"
#include "host/HostShell.h"
#include "project/calllist/HostFn_Common.h"
#include "project/model/ProjectHostShell.h"
#include "support/MessageBoxRecorder.h"

namespace
{
using Pixel = std::pair<int, int>;

// The program's own tool windows as the view reaches them; the 8-bit
// brush paints 200 into the shown byte map over a round footprint.
class FakeToolWindows final : public IViewToolWindows
{
  public:
    // A window counts as open exactly while it is in Shown, so a test can open one by writing to
    // that set instead of going through Show.
    bool IsShown(ViewToolWindow w) override { return Shown.count(w) != 0; }
    // Every request is kept in Hidden, even for a window that was not open, while Shown simply
    // stays as it is when there is nothing to erase.
    void Hide(ViewToolWindow w) override
    {
        Shown.erase(w);
        Hidden.push_back(w);
    }
    bool Show(ViewToolWindow w) override
    {
        Shown.insert(w);
        return true;
    }
    // Each size pushed to a window is appended in order, so an empty list means that no radius was
    // reflected at all.
    void ShowBrushSize(ViewToolWindow w, int radius) override { Sizes.emplace_back(w, radius); }
    // The centre is recorded before Paint runs, so Painted lists each dab the view asked for,
    // whatever the painter answers. With no Paint set, the dab counts as successful and no map
    // changes.
    bool PaintAtPixel(ViewToolWindow w, int x, int y) override
    {
        Painted.emplace_back(x, y);
        return Paint ? Paint(w, x, y) : true;
    }
    // Hands over a copy of Flood, so a test sets the values before the click that reads them.
    bool GetFloodValues(FloodToolValues& v) override
    {
        v = Flood;
        return true;
    }

    std::set<ViewToolWindow> Shown;
    std::vector<ViewToolWindow> Hidden;
    std::vector<std::pair<ViewToolWindow, int>> Sizes;
    std::vector<Pixel> Painted;
    // Stands in for what the dialog does to the map. It is empty unless a test sets it, for
    // example through PaintRoundFootprint.
    std::function<bool(ViewToolWindow, int, int)> Paint;
    FloodToolValues Flood;
};

// The backup plug-in's edit records as the undo wrappers reach them.
struct FakeBackup
{
    // The registered functions hold a pointer to this object, so it must stay where it is, neither
    // copied nor moved, for as long as they can be called.
    explicit FakeBackup(m4tr::test::FakeFunctionRegistry& reg)
    {
        // On is read at each call, so a test can switch the backup off between two strokes.
        reg.Add("M4TRio_Backup.GetAutoBackupFlag", [this](CVar*, CVar* rval) { return rval->SetValue(&On); });
        // Starts a new record. The areas that follow carry no record name and go to the newest
        // one, so the order of the calls decides which record gets a box.
        reg.Add("M4TRio_Backup.EditRecord.Init", [this](CVar* args, CVar* rval) {
            Record r;
            CVarList* list = args->GetList();
            list->GetItemValueA("RecordName", VarID_string, &r.Name);
            list->GetItemValueA("MapNames", VarID_string, &r.Maps);
            list->GetItemValueA("RestoreScript", VarID_string, &r.Script);
            Records.push_back(r);
            const bool ok = true;
            return rval->SetValue(&ok);
        });
        reg.Add("M4TRio_Backup.EditRecord.AddMapArea", [this](CVar* args, CVar* rval) {
            int32_t v[4] = {};
            const char* names[] = {"x1", "y1", "x2", "y2"};
            for (int i = 0; i < 4; ++i)
                args->GetList()->GetItemValueA(names[i], VarID_int, &v[i]);
            // An area that arrives before any Init is dropped but still answered with success,
            // since back() on an empty vector would be undefined.
            if (!Records.empty())
                Records.back().Boxes.push_back(MapRect32{v[0], v[1], v[2], v[3]});
            const bool ok = true;
            return rval->SetValue(&ok);
        });
        // Only counts the call. Together with the number of records it shows whether each one that
        // was opened was also closed.
        reg.Add("M4TRio_Backup.EditRecord.Finalise", [this](CVar*, CVar* rval) {
            ++Finalised;
            const bool ok = true;
            return rval->SetValue(&ok);
        });
    }
    struct Record
    {
        std::string Name, Maps, Script;
        std::vector<MapRect32> Boxes;
    };
    // The backup starts switched on, so strokes are recorded unless a test clears this.
    bool On = true;
    std::vector<Record> Records;
    int Finalised = 0;
};

// The script plug-in's runner: each one-line script calls the registered
// function its first word names, and is kept for the test to read.
struct FakeScripts
{
    // The runner keeps references to both itself and the registry, and looks the function up when
    // the script runs. Functions registered later than this object are therefore found too.
    explicit FakeScripts(m4tr::test::FakeFunctionRegistry& reg)
    {
        reg.Add("QelScript.RunScript2", [this, &reg](CVar* args, CVar* rval) {
            std::string script;
            args->GetList()->GetItemValueA("ScriptStr", VarID_string, &script);
            // The line is kept before the lookup, so a script shows up here even when no function
            // of that name is registered.
            Lines.push_back(script);
            // The text up to the first space is the name: "UI.AttribBrush.Apply 4.000000 5.000000
            // 3.000000" gives "UI.AttribBrush.Apply". Without a space, find returns npos and
            // substr takes the whole line, as for "UI.IndexBrush.HideWnd".
            IQelFunc* fn = reg.GetQelFunc(script.substr(0, script.find(' ')));
            // The function gets no arguments. A test that cares about them reads the script text
            // in Lines. An unknown name makes the script fail.
            return fn && fn->CallFunction(nullptr, rval);
        });
    }
    std::vector<std::string> Lines;
};

// Gives a box as text so that a failed comparison is readable. The x range comes first and then
// the y range, unlike the x1, y1, x2, y2 order of the fields, and both ends belong to the box.
std::string Box(const MapRect32& r)
{
    return FormatStr("%d..%d x %d..%d", r.x1, r.x2, r.y1, r.y2);
}

// Joins the real view and frame of the base fixture with recording tool windows. Input goes in as
// events through Mouse, Wheel, Stroke and Command, and results are read from the maps, the log,
// the fake windows and the view's picture.
class ViewPaintTools : public m4tr::test::ViewFrameFixture
{
  protected:
    void SetUp() override
    {
        // The fake is installed before the base SetUp, so a request for a tool window made during
        // that call already reaches it.
        m4tr::test::TestWindows().Tools = &Tools;
        ViewFrameFixture::SetUp();
        const bool off = false;
        SettingsTree().SetItemValueA("Local.Wthru.Enabled", VarID_bool, &off);
    }
    void TearDown() override
    {
        // The base is torn down first, while the fake can still answer. Only then is the pointer
        // cleared, because Tools dies with this test object and the pointer would be left
        // dangling.
        ViewFrameFixture::TearDown();
        m4tr::test::TestWindows().Tools = nullptr;
    }

    // Fills a flat height field at altitude 120 and, on request, a dry water map of the same 64 x
    // 48 size. With waterReady false the WM map is only created and its pixels are not written. A
    // failed assertion in here leaves just this helper, not the calling test.
    void AddStandardMaps(bool waterReady = true)
    {
        m4tr::test::AddFilledMap("DM", MAPTYPE_DM, 8, 8,
                                 [](int, int, uint8_t* p) { std::fill(p, p + 10, 0); });
        HF = m4tr::test::AddFilledMap("HF", MAPTYPE_HF, 64, 48,
                                      [](int, int, uint8_t* p)
                                      {
                                          // The sample is copied byte by byte because p is a plain
                                          // byte pointer, which need not be aligned for a float.
                                          const float alt = 120.0f;
                                          std::memcpy(p, &alt, sizeof alt);
                                      });
        HF->SetHorizScale(10.0f);
        if (waterReady)
            WM = m4tr::test::AddFilledMap("WM", MAPTYPE_WM, 64, 48,
                                          [](int, int, uint8_t* p)
                                          {
                                              const WMPixel dry{};
                                              std::memcpy(p, &dry, sizeof dry);
                                          });
        else
            ASSERT_TRUE(GetOrCreateMap("WM", &WM));
    }
    // Every pixel starts at 10, so a pixel painted with 200 can be told apart from an untouched
    // one.
    CMapWrap* AddByteMap(const char* name = "Mask")
    {
        return m4tr::test::AddFilledMap(name, MAPTYPE_BYTE, 64, 48, [](int, int, uint8_t* p) { p[0] = 10; });
    }

    // This waits for the view to show the named map, so a picture or click that follows is not
    // made against the previous map.
    bool Shown(const std::string& name) { return m4tr::test::WaitViewShows(*View, *Group, name); }
    // The wait is skipped when ShowMap itself refuses, so a refusal is reported at once.
    bool Show(const std::string& name) { return View->ShowMap(name, true, false) && Shown(name); }

    // The point is worked out from the view's state at the moment of the call, so it should be
    // taken after the map has been shown, not stored across a change of map.
    wxPoint At(int mx, int my) const { return m4tr::test::ViewPointOf(*View, mx, my); }
    void Mouse(wxEventType type, wxPoint p) { m4tr::test::SendViewMouse(*View, type, p); }
    // A rotation equal to the wheel delta of 120 is one notch. ProcessEvent runs the handler
    // before it returns, so the new radius can be checked on the next line.
    void Wheel(int rotation)
    {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetEventObject(View);
        event.SetPosition(At(5, 5));
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        View->GetEventHandler()->ProcessEvent(event);
    }
    // A stroke through map pixels: press at the first, drag over the rest.
    void Stroke(const std::vector<Pixel>& path)
    {
        Mouse(wxEVT_LEFT_DOWN, At(path.front().first, path.front().second));
        for (size_t i = 1; i < path.size(); ++i)
            Mouse(wxEVT_MOTION, At(path[i].first, path[i].second));
        Mouse(wxEVT_LEFT_UP, At(path.back().first, path.back().second));
    }
    // A menu command as the frame gets it, and its update state.
    void Command(int command)
    {
        wxCommandEvent event(wxEVT_MENU, MenuIdFromCommand(command));
        event.SetEventObject(Frame);
        Frame->GetEventHandler()->ProcessEvent(event);
    }
    // Returns enabled first and checked second, as the frame's update handler set them.
    std::pair<bool, bool> UpdateState(int command)
    {
        wxUpdateUIEvent event(MenuIdFromCommand(command));
        event.SetEventObject(Frame);
        Frame->GetEventHandler()->ProcessEvent(event);
        return {event.GetEnabled(), event.GetChecked()};
    }
    // The picture is fetched through the clipboard, so it shows what the view has really drawn
    // rather than what the map holds.
    wxImage ViewPicture()
    {
        EXPECT_TRUE(View->CopyViewToClipboard());
        wxImage picture = m4tr::test::TakeClipboardPicture();
        EXPECT_TRUE(picture.IsOk());
        return picture;
    }
    // The map pixels (coded in red and green as 4x, 4y) that show pure blue
    // now; the brush outline is white.
    static std::set<Pixel> RedrawnPixels(const wxImage& before, const wxImage& after)
    {
        std::set<Pixel> out;
        EXPECT_EQ(before.GetSize(), after.GetSize());
        // A size mismatch is reported above but does not stop the function, so the loops keep to
        // the area both pictures have.
        for (int y = 0; y < std::min(before.GetHeight(), after.GetHeight()); ++y)
            for (int x = 0; x < std::min(before.GetWidth(), after.GetWidth()); ++x)
                if (after.GetRed(x, y) == 0 && after.GetGreen(x, y) == 0 && after.GetBlue(x, y) == 255 &&
                    before.GetBlue(x, y) == 0)
                    out.insert({before.GetRed(x, y) / 4, before.GetGreen(x, y) / 4});
        return out;
    }
    // Looks in the lines of the log view first and then in the log's stored entries. Any line that
    // contains the text will do, so the match need not be the newest one.
    bool Logged(const std::string& text) const
    {
        for (const auto& t : Log.LogView.Texts())
            if (t.find(text) != std::string::npos)
                return true;
        return Log.ReadEntries().find(text) != std::string::npos;
    }
    // A failed read is reported as a test failure and gives 0, which is neither the starting 10
    // nor the painted 200.
    uint8_t ByteAt(CMapWrap& map, int x, int y)
    {
        uint8_t v = 0;
        EXPECT_TRUE(map.GetPixel(x, y, &v));
        return v;
    }
    // Paints 200 over the round footprint of the view's brush radius.
    void PaintRoundFootprint(CMapWrap& map)
    {
        Tools.Paint = [this, &map](ViewToolWindow, int x, int y) {
            const int r = View->GetBrushRadius();
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                {
                    const uint8_t v = 200;
                    // The distance test is strict, so the footprint reaches one pixel less than
                    // the radius along the axes. Radius 2 takes offsets with a squared length
                    // below 4, which is the 3 x 3 square around the centre. The other tests keep a
                    // dab at the map's edge from writing outside it.
                    if (dx * dx + dy * dy < r * r && x + dx >= 0 && y + dy >= 0 && x + dx < map.GetWidth() &&
                        y + dy < map.GetHeight())
                        map.SetPixel(x + dx, y + dy, &v);
                }
            return true;
        };
    }

    m4tr::test::LogEnv Log;
    FakeToolWindows Tools;
    // Both map pointers are null until AddStandardMaps has run. The fixture does not delete the
    // maps they point to.
    CMapWrap* HF = nullptr;
    CMapWrap* WM = nullptr;
};

// The second argument of SetBrushRadiusEx decides whether the tool window is told. A refused
// radius must change neither the view nor the window.
TEST_F(ViewPaintTools, RadiusIsCheckedAndReflectedToTheBrushWindow)
{
    ASSERT_TRUE(View->SetBrushRadius(7));
    EXPECT_FALSE(View->SetBrushRadiusEx(0, true));
    EXPECT_TRUE(Logged("CM4TRView::SetBrushRadiusEx error:\r\n - invalid brush radius (0)"));
    EXPECT_EQ(View->GetBrushRadius(), 7);
    EXPECT_TRUE(View->SetBrushRadiusEx(500, false));
    EXPECT_EQ(View->GetBrushRadius(), 500) << "no upper limit here";
    // Still empty after a refused call with reflection on and an accepted call with it off, so
    // neither of them reached the window.
    EXPECT_TRUE(Tools.Sizes.empty());

    // The wheel and the named function reflect to the current brush's window.
    ASSERT_TRUE(View->SetBrushRadius(10));
    ASSERT_TRUE(View->SetMouseMode(MOUSE_BRUSH_BYTE));
    Wheel(120);
    ASSERT_FALSE(Tools.Sizes.empty());
    EXPECT_EQ(Tools.Sizes.back().first, ViewToolWindow::ByteBrush);
    // Compared with the view's own radius, because this test is about the two agreeing and not
    // about how far one notch goes.
    EXPECT_EQ(Tools.Sizes.back().second, View->GetBrushRadius());
    ASSERT_TRUE(View->SetMouseMode(MOUSE_BRUSH_RGBA));
    // Here the tool is the RGBA brush, so the size must go to that window and no longer to the
    // 8-bit one used just before.
    EXPECT_TRUE(View->GetSeams().SetBrushRadiusEx(4, true));
    EXPECT_EQ(Tools.Sizes.back(), std::make_pair(ViewToolWindow::RGBABrush, 4));
    const size_t before = Tools.Sizes.size();
    EXPECT_TRUE(View->GetSeams().SetBrushRadius(3));
    EXPECT_EQ(Tools.Sizes.size(), before) << "the plain setter leaves the window alone";
}

// Runs each command twice, since the same command opens and closes its tool, and checks mode,
// window and menu state together because all three have to change as one.
TEST_F(ViewPaintTools, BrushCommandsSwitchTheirToolOnAndOff)
{
    AddStandardMaps();
    m4tr::test::AddFilledMap("LM", MAPTYPE_RGB, 64, 48, [](int, int, uint8_t* p) { std::fill(p, p + 3, 0); });
    AddByteMap();
    ASSERT_TRUE(Show("HF"));
    EXPECT_FALSE(UpdateState(287).first) << "the RGB brush needs an RGB map shown";
    // The command is sent although its item is disabled. The mode staying at MOUSE_INFO shows that
    // the handler checks the map itself and does not lean on the menu.
    Command(287);
    EXPECT_EQ(View->GetMouseMode(), MOUSE_INFO);

    ASSERT_TRUE(Show("LM"));
    EXPECT_EQ(UpdateState(287), std::make_pair(true, false));
    Command(287);
    EXPECT_TRUE(Logged("OnToolsPaintRgb (CM4TRView)"));
    EXPECT_EQ(View->GetMouseMode(), MOUSE_BRUSH_RGB);
    EXPECT_TRUE(Tools.IsShown(ViewToolWindow::RGBBrush));
    EXPECT_EQ(UpdateState(287), std::make_pair(true, true));
    Command(287);
    EXPECT_EQ(View->GetMouseMode(), MOUSE_INFO);
    EXPECT_FALSE(Tools.IsShown(ViewToolWindow::RGBBrush));

    // The design-map brush brings the design map into view and uses the
    // program's own dialog while no plug-in provides it.
    Command(32840);
    EXPECT_TRUE(Shown("DM"));
    EXPECT_EQ(View->GetMouseMode(), MOUSE_BRUSH_DM);
    EXPECT_TRUE(Tools.IsShown(ViewToolWindow::DesignBrush));
    Command(32840);
    EXPECT_EQ(View->GetMouseMode(), MOUSE_INFO);
    EXPECT_FALSE(Tools.IsShown(ViewToolWindow::DesignBrush));

    // A press on a map that does not fit closes the dialog and paints nothing.
    ASSERT_TRUE(Show("Mask"));
    Command(284);
    ASSERT_EQ(View->GetMouseMode(), MOUSE_BRUSH_BYTE);
    // Changes the map under an active brush, so that the next press meets a height field where the
    // 8-bit brush needs a byte map.
    ASSERT_TRUE(Show("HF"));
    // Pixel (5, 5) lies well inside the height field, so the press is turned away because of the
    // kind of map and not because it missed.
    Mouse(wxEVT_LEFT_DOWN, At(5, 5));
    Mouse(wxEVT_LEFT_UP, At(5, 5));
    EXPECT_EQ(View->GetMouseMode(), MOUSE_INFO);
    EXPECT_FALSE(Tools.IsShown(ViewToolWindow::ByteBrush));
    EXPECT_TRUE(Tools.Painted.empty());
}

// Without the texture brush plug-in its command says so in words and opens
// nothing.
TEST_F(ViewPaintTools, TextureBrushCommandWithoutItsPluginSaysItIsNotInstalled)
{
    AddStandardMaps();
    // An RGB map named TX is shown first, so that the absent plug-in and not an absent map is what
    // stops the command.
    m4tr::test::AddFilledMap("TX", MAPTYPE_RGB, 64, 48, [](int, int, uint8_t* p) { std::fill(p, p + 3, 0); });
    ASSERT_TRUE(Show("TX"));
    Command(33080);
    const auto boxes = Log.Boxes.Texts();
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "The texture brush is not installed."), boxes.end());
    EXPECT_FALSE(Tools.IsShown(ViewToolWindow::TextureBrush));
}

// The 8-bit brush with the real mouse: exactly the footprints of the pixels
// the stroke reached change, each step once, and the one undo record's
// boxes cover every change.
TEST_F(ViewPaintTools, StrokeChangesTheFootprintsAndRecordsThemForUndo)
{
    AddStandardMaps();
    CMapWrap* mask = AddByteMap();
    ASSERT_TRUE(Show("Mask"));
    m4tr::test::FakeFunctionRegistry reg;
    FakeBackup backup(reg);
    PaintRoundFootprint(*mask);
    // The window is marked open by hand because the mode is set directly here and not through the
    // menu command that would open it.
    Tools.Shown = {ViewToolWindow::ByteBrush};
    ASSERT_TRUE(View->SetMouseMode(MOUSE_BRUSH_BYTE));
    ASSERT_TRUE(View->SetBrushRadius(2));

    // Four points but three different pixels: the second (11, 10) and the release at (12, 10)
    // repeat the last dab and must not paint again.
    Stroke({{10, 10}, {11, 10}, {11, 10}, {12, 10}});
    EXPECT_EQ(Tools.Painted, (std::vector<Pixel>{{10, 10}, {11, 10}, {12, 10}})) << "moves within a pixel paint once";
    ASSERT_EQ(backup.Records.size(), 1u);
    const FakeBackup::Record& rec = backup.Records[0];
    EXPECT_EQ(rec.Name, "BYTE brush stroke");
    EXPECT_EQ(rec.Maps, "Mask");
    EXPECT_EQ(rec.Script, "view.RefreshMap \"Mask\"");
    // One box for each dab, not one around the whole stroke. With radius 2 the first dab at (10,
    // 10) is recorded as 10 - 2 to 10 + 2 in both directions.
    ASSERT_EQ(rec.Boxes.size(), 3u);
    EXPECT_EQ(Box(rec.Boxes[0]), "8..12 x 8..12");
    // Three dabs but one Finalise, as the record is closed once for the whole stroke.
    EXPECT_EQ(backup.Finalised, 1);
    EXPECT_TRUE(mask->GetMapFlag(MAPFLAG_MODIFIED));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
        {
            bool inFootprint = false, inBox = false;
            // Works out the footprint again from the recorded centres with radius 2 squared, 4.
            // The three 3 x 3 squares overlap into x 9..13 and y 9..11, so 15 pixels should hold
            // 200 and all the others 10.
            for (const Pixel& p : Tools.Painted)
                inFootprint |= (x - p.first) * (x - p.first) + (y - p.second) * (y - p.second) < 4;
            for (const MapRect32& b : rec.Boxes)
                inBox |= x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2;
            ASSERT_EQ(ByteAt(*mask, x, y), inFootprint ? 200 : 10) << x << ", " << y;
            if (inFootprint)
            {
                // Only this direction is required. A box may be larger than the change, as 8..12
                // is around a footprint of 9..11, but a changed pixel outside every box could not
                // be restored.
                ASSERT_TRUE(inBox) << "a change the undo would miss: " << x << ", " << y;
            }
        }
    // For a person to look at: the stroke as the view shows it once the
    // map is drawn again (the brush dialog redraws what it paints).
    View->RedrawMap(true);
    ASSERT_TRUE(Shown("Mask"));
    const std::filesystem::path pictures = m4tr::test::BinaryDir() / "view_paint";
    std::filesystem::create_directories(pictures);
    EXPECT_TRUE(ViewPicture().SaveFile((pictures / "byte_stroke.png").string(), wxBITMAP_TYPE_PNG));

    // A radius-5 stroke at the corner records the clamped box.
    ASSERT_TRUE(View->SetBrushRadius(5));
    // The box would run from 2 - 5 = -3 to 2 + 5 = 7. The lower end is cut to 0 at the map's edge
    // and the upper end stays.
    Stroke({{2, 2}});
    ASSERT_EQ(backup.Records.size(), 2u);
    ASSERT_EQ(backup.Records[1].Boxes.size(), 1u);
    EXPECT_EQ(Box(backup.Records[1].Boxes[0]), "0..7 x 0..7");

    // With the backup off there is no record.
    backup.On = false;
    Stroke({{30, 30}});
    EXPECT_EQ(backup.Records.size(), 2u);
    // The pixel is painted all the same: switching the backup off drops the record, not the
    // stroke.
    EXPECT_EQ(ByteAt(*mask, 30, 30), 200);

    // A move far from the last dab paints dabs along the line between, half
    // the radius apart, each recorded before it paints; the release paints
    // up to its own point.
    backup.On = true;
    ASSERT_TRUE(View->SetBrushRadius(4));
    Tools.Painted.clear();
    // With radius 4 the dabs are 2 pixels apart, so the move from x 10 to x 20 adds 12, 14, 16, 18
    // and 20. The release at (21, 42) is about 2.2 pixels from the last dab and adds just its own
    // point, which makes seven dabs with the press.
    Mouse(wxEVT_LEFT_DOWN, At(10, 40));
    Mouse(wxEVT_MOTION, At(20, 40));
    Mouse(wxEVT_LEFT_UP, At(21, 42));
    EXPECT_EQ(Tools.Painted, (std::vector<Pixel>{{10, 40}, {12, 40}, {14, 40}, {16, 40}, {18, 40}, {20, 40}, {21, 42}}));
    // The third record, not the fourth, because the stroke made with the backup off left none.
    ASSERT_EQ(backup.Records.size(), 3u);
    EXPECT_EQ(backup.Records[2].Boxes.size(), 7u);
}

// The backup plug-in itself behind a stroke: its edit record, undone from
// the Edit menu's path, gives back exactly the pixels the stroke changed.
TEST_F(ViewPaintTools, StrokeUndoneThroughTheBackupPluginGetsEveryFormerPixelBack)
{
    const std::vector<std::string> names = {"M4TRio_Native", "QelScript", "M4TRio_Backup",
                                            "M4TRio_ExportArea"};
    // Each plug-in is looked for before any global state is changed, so a skipped test leaves
    // nothing behind to restore.
    for (const std::string& name : names)
        if (const std::string missing = m4tr::test::LoadedPlugins::Missing({name}); !missing.empty())
            GTEST_SKIP() << "the plug-in is not built: " << missing;
    ASSERT_TRUE(m4tr::test::RegisterPluginHostServices());
    const std::filesystem::path root = Log.Env.Root();
    std::filesystem::create_directories(root / "Resources" / "Scripts");
    m4tr::test::MakePrivateTempDir(root);
    const std::string resources = (root / "Resources").string();
    ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &resources));
    ProgramState().TempDir = (root / "temp").string();
    void* pPresets = nullptr;
    // The list is created in the shared settings tree for the plug-ins and is deleted again at the
    // end of the test.
    ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "Presets", &pPresets));
    m4tr::test::MessageBoxRecorder boxes(1);
    m4tr::test::LoadedPlugins plugins;
    ASSERT_TRUE(plugins.Load(root, {"M4TRio_Native", "QelScript", "M4TRio_Backup", "M4TRio_ExportArea"}));
    // The former registry is kept so that it can be put back. While the plug-in manager is
    // installed, the undo wrappers called below reach the loaded plug-ins and not a fake.
    IFunctionRegistry* previous = GetFunctionRegistry();
    SetFunctionRegistry(plugins.Manager());
    // The plug-ins reach the project's map files as in the program.
    CProjectHostShell hostShell;
    InstallHostShell(&hostShell);

    AddStandardMaps();
    // Neighbouring pixels differ, so data restored to the wrong place would show: (0, 0) holds 0,
    // (1, 0) holds 7 and (0, 1) holds 13. All values stay below 120, so painting 200 changes every
    // pixel it touches.
    CMapWrap* mask = m4tr::test::AddFilledMap("Mask", MAPTYPE_BYTE, 64, 48,
                                              [](int x, int y, uint8_t* p)
                                              { p[0] = static_cast<uint8_t>((x * 7 + y * 13) % 120); });
    ASSERT_TRUE(Show("Mask"));
    // Kept row by row, so pixel (x, y) is at y * 64 + x, the index used in both comparisons below.
    std::vector<uint8_t> before;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            before.push_back(ByteAt(*mask, x, y));
    PaintRoundFootprint(*mask);
    Tools.Shown = {ViewToolWindow::ByteBrush};
    ASSERT_TRUE(View->SetMouseMode(MOUSE_BRUSH_BYTE));
    ASSERT_TRUE(View->SetBrushRadius(4));
    // The stroke crosses the map and ends at (62, 46), where the radius reaches past the right and
    // bottom edges. Dabs half a radius apart overlap, so the undo has to give back the first
    // values and not those left by an earlier dab of the same stroke.
    Stroke({{3, 3}, {20, 10}, {40, 30}, {62, 46}});
    EXPECT_EQ(M4TRundo_nRecords(), 1);
    int changed = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            changed += ByteAt(*mask, x, y) != before[static_cast<size_t>(y * 64 + x)];
    // One full dab of radius 4 already covers 45 pixels. The bound only shows that painting took
    // place, so that the comparison after the undo means something.
    EXPECT_GT(changed, 40);
    // If nothing was painted, the log lines are added to the failure output to show why.
    if (changed == 0)
        for (const auto& t : Log.LogView.Texts())
            ADD_FAILURE() << t;
    const std::filesystem::path pictures = m4tr::test::BinaryDir() / "view_paint";
    std::filesystem::create_directories(pictures);
    View->RedrawMap(true);
    ASSERT_TRUE(Shown("Mask"));
    EXPECT_TRUE(
        ViewPicture().SaveFile((pictures / "byte_stroke_before_undo.png").string(), wxBITMAP_TYPE_PNG));

    EXPECT_TRUE(M4TRundo_Undo());
    // The undone record must also leave the list, or the same stroke could be undone a second
    // time.
    EXPECT_EQ(M4TRundo_nRecords(), 0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(ByteAt(*mask, x, y), before[static_cast<size_t>(y * 64 + x)]) << x << ", " << y;
    EXPECT_EQ(boxes.Count(), 0u);
    // For a person to look at: the map as the view shows it after the undo.
    View->RedrawMap(true);
    ASSERT_TRUE(Shown("Mask"));
    EXPECT_TRUE(ViewPicture().SaveFile((pictures / "byte_stroke_undone.png").string(), wxBITMAP_TYPE_PNG));

    // The registry and the host shell are replaced before the plug-ins are shut down, so nothing
    // can be called through them into a module that is being unloaded. The shell is also a local
    // object, which must not stay installed after the test returns.
    SetFunctionRegistry(previous);
    InstallHostShell(nullptr);
    plugins.Manager()->ShutdownDlls();
    plugins.Manager()->ReleaseDlls();
    SettingsTree().DeleteItemA("Presets");
}

// A map whose name cannot stand inside the restore script's quotes gets
// no restore script rather than one that runs what the name holds.
TEST_F(ViewPaintTools, UndoRecordOfAnUnsafeMapNameHasNoRestoreScript)
{
    AddStandardMaps();
    // Put into the script as it stands, this name would close the quotes after Mask and start a
    // second line, giving view.RefreshMap "Mask" followed by file.Delete "x".
    AddByteMap("Mask\"\nfile.Delete \"x");
    ASSERT_TRUE(Show("Mask\"\nfile.Delete \"x"));
    m4tr::test::FakeFunctionRegistry reg;
    FakeBackup backup(reg);
    Tools.Shown = {ViewToolWindow::ByteBrush};
    ASSERT_TRUE(View->SetMouseMode(MOUSE_BRUSH_BYTE));
    Stroke({{10, 10}});
    ASSERT_EQ(backup.Records.size(), 1u);
    EXPECT_EQ(backup.Records[0].Script, "");
    // Only the script is left out. The stroke still paints and still gets its record.
    EXPECT_EQ(Tools.Painted.size(), 1u);
}

// An undo record must name each map the stroke can change, and these two brushes involve more than
// the map on view. The names are joined with a vertical bar, the shown map first.
TEST_F(ViewPaintTools, AttributesAndTextureStrokesRecordTheirCompanionMaps)
{
    AddStandardMaps();
    m4tr::test::AddFilledMap("AM", MAPTYPE_AM, 64, 48, [](int, int, uint8_t* p) { std::fill(p, p + 2, 0); });
    CMapWrap* image = m4tr::test::AddFilledMap("AM-image", MAPTYPE_RGB, 64, 48,
                                               [](int, int, uint8_t* p) { std::fill(p, p + 3, 0); });
    m4tr::test::AddFilledMap("TX", MAPTYPE_RGB, 64, 48, [](int, int, uint8_t* p) { std::fill(p, p + 3, 0); });
    m4tr::test::FakeFunctionRegistry reg;
    FakeBackup backup(reg);
    FakeScripts scripts(reg);
    // The registered functions refer to these two locals, so they have to live until the last
    // stroke of the test.
    const bool yes = true;
    const uint32_t goOn = 1;
    for (const char* f : {"UI.AttribBrush.IsShown", "UI.TextureBrush.IsShown"})
        reg.Add(f, [&](CVar*, CVar* rval) { return rval->SetValue(&yes); });
    for (const char* f : {"UI.AttribBrush.Apply", "UI.TextureBrush.Apply"})
        reg.Add(f, [&](CVar*, CVar* rval) { return rval->SetValue(&goOn); });

    ASSERT_TRUE(Show("AM"));
    ASSERT_TRUE(View->SetMouseMode(MOUSE_BRUSH_AM));
    ASSERT_TRUE(View->SetBrushRadius(3));
    Stroke({{4, 5}});
    ASSERT_EQ(backup.Records.size(), 1u);
    EXPECT_EQ(backup.Records[0].Maps, "AM|AM-image");
    // The plug-in brushes are driven by a script line instead of PaintAtPixel: the pixel's x and
    // y, then the radius, all written as decimal numbers.
    EXPECT_NE(std::find(scripts.Lines.begin(), scripts.Lines.end(), "UI.AttribBrush.Apply 4.000000 5.000000 3.000000"),
              scripts.Lines.end());
    // The flag is set on a map that still exists, so the shorter list that follows comes from the
    // flag alone.
    image->SetMapFlag(MAPFLAG_INVALID, true);
    Stroke({{4, 5}});
    EXPECT_EQ(backup.Records.back().Maps, "AM") << "an invalid AM-image is left out";

    ASSERT_TRUE(Show("TX"));
    ASSERT_TRUE(View->SetMouseMode(MOUSE_BRUSH_TX));
    Stroke({{4, 5}});
    EXPECT_EQ(backup.Records.back().Name, "TX brush stroke");
    EXPECT_EQ(backup.Records.back().Maps, "TX|AM");
}

// The index brush plug-in's Apply answers: 1 goes on without a redraw, 0
// ends the stroke until the next press, 5 redraws the square reaching
// radius - 1, whatever else the plug-in changed.
TEST_F(ViewPaintTools, PluginApplyAnswersDecideTheStrokeAndTheRedraw)
{
    AddStandardMaps();
    // RGBA shows its own colours, whatever palettes there are: each pixel
    // shows its coordinates in red and green.
    CMapWrap* zones = m4tr::test::AddFilledMap("Zones", MAPTYPE_RGBA, 64, 48,
                                               [](int x, int y, uint8_t* p)
                                               {
                                                   // The colour code that RedrawnPixels reads back.
                                                   // Blue stays 0 so that the painted blue stands out.
                                                   p[0] = static_cast<uint8_t>(4 * x);
                                                   p[1] = static_cast<uint8_t>(4 * y);
                                                   p[2] = 0;
                                                   p[3] = 0; // opaque
                                               });
    ASSERT_TRUE(Show("Zones"));
    m4tr::test::FakeFunctionRegistry reg;
    FakeScripts scripts(reg);
    const bool yes = true;
    // The function below reads this variable at each call, so the test changes the plug-in's
    // answer simply by assigning to it.
    uint32_t answer = 1;
    reg.Add("UI.IndexBrush.IsShown", [&](CVar*, CVar* rval) { return rval->SetValue(&yes); });
    // The returned entry counts its calls, which tells how many steps of a stroke reached the
    // plug-in.
    auto& apply = reg.Add("UI.IndexBrush.Apply", [&](CVar*, CVar* rval) {
        // The plug-in paints the 7 x 7 square of radius 3 around (20, 20).
        for (int y = 17; y <= 23; ++y)
            for (int x = 17; x <= 23; ++x)
            {
                const uint8_t v[4] = {0, 0, 255, 0}; // pure blue, which nothing else shows
                zones->SetPixel(x, y, v);
            }
        return rval->SetValue(&answer);
    });
    ASSERT_TRUE(View->SetMouseMode(MOUSE_BRUSH_INDEX));
    ASSERT_TRUE(View->SetBrushRadius(3));
    // Taken before the first stroke, because its colours must still be the pixels' coordinates.
    const wxImage before = ViewPicture();

    Stroke({{20, 20}, {21, 20}});
    EXPECT_EQ(apply.Calls, 2);
    EXPECT_TRUE(RedrawnPixels(before, ViewPicture()).empty()) << "answer 1 leaves the display alone";

    answer = 0;
    Mouse(wxEVT_LEFT_DOWN, At(20, 20));
    // Answer 0 makes the view drop its held-button state during the press itself, so the move and
    // the release that follow find no stroke to continue.
    EXPECT_FALSE(View->IsLeftButtonHeld());
    Mouse(wxEVT_MOTION, At(22, 20));
    Mouse(wxEVT_LEFT_UP, At(22, 20));
    // Two calls from the first stroke and one from this press. The mode stays, so the next press
    // can start a new stroke.
    EXPECT_EQ(apply.Calls, 3) << "no more steps after answer 0";
    EXPECT_EQ(View->GetMouseMode(), MOUSE_BRUSH_INDEX);

    answer = 5;
    Stroke({{20, 20}});
    std::set<Pixel> square;
    // Radius 3 minus 1 reaches 2 pixels from (20, 20), which is 18..22 in both directions: 25
    // pixels of the 49 the plug-in changed.
    for (int y = 18; y <= 22; ++y)
        for (int x = 18; x <= 22; ++x)
            square.insert({x, y});
    EXPECT_EQ(RedrawnPixels(before, ViewPicture()), square);

    // A map without value names closes the index brush window.
    reg.Add("UI.IndexBrush.HideWnd");
    ASSERT_TRUE(Show("HF"));
    EXPECT_NE(std::find(scripts.Lines.begin(), scripts.Lines.end(), "UI.IndexBrush.HideWnd"), scripts.Lines.end());
}

// The click leaves its request as values under Temp.ManualFlood in the group's settings, and the
// test reads them there instead of judging the flooded water.
TEST_F(ViewPaintTools, FloodClickRequestsTheLevelAndAreaOfTheTool)
{
    AddStandardMaps();
    ASSERT_TRUE(Show("HF"));
    // A box that comes up during the flooding is answered at once, so the test cannot hang on it.
    Log.Boxes.SetDefaultAnswer(platform::IDOK);
    Command(32847);
    EXPECT_TRUE(Logged("OnToolsFloodWM (CM4TRView)"));
    ASSERT_TRUE(Shown("WM"));
    EXPECT_EQ(View->GetMouseMode(), MOUSE_FLOOD);
    ASSERT_TRUE(Tools.IsShown(ViewToolWindow::Flood));
    EXPECT_EQ(UpdateState(32847), std::make_pair(true, true));

    // In depth mode the level is the ground plus the value: 120 + 5 = 125. In level mode the value
    // is the level itself, so -2 is accepted there. The case with Overflow set expects an area
    // limit of 100000, the two without it expect -1.
    const struct
    {
        float Value;
        bool LevelMode;
        bool Overflow;
        float Level;
        int MaxArea;
    } cases[] = {{5.0f, false, true, 125.0f, 100000}, {30.0f, true, false, 30.0f, -1}, {-2.0f, true, false, -2.0f, -1}};
    for (const auto& c : cases)
    {
        Tools.Flood = FloodToolValues{c.Value, c.LevelMode, 30, c.Overflow, 10.0f};
        Mouse(wxEVT_LEFT_DOWN, At(12, 9));
        Mouse(wxEVT_LEFT_UP, At(12, 9));
        float level = 0.0f;
        int maxArea = 0, i = 0;
        CVarList& s = Group->Settings().List();
        ASSERT_TRUE(s.GetItemValueA("Temp.ManualFlood.WaterLevel", VarID_float, &level)) << c.Value;
        ASSERT_TRUE(s.GetItemValueA("Temp.ManualFlood.MaxArea", VarID_int, &maxArea));
        ASSERT_TRUE(s.GetItemValueA("Temp.ManualFlood.i", VarID_int, &i));
        EXPECT_FLOAT_EQ(level, c.Level);
        EXPECT_EQ(maxArea, c.MaxArea);
        // The request holds the clicked map pixel: i is the x of (12, 9).
        EXPECT_EQ(i, 12);
        // The calculation has to be idle before the request is deleted and the next click is sent,
        // or the cases could run into each other.
        ASSERT_TRUE(m4tr::test::WaitUntil([&] { return !Group->Calc().IsBusy(); }));
        // Removed after each case so that the next one cannot pass on values left by the last, and
        // so that the refused click below can be told by the item's absence.
        s.DeleteItemA("Temp.ManualFlood");
    }

    // A negative depth is refused before anything is queued.
    Tools.Flood = FloodToolValues{-2.0f, false, 30, false, 10.0f};
    Mouse(wxEVT_LEFT_DOWN, At(12, 9));
    Mouse(wxEVT_LEFT_UP, At(12, 9));
    EXPECT_FALSE(Group->Settings().List().ItemExistsA("Temp.ManualFlood"));
    const auto boxes = Log.Boxes.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().Text, "Sorry, you can't flood with negative water depth");

    // The command again switches the tool off.
    Command(32847);
    EXPECT_FALSE(Tools.IsShown(ViewToolWindow::Flood));
    EXPECT_EQ(View->GetMouseMode(), MOUSE_INFO);
}

// With a WM map that was created but not filled, the flood command falls back to the height field
// and still switches its tool on.
TEST_F(ViewPaintTools, FloodCommandWithoutWaterMapShowsTheHeightField)
{
    AddStandardMaps(false);
    ASSERT_TRUE(Show("DM"));
    Command(32847);
    EXPECT_TRUE(Shown("HF"));
    EXPECT_EQ(View->GetMouseMode(), MOUSE_FLOOD);
    EXPECT_TRUE(Tools.IsShown(ViewToolWindow::Flood));
    // The delete-water tool shares the flood tool's window.
    Command(32929);
    EXPECT_EQ(View->GetMouseMode(), MOUSE_DELETE_WATER);
    EXPECT_TRUE(Tools.IsShown(ViewToolWindow::Flood));
}

// Puts one lake pixel and one water table pixel on a dry map and clicks each kind, then follows
// the lake through cancel, confirm and a click on a body that is no longer listed.
TEST_F(ViewPaintTools, DeleteClickAsksWithTheBodysNameOnlyOnSeaAndLake)
{
    AddStandardMaps();
    CWaterBody* north = nullptr;
    ASSERT_TRUE(Group->WBL_AddWB(&north));
    north->Name = "North";
    north->Type = WATER_LAKE;
    north->xCoord = 20;
    north->yCoord = 20;
    // The count and the coordinates above describe the single lake pixel set below, so the list
    // and the map agree before the first click.
    north->nPixels = 1;
    // The number is copied for the pixels. After the confirmed deletion the body has left the
    // list, and north is not used again.
    const uint16_t id = north->WaterID;
    const WMPixel lake{id, WATER_LAKE, 0, 5.0f};
    // This pixel carries the same body number as the lake, so only its type can be the reason why
    // a click on it asks nothing.
    const WMPixel table{id, 90, 0, 5.0f};
    ASSERT_TRUE(WM->SetPixel(20, 20, &lake));
    ASSERT_TRUE(WM->SetPixel(30, 30, &table));
    ASSERT_TRUE(Show("HF"));
    Command(32929);
    ASSERT_TRUE(Shown("WM"));
    ASSERT_EQ(View->GetMouseMode(), MOUSE_DELETE_WATER);
    EXPECT_EQ(UpdateState(32929), std::make_pair(true, true));

    auto& boxes = Log.Boxes;
    const size_t before = boxes.Count();
    for (Pixel p : {Pixel{30, 30}, Pixel{5, 5}})
    {
        Mouse(wxEVT_LEFT_DOWN, At(p.first, p.second));
        Mouse(wxEVT_LEFT_UP, At(p.first, p.second));
    }
    EXPECT_EQ(boxes.Count(), before) << "water table and dry land are left alone";

    // The answer must be waiting before the press, because the question is put and answered while
    // the click is being handled.
    boxes.QueueAnswer(platform::IDCANCEL);
    Mouse(wxEVT_LEFT_DOWN, At(20, 20));
    Mouse(wxEVT_LEFT_UP, At(20, 20));
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_EQ(boxes.Boxes().back().Text, "Delete water body 'North'?");
    // The body is still listed after Cancel, which is also what the next click needs.
    EXPECT_EQ(Group->WBL_nBodies(), 1);

    boxes.QueueAnswer(platform::IDOK);
    Mouse(wxEVT_LEFT_DOWN, At(20, 20));
    Mouse(wxEVT_LEFT_UP, At(20, 20));
    EXPECT_EQ(Group->WBL_nBodies(), 0);
    WMPixel after{};
    ASSERT_TRUE(WM->GetPixel(20, 20, &after));
    EXPECT_EQ(after.Type, WATER_NONE);

    // A body missing from the list is an error box, the map unchanged.
    ASSERT_TRUE(WM->SetPixel(21, 21, &lake));
    Mouse(wxEVT_LEFT_DOWN, At(21, 21));
    Mouse(wxEVT_LEFT_UP, At(21, 21));
    // Searching backwards from position 0 can only match at the very start, so this checks how the
    // message begins and leaves the rest of its text open.
    EXPECT_EQ(boxes.Boxes().back().Text.rfind("This water body cannot be deleted at pixel 21, 21", 0), 0u);
    ASSERT_TRUE(WM->GetPixel(21, 21, &after));
    EXPECT_EQ(after.Type, WATER_LAKE);
}
} // namespace

// Opening a menu runs the update rules of its items (the toolkit sends the
// frame the menu's opening). In every mouse mode, every menu opens without a
// toolkit assertion (the test fails on one), and the mode's item is the
// one marked in the Tools menu, where its tool window shows: the program's
// own windows here, not those of the plug-ins that are not loaded (the
// attributes, texture and index brushes).
TEST_F(ViewPaintTools, EveryMenuOpensInEveryMouseModeWithTheModesItemMarked)
{
    AddStandardMaps();
    AddByteMap();
    m4tr::test::AddFilledMap("AM", MAPTYPE_AM, 64, 48, [](int, int, uint8_t* p) { std::fill(p, p + 4, 0); });
    m4tr::test::AddFilledMap("LM", MAPTYPE_RGB, 64, 48, [](int, int, uint8_t* p) { std::fill(p, p + 3, 0); });
    m4tr::test::AddFilledMap("TX", MAPTYPE_RGB, 64, 48, [](int, int, uint8_t* p) { std::fill(p, p + 3, 0); });
    m4tr::test::AddFilledMap("Cover", MAPTYPE_RGBA, 64, 48, [](int, int, uint8_t* p) { std::fill(p, p + 4, 0); });
    // One row for each mouse mode tested: the command whose menu item belongs to it, a map shown
    // while the mode is set, and the tool window it needs, if it has one.
    const struct
    {
        int Mode;
        int Command;
        const char* Map;
        std::optional<ViewToolWindow> Tool;
        // False for the attributes, texture and index brushes: their fake window is put into
        // Tools.Shown as well, but that must not mark the item.
        bool Marked; // marked while the mode is set
    } modes[] = {
        {MOUSE_INFO, 32861, "HF", std::nullopt, true},
        {MOUSE_RULER, 32898, "HF", std::nullopt, true},
        {MOUSE_SELECT, 32910, "HF", std::nullopt, true},
        {MOUSE_ZOOM, 32859, "HF", std::nullopt, true},
        {MOUSE_BRUSH_DM, 32840, "DM", ViewToolWindow::DesignBrush, true},
        {MOUSE_BRUSH_AM, 282, "AM", ViewToolWindow::AttribBrush, false},
        {MOUSE_BRUSH_TX, 33080, "TX", ViewToolWindow::TextureBrush, false},
        {MOUSE_BRUSH_BYTE, 284, "Mask", ViewToolWindow::ByteBrush, true},
        {MOUSE_BRUSH_RGB, 287, "LM", ViewToolWindow::RGBBrush, true},
        {MOUSE_BRUSH_RGBA, 301, "Cover", ViewToolWindow::RGBABrush, true},
        {MOUSE_BRUSH_INDEX, 33091, "Mask", ViewToolWindow::IndexBrush, false},
        {MOUSE_FLOOD, 32847, "HF", ViewToolWindow::Flood, true},
        {MOUSE_DELETE_WATER, 32929, "WM", ViewToolWindow::Flood, true},
    };
    wxMenuBar* bar = Frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    for (const auto& m : modes)
    {
        SCOPED_TRACE(m.Command);
        ASSERT_TRUE(Show(m.Map));
        // Windows of the previous mode are closed first, so an item cannot stay marked because of
        // a window left open. The mode's own window is opened before the mode is set.
        Tools.Shown.clear();
        if (m.Tool)
            Tools.Shown.insert(*m.Tool);
        ASSERT_TRUE(View->SetMouseMode(m.Mode));
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        {
            // One opening event for each menu, sent with the real menu object so that the update
            // rules run on its items.
            wxMenuEvent open(wxEVT_MENU_OPEN, 0, bar->GetMenu(i));
            open.SetEventObject(Frame);
            Frame->ProcessWindowEvent(open);
        }
        // Compares every item with every mode, so a mark left from an earlier mode is caught too.
        // Flood and delete-water use the same window, so only the mode can tell their two items
        // apart. In a row with Marked false, none of the listed items may be checked.
        for (const auto& other : modes)
        {
            wxMenuItem* item = bar->FindItem(MenuIdFromCommand(other.Command));
            ASSERT_NE(item, nullptr) << other.Command;
            ASSERT_TRUE(item->IsCheckable()) << other.Command;
            EXPECT_EQ(item->IsChecked(), other.Mode == m.Mode && m.Marked) << other.Command;
        }
    }
}
