// The alpha maps as a user makes them, with the real calculations: the
// frame's "Alpha maps" command opens the combine pane, the layer-list
// calculation fills it from the attributes map, a material is moved into
// another layer, the options pane asks for 3 layers per image, and OK runs
// the alpha-map calculation, whose first image the view then shows.
// Pictures: program-images/alpha_road_*.png.
#include <filesystem>
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/menu.h>

#include "Panes3WizardEnv.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "app/CTexLayer.h"
#include "vars/CFileConfig.h"
#include "app/ResourceLists.h"
#include "base/ProgramState.h"
#include "calc/steps/StepRegistration.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/thread/CCalcThread.h"
#include "project/calllist/HostFnSeams.h"
#include "project/thread/OrchestrationSteps.h"
#include "support/gui/WindowSnapshot.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/program/ProgramObjects.h"
#include "ui/view/M4TRView.h"
#include "ui/view/Palettes.h"
#include "app/SchemesFile.h"
#include "ui/wizard/panes/AlphaPanes.h"
#include "ui/wizard/panes/CWizardPane_TX_Alpha.h"

using namespace m4tr::test;
using namespace platform::gui;

namespace
{
// Small enough for a quick calculation and for checking each pixel, yet wide enough for three
// bands with wavy borders at about x = 20 and x = 38.
constexpr int kW = 48;
constexpr int kH = 32;

// Builds the whole surroundings of the real command: panes and calculation steps, a climate with
// its materials, image formats, two maps and a shown main frame. Much of this is global state, so
// what SetUp registers or points elsewhere has to be undone in TearDown.
class AlphaMapsRoad : public Panes3WizardTest
{
  protected:
    void SetUp() override
    {
        Panes3WizardTest::SetUp();
        // The panes and both sets of steps must be registered before the command runs, since the
        // test goes through the real wizard and the real calculations.
        ASSERT_TRUE(UI_RegisterAlphaWizardPanes());
        ASSERT_TRUE(PROJECT_RegisterOrchestrationSteps());
        ASSERT_TRUE(CALC_RegisterSteps());
        void* pData = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "Materials", &pData));
        // Points into the settings tree and owns nothing, so it becomes invalid once the item
        // "Materials" is deleted.
        theApp().MaterialList = static_cast<CVarList*>(pData);
        InitDefaultSchemes();
        View_LoadPalettes();
        ASSERT_TRUE(Group().InitGroup());

        // One climate of three land types, each with its own material.
        AddAppClimate("Temperate");
        // The climate just added is the last one, hence count - 1.
        CClimate* pClimate = nullptr;
        ASSERT_TRUE(GetClimate(GetClimateCount() - 1, &pClimate));
        // The order matters: the codes, TypeAt and the expected rows of the list all count on
        // meadow, cliff, beach.
        const struct
        {
            const char* Name;
            const char* Material;
            colour Colour;
        } types[] = {{"Meadow", "Grass", {60, 170, 60}},
                     {"Cliff", "Rock", {130, 120, 110}},
                     {"Beach", "Sand", {230, 210, 140}}};
        for (const auto& t : types)
        {
            CLandType* pType = nullptr;
            ASSERT_TRUE(pClimate->AddLandType(&pType));
            pType->Name = t.Name;
            pType->MaterialName = t.Material;
            pType->DisplayCol = t.Colour;
            CMaterial* pMaterial = nullptr;
            ASSERT_TRUE(AddMaterial(&pMaterial));
            pMaterial->Name = t.Material;
            CTexLayer* pLayer = nullptr;
            ASSERT_TRUE(pMaterial->AddLayer(&pLayer));
            pLayer->TexFileName = std::string("/textures/") + t.Material + ".png";
        }
        // The image formats the image plug-in offers for the alpha images.
        for (const char* list : {"RGB", "RGBA", "BYTE"})
        {
            CVar* pVar = nullptr;
            const std::string path = std::string("Formats.Generic maps.") + list + ".png";
            ASSERT_TRUE(SettingsTree().CreateEx(VarID_FileConfig, path.c_str(), &pVar) && pVar);
            auto* pFormat = static_cast<CFileConfig*>(pVar->GetDataPtr());
            // Without the dot, which appears only in the item's name, as in "RGB.png".
            pFormat->FileExt = "png";
            pFormat->Default = true;
        }
        ASSERT_TRUE(Group().AddClimate(GetClimateCount() - 1));
        // Counted from the end, so land types the climate may already have do no harm: with four
        // in all, the three added here are 1, 2 and 3.
        const int first = pClimate->nLandTypes() - 3;
        // A pixel of the attributes map holds the land type's index in its high byte, so index 1
        // becomes 256. The low byte stays 0 here.
        for (int k = 0; k < 3; ++k)
            Codes[k] = static_cast<uint16_t>((first + k) << 8);

        // A height field and its attributes map: meadow on the left, then
        // cliffs, then a beach on the right, the borders wavy.
        CMapWrap* pHF = MakeMap("HF", kW, kH, MAPTYPE_HF);
        ASSERT_NE(pHF, nullptr);
        CMapWrap* pAM = MakeMap("AM", kW, kH, MAPTYPE_AM);
        ASSERT_NE(pAM, nullptr);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
            {
                // A plain ramp from 0 at the left edge to 470 at the right. SetPixel takes a
                // pointer to a value of the map's own pixel type: float here, a 16-bit code for
                // the attributes map.
                const float alt = 10.0f * static_cast<float>(x);
                ASSERT_TRUE(pHF->SetPixel(x, y, &alt));
                const uint16_t code = Codes[static_cast<size_t>(TypeAt(x, y))];
                ASSERT_TRUE(pAM->SetPixel(x, y, &code));
            }
        // Done after the pixels are written, so the maps are complete by the time they are
        // flagged.
        for (const char* name : {"HF", "AM"})
            ASSERT_TRUE(SetMapFlag(name, 1, true));

        ProgramState().InitComplete = true;
        Frame = new CMainFrame;
        ProgramObjects().MainFrame = Frame;
        Frame->SetClientSize(640, 480);
        Frame->Show();
        ASSERT_NE(Frame->GetView(), nullptr);
        // From here on the project talks to the frame's real view in place of the fixture's own.
        // TearDown must switch back before the frame goes, or the pointer would dangle.
        Shell.View = &Frame->GetView()->GetSeams();
        Settle();
        // What the set-up reported (no palette files here) is not the road's.
        m_SetUpErrors = Errors().size();
    }
    void TearDown() override
    {
        // Comes first because a test that broke off at an ASSERT may leave the calculation thread
        // running, and the maps, steps and settings it uses are taken away below.
        Group().Calc().Join();
        Shell.View = &View;
        // Still null when SetUp stopped early.
        if (Frame)
        {
            ProgramObjects().MainFrame = nullptr;
            // wxWidgets deletes a destroyed top-level window later, from its event processing, so
            // Settle follows before anything the frame may use is removed.
            Frame->Destroy();
            Settle();
        }
        ProgramState().InitComplete = false;
        CALC_UnregisterSteps();
        PROJECT_UnregisterOrchestrationSteps();
        // Cleared before "Materials" is deleted, so the pointer never outlives its list.
        theApp().MaterialList = nullptr;
        for (const char* item : {"Materials", "Formats", "View", "Local"})
            SettingsTree().DeleteItemA(item);
        Panes3WizardTest::TearDown();
    }

    // 0 meadow, 1 cliff, 2 beach.
    static int TypeAt(int x, int y)
    {
        // A zigzag with a period of 8 rows: 0, 1, 2, 3, 4, 3, 2, 1 for y = 0 to 7.
        const int wave = (y / 4) % 2 == 0 ? y % 4 : 4 - y % 4;
        // The wave moves the two borders in opposite directions. At y = 0 the cliffs reach from x
        // = 22 to 35, at y = 4 from x = 18 to 39, so they are at least 14 pixels wide.
        return x + wave < 22 ? 0 : x - wave < 36 ? 1 : 2;
    }
    static std::vector<std::string> Column(wxListCtrl& list, int column)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < list.GetItemCount(); ++i)
            texts.push_back(list.GetItemText(i, column).utf8_string());
        return texts;
    }
    static bool NextOn(CWizardDlg& dlg)
    {
        // Asks both the button and the dialog's own state, so a button that lags behind the dialog
        // doesn't count as ready.
        return ButtonEnabled(dlg, CWizardDlg::IDC_NEXT) && dlg.IsNextEnabled();
    }
    std::string Reports()
    {
        std::string text;
        const std::vector<std::string> errors = Errors();
        // Starts behind the reports of the set-up, which relies on the list of errors only growing
        // during a test.
        for (size_t i = m_SetUpErrors; i < errors.size(); ++i)
            text += errors[i] + "\n";
        return text;
    }
    // What the view shows, drawn into a picture of its own.
    wxImage ViewPicture()
    {
        CM4TRView* pView = Frame->GetView();
        // Sent by hand, so the picture doesn't depend on when the real timer fires.
        pView->OnTimerId(CM4TRView::TIMER_SIZING);
        Settle();
        const wxSize size = pView->GetClientSize();
        wxBitmap shot(size.GetWidth(), size.GetHeight(), 24);
        wxMemoryDC dc(shot);
        pView->DrawView(dc);
        // The bitmap has to be released from the device context before it is converted.
        dc.SelectObject(wxNullBitmap);
        return shot.ConvertToImage();
    }

    uint16_t Codes[3] = {};
    CMainFrame* Frame = nullptr;
    // The number of errors reported by the end of SetUp, used as the start index in Reports.
    size_t m_SetUpErrors = 0;
};
} // namespace

TEST_F(AlphaMapsRoad, TheAlphaMapsCommandLeadsToAnAlphaImageOfTheEditedLayers)
{
    wxMenuBar* pBar = Frame->GetMenuBar();
    ASSERT_NE(pBar, nullptr);
    // Runs the update handlers now; otherwise the enabled state could still be the one from before
    // the maps existed.
    pBar->GetMenu(MENU_OPERATIONS)->UpdateUI(Frame);
    ASSERT_TRUE(pBar->IsEnabled(MenuIdFromCommand(32966))) << "Alpha maps";

    std::vector<VarID> panes;
    // The steps in this function run while the wizard is open, that is, inside the
    // ProcessWindowEvent call further down. An ASSERT in here leaves this function alone and not
    // the test.
    WizardRunner road(
        [&](CWizardDlg& dlg)
        {
            // Recorded while the dialog exists and compared after it has closed.
            for (int i = 0; i < dlg.GetPaneCount(); ++i)
                panes.push_back(dlg.GetPaneType(i));
            auto* pCombine = dynamic_cast<CWizardPaneDlg_TX_Alpha*>(dlg.GetPane(0)->GetPaneWnd());
            ASSERT_NE(pCombine, nullptr);
            // The layer-list calculation runs; Next comes with its lists.
            ASSERT_TRUE(WaitUntil([&] { return !pCombine->Waiting() && NextOn(dlg); }))
                << Reports();
            wxListCtrl* pList = pCombine->List();
            ASSERT_NE(pList, nullptr);
            EXPECT_EQ(Column(*pList, 0), (std::vector<std::string>{"Grass", "Rock", "Sand"}));
            // Column 2 is the layer number, counted from 1; at first each material has a layer to
            // itself.
            EXPECT_EQ(Column(*pList, 2), (std::vector<std::string>{"1", "2", "3"}));
            EXPECT_EQ(pCombine->ViewMode(), 1) << "the coverage preview";
            // The current material's land shows in its layer's colour over
            // the others in grey.
            const AlphaPreview& preview = pCombine->Preview();
            EXPECT_GT(preview.Width, 0);
            // Grey has three equal channels, so a pixel counts as coloured as soon as two
            // neighbouring channels differ. The loop bound keeps the reads inside the buffer even
            // if its size were no multiple of 3.
            int coloured = 0;
            for (size_t i = 0; i + 2 < preview.Rgb.size(); i += 3)
                coloured += preview.Rgb[i] != preview.Rgb[i + 1] || preview.Rgb[i + 1] != preview.Rgb[i + 2];
            EXPECT_GT(coloured, 0) << "Grass is shown";
            // The rows fill in after the list was filled.
            RunEventLoopFor(100);
            ASSERT_FALSE(SaveWizardSnapshot(&dlg, "alpha_road_combine").empty());

            // Sand into Rock's layer.
            pCombine->OnListClick(2, 2);
            // Row and column count from 0: row 2 is Sand and column 2 its layer, where the click
            // opens the combo box.
            SettleWizard();
            CInPlaceCombo& combo = pCombine->AlphaCombo();
            ASSERT_TRUE(combo.IsEditing());
            // Entry 1 is layer 2, the one that holds Rock.
            combo.SetCurSel(1);
            combo.EndEdit();
            SettleWizard();
            EXPECT_EQ(Column(*pList, 0), (std::vector<std::string>{"Grass", "Rock", "Sand"}));
            // The rows keep their places, and layer 3 disappears because no material is left in
            // it.
            EXPECT_EQ(Column(*pList, 2), (std::vector<std::string>{"1", "2", "2"}));
            ASSERT_FALSE(SaveWizardSnapshot(&dlg, "alpha_road_combine_moved").empty());

            ASSERT_TRUE(m4tr::test::PressNext(dlg));
            SettleWizard();
            CWizardPane* pPane = nullptr;
            ASSERT_TRUE(dlg.GetActivePane(&pPane) && pPane);
            auto* pOptions = dynamic_cast<CWizardPaneDlg_TX_Alpha2*>(pPane->GetPaneWnd());
            ASSERT_NE(pOptions, nullptr);
            using D = CWizardPaneDlg_TX_Alpha2;
            auto* pLayers = GetDlgItemAs<wxChoice>(pOptions, D::IDC_LAYERS);
            ASSERT_NE(pLayers, nullptr);
            // Selecting from code sends no event in wxWidgets, so the handler is called by hand.
            // Entry 1 means 3 layers per image.
            pLayers->SetSelection(1);
            pOptions->OnLayersChosen();
            EXPECT_EQ(GetDlgItemText(pOptions, D::IDC_IMAGES), "1") << "2 layers, 3 per image";
            // A small map is kept whole.
            CheckDlgButton(pOptions, D::IDC_MOSAIC, false);
            // Called by hand for the same reason as the layer choice above.
            pOptions->OnBoxClicked();
            ASSERT_FALSE(SaveWizardSnapshot(&dlg, "alpha_road_options").empty());
            ASSERT_TRUE(m4tr::test::PressNext(dlg)); // OK
        });
    wxCommandEvent choose(wxEVT_MENU, MenuIdFromCommand(32966));
    Frame->ProcessWindowEvent(choose);
    // Without this check a wizard that never opened would skip the checks above unnoticed.
    ASSERT_EQ(road.Runs(), 1);
    EXPECT_EQ(panes, (std::vector<VarID>{VarID_WizardPane_TX_Alpha, VarID_WizardPane_TX_Alpha2}));
    // OK starts the calculation on its own thread; the reports and the image are complete only
    // after the join.
    Group().Calc().Join();
    ASSERT_TRUE(Reports().empty()) << Reports();

    // One RGB image the size of the attributes map; Grass in red, Rock and
    // Sand together in green, blue unused.
    CMapWrap* pImage = nullptr;
    ASSERT_TRUE(GetMap("Alpha_1", &pImage) && pImage && pImage->IsInitialised());
    EXPECT_EQ(pImage->GetMapType(), MAPTYPE_RGB);
    ASSERT_EQ(pImage->GetWidth(), kW);
    ASSERT_EQ(pImage->GetHeight(), kH);
    CMapWrap* pSecond = nullptr;
    // Passes whether the second map is absent or merely not initialised.
    EXPECT_FALSE(GetMap("Alpha_2", &pSecond) && pSecond && pSecond->IsInitialised());
    // Starts at -1, so a radius that was not read can't pass for a valid one.
    int32_t radius = -1;
    ASSERT_TRUE(Group().Settings().Get("Alpha.MaxRadiusAA", VarID_int, &radius));
    ASSERT_GT(radius, 0) << "the default blends at borders";
    int blended = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            uint8_t px[3] = {};
            ASSERT_TRUE(pImage->GetPixel(x, y, px));
            SCOPED_TRACE(::testing::Message() << x << ", " << y);
            EXPECT_EQ(px[2], 0);
            // Each channel is its share of the window truncated to a byte:
            // two shares lose at most one between them.
            const int sum = px[0] + px[1] + px[2];
            // For example, a window of 9 pixels with 4 of meadow gives 4/9 of 255 = 113.3 and 5/9
            // = 141.7, truncated to 113 and 141: a sum of 254.
            EXPECT_GE(sum, 254);
            EXPECT_LE(sum, 255);
            // Looks through the same square window, clipped at the map's edges, for a pixel of the
            // other layer. Only meadow against the rest is compared: Rock and Sand share a layer,
            // so the border between cliffs and beach must not blend.
            bool nearBorder = false;
            for (int j = std::max(y - radius, 0); j <= std::min(y + radius, kH - 1); ++j)
                for (int i = std::max(x - radius, 0); i <= std::min(x + radius, kW - 1); ++i)
                    nearBorder |= (TypeAt(i, j) == 0) != (TypeAt(x, y) == 0);
            if (!nearBorder)
            {
                EXPECT_EQ(px[TypeAt(x, y) == 0 ? 0 : 1], 255) << "a layer alone in its window";
            }
            blended += nearBorder;
        }
    // Makes sure the window test found pixels near a border; otherwise the loop would have checked
    // plain areas only.
    EXPECT_GT(blended, 0);

    // The view ends the calculation by showing the image.
    CM4TRView* pView = Frame->GetView();
    // Each round sends the view's tick by hand, then asks for four things together: the right map,
    // an idle project, a valid display and no rendering under way. The picture saved below needs
    // all of them, since rendering may still run after the map's name has changed.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            pView->OnTimerId(CM4TRView::TIMER_TICK);
            return pView->GetShownMapName() == "Alpha_1" && !Group().Calc().IsBusy() && pView->MapDisplayIsOK() &&
                   !pView->Buffer().Flags.RenderRunning.load();
        }))
        << Reports() << "shown '" << pView->GetShownMapName() << "' ok " << pView->MapDisplayIsOK() << " busy "
        << Group().Calc().IsBusy();
    const std::filesystem::path pictures = std::filesystem::path(M4TR_BINARY_DIR) / "program-images";
    // Does nothing if the folder exists; SaveFile would not create it.
    std::filesystem::create_directories(pictures);
    EXPECT_TRUE(ViewPicture().SaveFile((pictures / "alpha_road_view.png").string(), wxBITMAP_TYPE_PNG));
    // Asked a second time because showing and drawing the image may have added reports since the
    // check after the join.
    EXPECT_TRUE(Reports().empty()) << Reports();
}
