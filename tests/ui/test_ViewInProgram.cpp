// The map view in the program's own configuration: the main window's view
// behind the project's shell, a project with a height field, a water map
// and a texture map, each shown in turn through the "view" functions, a
// wheel zoom, the clipboard copy and a picture of the window under the
// build folder (program-images/view_<map>.png).
#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "ProjectTestEnv.h"
#include "ViewFrameFixture.h"
#include "app/SchemesFile.h"
#include "base/ProgramState.h"
#include "calc/water/WaterPixels.h"
#include "vars/CFileConfig.h"
#include "host/ChildWindows.h"
#include "maps/CMapWrap.h"
#include "maps/DMPixel.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/CCalcThread.h"
#include "project/CMapGroup.h"
#include "project/HostFnSeams.h"
#include "project/HostFn_Common.h"
#include "project/ProjectShell.h"
#include "ViewDriving.h"
#include "support/gui/OpenDialogWatch.h"
#include "support/gui/WindowSnapshot.h"
#include "support/ErrorRecorder.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/RecentProjects.h"
#include "ui/program/ProgramObjects.h"
#include "ui/program/ProgramSeams.h"
#include "ui/view/M4TRView.h"
#include "ui/view/Palettes.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/DisplaySchemes.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"
#include "platform/MessageBox.h"
#include "platform/gui/ModalWindows.h"
#include "platform/gui/WxMessageBox.h"
#include <wx/modalhook.h>
#include <wx/timer.h>

namespace fs = std::filesystem;

namespace
{
class ViewInProgram : public m4tr::test::ViewFrameFixture
{
  protected:

    // A map of the project, ready to show: the height field a diagonal
    // ramp, the texture a colour ramp, the water map a sea and a lake.
    void AddMap(const char* name, int type)
    {
        CMapWrap* map = nullptr;
        ASSERT_TRUE(GetOrCreateMap(name, &map));
        ASSERT_TRUE(map->InitMap(kW, kH, type));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
            {
                const float alt = static_cast<float>(x + y);
                const uint8_t rgb[3] = {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 128};
                // Water: a sea over the low corner and a lake above the slope.
                WMPixel water;
                if (x + y < 100)
                    water = WMPixel{1, WATER_SEA, 0, 100.0f};
                else if (x > 150 && x < 200 && y > 100 && y < 150)
                    water = WMPixel{2, WATER_LAKE, 0, 400.0f};
                const void* pixel = type == MAPTYPE_HF ? static_cast<const void*>(&alt)
                                    : type == MAPTYPE_RGB ? static_cast<const void*>(rgb)
                                                          : static_cast<const void*>(&water);
                ASSERT_TRUE(map->SetPixel(x, y, pixel));
            }
        map->SetMapFlag(MAPFLAG_READY, true);
    }

    // Runs the view's tick until the map is shown from a finished buffer;
    // the buffer renders on the calculation thread meanwhile.
    bool ShownWhole(const std::string& name) { return m4tr::test::WaitViewShows(*View, *Group, name); }

    bool CallView(const char* function, const std::string& mapName)
    {
        const HostFnRow* row = HostFn_FindRow(function);
        CVar args;
        CVar rval;
        bool result = false;
        return row && args.Create(VarID_varlist, "args") &&
               args.GetList()->AddValue(VarID_string, "MapName", &mapName) && rval.Create(VarID_bool, "rval") &&
               row->Fn(&rval, &args) && rval.GetValue(&result) && result;
    }

    // What the window shows, once the size display after the window was
    // sized has ended (as its timer would end it). The view paints into a
    // picture: copying the screen would take whatever window of a test
    // running beside this one covers it.
    wxImage Screenshot()
    {
        View->OnTimerId(CM4TRView::TIMER_SIZING);
        Settle();
        return Painted();
    }
    // What a paint of the view draws now.
    wxImage Painted()
    {
        const wxSize size = View->GetClientSize();
        wxBitmap shot(size.GetWidth(), size.GetHeight(), 24);
        wxMemoryDC dc(shot);
        View->DrawView(dc);
        dc.SelectObject(wxNullBitmap);
        return shot.ConvertToImage();
    }

    static constexpr int kW = 256;
    static constexpr int kH = 192;
    m4tr::test::ErrorRecorder Errors;
};

// A calculation step that raises the height field by 100: it ends with
// the map the program shows after it ("HF").
bool RaiseHeightField(CMapGroup&, CVarList*)
{
    CMapWrap* map = nullptr;
    if (!GetMap("HF", &map) || !map)
        return false;
    for (int y = 0; y < map->GetHeight(); ++y)
        for (int x = 0; x < map->GetWidth(); ++x)
        {
            float alt = 0.0f;
            if (!map->GetPixel(x, y, &alt))
                return false;
            alt += 100.0f;
            if (!map->SetPixel(x, y, &alt))
                return false;
        }
    return true;
}

// The share of pixels that differ from the top left one, the background.
double CoveredShare(const wxImage& img)
{
    const unsigned char* p = img.GetData();
    const size_t n = static_cast<size_t>(img.GetWidth()) * static_cast<size_t>(img.GetHeight());
    size_t covered = 0;
    for (size_t i = 0; i < n; ++i)
        covered += p[3 * i] != p[0] || p[3 * i + 1] != p[1] || p[3 * i + 2] != p[2];
    return n ? static_cast<double>(covered) / static_cast<double>(n) : 0.0;
}

bool SameImage(const wxImage& a, const wxImage& b)
{
    if (a.GetSize() != b.GetSize())
        return false;
    return std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

int DistinctColours(const wxImage& img)
{
    std::set<uint32_t> colours;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            colours.insert(static_cast<uint32_t>(img.GetRed(x, y)) | img.GetGreen(x, y) << 8 |
                           img.GetBlue(x, y) << 16);
    return static_cast<int>(colours.size());
}
} // namespace

TEST_F(ViewInProgram, ShowsEachMapInTurnZoomsAndCopiesWhatIsVisible)
{
    ASSERT_EQ(GetProjectView(), &View->GetSeams()) << "the program's shell hands out the view";
    AddMap("HF", MAPTYPE_HF);
    AddMap("WM", MAPTYPE_WM);
    AddMap("TX", MAPTYPE_RGB);

    const struct
    {
        const char* Name;
        int DisplayType;
    } maps[] = {{"HF", 200}, {"WM", 500}, {"TX", 700}};
    const fs::path pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
    fs::create_directories(pictures);
    for (const auto& m : maps)
    {
        ASSERT_TRUE(CallView("view.ShowMap", m.Name)) << m.Name << ::testing::PrintToString(Errors.Texts());
        ASSERT_TRUE(ShownWhole(m.Name)) << m.Name << ::testing::PrintToString(Errors.Texts());
        EXPECT_EQ(View->GetDisplayType(), m.DisplayType);
        std::string active;
        ASSERT_TRUE(View->GetActiveMapName(active));
        EXPECT_EQ(active, m.Name);
        const wxImage shot = Screenshot();
        EXPECT_GT(DistinctColours(shot), 16) << m.Name << " shows a ramp, not a blank window";
        EXPECT_TRUE(shot.SaveFile((pictures / (std::string("view_") + m.Name + ".png")).string(), wxBITMAP_TYPE_PNG));
    }

    // A wheel step in shows a quarter of the map larger; the request waits
    // for nothing else.
    const float whole = View->Buffer().Geom.Zoom;
    ASSERT_TRUE(View->WheelZoom(120));
    ASSERT_TRUE(ShownWhole("TX"));
    EXPECT_GT(View->Buffer().Geom.Zoom, whole);
    EXPECT_FALSE(View->Buffer().Geom.BaseZoomFlag);

    // The clipboard gets exactly the map area the window shows, scale bar
    // included (no title over it here).
    View->ShowMapTitle = false;
    View->RedrawMap(false);
    Settle();
    const wxImage window = Screenshot();
    const ScrRect32 m = View->Buffer().Geom.MapScrRect;
    const wxRect area(std::max(m.left, 0), std::max(m.top, 0), std::min(m.right, window.GetWidth()) - std::max(m.left, 0),
                      std::min(m.bottom, window.GetHeight()) - std::max(m.top, 0));
    ASSERT_GT(area.GetWidth(), 0);
    ASSERT_GT(area.GetHeight(), 0);
    ASSERT_TRUE(View->ShowScalebar);
    ASSERT_TRUE(View->CopyViewToClipboard());
    const wxImage copied = m4tr::test::TakeClipboardPicture();
    ASSERT_TRUE(copied.IsOk());
    EXPECT_TRUE(SameImage(copied, window.GetSubImage(area)))
        << copied.GetWidth() << "x" << copied.GetHeight() << " copied, " << area.GetWidth() << "x" << area.GetHeight()
        << " shown";
    EXPECT_TRUE(copied.SaveFile((pictures / "view_clipboard.png").string(), wxBITMAP_TYPE_PNG));

    // RefreshMap of another map shows it whole again.
    ASSERT_TRUE(CallView("view.RefreshMap", "HF"));
    ASSERT_TRUE(ShownWhole("HF"));
    EXPECT_TRUE(View->Buffer().Geom.BaseZoomFlag);

    for (const std::string& text : Errors.Texts())
        EXPECT_EQ(text.find("cannot get view"), std::string::npos) << text;
}

// The tab strip against the project: a tab for each ready map of the map
// list in its order (and for the shown one), and the highlight on the map
// the view draws.
static void ExpectTabsMatchTheProject(CM4TRView& view)
{
    CVarList* maps = nullptr;
    ASSERT_TRUE(GetMapList(&maps) && maps);
    CMapWrap* shown = nullptr;
    const std::string shownName = view.GetShownMapName();
    ASSERT_TRUE(GetMap(shownName.c_str(), &shown)) << shownName;
    std::vector<std::string> expected;
    for (int i = 0; i < maps->nItems(); ++i)
    {
        void* data = nullptr;
        if (maps->GetItemTypeI(i) != VarID_map || !maps->GetItemDataI(i, VarID_map, &data) || !data)
            continue;
        if (data != shown && !static_cast<CMapWrap*>(data)->GetMapFlag(MAPFLAG_READY))
            continue;
        std::string name;
        maps->GetItemNameI(i, name);
        expected.push_back(name);
    }
    const CTabStrip& tabs = view.TabStrip();
    std::vector<std::string> names;
    for (const CTabStrip::Tab& tab : tabs.Tabs)
        names.push_back(tab.Name);
    EXPECT_EQ(names, expected);
    ASSERT_NE(shown, nullptr);
    ASSERT_GE(tabs.Active, 0);
    ASSERT_LT(tabs.Active, static_cast<int>(tabs.Tabs.size()));
    EXPECT_EQ(tabs.Tabs[tabs.Active].Map, shown);
    EXPECT_EQ(tabs.Tabs[tabs.Active].Name, view.GetShownMapName());
}

TEST_F(ViewInProgram, CalculationEndsByShowingItsMap)
{
    AddMap("HF", MAPTYPE_HF);
    AddMap("TX", MAPTYPE_RGB);
    ASSERT_TRUE(CallView("view.ShowMap", "TX"));
    ASSERT_TRUE(ShownWhole("TX"));
    // What start-up reported (this process has no resource folder) is not
    // the calculation's.
    Errors.Clear();

    ASSERT_TRUE(CCalcThread::RegisterStep(CALC_HF_SHIFT, RaiseHeightField));
    ASSERT_TRUE(Group->Calc().Begin(CALC_HF_SHIFT));
    const bool shown = ShownWhole("HF");
    CCalcThread::UnregisterStep(CALC_HF_SHIFT);
    ASSERT_TRUE(shown) << ::testing::PrintToString(Errors.Texts());
    float alt = 0.0f;
    CMapWrap* hf = nullptr;
    ASSERT_TRUE(GetMap("HF", &hf));
    ASSERT_TRUE(hf->GetPixel(3, 4, &alt));
    EXPECT_EQ(alt, 107.0f) << "the step ran";
    for (int i = 0; i < 3; ++i)
        View->OnTimerId(CM4TRView::TIMER_TICK);
    ExpectTabsMatchTheProject(*View);
    const wxImage shot = Screenshot();
    EXPECT_GT(DistinctColours(shot), 16);
    const fs::path pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
    fs::create_directories(pictures);
    EXPECT_TRUE(shot.SaveFile((pictures / "view_after_calc.png").string(), wxBITMAP_TYPE_PNG));
    for (const std::string& text : Errors.Texts())
        EXPECT_EQ(text.find("cannot get view"), std::string::npos) << text;
    EXPECT_TRUE(Errors.Texts().empty()) << Errors.Texts().front();
}

// A regeneration that frees the height field it replaces and then ends
// without a new one, as a cancelled one does.
bool FreeHeightFieldAndFail(CMapGroup&, CVarList*)
{
    CMapWrap* map = nullptr;
    if (GetMap("HF", &map) && map)
        map->FreeMap(true);
    return false;
}

TEST_F(ViewInProgram, AReplacementThatEndsWithoutItsMapLeavesNoOldPictureBehind)
{
    AddMap("HF", MAPTYPE_HF);
    ASSERT_TRUE(CallView("view.ShowMap", "HF"));
    ASSERT_TRUE(ShownWhole("HF"));
    const wxImage before = Screenshot();
    ASSERT_GT(DistinctColours(before), 64);

    ASSERT_TRUE(CCalcThread::RegisterStep(CALC_HF_SHIFT, FreeHeightFieldAndFail));
    ASSERT_TRUE(Group->Calc().Begin(CALC_HF_SHIFT));
    Group->Calc().Join();
    CCalcThread::UnregisterStep(CALC_HF_SHIFT);
    for (int i = 0; i < 20; ++i)
    {
        View->OnTimerId(CM4TRView::TIMER_TICK);
        wxTheApp->Yield(true);
    }
    EXPECT_FALSE(View->MapDisplayIsOK());
    const wxImage after = Screenshot();
    const fs::path pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
    fs::create_directories(pictures);
    EXPECT_TRUE(after.SaveFile((pictures / "view_after_failed_replacement.png").string(), wxBITMAP_TYPE_PNG));
    // The window says there is no map: its background and a line of text,
    // no ramp.
    EXPECT_GT(CoveredShare(before), 0.2);
    EXPECT_LT(CoveredShare(after), 0.01);
}

// A calculation step that asks the user before it ends, as a step's
// question about the map it made does.
bool AskBeforeEnding(CMapGroup&, CVarList*)
{
    return platform::MessageBox("Keep the height field?", platform::MB_OK) == platform::IDOK;
}

// While a box from the calculation thread waits for the user, the view
// keeps painting the map it showed: the box is about it.
TEST_F(ViewInProgram, ABoxFromTheCalculationThreadLeavesTheMapOnScreen)
{
    AddMap("HF", MAPTYPE_HF);
    ASSERT_TRUE(CallView("view.ShowMap", "HF"));
    ASSERT_TRUE(ShownWhole("HF"));
    ASSERT_GT(CoveredShare(Screenshot()), 0.2);

    // The program's own boxes: shown by the user-interface thread, the
    // calculation waiting for the answer.
    platform::gui::CWxMessageBoxSink boxes;
    platform::IMessageBoxSink* previous = platform::GetMessageBoxSink();
    platform::SetMessageBoxSink(&boxes);
    platform::gui::StartTrackingModalWindows();
    m4tr::test::OpenDialogWatch watch;
    ASSERT_TRUE(CCalcThread::RegisterStep(CALC_HF_SHIFT, AskBeforeEnding));

    wxImage during;
    bool busyUnderTheBox = false;
    int openTicks = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const bool late = std::chrono::steady_clock::now() > deadline;
        if (watch.Open && !during.IsOk() && !late)
        {
            // Let the box be mapped and the view exposed around it first.
            if (++openTicks < 5)
                return;
            busyUnderTheBox = Group->Calc().IsBusy() && platform::HandedBoxesWaiting() > 0;
            during = Painted();
            platform::gui::EndModalWindows();
            return;
        }
        if (late)
            platform::gui::EndModalWindows();
        if ((during.IsOk() || late) && !Group->Calc().IsBusy())
        {
            poll.Stop();
            wxTheApp->ExitMainLoop();
        }
    });
    // Boxes are handed over through the window loop, which must run.
    wxTheApp->CallAfter([&] {
        EXPECT_TRUE(Group->Calc().Begin(CALC_HF_SHIFT));
        poll.Start(50);
    });
    wxTheApp->MainLoop();
    Group->Calc().Join();
    CCalcThread::UnregisterStep(CALC_HF_SHIFT);
    platform::gui::StopTrackingModalWindows();
    platform::SetMessageBoxSink(previous);

    ASSERT_TRUE(during.IsOk()) << "the box was not seen open";
    EXPECT_TRUE(busyUnderTheBox);
    const fs::path pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
    fs::create_directories(pictures);
    EXPECT_TRUE(during.SaveFile((pictures / "view_under_calculation_box.png").string(), wxBITMAP_TYPE_PNG));
    EXPECT_GT(CoveredShare(during), 0.2) << "the map, not a blank window";
    EXPECT_GT(DistinctColours(during), 16);
}

TEST_F(ViewInProgram, RedrawPixelRecoloursThatPixelAndTheRulesKnowTheBufferStep)
{
    AddMap("TX", MAPTYPE_RGB);
    ASSERT_TRUE(CallView("view.ShowMap", "TX"));
    ASSERT_TRUE(ShownWhole("TX"));
    EXPECT_EQ(View->Colours().BufferStep.load(), View->Buffer().GetStep());
    EXPECT_EQ(View->Colours().MipFactor.load(), View->Buffer().GetMipFactor());

    // A brush stroke's pixel: only its cell changes in the buffer.
    CMapWrap* tx = nullptr;
    ASSERT_TRUE(GetMap("TX", &tx));
    ASSERT_EQ(View->Buffer().GetStep(), 1);
    const MapRect32 rect = View->Buffer().GetBufferRect();
    const uint8_t red[3] = {255, 0, 0};
    ASSERT_TRUE(tx->SetPixel(40, 30, red));
    uint32_t before = 0;
    ASSERT_TRUE(View->Buffer().GetPublishedPixel(41 - rect.x1, 30 - rect.y1, before));
    View->RedrawPixel(40, 30);
    uint32_t cell = 0;
    ASSERT_TRUE(View->Buffer().GetPublishedPixel(40 - rect.x1, 30 - rect.y1, cell));
    EXPECT_EQ(cell, 0x0000FFu);
    uint32_t beside = 0;
    ASSERT_TRUE(View->Buffer().GetPublishedPixel(41 - rect.x1, 30 - rect.y1, beside));
    EXPECT_EQ(beside, before);
}

TEST_F(ViewInProgram, ChildWindowMustBeARegisteredChildOfTheView)
{
    int stranger = 0;
    EXPECT_FALSE(View->GetSeams().SetChildWnd(&stranger, 0));
    EXPECT_TRUE(Errors.Saw("CM4TRView::SetChildWnd error:\r\n - the window was not registered by a loaded plug-in"));
    EXPECT_EQ(View->GetChildWnd(), nullptr);

    auto* panel = new wxWindow(View, wxID_ANY);
    ASSERT_TRUE(HOST_RegisterChildWnd(panel, "Painter"));
    auto* elsewhere = new wxWindow(Frame, wxID_ANY);
    ASSERT_TRUE(HOST_RegisterChildWnd(elsewhere, "Painter"));
    EXPECT_FALSE(View->GetSeams().SetChildWnd(elsewhere, 0)) << "registered, but not inside the view";
    EXPECT_TRUE(Errors.Saw("CM4TRView::SetChildWnd error:\r\n - the window is not a child of the view"));

    ASSERT_TRUE(View->GetSeams().SetChildWnd(panel, 0));
    EXPECT_EQ(View->GetChildWnd(), panel);
    EXPECT_EQ(ProgramObjects().ChildWnd, static_cast<void*>(panel));
    EXPECT_EQ(panel->GetSize(), View->GetClientSize());
    ASSERT_TRUE(View->GetSeams().SetChildWnd(nullptr, 0));
    EXPECT_EQ(ProgramObjects().ChildWnd, nullptr);
    HOST_ForgetChildWnds("Painter");
}

// A design map shown close enough for labels, with a scale bar, the map
// tabs and a selected area; a click on another tab shows its map, one on
// the shown map's tab only lets the mouse go.
TEST_F(ViewInProgram, DrawsOverlaysAndSwitchesMapsThroughItsTabs)
{
    AddMap("HF", MAPTYPE_HF);
    AddMap("WM", MAPTYPE_WM);
    AddMap("TX", MAPTYPE_RGB);
    CMapWrap* dm = nullptr;
    ASSERT_TRUE(GetOrCreateMap("DM", &dm));
    ASSERT_TRUE(dm->InitMap(24, 16, MAPTYPE_DM));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
        {
            DMPixel px;
            px.Alt = static_cast<int16_t>(x * 40 + y * 20);
            px.Lakes = (x + y) % 5 == 0 ? 128 : 0;
            px.Special = x == 20 && y == 3 ? 2 : 0;
            px.SpecialArg = 1;
            ASSERT_TRUE(dm->SetPixel(x, y, &px));
        }
    dm->SetMapFlag(MAPFLAG_READY, true);
    ASSERT_TRUE(View->Colours().ResetSchemeDM());
    CSchemeDM& scheme = *View->Colours().GetSchemeDM();
    scheme.Layers[SCHEMEDM_LAKES].TextFlag = true;
    scheme.Layers[SCHEMEDM_MOUNTAIN].SchemeID = 40;
    scheme.Layers[SCHEMEDM_CLIMATE].SchemeID = 0; // the project has no climates
    ASSERT_TRUE(View->SetSelArea2("DM", 3, 2, 12, 9));

    ASSERT_TRUE(CallView("view.ShowMap", "DM"));
    ASSERT_TRUE(ShownWhole("DM")) << ::testing::PrintToString(Errors.Texts());
    View->OnTimerId(CM4TRView::TIMER_TICK);
    const CTabStrip& tabs = View->TabStrip();
    ASSERT_EQ(tabs.Count, 4);
    ASSERT_TRUE(ShownWhole("DM"));
    EXPECT_EQ(View->Buffer().Geom.DrawRect.top, CTabStrip::kHeight) << "the map moves below the strip";
    EXPECT_GE(View->Buffer().Geom.MapScrRect.top, CTabStrip::kHeight);
    EXPECT_GE(View->Buffer().Geom.Zoom, 20.0f) << "close enough for labels";

    // The tabs show the project idle again after the render.
    View->OnTimerId(CM4TRView::TIMER_TICK);
    Errors.Clear();
    const wxImage shot = Screenshot();
    const fs::path pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
    fs::create_directories(pictures);
    EXPECT_TRUE(shot.SaveFile((pictures / "view_overlays.png").string(), wxBITMAP_TYPE_PNG));
    // The strip: a tab's fill inside its border, white below the base line.
    const int activeLeft = tabs.Tabs[tabs.Active].Left - tabs.Offset;
    const wxColour tabFill(shot.GetRed(activeLeft + 50, 12), shot.GetGreen(activeLeft + 50, 12),
                           shot.GetBlue(activeLeft + 50, 12));
    EXPECT_NE(tabFill, *wxWHITE);
    EXPECT_EQ(wxColour(shot.GetRed(5, 24), shot.GetGreen(5, 24), shot.GetBlue(5, 24)), *wxWHITE);
    // The selected area's dotted white outline runs along its left edge
    // (smoothed by the drawing layer: near white, not exactly).
    int left = 0, top = 0, bottom = 0;
    const CViewGeometry& g = View->Buffer().Geom;
    g.GetScrXEx(left, 3, false);
    g.GetScrYEx(top, 10, false);
    g.GetScrYEx(bottom, 2, false);
    int white = 0;
    for (int y = top + 1; y < bottom; ++y)
        for (int x = left - 1; x <= left + 1; ++x)
            white += shot.GetRed(x, y) > 200 && shot.GetGreen(x, y) > 200 && shot.GetBlue(x, y) > 200;
    EXPECT_GT(white, (bottom - top) / 4);
    EXPECT_TRUE(Errors.Texts().empty()) << Errors.Texts().front();

    // Press and release on the height field's tab.
    int hfTab = -1;
    for (size_t i = 0; i < tabs.Tabs.size(); ++i)
        if (tabs.Tabs[i].Name == "HF")
            hfTab = static_cast<int>(i);
    ASSERT_GE(hfTab, 0);
    auto click = [&](int tab) {
        const int x = tabs.Tabs[tab].Left - tabs.Offset + 30;
        for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP})
        {
            wxMouseEvent event(type);
            event.SetEventObject(View);
            event.m_x = x;
            event.m_y = 12;
            event.m_leftDown = type == wxEVT_LEFT_DOWN;
            View->GetEventHandler()->ProcessEvent(event);
            if (type == wxEVT_LEFT_DOWN)
            {
                EXPECT_TRUE(View->HasCapture() && View->IsLeftButtonHeld()) << "a press on the strip holds the mouse";
            }
        }
    };
    click(hfTab);
    EXPECT_FALSE(View->HasCapture());
    ASSERT_TRUE(ShownWhole("HF"));
    View->OnTimerId(CM4TRView::TIMER_TICK);
    EXPECT_EQ(tabs.Active, hfTab);

    // On the shown map's tab the release only lets the mouse go.
    click(hfTab);
    EXPECT_FALSE(View->HasCapture());
    EXPECT_FALSE(View->IsLeftButtonHeld());
    for (int i = 0; i < 5; ++i)
        View->OnTimerId(CM4TRView::TIMER_TICK);
    EXPECT_EQ(View->GetShownMapName(), "HF");
}

// A saved project opened again from the recent list shows its maps' tabs,
// with the shown map's highlighted.
TEST_F(ViewInProgram, TabsListEveryMapOfAReopenedProjectAndHighlightTheShownOne)
{
    ASSERT_TRUE(VARS_RegisterFileConfigType());
    // Each map is saved in the built-in raw format.
    for (const char* type : {"DM", "WM", "RGB"})
    {
        const std::string path = std::string("Formats.Generic maps.") + type + ".raw";
        void* data = nullptr;
        if (!SettingsTree().GetItemDataA(path.c_str(), VarID_FileConfig, &data))
        {
            CVar* var = nullptr;
            ASSERT_TRUE(SettingsTree().CreateEx(VarID_FileConfig, path.c_str(), &var) && var) << path;
            data = var->GetDataPtr();
        }
        ASSERT_NE(data, nullptr) << path;
        auto* raw = static_cast<CFileConfig*>(data);
        raw->FileExt = "raw";
        raw->Flags = FILECFG_NATIVE | FILECFG_LOAD | FILECFG_SAVE;
        raw->Default = true;
        const int32_t w = kW, h = kH;
        ASSERT_TRUE(raw->SetOptionValue("Import.Width", VarID_int, &w));
        ASSERT_TRUE(raw->SetOptionValue("Import.Height", VarID_int, &h));
    }
    AddMap("WM", MAPTYPE_WM);
    AddMap("TX", MAPTYPE_RGB);
    CMapWrap* hf = nullptr;
    ASSERT_TRUE(GetOrCreateMap("HF", &hf)); // a project has one, here still empty
    CMapWrap* dm = nullptr;
    ASSERT_TRUE(GetOrCreateMap("DM", &dm));
    ASSERT_TRUE(dm->InitMap(kW, kH, MAPTYPE_DM));
    dm->SetMapFlag(MAPFLAG_READY, true);
    const fs::path folder = fs::temp_directory_path() / ("m4tr-tabs-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "tabs.proj";
    ASSERT_TRUE(Group->SaveGroupAs(file.string().c_str())) << ::testing::PrintToString(Errors.Texts());
    ASSERT_TRUE(CallView("view.ShowMap", "TX"));
    ASSERT_TRUE(ShownWhole("TX"));
    View->OnTimerId(CM4TRView::TIMER_TICK);

    ASSERT_TRUE(FileCmd_OpenRecent(Frame, file.string())) << ::testing::PrintToString(Errors.Texts());
    const std::string shownName = View->GetShownMapName();
    ASSERT_FALSE(shownName.empty());
    // The tabs are rebuilt once the project is idle again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do
    {
        Settle();
        View->OnTimerId(CM4TRView::TIMER_TICK);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Group->Calc().IsBusy() && std::chrono::steady_clock::now() < deadline);
    ASSERT_FALSE(Group->Calc().IsBusy());
    View->OnTimerId(CM4TRView::TIMER_TICK);
    {
        SCOPED_TRACE("reopened, showing " + shownName);
        ExpectTabsMatchTheProject(*View);
        EXPECT_EQ(View->TabStrip().Count, 3);
    }
    const fs::path pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
    fs::create_directories(pictures);
    EXPECT_TRUE(Screenshot().SaveFile((pictures / "view_tabs_reopened.png").string(), wxBITMAP_TYPE_PNG));

    fs::remove_all(folder);
    SettingsTree().DeleteItemA("Formats");
}

// A project whose map has not been shown (or rendered) yet, painted as the
// wizard closing over it makes the window do: nothing is painted from the
// empty buffer, and no error is reported; the render then shows the map.
TEST_F(ViewInProgram, PaintBeforeTheFirstRenderReportsNothing)
{
    AddMap("HF", MAPTYPE_HF);
    Errors.Clear();
    ASSERT_FALSE(View->Buffer().HasPublished());
    const wxImage before = Screenshot();
    EXPECT_TRUE(Errors.Texts().empty()) << Errors.Texts().front();
    // On a slow machine the view's own timer may have rendered the map while
    // the picture was taken; only a paint from the empty buffer is cleared.
    if (!View->Buffer().HasPublished())
    {
        EXPECT_EQ(DistinctColours(before), 1) << "a cleared window";
    }

    ASSERT_TRUE(CallView("view.ShowMap", "HF"));
    ASSERT_TRUE(ShownWhole("HF")) << ::testing::PrintToString(Errors.Texts());
    EXPECT_GT(DistinctColours(Screenshot()), 16);
    EXPECT_TRUE(Errors.Texts().empty()) << Errors.Texts().front();
}
