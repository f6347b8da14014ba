// The alpha-map panes in a real wizard: materials moved between layers on
// copies that only OK brings to the project, the coverage preview, waiting
// for the layer-list calculation and its failure, the option pane's
// controls and checks, its commit, and pictures of both panes.
#include <functional>
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/slider.h>

#include "AlphaLayerFixture.h"
#include "CallListDump.h"
#include "Panes3WizardEnv.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/ResourceLists.h"
#include "base/ProgramState.h"
#include "imagecodec/BmpCodec.h"
#include "calc/steps/CalcSteps.h"
#include "calc/steps/StepRegistration.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/thread/CCalcThread.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/WizardCommands.h"
#include "ui/program/ProgramObjects.h"
#include "ui/widgets/MyTabCtrl.h"
#include "ui/wizard/panes/AlphaPanes.h"
#include "ui/wizard/panes/CWizardPane_TX_Alpha.h"

using namespace m4tr::test;
using namespace platform::gui;

namespace
{
// The position in this list is the material's number in the fixture: Codes[m], the entries of
// Types() and the texture loop of the preview test run in the same order, so a reordering has to
// be made in those places too.
const std::vector<std::string> kMaterials = {"Grass", "Rock", "Sand", "Snow"};

// Sets up a project with a 1024 x 768 height field and a climate, so that a test can build layer
// lists with MakeLists, open the wizard and read the panes back as plain text. The lists are left
// to the test, because one test needs them missing when the wizard opens.
class AlphaPanes : public Panes3WizardTest
{
  protected:
    void SetUp() override
    {
        Panes3WizardTest::SetUp();
        ASSERT_TRUE(UI_RegisterAlphaWizardPanes());
        ASSERT_TRUE(CALC_RegisterSteps());
        ASSERT_NE(MakeMap("HF", 1024, 768), nullptr);
        // Climate 0 with a land type per material, for the preview's greys.
        AddAppClimate("Temperate");
        CClimate* pClimate = nullptr;
        // The new climate is looked up as the last one instead of as number 0, so the lookup also
        // holds when the application already has climates.
        ASSERT_TRUE(GetClimate(GetClimateCount() - 1, &pClimate));
        // Five types for four materials: the first, black one belongs to no material, which makes
        // the codes below start above the first type of the climate.
        const colour colours[] = {
            {0, 0, 0}, {40, 190, 40}, {130, 120, 110}, {230, 210, 140}, {250, 250, 250}};
        for (const colour& c : colours)
        {
            CLandType* pType = nullptr;
            ASSERT_TRUE(pClimate->AddLandType(&pType));
            pType->DisplayCol = c;
        }
        ASSERT_TRUE(Group().AddClimate(GetClimateCount() - 1));
        // Counts back from the end to the four types that belong to materials. With five types
        // first is 1, and the codes become 1 << 8 = 256, then 512, 768 and 1024: the land type's
        // index sits in the high byte and the low byte stays 0.
        const int first = pClimate->nLandTypes() - 4;
        for (int m = 0; m < 4; ++m)
            Codes.push_back(static_cast<uint16_t>((first + m) << 8));
    }
    void TearDown() override
    {
        // The gate has to open before the Join below. When a test stops early on a failed
        // assertion, the calculation may still be blocked in the gate, and Join would then not
        // return.
        if (LayerGate)
            LayerGate->Open();
        Group().Calc().Join();
        // The steps go after Join, so none is taken away while the calculation thread is still
        // running it.
        CALC_UnregisterSteps();
        // The command test switches this program-wide flag on; it is put back here so that it does
        // not carry over into the next test, also when that test ends early.
        ProgramState().InitComplete = false;
        Panes3WizardTest::TearDown();
    }
    std::vector<FixtureType> Types() const
    {
        // The last number is the land type's coverage in percent. The four add up to 100 and each
        // type has a material of its own, so the material list shows the same figures: 60, 25, 10
        // and 5.
        return {{AlphaTypeKey(Codes[0]), "Meadow", "Grass", 60},
                {AlphaTypeKey(Codes[1]), "Cliff", "Rock", 25},
                {AlphaTypeKey(Codes[2]), "Dune", "Sand", 10},
                {AlphaTypeKey(Codes[3]), "Peak", "Snow", 5}};
    }
    // The lists of the project as the layer-list calculation leaves them,
    // with a preview map of w x h in bands of the four land types.
    static void MakeLists(CMapGroup& group, const std::vector<FixtureType>& types,
                          const std::vector<uint16_t>& codes, int w = 64, int h = 48)
    {
        // Static, with everything passed in, because the calculation step in the waiting test
        // calls it on the calculation thread without the fixture. It returns void as the ASSERT
        // macros demand, so a failure ends this function but not its caller.
        CVarList *pTypes = nullptr, *pMtls = nullptr, *pAlphas = nullptr;
        CVar* pMini = nullptr;
        ASSERT_TRUE(group.WorkList().GetOrCreateList("Alpha.TypeList", &pTypes));
        ASSERT_TRUE(group.WorkList().GetOrCreateList("Alpha.MtlList", &pMtls));
        ASSERT_TRUE(group.WorkList().GetOrCreateList("Alpha.AlphaList", &pAlphas));
        ASSERT_TRUE(BuildAlphaLists(*pTypes, *pMtls, *pAlphas, types, kMaterials));
        ASSERT_TRUE(group.WorkList().GetOrCreateItem(VarID_map, "Alpha.MiniAM", &pMini));
        auto* pMap = static_cast<CMapWrap*>(pMini->GetDataPtr());
        ASSERT_TRUE(pMap->InitMap(w, h, MAPTYPE_AM));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Bands across, wavy: 60 % Grass, then Rock, Sand, Snow.
                const int band = (x + (y % 16 < 8 ? y % 8 : 8 - y % 8) * w / 64) * 100 / (w + w / 8);
                // The wave shifts a row by 0 to w / 8 pixels, and dividing by w + w / 8 keeps band
                // below 100. For w = 64 the last pixel of row 0 gives 63 * 100 / 72 = 87, Sand; in
                // row 8, shifted by 8, it gives 71 * 100 / 72 = 98, Snow.
                const uint16_t code = codes[band < 60 ? 0 : band < 85 ? 1 : band < 95 ? 2 : 3];
                ASSERT_TRUE(pMap->SetPixel(x, y, &code));
            }
    }
    std::string ProjectLists()
    {
        CVar *pTypes = nullptr, *pMtls = nullptr, *pAlphas = nullptr;
        if (!Group().WorkList().GetItem("Alpha.TypeList", &pTypes) ||
            !Group().WorkList().GetItem("Alpha.MtlList", &pMtls) ||
            !Group().WorkList().GetItem("Alpha.AlphaList", &pAlphas))
            return "<none>";
        // The lists are flattened to one string, which lets a test keep the state before an edit
        // and compare it later, after the lists themselves may have changed.
        return AlphaListsText(*pTypes->GetList(), *pMtls->GetList(), *pAlphas->GetList());
    }
    std::vector<std::string> ListColumn(int column)
    {
        // Stays empty when the pane has no dialog or the dialog no list, so the caller's
        // comparison fails and the test does not crash.
        std::vector<std::string> texts;
        auto* pDlg = PaneDlg<CWizardPaneDlg_TX_Alpha>(VarID_WizardPane_TX_Alpha);
        wxListCtrl* pList = pDlg ? pDlg->List() : nullptr;
        for (int i = 0; pList && i < pList->GetItemCount(); ++i)
            texts.push_back(pList->GetItemText(i, column).utf8_string());
        return texts;
    }
    // A click on the "Alpha ID" cell of the row, then the combo's entry.
    std::vector<std::string> ChooseLayer(int row, int entry)
    {
        auto* pDlg = PaneDlg<CWizardPaneDlg_TX_Alpha>(VarID_WizardPane_TX_Alpha);
        std::vector<std::string> entries;
        if (!pDlg)
            return entries;
        // Column 2 is the one whose layer numbers ListColumn(2) reads; a click there opens the
        // combo box in place.
        pDlg->OnListClick(row, 2);
        Settle();
        CInPlaceCombo& combo = pDlg->AlphaCombo();
        // An EXPECT, since this function returns a value and the ASSERT macros work only in
        // functions returning void.
        EXPECT_TRUE(combo.IsEditing());
        // The entries are read while the editor is still open. The move made by EndEdit renumbers
        // the layers, so a later reading would not show what the user was offered.
        if (wxComboBox* pBox = combo.GetCombo())
            for (unsigned i = 0; i < pBox->GetCount(); ++i)
                entries.push_back(pBox->GetString(i).utf8_string());
        // entry counts from 0 while the layers shown count from 1: entry 1 is layer "2". The
        // choice is set first and EndEdit then applies it.
        combo.SetCurSel(entry);
        combo.EndEdit();
        Settle();
        return entries;
    }
    std::string Dump()
    {
        // Reads the script program that the wizard writes its commands to. The wizard object must
        // still exist, even if it has ended, because the program is found by its name.
        COrvelProgram* pProgram = nullptr;
        COrvelBlock* pMain = nullptr;
        if (!GetScriptEngine().GetProgram(Wizard->ProgramName.c_str(), &pProgram) ||
            !pProgram->GetOrCreateBlock("main", &pMain))
            return "<no program>";
        return DumpBlock(*pMain);
    }
    // One map code per material in the order of kMaterials, filled by SetUp. AlphaTypeKey turns a
    // code into the key of its type in the lists.
    std::vector<uint16_t> Codes;
    // Holds a stand-in layer-list calculation until the test lets it go on.
    std::shared_ptr<Gate> LayerGate;

  private:
};
} // namespace

// Two moves are made one after the other, so the second starts from layers that are already shared
// and reordered. The visible list, the pane's copies and the project's lists are compared
// separately.
TEST_F(AlphaPanes, MovesWorkOnCopiesAndCancelLeavesTheProjectsLists)
{
    MakeLists(Group(), Types(), Codes);
    const std::string original = ProjectLists();
    ASSERT_TRUE(Open("SplatWizard", {VarID_WizardPane_TX_Alpha, VarID_WizardPane_TX_Alpha2}));
    auto* pPane = Pane<CWizardPane_TX_Alpha>(VarID_WizardPane_TX_Alpha);
    auto* pDlg = PaneDlg<CWizardPaneDlg_TX_Alpha>(VarID_WizardPane_TX_Alpha);
    ASSERT_NE(pDlg, nullptr);
    EXPECT_TRUE(NextEnabled()) << "the lists are there";
    EXPECT_EQ(ListColumn(0), kMaterials);
    EXPECT_EQ(ListColumn(1), (std::vector<std::string>{"60%", "25%", "10%", "5.0%"}));
    EXPECT_EQ(ListColumn(2), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(pDlg->CurrentRow(), 0);

    // Snow into Rock's layer: its own layer goes and Snow shows after Rock.
    EXPECT_EQ(ChooseLayer(3, 1), (std::vector<std::string>{"1", "2", "3", "4"}));
    // Row order follows layer order, and a material that joins a layer comes after those already
    // in it. That makes Sand's layer number 3 once Snow's old layer is gone.
    EXPECT_EQ(ListColumn(0), (std::vector<std::string>{"Grass", "Rock", "Snow", "Sand"}));
    EXPECT_EQ(ListColumn(2), (std::vector<std::string>{"1", "2", "2", "3"}));
    EXPECT_EQ(pDlg->CurrentRow(), 2) << "the moved material stays current";
    // Grass to "new/end": a new last layer, the others move up.
    EXPECT_EQ(ChooseLayer(0, 3), (std::vector<std::string>{"1", "2", "3", "new/end"}));
    EXPECT_EQ(ListColumn(0), (std::vector<std::string>{"Rock", "Snow", "Sand", "Grass"}));
    EXPECT_EQ(ListColumn(2), (std::vector<std::string>{"1", "1", "2", "3"}));
    // The text counts from 0, so Rock=0 is the layer shown as "1". The last part gives each land
    // type the row of its material in the new order Rock, Snow, Sand, Grass: the type of Grass
    // gets 3 and that of Snow gets 1. A move must renumber these along with the rows.
    const std::string edited =
        "[Rock Snow] [Sand] [Grass] | Rock=0 Snow=0 Sand=1 Grass=2 | " +
        std::to_string(AlphaTypeKey(Codes[0])) + "=3 " + std::to_string(AlphaTypeKey(Codes[1])) + "=0 " +
        std::to_string(AlphaTypeKey(Codes[2])) + "=2 " + std::to_string(AlphaTypeKey(Codes[3])) + "=1";
    EXPECT_EQ(AlphaListsText(pPane->Lists.Types, pPane->Lists.Mtls, pPane->Lists.Alphas), edited);
    EXPECT_EQ(ProjectLists(), original) << "nothing reaches the project before OK";
    Snapshot("wizard_alpha_combine_moved");

    // The options pane counts the layers as edited; back again, the edits stay.
    ASSERT_TRUE(PressNext());
    auto* pOptions = PaneDlg<CWizardPaneDlg_TX_Alpha2>(VarID_WizardPane_TX_Alpha2);
    ASSERT_NE(pOptions, nullptr);
    EXPECT_EQ(GetDlgItemText(pOptions, CWizardPaneDlg_TX_Alpha2::IDC_IMAGES), "1") << "3 layers, 4 per image";
    ASSERT_TRUE(PressPrev());
    EXPECT_EQ(ListColumn(0), (std::vector<std::string>{"Rock", "Snow", "Sand", "Grass"}));

    ASSERT_TRUE(PressCancel(*Wizard));
    EXPECT_EQ(ProjectLists(), original);
    EXPECT_FALSE(ErrorContains("Alpha"));
}

TEST_F(AlphaPanes, OkAppliesTheEditsAndRunsTheAlphaMaps)
{
    MakeLists(Group(), Types(), Codes);
    ASSERT_TRUE(Open("SplatWizard", {VarID_WizardPane_TX_Alpha, VarID_WizardPane_TX_Alpha2}));
    // Entry 0 is layer "1", which Grass holds, so four layers become three.
    ChooseLayer(3, 0); // Snow joins Grass
    auto* pPane = Pane<CWizardPane_TX_Alpha>(VarID_WizardPane_TX_Alpha);
    // The expected text is taken from the pane's copies before the wizard ends, and is compared
    // with the project's lists afterwards.
    const std::string edited = AlphaListsText(pPane->Lists.Types, pPane->Lists.Mtls, pPane->Lists.Alphas);
    ASSERT_TRUE(PressNext());
    // On the last pane Next acts as OK: it commits both panes and ends the wizard.
    ASSERT_TRUE(PressNext());
    ASSERT_TRUE(Wizard->Ended());
    EXPECT_EQ(ProjectLists(), edited);
    // The whole program text is compared, so a second command or a calculation started twice would
    // also fail here.
    EXPECT_EQ(Dump(), "Project.proj_RunThreadCalc(CalcID=702)\n");
    int32_t perImage = 0;
    EXPECT_TRUE(Group().Settings().Get("Alpha.nAlphasPerImage", VarID_int, &perImage));
    EXPECT_EQ(perImage, 4);
}

TEST_F(AlphaPanes, PreviewShowsTheCoverageReducedToFitAndEachMaterialsTexture)
{
    // A 1024 x 4096 preview map goes down by 22 to 46 x 186.
    MakeLists(Group(), Types(), Codes, 1024, 4096);
    // Each material's texture, a 300 x 200 picture: reduced by 2.
    const std::string folder = (Env.Env.Root() / "tex").string();
    std::filesystem::create_directories(folder);
    CVar* pMtls = nullptr;
    ASSERT_TRUE(Group().WorkList().GetItem("Alpha.MtlList", &pMtls));
    for (int m = 0; m < 4; ++m)
    {
        Raster image;
        std::string reason;
        ASSERT_TRUE(RASTER_Allocate(image, 300, 200, 3, reason)) << reason;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
            {
                // Three bytes per pixel with no padding between rows. The cast makes the index
                // arithmetic run in size_t.
                uint8_t* px = &image.Pixels[(static_cast<size_t>(y) * 300 + x) * 3];
                // The first channel spans 0 to 59 plus 60 per material, at most 59 + 180 = 239,
                // and the second 40 to 239, so neither wraps in a byte. The shift by m gives the
                // four pictures different tints.
                px[0] = static_cast<uint8_t>(x * 60 / 300 + m * 60);
                px[1] = static_cast<uint8_t>(y + 40);
                px[2] = static_cast<uint8_t>(((x / 20 + y / 20) % 2) * 90 + 60);
            }
        const std::string file = folder + "/" + kMaterials[static_cast<size_t>(m)] + ".bmp";
        ASSERT_TRUE(BMP_WriteImage(file, image, reason)) << reason;
        // The path goes into the material's own entry, for example "Grass.TexFile". It is set
        // before the wizard opens because the pane works on copies of these lists.
        ASSERT_TRUE(pMtls->GetList()->SetItemValueA((kMaterials[static_cast<size_t>(m)] + ".TexFile").c_str(),
                                                    VarID_string, &file));
    }
    ASSERT_TRUE(Open("SplatWizard", {VarID_WizardPane_TX_Alpha, VarID_WizardPane_TX_Alpha2}));
    auto* pDlg = PaneDlg<CWizardPaneDlg_TX_Alpha>(VarID_WizardPane_TX_Alpha);
    ASSERT_NE(pDlg, nullptr);
    EXPECT_EQ(pDlg->ViewMode(), 1) << "coverage first";
    // Whole-number division drops the remainder: 1024 / 22 gives 46 and 4096 / 22 gives 186.
    EXPECT_EQ(pDlg->Preview().Width, 46);
    EXPECT_EQ(pDlg->Preview().Height, 186);
    Snapshot("wizard_alpha_combine");

    // The material's column shows its texture; no row, no picture.
    pDlg->OnListClick(1, 0);
    Settle();
    EXPECT_EQ(pDlg->ViewMode(), 0);
    EXPECT_EQ(pDlg->Tabs()->GetSelection(), 0);
    EXPECT_EQ(pDlg->Preview().Width, 150);
    EXPECT_EQ(pDlg->Preview().Height, 100);
    Snapshot("wizard_alpha_combine_texture");
    // A click outside the rows arrives as row -1 and has to empty the preview, not leave the last
    // texture standing.
    pDlg->OnListClick(-1, -1);
    EXPECT_EQ(pDlg->Preview().Width, 0);
    EXPECT_FALSE(ErrorContains("Alpha"));
}

TEST_F(AlphaPanes, NextWaitsForTheLayerListCalculationAndItsFailureIsReported)
{
    // Local copies for the lambda below, which runs on the calculation thread and should not reach
    // into the fixture.
    const std::vector<uint16_t> codes = Codes;
    const std::vector<FixtureType> types = Types();
    const struct
    {
        bool Succeeds;
    } cases[] = {{true}, {false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Succeeds ? "calculation succeeds" : "calculation fails");
        // Without this the second case would find the lists that the first one made, and the pane
        // would have nothing to wait for.
        Group().WorkList().DeleteItem("Alpha");
        LayerGate = std::make_shared<Gate>();
        // The main steps again, with the layer list standing in.
        CMainCalculations calcs = CALC_MainCalculations();
        // Captures are by value, and the shared gate is kept alive by the step itself, so nothing
        // here depends on the loop's variables once the calculation runs.
        calcs.Alpha_GenLayerList = [types, codes, gate = LayerGate, ok = c.Succeeds](CMapGroup& group)
        {
            gate->Arrive();
            gate->Wait();
            if (ok)
                MakeLists(group, types, codes);
            return ok;
        };
        // The registered main steps are taken out first, so that the changed set can be registered
        // in their place.
        CALC_UnregisterMainSteps();
        ASSERT_TRUE(CALC_RegisterMainSteps(calcs));
        ASSERT_TRUE(Open("SplatWizard", {VarID_WizardPane_TX_Alpha, VarID_WizardPane_TX_Alpha2}));
        auto* pDlg = PaneDlg<CWizardPaneDlg_TX_Alpha>(VarID_WizardPane_TX_Alpha);
        ASSERT_NE(pDlg, nullptr);
        // Makes sure the step is really running and blocked before the tick. Otherwise the checks
        // below would depend on which thread is faster.
        LayerGate->WaitArrived();
        pDlg->OnWaitTimer(); // a tick while the calculation runs changes nothing
        EXPECT_TRUE(pDlg->Waiting());
        EXPECT_FALSE(NextEnabled()) << "waiting for the lists";
        LayerGate->Open();
        // Joining before the tick means the timer handler sees a finished calculation, so one tick
        // is enough and the test needs no real waiting time.
        Group().Calc().Join();
        pDlg->OnWaitTimer(); // the timer's next tick
        Settle();
        EXPECT_FALSE(pDlg->Waiting());
        if (c.Succeeds)
        {
            EXPECT_TRUE(NextEnabled());
            EXPECT_EQ(ListColumn(0), kMaterials);
            EXPECT_FALSE(ErrorContains("CWizardPane_TX_Alpha"));
        }
        else
        {
            EXPECT_FALSE(NextEnabled());
            EXPECT_TRUE(ErrorContains(
                "CWizardPane_TX_Alpha::ShowPane error:\r\n - the alpha layer list calculation failed"));
            EXPECT_TRUE(ListColumn(0).empty());
            Snapshot("wizard_alpha_combine_failed");
            EXPECT_TRUE(PressCancel(*Wizard)) << "the user can leave";
        }
        // The wizard is dropped inside the loop, so the next case opens a new one and does not
        // inherit the state of the last.
        Wizard.reset();
        Settle();
    }
}

TEST_F(AlphaPanes, OptionControlsCheckNextAndCommitTheSettings)
{
    MakeLists(Group(), Types(), Codes);
    // Seven layers in the project.
    CVar* pAlphas = nullptr;
    ASSERT_TRUE(Group().WorkList().GetItem("Alpha.AlphaList", &pAlphas));
    // Three empty layers on top of the four from MakeLists. Seven is not divisible by 4 or 3, so
    // both image counts below depend on rounding up: 7 / 4 to 2 and 7 / 3 to 3.
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(pAlphas->GetList()->Create(VarID_varlist, nullptr));
    ASSERT_TRUE(Open("SplatWizard", {VarID_WizardPane_TX_Alpha2}));
    auto* pDlg = PaneDlg<CWizardPaneDlg_TX_Alpha2>(VarID_WizardPane_TX_Alpha2);
    ASSERT_NE(pDlg, nullptr);
    using D = CWizardPaneDlg_TX_Alpha2;
    auto text = [&](int id) { return GetDlgItemText(pDlg, id); };
    EXPECT_EQ(text(D::IDC_IMAGES), "2") << "7 layers, 4 per image";
    // The tile size starts at 512: 1024 / 512 is 2 and 768 / 512 is 1.5, rounded up to 2.
    EXPECT_EQ(text(D::IDC_TILETEXT), "2 x 2 mosaic");

    auto* pLayers = GetDlgItemAs<wxChoice>(pDlg, D::IDC_LAYERS);
    ASSERT_NE(pLayers, nullptr);
    pLayers->SetSelection(1);
    // Setting a wxChoice or wxSlider from code sends no event, so the handler is called by hand,
    // as in the slider loop below.
    pDlg->OnLayersChosen();
    EXPECT_EQ(text(D::IDC_IMAGES), "3") << "7 layers, 3 per image";

    // Position p above 0 stands for 2 to the power p - 1: 3 gives 4x and 6 gives 32x. Position 3
    // comes last on purpose of the end of the test, which expects the value 4 in the settings.
    for (const auto& [position, shown] : {std::pair{0, "off"}, std::pair{6, "32x"}, std::pair{3, "4x"}})
    {
        pDlg->Slider()->SetValue(position);
        pDlg->OnSliderReleased();
        EXPECT_EQ(text(D::IDC_AATEXT), shown);
    }

    // Tile size by the spin arrows, and the ratio only while high-res is on.
    pDlg->OnSpin(false, -1);
    // A step of -1 is the upper arrow and doubles the size, from 512 to 1024; the two steps of +1
    // then halve it to 512 and 256.
    EXPECT_EQ(text(D::IDC_TILE), "1024");
    pDlg->OnSpin(false, 1);
    pDlg->OnSpin(false, 1);
    EXPECT_EQ(text(D::IDC_TILE), "256");
    CheckDlgButton(pDlg, D::IDC_HIRES, true);
    pDlg->OnHiResClicked();
    SetDlgItemText(pDlg, D::IDC_RATIO, "3");
    Settle();
    pDlg->OnSpin(true, -1);
    // From a typed 3, which is no power of two, one step up lands on 4.
    EXPECT_EQ(text(D::IDC_RATIO), "4");
    // 1024 x 768 times the ratio 4, and in tiles of 256 that is 4096 / 256 = 16 by 3072 / 256 =
    // 12.
    EXPECT_EQ(text(D::IDC_SIZETEXT), "4096 x 3072 pixels");
    EXPECT_EQ(text(D::IDC_TILETEXT), "16 x 12 mosaic");
    CheckDlgButton(pDlg, D::IDC_HIRES, false);
    pDlg->OnHiResClicked();
    EXPECT_EQ(text(D::IDC_RATIO), "1");
    EXPECT_EQ(text(D::IDC_SIZETEXT), "");

    // Export without a file name is refused; so is a whole map too large.
    CheckDlgButton(pDlg, D::IDC_EXPORT, true);
    pDlg->OnBoxClicked();
    EXPECT_TRUE(GetDlgItem(pDlg, D::IDC_FILE)->IsEnabled());
    Snapshot("wizard_alpha_options");
    // PressNext reports true although the pane refuses to go on; whether the wizard moved is seen
    // from the message box and from Ended().
    ASSERT_TRUE(PressNext());
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text, "Please enter a filename.");
    EXPECT_FALSE(Wizard->Ended());
    const std::string file = (Env.Env.Root() / "out" / "alpha.xml").string();
    SetDlgItemText(pDlg, D::IDC_FILE, file);
    CheckDlgButton(pDlg, D::IDC_HIRES, true);
    pDlg->OnHiResClicked();
    pDlg->OnSpin(true, -1);
    pDlg->OnSpin(true, -1);
    EXPECT_EQ(text(D::IDC_RATIO), "4");
    CheckDlgButton(pDlg, D::IDC_MOSAIC, false);
    pDlg->OnBoxClicked();
    ASSERT_TRUE(PressNext());
    ASSERT_EQ(Env.Boxes.Count(), 2u);
    EXPECT_EQ(Env.Boxes.Boxes()[1].Text,
              "Maps larger than 2048 x 2048 pixels in size must be saved as mosaics.")
        << "1024 x 768 is whole, but not at ratio 4";
    CheckDlgButton(pDlg, D::IDC_MOSAIC, true);
    pDlg->OnBoxClicked();

    // OK: the alpha-map calculation, and the values in the project.
    ASSERT_TRUE(PressNext());
    ASSERT_TRUE(Wizard->Ended());
    EXPECT_EQ(Dump(), "Project.proj_RunThreadCalc(CalcID=702)\n");
    std::string storedFile, ext;
    uint8_t exportFlag = 0, mosaic = 0;
    int32_t tile = 0, perImage = 0, ratio = 0, aa = 0;
    CVar* pItem = nullptr;
    // The file name and the export flag are kept in the work list, the other values in the project
    // settings, hence the two ways of reading.
    ASSERT_TRUE(Group().WorkList().GetItem("Alpha.FileName", &pItem));
    pItem->GetValue(&storedFile);
    ASSERT_TRUE(Group().WorkList().GetItem("Alpha.ExportFlag", &pItem));
    pItem->GetValue(&exportFlag);
    CProjectSettings& s = Group().Settings();
    EXPECT_TRUE(s.Get("Alpha.MosaicFlag", VarID_bool, &mosaic));
    EXPECT_TRUE(s.Get("Alpha.TileSize", VarID_int, &tile));
    EXPECT_TRUE(s.Get("Alpha.FileExt", VarID_string, &ext));
    EXPECT_TRUE(s.Get("Alpha.nAlphasPerImage", VarID_int, &perImage));
    EXPECT_TRUE(s.Get("Alpha.HiResRatio", VarID_int, &ratio));
    EXPECT_TRUE(s.Get("Alpha.MaxRadiusAA", VarID_int, &aa));
    EXPECT_EQ(storedFile, file);
    EXPECT_EQ(exportFlag, 1);
    EXPECT_EQ(mosaic, 1);
    EXPECT_EQ(tile, 256);
    // The picture format is independent of the typed name, which ends in .xml.
    EXPECT_EQ(ext, "png");
    EXPECT_EQ(perImage, 3);
    EXPECT_EQ(ratio, 4);
    EXPECT_EQ(aa, 4);
}

TEST_F(AlphaPanes, TheAlphaMapsCommandIsEnabledAndOpensBothPanes)
{
    ASSERT_NE(MakeMap("AM", 64, 48, MAPTYPE_AM), nullptr);
    ASSERT_TRUE(SetMapFlag("AM", 1, true));
    ProgramState().InitComplete = true;
    EXPECT_TRUE(WizardPane_IsRegistered(VarID_WizardPane_TX_Alpha));
    EXPECT_TRUE(WizardRule_AlphaMaps().Enable);

    MakeLists(Group(), Types(), Codes);
    std::vector<VarID> panes;
    // The callback runs while the command's wizard is open. The pane types are copied first, since
    // the dialog is on its way out after PressCancel.
    WizardRunner runner(
        [&](CWizardDlg& dlg)
        {
            for (int i = 0; i < dlg.GetPaneCount(); ++i)
                panes.push_back(dlg.GetPaneType(i));
            PressCancel(dlg);
        });
    auto* pFrame = new CMainFrame;
    ProgramObjects().MainFrame = pFrame;
    WizardCmd_AlphaMaps(*pFrame);
    // The global pointer is cleared before the frame is destroyed, so nothing can reach a dying
    // window through it. wxWidgets deletes top-level windows with a delay, which is why Settle
    // follows Destroy.
    ProgramObjects().MainFrame = nullptr;
    pFrame->Destroy();
    Settle();
    EXPECT_EQ(runner.Runs(), 1);
    EXPECT_EQ(panes, (std::vector<VarID>{VarID_WizardPane_TX_Alpha, VarID_WizardPane_TX_Alpha2}));
}
