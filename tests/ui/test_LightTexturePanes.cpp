// The light-map and texture panes in a real wizard: the dials under the
// mouse and as drawn, the absorption track bars, the water question, the
// shadow re-calculation box, the kept water pane, the texture's boxes and
// anti-aliasing, the light-map question, and pictures of each pane.
#include <atomic>
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/slider.h>

#include "CallListDump.h"
#include "Panes3WizardEnv.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/calllist/COrvelProgram.h"
#include "project/thread/CCalcThread.h"
#include "ui/wizard/panes/CWizardPane_Finalisation.h"
#include "ui/wizard/panes/CWizardPane_LightMap.h"
#include "ui/wizard/panes/CWizardPane_Texture.h"

using namespace m4tr::test;
using namespace platform::gui;

namespace
{
// Runs the light-map and texture wizards pane by pane: a test opens a wizard, changes controls,
// presses Next or Previous, and then checks control texts, the list of panes or the dump of the
// program the wizard built. The fixture supplies a 64 x 48 map "HF" before any wizard opens.
// Questions are answered from a queue, so an answer has to be queued before the press that raises
// the box. The last test also executes the built program, with the light-map step replaced by one
// that waits at a gate.
class LightTexturePanes : public Panes3WizardTest
{
  protected:
    void SetUp() override
    {
        Panes3WizardTest::SetUp();
        ASSERT_NE(MakeMap("HF", 64, 48), nullptr);
    }
    bool Checked(wxWindow* dlg, int id) const { return IsDlgButtonChecked(dlg, id); }
    bool Enabled(wxWindow* dlg, int id) const { return GetDlgItem(dlg, id)->IsEnabled(); }
    bool Shown(wxWindow* dlg, int id) const { return GetDlgItem(dlg, id)->IsShown(); }
    // Setting a check box from code sends no event in wxWidgets, so the pane's handler would not
    // run. The state is therefore flipped first and a matching click event is sent after it, since
    // a handler may read either. Two calls restore the tick but run the handler twice.
    void Click(wxWindow* dlg, int id)
    {
        CheckDlgButton(dlg, id, !IsDlgButtonChecked(dlg, id));
        wxCommandEvent click(wxEVT_CHECKBOX, id);
        click.SetEventObject(GetDlgItem(dlg, id));
        click.SetInt(IsDlgButtonChecked(dlg, id));
        dlg->GetEventHandler()->ProcessEvent(click);
        Settle();
    }
    // The text returned on failure matches no expected dump, so a missing program shows up as a
    // readable difference. A program without a block "main" gets an empty one.
    std::string Dump()
    {
        COrvelProgram* pProgram = nullptr;
        COrvelBlock* pMain = nullptr;
        if (!GetScriptEngine().GetProgram(Wizard->ProgramName.c_str(), &pProgram) || !pProgram->GetOrCreateBlock("main", &pMain))
            return "<no program>";
        return DumpBlock(*pMain);
    }
    std::vector<std::string> BoxTexts()
    {
        return Env.Boxes.Texts();
    }
};

// A wizard's pane window drawn with the mouse at (x, y) pressed and released.
void ClickAt(wxWindow* pWnd, int x, int y)
{
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP})
    {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, y));
        // The button counts as held only during the press, as with a real mouse; the release event
        // carries it as up.
        e.m_leftDown = type == wxEVT_LEFT_DOWN;
        e.SetEventObject(pWnd);
        pWnd->GetEventHandler()->ProcessEvent(e);
    }
}
} // namespace

TEST_F(LightTexturePanes, TheDialsFollowTheMouseAndDrawTheRightAngleAtNinetyDegrees)
{
    ASSERT_TRUE(Open("LightMapWizard", {VarID_WizardPane_LightMap, VarID_WizardPane_LightMap2}));
    auto* pDlg = PaneDlg<CWizardPaneDlg_LightMap>(VarID_WizardPane_LightMap);
    ASSERT_NE(pDlg, nullptr);
    const DialBox a = pDlg->AzimDial;
    // The clicks below are offsets from the centre of the azimuth dial's box.
    const DialPoint c{(a.left + a.right) / 2, (a.top + a.bottom) / 2};
    const struct
    {
        int dx, dy;
        // Angles run clockwise from the top, while y grows downwards on the screen: (20, 0) is
        // right of the centre and gives 90, (0, 20) is below it and gives 180.
        const char* text;
    } azims[] = {{20, 0, "90"}, {0, 20, "180"}, {-20, 0, "270"}, {0, -20, "0"}};
    for (const auto& k : azims)
    {
        ClickAt(pDlg, c.x + k.dx, c.y + k.dy);
        EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_LightMap::IDC_AZIM), k.text) << k.dx << "," << k.dy;
    }
    // The origin depends on the elevation as well as on the box, so it is worked out from the
    // current value just before the click. Going 20 right and 20 up from it makes equal legs,
    // hence 45 degrees.
    const DialPoint o = ElevationOrigin(pDlg->ElevDial, pDlg->V.Elev);
    ClickAt(pDlg, o.x + 20, o.y - 20);
    EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_LightMap::IDC_ELEV), "45");
    // Typed elevations are clamped at once.
    SetDlgItemText(pDlg, CWizardPaneDlg_LightMap::IDC_ELEV, "120");
    Settle();
    EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_LightMap::IDC_ELEV), "90");

    // At 90 the right-angle mark stands 10 pixels up and right of the origin.
    wxBitmap bitmap(300, 200);
    wxMemoryDC dc(bitmap);
    // The white ground makes pixels that the dial leaves alone differ from the pen colour tested
    // below.
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    pDlg->DrawElevationDial(dc);
    // A bitmap has to be released from its memory DC before its pixels are read.
    dc.SelectObject(wxNullBitmap);
    const wxImage image = bitmap.ConvertToImage();
    // The elevation was clamped to 90 above, so the origin is taken for that angle to match what
    // was drawn.
    const DialPoint up = ElevationOrigin(pDlg->ElevDial, 90.0);
    const uint8_t* amb = pDlg->V.Amb;
    // The mark's pen is the ambient colour less 100 in each channel: the default (230, 245, 255)
    // gives (130, 145, 155).
    auto isPen = [&](int x, int y) {
        return image.GetRed(x, y) == amb[0] - 100 && image.GetGreen(x, y) == amb[1] - 100 && image.GetBlue(x, y) == amb[2] - 100;
    };
    // The two points are the middles of the square's right and top sides, away from its corners
    // and from the axes.
    EXPECT_TRUE(isPen(up.x + 10, up.y - 5)) << "the mark's upright";
    EXPECT_TRUE(isPen(up.x + 5, up.y - 10)) << "the mark's top";
    Snapshot("wizard_light_map");

    // OK on the last pane: the settings of both panes and the calculation.
    pDlg->V.Elev = 45.0f;
    // Changing V alone would leave 90 in the edit box. Exchange(false) carries V into the
    // controls, so that leaving the pane takes over 45.
    pDlg->Exchange(false);
    ASSERT_TRUE(PressNext());
    auto* pDlg2 = PaneDlg<CWizardPaneDlg_LightMap2>(VarID_WizardPane_LightMap2);
    ASSERT_NE(pDlg2, nullptr);
    // With water effects on, a third pane would follow and the next press would not end the
    // wizard.
    if (Checked(pDlg2, CWizardPaneDlg_LightMap2::IDC_WATER))
        Click(pDlg2, CWizardPaneDlg_LightMap2::IDC_WATER);
    EXPECT_EQ(Wizard->GetPaneCount(), 2);
    ASSERT_TRUE(PressNext());
    ASSERT_TRUE(Wizard->Ended());
    // Azim=0 is left from the last dial click. The second pane leaves its tiling in AutoCalc as
    // well as in Settings, and with UseWM=false there are no absorption values.
    EXPECT_EQ(Dump(), "locals: AutoCalc={LM={LM_in_HF=1, MosaicFlag=true, MosaicSize=512}}, "
                      "Settings={LM={Sun=rgb(255,240,210), Amb=rgb(230,245,255), Spec=rgb(255,255,255), "
                      "Azim=0, Elev=45, Brightness=1, SunAmbRatio=0.75, UseWM=false, ShadowFlag=true, "
                      "SpecularFlag=true, RecalcShadowFlag=false, BumpMapping=false, MosaicFlag=true, MosaicSize=512, "
                      "LM_in_HF=1}}\n"
                      "Project.proj_RegSettingsEx(Core.GetVar(VarName=\"Settings\"))\n"
                      "Project.proj_RunThreadCalc(CalcID=6)\n");
}

TEST_F(LightTexturePanes, WaterEffectsWithoutAWaterMapAskAndTheWaterPaneKeepsItsEdits)
{
    ASSERT_TRUE(Open("LightMapWizard", {VarID_WizardPane_LightMap, VarID_WizardPane_LightMap2}));
    ASSERT_TRUE(PressNext());
    auto* pDlg2 = PaneDlg<CWizardPaneDlg_LightMap2>(VarID_WizardPane_LightMap2);
    ASSERT_NE(pDlg2, nullptr);
    // The box is clicked only when unticked, because a click on a ticked one would turn water
    // effects off and remove the pane this test needs.
    if (!Checked(pDlg2, CWizardPaneDlg_LightMap2::IDC_WATER))
        Click(pDlg2, CWizardPaneDlg_LightMap2::IDC_WATER);
    ASSERT_EQ(Wizard->GetPaneCount(), 3) << "water effects add the water pane";
    EXPECT_EQ(Wizard->GetPaneType(2), VarID_WizardPane_LM_Water);

    // The project has no water map: the question comes; No keeps the choice.
    Env.Boxes.QueueAnswer(platform::IDNO);
    ASSERT_TRUE(PressNext());
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("no water map exisits"), std::string::npos);
    auto* pWater = PaneDlg<CWizardPaneDlg_LM_Water>(VarID_WizardPane_LM_Water);
    ASSERT_NE(pWater, nullptr);

    // Track bars and typed half-depths.
    pWater->Slider(0)->SetValue(50);
    // Moving the slider from code sends no event, so the release handler is called directly.
    pWater->OnSliderReleased(0);
    EXPECT_EQ(GetDlgItemText(pWater, CWizardPaneDlg_LM_Water::IDC_RED_TEXT), "10.0");
    pWater->Slider(1)->SetValue(25);
    pWater->OnSliderReleased(1);
    EXPECT_EQ(GetDlgItemText(pWater, CWizardPaneDlg_LM_Water::IDC_GREEN_TEXT), "1.00");
    SetDlgItemText(pWater, CWizardPaneDlg_LM_Water::IDC_BLUE_TEXT, "3");
    Settle();
    EXPECT_EQ(pWater->Slider(2)->GetValue(), 36);
    Snapshot("wizard_light_water");

    // Back to the second pane and on again: the same water pane, as edited.
    ASSERT_TRUE(PressPrev());
    // The question comes on each move forward from the second pane while water effects are on, so
    // this press needs an answer of its own.
    Env.Boxes.QueueAnswer(platform::IDNO);
    ASSERT_TRUE(PressNext());
    pWater = PaneDlg<CWizardPaneDlg_LM_Water>(VarID_WizardPane_LM_Water);
    ASSERT_NE(pWater, nullptr);
    EXPECT_EQ(GetDlgItemText(pWater, CWizardPaneDlg_LM_Water::IDC_RED_TEXT), "10.0");
    // The typed "3" comes back as "3.00": the text is written anew from the kept value, not
    // restored as typed.
    EXPECT_EQ(GetDlgItemText(pWater, CWizardPaneDlg_LM_Water::IDC_BLUE_TEXT), "3.00");

    // Yes (the default) turns water effects off and removes the pane.
    ASSERT_TRUE(PressPrev());
    auto* pPane2 = Pane<CWizardPane_LightMap2>(VarID_WizardPane_LightMap2);
    pDlg2 = PaneDlg<CWizardPaneDlg_LightMap2>(VarID_WizardPane_LightMap2);
    Snapshot("wizard_light_map2");
    // Yes must change three things together: the pane's value, its tick box and the list of panes,
    // which shrinks from 3 to 2 while index 1 stays active.
    Env.Boxes.QueueAnswer(platform::IDYES);
    ASSERT_TRUE(PressNext());
    EXPECT_FALSE(pPane2->V.UseWM);
    EXPECT_EQ(Wizard->GetActiveIndex(), 1) << "the wizard stays on the pane";
    EXPECT_EQ(Wizard->GetPaneCount(), 2);
    EXPECT_FALSE(Checked(pDlg2, CWizardPaneDlg_LightMap2::IDC_WATER));
}

// The box shows only while shadows are ticked, a map "SH" exists and that map is not flagged
// invalid. Each condition is broken in turn with the other two met, except at the start, where the
// map is simply absent.
TEST_F(LightTexturePanes, TheShadowRecalculationIsOfferedOnlyForAValidShadowMap)
{
    ASSERT_TRUE(Open("LightMapWizard", {VarID_WizardPane_LightMap2}));
    auto* pDlg = PaneDlg<CWizardPaneDlg_LightMap2>(VarID_WizardPane_LightMap2);
    ASSERT_NE(pDlg, nullptr);
    ASSERT_TRUE(Checked(pDlg, CWizardPaneDlg_LightMap2::IDC_SHADOW));
    EXPECT_FALSE(Shown(pDlg, CWizardPaneDlg_LightMap2::IDC_RECALC)) << "no shadow map";

    CMapWrap* pSH = MakeMap("SH", 64, 48);
    ASSERT_NE(pSH, nullptr);
    // A map made or flagged after the pane opened is taken into account by this call; a click on
    // the shadow box needs no such call.
    pDlg->ShowRecalc();
    EXPECT_TRUE(Shown(pDlg, CWizardPaneDlg_LightMap2::IDC_RECALC));
    Click(pDlg, CWizardPaneDlg_LightMap2::IDC_SHADOW);
    EXPECT_FALSE(Shown(pDlg, CWizardPaneDlg_LightMap2::IDC_RECALC)) << "shadows off";
    // Shadows go back on so that the invalid flag is the only reason left for hiding the box.
    Click(pDlg, CWizardPaneDlg_LightMap2::IDC_SHADOW);
    ASSERT_TRUE(pSH->SetMapFlag(MAPFLAG_INVALID, true));
    pDlg->ShowRecalc();
    EXPECT_FALSE(Shown(pDlg, CWizardPaneDlg_LightMap2::IDC_RECALC)) << "an invalid shadow map";
}

TEST_F(LightTexturePanes, TextureBoxesAntiAliasingAndTheLightMapQuestion)
{
    ASSERT_TRUE(Open("TextureWizard", {VarID_WizardPane_Texture}));
    auto* pDlg = PaneDlg<CWizardPaneDlg_Texture>(VarID_WizardPane_Texture);
    auto* pPane = Pane<CWizardPane_Texture>(VarID_WizardPane_Texture);
    ASSERT_NE(pDlg, nullptr);
    const int hiRes = kResTilingTX.HiResId, ratio = kResTilingTX.RatioId;

    // Interpolation off: no high resolution, ratio 1; on again: enabled, unticked.
    CheckDlgButton(pDlg, hiRes, true);
    SetDlgItemText(pDlg, ratio, "4");
    Click(pDlg, CWizardPaneDlg_Texture::IDC_USETX);
    EXPECT_FALSE(Checked(pDlg, hiRes));
    EXPECT_FALSE(Enabled(pDlg, hiRes));
    EXPECT_EQ(GetDlgItemText(pDlg, ratio), "1");
    Click(pDlg, CWizardPaneDlg_Texture::IDC_USETX);
    EXPECT_TRUE(Enabled(pDlg, hiRes));
    // Switching interpolation on again only enables the box; the tick it had before is not brought
    // back.
    EXPECT_FALSE(Checked(pDlg, hiRes));

    // Anti-aliasing: position 3 is 4x; unticked it is none and stores 0.
    ASSERT_TRUE(Checked(pDlg, CWizardPaneDlg_Texture::IDC_ANTIALIAS));
    // The slider's position is not the stored factor: position 3 reads "4x" and is stored as 4.
    pDlg->TrackBar()->SetValue(3);
    pDlg->OnTrackBarReleased();
    EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_Texture::IDC_AATEXT), "4x");
    // UpdateData(true) takes the controls' state into V, which otherwise would not yet show the
    // change.
    pPane->UpdateData(true);
    EXPECT_EQ(pPane->V.MaxRadAA, 4);
    Snapshot("wizard_texture");
    Click(pDlg, CWizardPaneDlg_Texture::IDC_ANTIALIAS);
    EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_Texture::IDC_AATEXT), "none");
    // Unticking also moves the slider to 0 and locks it, so text, slider and stored value agree.
    EXPECT_EQ(pDlg->TrackBar()->GetValue(), 0);
    EXPECT_FALSE(pDlg->TrackBar()->IsEnabled());
    pPane->UpdateData(true);
    EXPECT_EQ(pPane->V.MaxRadAA, 0);

    // No light map in the project and none in the wizard: the question; Yes
    // turns the overlay off and stays on the pane.
    ASSERT_TRUE(Checked(pDlg, CWizardPaneDlg_Texture::IDC_USELM));
    Env.Boxes.QueueAnswer(platform::IDYES);
    ASSERT_TRUE(PressNext());
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("no light map exisits"), std::string::npos);
    EXPECT_FALSE(Wizard->Ended());
    EXPECT_FALSE(Checked(pDlg, CWizardPaneDlg_Texture::IDC_USELM));
    // With the overlay off there is nothing left to ask, so the same press now ends the wizard
    // without a queued answer.
    ASSERT_TRUE(PressNext());
    ASSERT_TRUE(Wizard->Ended());
    // UseTX is true again after its two clicks, and MaxRadAA=0 comes from the unticked
    // anti-aliasing box.
    EXPECT_EQ(Dump(), "locals: Settings={TX={UseLM=false, UseTX=true, UseStrata=true, TX_in_HF=1, MosaicFlag=true, "
                      "MosaicSize=512, MaxRadAA=0}}\n"
                      "Project.proj_RegSettingsEx(Core.GetVar(VarName=\"Settings\"))\n"
                      "Project.proj_RunThreadCalc(CalcID=7)\n");
}

namespace
{
// Written by the test and read by the calculation step, which may run on another thread, hence
// atomic. Null means that the step does not wait.
std::atomic<Gate*> g_LightRelease{nullptr};

// The light-map step of this test: waits for the test, then succeeds.
bool GatedLightMap(CMapGroup&, CVarList*)
{
    // Loaded once, so the pointer tested is also the one waited on even if the test clears the
    // global in between.
    if (Gate* pRelease = g_LightRelease.load())
        pRelease->Wait();
    return true;
}
} // namespace

// The light-map wizard with a finalisation pane: the actions wait for the
// calculation and run after it, as the view's timer runs them.
TEST_F(LightTexturePanes, FinalisationActionsRunAfterTheLightMapCalculation)
{
    ASSERT_TRUE(CCalcThread::RegisterStep(CALC_LM_GENMAP, GatedLightMap));
    Gate release;
    g_LightRelease = &release;
    // Answers the file dialog without showing it. The path chosen here is the one expected in the
    // sound calls at the end.
    Shell.Dialog = [](bool, const std::string&, const std::string&, const std::string&, std::string& path) {
        path = "/sounds/done.wav";
        return true;
    };
    ASSERT_TRUE(Open("LightMapWizard",
                     {VarID_WizardPane_LightMap, VarID_WizardPane_LightMap2, VarID_WizardPane_Finalisation}));
    ASSERT_TRUE(PressNext());
    auto* pDlg2 = PaneDlg<CWizardPaneDlg_LightMap2>(VarID_WizardPane_LightMap2);
    ASSERT_NE(pDlg2, nullptr);
    // Without water effects no water pane comes in between and no question is raised, so the next
    // press leads straight to the finalisation pane.
    if (Checked(pDlg2, CWizardPaneDlg_LightMap2::IDC_WATER))
        Click(pDlg2, CWizardPaneDlg_LightMap2::IDC_WATER);
    ASSERT_TRUE(PressNext());
    auto* pFinal = PaneDlg<CWizardPaneDlg_Finalisation>(VarID_WizardPane_Finalisation);
    ASSERT_NE(pFinal, nullptr);
    pFinal->AddAction("SystemSleep");
    pFinal->AddAction("PlayWAV");
    ASSERT_TRUE(PressNext());
    ASSERT_EQ(Wizard->GetResult(), platform::IDOK);

    // Finishing the wizard only builds the program; executing it registers the settings and starts
    // the calculation. The step is held at the gate, so the checks below cannot race with its end.
    ASSERT_TRUE(GetScriptEngine().ExecuteProgram("LightMapWizard", true));
    EXPECT_TRUE(Group().Finalisation().IsPending());
    EXPECT_TRUE(Sound.Calls().empty()) << "the actions wait for the calculation";
    float elev = 0.0f;
    // The settings are already in the group while the calculation still waits; 30 is the pane's
    // untouched default.
    EXPECT_TRUE(Group().Settings().Get("LM.Elev", VarID_float, &elev));
    EXPECT_EQ(elev, 30.0f);
    // The gate must open before Join, which would otherwise wait for a step that cannot finish.
    release.Open();
    Group().Calc().Join();
    // The end of the calculation lifts the deferral but runs nothing by itself: the actions stay
    // pending until Run is called, here by the test in place of the timer.
    ASSERT_TRUE(Group().Finalisation().IsPending());
    ASSERT_FALSE(Group().Finalisation().IsDeferred());
    EXPECT_TRUE(Group().Finalisation().Run());
    // The actions run in the order in which they were added.
    const std::vector<std::string> ran = {"Suspend", "Play:/sounds/done.wav"};
    EXPECT_EQ(Sound.Calls(), ran);
    // The gate is a local of this test. After Join the step no longer uses it, so the pointer can
    // be cleared before the gate goes away.
    g_LightRelease = nullptr;
    CCalcThread::UnregisterStep(CALC_LM_GENMAP);
}
