// The view's screen buffer: zoom and origin, the choice of the buffer's
// rectangle and step, the render job's blocks, the colouring and the paint
// (also rendered to a picture under the build folder).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "host/CProgressBox.h"
#include "host/HostShell.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MipMaps.h"
#include "maps/ProjectMapList.h"
#include "project/CMapGroup.h"
#include "project/ProjectHostShell.h"
#include "project/CThreadManager.h"
#include "support/LogEnv.h"
#include "ProjectTestEnv.h"
#include "ui/view/ImageDrape.h"
#include "ui/view/PixelColours.h"
#include "ui/view/ScreenBuffer.h"
#include "ui/view/ViewGeometry.h"
#include "vars/CBufferWrap.h"
#include "vars/DisplaySchemes.h"
#include "vars/SettingsTree.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/VarTypes.h"

namespace fs = std::filesystem;
using m4tr::test::LogEnv;

namespace
{
// A colour of its own for each map pixel of a small map.
uint32_t CellColour(int x, int y)
{
    return static_cast<uint32_t>((x * 20 + 10) | ((y * 20 + 10) << 8) | (0x80 << 16));
}

class TestHost final : public IScreenBufferHost
{
  public:
    CMapWrap* Map = nullptr;
    std::string Name = "HF";
    int DisplayType = 200;
    bool Allowed = true;
    // Pixel where the colour rule fails (-1: never).
    int FailX = -1, FailY = -1;
    int Finished = 0;
    std::vector<std::pair<int, int>> Asked;
    // The water map's companions as the last colour call got them.
    std::vector<std::string> AuxMaps;
    std::mutex Mutex;

    bool MapRedrawAllowed() override { return Allowed; }
    CMapWrap* GetShownMap() override { return Map; }
    std::string GetShownMapName() override { return Name; }
    int GetDisplayType() override { return DisplayType; }
    // The render calls it on the thread that runs the job.
    bool GetPixelColour(int x, int y, CMapWrap*, uint32_t& colour, CVarList* aux) override
    {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Asked.emplace_back(x, y);
            AuxMaps.clear();
            CVar* var = nullptr;
            for (int i = 0; aux && aux->GetItemI(i, &var) && var; ++i)
            {
                auto* m = static_cast<CMapWrap*>(var->GetDataPtr());
                AuxMaps.push_back(var->GetName() + (m && m->IsInitialised() ? ":map" : ":none"));
            }
        }
        if (x == FailX && y == FailY)
            return false;
        colour = CellColour(x, y);
        return true;
    }
    void OnRenderFinished() override { ++Finished; }
    // The render job colours block by block: OnBlock sees each one start.
    void BeginColouring(int step, int mipFactor) override
    {
        Began.emplace_back(step, mipFactor);
        if (OnBlock)
            OnBlock();
    }
    CImageDrape* GetImageDrape() override { return Drape; }
    std::vector<std::pair<int, int>> Began;
    std::function<void()> OnBlock;
    CImageDrape* Drape = nullptr;
};

// A map of the size and type in memory.
struct SmallMap
{
    SmallMap(int w, int h, int type = MAPTYPE_HF) { EXPECT_TRUE(Map.InitMap2(w, h, type, 1.0f, false, MAPALLOC_RAM, 0)); }
    CMapWrap Map;
};

CViewGeometry BaseZoomed(int mapW, int mapH, ScrRect32 draw)
{
    CViewGeometry g;
    g.MapW = mapW;
    g.MapH = mapH;
    g.DrawRect = draw;
    EXPECT_TRUE(g.BaseZoom());
    return g;
}

// One buffer setting changed for a scope, its default back afterwards.
template <class T> class BufferSettingFor
{
  public:
    BufferSettingFor(const char* name, int type, T value, T def) : m_Name(name), m_Type(type), m_Default(def)
    {
        EXPECT_TRUE(SetAppValue(m_Name, m_Type, &value));
    }
    ~BufferSettingFor() { EXPECT_TRUE(SetAppValue(m_Name, m_Type, &m_Default)); }

  private:
    const char* m_Name;
    int m_Type;
    T m_Default;
};
using MaxSizeFor = BufferSettingFor<int>;
constexpr const char* kMaxSize = "Local.UI.View.Buffer.MaxSize";

std::string Rgb(const wxImage& img, int x, int y)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x", img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
    return text;
}

std::string Rgb(uint32_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return text;
}
} // namespace

TEST(ViewGeometry, BaseZoomCentresTheMapAndMapsBothWays)
{
    LogEnv log;
    const CViewGeometry g = BaseZoomed(512, 512, {0, 0, 1000, 800});
    EXPECT_TRUE(g.BaseZoomFlag);
    EXPECT_FLOAT_EQ(g.Zoom, 801.0f / 512.0f);
    // Centred across, filling the height.
    const int leftMargin = g.MapScrRect.left - g.ScrRect.left;
    const int rightMargin = g.ScrRect.right - g.MapScrRect.right;
    EXPECT_GT(leftMargin, 90);
    EXPECT_LE(std::abs(leftMargin - rightMargin), 1);
    EXPECT_EQ(g.MapScrRect.bottom, 800);
    EXPECT_LE(g.MapScrRect.top, 1);
    // The visible rectangle is the map (the top row may be cut by rounding).
    EXPECT_EQ(g.VisRect.x1, 0);
    EXPECT_EQ(g.VisRect.y1, 0);
    EXPECT_EQ(g.VisRect.x2, 511);
    EXPECT_GE(g.VisRect.y2, 510);
    EXPECT_TRUE(log.LogView.Texts().empty()) << log.LogView.Texts().front();

    // Map y grows upwards: row 0 is at the bottom, and screen and map
    // coordinates map back onto each other.
    int sy0 = 0, syTop = 0;
    g.GetScrYEx(sy0, 0, false);
    g.GetScrYEx(syTop, 511, false);
    EXPECT_GT(sy0, syTop);
    // (The top row's screen span starts at the window's edge, where the
    // mapping back rounds past the map.)
    for (int m : {0, 1, 100, 255, 510})
    {
        int sx = 0, sy = 0, mx = -1, my = -1;
        g.GetScrXEx(sx, m, false);
        g.GetScrYEx(sy, m, false);
        EXPECT_TRUE(g.GetMapX(mx, sx + 1));
        EXPECT_TRUE(g.GetMapY(my, sy - 1));
        EXPECT_EQ(mx, m);
        EXPECT_EQ(my, m);
    }
    int mx = 0;
    EXPECT_FALSE(g.GetMapX(mx, 10)) << "left margin";
}

TEST(ViewGeometry, BaseZoomNeedsTwoPixelsEachWay)
{
    CViewGeometry g;
    g.MapW = 1;
    g.MapH = 300;
    g.DrawRect = {0, 0, 400, 300};
    g.ViewRect = {5, 6, 7, 8};
    EXPECT_FALSE(g.BaseZoom());
    EXPECT_FALSE(g.BaseZoomFlag);
    EXPECT_TRUE(g.ViewRect == (MapRect32{5, 6, 7, 8}));
}

// While the window is laid out its drawing area can be empty or a few
// pixels (below the tab strip): nothing to map, and no report.
TEST(ViewGeometry, AnEmptyOrTinyDrawingAreaIsNoError)
{
    LogEnv log;
    for (const ScrRect32 draw : {ScrRect32{0, 0, 0, 0}, ScrRect32{0, 30, 1, 1}, ScrRect32{0, 30, 100, 20},
                                 ScrRect32{0, 0, 1, 1}, ScrRect32{0, 24, 3, 25}})
    {
        CViewGeometry g;
        g.MapW = 512;
        g.MapH = 512;
        g.DrawRect = draw;
        g.BaseZoom();
        g.CalcZoom();
    }
    EXPECT_TRUE(log.LogView.Texts().empty()) << log.LogView.Texts().front();
}

TEST(ViewGeometry, WheelZoomInStopsAtEightOrThirtyOnDesignMaps)
{
    // The map edge sets the base zoom on an 800 pixel square: 100 gives 8,
    // 94 about 8.5, 27 about 29.6 and 26 about 30.8.
    const struct
    {
        int Edge;
        int DisplayType;
        bool Zooms;
    } cases[] = {{100, 200, true}, {94, 200, false}, {94, 100, true}, {27, 100, true}, {26, 100, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("edge " + std::to_string(c.Edge) + ", display type " + std::to_string(c.DisplayType));
        const CViewGeometry g = BaseZoomed(c.Edge, c.Edge, {0, 0, 799, 799});
        MapRect32 rect;
        ASSERT_EQ(g.ZoomInRect(c.DisplayType, rect), c.Zooms);
        if (!c.Zooms)
            continue;
        // Half the width and height about the centre.
        const int w = c.Edge, half = w / 2, quarter = w / 4;
        EXPECT_TRUE(rect == (MapRect32{half - quarter, half - quarter, half + quarter, half + quarter}));
    }
}

TEST(ViewGeometry, ZoomOutDoublesTheVisibleRectangleAndCountsHeldEdges)
{
    CViewGeometry g;
    g.MapW = g.MapH = 200;
    const struct
    {
        MapRect32 Visible;
        MapRect32 Out;
        int Held;
    } cases[] = {
        {{80, 80, 119, 119}, {60, 60, 140, 140}, 0},   // room on every side
        {{10, 10, 59, 59}, {0, 0, 85, 85}, 2},         // low edges
        {{50, 10, 150, 40}, {0, 0, 199, 56}, 3},       // both x edges and the bottom
        {{0, 0, 150, 150}, {0, 0, 199, 199}, 4},
    };
    for (const auto& c : cases)
    {
        g.VisRect = c.Visible;
        MapRect32 out;
        EXPECT_EQ(g.ZoomOutRect(out), c.Held) << c.Visible.x1 << "," << c.Visible.y1;
        EXPECT_TRUE(out == c.Out) << out.x1 << "," << out.y1 << "," << out.x2 << "," << out.y2;
    }
}

TEST(ViewGeometry, WheelStepsInAndBackOutToTheWholeMap)
{
    LogEnv log;
    SmallMap map(200, 200);
    TestHost host;
    host.Map = &map.Map;
    CScreenBuffer buffer(host);
    buffer.Geom.DrawRect = {0, 0, 400, 400};
    buffer.BaseZoom();
    ASSERT_TRUE(buffer.Geom.BaseZoomFlag);
    EXPECT_FALSE(buffer.ZoomOut()) << "already at base zoom";

    ASSERT_TRUE(buffer.ZoomIn());
    EXPECT_FALSE(buffer.Geom.BaseZoomFlag);
    EXPECT_TRUE(buffer.Geom.SavedBaseZoom);
    EXPECT_TRUE(buffer.Geom.ViewRect == (MapRect32{50, 50, 150, 150}));
    ASSERT_TRUE(buffer.ZoomIn());
    EXPECT_GT(buffer.Geom.Zoom, 7.0f);
    int steps = 0;
    while (!buffer.Geom.BaseZoomFlag && steps < 10)
    {
        ASSERT_TRUE(buffer.ZoomOut());
        ++steps;
    }
    EXPECT_TRUE(buffer.Geom.BaseZoomFlag);
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(buffer.Geom.ViewRect == (MapRect32{0, 0, 199, 199}));

    host.Allowed = false;
    EXPECT_FALSE(buffer.ZoomIn()) << "no zoom while the view may not redraw";
    EXPECT_TRUE(log.LogView.Texts().empty()) << log.LogView.Texts().front();
}

TEST(BufferPlan, StepRectangleAndMipFactor)
{
    LogEnv log;
    // 512 x 512 at base zoom: one cell per pixel, the whole map.
    {
        const CViewGeometry g = BaseZoomed(512, 512, {0, 0, 1000, 800});
        const BufferPlan plan = PlanBuffer(g, BufferSettings{}, false, {}, 0);
        EXPECT_EQ(plan.Step, 1);
        EXPECT_TRUE(plan.Rect == (MapRect32{0, 0, 511, 511}));
        EXPECT_TRUE(plan.Recreate);
    }
    // 16384 x 16384 at base zoom with MaxSize 1024: step 16, coloured from
    // the mip level of step 16, whose top divisor is 16 too.
    {
        const CViewGeometry g = BaseZoomed(16384, 16384, {0, 0, 1000, 800});
        BufferSettings s;
        s.MaxSize = 1024;
        const BufferPlan plan = PlanBuffer(g, s, false, {}, 0);
        EXPECT_EQ(plan.Step, 16);
        EXPECT_EQ((plan.Rect.x2 - plan.Rect.x1 + 1) / plan.Step, 1024);
        EXPECT_EQ(MipFactorForStep(plan.Step, MipIncrementForType(MAPTYPE_HF)), 16);
        EXPECT_EQ(TopMipDivisor(16384, 16384, 4), 16);
    }
    const struct
    {
        int Step, Increment, Factor;
    } mips[] = {{1, 4, 1}, {2, 4, 1}, {4, 4, 4}, {8, 4, 4}, {16, 4, 16}, {32, 4, 16}, {8, 2, 8}, {2, 2, 2}};
    for (const auto& m : mips)
        EXPECT_EQ(MipFactorForStep(m.Step, m.Increment), m.Factor) << "step " << m.Step << ", increment " << m.Increment;
    EXPECT_EQ(MipIncrementForType(MAPTYPE_RGB), 2);
    EXPECT_EQ(MipIncrementForType(MAPTYPE_DM), 4);
}

// A map far wider than high (a strip of a big import) fills less than a
// cell of the step across its height: its buffer still has a row, and the
// plan made for it keeps it instead of starting the render over and over.
TEST(BufferPlan, AFlatWideMapGetsABufferThatItsNextPlanKeeps)
{
    LogEnv log;
    for (const auto& [w, h] : {std::pair{9000, 16}, std::pair{9000, 3}, std::pair{20000, 40}, std::pair{16, 9000}})
    {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const CViewGeometry g = BaseZoomed(w, h, {0, 0, 1000, 600});
        const BufferPlan plan = PlanBuffer(g, BufferSettings{}, false, {}, 0);
        EXPECT_TRUE(plan.Rect.x1 >= 0 && plan.Rect.x1 <= plan.Rect.x2 && plan.Rect.x2 < w);
        EXPECT_TRUE(plan.Rect.y1 >= 0 && plan.Rect.y1 <= plan.Rect.y2 && plan.Rect.y2 < h);
        EXPECT_FALSE(PlanBuffer(g, BufferSettings{}, false, plan.Rect, plan.Step).Recreate);

        SmallMap map(w, h);
        TestHost host;
        host.Map = &map.Map;
        CScreenBuffer buffer(host);
        buffer.Geom.DrawRect = {0, 0, 1000, 600};
        buffer.BaseZoom();
        EXPECT_FALSE(buffer.PrepareBuffer(true)) << "no project: the buffer is made, no render starts";
        EXPECT_TRUE(buffer.GetBufferRect() == plan.Rect);
        EXPECT_EQ(buffer.GetStep(), plan.Step);
        EXPECT_TRUE(buffer.HasBitmap());
        EXPECT_EQ(buffer.GetBufferWidth(), (plan.Rect.x2 - plan.Rect.x1) / plan.Step + 1);
        EXPECT_EQ(buffer.GetBufferHeight(), (plan.Rect.y2 - plan.Rect.y1) / plan.Step + 1);
    }
}

TEST(BufferPlan, ZoomedInHoldsNoMoreThanTheScreenAndSurroundsTheView)
{
    LogEnv log;
    CViewGeometry g = BaseZoomed(4096, 4096, {0, 0, 1000, 800});
    // A quarter of the map across, centred: 1024 pixels on a 1000 pixel
    // screen need step 2.
    g.ViewRect = {1536, 1536, 2559, 2559};
    g.CalcZoom();
    ASSERT_FALSE(g.BaseZoomFlag);
    const int visW = g.VisRect.x2 - g.VisRect.x1 + 1;
    const struct
    {
        bool Surrounds;
        float Factor;
        float Covered; // buffer width over visible width
        int Step;      // the surroundings may coarsen the step to stay within MaxSize
    } cases[] = {{true, 2.5f, 2.5f, 4}, {true, 0.5f, 1.0f, 2}, {false, 2.5f, 1.0f, 2}, {true, 1.0f, 1.0f, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.Surrounds ? "surrounds " : "no surrounds ") + std::to_string(c.Factor));
        BufferSettings s;
        s.PrepSurrounds = c.Surrounds;
        s.PrepSurroundsFactor = c.Factor;
        const BufferPlan plan = PlanBuffer(g, s, false, {}, 0);
        EXPECT_EQ(plan.Step, c.Step);
        const int bufW = plan.Rect.x2 - plan.Rect.x1 + 1;
        EXPECT_NEAR(static_cast<float>(bufW) / static_cast<float>(visW), c.Covered, 0.01f);
        EXPECT_LE(plan.Rect.x1, g.VisRect.x1);
        EXPECT_GE(plan.Rect.x2, g.VisRect.x2);
        if (c.Covered == 1.0f)
        {
            EXPECT_TRUE(plan.Rect == (MapRect32{g.VisRect.x1, g.VisRect.y1, g.VisRect.x2, g.VisRect.y2}));
        }
    }

    // A small pan inside the buffer keeps it; a finer step or a rebuild does not.
    const BufferPlan first = PlanBuffer(g, BufferSettings{}, false, {}, 0);
    CViewGeometry panned = g;
    panned.ViewRect = {1600, 1600, 2623, 2623};
    panned.CalcZoom();
    EXPECT_FALSE(PlanBuffer(panned, BufferSettings{}, false, first.Rect, first.Step).Recreate);
    EXPECT_TRUE(PlanBuffer(panned, BufferSettings{}, true, first.Rect, first.Step).Recreate);
    EXPECT_TRUE(PlanBuffer(panned, BufferSettings{}, false, first.Rect, first.Step * 2).Recreate);
}

TEST(BufferPlan, SettingsAreHeldToTheirLimitsAndWrittenWhenMissing)
{
    LogEnv log;
    const struct
    {
        int MaxSize;
        bool Surrounds;
        float Factor;
        int WantMax;
        float WantFactor;
    } cases[] = {{100, true, 2.5f, 512, 2.5f}, {2048, true, 0.5f, 2048, 1.0f}, {1024, false, 3.0f, 1024, 1.0f}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(SetAppValue("Local.UI.View.Buffer.MaxSize", VarID_int, &c.MaxSize));
        ASSERT_TRUE(SetAppValue("Local.UI.View.Buffer.PrepSurrounds", VarID_bool, &c.Surrounds));
        ASSERT_TRUE(SetAppValue("Local.UI.View.Buffer.PrepSurroundsFactor", VarID_float, &c.Factor));
        const BufferSettings s = ReadBufferSettings();
        EXPECT_EQ(s.MaxSize, c.WantMax);
        EXPECT_FLOAT_EQ(s.PrepSurroundsFactor, c.WantFactor);
    }
    // MaxSize 100 acts as 512: a 2048 map at base zoom gets step 4.
    const int tiny = 100;
    ASSERT_TRUE(SetAppValue("Local.UI.View.Buffer.MaxSize", VarID_int, &tiny));
    EXPECT_EQ(PlanBuffer(BaseZoomed(2048, 2048, {0, 0, 1000, 800}), ReadBufferSettings(), false, {}, 0).Step, 4);

    // Only the buffer's own settings go: other lists of the tree are held
    // by objects that outlive this test.
    SettingsTree().DeleteItemA("Local.UI.View.Buffer");
    int missing = 0;
    ASSERT_FALSE(GetAppValue("Local.UI.View.Buffer.MaxSize", VarID_int, &missing));
    const BufferSettings defaults = ReadBufferSettings();
    EXPECT_EQ(defaults.MaxSize, 1024);
    int stored = 0;
    EXPECT_TRUE(GetAppValue("Local.UI.View.Buffer.MaxSize", VarID_int, &stored));
    EXPECT_EQ(stored, 1024);
    float factor = 0;
    EXPECT_TRUE(GetAppValue("Local.UI.View.Buffer.PrepSurroundsFactor", VarID_float, &factor));
    EXPECT_FLOAT_EQ(factor, 2.5f);
}

TEST(BufferPlan, CheckerboardBlocksCoverTheBufferOnceHalfInEachPass)
{
    EXPECT_EQ(RenderBlockSize(1024, 600, false, 0, 1), 256);
    EXPECT_EQ(RenderBlockSize(300, 200, false, 0, 1), 128);
    EXPECT_EQ(RenderBlockSize(4096, 4096, true, 256, 4), 1024) << "mosaic tiles smaller than the block";
    EXPECT_EQ(RenderBlockSize(1024, 1024, true, 512, 1), 256);

    const MapRect32 buf{100, 50, 700, 420};
    const int block = 128;
    const std::vector<MapRect32> blocks = CheckerboardBlocks(buf, block);
    // Columns 0..5, rows 0..3.
    ASSERT_EQ(blocks.size(), 24u);
    std::vector<int> covered((buf.x2 - buf.x1 + 1) * (buf.y2 - buf.y1 + 1), 0);
    for (const MapRect32& b : blocks)
        for (int y = b.y1; y <= b.y2; ++y)
            for (int x = b.x1; x <= b.x2; ++x)
                ++covered[(y - buf.y1) * (buf.x2 - buf.x1 + 1) + (x - buf.x1)];
    EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int n) { return n == 1; }));
    // The first pass holds no two blocks side by side.
    std::set<std::pair<int, int>> first;
    for (size_t i = 0; i < blocks.size() / 2; ++i)
        first.insert({blocks[i].x1 / block, blocks[i].y1 / block});
    ASSERT_EQ(first.size(), 12u);
    for (const auto& [c, r] : first)
    {
        EXPECT_FALSE(first.count({c + 1, r}));
        EXPECT_FALSE(first.count({c, r + 1}));
        EXPECT_EQ((c + r) % 2, 0) << "block row r starts at column (pass + r) mod 2";
    }
}

TEST(ScreenPaint, HalftoneOnlyAtSmallZooms)
{
    const struct
    {
        bool Flag;
        int DisplayType;
        float Zoom;
        bool Halftone;
    } cases[] = {{true, 200, 2.0f, true},  {true, 200, 2.5f, false}, {true, 500, 1.0f, true},
                 {true, 1200, 2.5f, true}, {true, 1200, 3.5f, false}, {false, 1200, 0.5f, false}};
    for (const auto& c : cases)
        EXPECT_EQ(UseHalftone(c.Flag, c.DisplayType, c.Zoom), c.Halftone)
            << c.DisplayType << " at " << c.Zoom << (c.Flag ? " with" : " without") << " the flag";
}

TEST(ScreenPaint, StretchPutsTheLowestRowAtTheBottomAndClips)
{
    // Two columns, three rows: row 0 (the lowest map row) red, row 2 blue.
    const uint32_t src[] = {0x0000FF, 0x0000FF, 0x00FF00, 0x00FF00, 0xFF0000, 0xFF0000};
    std::vector<uint8_t> rgb;
    ScrRect32 out;
    ASSERT_TRUE(StretchBuffer(src, 2, 3, 10, 20, 4, 6, {0, 0, 100, 100}, false, rgb, out));
    EXPECT_TRUE(out == (ScrRect32{10, 20, 14, 26}));
    ASSERT_EQ(rgb.size(), 4u * 6u * 3u);
    auto at = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * 4 + x) * 3;
        return std::to_string(rgb[i]) + "," + std::to_string(rgb[i + 1]) + "," + std::to_string(rgb[i + 2]);
    };
    EXPECT_EQ(at(0, 5), "255,0,0") << "bottom row is buffer row 0";
    EXPECT_EQ(at(3, 4), "255,0,0");
    EXPECT_EQ(at(1, 2), "0,255,0");
    EXPECT_EQ(at(2, 0), "0,0,255") << "top row is the last buffer row";

    // Clipped to the screen rectangle: only what lies inside is written.
    ASSERT_TRUE(StretchBuffer(src, 2, 3, -2, -3, 4, 6, {0, 0, 100, 100}, false, rgb, out));
    EXPECT_TRUE(out == (ScrRect32{0, 0, 2, 3}));
    EXPECT_FALSE(StretchBuffer(src, 2, 3, 200, 200, 4, 6, {0, 0, 100, 100}, false, rgb, out));

    // Smoothing blends neighbouring rows but keeps the far ends.
    ASSERT_TRUE(StretchBuffer(src, 2, 3, 0, 0, 2, 12, {0, 0, 100, 100}, true, rgb, out));
    EXPECT_EQ(rgb[11 * 2 * 3], 255) << "bottom still red";
    EXPECT_EQ(rgb[2], 255) << "top still blue";
    const uint8_t* mid = &rgb[(4 * 2) * 3];
    EXPECT_GT(int(mid[1]) + int(mid[2]), 0);
    EXPECT_GT(int(mid[1]), 0) << "green blended in";
}

// A repaint of part of the window (a brush's dabs) stretches only that
// part: it must match the whole picture there pixel for pixel, smoothed or
// not, at zooms in and out, so no seam shows round the repainted area.
TEST(ScreenPaint, AStretchedPartMatchesTheWholePictureThere)
{
    std::vector<uint32_t> src(37 * 23);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    const ScrRect32 window{0, 0, 300, 200};
    const struct
    {
        int Left, Top, W, H; // the picture's place
        ScrRect32 Part;
    } cases[] = {
        {5, 7, 260, 170, {40, 30, 97, 81}},    // zoomed in
        {-50, -20, 400, 260, {0, 0, 33, 200}}, // past the window's corner
        {10, 10, 20, 13, {12, 13, 25, 20}},    // zoomed out
    };
    for (const bool smooth : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.W) + (smooth ? " smoothed" : ""));
            std::vector<uint8_t> whole, part;
            ScrRect32 wholeRect, partRect;
            ASSERT_TRUE(StretchBuffer(src.data(), 37, 23, c.Left, c.Top, c.W, c.H, window, smooth, whole, wholeRect));
            ASSERT_TRUE(StretchBuffer(src.data(), 37, 23, c.Left, c.Top, c.W, c.H, c.Part, smooth, part, partRect));
            const int ww = wholeRect.right - wholeRect.left, pw = partRect.right - partRect.left;
            int differ = 0;
            for (int y = partRect.top; y < partRect.bottom; ++y)
                for (int x = partRect.left; x < partRect.right; ++x)
                    differ += std::memcmp(&part[((y - partRect.top) * pw + (x - partRect.left)) * 3],
                                          &whole[((y - wholeRect.top) * ww + (x - wholeRect.left)) * 3], 3) != 0;
            EXPECT_EQ(differ, 0);
        }
}

class ScreenBufferTest : public ::testing::Test
{
  protected:
    // A 6 x 4 height field shown whole at zoom 20 in a 120 x 80 window.
    ScreenBufferTest() : map(6, 4), buffer(host)
    {
        host.Map = &map.Map;
        buffer.Geom.DrawRect = {0, 0, 119, 79};
        buffer.BaseZoom();
    }

    LogEnv log;
    SmallMap map;
    TestHost host;
    CScreenBuffer buffer;
};

TEST_F(ScreenBufferTest, RegionColoursCellsAndThePaintShowsRowZeroAtTheBottom)
{
    EXPECT_FALSE(buffer.PrepareBuffer(true)) << "no project: the buffer is made, no render starts";
    ASSERT_EQ(buffer.GetBufferWidth(), 6);
    ASSERT_EQ(buffer.GetBufferHeight(), 4);
    EXPECT_FALSE(buffer.Flags.RebuildPending.load());

    buffer.RedrawBufferRegion(-5, -5, 100, 100, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
        {
            uint32_t c = 0;
            ASSERT_TRUE(buffer.GetPublishedPixel(x, y, c));
            EXPECT_EQ(Rgb(c), Rgb(CellColour(x, y))) << x << "," << y;
        }
    EXPECT_FALSE(map.Map.GetBusyFlag()) << "the busy flag is cleared after colouring";

    wxBitmap bitmap;
    ASSERT_TRUE(buffer.RenderViewBitmap(bitmap, false));
    const wxImage img = bitmap.ConvertToImage();
    const fs::path png = fs::path(M4TR_BINARY_DIR) / "tests" / "screen_buffer.png";
    fs::create_directories(png.parent_path());
    EXPECT_TRUE(img.SaveFile(png.string(), wxBITMAP_TYPE_PNG));
    // Each map pixel is a 20 pixel square; map row 0 ends at the bottom.
    ASSERT_GE(img.GetHeight(), 78);
    const int bottom = img.GetHeight() - 2, top = 2;
    for (int x = 0; x < 6; ++x)
    {
        EXPECT_EQ(Rgb(img, x * 20 + 10, bottom), Rgb(CellColour(x, 0))) << "column " << x;
        EXPECT_EQ(Rgb(img, x * 20 + 10, top), Rgb(CellColour(x, 3))) << "column " << x;
    }
    EXPECT_TRUE(log.LogView.Texts().empty()) << log.LogView.Texts().front();
}

TEST_F(ScreenBufferTest, RegionStopsAtAFailedColourAndSkipsABusyMap)
{
    EXPECT_FALSE(buffer.PrepareBuffer(true));
    ASSERT_TRUE(buffer.GetBufferRect() == (MapRect32{0, 0, 5, 3}));
    host.FailX = 2;
    host.FailY = 1;
    buffer.RedrawBufferRegion(0, 0, 5, 3, false);
    const std::vector<std::string> errors = log.LogView.Texts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("CM4TRView::RedrawBufferRegion error:\r\n - cannot get pixel colour"), std::string::npos);
    // Row 0 and the start of row 1 were written and shown; the rest not.
    uint32_t c = 0;
    ASSERT_TRUE(buffer.GetPublishedPixel(5, 0, c));
    EXPECT_EQ(Rgb(c), Rgb(CellColour(5, 0)));
    ASSERT_TRUE(buffer.GetPublishedPixel(1, 1, c));
    EXPECT_EQ(Rgb(c), Rgb(CellColour(1, 1)));
    ASSERT_TRUE(buffer.GetPublishedPixel(3, 1, c));
    EXPECT_EQ(Rgb(c), "ffffff");
    EXPECT_FALSE(map.Map.GetBusyFlag());

    host.FailX = -1;
    host.Asked.clear();
    ASSERT_TRUE(map.Map.SetBusyFlag(true));
    buffer.RedrawBufferRegion(0, 0, 5, 3, false);
    EXPECT_TRUE(host.Asked.empty()) << "a busy map is left alone";
    map.Map.SetBusyFlag(false);
    EXPECT_EQ(log.LogView.Texts().size(), 1u);
}

TEST_F(ScreenBufferTest, CellsShowThePixelAtTheirCornerAtCoarseSteps)
{
    // 2048 x 1024 shown whole with MaxSize 512: step 4.
    SmallMap big(2048, 1024);
    host.Map = &big.Map;
    {
        const MaxSizeFor maxSize(kMaxSize, VarID_int, 512, 1024);
        buffer.BaseZoom();
        EXPECT_FALSE(buffer.PrepareBuffer(true));
    }
    ASSERT_EQ(buffer.GetStep(), 4);
    ASSERT_EQ(buffer.GetBufferWidth(), 512);
    // A rectangle that starts inside a cell colours from the next corner on.
    buffer.RedrawBufferRegion(5, 1, 20, 9, false);
    std::set<std::pair<int, int>> asked(host.Asked.begin(), host.Asked.end());
    EXPECT_TRUE(asked == (std::set<std::pair<int, int>>{{8, 4}, {12, 4}, {16, 4}, {20, 4}, {8, 8}, {12, 8}, {16, 8}, {20, 8}}));
    uint32_t c = 0;
    ASSERT_TRUE(buffer.GetPublishedPixel(2, 1, c));
    EXPECT_EQ(Rgb(c), Rgb(CellColour(8, 4)));
    ASSERT_TRUE(buffer.GetPublishedPixel(1, 1, c));
    EXPECT_EQ(Rgb(c), "ffffff");
}

TEST_F(ScreenBufferTest, MissingBufferOrRectangleOutsideDrawsNothing)
{
    buffer.FreeScreenBuffer();
    EXPECT_FALSE(buffer.HasBitmap());
    // Without a buffer a region prepares a new one instead of colouring.
    buffer.RedrawBufferRegion(0, 0, 5, 3, false);
    EXPECT_TRUE(host.Asked.empty());
    EXPECT_TRUE(buffer.HasBitmap());

    // Zoomed in on the lower left corner without surroundings.
    {
        const BufferSettingFor<bool> noSurrounds("Local.UI.View.Buffer.PrepSurrounds", VarID_bool, false, true);
        buffer.Geom.ViewRect = {0, 0, 2, 1};
        buffer.Geom.CalcZoom();
        EXPECT_FALSE(buffer.PrepareBuffer(true));
    }
    const MapRect32 rect = buffer.GetBufferRect();
    ASSERT_TRUE(rect.x2 < 4 || rect.y2 < 2) << rect.x2 << "," << rect.y2;
    buffer.RedrawBufferRegion(4, 2, 5, 3, false);
    EXPECT_TRUE(host.Asked.empty()) << "outside the buffer rectangle";

    buffer.FreeScreenBuffer();
    wxBitmap bitmap(10, 10, 24);
    wxMemoryDC dc(bitmap);
    buffer.PaintBufferToScr(dc, false);
    const std::vector<std::string> errors = log.LogView.Texts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("CM4TRView::PaintBufferToScr error:\r\n - bitmap not allocated", 0), 0u) << errors[0];
}

TEST_F(ScreenBufferTest, ClearWindowWhitensOnlyTheMarginsUnlessAll)
{
    // 6 x 4 at zoom 20 in a 160 x 80 window: 20 pixel margins left and right.
    buffer.Geom.DrawRect = {0, 0, 159, 79};
    buffer.BaseZoom();
    buffer.Flags.BufferComplete.store(true);
    auto paint = [&](bool all) {
        wxBitmap bitmap(160, 80, 24);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        buffer.ClearWindow(dc, all);
        dc.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    };
    const wxImage margins = paint(false);
    EXPECT_EQ(Rgb(margins, 5, 40), "ffffff");
    EXPECT_EQ(Rgb(margins, 155, 40), "ffffff");
    EXPECT_EQ(Rgb(margins, 80, 40), "000000") << "the map area is left alone";
    EXPECT_TRUE(buffer.Flags.BufferComplete.load());
    EXPECT_TRUE(buffer.Flags.ScreenStale.load());

    const wxImage all = paint(true);
    EXPECT_EQ(Rgb(all, 80, 40), "ffffff");
    EXPECT_FALSE(buffer.Flags.BufferComplete.load());
}

// A 600 x 300 height field in a project, shown whole: step 1, blocks of
// 150, 4 x 2 of them.
class ScreenBufferRenderTest : public m4tr::test::ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        host.Map = &wide.Map;
        buffer.Geom.DrawRect = {0, 0, 599, 299};
        buffer.BaseZoom();
        ASSERT_NO_FATAL_FAILURE(Prepare(buffer));
        ASSERT_TRUE(buffer.GetBufferRect() == (MapRect32{0, 0, 599, 299}));
        ASSERT_EQ(buffer.GetStep(), 1);
    }

    // Makes the buffer as the view does. The render job it starts reaches
    // the recording view, which only counts it; the tests run the job
    // themselves.
    void Prepare(CScreenBuffer& b)
    {
        ASSERT_TRUE(b.PrepareBuffer(true));
        Group().Calc().Join();
        ASSERT_TRUE(b.HasBitmap());
    }

    SmallMap wide{600, 300};
    TestHost host;
    CScreenBuffer buffer{host};
};

TEST_F(ScreenBufferRenderTest, RenderColoursEveryBlockAndPublishesEachAsItEnds)
{
    std::vector<int> publishedBefore;
    host.OnBlock = [&] {
        // Count the coloured blocks through their corner cells.
        int n = 0;
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < 4; ++bx)
            {
                uint32_t c = 0;
                EXPECT_TRUE(buffer.GetPublishedPixel(bx * 150, by * 150, c));
                n += c != 0xFFFFFF;
            }
        publishedBefore.push_back(n);
        EXPECT_TRUE(buffer.Flags.RenderRunning.load());
    };
    EXPECT_TRUE(buffer.RedrawBufferThreadProc());
    EXPECT_EQ(publishedBefore, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(host.Finished, 1);
    EXPECT_FALSE(buffer.Flags.RenderRunning.load());
    EXPECT_TRUE(buffer.Flags.BufferReady.load());
    EXPECT_TRUE(buffer.Flags.BufferComplete.load());
    EXPECT_TRUE(buffer.Flags.RepaintPending.load());
    EXPECT_EQ(buffer.GetMipFactor(), 1);
    EXPECT_TRUE(Progress.Saw("SetTitle:Preparing display"));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{599, 299}, std::pair{300, 149}, std::pair{450, 150}})
    {
        uint32_t c = 0;
        ASSERT_TRUE(buffer.GetPublishedPixel(x, y, c));
        EXPECT_EQ(c, CellColour(x, y)) << x << "," << y;
    }
    EXPECT_FALSE(wide.Map.GetBusyFlag());
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(ScreenBufferRenderTest, AbortLeavesWholeBlocksInCheckerboardOrderAndNoRepaint)
{
    // Aborted while the third block is coloured: the fourth is refused.
    int blocks = 0;
    host.OnBlock = [&] {
        if (++blocks == 3)
            Group().Calc().Abort();
    };
    EXPECT_FALSE(buffer.RedrawBufferThreadProc());
    EXPECT_EQ(host.Finished, 0) << "an aborted render does not repaint";
    EXPECT_FALSE(buffer.Flags.RenderRunning.load());
    // The first three blocks of the first pass: row 0 columns 0 and 2, then
    // row 1 column 1; each whole.
    const std::set<std::pair<int, int>> done{{0, 0}, {2, 0}, {1, 1}};
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 4; ++bx)
        {
            const bool coloured = done.count({bx, by}) > 0;
            for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{149, 149}, std::pair{75, 20}})
            {
                uint32_t c = 0;
                ASSERT_TRUE(buffer.GetPublishedPixel(bx * 150 + dx, by * 150 + dy, c));
                EXPECT_EQ(c != 0xFFFFFF, coloured) << "block " << bx << "," << by;
            }
        }
}

TEST_F(ScreenBufferRenderTest, WaterMapTakesTheHeightFieldOnlyAtItsOwnSize)
{
    CMapWrap* wm = MakeMap("WM", 8, 8, MAPTYPE_WM);
    ASSERT_NE(wm, nullptr);
    host.Map = wm;
    host.Name = "WM";
    host.DisplayType = 500;
    buffer.BaseZoom();
    ASSERT_NO_FATAL_FAILURE(Prepare(buffer));
    ASSERT_TRUE(buffer.GetBufferRect() == (MapRect32{0, 0, 7, 7}));

    ASSERT_NE(MakeMap("HF", 4, 4, MAPTYPE_HF), nullptr);
    buffer.RedrawBufferRegion(0, 0, 7, 7, false);
    EXPECT_TRUE(LogContains("HF is not same size as WM!"));
    EXPECT_EQ(host.AuxMaps, (std::vector<std::string>{"HF:none", "WS:none"}));
    EXPECT_EQ(host.Asked.size(), 64u) << "coloured without the height field";

    CMapWrap* hf = nullptr;
    ASSERT_TRUE(GetMap("HF", &hf));
    hf->FreeMap(false);
    ASSERT_TRUE(hf->InitMap2(8, 8, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    buffer.RedrawBufferRegion(0, 0, 7, 7, false);
    EXPECT_EQ(host.AuxMaps, (std::vector<std::string>{"HF:map", "WS:none"}));
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(ScreenBufferRenderTest, CoarseStepsWantMipMapsOnlyAtBaseZoom)
{
    // The project's 1024 x 1024 height field, the whole map on a 258 pixel
    // square but not at base zoom: a buffer of step 4. Away from base zoom
    // no mip-maps are made and the map itself is coloured.
    CMapWrap* big = MakeMap("HF", 1024, 1024, MAPTYPE_HF);
    ASSERT_NE(big, nullptr);
    host.Map = big;
    buffer.Geom.DrawRect = {0, 0, 257, 257};
    buffer.BaseZoom();
    buffer.Geom.ViewRect = {0, 0, 1023, 1023};
    buffer.Geom.CalcZoom();
    ASSERT_FALSE(buffer.Geom.BaseZoomFlag);
    ASSERT_NO_FATAL_FAILURE(Prepare(buffer));
    ASSERT_TRUE(buffer.GetBufferRect() == (MapRect32{0, 0, 1023, 1023}));
    ASSERT_EQ(buffer.GetStep(), 4);
    EXPECT_TRUE(buffer.RedrawBufferThreadProc());
    EXPECT_EQ(buffer.GetMipFactor(), 1);
    EXPECT_EQ(mxMip_nMipMaps(big), 0);
    ASSERT_EQ(host.Asked.size(), 256u * 256u);
    EXPECT_EQ(*std::max_element(host.Asked.begin(), host.Asked.end()), std::make_pair(1020, 1020));
    ASSERT_FALSE(host.Began.empty());
    EXPECT_EQ(host.Began.back(), std::make_pair(4, 1)) << "the colour rules learn the step and mip factor";
    EXPECT_TRUE(Errors().empty()) << Errors().front();

    // At base zoom the levels are built first: a 2048 x 2048 map with
    // MaxSize 512 gets step 4. This project has no map format to keep them
    // in: the job reports it, ends with mip factor 1 and leaves the buffer
    // flags as they were.
    CMapWrap* bigger = MakeMap("Big", 2048, 2048, MAPTYPE_HF);
    ASSERT_NE(bigger, nullptr);
    host.Map = bigger;
    const MaxSizeFor maxSize(kMaxSize, VarID_int, 512, 1024);
    buffer.BaseZoom();
    ASSERT_TRUE(buffer.Geom.BaseZoomFlag);
    ASSERT_NO_FATAL_FAILURE(Prepare(buffer));
    ASSERT_EQ(buffer.GetStep(), 4);
    buffer.SetMipFactor(16);
    buffer.Flags.BufferReady.store(true);
    host.Asked.clear();
    EXPECT_FALSE(buffer.RedrawBufferThreadProc());
    EXPECT_EQ(buffer.GetMipFactor(), 1);
    EXPECT_TRUE(host.Asked.empty());
    EXPECT_TRUE(buffer.Flags.BufferReady.load());
    EXPECT_FALSE(buffer.Flags.RenderRunning.load());
    EXPECT_TRUE(ErrorContains("CM4TRView::RedrawBufferThreadProc error:\r\n - call to mxMip_GenMipMaps failed"));
}

// The view's own colour rules behind the buffer, row by row.
class ColoursHost final : public IScreenBufferHost
{
  public:
    CMapWrap* Map = nullptr;
    CPixelColours Colours;

    bool MapRedrawAllowed() override { return true; }
    CMapWrap* GetShownMap() override { return Map; }
    std::string GetShownMapName() override { return "HF"; }
    int GetDisplayType() override { return 200; }
    bool GetPixelColour(int x, int y, CMapWrap* map, uint32_t& colour, CVarList* aux) override
    {
        return Colours.GetPixelColour(x, y, map, colour, aux);
    }
    bool GetRowColours(int x0, int y, int step, int mip, int count, CMapWrap* map, uint32_t* out,
                       CVarList* aux) override
    {
        return Colours.GetRowColours(x0, y, step, mip, count, map, out, aux);
    }
    void OnRenderFinished() override {}
};

TEST_F(ScreenBufferRenderTest, RenderOnSeveralWorkersColoursTheSameBytesAsOnOne)
{
    // A shaded, palette-coloured slope with ripples: every rule of the
    // height field's colour plays a part.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 600; ++x)
        {
            const float h = 0.5f * float(x) + 40.0f * std::sin(float(x * y) * 0.001f);
            ASSERT_TRUE(wide.Map.SetPixel(x, y, &h));
        }
    ColoursHost colours;
    colours.Map = &wide.Map;
    CBufferWrap palette;
    ASSERT_TRUE(palette.InitByType(64, VarID_colour));
    for (int i = 0; i < 64; ++i)
    {
        const colour c{static_cast<uint8_t>(4 * i), static_cast<uint8_t>(255 - 2 * i), 90};
        ASSERT_TRUE(palette.SetValue(i, &c));
    }
    ASSERT_TRUE(colours.Colours.SetPaletteBuffer(palette));
    CSchemeHF scheme;
    scheme.ShadeFlag = true;
    scheme.ContourFlag = false;
    colours.Colours.SetSchemeHF(&scheme);
    CScreenBuffer rendered{colours};
    rendered.Geom = buffer.Geom;
    ASSERT_NO_FATAL_FAILURE(Prepare(rendered));

    auto render = [&](int32_t threads) {
        const bool on = threads > 1;
        EXPECT_TRUE(SetAppValue("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &on));
        EXPECT_TRUE(SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &threads));
        EXPECT_TRUE(rendered.RedrawBufferThreadProc());
        std::vector<uint32_t> cells;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 600; ++x)
            {
                uint32_t c = 0;
                EXPECT_TRUE(rendered.GetPublishedPixel(x, y, c));
                cells.push_back(c);
            }
        return cells;
    };
    const std::vector<uint32_t> one = render(1);
    EXPECT_FALSE(LogContains("threadman_RunTiles")) << "one worker: the job colours on its own thread";
    EXPECT_EQ(std::set<uint32_t>(one.begin(), one.end()).size() > 100, true) << "a coloured slope, not a blank";
    const std::vector<uint32_t> four = render(4);
    if (threadman_GetWorkerCount() > 1)
    {
        EXPECT_TRUE(LogContains("threadman_RunTiles")) << "the rows went to the thread manager's workers";
    }
    EXPECT_TRUE(one == four) << "the same bytes whichever thread coloured them";
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

namespace
{
// A drape colour of its own for each drape pixel, never the white key.
uint32_t DrapeColour(int x, int y)
{
    return static_cast<uint32_t>(((x * 7 + 3) & 0xFF) | (((y * 11 + 5) & 0xFF) << 8) | (0x40 << 16));
}

DrapeSettings OpaqueDrape()
{
    DrapeSettings s;
    s.Mix = DrapeMix{0.0f, true, 0xFFFFFF, false, 0};
    return s;
}

// Progress boxes whose windows record the texts they show.
class RecordingBoxes final : public CProjectHostShell
{
  public:
    std::unique_ptr<IProgressBoxWindow> CreateProgressBoxWindow(CProgressBox&) override
    {
        return std::make_unique<Window>(*this);
    }
    std::vector<std::string> Texts;

  private:
    struct Window final : IProgressBoxWindow
    {
        explicit Window(RecordingBoxes& boxes) : Boxes(boxes) {}
        void Show(unsigned) override {}
        void Hide() override {}
        void SetText(const std::string& text) override { Boxes.Texts.push_back(text); }
        void SetProgress(int64_t, int64_t) override {}
        RecordingBoxes& Boxes;
    };
};
} // namespace

// The project's RGB map "Photo" of w x h, coloured by DrapeColour, draped
// over an 8 x 4 height field shown whole at zoom 20.
class ScreenBufferDrapeTest : public ScreenBufferRenderTest
{
  protected:
    void ShowDraped(int w, int h, const std::function<uint32_t(int, int)>& colour = DrapeColour)
    {
        host.Map = MakeMap("HF", 8, 4, MAPTYPE_HF);
        ASSERT_NE(host.Map, nullptr);
        CMapWrap* photo = MakeMap("Photo", w, h, MAPTYPE_RGB);
        ASSERT_NE(photo, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint32_t c = colour(x, y);
                const uint8_t px[3] = {uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF)};
                ASSERT_TRUE(photo->SetPixel(x, y, px));
            }
        ASSERT_TRUE(drape.Load("Photo", 0, OpaqueDrape(), nullptr));
        host.Drape = &drape;
        buffer.Geom.DrawRect = {0, 0, 159, 79};
        buffer.BaseZoom();
        ASSERT_NO_FATAL_FAILURE(Prepare(buffer));
        ASSERT_EQ(buffer.GetBufferWidth(), 8);
        ASSERT_EQ(buffer.GetBufferHeight(), 4);
    }
    // Every published drape-bitmap pixel (u, v) is want(u, v).
    void ExpectDrapeBitmap(const std::function<uint32_t(int, int)>& want)
    {
        for (int v = 0; v < buffer.GetDrapeHeight(); ++v)
            for (int u = 0; u < buffer.GetDrapeWidth(); ++u)
            {
                uint32_t c = 0;
                ASSERT_TRUE(buffer.GetPublishedDrapePixel(u, v, c));
                ASSERT_EQ(Rgb(c), Rgb(want(u, v))) << u << "," << v;
            }
    }
    wxImage Painted(const char* pictureName)
    {
        wxBitmap bitmap;
        EXPECT_TRUE(buffer.RenderViewBitmap(bitmap, false));
        const wxImage img = bitmap.ConvertToImage();
        const fs::path png = fs::path(M4TR_BINARY_DIR) / "tests" / pictureName;
        fs::create_directories(png.parent_path());
        EXPECT_TRUE(img.SaveFile(png.string(), wxBITMAP_TYPE_PNG));
        return img;
    }

    CImageDrape drape;
};

TEST_F(ScreenBufferDrapeTest, ALargeDrapeGetsABitmapOfItsOwnDetailWithASampleForEachPixel)
{
    // Four drape pixels to a map pixel each way: the drape bitmap is the
    // drape's own size, and every pixel of it shows its own drape pixel.
    ASSERT_NO_FATAL_FAILURE(ShowDraped(32, 16));
    ASSERT_EQ(buffer.GetDrapeWidth(), 32);
    ASSERT_EQ(buffer.GetDrapeHeight(), 16);
    EXPECT_TRUE(buffer.RedrawBufferThreadProc());
    ExpectDrapeBitmap(DrapeColour);
    // The cells keep the map's own colours.
    uint32_t cell = 0;
    ASSERT_TRUE(buffer.GetPublishedPixel(5, 2, cell));
    EXPECT_EQ(Rgb(cell), Rgb(CellColour(5, 2)));

    // Painted, each drape pixel is a 5 pixel square: finer than the map's
    // 20, drape row 0 at the bottom.
    const wxImage img = Painted("screen_buffer_large_drape.png");
    ASSERT_GE(img.GetHeight(), 78);
    const int bottom = img.GetHeight() - 1;
    for (const auto& [u, v] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{2, 3}, std::pair{31, 15}, std::pair{17, 9}})
        EXPECT_EQ(Rgb(img, u * 5 + 2, bottom - (v * 5 + 2)), Rgb(DrapeColour(u, v))) << u << "," << v;

    // While blinking hides the drape the cells are painted.
    DrapeSettings blinking = OpaqueDrape();
    blinking.Blink = true;
    ASSERT_TRUE(drape.Load("Photo", 0, blinking, nullptr));
    ASSERT_FALSE(drape.IsVisible());
    EXPECT_EQ(Rgb(Painted("screen_buffer_drape_hidden.png"), 5 * 20 + 10, bottom - (2 * 20 + 10)),
              Rgb(CellColour(5, 2)));
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(ScreenBufferDrapeTest, ADrapeNoLargerThanTheMapIsMixedIntoOnePixelPerCell)
{
    // A 4 x 2 drape, red on the left and white (keyed out) on the right,
    // stretched over the 8 x 4 map.
    ASSERT_NO_FATAL_FAILURE(ShowDraped(4, 2, [](int x, int) { return x < 2 ? 0x0000FFu : 0xFFFFFFu; }));
    ASSERT_EQ(buffer.GetDrapeWidth(), 8);
    ASSERT_EQ(buffer.GetDrapeHeight(), 4);
    EXPECT_TRUE(buffer.RedrawBufferThreadProc());
    ExpectDrapeBitmap([](int x, int y) { return x < 4 ? 0x0000FFu : CellColour(x, y); });
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(ScreenBufferDrapeTest, AShownDrapeWithoutItsBitmapIsReportedUntilTheBufferIsPreparedAgain)
{
    // The buffer was made before the drape came.
    ASSERT_NO_FATAL_FAILURE(ShowDraped(32, 16));
    host.Drape = nullptr;
    ASSERT_NO_FATAL_FAILURE(Prepare(buffer));
    ASSERT_EQ(buffer.GetDrapeWidth(), 0);
    host.Drape = &drape;
    wxBitmap bitmap;
    buffer.RenderViewBitmap(bitmap, false);
    EXPECT_TRUE(HasError("CM4TRView::PaintBufferToScr error:\r\n - drape bitmap not allocated"));

    // Without a rebuild asked for, the preparation still makes the bitmap.
    ASSERT_TRUE(buffer.PrepareBuffer(false));
    Group().Calc().Join();
    EXPECT_EQ(buffer.GetDrapeWidth(), 32);
    EXPECT_EQ(buffer.GetDrapeHeight(), 16);
}

TEST_F(ScreenBufferDrapeTest, ColouringWithProgressShowsPreparingDrapeBuffer)
{
    ASSERT_NO_FATAL_FAILURE(ShowDraped(32, 16));
    RecordingBoxes boxes;
    InstallHostShell(&boxes);
    buffer.DrawToScreenBuffer();
    InstallHostShell(&ShellForHost);
    EXPECT_EQ(boxes.Texts, (std::vector<std::string>{"Preparing buffer, please wait...", "Preparing drape buffer"}));
    uint32_t c = 0;
    ASSERT_TRUE(buffer.GetPublishedDrapePixel(31, 15, c));
    EXPECT_EQ(Rgb(c), Rgb(DrapeColour(31, 15)));
}
