// The image drape in the program's view: what a load drapes, what clearing
// leaves, the drape dropped when its project map changes under it, the
// drape mixed into the painted cells, blinking on the view's timer, and the
// dialog's "Clear drape" and OK.
#include <algorithm>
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
#include "project/HostFnSeams.h"
#include "project/ProjectMapsShell.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/DialogBuilder.h"
#include "project/dialogs/CCalcProgress_dlg.h"
#include "ui/view/CViewImageOverlay_dlg.h"
#include "ui/view/ImageDrape.h"
#include "ui/view/M4TRView.h"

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
    }
    void TearDown() override
    {
        ViewFrameFixture::TearDown();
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

TEST_F(ImageDrape, BuildingADrapeShowsProgressAndItsCancelLeavesNoDrape)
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
        if (++calls == pressAt && box)
        {
            wxCommandEvent click(wxEVT_BUTTON, CCalcProgress_dlg::IDC_CANCEL);
            click.SetEventObject(box);
            box->ProcessWindowEvent(click);
        }
        return true;
    };
    EXPECT_FALSE(drape.Load("HF", 0, Opaque(), colourOf));
    EXPECT_TRUE(boxSeen);
    EXPECT_EQ(calls, pressAt) << "no pixel is built after Cancel";
    EXPECT_FALSE(drape.IsShown());
    EXPECT_EQ(drape.DrapeMap(), nullptr);
    EXPECT_FALSE(drape.OwnMap().IsInitialised());
    EXPECT_EQ(ShownDrapeProgress(), nullptr);

    // The next build runs to its end and closes its box.
    calls = 0;
    boxSeen = false;
    ASSERT_TRUE(drape.Load("HF", 0, Opaque(), [&](int, int, CMapWrap*, uint32_t& colour) {
        colour = 0x336699;
        boxSeen = boxSeen || ShownDrapeProgress();
        ++calls;
        return true;
    }));
    EXPECT_TRUE(boxSeen);
    EXPECT_EQ(calls, 40 * 30);
    EXPECT_TRUE(drape.IsShown());
    EXPECT_EQ(Rgb(const_cast<CMapWrap*>(drape.DrapeMap()), 39, 29), 0x336699u);
    EXPECT_EQ(ShownDrapeProgress(), nullptr);
}

TEST_F(ImageDrape, ADrapedProjectMapThatChangesOrGoesDropsTheDrape)
{
    CMapWrap* rgb = AddRgb();
    ASSERT_TRUE(View->LoadImageDrape("RGB", 0, Opaque()));
    // Re-initialised at another size: the drape no longer reads it.
    rgb->FreeMap(true);
    ASSERT_TRUE(rgb->InitMap(8, 8, MAPTYPE_RGB));
    std::vector<uint32_t> cells(4, 0x112233);
    EXPECT_FALSE(View->Drape().MixInto(cells, 2, 2, 0, 0, 1, 2, 2));
    EXPECT_EQ(cells, std::vector<uint32_t>(4, 0x112233));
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

TEST_F(ImageDrape, TheDrapeIsStretchedOverTheMapAndMixedIntoTheCells)
{
    AddRgb();
    ASSERT_TRUE(View->LoadImageDrape("RGB", 0, Opaque()));
    // An 8 x 4 map shown at step 2: each cell reads the drape pixel at its
    // corner scaled to the drape's 4 x 2; the white half is keyed out.
    std::vector<uint32_t> cells(8, 0x00FF00);
    ASSERT_TRUE(View->Drape().MixInto(cells, 4, 2, 0, 0, 2, 8, 4));
    EXPECT_EQ(cells, (std::vector<uint32_t>{0xFF, 0xFF, 0x00FF00, 0x00FF00, 0xFF, 0xFF, 0x00FF00, 0x00FF00}));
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
