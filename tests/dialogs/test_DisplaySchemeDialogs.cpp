// The design-map scheme dialog and the vertical scale dialog, driven through
// their real controls on a real main window and view, with pictures of both.
#include <algorithm>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/treectrl.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "app/SchemesFile.h"
#include "app/dialogs/CTextEdit_dlg.h"
#include "base/ProgramState.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "project/model/CMapGroup.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/program/ProgramObjects.h"
#include "ui/view/CDisplayOptions_DM_dlg.h"
#include "ui/view/CSetVertScale_HF_dlg.h"
#include "ui/view/M4TRView.h"
#include "ui/view/SchemeDMRules.h"
#include "vars/CBufferWrap.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;

namespace display_scheme_tests
{
using SchemesDlg = CDisplayOptions_DM_dlg;
// Looks the list up afresh on every call and returns the live list, so edits through the reference
// change the settings. The item must exist already; the fixture calls InitDefaultSchemes before
// the first use.
CVarList& SchemeList()
{
    CVar* pVar = nullptr;
    EXPECT_TRUE(SettingsTree().GetItemA("Display.Schemes.DM", &pVar));
    return *pVar->GetList();
}

// Whether the scheme is an item of the settings list.
bool InSettings(const CSchemeDM* scheme)
{
    // Compares addresses, not names: a working copy in the dialog with the same name as a settings
    // item does not count.
    CVarList& list = SchemeList();
    for (int i = 0; i < list.nItems(); ++i)
        if (void* data = nullptr; list.GetItemDataI(i, VarID_SchemeDM, &data) && data == scheme)
            return true;
    return false;
}

// Collects the names in list order, so the tests check the order as well as the content. Items
// that give no scheme data, such as the int item of the last test, are left out.
std::vector<std::string> SchemeNames()
{
    std::vector<std::string> names;
    CVarList& list = SchemeList();
    for (int i = 0; i < list.nItems(); ++i)
        if (void* data = nullptr; list.GetItemDataI(i, VarID_SchemeDM, &data) && data)
            names.push_back(static_cast<CSchemeDM*>(data)->Name);
    return names;
}

// Picks the entry with this exact text, case included. SetSelection sends no event in wxWidgets,
// so the choice event is built by hand and handled before the call returns; a dialog that it opens
// therefore runs inside this call. A failed ASSERT ends just this helper, not the calling step.
void Choose(wxWindow* dlg, int id, const std::string& text)
{
    auto* choice = platform::gui::GetDlgItemAs<wxChoice>(dlg, id);
    ASSERT_NE(choice, nullptr) << id;
    const int at = choice->FindString(wxString::FromUTF8(text), true);
    ASSERT_GE(at, 0) << text;
    choice->SetSelection(at);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(at);
    choice->ProcessWindowEvent(event);
}

std::string Chosen(const wxWindow* dlg, int id)
{
    return platform::gui::GetDlgItemAs<wxChoice>(dlg, id)->GetStringSelection().utf8_string();
}

void SelectLayer(wxWindow* dlg, const std::string& text)
{
    wxTreeCtrl* tree = TreeOf(dlg, SchemesDlg::IDC_TREE);
    SelectTreeItem(tree, FindTreeItem(tree, text));
}

// Acts as the end of a drag: SetValue moves the thumb without sending an event, and
// wxEVT_SCROLL_CHANGED then tells the dialog about the final position.
void ReleaseSlider(wxWindow* dlg, int id, int value)
{
    auto* slider = platform::gui::GetDlgItemAs<wxSlider>(dlg, id);
    ASSERT_NE(slider, nullptr);
    slider->SetValue(value);
    wxScrollEvent event(wxEVT_SCROLL_CHANGED, slider->GetId(), value);
    event.SetEventObject(slider);
    slider->ProcessWindowEvent(event);
}

int SliderValue(const wxWindow* dlg, int id)
{
    return platform::gui::GetDlgItemAs<wxSlider>(dlg, id)->GetValue();
}

// The mode field answers to getting the focus, so a click is played as a focus event sent straight
// to it.
void ClickMode(wxWindow* dlg)
{
    wxWindow* field = platform::gui::GetDlgItem(dlg, SchemesDlg::IDC_MODE);
    wxFocusEvent event(wxEVT_SET_FOCUS, field->GetId());
    event.SetEventObject(field);
    field->ProcessWindowEvent(event);
}

// Fixture for the scheme dialog: "Default Scheme", "Classic Scheme" and the editable "My Scheme"
// at index 0 to 2 of the settings, and a shown main frame with its view. Tests compare scheme
// pointers to tell a settings item from a working copy in the dialog.
class SchemeDialog : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        Project = std::make_unique<ScopedProject>();
        InitDefaultSchemes();
        void* data = nullptr;
        ASSERT_TRUE(SchemeList().CreateData(VarID_SchemeDM, "My Scheme", &data));
        auto* mine = static_cast<CSchemeDM*>(data);
        void* first = nullptr;
        ASSERT_TRUE(SchemeList().GetItemDataI(0, VarID_SchemeDM, &first));
        *mine = *static_cast<CSchemeDM*>(first);
        // The assignment above copied the name and the BuiltIn flag of the first scheme too, so
        // both are set again here; otherwise the copy would count as a protected scheme.
        mine->Name = "My Scheme";
        mine->BuiltIn = false;
        ProgramState().InitComplete = true;
        Frame = new CMainFrame;
        ProgramObjects().MainFrame = Frame;
        Frame->Show();
        View = Frame->GetView();
        ASSERT_NE(View, nullptr);
    }
    void TearDown() override
    {
        // The global frame pointer is cleared first, so that nothing finds the frame through it
        // while it goes. wxWidgets deletes a top-level window later, from the event loop, so
        // PumpEvents must run before the settings that the view's scheme lives in are deleted.
        ProgramObjects().MainFrame = nullptr;
        // Frame is null when a check in SetUp failed before it was made, since GoogleTest still
        // runs TearDown then.
        if (Frame)
            Frame->Destroy();
        PumpEvents();
        ProgramState().InitComplete = false;
        SettingsTree().DeleteItemA("Display");
        Project.reset();
        DialogTest::TearDown();
    }
    // Runs the dialog on the view; the steps work it and must end it.
    int Run(const std::vector<ModalDriver::Step>& steps)
    {
        // The dialog lives in this call alone, so its working copies are gone when Run returns.
        // Checks that follow the view's pointer afterwards rely on the dialog having moved the
        // view to a settings item.
        SchemesDlg dlg(Frame);
        dlg.AttachView(View);
        ModalDriver driver;
        // All steps are queued before DoModal, which blocks until the dialog ends. A step that
        // opens a nested dialog needs a step for that dialog next, and then one for the scheme
        // dialog again.
        for (const auto& step : steps)
            driver.Then(step);
        const int answer = dlg.DoModal();
        EXPECT_TRUE(driver.Done());
        return answer;
    }
    // Returns the view's own pointer, not a copy. OK can replace the settings items, so a pointer
    // kept from before may be compared afterwards but not followed.
    CSchemeDM* Viewed() const { return View->Colours().GetSchemeDM(); }

    std::unique_ptr<ScopedProject> Project;
    CMainFrame* Frame = nullptr;
    CM4TRView* View = nullptr;
};
} // namespace display_scheme_tests
using namespace display_scheme_tests;

// The name is given in another case than the stored "Classic Scheme", so the lookup must ignore
// case for the dialog to open on it. Cancel has to leave the view with the very same scheme
// pointer.
TEST_F(SchemeDialog, OpensOnTheViewsSchemeWhateverItsCaseAndCancelKeepsIt)
{
    ASSERT_TRUE(View->Colours().SetSchemeDM("classic SCHEME"));
    CSchemeDM* before = Viewed();
    const int answer =
        Run({[&](wxDialog& d)
             {
                 auto& dlg = static_cast<SchemesDlg&>(d);
                 EXPECT_EQ(Chosen(&dlg, SchemesDlg::IDC_SCHEMES), "Classic Scheme");
                 // The dialog starts folded, as a plain scheme chooser; the Options button shows
                 // the layer tree and changes both the title and its own label.
                 EXPECT_FALSE(dlg.IsExpanded());
                 EXPECT_FALSE(platform::gui::GetDlgItem(&dlg, SchemesDlg::IDC_TREE)->IsShown());
                 SaveSnapshot(&dlg, "scheme_dm_select");
                 Click(&dlg, SchemesDlg::IDC_OPTIONS);
                 EXPECT_EQ(dlg.GetTitle(), "Edit schemes for design map");
                 EXPECT_EQ(TextOf(&dlg, SchemesDlg::IDC_OPTIONS), "> Options <");
                 EXPECT_TRUE(platform::gui::GetDlgItem(&dlg, SchemesDlg::IDC_TREE)->IsShown());
                 // A special terrain type has no mode: a click does nothing.
                 SelectLayer(&dlg, "Volcano");
                 ClickMode(&dlg);
                 EXPECT_EQ(TextOf(&dlg, SchemesDlg::IDC_MODE), "");
                 Click(&dlg, platform::IDCANCEL);
             }});
    EXPECT_EQ(answer, platform::IDCANCEL);
    EXPECT_EQ(Viewed(), before);
    EXPECT_EQ(Boxes().Count(), 0u);
}

// Edits one unprotected scheme layer by layer, then reads the stored IDs through the view's
// scheme. The controls are checked inside the step, since the dialog is gone after Run.
TEST_F(SchemeDialog, LayerEditsFollowTheGroupRulesAndOkWritesThemBack)
{
    ASSERT_TRUE(View->Colours().SetSchemeDM("My Scheme"));
    CSchemeDM* before = Viewed();
    const int answer = Run({[&](wxDialog& d)
                            {
                                auto& dlg = static_cast<SchemesDlg&>(d);
                                Click(&dlg, SchemesDlg::IDC_OPTIONS);
                                SelectLayer(&dlg, "Altitude");
                                Choose(&dlg, SchemesDlg::IDC_LAYERSCHEME, "Thermal");
                                EXPECT_EQ(SliderValue(&dlg, SchemesDlg::IDC_RED), 0);
                                EXPECT_EQ(SliderValue(&dlg, SchemesDlg::IDC_GREEN), 125);
                                EXPECT_EQ(SliderValue(&dlg, SchemesDlg::IDC_BLUE), 210);
                                auto* log =
                                    platform::gui::GetDlgItemAs<wxCheckBox>(&dlg, SchemesDlg::IDC_LOGCHECK);
                                EXPECT_EQ(log->Get3StateValue(), wxCHK_UNCHECKED);
                                // A colour of the user's own turns the ramp into a ramped colour.
                                ReleaseSlider(&dlg, SchemesDlg::IDC_RED, 50);
                                EXPECT_EQ(Chosen(&dlg, SchemesDlg::IDC_LAYERSCHEME), "Ramped colour");
                                // A layer without a scheme has no ramp to keep, so a moved slider
                                // makes it a constant colour: "- none -" plus blue 99 is stored as
                                // scheme 1 with Blue 99, while the altitude ramp above became
                                // scheme 3 with Red 50.
                                SelectLayer(&dlg, "Below sea-level");
                                Choose(&dlg, SchemesDlg::IDC_LAYERSCHEME, "- none -");
                                ReleaseSlider(&dlg, SchemesDlg::IDC_BLUE, 99);
                                EXPECT_EQ(Chosen(&dlg, SchemesDlg::IDC_LAYERSCHEME), "Constant colour");

                                // Peak and Fractal are children of Roughness. Once one is linear
                                // and the other ramped, no single entry describes the group, so it
                                // shows "Mixed (see children)", its mode line points to the
                                // children too, and it is stored with ID 60.
                                SelectLayer(&dlg, "Peak");
                                Choose(&dlg, SchemesDlg::IDC_LAYERSCHEME, "Linear colour");
                                ClickMode(&dlg); // Addition -> Subtraction
                                EXPECT_EQ(TextOf(&dlg, SchemesDlg::IDC_MODE), "Mode: Subtraction");
                                SelectLayer(&dlg, "Fractal");
                                Choose(&dlg, SchemesDlg::IDC_LAYERSCHEME, "Ramped colour");
                                SelectLayer(&dlg, "Roughness");
                                EXPECT_EQ(Chosen(&dlg, SchemesDlg::IDC_LAYERSCHEME), "Mixed (see children)");
                                EXPECT_EQ(TextOf(&dlg, SchemesDlg::IDC_MODE), "Mode: See children");

                                // A choice on a group goes down to its children: the special types
                                // become "- none -", then FileOverlay alone gets an overlay, which
                                // makes the group mixed. So SCHEMEDM_MOUNTAIN is expected at 0 and
                                // SCHEMEDM_FILEOVERLAY at 40 after OK.
                                SelectLayer(&dlg, "Special terrain types");
                                Choose(&dlg, SchemesDlg::IDC_LAYERSCHEME, "- none -");
                                SelectLayer(&dlg, "FileOverlay");
                                Choose(&dlg, SchemesDlg::IDC_LAYERSCHEME, "Standard overlay");
                                SelectLayer(&dlg, "Special terrain types");
                                EXPECT_EQ(Chosen(&dlg, SchemesDlg::IDC_LAYERSCHEME), "Mixed (see children)");
                                SelectLayer(&dlg, "Roughness");
                                SaveSnapshot(&dlg, "scheme_dm_edit");
                                Click(&dlg, platform::IDOK);
                            }});
    EXPECT_EQ(answer, platform::IDOK);
    EXPECT_EQ(SchemeNames(), (std::vector<std::string>{"Default Scheme", "Classic Scheme", "My Scheme"}));
    // The view draws with the new settings item, not the one OK replaced.
    ASSERT_TRUE(InSettings(Viewed()));
    EXPECT_NE(Viewed(), before);
    const CSchemeDM& s = *Viewed();
    EXPECT_EQ(s.Name, "My Scheme");
    EXPECT_EQ(s.Layers[SCHEMEDM_ALTITUDE].SchemeID, 3);
    EXPECT_EQ(s.Layers[SCHEMEDM_ALTITUDE].Red, 50);
    EXPECT_EQ(s.Layers[SCHEMEDM_SEA].SchemeID, 1);
    EXPECT_EQ(s.Layers[SCHEMEDM_SEA].Blue, 99);
    // One click moved the mode from Addition to Subtraction, which is stored as 1.
    EXPECT_EQ(s.Layers[SCHEMEDM_PEAK].OverlayMode, 1);
    EXPECT_EQ(s.Layers[SCHEMEDM_ROUGHNESS].SchemeID, 60);
    EXPECT_EQ(s.Layers[SCHEMEDM_FILEOVERLAY].SchemeID, 40);
    EXPECT_EQ(s.Layers[SCHEMEDM_MOUNTAIN].SchemeID, 0);
    EXPECT_EQ(Boxes().Count(), 0u);
}

// The edit raises a question, Yes opens the name entry, and the copy is made under the entered
// name. The change that started it is dropped, so the copy equals the original.
TEST_F(SchemeDialog, AChangeToAProtectedSchemeOffersAnUnchangedCopy)
{
    ASSERT_TRUE(View->Colours().SetSchemeDM("Default Scheme"));
    // This ID says what the copy must still hold. The steps select no layer, so the test relies on
    // the dialog opening with altitude selected.
    const int altitude = Viewed()->Layers[SCHEMEDM_ALTITUDE].SchemeID;
    ASSERT_NE(altitude, 21);
    // One answer is queued, for the question about a new scheme. The later box about deletion just
    // informs, and the test does not depend on its answer.
    Boxes().QueueAnswer(platform::IDYES);
    const int answer = Run({
        [&](wxDialog& d)
        {
            Click(&d, SchemesDlg::IDC_OPTIONS);
            Choose(&d, SchemesDlg::IDC_LAYERSCHEME, "Thermal"); // asks, then opens the name entry
        },
        [&](wxDialog& d)
        {
            auto& entry = static_cast<CTextEdit_dlg&>(d);
            EXPECT_EQ(TextOf(&entry, CTextEdit_dlg::IDC_TEXT), "Default Scheme (2)");
            TypeText(&entry, CTextEdit_dlg::IDC_TEXT, "Mine");
            Click(&entry, platform::IDOK);
        },
        [&](wxDialog& d)
        {
            auto& dlg = static_cast<SchemesDlg&>(d);
            EXPECT_EQ(Chosen(&dlg, SchemesDlg::IDC_SCHEMES), "Mine");
            EXPECT_EQ(Chosen(&dlg, SchemesDlg::IDC_LAYERSCHEME),
                      SchemeDM_IDText(altitude, SCHEMEDM_ALTITUDE));
            // Protected schemes are not deleted.
            Choose(&dlg, SchemesDlg::IDC_SCHEMES, "Default Scheme");
            Click(&dlg, SchemesDlg::IDC_DELETE);
            // Going back to the copy matters: OK gives the view the scheme selected here, and the
            // checks below expect "Mine".
            Choose(&dlg, SchemesDlg::IDC_SCHEMES, "Mine");
            Click(&dlg, platform::IDOK);
        },
    });
    EXPECT_EQ(answer, platform::IDOK);
    const auto boxes = Boxes().Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text,
              "'Default Scheme' is a protected scheme that cannot be modified.\r\nWould you like to "
              "create a new custom scheme?");
    EXPECT_EQ(boxes[1].Text, "'Default Scheme' is a protected scheme that cannot be deleted.");
    EXPECT_EQ(SchemeNames(),
              (std::vector<std::string>{"Default Scheme", "Classic Scheme", "My Scheme", "Mine"}));
    ASSERT_TRUE(InSettings(Viewed()));
    EXPECT_EQ(Viewed()->Name, "Mine");
    EXPECT_FALSE(Viewed()->BuiltIn);
    EXPECT_EQ(Viewed()->Layers[SCHEMEDM_ALTITUDE].SchemeID, altitude);
}

// Preview points the view at the dialog's working copy, which does not outlive the dialog, so
// Cancel has to put back the settings item from before.
TEST_F(SchemeDialog, PreviewThenCancelRestoresTheViewsScheme)
{
    ASSERT_TRUE(View->Colours().SetSchemeDM("Default Scheme"));
    CSchemeDM* before = Viewed();
    Run({[&](wxDialog& d)
         {
             auto& dlg = static_cast<SchemesDlg&>(d);
             Choose(&dlg, SchemesDlg::IDC_SCHEMES, "My Scheme");
             Click(&dlg, SchemesDlg::IDC_PREVIEW);
             // The working copies stand in the order of the settings list, so index 2 is "My
             // Scheme".
             EXPECT_EQ(Viewed(), dlg.Scheme(2)) << "the view draws with the working copy";
             Click(&dlg, platform::IDCANCEL);
         }});
    EXPECT_EQ(Viewed(), before);
    EXPECT_EQ(SchemeNames().size(), 3u);
}

// The view draws with the very working copy that is deleted, so the dialog must move it at once:
// index 2 goes, and index 1, "Classic Scheme", is selected and viewed. OK then has to move the
// view on to the matching settings item.
TEST_F(SchemeDialog, DeletingThePreviewedSchemeMovesTheViewAndOkKeepsTheRest)
{
    ASSERT_TRUE(View->Colours().SetSchemeDM("My Scheme"));
    Boxes().QueueAnswer(platform::IDYES);
    Run({[&](wxDialog& d)
         {
             auto& dlg = static_cast<SchemesDlg&>(d);
             Click(&dlg, SchemesDlg::IDC_PREVIEW);
             Click(&dlg, SchemesDlg::IDC_DELETE);
             EXPECT_EQ(Chosen(&dlg, SchemesDlg::IDC_SCHEMES), "Classic Scheme");
             EXPECT_EQ(Viewed(), dlg.Scheme(1));
             Click(&dlg, platform::IDOK);
         }});
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "Are you sure you want to delete 'My Scheme'?");
    EXPECT_EQ(SchemeNames(), (std::vector<std::string>{"Default Scheme", "Classic Scheme"}));
    ASSERT_TRUE(InSettings(Viewed()));
    EXPECT_EQ(Viewed()->Name, "Classic Scheme");
}

// The driver must hold its step before the menu event is sent, because ProcessWindowEvent opens
// the dialog and returns after it has closed. The second command answers with a warning box, for
// which no step is needed.
TEST_F(SchemeDialog, MenuCommandsOpenTheDialogOrSayTheyAreUnavailable)
{
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_NE(dynamic_cast<SchemesDlg*>(&d), nullptr);
            Click(&d, platform::IDCANCEL);
        });
    wxCommandEvent open(wxEVT_MENU, MenuIdFromCommand(32854));
    Frame->ProcessWindowEvent(open);
    EXPECT_TRUE(driver.Done());
    wxCommandEvent hf(wxEVT_MENU, MenuIdFromCommand(32921));
    Frame->ProcessWindowEvent(hf);
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "This option is currently unavailable");
    // Style is a set of flags, so the icon is tested by its bit and not by equality.
    EXPECT_TRUE(Boxes().Boxes()[0].Style & platform::MB_ICONWARNING);
}

namespace display_scheme_tests
{
using SchemesDlg = CDisplayOptions_DM_dlg;
// Fixture for the vertical scale dialog. It needs a project for the "HF" map but no main frame or
// schemes, since the dialog gets its map through AttachHF.
class VertScaleDialog : public DialogTest
{
  protected:
    // A height field from lo to hi, with a stored histogram when given.
    CMapWrap* MakeHF(float lo, float hi, const std::vector<float>& histogram)
    {
        // An "HF" map that the project already has is used again; otherwise the map list is set up
        // first and the lookup repeated.
        CMapWrap* hf = nullptr;
        if (!GetMap("HF", &hf))
        {
            EXPECT_TRUE(Project->Group().InitMapList());
            EXPECT_TRUE(GetMap("HF", &hf));
        }
        EXPECT_TRUE(hf->InitMap(16, 16, MAPTYPE_HF));
        // Fills a straight ramp row by row. The index y * 16 + x runs from 0 to 255, so dividing
        // by 255 puts lo in the first pixel and hi in the last; for -20 to 180 one step is 200 /
        // 255, about 0.78.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const float v = lo + (hi - lo) * static_cast<float>(y * 16 + x) / 255.0f;
                hf->SetPixel(x, y, &v);
            }
        // Stores the bins as floats under "Histogram" in the map's settings. They need not match
        // the pixels: the first test gives four bins of 5 to a map of 256 pixels.
        if (!histogram.empty())
        {
            void* data = nullptr;
            EXPECT_TRUE(hf->GetSettings()->GetOrCreateData(VarID_buffer, "Histogram", &data));
            auto* buf = static_cast<CBufferWrap*>(data);
            EXPECT_TRUE(buf->InitByType(static_cast<int>(histogram.size()), VarID_float));
            for (size_t i = 0; i < histogram.size(); ++i)
                EXPECT_TRUE(buf->SetValue(static_cast<int>(i), &histogram[i]));
        }
        return hf;
    }
    void SetUp() override
    {
        DialogTest::SetUp();
        Project = std::make_unique<ScopedProject>();
    }
    void TearDown() override
    {
        Project.reset();
        DialogTest::TearDown();
    }
    std::unique_ptr<ScopedProject> Project;
};
} // namespace display_scheme_tests
using namespace display_scheme_tests;

// Each expected value builds on the edits before it, so the order of the edits matters. The dialog
// object is held by the test itself, so its altitudes can still be read after DoModal.
TEST_F(VertScaleDialog, EditsFollowTheHistogramAndTheClickSwitchesThePlot)
{
    CMapWrap* hf = MakeHF(-20.0f, 180.0f, {5.0f, 5.0f, 5.0f, 5.0f});
    CSetVertScale_HF_dlg dlg;
    ASSERT_TRUE(dlg.AttachHF(hf));
    ModalDriver driver;
    driver.Then(
        [&](wxDialog&)
        {
            using D = CSetVertScale_HF_dlg;
            EXPECT_EQ(TextOf(&dlg, D::IDC_AVERAGE), "30.00");
            EXPECT_EQ(TextOf(&dlg, D::IDC_PERCENT), "75.00");
            EXPECT_EQ(TextOf(&dlg, D::IDC_RANGE), "200.00");
            SaveSnapshot(&dlg, "vertscale_histogram");
            // A new percentage shifts both ends and keeps the range: -20 to 180 becomes -50 to
            // 150, still 200 wide.
            TypeText(&dlg, D::IDC_PERCENT, "50");
            EXPECT_EQ(TextOf(&dlg, D::IDC_MINALT), "-50.00");
            EXPECT_EQ(TextOf(&dlg, D::IDC_MAXALT), "150.00");
            TypeText(&dlg, D::IDC_PERCENT, "150");
            EXPECT_EQ(TextOf(&dlg, D::IDC_PERCENT), "100");
            // Typing the minimum moves that end alone: the maximum stays at 200, so the range is
            // 200 + 1500.2 = 1700.2, which the field shows as 1700.
            TypeText(&dlg, D::IDC_MINALT, "-1500.2");
            EXPECT_EQ(TextOf(&dlg, D::IDC_RANGE), "1700"); // 0..200 after the held percent
            TypeText(&dlg, D::IDC_RANGE, "abc");           // no number: 0, which is no range
            EXPECT_FLOAT_EQ(dlg.GetMinAlt(), -1500.2f);

            // A click outside the plot is ignored; one inside switches from histogram to integral.
            // PumpEvents lets the plot repaint before the second picture is taken.
            dlg.ClickPlot(-3, 5); // outside
            EXPECT_EQ(dlg.PlotMode(), D::PLOT_HISTOGRAM);
            dlg.ClickPlot(0, 0);
            EXPECT_EQ(dlg.PlotMode(), D::PLOT_INTEGRAL);
            PumpEvents();
            SaveSnapshot(&dlg, "vertscale_integral");
            Click(&dlg, platform::IDOK);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(driver.Done());
    EXPECT_FLOAT_EQ(dlg.GetMinAlt(), -1500.2f);
    EXPECT_EQ(Boxes().Count(), 0u);
}

// Takes two maps without a stored histogram: a ramp, for which opening the dialog calculates one,
// and a flat field, for which none can be made. AttachHF alone does not calculate it, as the check
// before DoModal shows.
TEST_F(VertScaleDialog, WithoutAStoredHistogramItIsCalculatedOnOpening)
{
    CMapWrap* hf = MakeHF(10.0f, 110.0f, {});
    CSetVertScale_HF_dlg dlg;
    ASSERT_TRUE(dlg.AttachHF(hf));
    EXPECT_FALSE(dlg.HasHistogram());
    ModalDriver driver;
    driver.Then(
        [&](wxDialog&)
        {
            EXPECT_TRUE(dlg.HasHistogram());
            EXPECT_EQ(TextOf(&dlg, CSetVertScale_HF_dlg::IDC_PERCENT), "100.00");
            Click(&dlg, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(driver.Done());
    // The histogram stays with the map for the next opening.
    void* data = nullptr;
    // Cancel does not take the histogram away: it lies in the map's settings under the same name
    // that MakeHF uses.
    ASSERT_TRUE(hf->GetSettings()->GetItemDataA("Histogram", VarID_buffer, &data));
    EXPECT_EQ(static_cast<CBufferWrap*>(data)->nItems(), 8); // sqrt(256) / 2

    // A flat field cannot have a histogram: the edits that need one say so,
    // and its range stays as it is whatever is typed.
    CMapWrap flatMap;
    ASSERT_TRUE(flatMap.InitMap(4, 4, MAPTYPE_HF));
    // One value in all 16 pixels makes the lowest and the highest altitude both 7, so the range is
    // 0.
    const float seven = 7.0f;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            flatMap.SetPixel(x, y, &seven);
    CMapWrap* flat = &flatMap;
    CSetVertScale_HF_dlg flatDlg;
    ASSERT_TRUE(flatDlg.AttachHF(flat));
    // A default answer serves here instead of a queued one, since the number of boxes that the
    // edits raise is not checked.
    Boxes().SetDefaultAnswer(platform::IDOK);
    ModalDriver second;
    second.Then(
        [&](wxDialog&)
        {
            EXPECT_EQ(TextOf(&flatDlg, CSetVertScale_HF_dlg::IDC_AVERAGE), "N/A");
            SaveSnapshot(&flatDlg, "vertscale_no_histogram");
            TypeText(&flatDlg, CSetVertScale_HF_dlg::IDC_RANGE, "100");
            EXPECT_EQ(TextOf(&flatDlg, CSetVertScale_HF_dlg::IDC_RANGE), "0.00");
            EXPECT_FLOAT_EQ(flatDlg.GetMinAlt(), 7.0f);
            EXPECT_FLOAT_EQ(flatDlg.GetMaxAlt(), 7.0f);
            Click(&flatDlg, platform::IDCANCEL);
        });
    flatDlg.DoModal();
    EXPECT_TRUE(second.Done());
}

// The rename is refused at the entry and the old name stays. Otherwise two schemes would bear one
// name when OK writes them into a list that does not take a name twice.
TEST_F(SchemeDialog, ANameTakenByAnotherSchemeIsRefusedSoOkCanWriteEveryScheme)
{
    ASSERT_TRUE(View->Colours().SetSchemeDM("My Scheme"));
    Run({
        [&](wxDialog& d) { Click(&d, SchemesDlg::IDC_RENAME); },
        [&](wxDialog& d)
        {
            TypeText(&d, CTextEdit_dlg::IDC_TEXT, "Classic Scheme");
            Click(&d, platform::IDOK);
        },
        [&](wxDialog& d)
        {
            EXPECT_EQ(Chosen(&d, SchemesDlg::IDC_SCHEMES), "My Scheme");
            Click(&d, platform::IDOK);
        },
    });
    // The one box is for the refused name; OK adds none.
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "The scheme name 'Classic Scheme' is already in use.");
    EXPECT_EQ(SchemeNames(), (std::vector<std::string>{"Default Scheme", "Classic Scheme", "My Scheme"}));
    ASSERT_TRUE(InSettings(Viewed()));
}

// A settings item the dialog does not know holds the name of a new scheme, so
// the list refuses it: OK says so and every old scheme stays, in its place,
// as the very item the view draws with.
TEST_F(SchemeDialog, ANewSchemeTheListRefusesLeavesEverySchemeInPlace)
{
    ASSERT_TRUE(View->Colours().SetSchemeDM("My Scheme"));
    CSchemeDM* before = Viewed();
    CVarList& list = SchemeList();
    CVar* odd = nullptr;
    ASSERT_TRUE(list.Create(VarID_int, "Odd", &odd));
    // Puts the int item among the schemes, so that a write that rebuilds or reorders the list
    // shows up in the comparison below.
    ASSERT_TRUE(list.Sort(list.GetItemIndex(odd), 1));
    // Collects the addresses of the items, whatever their type, in list order. Equal vectors
    // before and after mean the same items in the same places, which equal names alone would not
    // prove.
    const auto itemsOf = [](const CVarList& l)
    {
        std::vector<CVar*> items;
        for (int i = 0; i < l.nItems(); ++i)
            if (CVar* pVar = nullptr; l.GetItemI(i, &pVar))
                items.push_back(pVar);
        return items;
    };
    const std::vector<CVar*> items = itemsOf(list);
    ASSERT_EQ(items.size(), 4u);
    const int answer = Run({
        [&](wxDialog& d) { Click(&d, SchemesDlg::IDC_NEW); },
        [&](wxDialog& d)
        {
            TypeText(&d, CTextEdit_dlg::IDC_TEXT, "Odd");
            Click(&d, platform::IDOK);
        },
        [&](wxDialog& d)
        {
            EXPECT_EQ(Chosen(&d, SchemesDlg::IDC_SCHEMES), "Odd");
            Click(&d, platform::IDOK);
            // The refused OK leaves the dialog running, so the step needs its own Cancel; without
            // it DoModal would not return.
            EXPECT_TRUE(d.IsModal()) << "the dialog stays open with the edits";
            Click(&d, platform::IDCANCEL);
        },
    });
    EXPECT_EQ(answer, platform::IDCANCEL);
    EXPECT_EQ(itemsOf(list), items);
    EXPECT_EQ(SchemeNames(), (std::vector<std::string>{"Default Scheme", "Classic Scheme", "My Scheme"}));
    EXPECT_EQ(Viewed(), before);
    ASSERT_TRUE(InSettings(Viewed()));
    // The refusal is looked for in the log, and the count of 1 also catches a message that is
    // logged twice.
    const std::vector<std::string> errors = Env->LogView.Texts();
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& e) { return e.find("Cannot add scheme 'Odd'") != std::string::npos; }),
              1)
        << ::testing::PrintToString(errors);
}
