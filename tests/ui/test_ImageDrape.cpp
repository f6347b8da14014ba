// The image drape in the program's view: what a load drapes, what clearing
// leaves, the drape rendered from a map into its mosaic file, the drape
// dropped when its project map changes under it, a drape larger than the
// map shown finer than a map pixel (pictures under the build folder),
// blinking on the view's timer, and the dialog's "Clear drape" and OK.
#include <algorithm>
#include <cstdio>
#include <string>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <gtest/gtest.h>
#include <vector>
#include <wx/app.h>

#include "ViewDriving.h"
#include "ViewFrameFixture.h"
#include "maps/CMapWrap.h"
#include "maps/MapsShell.h"
#include "project/calllist/HostFnSeams.h"
#include "project/model/ProjectMapsShell.h"
#include "maps/MapDefs.h"
#include "maps/MapSettings.h"
#include "maps/ProjectMapList.h"
#include "base/PathUtils.h"
#include "host/MapFormatPlugins.h"
#include "support/RawTileFormat.h"
#include "vars/CFileConfig.h"
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include "platform/gui/DialogBuilder.h"
#include "project/dialogs/CCalcProgress_dlg.h"
#include "ui/view/CViewImageOverlay_dlg.h"
#include "ui/view/ImageDrape.h"
#include "ui/view/M4TRView.h"
#include "ui/view/ViewGeometry.h"
#include "vars/SettingsTree.h"

namespace
{
class ImageDrape : public m4tr::test::ViewFrameFixture
{
  protected:
    // A drape rendered from a map is a mosaic in the session's folder.
    void SetUp() override
    {
        ViewFrameFixture::SetUp();
        m_Temp = std::filesystem::temp_directory_path() / ("m4tr-drape-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Temp);
        std::filesystem::permissions(m_Temp, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        m_OldTemp = ProgramState().TempDir;
        ProgramState().TempDir = m_Temp.string();
        InstallMapsShell(&m_MapsShell);
        // The drape rendered from a map is a file mosaic of RGB tiles.
        ASSERT_TRUE(VARS_RegisterFileConfigType());
        ASSERT_TRUE(m4tr::test::UseRawTilesByDefault("RGB"));
    }
    void TearDown() override
    {
        ViewFrameFixture::TearDown();
        SetFormatPluginLookup(nullptr);
        SettingsTree().DeleteItemA("Formats");
        InstallMapsShell(nullptr);
        ProgramState().TempDir = m_OldTemp;
        std::error_code ec;
        std::filesystem::remove_all(m_Temp, ec);
    }
    std::filesystem::path m_Temp;
    std::string m_OldTemp;
    CProjectMapsShell m_MapsShell;

    // A 4 x 2 RGB map: the left half red, the right half white.
    CMapWrap* AddRgb(const char* name = "RGB")
    {
        return m4tr::test::AddFilledMap(name, MAPTYPE_RGB, 4, 2,
                                        [](int x, int, uint8_t* p)
                                        {
                                            p[0] = 255;
                                            p[1] = p[2] = x < 2 ? 0 : 255;
                                        });
    }
    static DrapeSettings Opaque()
    {
        DrapeSettings s;
        s.Mix = DrapeMix{0.0f, true, 0xFFFFFF, false, 0};
        return s;
    }
    static uint32_t Rgb(CMapWrap* map, int x, int y)
    {
        uint8_t p[3] = {};
        EXPECT_TRUE(map->GetPixel(x, y, p));
        return p[0] | (p[1] << 8) | (p[2] << 16);
    }
};

TEST_F(ImageDrape, AnRgbProjectMapIsDrapedItselfAndClearingLeavesIt)
{
    CMapWrap* rgb = AddRgb();
    ASSERT_TRUE(View->LoadImageDrape("RGB", 0, Opaque()));
    EXPECT_TRUE(View->GetSeams().IsImageDrapeShown());
    EXPECT_EQ(View->Drape().DrapeMap(), rgb);
    EXPECT_FALSE(View->Drape().OwnMap().IsInitialised());

    View->GetSeams().ClearImageDrape(true);
    EXPECT_FALSE(View->IsImageDrapeShown());
    EXPECT_EQ(View->Drape().DrapeMap(), nullptr);
    ASSERT_TRUE(rgb->IsInitialisedAs(MAPTYPE_RGB));
    EXPECT_EQ(Rgb(rgb, 0, 0), 0x0000FFu);
    EXPECT_EQ(Rgb(rgb, 3, 1), 0xFFFFFFu);
}

TEST_F(ImageDrape, FailedLoadsLeaveNoDrape)
{
    AddRgb();
    m4tr::test::AddFilledMap("Empty", MAPTYPE_HF, 1, 1, [](int, int, uint8_t*) {})->FreeMap(true);
    const struct
    {
        const char* Name;
        int Mode;
    } cases[] = {{"", 0}, {"Missing", 0}, {"Empty", 0}, {"/no/such/picture.png", 1}, {"RGB", 7}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(View->LoadImageDrape("RGB", 0, Opaque()));
        EXPECT_FALSE(View->LoadImageDrape(c.Name, c.Mode, Opaque())) << c.Name;
        EXPECT_FALSE(View->IsImageDrapeShown()) << c.Name;
        EXPECT_EQ(View->Drape().DrapeMap(), nullptr) << c.Name;
    }
}

TEST_F(ImageDrape, OtherMapsAreRenderedInTheirDisplayColoursEverySecondPixelPastTheLimit)
{
    // 4100 wide: sampled every second pixel into 2050 x 2.
    CMapWrap* hf = m4tr::test::AddFilledMap("HF", MAPTYPE_HF, 4100, 4,
                                            [](int x, int, uint8_t* p)
                                            {
                                                const float alt = x % 4 < 2 ? 0.0f : 1000.0f;
                                                std::memcpy(p, &alt, sizeof alt);
                                            });
    ASSERT_TRUE(View->LoadImageDrape("HF", 0, Opaque()));
    const CMapWrap* drape = View->Drape().DrapeMap();
    ASSERT_EQ(drape, &View->Drape().OwnMap());
    EXPECT_EQ(drape->GetWidth(), 2050);
    EXPECT_EQ(drape->GetHeight(), 2);
    EXPECT_EQ(drape->GetMapType(), MAPTYPE_RGB);
    // Drape pixel i shows map pixel 2i in the view's colours.
    for (int i : {0, 1, 2, 3})
    {
        uint32_t expected = 0;
        ASSERT_TRUE(View->Colours().GetPixelColour(2 * i, 0, hf, expected, nullptr));
        EXPECT_EQ(Rgb(const_cast<CMapWrap*>(drape), i, 0), expected & 0xFFFFFF) << i;
    }
    EXPECT_NE(Rgb(const_cast<CMapWrap*>(drape), 0, 0), Rgb(const_cast<CMapWrap*>(drape), 1, 0));
    View->GetSeams().ClearImageDrape(false);
    EXPECT_FALSE(View->Drape().OwnMap().IsInitialised());
    EXPECT_TRUE(hf->IsInitialised());
}

// The progress box of a drape being built, or null.
CCalcProgress_dlg* ShownDrapeProgress()
{
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* dlg = dynamic_cast<CCalcProgress_dlg*>(top);
            dlg && dlg->IsVisible() && dlg->GetText() == "Creating drape")
            return dlg;
    return nullptr;
}

TEST_F(ImageDrape, BuildingADrapeShowsProgressRunsToItsEndAndKeepsItInTheSessionFolder)
{
    m4tr::test::AddFilledMap("HF", MAPTYPE_HF, 40, 30,
                             [](int x, int, uint8_t* p)
                             {
                                 const float alt = static_cast<float>(x);
                                 std::memcpy(p, &alt, sizeof alt);
                             });
    CImageDrape drape;
    int calls = 0;
    bool boxSeen = false;
    const int pressAt = 40 * 10 + 5; // row 10, column 5
    auto colourOf = [&](int, int, CMapWrap*, uint32_t& colour) {
        colour = 0x336699;
        CCalcProgress_dlg* box = ShownDrapeProgress();
        boxSeen = boxSeen || box;
        // A Cancel reaching the box does not stop the build.
        if (++calls == pressAt && box)
        {
            wxCommandEvent click(wxEVT_BUTTON, CCalcProgress_dlg::IDC_CANCEL);
            click.SetEventObject(box);
            box->ProcessWindowEvent(click);
        }
        return true;
    };
    ASSERT_TRUE(drape.Load("HF", 0, Opaque(), colourOf));
    EXPECT_TRUE(boxSeen);
    EXPECT_EQ(calls, 40 * 30);
    EXPECT_TRUE(drape.IsShown());
    EXPECT_EQ(Rgb(const_cast<CMapWrap*>(drape.DrapeMap()), 39, 29), 0x336699u);
    EXPECT_EQ(ShownDrapeProgress(), nullptr);

    // A tiled file mosaic in the session's temporary folder, gone with the drape.
    const std::filesystem::path folder = Join(maps_GetSessionTempDir(), "ImageDrape");
    EXPECT_TRUE(drape.OwnMap().IsMosaic());
    EXPECT_EQ(drape.OwnMap().GetName(), "ImageDrape");
    EXPECT_TRUE(std::filesystem::exists(folder / "ImageDrape.mmf"));
    EXPECT_TRUE(drape.Clear());
    EXPECT_FALSE(drape.OwnMap().IsInitialised());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(ImageDrape, ADrapedProjectMapThatChangesOrGoesDropsTheDrape)
{
    CMapWrap* rgb = AddRgb();
    ASSERT_TRUE(View->LoadImageDrape("RGB", 0, Opaque()));
    // Re-initialised at another size: the drape no longer reads it.
    rgb->FreeMap(true);
    ASSERT_TRUE(rgb->InitMap(8, 8, MAPTYPE_RGB));
    int w = 0, h = 0;
    EXPECT_FALSE(View->Drape().GetShownSize(w, h));
    View->OnTimerId(CM4TRView::TIMER_TICK);
    EXPECT_FALSE(View->IsImageDrapeShown());

    // Removed from the project: the tick drops it without following it.
    AddRgb("RGB2");
    ASSERT_TRUE(View->LoadImageDrape("RGB2", 0, Opaque()));
    CVarList* maps = nullptr;
    ASSERT_TRUE(GetMapList(&maps));
    ASSERT_TRUE(maps->DeleteItemA("RGB2"));
    View->OnTimerId(CM4TRView::TIMER_TICK);
    EXPECT_FALSE(View->IsImageDrapeShown());
}

// Stripes half a map pixel wide for a drape four times the map's size:
// drape columns 0 and 1 of every four red, 2 and 3 blue.
CMapWrap* AddStripedPhoto(const char* name, int edge)
{
    CMapWrap* map = nullptr;
    EXPECT_TRUE(GetOrCreateMap(name, &map));
    if (!map || !map->InitMap2(edge, edge, MAPTYPE_RGB, 1.0f, false, MAPALLOC_RAM, 0))
        return nullptr;
    const uint8_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
    for (int y = 0; y < edge; ++y)
        for (int x = 0; x < edge; ++x)
            if (!map->SetPixelFast(x, y, x % 4 < 2 ? red : blue))
                return nullptr;
    map->SetMapFlag(MAPFLAG_READY, true);
    return map;
}

// What the view shows, also as a picture under the build folder.
wxImage ViewPicture(CM4TRView& view, const std::string& name)
{
    const wxSize size = view.GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        view.DrawView(dc);
    }
    const wxImage img = bitmap.ConvertToImage();
    const auto png = std::filesystem::path(M4TR_BINARY_DIR) / "tests" / "drape" / name;
    std::filesystem::create_directories(png.parent_path());
    EXPECT_TRUE(img.SaveFile(png.string(), wxBITMAP_TYPE_PNG));
    return img;
}

// The colour shown at a map position (pixel fractions counting), "rrggbb".
std::string ShownAt(CM4TRView& view, const wxImage& img, float mx, float my)
{
    const CViewGeometry& g = view.Buffer().Geom;
    const int sx = static_cast<int>((mx - g.OriginX) * g.Zoom), sy = static_cast<int>((g.OriginY - my) * g.Zoom);
    if (sx < 0 || sy < 0 || sx >= img.GetWidth() || sy >= img.GetHeight())
        return "outside";
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x", img.GetRed(sx, sy), img.GetGreen(sx, sy), img.GetBlue(sx, sy));
    return text;
}

// Map pixels around the middle of the view show red on their left half and
// blue on their right: detail finer than one map pixel.
void ExpectHalfPixelStripes(CM4TRView& view, const wxImage& img)
{
    const MapRect32& vis = view.Buffer().Geom.VisRect;
    const int cx = (vis.x1 + vis.x2) / 2, cy = (std::min(vis.y1, vis.y2) + std::max(vis.y1, vis.y2)) / 2;
    for (int dx = -2; dx <= 2; ++dx)
    {
        const float mx = static_cast<float>(cx + dx), my = static_cast<float>(cy) + 0.5f;
        EXPECT_EQ(ShownAt(view, img, mx + 0.25f, my), "ff0000") << "left half of map pixel " << cx + dx;
        EXPECT_EQ(ShownAt(view, img, mx + 0.75f, my), "0000ff") << "right half of map pixel " << cx + dx;
    }
}

// Waits until the view shows its map from a buffer that suits the view,
// with the drape bitmap made.
bool WaitDrapeShown(CM4TRView& view, CMapGroup& group)
{
    return m4tr::test::YieldUntil(
        [&]
        {
            view.OnTimerId(CM4TRView::TIMER_TICK);
            CScreenBuffer& b = view.Buffer();
            return !group.Calc().IsBusy() && !b.Flags.RenderRunning.load() && view.MapDisplayIsOK() &&
                   b.GetDrapeWidth() > 0 &&
                   !PlanBuffer(b.Geom, ReadBufferSettings(), false, b.GetBufferRect(), b.GetStep()).Recreate;
        });
}

TEST_F(ImageDrape, ADrapeFourTimesTheMapShowsFinerThanAMapPixelAtBaseZoomAndZoomedIn)
{
    Frame->SetClientSize(1000, 800);
    Settle();
    m4tr::test::AddFilledMap("HF", MAPTYPE_HF, 128, 128,
                             [](int x, int y, uint8_t* p)
                             {
                                 const float alt = static_cast<float>(x + y);
                                 std::memcpy(p, &alt, sizeof alt);
                             });
    ASSERT_NE(AddStripedPhoto("Photo", 512), nullptr);
    ASSERT_TRUE(View->ShowMap("HF", true, false));
    ASSERT_TRUE(m4tr::test::WaitViewShows(*View, *Group, "HF"));
    ASSERT_TRUE(View->LoadImageDrape("Photo", 0, Opaque()));
    ASSERT_TRUE(WaitDrapeShown(*View, *Group));
    // At base zoom the buffer holds the 128 map pixels across, the drape
    // bitmap the drape's 512.
    EXPECT_EQ(View->Buffer().GetBufferWidth(), 128);
    EXPECT_EQ(View->Buffer().GetDrapeWidth(), 512);
    EXPECT_EQ(View->Buffer().GetDrapeHeight(), 512);
    ExpectHalfPixelStripes(*View, ViewPicture(*View, "drape_512_over_128_base.png"));

    ASSERT_TRUE(View->WheelZoom(120));
    ASSERT_TRUE(WaitDrapeShown(*View, *Group));
    EXPECT_FALSE(View->Buffer().Geom.BaseZoomFlag);
    ExpectHalfPixelStripes(*View, ViewPicture(*View, "drape_512_over_128_zoomed.png"));
    EXPECT_TRUE(View->ClearImageDrape(true));
}

// Presses a button of the drape dialog once it runs modally.
void PressInDrapeDialog(int id);

TEST_F(ImageDrape, A4096PhotoOverA1024HeightFieldChosenInTheDialog)
{
    Frame->SetClientSize(1000, 800);
    Settle();
    m4tr::test::AddFilledMap("HF", MAPTYPE_HF, 1024, 1024,
                             [](int x, int y, uint8_t* p)
                             {
                                 const float alt = static_cast<float>((x * y) % 977);
                                 std::memcpy(p, &alt, sizeof alt);
                             });
    ASSERT_NE(AddStripedPhoto("Photo", 4096), nullptr);
    ASSERT_TRUE(View->ShowMap("HF", true, false));
    ASSERT_TRUE(m4tr::test::WaitViewShows(*View, *Group, "HF"));

    // The user picks the project map "Photo", opaque, in the drape dialog.
    const std::string mapName = "Photo";
    const int srcMode = 0;
    const float opaque = 0.0f;
    const bool noKey = false;
    ASSERT_TRUE(SetAppValue("Presets.Dialogs.ImageDrape.LastUsed.MapName", VarID_string, &mapName));
    ASSERT_TRUE(SetAppValue("Presets.Dialogs.ImageDrape.LastUsed.SrcMode", VarID_int, &srcMode));
    ASSERT_TRUE(SetAppValue("Presets.Dialogs.ImageDrape.LastUsed.Transparency", VarID_float, &opaque));
    ASSERT_TRUE(SetAppValue("Presets.Dialogs.ImageDrape.LastUsed.TransColFlag", VarID_bool, &noKey));
    PressInDrapeDialog(platform::IDOK);
    View->OnViewImageOverlay();
    SettingsTree().DeleteItemA("Presets");
    ASSERT_TRUE(View->IsImageDrapeShown());
    ASSERT_TRUE(WaitDrapeShown(*View, *Group));
    // Base zoom: 1024 x 1024 cells; the drape's 4096 x 4096 over them is
    // halved twice to MaxSize squared. The window shows less than a pixel
    // per map pixel, so the stripes blend into the picture only.
    EXPECT_EQ(View->Buffer().GetBufferWidth(), 1024);
    EXPECT_EQ(View->Buffer().GetDrapeWidth(), 1024);
    EXPECT_EQ(View->Buffer().GetDrapeHeight(), 1024);
    ViewPicture(*View, "drape_4096_over_1024_base.png");

    // Zoomed in with the wheel until the drape bitmap holds more than one
    // pixel per buffer cell: then each map pixel shows its two stripes.
    for (int step = 0; step < 6 && View->Buffer().GetDrapeWidth() <= View->Buffer().GetBufferWidth(); ++step)
    {
        ASSERT_TRUE(View->WheelZoom(120)) << "zoom step " << step;
        ASSERT_TRUE(WaitDrapeShown(*View, *Group));
    }
    const int cells = View->Buffer().GetBufferWidth(), drapePixels = View->Buffer().GetDrapeWidth();
    ASSERT_GT(drapePixels, cells);
    const int64_t maxSize = ReadBufferSettings().MaxSize;
    EXPECT_LE(int64_t(drapePixels) * View->Buffer().GetDrapeHeight(), maxSize * maxSize);
    ExpectHalfPixelStripes(*View, ViewPicture(*View, "drape_4096_over_1024_zoomed.png"));
    EXPECT_TRUE(View->ClearImageDrape(true));
}

TEST_F(ImageDrape, BlinkingFlipsOnTheViewsTimer)
{
    AddRgb();
    DrapeSettings blinking = Opaque();
    blinking.Blink = true;
    blinking.BlinkPeriodMs = 1000;
    ASSERT_TRUE(View->LoadImageDrape("RGB", 0, blinking));
    EXPECT_FALSE(View->Drape().IsVisible()) << "a new blinking drape starts hidden";
    for (int tick = 1; tick <= 20; ++tick)
        View->OnTimerId(CM4TRView::TIMER_TICK);
    EXPECT_FALSE(View->Drape().IsVisible());
    View->OnTimerId(CM4TRView::TIMER_TICK);
    EXPECT_TRUE(View->Drape().IsVisible());
}

// Presses a button of the drape dialog once it runs modally.
void PressInDrapeDialog(int id)
{
    wxTheApp->CallAfter([id] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<CViewImageOverlay_dlg*>(w); dlg && dlg->IsModal())
            {
                wxCommandEvent click(wxEVT_BUTTON, platform::gui::DlgId(id));
                click.SetEventObject(dlg);
                dlg->ProcessWindowEvent(click);
                if (dlg->IsModal())
                    dlg->EndModal(wxID_CANCEL);
            }
    });
}

TEST_F(ImageDrape, ClearDrapeInTheDialogRemovesTheShownDrapeAndOkLoadsTheChosenMap)
{
    AddRgb();
    ASSERT_TRUE(View->LoadImageDrape("RGB", 0, Opaque()));
    PressInDrapeDialog(CViewImageOverlay_dlg::IDC_CLEAR);
    View->OnViewImageOverlay();
    EXPECT_FALSE(View->IsImageDrapeShown());

    const std::string mapName = "RGB";
    ASSERT_TRUE(SetAppValue("Presets.Dialogs.ImageDrape.LastUsed.MapName", VarID_string, &mapName));
    PressInDrapeDialog(platform::IDOK);
    View->OnViewImageOverlay();
    EXPECT_TRUE(View->IsImageDrapeShown());
    SettingsTree().DeleteItemA("Presets");
}
} // namespace
