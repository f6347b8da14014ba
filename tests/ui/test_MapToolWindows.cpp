// The program's own map tool windows in the main window, driven as a user
// drives them: the brush windows opened by their commands and painting
// with mouse strokes sent to the view, their fields typed into, the
// design-map brush's layers, shape and "Apply to all", the design-map pixel
// editor, and the flood tool flooding a basin by a click. Every window is
// also saved as a picture under the build folder.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "../app/FakeFunctionRegistry.h"
#include "ViewDriving.h"
#include "ViewFrameFixture.h"
#include "app/CClimate.h"
#include "app/CM4TRApp.h"
#include "app/ResourceLists.h"
#include "calc/steps/StepRegistration.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/DMPixel.h"
#include "maps/MapDefs.h"
#include "maps/MapsShell.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "project/thread/CCalcThread.h"
#include "project/model/CMapGroup.h"
#include "project/model/ProjectMapsShell.h"
#include "support/BuildDirs.h"
#include "support/LogEnv.h"
#include "support/gui/RecordingWindows.h"
#include "support/gui/WindowSnapshot.h"
#include "ui/frame/MainMenu.h"
#include "ui/resources/tools/CEditPixel_DM_dlg.h"
#include "ui/resources/tools/CFloodTools_dlg.h"
#include "ui/resources/tools/CPaintTools_DM_dlg.h"
#include "ui/resources/tools/CPaintTools_dlg.h"
#include "ui/resources/tools/MapToolWindows.h"
#include "ui/view/M4TRView.h"
#include "ui/view/MouseRules.h"
#include "ui/view/ViewOverlays.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "platform/gui/ModalWindows.h"
#include "platform/gui/WxMessageBox.h"

#include <dlfcn.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include "ProgramDriver.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>

using platform::gui::GetDlgItem;
using platform::gui::GetDlgItemAs;
using m4tr::test::Choose;
using m4tr::test::Click;
using m4tr::test::Type;

namespace
{
using MTPixel = std::pair<int, int>;

enum : int
{
    MT_CMD_DM_BRUSH = 32840,
    MT_CMD_BYTE_BRUSH = 284,
    MT_CMD_RGBA_BRUSH = 301,
    MT_CMD_RGB_BRUSH = 287,
    MT_CMD_FLOOD = 32847,
};

// The backup plug-in's records as the undo wrappers reach them.
struct MTBackup
{
    explicit MTBackup(m4tr::test::FakeFunctionRegistry& reg)
    {
        const auto yes = [](CVar* rval)
        {
            const bool ok = true;
            return rval->SetValue(&ok);
        };
        reg.Add("M4TRio_Backup.GetAutoBackupFlag", [yes](CVar*, CVar* rval) { return yes(rval); });
        reg.Add("M4TRio_Backup.EditRecord.Init",
                [this, yes](CVar* args, CVar* rval)
                {
                    std::string name;
                    args->GetList()->GetItemValueA("RecordName", VarID_string, &name);
                    EditRecords.push_back(name);
                    return yes(rval);
                });
        reg.Add("M4TRio_Backup.EditRecord.AddMapArea", [yes](CVar*, CVar* rval) { return yes(rval); });
        reg.Add("M4TRio_Backup.EditRecord.Finalise", [yes](CVar*, CVar* rval) { return yes(rval); });
        reg.Add("M4TRio_Backup.BackupMapList2",
                [this, yes](CVar* args, CVar* rval)
                {
                    std::string name, script;
                    args->GetList()->GetItemValueA("RecordName", VarID_string, &name);
                    args->GetList()->GetItemValueA("RestoreScript", VarID_string, &script);
                    WholeRecords.emplace_back(name, script);
                    return yes(rval);
                });
    }
    std::vector<std::string> EditRecords;
    std::vector<std::pair<std::string, std::string>> WholeRecords;
};

class MapToolWindowsTest : public m4tr::test::ViewFrameFixture
{
  protected:
    void SetUp() override
    {
        m4tr::test::TestWindows().Tools = nullptr; // the program's own windows
        ViewFrameFixture::SetUp();
        void* data = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "Climates", &data));
        theApp().ClimateList = static_cast<CVarList*>(data);
        const bool off = false;
        SettingsTree().SetItemValueA("Local.Wthru.Enabled", VarID_bool, &off);
    }
    void TearDown() override
    {
        SettingsTree().DeleteItemA("Overlays");
        ViewFrameFixture::TearDown();
        // The maps went with the project, before their shell and formats.
        InstallMapsShell(nullptr);
        theApp().ClimateList = nullptr;
        for (const char* item : {"Climates", "Formats"})
            SettingsTree().DeleteItemA(item);
    }
    void AddAppClimate(const std::string& name)
    {
        CClimate* climate = nullptr;
        ASSERT_TRUE(AddClimate(&climate));
        climate->Name = name;
    }

    template <class Fill>
    CMapWrap* AddMap(const char* name, int type, int w, int h, Fill fill, bool wrap = false,
                     float scale = 10.0f)
    {
        return m4tr::test::AddFilledMap(name, type, w, h, fill, scale, wrap);
    }
    // The view ends a stroke only in a project with these three maps.
    void AddBaseMaps(bool withDesignMap = true)
    {
        if (withDesignMap)
            AddDesignMap(DMPixel{});
        AddMap("HF", MAPTYPE_HF, 16, 12,
               [](int, int, uint8_t* p)
               {
                   const float alt = 50.0f;
                   std::memcpy(p, &alt, sizeof alt);
               });
        AddMap("WM", MAPTYPE_WM, 16, 12,
               [](int, int, uint8_t* p)
               {
                   const WMPixel dry{};
                   std::memcpy(p, &dry, sizeof dry);
               });
    }
    CMapWrap* AddByteMap(const char* name, bool wrap = false)
    {
        return AddMap(
            name, MAPTYPE_BYTE, 32, 24, [](int, int, uint8_t* p) { p[0] = 10; }, wrap);
    }
    CMapWrap* AddDesignMap(const DMPixel& fill)
    {
        return AddMap("DM", MAPTYPE_DM, 16, 12,
                      [&](int, int, uint8_t* p) { std::memcpy(p, &fill, sizeof fill); });
    }
    bool Shown(const std::string& name) { return m4tr::test::WaitViewShows(*View, *Group, name); }
    bool Show(const std::string& name) { return View->ShowMap(name, true, false) && Shown(name); }
    wxPoint At(int mx, int my) const { return m4tr::test::ViewPointOf(*View, mx, my); }
    void Mouse(wxEventType type, wxPoint p) { m4tr::test::SendViewMouse(*View, type, p); }
    void Stroke(const std::vector<MTPixel>& path)
    {
        Mouse(wxEVT_LEFT_DOWN, At(path.front().first, path.front().second));
        for (size_t i = 1; i < path.size(); ++i)
            Mouse(wxEVT_MOTION, At(path[i].first, path[i].second));
        Mouse(wxEVT_LEFT_UP, At(path.back().first, path.back().second));
    }
    void Command(int command)
    {
        wxCommandEvent event(wxEVT_MENU, MenuIdFromCommand(command));
        event.SetEventObject(Frame);
        Frame->GetEventHandler()->ProcessEvent(event);
    }
    static bool Red(wxWindow* dlg, int id)
    {
        auto* edit = GetDlgItemAs<wxTextCtrl>(dlg, id);
        return edit && edit->GetBackgroundColour() == kToolInvalidColour;
    }
    static void Slide(wxWindow* dlg, int id, int value)
    {
        auto* slider = dynamic_cast<wxSlider*>(dlg->FindWindow(id));
        ASSERT_NE(slider, nullptr) << id;
        slider->SetValue(value);
        wxScrollEvent event(wxEVT_SCROLL_THUMBRELEASE, id, value, wxHORIZONTAL);
        event.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(event);
    }
    static void Press(wxWindow* dlg, int id)
    {
        wxWindow* button = GetDlgItem(dlg, id);
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    // The pixels of a byte map that no longer hold 10.
    static std::set<MTPixel> Changed(CMapWrap& map)
    {
        std::set<MTPixel> out;
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                uint8_t v = 0;
                EXPECT_TRUE(map.GetPixel(x, y, &v));
                if (v != 10)
                    out.insert({x, y});
            }
        return out;
    }
    static std::set<MTPixel> Round(const std::vector<MTPixel>& centres, int r, int w, int h, bool wrap)
    {
        std::set<MTPixel> out;
        for (const MTPixel& c : centres)
            for (int dy = -(r - 1); dy <= r - 1; ++dy)
                for (int dx = -(r - 1); dx <= r - 1; ++dx)
                {
                    int x = c.first + dx, y = c.second + dy;
                    if (dx * dx + dy * dy > (r - 1) * (r - 1))
                        continue;
                    if (wrap)
                    {
                        x = (x + w) % w;
                        y = (y + h) % h;
                    }
                    if (x >= 0 && y >= 0 && x < w && y < h)
                        out.insert({x, y});
                }
        return out;
    }
    // Whether the outline reached the point (its pen may be smoothed over
    // the neighbouring pixels).
    static bool Lit(const wxImage& img, wxPoint p)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const int x = p.x + dx, y = p.y + dy;
                if (x >= 0 && y >= 0 && x < img.GetWidth() && y < img.GetHeight() && img.GetRed(x, y) > 100)
                    return true;
            }
        return false;
    }
    void Snapshot(wxWindow* wnd, const std::string& name)
    {
        const std::string path =
            m4tr::test::SaveWindowSnapshot(wnd, m4tr::test::BinaryDir() / "dialog-images", name, true);
        EXPECT_FALSE(path.empty()) << name;
    }
    DMPixel PixelAt(CMapWrap& map, int x, int y)
    {
        DMPixel p;
        EXPECT_TRUE(map.GetPixel(x, y, &p));
        return p;
    }

    m4tr::test::LogEnv Log;
    CProjectMapsShell m_MapsShell;
};

// What the X server knows of the program's top-level windows: their X
// windows (through the toolkit's own GDK, looked up at run time), the hints a
// window manager stacks them by, and the stacking order itself.
class MTServer
{
  public:
    MTServer()
    {
        using DisplayFn = void* (*)();
        using XDisplayFn = ::Display* (*)(void*);
        const auto display = reinterpret_cast<DisplayFn>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
        const auto xdisplay = reinterpret_cast<XDisplayFn>(dlsym(RTLD_DEFAULT, "gdk_x11_display_get_xdisplay"));
        m_Dpy = display && xdisplay && display() ? xdisplay(display()) : nullptr;
    }
    ::Display* Dpy() const { return m_Dpy; }
    // The X window of a shown top-level window; 0 when it has none.
    static ::Window XWindowOf(wxWindow* wnd)
    {
        using GdkWindowFn = void* (*)(void*);
        using XidFn = unsigned long (*)(void*);
        const auto gdkWindow = reinterpret_cast<GdkWindowFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
        const auto xid = reinterpret_cast<XidFn>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
        void* gdk = wnd && gdkWindow && wnd->GetHandle() ? gdkWindow(wnd->GetHandle()) : nullptr;
        return gdk && xid ? xid(gdk) : 0;
    }
    // The window named in WM_TRANSIENT_FOR; 0 when there is none.
    ::Window TransientFor(::Window w) const
    {
        ::Window owner = 0;
        return XGetTransientForHint(m_Dpy, w, &owner) ? owner : 0;
    }
    // Whether a window manager has taken the screen.
    bool ManagerRuns() const
    {
        const Atom check = XInternAtom(m_Dpy, "_NET_SUPPORTING_WM_CHECK", True);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool runs = check != 0 &&
                          XGetWindowProperty(m_Dpy, DefaultRootWindow(m_Dpy), check, 0, 1, False, XA_WINDOW, &type,
                                             &format, &count, &after, &data) == Success &&
                          data && count == 1;
        if (data)
            XFree(data);
        return runs;
    }
    // Whether _NET_WM_STATE asks the window manager to keep it above all.
    bool AskedToStayAbove(::Window w) const
    {
        return m4tr::test::PropertyHasAtom(m_Dpy, w, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE");
    }
    // The window on the screen that holds w: w itself on a bare server, the
    // window manager's frame around it under a manager.
    ::Window OnScreen(::Window w) const
    {
        for (;;)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(m_Dpy, w, &root, &parent, &children, &n))
                return 0;
            if (children)
                XFree(children);
            if (parent == root || parent == 0)
                return w;
            w = parent;
        }
    }
    // The place of each window in the stacking order, bottom first (-1 for
    // a window that is not a top-level window of the screen).
    std::vector<int> Places(std::initializer_list<::Window> windows) const
    {
        XSync(m_Dpy, False);
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        std::vector<int> places;
        if (!XQueryTree(m_Dpy, DefaultRootWindow(m_Dpy), &root, &parent, &children, &n))
            return places;
        for (::Window w : windows)
        {
            const ::Window* it = std::find(children, children + n, OnScreen(w));
            places.push_back(it == children + n ? -1 : static_cast<int>(it - children));
        }
        if (children)
            XFree(children);
        return places;
    }

  private:
    ::Display* m_Dpy = nullptr;
};

// The 8-bit brush from its command: the stroke paints exactly the round
// footprints, an invalid value keeps the last valid one, the size field
// sets the view's radius, and the map's edge clips or wraps.
TEST_F(MapToolWindowsTest, ByteBrushStrokePaintsExactlyTheFootprint)
{
    const int saved = 3;
    SettingsTree().SetItemValueA("Local.UI.Dialogs.ByteMapBrush.LastUsedSize", VarID_int, &saved);
    AddBaseMaps();
    CMapWrap* mask = AddByteMap("Mask");
    ASSERT_TRUE(Show("Mask"));
    Command(MT_CMD_BYTE_BRUSH);
    ASSERT_EQ(View->GetMouseMode(), MOUSE_BRUSH_BYTE);
    CPaintTools_BYTE_dlg* tool = MapToolWindows().ByteBrush();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->IsShown());
    EXPECT_EQ(View->GetBrushRadius(), 3) << "the first show restores the saved size";
    EXPECT_EQ(platform::gui::GetDlgItemText(tool, CPaintTools_dlg::IDC_SIZE), "3");
    EXPECT_EQ(tool->Value(), 0);

    Type(tool, CPaintTools_BYTE_dlg::IDC_VALUE, "200");
    EXPECT_FALSE(Red(tool, CPaintTools_BYTE_dlg::IDC_VALUE));
    Stroke({{10, 10}, {11, 10}, {12, 10}});
    EXPECT_EQ(Changed(*mask), Round({{10, 10}, {11, 10}, {12, 10}}, 3, 32, 24, false));
    uint8_t v = 0;
    ASSERT_TRUE(mask->GetPixel(10, 10, &v));
    EXPECT_EQ(v, 200);
    EXPECT_TRUE(mask->GetMapFlag(MAPFLAG_MODIFIED));

    // 300 is refused: the brush goes on painting 200, never 300's low byte.
    Type(tool, CPaintTools_BYTE_dlg::IDC_VALUE, "300");
    EXPECT_TRUE(Red(tool, CPaintTools_BYTE_dlg::IDC_VALUE));
    Stroke({{20, 15}});
    ASSERT_TRUE(mask->GetPixel(20, 15, &v));
    EXPECT_EQ(v, 200);

    // A size of 0 is shown red and paints one pixel; the saved size stays.
    Type(tool, CPaintTools_dlg::IDC_SIZE, "0");
    EXPECT_TRUE(Red(tool, CPaintTools_dlg::IDC_SIZE));
    EXPECT_EQ(View->GetBrushRadius(), 1);
    int kept = 0;
    SettingsTree().GetItemValueA("Local.UI.Dialogs.ByteMapBrush.LastUsedSize", VarID_int, &kept);
    EXPECT_EQ(kept, 3);
    Type(tool, CPaintTools_dlg::IDC_SIZE, "2");
    EXPECT_FALSE(Red(tool, CPaintTools_dlg::IDC_SIZE));
    EXPECT_EQ(View->GetBrushRadius(), 2);

    // At the corner of a map that does not wrap only the inside is painted.
    CMapWrap* edge = AddByteMap("Edge");
    CMapWrap* wrap = AddByteMap("Wrap", true);
    ASSERT_TRUE(Show("Edge"));
    ASSERT_EQ(View->GetMouseMode(), MOUSE_BRUSH_BYTE);
    Type(tool, CPaintTools_dlg::IDC_SIZE, "3");
    Stroke({{0, 0}});
    EXPECT_EQ(Changed(*edge), Round({{0, 0}}, 3, 32, 24, false));
    ASSERT_TRUE(Show("Wrap"));
    Stroke({{0, 0}});
    EXPECT_EQ(Changed(*wrap), Round({{0, 0}}, 3, 32, 24, true));
    EXPECT_EQ(Changed(*wrap).size(), 13u);

    // Close hides the window and gives the view its information mode back;
    // a release over the window takes the brush mode back.
    Press(tool, platform::IDOK);
    EXPECT_FALSE(tool->IsShown());
    EXPECT_EQ(View->GetMouseMode(), MOUSE_INFO);
    Command(MT_CMD_BYTE_BRUSH);
    EXPECT_EQ(MapToolWindows().ByteBrush(), tool) << "shown again, not made again";
    EXPECT_EQ(View->GetBrushRadius(), 3) << "a later show keeps the view's radius";
    View->SetMouseMode(MOUSE_INFO);
    tool->Show(true);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetEventObject(tool);
    tool->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(View->GetMouseMode(), MOUSE_BRUSH_BYTE);
}

TEST_F(MapToolWindowsTest, RgbaBrushKeepsValidChannelsAndPaintsThem)
{
    const bool hex = true;
    const uint32_t last = 0x11223344;
    SettingsTree().SetItemValueA("Local.UI.Dialogs.RgbaMapBrush.HexFlag", VarID_bool, &hex);
    SettingsTree().SetItemValueA("Local.UI.Dialogs.RgbaMapBrush.LastVal", VarID_uint, &last);
    AddBaseMaps();
    CMapWrap* map = AddMap("Img", MAPTYPE_RGBA, 16, 12, [](int, int, uint8_t* p) { std::fill(p, p + 4, 0); });
    ASSERT_TRUE(Show("Img"));
    ASSERT_TRUE(View->SetBrushRadius(1));
    Command(MT_CMD_RGBA_BRUSH);
    CPaintTools_RGBA_dlg* tool = MapToolWindows().RGBABrush();
    ASSERT_NE(tool, nullptr);
    // The first show restores the saved notation and value, red lowest.
    EXPECT_TRUE(tool->HexFlag());
    EXPECT_EQ(platform::gui::GetDlgItemText(tool, CPaintTools_RGBA_dlg::IDC_RED), "44");
    EXPECT_EQ(platform::gui::GetDlgItemText(tool, CPaintTools_RGBA_dlg::IDC_ALPHA), "11");
    Click(tool, CPaintTools_RGBA_dlg::IDC_HEX, false);
    Type(tool, CPaintTools_RGBA_dlg::IDC_RED, "255");
    Type(tool, CPaintTools_RGBA_dlg::IDC_ALPHA, "128");
    Click(tool, CPaintTools_RGBA_dlg::IDC_HEX, true);
    EXPECT_EQ(platform::gui::GetDlgItemText(tool, CPaintTools_RGBA_dlg::IDC_RED), "FF");
    EXPECT_EQ(platform::gui::GetDlgItemText(tool, CPaintTools_RGBA_dlg::IDC_ALPHA), "80");
    Type(tool, CPaintTools_RGBA_dlg::IDC_GREEN, "f");
    EXPECT_TRUE(Red(tool, CPaintTools_RGBA_dlg::IDC_GREEN));
    Type(tool, CPaintTools_RGBA_dlg::IDC_BLUE, "4 0");
    EXPECT_FALSE(Red(tool, CPaintTools_RGBA_dlg::IDC_BLUE));
    Click(tool, CPaintTools_RGBA_dlg::IDC_HEX, false);
    EXPECT_EQ(platform::gui::GetDlgItemText(tool, CPaintTools_RGBA_dlg::IDC_RED), "255");

    Stroke({{3, 4}});
    uint8_t px[4] = {};
    ASSERT_TRUE(map->GetPixel(3, 4, px));
    EXPECT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{255, 0x33, 64, 128}))
        << "green kept its last valid byte";
    uint32_t stored = 0;
    ASSERT_TRUE(SettingsTree().GetItemValueA("Local.UI.Dialogs.RgbaMapBrush.LastVal", VarID_uint, &stored));
    EXPECT_EQ(stored, 0x804033FFu);
}

// The design-map brush: relative layers clamp, the square shape paints its
// square, one stroke is one undo record, a climate the project lacks is
// added, and "Apply to all" with a one-pixel selection asks for the whole map.
TEST_F(MapToolWindowsTest, DesignBrushPaintsItsLayersAndAppliesToAll)
{
    AddAppClimate("Alpine");
    AddAppClimate("Desert");
    DMPixel fill;
    fill.Alt = 31500;
    fill.PeakRough = 200;
    fill.Erosion = 8;
    CMapWrap* dm = AddDesignMap(fill);
    AddBaseMaps(false);
    m4tr::test::FakeFunctionRegistry reg;
    MTBackup backup(reg);
    Command(MT_CMD_DM_BRUSH);
    ASSERT_TRUE(Shown("DM"));
    ASSERT_EQ(View->GetMouseMode(), MOUSE_BRUSH_DM);
    CPaintTools_DM_dlg* tool = MapToolWindows().DesignBrush();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->IsToolShown());

    using D = CPaintTools_DM_dlg;
    Click(tool, D::IDC_PEAK_SEL, true);
    Click(tool, D::IDC_PEAK_REL, true);
    Slide(tool, D::IDC_PEAK, 100);
    Click(tool, D::IDC_EROSION_SEL, true);
    Click(tool, D::IDC_EROSION_REL, true);
    Slide(tool, D::IDC_EROSION, 5);
    Click(tool, D::IDC_ALT_SEL, true);
    Click(tool, D::IDC_ALT_REL, true);
    Type(tool, D::IDC_ALT_VALUE, "1,000");
    EXPECT_FALSE(Red(tool, D::IDC_ALT_VALUE));
    Click(tool, D::IDC_CLIMATE_SEL, true);
    Choose(tool, D::IDC_CLIMATE, 1);
    Choose(tool, D::IDC_SHAPE, D::SHAPE_SQUARE);
    EXPECT_TRUE(MapToolWindows().DesignBrushIsSquare());
    EXPECT_EQ(platform::gui::GetDlgItemText(tool, D::IDC_SIZE_DM), std::to_string(View->GetBrushRadius()));
    Type(tool, D::IDC_SIZE_DM, "2");
    ASSERT_EQ(View->GetBrushRadius(), 2);

    Stroke({{5, 5}, {6, 5}});
    EXPECT_EQ(backup.EditRecords.size(), 1u) << "one stroke, one undo record";
    int changed = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const DMPixel p = PixelAt(*dm, x, y);
            const bool inside = x >= 4 && x <= 7 && y >= 4 && y <= 6;
            changed += p.PeakRough != 200;
            if (inside)
            {
                EXPECT_EQ(p.PeakRough, 255) << x << "," << y;
                EXPECT_EQ(p.Erosion, 10);
                EXPECT_EQ(p.Alt, 32000);
                EXPECT_EQ(p.Climate, Group->GetClimateIndex("Desert"));
            }
        }
    EXPECT_EQ(changed, 12) << "two 3 x 3 squares side by side";
    EXPECT_EQ(Group->GetClimateIndex("Desert"), 0) << "the climate was added to the project";

    // An unselected layer's slider snaps back; turning a relative layer
    // off resets it to the absolute range.
    Click(tool, D::IDC_PEAK_SEL, false);
    auto* peak = dynamic_cast<wxSlider*>(tool->FindWindow(D::IDC_PEAK));
    ASSERT_NE(peak, nullptr);
    EXPECT_EQ(peak->GetValue(), 0);
    EXPECT_EQ(peak->GetMin(), 0);
    EXPECT_FALSE(GetDlgItemAs<wxCheckBox>(tool, D::IDC_PEAK_REL)->GetValue());
    Slide(tool, D::IDC_PEAK, 90);
    EXPECT_EQ(peak->GetValue(), 0);
    Click(tool, D::IDC_PEAK_REL, true);
    EXPECT_FALSE(GetDlgItemAs<wxCheckBox>(tool, D::IDC_PEAK_REL)->GetValue());

    // "Apply to all" with a one-pixel selection asks about the whole map.
    Click(tool, D::IDC_EROSION_SEL, false);
    Click(tool, D::IDC_CLIMATE_SEL, false);
    Click(tool, D::IDC_ALT_REL, false);
    Type(tool, D::IDC_ALT_VALUE, "-50");
    ASSERT_TRUE(View->SetSelArea(3, 3, 3, 3));
    Log.Boxes.SetDefaultAnswer(platform::IDYES);
    Press(tool, D::IDC_APPLY);
    const auto boxes = Log.Boxes.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().Text, "Apply these settings to the WHOLE map?");
    ASSERT_EQ(backup.WholeRecords.size(), 1u);
    EXPECT_EQ(backup.WholeRecords[0],
              std::make_pair(std::string("Apply to all"), std::string("view.ShowMap \"DM\"")));
    EXPECT_EQ(PixelAt(*dm, 0, 0).Alt, -50);
    EXPECT_EQ(PixelAt(*dm, 15, 11).Alt, -50);
    EXPECT_EQ(PixelAt(*dm, 15, 11).Erosion, 8) << "unselected layers stay";

    // A dragged selection is offered instead; No changes nothing.
    ASSERT_TRUE(View->SetSelArea(1, 1, 2, 2));
    Log.Boxes.SetDefaultAnswer(platform::IDNO);
    Type(tool, D::IDC_ALT_VALUE, "7");
    Press(tool, D::IDC_APPLY);
    EXPECT_EQ(Log.Boxes.Boxes().back().Text, "Apply these settings to the selected area?");
    EXPECT_EQ(PixelAt(*dm, 1, 1).Alt, -50);
}

// The brush outline over the view follows the design-map brush's shape.
TEST_F(MapToolWindowsTest, DesignBrushOutlineIsSquareOrRound)
{
    AddDesignMap(DMPixel{});
    AddBaseMaps(false);
    Command(MT_CMD_DM_BRUSH);
    ASSERT_TRUE(Shown("DM"));
    CPaintTools_DM_dlg* tool = MapToolWindows().DesignBrush();
    ASSERT_NE(tool, nullptr);
    Type(tool, CPaintTools_DM_dlg::IDC_SIZE_DM, "3");
    const wxPoint at = At(8, 6);
    const int r = BrushScreenRadius(3, View->Buffer().Geom.Zoom);
    const wxPoint corner(at.x - r, at.y - r), edge(at.x - r, at.y);
    for (int shape : {CPaintTools_DM_dlg::SHAPE_SQUARE, CPaintTools_DM_dlg::SHAPE_CIRCULAR})
    {
        Choose(tool, CPaintTools_DM_dlg::IDC_SHAPE, shape);
        Mouse(wxEVT_MOTION, at);
        ASSERT_TRUE(View->Painter().BrushOutlineShown);
        // The outline alone, drawn onto black.
        wxBitmap bitmap(View->GetClientSize());
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            View->Painter().BrushOutlineShown = false;
            View->Painter().DrawBrushRadius(&dc);
        }
        const wxImage picture = bitmap.ConvertToImage();
        EXPECT_TRUE(Lit(picture, edge)) << shape;
        const bool cornerDrawn = Lit(picture, corner);
        EXPECT_EQ(cornerDrawn, shape == CPaintTools_DM_dlg::SHAPE_SQUARE) << shape;
    }
}

// The pixel editor on its own and from a double-click on the design map.
TEST_F(MapToolWindowsTest, PixelEditorClampsFitsParametersAndMapsTheClimate)
{
    AddAppClimate("Alpine");
    AddAppClimate("Desert");
    AddAppClimate("Tundra");
    ASSERT_TRUE(Group->AddClimate(2)); // project climate 0 is the application's third
    void* data = nullptr;
    ASSERT_TRUE(SettingsTree().GetOrCreateData(VarID_varlist, "Overlays", &data));
    for (const char* name : {"Crater", "Mesa", "Dome"})
        ASSERT_TRUE(static_cast<CVarList*>(data)->Create(VarID_varlist, name));

    using P = CEditPixel_DM_dlg;
    DMPixel pixel;
    pixel.Special = 3;    // "Plateau"
    pixel.SpecialArg = 2; // "Small"
    pixel.Climate = 0;
    {
        P dlg(Frame);
        dlg.AttachPixel(reinterpret_cast<uint8_t*>(&pixel), Group);
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(GetDlgItemAs<wxChoice>(&dlg, P::IDC_CLIMATE)->GetSelection(), 2) << "Tundra";
        EXPECT_EQ(GetDlgItemAs<wxChoice>(&dlg, P::IDC_SPECIAL_PARAM)->GetStringSelection(), "Small");
        Choose(&dlg, P::IDC_SPECIAL_TYPE, 2); // "Mountain"
        EXPECT_EQ(GetDlgItemAs<wxChoice>(&dlg, P::IDC_SPECIAL_PARAM)->GetSelection(), 0);
        EXPECT_EQ(GetDlgItemAs<wxChoice>(&dlg, P::IDC_SPECIAL_PARAM)->GetStringSelection(), "Small");
        Type(&dlg, P::IDC_ALTITUDE, "40000");
        Choose(&dlg, P::IDC_CLIMATE, 0); // Alpine: not yet in the project
        auto* erosion = dynamic_cast<wxSlider*>(dlg.FindWindow(P::IDC_EROSION));
        ASSERT_NE(erosion, nullptr);
        EXPECT_EQ(erosion->GetMax(), 10);
        erosion->SetValue(7);
        Snapshot(&dlg, "MapTools_DesignPixelEditor");
        ASSERT_TRUE(dlg.TakeFields());
    }
    EXPECT_EQ(pixel.Alt, 32000);
    EXPECT_EQ(pixel.Special, 2);
    EXPECT_EQ(pixel.SpecialArg, 0);
    EXPECT_EQ(pixel.Erosion, 7);
    EXPECT_EQ(pixel.Climate, 1) << "Alpine comes behind Tundra in the project";
    EXPECT_EQ(Group->GetClimateIndex("Alpine"), 1);

    // A file overlay past the list points at the last overlay.
    DMPixel overlay;
    overlay.Special = 5;
    overlay.SpecialArg = 7;
    {
        P dlg(Frame);
        dlg.AttachPixel(reinterpret_cast<uint8_t*>(&overlay), Group);
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(GetDlgItemAs<wxChoice>(&dlg, P::IDC_SPECIAL_PARAM)->GetStringSelection(), "3: Dome");
        ASSERT_TRUE(dlg.TakeFields());
    }
    EXPECT_EQ(overlay.SpecialArg, 2);

    // Without overlays "File overlay" cannot be chosen.
    SettingsTree().DeleteItemA("Overlays");
    DMPixel plain;
    {
        P dlg(Frame);
        dlg.AttachPixel(reinterpret_cast<uint8_t*>(&plain), Group);
        ASSERT_TRUE(dlg.Create());
        Choose(&dlg, P::IDC_SPECIAL_TYPE, 5);
        EXPECT_EQ(GetDlgItemAs<wxChoice>(&dlg, P::IDC_SPECIAL_TYPE)->GetSelection(), 0);
        ASSERT_TRUE(dlg.TakeFields());
    }
    EXPECT_EQ(plain.Special, 0);
    EXPECT_EQ(plain.SpecialArg, 0);

    // The double-click in information mode opens the editor; OK writes the
    // pixel back into the map.
    CMapWrap* dm = AddDesignMap(DMPixel{});
    AddBaseMaps(false);
    ASSERT_TRUE(Show("DM"));
    ASSERT_EQ(View->GetMouseMode(), MOUSE_INFO);
    bool opened = false;
    wxTheApp->CallAfter(
        [&]
        {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* dlg = dynamic_cast<P*>(w); dlg && dlg->IsModal())
                {
                    opened = true;
                    platform::gui::SetDlgItemText(dlg, P::IDC_ALTITUDE, "1234");
                    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                    ok.SetEventObject(dlg);
                    dlg->GetEventHandler()->ProcessEvent(ok);
                }
        });
    wxMouseEvent dbl(wxEVT_LEFT_DCLICK);
    dbl.SetEventObject(View);
    dbl.SetPosition(At(4, 3));
    View->GetEventHandler()->ProcessEvent(dbl);
    EXPECT_TRUE(opened);
    EXPECT_EQ(PixelAt(*dm, 4, 3).Alt, 1234);
    EXPECT_TRUE(dm->GetMapFlag(MAPFLAG_MODIFIED));
}

// The flood tool from its command: it opens in level mode on "Sea"; in
// depth mode a click into a basin floods it as a lake to the depth given,
// within the area limit.
TEST_F(MapToolWindowsTest, FloodToolFloodsALakeByAClick)
{
    // A 64 x 48 plain at 120 m with a basin at 100 m.
    CMapWrap* hf = AddMap("HF", MAPTYPE_HF, 64, 48,
                          [](int x, int y, uint8_t* p)
                          {
                              const float alt = x >= 20 && x < 30 && y >= 15 && y < 25 ? 100.0f : 120.0f;
                              std::memcpy(p, &alt, sizeof alt);
                          });
    CMapWrap* wm = AddMap("WM", MAPTYPE_WM, 64, 48,
                          [](int, int, uint8_t* p)
                          {
                              const WMPixel dry{};
                              std::memcpy(p, &dry, sizeof dry);
                          });
    // The flood runs as the project's calculation step, and its test map is
    // a mosaic whose type needs a format that holds mosaics. (Another test
    // of this process may have registered both already.)
    (void)VARS_RegisterFileConfigType();
    (void)CALC_RegisterSteps();
    InstallMapsShell(&m_MapsShell); // the mosaic reaches the project through it
    CVar* format = nullptr;
    ASSERT_TRUE(SettingsTree().CreateEx(VarID_FileConfig, "Formats.Generic maps.AuxWM.tst", &format) &&
                format);
    auto* cfg = static_cast<CFileConfig*>(format->GetDataPtr());
    cfg->FileExt = "tst";
    cfg->Default = true;
    AddMap("AuxWM", MAPTYPE_AUXWM, 64, 48, [](int, int, uint8_t* p) { std::fill(p, p + 8, 0); });
    AddDesignMap(DMPixel{});
    ASSERT_TRUE(Show("HF"));
    Command(MT_CMD_FLOOD);
    ASSERT_TRUE(Shown("WM"));
    ASSERT_EQ(View->GetMouseMode(), MOUSE_FLOOD);
    CFloodTools_dlg* tool = MapToolWindows().FloodTool();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->IsActive());

    using F = CFloodTools_dlg;
    EXPECT_TRUE(tool->LevelMode());
    EXPECT_EQ(platform::gui::GetDlgItemText(tool, F::IDC_MODE_LABEL), "Water level:");
    EXPECT_EQ(tool->GetWaterType(), 10);
    EXPECT_EQ(platform::gui::GetDlgItemText(tool, F::IDC_MAX_AREA), "10");
    EXPECT_FALSE(GetDlgItemAs<wxTextCtrl>(tool, F::IDC_MAX_AREA)->IsEditable());
    tool->ToggleMode();
    tool->ToggleMode();
    EXPECT_TRUE(tool->LevelMode()) << "two clicks into the label return to the first mode";

    // With the auto-switch on, "Lake" goes to depth mode keeping the value
    // and "Sea" back to level mode at 0; without it the type alone changes.
    const bool on = true;
    SettingsTree().SetItemValueA("Local.UI.Dialogs.FloodTools.AutoSwitchDepthMode", VarID_bool, &on);
    Type(tool, F::IDC_VALUE, "4");
    Choose(tool, F::IDC_WATER_TYPE, 1);
    EXPECT_FALSE(tool->LevelMode());
    EXPECT_EQ(platform::gui::GetDlgItemText(tool, F::IDC_VALUE), "4");
    Choose(tool, F::IDC_WATER_TYPE, 0);
    EXPECT_TRUE(tool->LevelMode());
    EXPECT_EQ(platform::gui::GetDlgItemText(tool, F::IDC_VALUE), "0");
    SettingsTree().DeleteItemA("Local.UI.Dialogs.FloodTools.AutoSwitchDepthMode");
    Choose(tool, F::IDC_WATER_TYPE, 1);
    EXPECT_TRUE(tool->LevelMode());
    bool created = true;
    EXPECT_TRUE(SettingsTree().GetItemValueA("Local.UI.Dialogs.FloodTools.AutoSwitchDepthMode", VarID_bool,
                                             &created));
    EXPECT_FALSE(created) << "a missing switch is created off";

    // A negative depth is refused.
    tool->ToggleMode();
    EXPECT_EQ(platform::gui::GetDlgItemText(tool, F::IDC_MODE_LABEL), "Depth:");
    Choose(tool, F::IDC_WATER_TYPE, 1);
    Type(tool, F::IDC_VALUE, "-1");
    Log.Boxes.SetDefaultAnswer(platform::IDOK);
    Mouse(wxEVT_LEFT_DOWN, At(25, 20));
    Mouse(wxEVT_LEFT_UP, At(25, 20));
    EXPECT_FALSE(Group->Settings().List().ItemExistsA("Temp.ManualFlood"));
    ASSERT_FALSE(Log.Boxes.Boxes().empty());
    EXPECT_EQ(Log.Boxes.Boxes().back().Text, "Sorry, you can't flood with negative water depth");

    // Depth 10 with the area test: 10 km² at 10 m per pixel is 100,000 pixels.
    Type(tool, F::IDC_VALUE, "10");
    Click(tool, F::IDC_OVERFLOW, true);
    EXPECT_TRUE(GetDlgItemAs<wxTextCtrl>(tool, F::IDC_MAX_AREA)->IsEditable());
    Mouse(wxEVT_LEFT_DOWN, At(25, 20));
    Mouse(wxEVT_LEFT_UP, At(25, 20));
    int maxArea = 0;
    uint8_t type = 0;
    float level = 0.0f;
    CVarList& s = Group->Settings().List();
    ASSERT_TRUE(s.GetItemValueA("Temp.ManualFlood.MaxArea", VarID_int, &maxArea));
    s.GetItemValueA("Temp.ManualFlood.WaterLevel", VarID_float, &level);
    s.GetItemValueA("Temp.ManualFlood.WaterType", VarID_byte, &type);
    EXPECT_EQ(maxArea, 100000);
    EXPECT_FLOAT_EQ(level, 110.0f);
    EXPECT_EQ(type, WATER_LAKE);
    // The project's flood step (304) floods the basin on the calculation
    // thread.
    ASSERT_TRUE(m4tr::test::WaitUntil([&] { return !Group->Calc().IsBusy(); })) << Log.ReadEntries();
    WMPixel inside{}, outside{};
    ASSERT_TRUE(wm->GetPixel(25, 20, &inside));
    ASSERT_TRUE(wm->GetPixel(5, 5, &outside));
    EXPECT_EQ(inside.Type, WATER_LAKE);
    EXPECT_FLOAT_EQ(inside.Level, 110.0f);
    EXPECT_EQ(outside.Type, WATER_NONE);

    // A height field without a scale cannot limit the area: refused.
    s.DeleteItemA("Temp.ManualFlood");
    hf->FreeMap(false);
    ASSERT_TRUE(hf->InitMap(64, 48, MAPTYPE_HF, 0.0f, false));
    hf->SetMapFlag(MAPFLAG_READY, true);
    Mouse(wxEVT_LEFT_DOWN, At(25, 20));
    Mouse(wxEVT_LEFT_UP, At(25, 20));
    EXPECT_FALSE(s.ItemExistsA("Temp.ManualFlood"));
    EXPECT_NE(Log.ReadEntries().find("horizontal scale is not above 0"), std::string::npos);

    // "Close" ends the tool and the flood mode.
    Press(tool, platform::IDCANCEL);
    EXPECT_FALSE(tool->IsActive());
    EXPECT_EQ(View->GetMouseMode(), MOUSE_INFO);
}

// Every tool window as a person sees it, saved under the build folder.
// The brushes and the flood tool are dialogs of the main window: a window
// manager keeps them over the main window only, not over every window (the
// 3D window may cover them), and a box the main window shows does not bring
// them over the 3D window (under a window manager, not for longer than
// until the 3D window is brought forward).
TEST_F(MapToolWindowsTest, ToolWindowsFloatOverTheMainWindowOnly)
{
    MTServer x;
    ASSERT_NE(x.Dpy(), nullptr) << "the toolkit runs on X";
    AddBaseMaps();
    AddMap("Img", MAPTYPE_RGBA, 16, 12, [](int, int, uint8_t* p) { std::fill(p, p + 4, 0); });
    ASSERT_TRUE(Show("Img"));
    Command(MT_CMD_RGBA_BRUSH);
    CPaintTools_RGBA_dlg* rgba = MapToolWindows().RGBABrush();
    ASSERT_NE(rgba, nullptr);
    for (ViewToolWindow w : {ViewToolWindow::ByteBrush, ViewToolWindow::RGBBrush, ViewToolWindow::DesignBrush,
                             ViewToolWindow::Flood})
        ASSERT_TRUE(MapToolWindows().Show(w));
    Settle();
    const ::Window main = MTServer::XWindowOf(Frame);
    ASSERT_NE(main, 0u);
    const std::pair<const char*, wxWindow*> tools[] = {
        {"RGBA", rgba},
        {"8-bit", MapToolWindows().ByteBrush()},
        {"RGB", MapToolWindows().RGBBrush()},
        {"design map", MapToolWindows().DesignBrush()},
        {"flood", MapToolWindows().FloodTool()},
    };
    for (const auto& [name, tool] : tools)
    {
        SCOPED_TRACE(name);
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(tool->IsShown());
        EXPECT_EQ(tool->GetParent(), Frame);
        EXPECT_FALSE(tool->HasFlag(wxSTAY_ON_TOP));
        const ::Window w = MTServer::XWindowOf(tool);
        ASSERT_NE(w, 0u);
        EXPECT_EQ(x.TransientFor(w), main) << "owned by the main window";
        EXPECT_FALSE(x.AskedToStayAbove(w)) << "kept above every window";
    }

    // The 3D window over the main window and its tools; then a box from the
    // main window, answered while its places are read.
    auto* view3d = new wxFrame(nullptr, wxID_ANY, "3D view", wxPoint(0, 0), wxSize(400, 300));
    view3d->Show();
    ASSERT_TRUE(m4tr::test::WaitUntilPlaced(view3d));
    view3d->Raise();
    const ::Window w3d = MTServer::XWindowOf(view3d);
    const ::Window wTool = MTServer::XWindowOf(rgba);
    // A window manager raises it in its own time.
    (void)m4tr::test::WaitUntil([&] {
        const std::vector<int> places = x.Places({wTool, w3d});
        return places.size() == 2 && places[0] >= 0 && places[0] < places[1];
    });
    const std::vector<int> before = x.Places({wTool, w3d});
    ASSERT_EQ(before.size(), 2u);
    ASSERT_GE(before[0], 0);
    ASSERT_LT(before[0], before[1]) << "the 3D window covers the brush";

    platform::gui::StartTrackingModalWindows();
    std::vector<int> during;
    wxTimer answer;
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!during.empty())
            return;
        during = x.Places({wTool, w3d});
        platform::gui::EndModalWindows();
    });
    answer.Start(300);
    platform::gui::CWxMessageBoxSink boxes;
    boxes.Show("A box of the main window.", "M4TR", platform::MB_OK);
    answer.Stop();
    platform::gui::StopTrackingModalWindows();
    (void)m4tr::test::WaitUntil([&] {
        const std::vector<int> places = x.Places({wTool, w3d});
        return places.size() == 2 && places[0] < places[1];
    });
    std::vector<int> after = x.Places({wTool, w3d});
    ASSERT_EQ(during.size(), 2u) << "the box was not seen open";
    if (x.ManagerRuns())
    {
        // A window manager raises a box's owner with it, and the windows
        // the owner keeps over itself come along: the tools stay up after
        // the box until the user brings the 3D window forward, which then
        // covers them again.
        view3d->Raise();
        EXPECT_TRUE(m4tr::test::WaitUntil([&] {
            after = x.Places({wTool, w3d});
            return after.size() == 2 && after[0] < after[1];
        })) << "the 3D window brought forward after the box stays under the brush";
    }
    else
    {
        EXPECT_LT(during[0], during[1]) << "the box raised the brush over the 3D window";
        EXPECT_LT(after[0], after[1]) << "the brush came over the 3D window once the box closed";
    }
    view3d->Destroy();
    Settle();
}

TEST_F(MapToolWindowsTest, EveryToolWindowIsSavedAsAPicture)
{
    AddAppClimate("Alpine");
    AddBaseMaps();
    AddByteMap("Mask");
    AddMap("LM", MAPTYPE_RGB, 16, 12, [](int, int, uint8_t* p) { std::fill(p, p + 3, 90); });
    AddMap("Img", MAPTYPE_RGBA, 16, 12, [](int, int, uint8_t* p) { std::fill(p, p + 4, 0); });
    const struct
    {
        const char* Map;
        int Command;
        ViewToolWindow Window;
        const char* Picture;
    } tools[] = {
        {"Mask", MT_CMD_BYTE_BRUSH, ViewToolWindow::ByteBrush, "MapTools_ByteBrush"},
        {"LM", MT_CMD_RGB_BRUSH, ViewToolWindow::RGBBrush, "MapTools_RGBBrush"},
        {"Img", MT_CMD_RGBA_BRUSH, ViewToolWindow::RGBABrush, "MapTools_RGBABrush"},
        {"DM", MT_CMD_DM_BRUSH, ViewToolWindow::DesignBrush, "MapTools_DesignBrush"},
    };
    for (const auto& t : tools)
    {
        ASSERT_TRUE(Show(t.Map));
        Command(t.Command);
        CPaintTools_dlg* tool = MapToolWindows().Brush(t.Window);
        ASSERT_NE(tool, nullptr) << t.Picture;
        EXPECT_TRUE(tool->IsToolShown());
        Snapshot(tool, t.Picture);
    }
    Command(MT_CMD_FLOOD);
    ASSERT_NE(MapToolWindows().FloodTool(), nullptr);
    Snapshot(MapToolWindows().FloodTool(), "MapTools_FloodTool");
}
} // namespace
