// The design-map and RGB brushes and the flood tool of the program's own
// main window, with the backup plug-in and its companions loaded and the
// program's own progress boxes: a stroke paints the whole line the mouse
// drew and is undone pixel-equal, also when the focus goes away in the
// middle of it or its record is closed under it, and on a 4096² map a quick
// drag paints one unbroken stroke that one Undo takes back; a flood from the
// tool is undone; a tool flood with the area limit stops at the limit.
// What the view shows is saved under the build folder (view_undo/).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/textctrl.h>

#include "PluginTestEnv.h"
#include "ViewDriving.h"
#include "ViewFrameFixture.h"
#include "app/CClimate.h"
#include "app/CM4TRApp.h"
#include "app/ResourceLists.h"
#include "app/UndoWrappers.h"
#include "calc/steps/StepRegistration.h"
#include "calc/water/WaterPixels.h"
#include "host/FunctionCalls.h"
#include "host/CProgressBox.h"
#include "host/HostShell.h"
#include "maps/CMapWrap.h"
#include "maps/DMPixel.h"
#include "maps/MapDefs.h"
#include "maps/MapsShell.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "project/CCalcThread.h"
#include "project/CMapGroup.h"
#include "project/ProjectHostShell.h"
#include "project/ProjectMapsShell.h"
#include "support/BuildDirs.h"
#include "support/LogEnv.h"
#include "support/PluginHostServices.h"
#include "support/gui/RecordingWindows.h"
#include "support/gui/WindowSnapshot.h"
#include "ui/frame/MainMenu.h"
#include "ui/program/ProgramSeams.h"
#include "ui/resources/tools/CFloodTools_dlg.h"
#include "ui/resources/tools/CPaintTools_dlg.h"
#include "ui/resources/tools/CPaintTools_DM_dlg.h"
#include "ui/resources/tools/MapToolWindows.h"
#include "ui/view/M4TRView.h"
#include "ui/view/MouseRules.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/CWaterBody.h"
#include "vars/SettingsTree.h"

using platform::gui::GetDlgItemAs;
using m4tr::test::Choose;
using m4tr::test::Click;
using m4tr::test::Type;

namespace view_undo_with_backup
{
enum : int
{
    CMD_DM_BRUSH = 32840,
    CMD_FLOOD = 32847,
    CMD_RGB_BRUSH = 287,
    CMD_BYTE_BRUSH = 284,
    CMD_RGBA_BRUSH = 301,
};

using Pixels = std::vector<std::pair<int, int>>;

// The pixels of the straight line from a to b, one for each step along its
// longer axis, as a pixel-wide stroke covers it.
Pixels LinePixels(std::pair<int, int> a, std::pair<int, int> b)
{
    const int dx = b.first - a.first, dy = b.second - a.second;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    Pixels out;
    for (int i = 0; i <= steps; ++i)
        out.emplace_back(a.first + (steps ? static_cast<int>(std::lround(static_cast<double>(dx) * i / steps)) : 0),
                         a.second + (steps ? static_cast<int>(std::lround(static_cast<double>(dy) * i / steps)) : 0));
    return out;
}

// The pixels of the lines through the points, each once, in raster order.
Pixels PolylinePixels(const Pixels& points)
{
    std::set<std::pair<int, int>> all;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        for (const auto& p : LinePixels(points[i], points[i + 1]))
            all.insert(p);
    if (points.size() == 1)
        all.insert(points[0]);
    Pixels out(all.begin(), all.end());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return std::make_pair(a.second, a.first) < std::make_pair(b.second, b.first);
    });
    return out;
}

// The plug-ins' registry with some functions wrapped: the wrapper runs
// first and decides whether the plug-in's function runs.
class HookedRegistry final : public IFunctionRegistry
{
  public:
    using Hook = std::function<bool(IQelFunc& real, CVar* args, CVar* rval)>;

    explicit HookedRegistry(IFunctionRegistry& real) : m_Real(real) {}
    void SetHook(const std::string& name, Hook hook) { m_Hooks[name] = std::make_unique<Hooked>(*this, name, hook); }
    void ClearHooks() { m_Hooks.clear(); }

    IQelFunc* GetQelFunc(const std::string& name) override
    {
        const auto it = m_Hooks.find(name);
        return it != m_Hooks.end() ? it->second.get() : m_Real.GetQelFunc(name);
    }
    bool DllExists(const std::string& name) override { return m_Real.DllExists(name); }

  private:
    struct Hooked final : IQelFunc
    {
        Hooked(HookedRegistry& r, std::string n, Hook h) : Registry(r), Name(std::move(n)), Body(std::move(h)) {}
        bool CallFunction(CVar* args, CVar* rval) override
        {
            IQelFunc* real = Registry.m_Real.GetQelFunc(Name);
            return real && Body(*real, args, rval);
        }
        const CVarList* GetArgPrototype() const override
        {
            IQelFunc* real = Registry.m_Real.GetQelFunc(Name);
            return real ? real->GetArgPrototype() : nullptr;
        }
        HookedRegistry& Registry;
        std::string Name;
        Hook Body;
    };
    IFunctionRegistry& m_Real;
    std::map<std::string, std::unique_ptr<Hooked>> m_Hooks;
};

// The program's host shell, whose progress boxes also call a sampler each
// time they show their text or progress: what else the program's timers
// would do while the box is up runs there.
class SamplingHostShell final : public CProjectHostShell
{
  public:
    std::function<void(const std::string& text)> Sample;

    bool EditVarUI(CVar& var, const std::string& title, CVarList* pOptions) override
    {
        return m_Program.EditVarUI(var, title, pOptions);
    }
    std::unique_ptr<IProgressBoxWindow> CreateProgressBoxWindow(CProgressBox& box) override
    {
        return std::make_unique<Window>(*this, m_Program.CreateProgressBoxWindow(box));
    }
    // Called before each map file is written, on the thread that writes it.
    std::function<void(const std::string& fileName)> BeforeSave;
    bool SaveMapFile(CMapWrap& map, const char* fileName, CVar* pFormatVar, bool setAsMapFile,
                     bool showProgress) override
    {
        if (BeforeSave)
            BeforeSave(fileName ? fileName : "");
        return CProjectHostShell::SaveMapFile(map, fileName, pFormatVar, setAsMapFile, showProgress);
    }

  private:
    struct Window final : IProgressBoxWindow
    {
        Window(SamplingHostShell& shell, std::unique_ptr<IProgressBoxWindow> real)
            : Shell(shell), Real(std::move(real))
        {
        }
        void Show(unsigned flags) override
        {
            if (Real)
                Real->Show(flags);
            Call();
        }
        void Hide() override
        {
            if (Real)
                Real->Hide();
        }
        void SetText(const std::string& text) override
        {
            Text = text;
            if (Real)
                Real->SetText(text);
        }
        void SetProgress(int64_t pos, int64_t max) override
        {
            if (Real)
                Real->SetProgress(pos, max);
            Call();
        }
        void Call()
        {
            if (Shell.Sample)
                Shell.Sample(Text);
        }
        SamplingHostShell& Shell;
        std::unique_ptr<IProgressBoxWindow> Real;
        std::string Text;
    };
    CProgramHostShell m_Program;
};

class ViewUndoWithBackup : public m4tr::test::ViewFrameFixture
{
  protected:
    void SetUp() override
    {
        for (const std::string name : {"M4TRio_Native", "QelScript", "M4TRio_Backup", "M4TRio_ExportArea"})
            if (const std::string missing = m4tr::test::LoadedPlugins::Missing({name}); !missing.empty())
                GTEST_SKIP() << "the plug-in is not built: " << missing;
        m4tr::test::TestWindows().Tools = nullptr; // the program's own tool windows
        ViewFrameFixture::SetUp();
        m_FrameUp = true;
        const bool off = false;
        SettingsTree().SetItemValueA("Local.Wthru.Enabled", VarID_bool, &off);
        void* data = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "Climates", &data));
        theApp().ClimateList = static_cast<CVarList*>(data);
        // The design map shows its pixels in their climate's colours.
        CClimate* climate = nullptr;
        ASSERT_TRUE(AddClimate(&climate));
        climate->Name = "Alpine";
        ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "Presets", &data));

        ASSERT_TRUE(m4tr::test::RegisterPluginHostServices());
        (void)CALC_RegisterSteps(); // the flood runs as the project's step
        const std::filesystem::path root = Log.Env.Root();
        std::filesystem::create_directories(root / "Resources" / "Scripts");
        m4tr::test::MakePrivateTempDir(root);
        const std::string resources = (root / "Resources").string();
        ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &resources));
        ProgramState().TempDir = (root / "temp").string();
        m_Loaded = true;
        ASSERT_TRUE(m_Plugins.Load(root, {"M4TRio_Native", "QelScript", "M4TRio_Backup", "M4TRio_ExportArea"}));
        m_Previous = GetFunctionRegistry();
        m_Registry = std::make_unique<HookedRegistry>(*m_Plugins.Manager());
        SetFunctionRegistry(m_Registry.get());
        // The program's host shell: its progress boxes are real windows.
        InstallHostShell(&m_HostShell);
        InstallMapsShell(&m_MapsShell);
        ASSERT_TRUE(M4TRundo_SetAutoBackupFlag(true));
    }
    void TearDown() override
    {
        // The program clears the records before it frees the project: the
        // writer of a stroke's blocks ends there.
        if (m_Loaded && m_Registry)
            (void)M4TRundo_ClearRecords();
        if (m_FrameUp)
            ViewFrameFixture::TearDown();
        InstallMapsShell(nullptr);
        if (m_Registry)
            SetFunctionRegistry(m_Previous);
        InstallHostShell(nullptr);
        if (m_Loaded && m_Plugins.Manager())
        {
            m_Plugins.Manager()->ShutdownDlls();
            m_Plugins.Manager()->ReleaseDlls();
        }
        theApp().ClimateList = nullptr;
        for (const char* item : {"Presets", "Climates", "Formats", "Extensions"})
            SettingsTree().DeleteItemA(item);
    }

    template <class Fill> CMapWrap* AddMap(const char* name, int type, int w, int h, Fill fill)
    {
        return m4tr::test::AddFilledMap(name, type, w, h, fill, 10.0f, false);
    }
    // A design map of 160 x 100 (three blocks of the stroke record across),
    // each pixel different; the height field and water map of its size.
    void AddProjectMaps(std::function<float(int, int)> height)
    {
        DM = AddMap("DM", MAPTYPE_DM, kW, kH, [](int x, int y, uint8_t* p) {
            DMPixel px;
            px.Alt = static_cast<int16_t>(x * 7 - y * 3);
            px.PeakRough = static_cast<uint8_t>(x + y);
            px.Erosion = static_cast<uint8_t>(x % 11);
            std::memcpy(p, &px, sizeof px);
        });
        HF = AddMap("HF", MAPTYPE_HF, kW, kH, [&](int x, int y, uint8_t* p) {
            const float alt = height(x, y);
            std::memcpy(p, &alt, sizeof alt);
        });
        WM = AddMap("WM", MAPTYPE_WM, kW, kH, [](int, int, uint8_t* p) {
            const WMPixel dry{};
            std::memcpy(p, &dry, sizeof dry);
        });
        AddMap("AuxWM", MAPTYPE_AUXWM, kW, kH, [](int, int, uint8_t* p) { std::fill(p, p + 8, 0); });
    }
    static std::vector<uint8_t> Bytes(CMapWrap& map)
    {
        std::vector<uint8_t> out;
        std::vector<uint8_t> pixel(static_cast<size_t>(map.GetPixelSize()));
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                EXPECT_TRUE(map.GetPixel(x, y, pixel.data()));
                out.insert(out.end(), pixel.begin(), pixel.end());
            }
        return out;
    }
    // The pixels that differ between two copies of a map.
    static std::vector<std::pair<int, int>> Differ(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                                   int w, size_t pixelSize)
    {
        std::vector<std::pair<int, int>> out;
        for (size_t i = 0; i < std::min(a.size(), b.size()); i += pixelSize)
            if (std::memcmp(&a[i], &b[i], pixelSize) != 0)
                out.emplace_back(static_cast<int>(i / pixelSize) % w, static_cast<int>(i / pixelSize) / w);
        if (a.size() != b.size())
            out.emplace_back(-1, -1);
        return out;
    }

    // The pixels of the design map that painting an altitude of 500 m
    // changes: those not at 500 m already (AddProjectMaps' altitudes).
    static Pixels Changing(const Pixels& pixels)
    {
        Pixels out;
        std::copy_if(pixels.begin(), pixels.end(), std::back_inserter(out),
                     [](const auto& p) { return p.first * 7 - p.second * 3 != 500; });
        return out;
    }
    bool Shown(const std::string& name) { return m4tr::test::WaitViewShows(*View, *Group, name); }
    wxPoint At(int mx, int my) const { return m4tr::test::ViewPointOf(*View, mx, my); }
    void Mouse(wxEventType type, int mx, int my) { m4tr::test::SendViewMouse(*View, type, At(mx, my)); }
    void Command(int command)
    {
        wxCommandEvent event(wxEVT_MENU, MenuIdFromCommand(command));
        event.SetEventObject(Frame);
        Frame->GetEventHandler()->ProcessEvent(event);
    }
    // Another window takes the focus, and the mouse with it, as the toolkit
    // tells the view.
    void TakeFocusAway()
    {
        wxFocusEvent kill(wxEVT_KILL_FOCUS, View->GetId());
        kill.SetEventObject(View);
        View->GetEventHandler()->ProcessEvent(kill);
        wxMouseCaptureLostEvent lost(View->GetId());
        lost.SetEventObject(View);
        View->GetEventHandler()->ProcessEvent(lost);
    }
    // The reports (of the log view) from the mark on.
    std::vector<std::string> ReportsSince(size_t mark) const
    {
        const std::vector<std::string> all = Log.LogView.Texts();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
    }
    static int Count(const std::vector<std::string>& texts, const std::string& part)
    {
        int n = 0;
        for (const auto& t : texts)
            n += t.find(part) != std::string::npos;
        return n;
    }
    // What the view window shows, tabs and all, painted into a picture
    // under the build folder.
    void SaveViewWindow(const std::string& name)
    {
        const wxSize size = View->GetClientSize();
        wxBitmap shot(size.GetWidth(), size.GetHeight(), 24);
        {
            wxMemoryDC dc(shot);
            View->DrawView(dc);
        }
        const std::filesystem::path dir = m4tr::test::BinaryDir() / "view_undo";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(shot.ConvertToImage().SaveFile((dir / (name + ".png")).string(), wxBITMAP_TYPE_PNG));
    }
    // A quick drag in 20 mouse steps from map pixel (150, 900) to (3950,
    // 3100), each some 190 pixels from the last, that reports no error and
    // makes one undo record: the map pixels under the mouse's 21 points
    // (none when a point is off the map).
    Pixels QuickDrag()
    {
        const CViewGeometry& geom = View->Buffer().Geom;
        std::vector<wxPoint> points;
        Pixels under;
        for (int i = 0; i <= 20; ++i)
        {
            const wxPoint p = At(150 + i * 190, 900 + i * 110);
            int mx = 0, my = 0;
            if (!geom.GetMapX(mx, p.x) || !geom.GetMapY(my, p.y))
                return {};
            points.push_back(p);
            under.emplace_back(mx, my);
        }
        const size_t mark = Log.LogView.Texts().size();
        m4tr::test::SendViewMouse(*View, wxEVT_LEFT_DOWN, points.front());
        for (size_t i = 1; i < points.size(); ++i)
            m4tr::test::SendViewMouse(*View, wxEVT_MOTION, points[i]);
        m4tr::test::SendViewMouse(*View, wxEVT_LEFT_UP, points.back());
        EXPECT_EQ(Count(ReportsSince(mark), "error"), 0);
        EXPECT_EQ(M4TRundo_nRecords(), 1) << "one stroke, one record";
        return under;
    }
    // The view's published buffer cells, row by row.
    std::vector<uint32_t> Cells()
    {
        const CScreenBuffer& buffer = View->Buffer();
        std::vector<uint32_t> out;
        for (int y = 0; y < buffer.GetBufferHeight(); ++y)
            for (int x = 0; x < buffer.GetBufferWidth(); ++x)
            {
                uint32_t c = 0;
                EXPECT_TRUE(buffer.GetPublishedPixel(x, y, c));
                out.push_back(c);
            }
        return out;
    }
    void SaveViewPicture(const std::string& name)
    {
        View->RedrawMap(true);
        ASSERT_TRUE(Shown(View->GetShownMapName()));
        const std::filesystem::path dir = m4tr::test::BinaryDir() / "view_undo";
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(View->CopyViewToClipboard());
        const wxImage picture = m4tr::test::TakeClipboardPicture();
        ASSERT_TRUE(picture.IsOk());
        EXPECT_TRUE(picture.SaveFile((dir / (name + ".png")).string(), wxBITMAP_TYPE_PNG));
    }

    static constexpr int kW = 160, kH = 100;
    m4tr::test::LogEnv Log;
    SamplingHostShell m_HostShell;
    CProjectMapsShell m_MapsShell;
    m4tr::test::LoadedPlugins m_Plugins;
    IFunctionRegistry* m_Previous = nullptr;
    std::unique_ptr<HookedRegistry> m_Registry;
    bool m_FrameUp = false;
    bool m_Loaded = false;
    CMapWrap* DM = nullptr;
    CMapWrap* HF = nullptr;
    CMapWrap* WM = nullptr;
};

// Altitude 500 m, size 1: a stroke sets every pixel of the lines between
// the points the mouse reported, however far apart, and Edit > Undo gives
// every pixel back byte for byte, also when the focus goes away in the
// middle of the stroke: while the backup takes a block (should a window
// take the focus and the mouse for a moment) the stroke goes on; between
// steps the stroke ends there.
TEST_F(ViewUndoWithBackup, DesignBrushStrokePaintsAndUndoesPixelEqual)
{
    AddProjectMaps([](int, int) { return 50.0f; });
    Command(CMD_DM_BRUSH);
    ASSERT_TRUE(Shown("DM"));
    ASSERT_EQ(View->GetMouseMode(), MOUSE_BRUSH_DM);
    CPaintTools_DM_dlg* tool = MapToolWindows().DesignBrush();
    ASSERT_NE(tool, nullptr);
    using D = CPaintTools_DM_dlg;
    Click(tool, D::IDC_ALT_SEL, true);
    Type(tool, D::IDC_ALT_VALUE, "500");
    Type(tool, D::IDC_SIZE_DM, "1");
    ASSERT_EQ(View->GetBrushRadius(), 1);
    const std::vector<uint8_t> before = Bytes(*DM);
    const std::vector<std::pair<int, int>> path = {{3, 5}, {70, 5}, {140, 80}};

    enum class FocusLoss
    {
        None,
        InEachBackupStep,
        BetweenSteps,
    };
    const struct
    {
        const char* Name;
        FocusLoss Loss;
        size_t Painted; // the first so many pixels of the path
    } cases[] = {
        {"no focus change", FocusLoss::None, 3},
        {"focus taken while the backup writes", FocusLoss::InEachBackupStep, 3},
        {"focus taken between two steps", FocusLoss::BetweenSteps, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        if (c.Loss == FocusLoss::InEachBackupStep)
            m_Registry->SetHook("M4TRio_Backup.EditRecord.AddMapArea", [this](IQelFunc& real, CVar* args, CVar* rval) {
                TakeFocusAway();
                return real.CallFunction(args, rval);
            });
        const size_t mark = Log.LogView.Texts().size();
        Mouse(wxEVT_LEFT_DOWN, path[0].first, path[0].second);
        Mouse(wxEVT_MOTION, path[1].first, path[1].second);
        if (c.Loss == FocusLoss::BetweenSteps)
            TakeFocusAway();
        Mouse(wxEVT_MOTION, path[2].first, path[2].second);
        Mouse(wxEVT_LEFT_UP, path[2].first, path[2].second);
        m_Registry->ClearHooks();

        const std::vector<std::string> reports = ReportsSince(mark);
        for (const char* part : {"MousePaintPixel", "EditRecord", "ExtFunc_"})
            EXPECT_EQ(Count(reports, part), 0) << "nothing refused the stroke: " << part;
        const Pixels expected =
            Changing(PolylinePixels(Pixels(path.begin(), path.begin() + static_cast<long>(c.Painted))));
        EXPECT_EQ(Differ(before, Bytes(*DM), kW, sizeof(DMPixel)), expected);
        for (const auto& [x, y] : expected)
        {
            DMPixel px;
            ASSERT_TRUE(DM->GetPixel(x, y, &px));
            EXPECT_EQ(px.Alt, 500);
        }
        EXPECT_EQ(M4TRundo_nRecords(), 1) << "one stroke, one record";
        if (c.Loss == FocusLoss::InEachBackupStep)
            SaveViewPicture("dm_stroke_focus_taken_in_step");
        ASSERT_TRUE(M4TRundo_Undo());
        EXPECT_EQ(M4TRundo_nRecords(), 0);
        EXPECT_TRUE(Differ(before, Bytes(*DM), kW, sizeof(DMPixel)).empty());
        EXPECT_EQ(View->GetMouseMode(), MOUSE_BRUSH_DM) << "the brush stays on for the next stroke";
    }
    SaveViewPicture("dm_stroke_undone");
    EXPECT_EQ(Log.Boxes.Count(), 0u);
}

// A record closed under the stroke (as a focus handler once did in the
// middle of a step) does not refuse the paint: the stroke goes on in a new
// record and both undo. Where no record can be had at all, the stroke
// still paints and the user is told once, in plain words.
TEST_F(ViewUndoWithBackup, DesignBrushPaintsOnWhenItsRecordIsClosedOrRefused)
{
    AddProjectMaps([](int, int) { return 50.0f; });
    Command(CMD_DM_BRUSH);
    ASSERT_TRUE(Shown("DM"));
    CPaintTools_DM_dlg* tool = MapToolWindows().DesignBrush();
    ASSERT_NE(tool, nullptr);
    using D = CPaintTools_DM_dlg;
    Click(tool, D::IDC_ALT_SEL, true);
    Type(tool, D::IDC_ALT_VALUE, "500");
    Type(tool, D::IDC_SIZE_DM, "1");
    const std::vector<uint8_t> before = Bytes(*DM);

    // The record is finalised behind the view's back before the second step.
    int calls = 0;
    m_Registry->SetHook("M4TRio_Backup.EditRecord.AddMapArea", [&](IQelFunc& real, CVar* args, CVar* rval) {
        if (++calls == 2)
            (void)M4TRundo_FinaliseEditRecord();
        return real.CallFunction(args, rval);
    });
    Mouse(wxEVT_LEFT_DOWN, 3, 5);
    Mouse(wxEVT_MOTION, 70, 5);
    Mouse(wxEVT_MOTION, 140, 80);
    Mouse(wxEVT_LEFT_UP, 140, 80);
    m_Registry->ClearHooks();
    EXPECT_EQ(Differ(before, Bytes(*DM), kW, sizeof(DMPixel)), Changing(PolylinePixels({{3, 5}, {70, 5}, {140, 80}})));
    EXPECT_EQ(M4TRundo_nRecords(), 2) << "the stroke went on in a record of its own";
    ASSERT_TRUE(M4TRundo_Undo());
    ASSERT_TRUE(M4TRundo_Undo());
    EXPECT_TRUE(Differ(before, Bytes(*DM), kW, sizeof(DMPixel)).empty());

    // The backup refuses every block: the stroke paints, one plain report.
    m_Registry->SetHook("M4TRio_Backup.EditRecord.AddMapArea", [](IQelFunc&, CVar*, CVar* rval) {
        const bool no = false;
        return rval->SetValue(&no);
    });
    const size_t mark = Log.LogView.Texts().size();
    Mouse(wxEVT_LEFT_DOWN, 10, 10);
    Mouse(wxEVT_MOTION, 11, 10);
    Mouse(wxEVT_LEFT_UP, 11, 10);
    m_Registry->ClearHooks();
    DMPixel px;
    ASSERT_TRUE(DM->GetPixel(10, 10, &px));
    EXPECT_EQ(px.Alt, 500);
    ASSERT_TRUE(DM->GetPixel(11, 10, &px));
    EXPECT_EQ(px.Alt, 500);
    EXPECT_EQ(Count(ReportsSince(mark), "could not be saved for undo: it is painted, but Undo cannot take it back"), 1);
    EXPECT_EQ(View->GetMouseMode(), MOUSE_BRUSH_DM);
}

// The RGB brush of size 80 on a 4096² texture map: a quick drag across the
// map in 20 mouse steps (each some 200 pixels from the last) paints one
// unbroken stroke, every pixel of the line from the press to the release
// included, in one undo record; one Undo takes all of it back, byte for
// byte.
TEST_F(ViewUndoWithBackup, QuickRgbDragOnALargeMapPaintsOneUnbrokenStrokeThatOneUndoTakesBack)
{
    constexpr int kSide = 4096;
    AddProjectMaps([](int, int) { return 50.0f; });
    CMapWrap* tx = AddMap("TX", MAPTYPE_RGB, kSide, kSide, [](int x, int y, uint8_t* p) {
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = 7;
    });
    ASSERT_NE(tx, nullptr);
    ASSERT_EQ(tx->GetAllocMode(), MAPALLOC_RAM);
    const auto rows = [&] {
        std::vector<uint8_t> out(static_cast<size_t>(kSide) * kSide * 3);
        for (int y = 0; y < kSide; ++y)
            std::memcpy(&out[static_cast<size_t>(y) * kSide * 3], tx->GetLinePtr(y), static_cast<size_t>(kSide) * 3);
        return out;
    };
    ASSERT_TRUE(View->ShowMap("TX", true, false));
    ASSERT_TRUE(Shown("TX"));
    Command(CMD_RGB_BRUSH);
    ASSERT_EQ(View->GetMouseMode(), MOUSE_BRUSH_RGB);
    CPaintTools_RGB_dlg* tool = MapToolWindows().RGBBrush();
    ASSERT_NE(tool, nullptr);
    tool->SetColour(250, 20, 200);
    Type(tool, CPaintTools_dlg::IDC_SIZE, "80");
    ASSERT_EQ(View->GetBrushRadius(), 80);
    const std::vector<uint8_t> before = rows();

    const Pixels under = QuickDrag();
    ASSERT_EQ(under.size(), 21u);
    SaveViewPicture("rgb_stroke_4096");

    const auto painted = [&](int x, int y) {
        uint8_t px[3] = {};
        return tx->GetPixel(x, y, px) && px[0] == 250 && px[1] == 20 && px[2] == 200;
    };
    int gaps = 0;
    for (const auto& [x, y] : PolylinePixels(under))
        gaps += !painted(x, y);
    EXPECT_EQ(gaps, 0) << "every pixel along the drag is painted";
    // The stroke is as wide as the brush all along: across the line at its
    // middle, 70 pixels to either side.
    const auto [cx, cy] = under[10];
    for (int d = -70; d <= 70; d += 10)
        EXPECT_TRUE(painted(cx + d * 110 / 219, cy - d * 190 / 219)) << d;
    EXPECT_FALSE(painted(cx - 120 * 110 / 219, cy + 120 * 190 / 219)) << "nothing beyond the brush";

    ASSERT_TRUE(M4TRundo_Undo());
    EXPECT_EQ(M4TRundo_nRecords(), 0);
    const std::vector<uint8_t> after = rows();
    size_t differ = 0;
    for (size_t i = 0; i < before.size(); ++i)
        differ += before[i] != after[i];
    EXPECT_EQ(differ, 0u) << "one Undo gives back every byte";
    SaveViewPicture("rgb_stroke_4096_undone");
    EXPECT_EQ(Log.Boxes.Count(), 0u);
}

// A quick drag of 20 mouse steps across a 4096² layer with each of the
// brushes that paint the shown map themselves (RGBA, RGB, 8-bit), radius
// 10 as a user leaves it: by the time the release is handled the whole band
// is painted (some 700 dabs, each first saved for undo), one Undo takes it
// back byte for byte, and the view shows the band.
TEST_F(ViewUndoWithBackup, QuickDragOfEachBrushOnALargeLayerPaintsItsBandByTheRelease)
{
    constexpr int kSide = 4096, kRadius = 10;
    AddProjectMaps([](int, int) { return 50.0f; });
    const struct
    {
        const char* Layer;
        int Type;
        int Command;
        int Mode;
        std::vector<uint8_t> Paint;
    } brushes[] = {
        {"RGBA_layer", MAPTYPE_RGBA, CMD_RGBA_BRUSH, MOUSE_BRUSH_RGBA, {250, 20, 200, 128}},
        {"TX", MAPTYPE_RGB, CMD_RGB_BRUSH, MOUSE_BRUSH_RGB, {250, 20, 200}},
        {"Byte_layer", MAPTYPE_BYTE, CMD_BYTE_BRUSH, MOUSE_BRUSH_BYTE, {200}},
    };
    for (const auto& b : brushes)
    {
        SCOPED_TRACE(b.Layer);
        CMapWrap* layer = AddMap(b.Layer, b.Type, kSide, kSide, [](int x, int y, uint8_t* p) {
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 7;
            p[3] = 255;
        });
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->GetAllocMode(), MAPALLOC_RAM);
        const size_t pixel = static_cast<size_t>(layer->GetPixelSize());
        ASSERT_EQ(pixel, b.Paint.size());
        const auto rows = [&] {
            std::vector<uint8_t> out(static_cast<size_t>(kSide) * kSide * pixel);
            for (int y = 0; y < kSide; ++y)
                std::memcpy(&out[static_cast<size_t>(y) * kSide * pixel], layer->GetLinePtr(y), kSide * pixel);
            return out;
        };
        ASSERT_TRUE(View->ShowMap(b.Layer, true, false));
        ASSERT_TRUE(Shown(b.Layer));
        Command(b.Command);
        ASSERT_EQ(View->GetMouseMode(), b.Mode);
        switch (b.Mode)
        {
        case MOUSE_BRUSH_RGBA: {
            CPaintTools_RGBA_dlg* tool = MapToolWindows().RGBABrush();
            ASSERT_NE(tool, nullptr);
            const int ids[] = {CPaintTools_RGBA_dlg::IDC_RED, CPaintTools_RGBA_dlg::IDC_GREEN,
                               CPaintTools_RGBA_dlg::IDC_BLUE, CPaintTools_RGBA_dlg::IDC_ALPHA};
            for (size_t i = 0; i < 4; ++i)
                Type(tool, ids[i], std::to_string(b.Paint[i]));
            Type(tool, CPaintTools_dlg::IDC_SIZE, std::to_string(kRadius));
            break;
        }
        case MOUSE_BRUSH_RGB: {
            CPaintTools_RGB_dlg* tool = MapToolWindows().RGBBrush();
            ASSERT_NE(tool, nullptr);
            tool->SetColour(b.Paint[0], b.Paint[1], b.Paint[2]);
            Type(tool, CPaintTools_dlg::IDC_SIZE, std::to_string(kRadius));
            break;
        }
        default: {
            CPaintTools_BYTE_dlg* tool = MapToolWindows().ByteBrush();
            ASSERT_NE(tool, nullptr);
            Type(tool, CPaintTools_BYTE_dlg::IDC_VALUE, std::to_string(b.Paint[0]));
            Type(tool, CPaintTools_dlg::IDC_SIZE, std::to_string(kRadius));
            break;
        }
        }
        ASSERT_EQ(View->GetBrushRadius(), kRadius);
        const std::vector<uint8_t> before = rows();

        // 5 pixels between dabs.
        const Pixels under = QuickDrag();
        ASSERT_EQ(under.size(), 21u);
        // What the view shows by the release, dab by dab, is what drawing
        // the map afresh shows.
        SaveViewWindow(std::string("drag_4096_") + b.Layer);
        const std::vector<uint32_t> shown = Cells();
        ASSERT_FALSE(shown.empty());
        SaveViewPicture(std::string("drag_4096_") + b.Layer + "_redrawn");
        EXPECT_TRUE(Cells() == shown) << "the band is in the view";

        const auto painted = [&](int x, int y) {
            std::vector<uint8_t> px(pixel);
            return layer->GetPixel(x, y, px.data()) && px == b.Paint;
        };
        int gaps = 0;
        for (const auto& [x, y] : PolylinePixels(under))
            gaps += !painted(x, y);
        EXPECT_EQ(gaps, 0) << "every pixel along the drag is painted";
        // As wide as the brush: 8 pixels across the line at its middle.
        const auto [cx, cy] = under[10];
        for (int d = -8; d <= 8; d += 2)
            EXPECT_TRUE(painted(cx + d * 110 / 219, cy - d * 190 / 219)) << d;
        EXPECT_FALSE(painted(cx - 20 * 110 / 219, cy + 20 * 190 / 219)) << "nothing beyond the brush";

        ASSERT_TRUE(M4TRundo_Undo());
        EXPECT_EQ(M4TRundo_nRecords(), 0);
        EXPECT_TRUE(rows() == before) << "one Undo gives back every byte";
        Command(b.Command); // the brush off again
    }
    EXPECT_EQ(Log.Boxes.Count(), 0u);
}

// Edit > Undo right after a long stroke (an RGB brush of radius 300 over the
// whole of a 4096² map, every one of its 4096 blocks saved) while the
// stroke's blocks are still being written: the undo waits for the block
// being written and no more, the window turns on under its progress, and
// every byte comes back; the stroke's other blocks are never written.
TEST_F(ViewUndoWithBackup, UndoRightAfterALongStrokeRestoresWhileItsBlocksAreBeingWritten)
{
    constexpr int kSide = 4096, kRadius = 300;
    AddProjectMaps([](int, int) { return 50.0f; });
    CMapWrap* tx = AddMap("TX", MAPTYPE_RGB, kSide, kSide, [](int x, int y, uint8_t* p) {
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = static_cast<uint8_t>(x ^ y);
    });
    ASSERT_NE(tx, nullptr);
    const std::vector<uint8_t> before = Bytes(*tx);
    ASSERT_TRUE(View->ShowMap("TX", true, false));
    ASSERT_TRUE(Shown("TX"));
    Command(CMD_RGB_BRUSH);
    CPaintTools_RGB_dlg* tool = MapToolWindows().RGBBrush();
    ASSERT_NE(tool, nullptr);
    tool->SetColour(10, 200, 30);
    Type(tool, CPaintTools_dlg::IDC_SIZE, std::to_string(kRadius));
    ASSERT_EQ(View->GetBrushRadius(), kRadius);

    // The first block file waits, on the writer's thread, until the log
    // says that the undo waits for it.
    std::atomic<int> written{0};
    std::atomic<bool> writing{false};
    m_HostShell.BeforeSave = [&](const std::string& file) {
        if (file.find("/Records/") == std::string::npos || written++ != 0)
            return;
        writing = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (Log.ReadLog().find("waiting for the block of 'RGB brush stroke'") == std::string::npos &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // Rows 2 x 300 pixels apart, to and fro: every block of the map.
    Mouse(wxEVT_LEFT_DOWN, 0, 150);
    for (int row = 0; 150 + row * 600 < kSide + 300; ++row)
    {
        const int y = std::min(150 + row * 600, kSide - 1);
        Mouse(wxEVT_MOTION, row % 2 ? kSide - 1 : 0, y);
        Mouse(wxEVT_MOTION, row % 2 ? 0 : kSide - 1, y);
    }
    Mouse(wxEVT_LEFT_UP, 0, kSide - 1);
    ASSERT_EQ(M4TRundo_nRecords(), 1);
    ASSERT_TRUE(m4tr::test::YieldUntil([&] { return writing.load(); })) << "the writer starts";

    std::vector<std::string> texts;
    int samples = 0;
    m_HostShell.Sample = [&](const std::string& text) {
        ++samples;
        View->OnTimerId(CM4TRView::TIMER_TICK); // the window's tick turns under the box
        if (texts.empty() || texts.back() != text)
            texts.push_back(text);
        if (text != "Restoring map 'TX'")
            return;
        // The progress window over the main window as the user sees it, the
        // last time it moved on.
        m4tr::test::RunEventLoopFor(100);
        for (wxWindow* w : wxTopLevelWindows)
            if (w != Frame && w->IsShown() && !dynamic_cast<CPaintTools_dlg*>(w))
                m4tr::test::SaveWindowSnapshot(w, m4tr::test::BinaryDir() / "view_undo", "long_stroke_undo_progress",
                                               false);
    };
    const size_t mark = Log.LogView.Texts().size();
    const bool undone = M4TRundo_Undo();
    m_HostShell.Sample = nullptr;
    m_HostShell.BeforeSave = nullptr;
    ASSERT_TRUE(undone);
    EXPECT_EQ(Count(ReportsSince(mark), "error"), 0);
    EXPECT_EQ(written.load(), 1) << "the undone stroke's other blocks are not written";
    EXPECT_GT(samples, 1) << "the undo shows its progress";
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Restoring map 'TX'"), texts.end()) << texts.size();
    EXPECT_EQ(M4TRundo_nRecords(), 0);
    EXPECT_TRUE(Bytes(*tx) == before) << "every byte is back";
    ASSERT_TRUE(Shown("TX"));
    SaveViewWindow("long_stroke_undone");
    EXPECT_EQ(Log.Boxes.Count(), 0u);
}

// Edit > Undo of a whole-map record of a height field held in memory tiles,
// after the map was made again at another size: while the record's file
// loads, its progress box is up, the view's timer runs on, and the height
// field keeps its tab, highlighted, and stays the map shown; afterwards it
// holds the record's bytes, still shown under its own tab.
TEST_F(ViewUndoWithBackup, AWholeMapUndoKeepsTheMapsTabShownWhileItsRecordLoads)
{
    constexpr int kSide = 4100; // above the pixel count kept in one block
    AddProjectMaps([](int, int) { return 50.0f; });
    ASSERT_TRUE(HF->FreeMap(true));
    ASSERT_TRUE(HF->InitMap(kSide, kSide, MAPTYPE_HF, 10.0f, false));
    ASSERT_TRUE(HF->IsMosaic());
    for (int y = 0; y < kSide; y += 8)
        for (int x = 0; x < kSide; x += 8)
        {
            const float alt = static_cast<float>(x % 251) * 3.0f + static_cast<float>(y % 127) * 0.5f;
            ASSERT_TRUE(HF->SetPixel(x, y, &alt));
        }
    ASSERT_TRUE(HF->SetMapFlag(MAPFLAG_READY, true));
    const std::vector<uint8_t> before = Bytes(*HF);
    ASSERT_TRUE(M4TRundo_BackupMaps("HF", "Calc HF", 0, ""));
    ASSERT_EQ(M4TRundo_nRecords(), 1);

    // "Calc HF" made the height field again, smaller.
    ASSERT_TRUE(HF->FreeMap(true));
    ASSERT_TRUE(HF->InitMap(kW * 4, kH * 4, MAPTYPE_HF, 2.5f, false));
    for (int y = 0; y < kH * 4; ++y)
    {
        auto* row = reinterpret_cast<float*>(HF->GetLinePtr(y));
        ASSERT_NE(row, nullptr);
        for (int x = 0; x < kW * 4; ++x)
            row[x] = static_cast<float>(x - y);
    }
    ASSERT_TRUE(HF->SetMapFlag(MAPFLAG_READY, true));
    ASSERT_TRUE(View->ShowMap("HF", true, false));
    ASSERT_TRUE(Shown("HF"));

    // What the view's tabs and picture are while the progress box is up.
    struct Sampled
    {
        std::string Text, Shown, Active;
        bool HasTab = false;
    };
    std::vector<Sampled> samples;
    const auto tabsNow = [&](Sampled& s) {
        const CTabStrip& tabs = View->TabStrip();
        s.Shown = View->GetShownMapName();
        for (const CTabStrip::Tab& tab : tabs.Tabs)
            s.HasTab = s.HasTab || tab.Name == "HF";
        if (tabs.Active >= 0 && tabs.Active < static_cast<int>(tabs.Tabs.size()))
            s.Active = tabs.Tabs[static_cast<size_t>(tabs.Active)].Name;
    };
    m_HostShell.Sample = [&](const std::string& text) {
        View->OnTimerId(CM4TRView::TIMER_TICK);
        Sampled s;
        s.Text = text;
        tabsNow(s);
        if (s.Text.rfind("Loading '", 0) == 0 &&
            std::none_of(samples.begin(), samples.end(),
                         [](const Sampled& o) { return o.Text.rfind("Loading '", 0) == 0; }))
            SaveViewWindow("whole_map_undo_loading");
        samples.push_back(s);
    };
    const size_t mark = Log.LogView.Texts().size();
    const bool undone = M4TRundo_Undo();
    m_HostShell.Sample = nullptr;
    ASSERT_TRUE(undone);
    EXPECT_EQ(Count(ReportsSince(mark), "error"), 0);
    EXPECT_EQ(M4TRundo_nRecords(), 0);

    int loading = 0;
    for (const Sampled& s : samples)
    {
        SCOPED_TRACE(s.Text);
        loading += s.Text.rfind("Loading '", 0) == 0;
        EXPECT_TRUE(s.HasTab) << "the height field keeps its tab";
        EXPECT_EQ(s.Active, "HF");
        EXPECT_EQ(s.Shown, "HF");
    }
    EXPECT_GT(loading, 0) << "the record's load shows its progress";

    for (int i = 0; i < 3; ++i)
        View->OnTimerId(CM4TRView::TIMER_TICK);
    Sampled after;
    tabsNow(after);
    EXPECT_TRUE(after.HasTab);
    EXPECT_EQ(after.Active, "HF");
    EXPECT_EQ(after.Shown, "HF");
    CMapWrap* hf = nullptr;
    ASSERT_TRUE(GetMap("HF", &hf));
    EXPECT_EQ(hf, HF) << "the map itself stays in the project";
    ASSERT_EQ(HF->GetWidth(), kSide);
    ASSERT_EQ(HF->GetHeight(), kSide);
    EXPECT_TRUE(Bytes(*HF) == before) << "every byte of the record";
    SaveViewPicture("whole_map_undone"); // redraws the map first
    SaveViewWindow("whole_map_undo_loaded");
    EXPECT_EQ(Log.Boxes.Count(), 0u);
}

// A sea flood from the tool over a basin, with the automatic backup on,
// is taken back by Edit > Undo: the water map byte for byte and the list
// of water bodies.
TEST_F(ViewUndoWithBackup, FloodFromTheToolIsUndone)
{
    AddProjectMaps([](int x, int y) { return x >= 20 && x < 60 && y >= 20 && y < 50 ? -10.0f : 20.0f; });
    const std::vector<uint8_t> before = Bytes(*WM);
    Command(CMD_FLOOD);
    ASSERT_TRUE(Shown("WM"));
    ASSERT_EQ(View->GetMouseMode(), MOUSE_FLOOD);
    CFloodTools_dlg* tool = MapToolWindows().FloodTool();
    ASSERT_NE(tool, nullptr);
    using F = CFloodTools_dlg;
    Choose(tool, F::IDC_WATER_TYPE, 0); // "Sea"
    ASSERT_TRUE(tool->LevelMode());
    Type(tool, F::IDC_VALUE, "0");
    Click(tool, F::IDC_OVERFLOW, false);
    Mouse(wxEVT_LEFT_DOWN, 30, 30);
    Mouse(wxEVT_LEFT_UP, 30, 30);
    ASSERT_TRUE(m4tr::test::WaitUntil([&] { return !Group->Calc().IsBusy(); })) << Log.ReadEntries();
    WMPixel inside{};
    ASSERT_TRUE(WM->GetPixel(30, 30, &inside));
    EXPECT_EQ(inside.Type, WATER_SEA);
    EXPECT_EQ(Group->WBL_nBodies(), 1);
    SaveViewPicture("flood_before_undo");
    ASSERT_EQ(M4TRundo_nRecords(), 1);

    ASSERT_TRUE(M4TRundo_Undo());
    EXPECT_TRUE(Differ(before, Bytes(*WM), kW, sizeof(WMPixel)).empty());
    EXPECT_EQ(Group->WBL_nBodies(), 0);
    EXPECT_EQ(Log.Boxes.Count(), 0u) << "no \"Nothing to undo\"";
    ASSERT_TRUE(Shown("WM"));
    SaveViewPicture("flood_undone");
}

// "Overflow test" with 0.1 km² at 10 m per pixel is 1,000 pixels: a sea
// that would cover the whole 16,000-pixel plain stops at the limit, tells
// why, and leaves the water map as it was, with no undo step; also where it
// meets a sea that lies lower.
TEST_F(ViewUndoWithBackup, ToolFloodWithTheAreaLimitStopsAtTheLimit)
{
    AddProjectMaps([](int, int) { return -10.0f; });
    Command(CMD_FLOOD);
    ASSERT_TRUE(Shown("WM"));
    CFloodTools_dlg* tool = MapToolWindows().FloodTool();
    ASSERT_NE(tool, nullptr);
    using F = CFloodTools_dlg;
    Choose(tool, F::IDC_WATER_TYPE, 0); // "Sea"
    Type(tool, F::IDC_VALUE, "0");
    Click(tool, F::IDC_OVERFLOW, true);
    Type(tool, F::IDC_MAX_AREA, "0.1");
    Log.Boxes.SetDefaultAnswer(platform::IDOK);
    for (const bool lowerSea : {false, true})
    {
        SCOPED_TRACE(lowerSea ? "beside a lower sea" : "on a dry plain");
        if (lowerSea)
        {
            CWaterBody* body = nullptr;
            ASSERT_TRUE(Group->WBL_AddWB(&body));
            body->Type = WATER_SEA;
            body->WaterLevel = -5.0f;
            const WMPixel sea{body->WaterID, WATER_SEA, 0, -5.0f};
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < 20; ++x)
                    ASSERT_TRUE(WM->SetPixel(x, y, &sea));
        }
        const int bodies = Group->WBL_nBodies();
        const std::vector<uint8_t> before = Bytes(*WM);
        const size_t boxes = Log.Boxes.Count();
        Mouse(wxEVT_LEFT_DOWN, 80, 50);
        Mouse(wxEVT_LEFT_UP, 80, 50);
        int maxArea = 0;
        ASSERT_TRUE(Group->Settings().List().GetItemValueA("Temp.ManualFlood.MaxArea", VarID_int, &maxArea));
        EXPECT_EQ(maxArea, 1000);
        ASSERT_TRUE(m4tr::test::WaitUntil([&] { return !Group->Calc().IsBusy(); })) << Log.ReadEntries();
        const auto changed = Differ(before, Bytes(*WM), kW, sizeof(WMPixel));
        EXPECT_TRUE(changed.empty()) << changed.size() << " pixels changed";
        EXPECT_EQ(Group->WBL_nBodies(), bodies);
        const auto texts = Log.Boxes.Texts();
        ASSERT_EQ(texts.size(), boxes + 1);
        EXPECT_EQ(texts.back().rfind("Flood failed:\r\nMaximum area exceeded (", 0), 0u) << texts.back();
        EXPECT_EQ(M4TRundo_nRecords(), 0) << "a flood that changed nothing leaves no undo step";
        SaveViewPicture(lowerSea ? "flood_limited_beside_sea" : "flood_limited");
    }
}
} // namespace view_undo_with_backup
