// The land-type editor and its parameters pane driven through their real
// controls: values kept exactly when nothing is touched, the coefficient
// edits and sliders, the edit colours, the altitude ramps, the material
// list's selection and the name kept when it matches nothing, the refusal of
// a duplicate name, the title, a cancelled material copy, and the tab and
// place kept. Each tab is rendered to a PNG under the build folder.
#include <filesystem>
#include <functional>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "app/AppShell.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CM4TRApp.h"
#include "app/CMaterial.h"
#include "app/ClimateTypes.h"
#include "app/ResourceLists.h"
#include "app/WndSettings.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/program/ProgramSeams.h"
#include "ui/resources/climates/CLandTypeEdit_dlg.h"
#include "ui/resources/climates/CLandTypePane2_dlg.h"
#include "ui/resources/materials/CMaterialEditor_dlg.h"
#include "ui/widgets/MyTabCtrl.h"
#include "ui/widgets/ReadOnlyEdit.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"
#include "vars/dialogs/CVarListTree_dlg.h"
#include "vars/dialogs/VarUI.h"

using namespace m4tr::test;
using namespace platform::gui;
namespace fs = std::filesystem;
using LtEd = CLandTypeEdit_dlg;
using General = CLandTypePane1_dlg;
using Params = CLandTypePane2_dlg;
using Looks = CLandTypePane3_dlg;

namespace
{
// Overrides only the material editor, so that the copy button opens the real dialog. Other
// requests to the shell get the defaults of the base class.
class LandTypeTestShell final : public CAppShellDefaults
{
  public:
    bool EditMaterial(CMaterial& material) override { return RunMaterialEditor(material, nullptr); }
};

// Fixture for the editor and its panes. Tests prepare a land type, hand it to Edit with the tab to
// show and one step for each time a dialog needs serving, and then check the land type, the
// settings or the material list.
class LandTypeEditor : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Type registration outlasts a single test, so it is done only when the type is not known
        // yet.
        if (!VARFAC_IsTypeRegistered(VarID_landtype))
        {
            ASSERT_TRUE(APP_RegisterClimateTypes());
        }
        const fs::path resources = Env->Env.Root() / "res";
        // A confirmed material copy saves its file into this folder, below the resources path set
        // next.
        fs::create_directories(resources / "Climates");
        const std::string res = resources.string();
        ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &res));
        void* pData = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateData(VarID_varlist, "Materials", &pData));
        // The list lives in the settings tree and the application holds a bare pointer to it.
        // TearDown therefore clears the pointer before the base class cleans up.
        theApp().MaterialList = static_cast<CVarList*>(pData);
        InstallAppShell(&Shell);
    }
    void TearDown() override
    {
        InstallAppShell(nullptr);
        theApp().MaterialList = nullptr;
        DialogTest::TearDown();
    }
    // Appends a material without checking the name, so a test can build a list with duplicates.
    static void AddAppMaterial(const std::string& name)
    {
        CMaterial* pMaterial = nullptr;
        ASSERT_TRUE(AddMaterial(&pMaterial));
        pMaterial->Name = name;
    }
    // The names in list order, which is also the order in which the Appearance tab lists them
    // after its "[None selected]" entry.
    static std::vector<std::string> AppMaterials()
    {
        std::vector<std::string> names;
        for (int i = 0; i < GetMaterialCount(); ++i)
        {
            CMaterial* pMaterial = nullptr;
            if (GetMaterial(i, &pMaterial))
                names.push_back(pMaterial->Name);
        }
        return names;
    }
    // Runs the editor on the land type with that tab shown first; the steps
    // work the open dialogs and must end the editor. Its answer.
    static int Edit(CLandType& lt, int tab, std::initializer_list<std::function<void(wxDialog&)>> steps)
    {
        // The editor picks its first tab from this setting, so it must be written before the
        // dialog opens.
        SetAppValue("Local.UI.Dialogs.LandTypeEdit.LastPaneID", VarID_int, &tab);
        LtEd dlg;
        // The land type is attached by address and the panes write straight into it. It has to
        // outlive the dialog, and changes can be seen in it while the editor is still open.
        dlg.AttachLandType(&lt);
        ModalDriver driver;
        // Steps run in the order given. When one opens a nested dialog, the next step serves that
        // dialog and the one after it gets the editor again.
        for (const auto& step : steps)
            driver.Then(step);
        const int answer = dlg.DoModal();
        // Fails if the editor closed before all steps had their turn.
        EXPECT_TRUE(driver.Done());
        return answer;
    }
    // The cast to a reference throws if some other dialog is on top, so a step cannot quietly work
    // on the wrong window.
    static LtEd& Editor(wxDialog& d) { return dynamic_cast<LtEd&>(d); }
    static void ShowTab(LtEd& dlg, int tab)
    {
        // The events are pumped so that the change of pane is finished on return. Read CurrentPane
        // again afterwards, since the earlier pane is no longer the one shown.
        dlg.Tabs()->SetSelection(static_cast<size_t>(tab));
        PumpEvents(5);
    }
    static void ReleaseSlider(wxWindow* pane, int id, int position)
    {
        auto* slider = GetDlgItemAs<wxSlider>(pane, id);
        ASSERT_NE(slider, nullptr);
        // wxSlider::SetValue moves the thumb without sending an event, so the release that the
        // pane reacts to is built and sent by hand.
        slider->SetValue(position);
        wxScrollEvent event(wxEVT_SCROLL_THUMBRELEASE, slider->GetId(), position, wxHORIZONTAL);
        event.SetEventObject(slider);
        slider->HandleWindowEvent(event);
    }
    // The background colour set on the edit itself. An invalid wxColour comes back when the
    // control is missing or has no colour of its own, which matches none of the expected colours.
    static wxColour Back(wxWindow* pane, int id)
    {
        auto* edit = GetDlgItemAs<CReadOnlyEdit>(pane, id);
        return edit && edit->GetOwnBkColour() ? *edit->GetOwnBkColour() : wxColour();
    }
    static wxColour Fore(wxWindow* pane, int id)
    {
        auto* edit = GetDlgItemAs<CReadOnlyEdit>(pane, id);
        return edit ? edit->GetOwnTextColour() : wxColour();
    }
    std::vector<std::string> BoxTexts() const
    {
        return Env->Boxes.Texts();
    }

    LandTypeTestShell Shell;
};

// The pane shows rounded numbers, so writing its texts back would damage the values. This test
// opens the pane, leaves it and presses OK, then compares each value exactly.
TEST_F(LandTypeEditor, OpeningAndClosingTheParametersLeavesEveryValueAsStored)
{
    CLandType lt;
    // Shown as 12.35 after scaling by 100. Read back from that text it would become 0.1235, which
    // the exact comparison below would catch.
    lt.BaseProb = 0.123456f;
    lt.Grad = 0.000004f;
    lt.Curv = -0.333333f;
    lt.Water = 7.654321f; // beyond its slider's range
    lt.Salin = 0.0f;
    lt.MinAltFlag = true;
    lt.MinAlt1 = 0.1f;
    lt.MinAlt2 = 123.456789f;
    lt.MaxAlt1 = 1000.3f;
    lt.MaxAlt2 = 2000.7f;
    const int answer = Edit(lt, 1,
                            {[](wxDialog& d)
                             {
                                 LtEd& dlg = Editor(d);
                                 ASSERT_EQ(dlg.CurrentPaneIndex(), 1);
                                 wxWindow* pane = dlg.CurrentPane();
                                 // What the pane shows: the values × 100, the small gradient in "%.3e".
                                 EXPECT_EQ(TextOf(pane, Params::IDC_BASE), "12.35");
                                 EXPECT_EQ(TextOf(pane, Params::IDC_GRAD), "4.000e-04");
                                 EXPECT_EQ(TextOf(pane, Params::IDC_CURV), "-33.33");
                                 EXPECT_EQ(TextOf(pane, Params::IDC_MINALT), "123.5");
                                 // 7.654321 would be position 765, so the slider stands at its
                                 // end, 100. That clamped position must not find its way back into
                                 // the value.
                                 EXPECT_EQ(GetDlgItemAs<wxSlider>(pane, Params::IDC_WATER_SLIDER)->GetValue(), 100);
                                 SaveSnapshot(&dlg, "LandTypeParameters");
                                 // Leaving the tab hides the pane, and hiding is the moment at
                                 // which it writes the altitudes. The step thus covers the path
                                 // most likely to round them.
                                 ShowTab(dlg, 0);
                                 Click(&dlg, platform::IDOK);
                             }});
    EXPECT_EQ(answer, platform::IDOK);
    // Compared with EXPECT_EQ and not EXPECT_FLOAT_EQ, because the smallest change in the last bit
    // counts as a failure here.
    EXPECT_EQ(lt.BaseProb, 0.123456f);
    EXPECT_EQ(lt.Grad, 0.000004f);
    EXPECT_EQ(lt.Curv, -0.333333f);
    EXPECT_EQ(lt.Water, 7.654321f);
    EXPECT_EQ(lt.MinAlt1, 0.1f);
    EXPECT_EQ(lt.MinAlt2, 123.456789f);
    EXPECT_EQ(lt.MaxAlt1, 1000.3f);
    EXPECT_EQ(lt.MaxAlt2, 2000.7f);
    // The editor was closed on the first tab, so 0 replaces the 1 that Edit had stored.
    EXPECT_EQ(ReadAppInt("Local.UI.Dialogs.LandTypeEdit.LastPaneID"), 0);
}

// Checks the factor of 100 between the edits and the land type, the colours for refused, negative,
// positive and zero input, and how the sliders follow and set the values.
TEST_F(LandTypeEditor, CoefficientEditsAndSlidersStoreScaledValues)
{
    CLandType lt;
    lt.BaseProb = 0.5f;
    Edit(lt, 1,
         {[&lt](wxDialog& d)
          {
              LtEd& dlg = Editor(d);
              wxWindow* pane = dlg.CurrentPane();
              // A negative base score is refused and shown in red, white text.
              TypeText(pane, Params::IDC_BASE, "-5");
              // The refused text stays visible in the edit while the land type keeps its last
              // valid value.
              EXPECT_EQ(lt.BaseProb, 0.5f);
              EXPECT_EQ(Back(pane, Params::IDC_BASE), wxColour(255, 0, 0));
              EXPECT_EQ(Fore(pane, Params::IDC_BASE), wxColour(255, 255, 255));
              // Unlike the base score, the gradient may be negative: -5 is stored as -0.05, with a
              // pale red background in place of the full red of a refusal.
              TypeText(pane, Params::IDC_GRAD, "-5");
              EXPECT_FLOAT_EQ(lt.Grad, -0.05f);
              EXPECT_EQ(Back(pane, Params::IDC_GRAD), wxColour(255, 230, 230));
              // Typed values may go past the slider's range: 150 is stored as 1.5 while the slider
              // stops at 100.
              TypeText(pane, Params::IDC_CURV, "150");
              EXPECT_FLOAT_EQ(lt.Curv, 1.5f);
              EXPECT_EQ(GetDlgItemAs<wxSlider>(pane, Params::IDC_CURV_SLIDER)->GetValue(), 100);
              EXPECT_EQ(Back(pane, Params::IDC_CURV), wxColour(230, 255, 230));
              // The thumb already stands at 100, yet releasing it there counts as input and brings
              // the value from 1.5 down to 1.0, with the edit following.
              ReleaseSlider(pane, Params::IDC_CURV_SLIDER, 100);
              EXPECT_FLOAT_EQ(lt.Curv, 1.0f);
              EXPECT_EQ(TextOf(pane, Params::IDC_CURV), "100.0");
              // Zero has a look of its own, grey text on white, so that a coefficient without
              // effect stands back.
              TypeText(pane, Params::IDC_WATER, "0");
              EXPECT_EQ(Back(pane, Params::IDC_WATER), wxColour(255, 255, 255));
              EXPECT_EQ(Fore(pane, Params::IDC_WATER), wxColour(150, 150, 150));
              // The base score does not follow position / 100 as the curvature does: position 25
              // has to give 0.5. The edit is rewritten to 50.00, replacing the refused -5.
              ReleaseSlider(pane, Params::IDC_BASE_SLIDER, 25);
              EXPECT_FLOAT_EQ(lt.BaseProb, 0.5f);
              EXPECT_EQ(TextOf(pane, Params::IDC_BASE), "50.00");
              Click(&dlg, platform::IDCANCEL);
          }});
    // The panes write into the attached land type as the user works.
    EXPECT_FLOAT_EQ(lt.Grad, -0.05f);
    // Cancel does not bring back the old value: the 1.0 from the slider remains.
    EXPECT_FLOAT_EQ(lt.Curv, 1.0f);
}

// The edits hold an altitude and a ramp width, the land type the two ends of each ramp. The
// conversion happens when the pane hides, not while typing.
TEST_F(LandTypeEditor, AltitudeRampsAreWrittenOnHide)
{
    CLandType lt;
    // Ticked from the start, so the maximum edits can be typed into at once, while the minimum
    // ones begin locked.
    lt.MaxAltFlag = true;
    Edit(lt, 1,
         {[&lt](wxDialog& d)
          {
              LtEd& dlg = Editor(d);
              wxWindow* pane = dlg.CurrentPane();
              // With "Min alt" unticked its edits are read-only in the system's look.
              auto* minAlt = GetDlgItemAs<CReadOnlyEdit>(pane, Params::IDC_MINALT);
              ASSERT_NE(minAlt, nullptr);
              EXPECT_FALSE(minAlt->IsEditable());
              EXPECT_FALSE(minAlt->ColoursEnabled());
              // Ticking the box acts at once on both the flag and the edits, unlike the altitudes,
              // which wait until the pane hides.
              SetCheck(pane, Params::IDC_MINFLAG, true);
              EXPECT_TRUE(lt.MinAltFlag);
              EXPECT_TRUE(minAlt->IsEditable());
              TypeText(pane, Params::IDC_MINALT, "100");
              TypeText(pane, Params::IDC_MINRAMP, "20");
              TypeText(pane, Params::IDC_MAXALT, "500");
              TypeText(pane, Params::IDC_MAXRAMP, "50");
              // A negative ramp cannot be entered: the last valid one stays.
              TypeText(pane, Params::IDC_MAXRAMP, "-5");
              // Red marks the refusal. The earlier width of 50 is what counts, giving the 550
              // below.
              EXPECT_EQ(Back(pane, Params::IDC_MAXRAMP), wxColour(255, 0, 0));
              EXPECT_EQ(lt.MinAlt2, 0.0f); // held by the pane until it hides
              ShowTab(dlg, 2);
              // The minimum ramp lies below its altitude, from 100 - 20 = 80 up to 100. The
              // maximum ramp lies above its altitude, from 500 up to 500 + 50 = 550. So MinAlt2
              // and MaxAlt1 are the typed altitudes.
              EXPECT_FLOAT_EQ(lt.MinAlt2, 100.0f);
              EXPECT_FLOAT_EQ(lt.MinAlt1, 80.0f);
              EXPECT_FLOAT_EQ(lt.MaxAlt1, 500.0f);
              EXPECT_FLOAT_EQ(lt.MaxAlt2, 550.0f);
              Click(&dlg, platform::IDOK);
          }});
}

// Runs the editor three times on one land type: with a name that occurs twice, with one that
// matches nothing, and with an entry picked by hand.
TEST_F(LandTypeEditor, MaterialListMatchesCaseSensitivelyAndKeepsAnUnmatchedName)
{
    // The entries become 0 "[None selected]", 1 "Grass", 2 "grass", 3 "Rock" and 4 "Grass".
    for (const char* name : {"Grass", "grass", "Rock", "Grass"})
        AddAppMaterial(name);
    CLandType lt;
    lt.MaterialName = "Grass";
    Edit(lt, 2,
         {[](wxDialog& d)
          {
              LtEd& dlg = Editor(d);
              auto* combo = GetDlgItemAs<wxChoice>(dlg.CurrentPane(), Looks::IDC_MATERIAL);
              ASSERT_NE(combo, nullptr);
              // Four materials and the entry for none make five; duplicates are not merged.
              EXPECT_EQ(combo->GetCount(), 5u);
              EXPECT_EQ(combo->GetString(0), "[None selected]");
              EXPECT_EQ(combo->GetSelection(), 4); // the later of the two
              SaveSnapshot(&dlg, "LandTypeAppearance");
              Click(&dlg, platform::IDOK);
          }});
    EXPECT_EQ(lt.MaterialName, "Grass");

    lt.MaterialName = "Missing";
    Edit(lt, 2,
         {[](wxDialog& d)
          {
              LtEd& dlg = Editor(d);
              EXPECT_EQ(GetDlgItemAs<wxChoice>(dlg.CurrentPane(), Looks::IDC_MATERIAL)->GetSelection(), 0);
              // Leaving the tab and coming back makes the pane save and load once more. Entry 0 is
              // then shown merely because nothing matched, and must not overwrite the stored name.
              ShowTab(dlg, 0);
              ShowTab(dlg, 2);
              Click(&dlg, platform::IDOK);
          }});
    EXPECT_EQ(lt.MaterialName, "Missing");

    // Picking an entry stores it, "[None selected]" included.
    Edit(lt, 2,
         {[](wxDialog& d)
          {
              LtEd& dlg = Editor(d);
              auto* combo = GetDlgItemAs<wxChoice>(dlg.CurrentPane(), Looks::IDC_MATERIAL);
              // Setting the selection sends no event, so the choice event a person's pick would
              // cause is sent by hand. Without it the pane would not learn of the change.
              combo->SetSelection(2);
              wxCommandEvent event(wxEVT_CHOICE, combo->GetId());
              event.SetEventObject(combo);
              event.SetInt(2);
              combo->HandleWindowEvent(event);
              Click(&dlg, platform::IDOK);
          }});
    // Entry 2 is the lower-case name, so the stored text has to be that of the entry and not of a
    // look-alike.
    EXPECT_EQ(lt.MaterialName, "grass");
}

// The new name is compared with the other land types of the same climate, so both types have to
// belong to one CClimate. Edits elsewhere in this file use a land type without a climate.
TEST_F(LandTypeEditor, GeneralTabRefusesADuplicateNameAndTheTitleFollowsARename)
{
    CClimate climate;
    CLandType *pGrass = nullptr, *pRock = nullptr;
    ASSERT_TRUE(climate.AddLandType(&pGrass));
    ASSERT_TRUE(climate.AddLandType(&pRock));
    pGrass->Name = "Grass";
    pRock->Name = "Rock";
    pRock->DisplayCol = colour{90, 160, 60};
    const int answer = Edit(*pRock, 0,
                            {[this](wxDialog& d)
                             {
                                 LtEd& dlg = Editor(d);
                                 EXPECT_EQ(dlg.GetTitle(), "Land Type Editor - Rock");
                                 SaveSnapshot(&dlg, "LandTypeGeneral");
                                 // Differs from "Grass" only in case and still clashes. Land type
                                 // names are compared without regard to case, unlike material
                                 // names in the list.
                                 TypeText(dlg.CurrentPane(), General::IDC_NAME, "GRASS");
                                 Click(&dlg, platform::IDOK);
                                 // OK was refused, so the modal loop must still be running.
                                 EXPECT_TRUE(dlg.IsModal());
                                 const auto boxes = BoxTexts();
                                 ASSERT_FALSE(boxes.empty());
                                 EXPECT_EQ(boxes.back(), "This name is already in use");
                                 // A tab change is refused too.
                                 ShowTab(dlg, 1);
                                 PumpEvents(5);
                                 // The pane refuses to be left while its name clashes, so the
                                 // editor has to put the tab back to 0.
                                 EXPECT_EQ(dlg.CurrentPaneIndex(), 0);
                                 TypeText(dlg.CurrentPane(), General::IDC_NAME, "Sand");
                                 ShowTab(dlg, 1);
                                 // The title is checked after the tab change, by which time the
                                 // new name has been accepted and stored.
                                 EXPECT_EQ(dlg.GetTitle(), "Land Type Editor - Sand");
                                 Click(&dlg, platform::IDOK);
                             }});
    EXPECT_EQ(answer, platform::IDOK);
    EXPECT_EQ(pRock->Name, "Sand");

    // Cancel with a clashing name leaves the name as it was.
    Edit(*pRock, 0,
         {[](wxDialog& d)
          {
              LtEd& dlg = Editor(d);
              TypeText(dlg.CurrentPane(), General::IDC_NAME, "grass");
              Click(&dlg, platform::IDCANCEL);
          }});
    // A name that was refused is not stored, even though other edits survive a Cancel.
    EXPECT_EQ(pRock->Name, "Sand");
}

// Three steps: press copy in the editor, cancel the material editor that opens, and close the
// editor again.
TEST_F(LandTypeEditor, CancelledMaterialCopyLeavesTheListAsItWas)
{
    AddAppMaterial("Rock");
    AddAppMaterial("Rock_2");
    CLandType lt;
    lt.MaterialName = "Rock";
    Edit(lt, 2,
         {[](wxDialog& d) { Click(Editor(d).CurrentPane(), Looks::IDC_MATCOPY); },
          [](wxDialog& d)
          {
              auto* editor = dynamic_cast<CMaterialEditor_dlg*>(&d);
              ASSERT_NE(editor, nullptr);
              // The copy gets the first free number: "Rock_2" is taken, so it is "Rock_3".
              EXPECT_EQ(editor->Working().Name, "Rock_3");
              Click(&d, platform::IDCANCEL);
          },
          [](wxDialog& d)
          {
              LtEd& dlg = Editor(d);
              // "[None selected]" and the two old materials: the copy must be gone from the list
              // shown as well as from the application's.
              EXPECT_EQ(GetDlgItemAs<wxChoice>(dlg.CurrentPane(), Looks::IDC_MATERIAL)->GetCount(), 3u);
              Click(&dlg, platform::IDOK);
          }});
    EXPECT_EQ(AppMaterials(), (std::vector<std::string>{"Rock", "Rock_2"}));
    EXPECT_EQ(lt.MaterialName, "Rock");
}

// Without AttachLandType the editor reports an error and builds no pane. OK then has nothing to
// confirm and answers like Cancel.
TEST_F(LandTypeEditor, WithoutALandTypeOnlyTheErrorShowsAndOkCancels)
{
    LtEd dlg;
    ModalDriver driver;
    driver.Then([](wxDialog& d) { Click(&d, platform::IDOK); });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    const auto boxes = BoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), "CLandTypeEdit_dlg::OnInitDialog error: no land type attached");
    EXPECT_EQ(dlg.CurrentPane(), nullptr);
}
} // namespace

namespace
{
// The counterpart of the cancelled copy: OK in the material editor adds the copy, selects it,
// stores its name in the land type and writes its file.
TEST_F(LandTypeEditor, ConfirmedMaterialCopyIsChosenAndSaved)
{
    AddAppMaterial("Rock");
    CLandType lt;
    lt.MaterialName = "Rock";
    Edit(lt, 2,
         {[](wxDialog& d) { Click(Editor(d).CurrentPane(), Looks::IDC_MATCOPY); },
          [](wxDialog& d)
          {
              // The copy needs a file name of its own; without a folder in it, the file lands in
              // the Climates folder of the resources.
              TypeText(&d, CMaterialEditor_dlg::IDC_FILE, "rock2.mat.xml");
              Click(&d, platform::IDOK);
          },
          [](wxDialog& d)
          {
              LtEd& dlg = Editor(d);
              // Entry 0 is none, 1 is "Rock" and 2 the new "Rock_2".
              EXPECT_EQ(GetDlgItemAs<wxChoice>(dlg.CurrentPane(), Looks::IDC_MATERIAL)->GetSelection(), 2);
              Click(&dlg, platform::IDOK);
          }});
    EXPECT_EQ(AppMaterials(), (std::vector<std::string>{"Rock", "Rock_2"}));
    EXPECT_EQ(lt.MaterialName, "Rock_2");
    EXPECT_TRUE(fs::exists(Env->Env.Root() / "res" / "Climates" / "rock2.mat.xml"));
}

// Both directions are covered: the stored tab and position are used on opening, and the new ones
// are stored on closing.
TEST_F(LandTypeEditor, ReopensOnTheLastTabAtTheLastPlace)
{
    CLandType lt;
    const int x0 = 40, y0 = 30;
    SetAppValue("Local.UI.Dialogs.LandTypeEdit.x0", VarID_int, &x0);
    SetAppValue("Local.UI.Dialogs.LandTypeEdit.y0", VarID_int, &y0);
    Edit(lt, 2,
         {[](wxDialog& d)
          {
              LtEd& dlg = Editor(d);
              EXPECT_EQ(dlg.GetPosition(), wxPoint(40, 30));
              EXPECT_EQ(dlg.CurrentPaneIndex(), 2);
              EXPECT_EQ(dlg.Tabs()->GetSelection(), 2);
              // Position and tab are changed before a Cancel on purpose, since they are kept
              // whichever button closes the editor.
              dlg.Move(70, 80);
              ShowTab(dlg, 1);
              Click(&dlg, platform::IDCANCEL);
          }});
    EXPECT_EQ(ReadAppInt("Local.UI.Dialogs.LandTypeEdit.LastPaneID"), 1);
    EXPECT_EQ(ReadAppInt("Local.UI.Dialogs.LandTypeEdit.x0"), 70);
    EXPECT_EQ(ReadAppInt("Local.UI.Dialogs.LandTypeEdit.y0"), 80);
}

// The first opening has to create the four settings from the defaults, and a later opening has to
// use what is stored, without putting the defaults back.
TEST_F(LandTypeEditor, PaneGeometryComesFromTheWindowSettingsCreatedFromTheDefaults)
{
    static const char* const keys[4] = {"LandTypeEdit.Pane.x0", "LandTypeEdit.Pane.y0", "LandTypeEdit.Pane.cx",
                                        "LandTypeEdit.Pane.cy"};
    // Reads a setting, giving -1 when it is not there.
    auto stored = [](const char* key) {
        int value = -1;
        return GetWndSetting(WNDCLASS_DIALOGS, -1, key, VarID_int, &value, false, false) ? value : -1;
    };
    // Makes sure that the settings really are absent, or the check that the editor creates them
    // would prove nothing.
    for (const char* key : keys)
        ASSERT_EQ(stored(key), -1) << key;
    CLandType lt;
    // Every pane, on every tab, gets the geometry of the settings.
    auto paneSizeIs = [](int cx, int cy) {
        // The inner lambda copies cx and cy because it runs later, when the outer call has long
        // returned.
        return [cx, cy](wxDialog& d) {
            LtEd& dlg = Editor(d);
            int x = 0, y = 0, pcx = 0, pcy = 0;
            // The settings are in dialog units, whose size in pixels depends on the dialog's font.
            // The expected size is therefore worked out from the open editor.
            DlgRectToPixels(&dlg, 0, 0, cx, cy, x, y, pcx, pcy);
            for (int tab : {0, 1, 2})
            {
                ShowTab(dlg, tab);
                ASSERT_NE(dlg.CurrentPane(), nullptr);
                EXPECT_EQ(dlg.CurrentPane()->GetSize(), wxSize(pcx, pcy)) << tab;
                EXPECT_EQ(dlg.CurrentPane()->m_Geometry, dlg.PaneGeometry()) << tab;
            }
            Click(&dlg, platform::IDCANCEL);
        };
    };
    Edit(lt, 0, {paneSizeIs(186, 189)});
    const int defaults[4] = {2, 14, 186, 189};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stored(keys[i]), defaults[i]) << keys[i];

    // Only the size is changed. The last check then shows that the editor left the stored width
    // alone.
    const int cx = 150, cy = 120;
    ASSERT_TRUE(SetWndSetting(WNDCLASS_DIALOGS, -1, keys[2], VarID_int, &cx));
    ASSERT_TRUE(SetWndSetting(WNDCLASS_DIALOGS, -1, keys[3], VarID_int, &cy));
    Edit(lt, 0, {paneSizeIs(150, 120)});
    EXPECT_EQ(stored(keys[2]), 150);
}

// Goes in through the variable editor, which finds the land-type editor by way of the installed
// shell. The program's own shell is used here in place of the fixture's.
TEST_F(LandTypeEditor, LandTypeVariablesOpenTheEditorThroughTheProgramShell)
{
    CProgramAppShell shell;
    InstallAppShell(&shell);
    CVar var;
    void* pData = nullptr;
    // The variable owns the land type, so the pointer is good only as long as var exists.
    ASSERT_TRUE(var.CreateAndGetData(VarID_landtype, "Beach", &pData));
    auto* pLandType = static_cast<CLandType*>(pData);
    pLandType->Name = "Beach";
    for (const int button : {platform::IDCANCEL, platform::IDOK})
    {
        ModalDriver driver;
        driver.Then(
            [button](wxDialog& d)
            {
                LtEd& dlg = Editor(d);
                ShowTab(dlg, 0);
                SetCheck(dlg.CurrentPane(), General::IDC_ENABLED, false);
                Click(&dlg, button);
            });
        // The result tells OK from Cancel, though the land type has changed in both cases.
        EXPECT_EQ(VarUI_EditVar(&var, nullptr, nullptr), button == platform::IDOK);
        EXPECT_TRUE(driver.Done()) << ::testing::PrintToString(BoxTexts());
        // The panes write into the land type whichever button ends the editor.
        EXPECT_FALSE(pLandType->Enabled);
        // Set back so that the second round has something to untick.
        pLandType->Enabled = true;
    }
}
} // namespace

namespace
{
// The button varies only in the noise dialog; the editor is closed with OK both times. Cancel runs
// first and must leave the values alone, so the OK round starts from the same ones.
TEST_F(LandTypeEditor, NoiseSettingsAreEditedAsAListAndCopiedBackOnOk)
{
    CLandType lt;
    lt.RandAmp = 0.5f;
    lt.Noise2nOct = 4;
    lt.RandKey = 11;
    for (const int button : {platform::IDCANCEL, platform::IDOK})
    {
        Edit(lt, 1,
             {[](wxDialog& d) { Click(Editor(d).CurrentPane(), Params::IDC_NOISE); },
              [button](wxDialog& d)
              {
                  auto* tree = dynamic_cast<CVarListTree_dlg*>(&d);
                  ASSERT_NE(tree, nullptr);
                  EXPECT_EQ(tree->GetTitle(), "Edit noise settings");
                  // The dialog works on a list of its own. Nothing set here reaches the land type
                  // until the dialog is closed with OK.
                  CVarList* pList = tree->GetWorkingList();
                  ASSERT_NE(pList, nullptr);
                  std::vector<std::string> names;
                  for (int i = 0; i < pList->nItems(); ++i)
                  {
                      std::string name;
                      pList->GetItemNameI(i, name);
                      names.push_back(name);
                  }
                  // The order is part of the check, because the reads and writes below go by
                  // index: 0 is the amplitude, 6 the octaves of the second noise and 7 the key.
                  EXPECT_EQ(names, (std::vector<std::string>{"RandAmp", "Perlin1.Amp", "Perlin1.Freq", "Perlin1.nOct",
                                                             "Perlin2.Amp", "Perlin2.Freq", "Perlin2.nOct",
                                                             "PerlinKey"}));
                  int octaves = 0;
                  EXPECT_TRUE(pList->GetItemValueI(6, VarID_int, &octaves));
                  EXPECT_EQ(octaves, 4);
                  const int key = 99;
                  const float amp = 0.25f;
                  CVar* pVar = nullptr;
                  ASSERT_TRUE(pList->GetItemI(7, &pVar));
                  // SetValue takes an address without a type, so key must be an int and amp a
                  // float to fit their variables.
                  pVar->SetValue(&key);
                  ASSERT_TRUE(pList->GetItemI(0, &pVar));
                  pVar->SetValue(&amp);
                  Click(&d, button);
              },
              [](wxDialog& d) { Click(&d, platform::IDOK); }});
        EXPECT_EQ(lt.RandKey, button == platform::IDOK ? 99 : 11);
        EXPECT_EQ(lt.RandAmp, button == platform::IDOK ? 0.25f : 0.5f);
        // Not touched in the dialog, so the copying back on OK must return it unchanged.
        EXPECT_EQ(lt.Noise2nOct, 4);
    }
}
} // namespace
