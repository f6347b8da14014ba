// The mask editor, its criterion panes and the land-type selector, driven
// through their real controls: corrections on OK and tab changes, the
// gradient in degrees, the land-type list and its buttons, the selector's
// exact-match boxes and weighting, saving new and renamed masks, the stored
// tab and place, and pictures of every tab and the selector.
#include <cmath>
#include <filesystem>
#include <fstream>

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/slider.h>

#include "DialogTestSupport.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CM4TRApp.h"
#include "app/CMaskGen.h"
#include "app/ResourceLists.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/program/ProgramSeams.h"
#include "ui/resources/CMaskEditDlg.h"
#include "ui/resources/CMaskEditPane_dlg.h"
#include "ui/resources/CMaskTypeSel_dlg.h"
#include "ui/widgets/MyTabCtrl.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
using namespace platform::gui;
namespace fs = std::filesystem;

namespace
{
using MaskRange = CMaskRangePane_dlg;
using MaskTypes = CMaskEditPane5_dlg;
using MaskSel = CMaskTypeSel_dlg;

// Gives each test its own masks folder and an empty-handed editor environment: the settings name
// the resources folder and the application's climate list points into the settings tree. Tests
// that open only the editor go through Edit; those that open a second dialog on top build their
// own ModalDriver with one step per dialog.
class MaskEditor : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        const fs::path resources = Env->Env.Root() / "Resources";
        Masks = resources / "Masks";
        fs::create_directories(Masks / "sub");
        const std::string text = resources.string();
        // The path must be stored before an editor is opened, because masks are saved below the
        // resources folder named here, and the tests look for the files in its Masks folder.
        ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &text));
        void* pData = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "Climates", &pData));
        // The application only borrows this list; it lives in the settings tree, which made it on
        // request.
        theApp().ClimateList = static_cast<CVarList*>(pData);
    }
    void TearDown() override
    {
        // The borrowed pointer is cleared before the base fixture tears down, so the application
        // does not keep this test's list.
        theApp().ClimateList = nullptr;
        DialogTest::TearDown();
    }

    // Runs the editor on the mask; the step works the open editor and must
    // end it. The editor's answer.
    int Edit(CMaskGen& mask, const std::function<void(CMaskEditDlg&)>& step)
    {
        // The editor works on its own copy of the attached mask, so the caller can read the
        // outcome from the mask after OK, or find it unchanged after Cancel.
        CMaskEditDlg dlg;
        EXPECT_TRUE(dlg.AttachMask(&mask));
        ModalDriver driver;
        // The cast is unchecked and the driver holds a single step, so this helper suits only
        // steps in which the editor is the one modal dialog.
        driver.Then([&](wxDialog& d) { step(static_cast<CMaskEditDlg&>(d)); });
        const int answer = dlg.DoModal();
        // A step that never ran would leave its expectations untested without any failure; Done
        // catches that.
        EXPECT_TRUE(driver.Done());
        return answer;
    }
    // The weighting is a fraction, so 0.25 is listed as 25%. Flags of 0 give open names and
    // "Replace"; the two low bits together mark both names as exact, and 4 selects the second
    // mode, so 7 stands for all of it.
    static void AddEntry(CMaskGen& mask, const char* climate, const char* type, float param, uint32_t flags)
    {
        CMaskLandTypeEntry entry{climate, type, param, flags};
        ASSERT_TRUE(entry.AddTo(*mask.GetLandTypeParams()));
    }
    static void AddClimateWith(const char* name, std::initializer_list<const char*> landTypes)
    {
        CClimate* pClimate = nullptr;
        // AddClimate and AddLandType hand back a pointer to the new item, which gets its name only
        // afterwards.
        ASSERT_TRUE(AddClimate(&pClimate));
        pClimate->Name = name;
        for (const char* typeName : landTypes)
        {
            CLandType* pType = nullptr;
            ASSERT_TRUE(pClimate->AddLandType(&pType));
            pType->Name = typeName;
        }
    }
    std::vector<std::string> BoxTexts() const
    {
        return Env->Boxes.Texts();
    }
    std::string LastBox() const
    {
        const auto texts = BoxTexts();
        return texts.empty() ? std::string() : texts.back();
    }
    // std::stof throws on text that does not begin with a number, so an empty edit ends the test
    // with an exception instead of reading as 0.
    static float Number(wxWindow* pane, int id) { return std::stof(TextOf(pane, id)); }
    static int SliderAt(wxWindow* pane, int id)
    {
        auto* slider = GetDlgItemAs<wxSlider>(pane, id);
        // -1 marks a missing slider; it lies outside the 0..90 and 0..100 positions that the tests
        // expect, so it cannot pass for a real one.
        return slider ? slider->GetValue() : -1;
    }
    static std::vector<std::string> Row(wxWindow* pane, int row)
    {
        auto* list = GetDlgItemAs<wxListCtrl>(pane, MaskTypes::IDC_LIST);
        std::vector<std::string> texts;
        // Reads the four columns in order: climate, land type, weighting and mode. Without a list
        // control the result is empty and a comparison with a full row fails.
        for (int c = 0; list && c < 4; ++c)
            texts.push_back(list->GetItemText(row, c).utf8_string());
        return texts;
    }
    static void TypeInCombo(wxWindow* dlg, int id, const std::string& text)
    {
        auto* box = GetDlgItemAs<wxComboBox>(dlg, id);
        ASSERT_NE(box, nullptr);
        box->SetValue(wxString::FromUTF8(text)); // notifies as typing does
    }
    static void PickInCombo(wxWindow* dlg, int id, int line)
    {
        auto* box = GetDlgItemAs<wxComboBox>(dlg, id);
        ASSERT_NE(box, nullptr);
        // Unlike SetValue, SetSelection sends no event in wxWidgets, so the notification of a
        // user's pick is built by hand. Without it the dialog would not learn of the choice, and
        // neither the exact-match box nor the dependent list would follow.
        box->SetSelection(line);
        wxCommandEvent picked(wxEVT_COMBOBOX, box->GetId());
        picked.SetInt(line);
        picked.SetEventObject(box);
        box->ProcessWindowEvent(picked);
    }
    // Returns the drop-down's lines in order, not the text in its edit; a missing control gives
    // the same empty list as a box without lines.
    static std::vector<std::string> ComboLines(wxWindow* dlg, int id)
    {
        std::vector<std::string> lines;
        if (auto* box = GetDlgItemAs<wxComboBox>(dlg, id))
            for (unsigned i = 0; i < box->GetCount(); ++i)
                lines.push_back(box->GetString(i).utf8_string());
        return lines;
    }

    // The folder that mask names are relative to: "sub/start.mask.xml" lies in its subfolder
    // "sub".
    fs::path Masks;
};

TEST_F(MaskEditor, RangePaneCorrectsWhatOkRefuses)
{
    const struct
    {
        const char *Min, *Max, *MinRamp, *MaxRamp, *Message;
        float OutMin, OutMax, OutMinRamp, OutMaxRamp;
    } cases[] = {
        {"100", "50", "5", "10", "Invalid parameter: Maximum must be greater than minimum!", 50, 100, 10, 5},
        {"0", "100", "80", "40", "Invalid parameter: Minimum and maximum ramps overlap!", 0, 100, 66.6667f,
         33.3333f},
        {"10", "10", "5", "5", "Invalid parameter: Minimum and maximum ramps overlap!", 10, 10, 0, 0},
    };
    for (const auto& c : cases)
    {
        // Boxes of the previous case are dropped, so LastBox cannot return an old message if this
        // case shows none.
        Env->Boxes.Clear();
        CMaskGen mask;
        mask.Name = "alt.mask.xml";
        const int answer = Edit(mask,
                                [&](CMaskEditDlg& dlg)
                                {
                                    ASSERT_EQ(dlg.CurrentPaneIndex(), 0);
                                    wxWindow* pane = dlg.CurrentPane();
                                    // Both limits must be ticked first: an unticked limit has its
                                    // edits disabled and is left out of the check on OK.
                                    SetCheck(pane, MaskRange::IDC_MINFLAG, true);
                                    SetCheck(pane, MaskRange::IDC_MAXFLAG, true);
                                    TypeText(pane, MaskRange::IDC_MIN, c.Min);
                                    TypeText(pane, MaskRange::IDC_MAX, c.Max);
                                    TypeText(pane, MaskRange::IDC_MINRAMP, c.MinRamp);
                                    TypeText(pane, MaskRange::IDC_MAXRAMP, c.MaxRamp);
                                    // OK writes the corrected values into the pane's edits and
                                    // keeps the editor open, so the same pane pointer can be read
                                    // afterwards.
                                    Click(&dlg, platform::IDOK);
                                    EXPECT_TRUE(dlg.IsModal()) << "OK closed the editor on " << c.Message;
                                    EXPECT_EQ(LastBox(), c.Message);
                                    EXPECT_NEAR(Number(pane, MaskRange::IDC_MIN), c.OutMin, 1e-3);
                                    EXPECT_NEAR(Number(pane, MaskRange::IDC_MAX), c.OutMax, 1e-3);
                                    EXPECT_NEAR(Number(pane, MaskRange::IDC_MINRAMP), c.OutMinRamp, 1e-3);
                                    EXPECT_NEAR(Number(pane, MaskRange::IDC_MAXRAMP), c.OutMaxRamp, 1e-3);
                                    // After the refused OK the editor is still modal; Cancel ends
                                    // it and also shows that the corrections stay out of the
                                    // caller's mask.
                                    Click(&dlg, platform::IDCANCEL);
                                });
        EXPECT_EQ(answer, platform::IDCANCEL);
        // Cancel leaves the caller's mask and the masks folder alone.
        EXPECT_FALSE(mask.AltRange.MinFlag);
        EXPECT_FALSE(fs::exists(Masks / "alt.mask.xml"));
    }
}

TEST_F(MaskEditor, GradientShowsDegreesAndStoresSlopes)
{
    CMaskGen mask;
    mask.Name = "steep.mask.xml";
    mask.GradRange.MaxFlag = true;
    // Slopes are stored as tangents: 1.0 is the tangent of 45 degrees, the value the edit and the
    // slider show.
    mask.GradRange.Max = 1.0f;
    const int gradientTab = 1;
    // The editor reads the stored tab when it opens, so the setting has to be in place before Edit
    // runs.
    ASSERT_TRUE(SetAppValue("Local.UI.Dialogs.MaskEdit.LastPaneID", VarID_int, &gradientTab));
    const int answer = Edit(mask,
                            [&](CMaskEditDlg& dlg)
                            {
                                wxWindow* pane = dlg.CurrentPane();
                                ASSERT_EQ(dlg.CurrentPaneIndex(), 1);
                                EXPECT_NEAR(Number(pane, MaskRange::IDC_MAX), 45.0f, 1e-3);
                                EXPECT_EQ(SliderAt(pane, MaskRange::IDC_MAXSLIDER), 45);
                                // A clear box: its limit, ramp and slider are off.
                                EXPECT_FALSE(IsEnabled(pane, MaskRange::IDC_MIN));
                                EXPECT_FALSE(IsEnabled(pane, MaskRange::IDC_MINRAMP));
                                EXPECT_FALSE(IsEnabled(pane, MaskRange::IDC_MINSLIDER));
                                EXPECT_TRUE(IsEnabled(pane, MaskRange::IDC_MAXSLIDER));
                                SetCheck(pane, MaskRange::IDC_MAXFLAG, false);
                                EXPECT_FALSE(IsEnabled(pane, MaskRange::IDC_MAX));
                                EXPECT_FALSE(IsEnabled(pane, MaskRange::IDC_MAXRAMP));
                                EXPECT_FALSE(IsEnabled(pane, MaskRange::IDC_MAXSLIDER));
                                SetCheck(pane, MaskRange::IDC_MAXFLAG, true);
                                // The edit moves its slider within 0..90.
                                TypeText(pane, MaskRange::IDC_MAX, "120");
                                EXPECT_EQ(SliderAt(pane, MaskRange::IDC_MAXSLIDER), 90);
                                // 90 degrees has no finite tangent, so the editor stores the slope
                                // of 89.9 degrees in its place, about 572.5.
                                TypeText(pane, MaskRange::IDC_MAX, "90");
                                // An unticked minimum out of range is not checked.
                                TypeText(pane, MaskRange::IDC_MIN, "-20");
                                Click(&dlg, platform::IDOK);
                            });
    ASSERT_EQ(answer, platform::IDOK) << LastBox();
    EXPECT_TRUE(BoxTexts().empty()) << LastBox();
    // The short 3.14159 is part of the expected value. The tangent is so steep here that a full pi
    // would give about 572.96 instead of 572.52, far outside the tolerance of 0.01.
    EXPECT_NEAR(mask.GradRange.Max, std::tan(89.9 / 180 * 3.14159), 1e-2);
    EXPECT_TRUE(fs::exists(Masks / "steep.mask.xml"));
    // The file holds what the editor stored.
    CMaskGen loaded;
    ASSERT_TRUE(loaded.LoadFile((Masks / "steep.mask.xml").string().c_str()));
    // The wider picture of a save: the slope is read back from the file, so the tolerance leaves
    // room for a value written as text.
    EXPECT_NEAR(loaded.GradRange.Max, mask.GradRange.Max, 1e-3);
}

TEST_F(MaskEditor, InvalidValueKeepsTheUserOnItsTab)
{
    CMaskGen mask;
    mask.Name = "w.mask.xml";
    Edit(mask,
         [&](CMaskEditDlg& dlg)
         {
             wxWindow* pane = dlg.CurrentPane();
             // The slider follows the edit within its range; the text stays.
             TypeText(pane, MaskRange::IDC_WEIGHTING, "150");
             EXPECT_EQ(SliderAt(pane, MaskRange::IDC_WEIGHTSLIDER), 100);
             EXPECT_EQ(TextOf(pane, MaskRange::IDC_WEIGHTING), "150");
             dlg.Tabs()->SetSelection(2);
             // Lets everything the tab change has posted run before the outcome is read.
             PumpEvents();
             EXPECT_EQ(LastBox(), "Invalid parameter: Weighting must be 100 or lower!");
             // The refused change leaves the tab control and the shown pane both at 0. They are
             // checked separately because the control and the pane could get out of step.
             EXPECT_EQ(dlg.Tabs()->GetSelection(), 0);
             EXPECT_EQ(dlg.CurrentPaneIndex(), 0);
             // The refusal has already put the nearest valid value into the edit.
             EXPECT_EQ(TextOf(pane, MaskRange::IDC_WEIGHTING), "100");
             TypeText(pane, MaskRange::IDC_WEIGHTING, "40");
             // With a valid 40 the same change of tab goes through.
             dlg.Tabs()->SetSelection(2);
             PumpEvents();
             EXPECT_EQ(dlg.Tabs()->GetSelection(), 2);
             EXPECT_EQ(dlg.CurrentPaneIndex(), 2);
             // The value went to the working mask on the way.
             CMaskGen* pWorking = nullptr;
             ASSERT_TRUE(dlg.GetMaskGen(&pWorking));
             // The edit shows percent while the mask holds a fraction, so 40 is stored as 0.4. The
             // value is there before OK, because leaving the tab stores the pane.
             EXPECT_FLOAT_EQ(pWorking->AltRange.Weighting, 0.4f);
             Click(&dlg, platform::IDOK);
         });
    EXPECT_FLOAT_EQ(mask.AltRange.Weighting, 0.4f);
    // The tab shown last is where the editor opens next time.
    EXPECT_EQ(ReadAppInt("Local.UI.Dialogs.MaskEdit.LastPaneID"), 2);
}

TEST_F(MaskEditor, OpensOnTheStoredTabAndPlace)
{
    const struct
    {
        int Stored;
        int Pane; // -1: none shown
    } cases[] = {{3, 3}, {7, -1}, {-1, -1}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(SetAppValue("Local.UI.Dialogs.MaskEdit.LastPaneID", VarID_int, &c.Stored));
        CMaskGen mask;
        Edit(mask,
             [&](CMaskEditDlg& dlg)
             {
                 EXPECT_EQ(dlg.CurrentPaneIndex(), c.Pane) << c.Stored;
                 // With no pane shown there is no tab text or pane window to look at, so these
                 // checks are only for a valid index.
                 if (c.Pane >= 0)
                 {
                     EXPECT_EQ(dlg.Tabs()->GetSelection(), c.Pane);
                     EXPECT_EQ(dlg.Tabs()->GetPageText(c.Pane), "Salinity");
                     EXPECT_TRUE(dlg.CurrentPane()->IsShown());
                 }
                 Click(&dlg, platform::IDCANCEL);
             });
    }
    // A stored place with a coordinate 0 is not applied; the place is kept
    // on closing.
    for (const auto& [x, y, applied] : {std::tuple{120, 90, true}, std::tuple{0, 90, false}})
    {
        ASSERT_TRUE(SetAppValue("Local.UI.Dialogs.MaskEdit.x0", VarID_int, &x));
        ASSERT_TRUE(SetAppValue("Local.UI.Dialogs.MaskEdit.y0", VarID_int, &y));
        CMaskGen mask;
        wxPoint seen;
        Edit(mask,
             [&](CMaskEditDlg& dlg)
             {
                 seen = dlg.GetPosition();
                 Click(&dlg, platform::IDCANCEL);
             });
        if (applied)
            EXPECT_EQ(seen, wxPoint(x, y));
        else
            EXPECT_NE(seen, wxPoint(x, y));
        // The editor stores where it really stood. For the ignored pair this replaces the stored 0
        // and 90 by the place it opened at.
        EXPECT_EQ(ReadAppInt("Local.UI.Dialogs.MaskEdit.x0"), seen.x);
        EXPECT_EQ(ReadAppInt("Local.UI.Dialogs.MaskEdit.y0"), seen.y);
    }
}

// A mask without a name cannot be saved directly, so OK asks first. The steps nest: the file
// dialog of the second step runs inside the last click on OK of the first, and the third step
// works the editor again after both have returned.
TEST_F(MaskEditor, NewMaskAsksToSaveThenOkSavesToTheChosenFile)
{
    CMaskGen mask;
    mask.SalinRange.MaxFlag = true;
    mask.SalinRange.Max = 30.0f;
    std::string chooserDir;
    ModalDriver driver;
    driver
        .Then(
            [&](wxDialog& d)
            {
                auto& dlg = static_cast<CMaskEditDlg&>(d);
                // The answer is queued before the click because the question is asked and answered
                // while Click is still running.
                Env->Boxes.QueueAnswer(platform::IDNO);
                Click(&dlg, platform::IDOK);
                EXPECT_EQ(LastBox(), "Save mask?");
                EXPECT_EQ(Env->Boxes.Boxes().back().Style, platform::MB_YESNO | platform::MB_ICONQUESTION);
                // Answering No neither saves nor closes: the editor stays open with the mask still
                // unnamed.
                EXPECT_TRUE(dlg.IsModal());
                EXPECT_TRUE(fs::is_empty(Masks / "sub"));
                Env->Boxes.QueueAnswer(platform::IDYES);
                Click(&dlg, platform::IDOK); // the save dialog runs in here
                // Answering Yes only saves and names the working mask; it takes one more OK to
                // close the editor.
                EXPECT_TRUE(dlg.IsModal());
                CMaskGen* pWorking = nullptr;
                ASSERT_TRUE(dlg.GetMaskGen(&pWorking));
                // The chooser was given "new" without an extension, and the name got ".mask.xml"
                // on the way.
                EXPECT_EQ(pWorking->Name, "new.mask.xml");
            })
        .Then(
            [&](wxDialog& d)
            {
                auto* files = dynamic_cast<wxFileDialog*>(&d);
                ASSERT_NE(files, nullptr);
                chooserDir = files->GetDirectory().utf8_string();
                EXPECT_EQ(files->GetWildcard(), "Mask files (*.mask.xml)|*.mask.xml");
                EXPECT_TRUE(files->HasFlag(wxFD_OVERWRITE_PROMPT));
                files->SetPath(wxString::FromUTF8((Masks / "new").string()));
                // The native chooser may take over a path later than SetPath returns, so ending
                // the dialog at once could deliver the old path.
                ASSERT_TRUE(WaitForChooserPath(d, (Masks / "new").string()));
                files->EndModal(wxID_OK);
            })
        .Then(
            [&](wxDialog& d)
            {
                // Saved already; the mask's copy is changed only by OK.
                EXPECT_TRUE(fs::exists(Masks / "new.mask.xml"));
                EXPECT_TRUE(mask.Name.empty());
                // The file is removed so that its presence at the end proves that the closing OK
                // writes it again. No answer is queued, since the mask now has a name and no
                // question is due.
                fs::remove(Masks / "new.mask.xml");
                Click(&d, platform::IDOK);
            });
    CMaskEditDlg dlg;
    ASSERT_TRUE(dlg.AttachMask(&mask));
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(driver.Done());
    // For an unnamed mask the chooser starts in the masks folder itself.
    EXPECT_EQ(fs::path(chooserDir), Masks);
    EXPECT_EQ(mask.Name, "new.mask.xml");
    CMaskGen loaded;
    ASSERT_TRUE(loaded.LoadFile((Masks / "new.mask.xml").string().c_str()));
    EXPECT_EQ(loaded.SalinRange.Max, 30.0f);
}

// Save As writes the working mask at once, while the caller's mask waits for OK. Cancelling
// afterwards therefore leaves a changed file next to an unchanged mask.
TEST_F(MaskEditor, CancelAfterSaveAsKeepsTheFileButNotTheChange)
{
    CMaskGen mask;
    mask.Name = "sub/start.mask.xml";
    // The mask is saved first so that the file the chooser should start on exists.
    ASSERT_TRUE(mask.SaveFile());
    std::string chooserDir, chooserFile;
    ModalDriver driver;
    driver
        .Then(
            [&](wxDialog& d)
            {
                auto& dlg = static_cast<CMaskEditDlg&>(d);
                SetCheck(dlg.CurrentPane(), MaskRange::IDC_MAXFLAG, true);
                // The file dialog runs to its end inside this click, so the Cancel on the next
                // line comes after the copy is written.
                Click(&dlg, CMaskEditDlg::IDC_SAVEAS);
                Click(&dlg, platform::IDCANCEL);
            })
        .Then(
            [&](wxDialog& d)
            {
                auto* files = dynamic_cast<wxFileDialog*>(&d);
                ASSERT_NE(files, nullptr);
                // It starts on the mask's own file.
                chooserDir = files->GetDirectory().utf8_string();
                chooserFile = files->GetFilename().utf8_string();
                files->SetPath(wxString::FromUTF8((Masks / "copy.mask.xml").string()));
                ASSERT_TRUE(WaitForChooserPath(d, (Masks / "copy.mask.xml").string()));
                files->EndModal(wxID_OK);
            });
    CMaskEditDlg dlg;
    ASSERT_TRUE(dlg.AttachMask(&mask));
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(fs::path(chooserDir), Masks / "sub");
    EXPECT_EQ(chooserFile, "start.mask.xml");
    CMaskGen copy;
    ASSERT_TRUE(copy.LoadFile((Masks / "copy.mask.xml").string().c_str()));
    // The tick made in the pane is in the copy, so Save As took over the shown pane's state before
    // writing.
    EXPECT_TRUE(copy.AltRange.MaxFlag);
    EXPECT_EQ(mask.Name, "sub/start.mask.xml");
    EXPECT_FALSE(mask.AltRange.MaxFlag);
    EXPECT_EQ(ReadAppInt("Local.UI.Dialogs.MaskEdit.LastPaneID"), 0);
    // -12345 is the result when nothing is stored, so any other value shows that Cancel keeps the
    // window's place as well as its tab.
    EXPECT_NE(ReadAppInt("Local.UI.Dialogs.MaskEdit.x0", -12345), -12345);
}

TEST_F(MaskEditor, OkSavesUnderAMaskFileName)
{
    const struct
    {
        const char *Name, *Saved;
    } cases[] = {
        {"rock.txt", "rock.mask.xml"},
        {"a.b.mask.xml", "a.b.mask.xml"},
        {"sub/Cliff.MASK.XML", "sub/Cliff.MASK.XML"},
    };
    for (const auto& c : cases)
    {
        CMaskGen mask;
        mask.Name = c.Name;
        EXPECT_EQ(Edit(mask, [](CMaskEditDlg& dlg) { Click(&dlg, platform::IDOK); }), platform::IDOK) << c.Name;
        EXPECT_EQ(mask.Name, c.Saved);
        EXPECT_TRUE(fs::exists(Masks / c.Saved)) << c.Saved;
    }
    // "a.mask.xml" would be the result of cutting "a.b.mask.xml" at its first dot.
    EXPECT_FALSE(fs::exists(Masks / "a.mask.xml"));
}

TEST_F(MaskEditor, LandTypeListShowsAndMovesEntries)
{
    CMaskGen mask;
    mask.Name = "types.mask.xml";
    AddEntry(mask, "Temp", "Grass", 0.25f, 0);
    AddEntry(mask, "", "", 1.0f, 0);
    AddEntry(mask, "Alpine", "Rock", 0.5f, 7);
    const int last = 4;
    ASSERT_TRUE(SetAppValue("Local.UI.Dialogs.MaskEdit.LastPaneID", VarID_int, &last));
    Edit(mask,
         [&](CMaskEditDlg& dlg)
         {
             wxWindow* pane = dlg.CurrentPane();
             // The star after a name marks a match that is not exact; an empty name is shown as a
             // star alone. Entry 2, with both exact bits set, has no stars.
             EXPECT_EQ(Row(pane, 0), (std::vector<std::string>{"Temp*", "Grass*", "25%", "Replace"}));
             EXPECT_EQ(Row(pane, 1), (std::vector<std::string>{"*", "*", "100%", "Replace"}));
             EXPECT_EQ(Row(pane, 2), (std::vector<std::string>{"Alpine", "Rock", "50%", "Multply"}));
             // The states come in the order edit, delete, up, down, new, so each comparison below
             // covers the whole row of buttons.
             const auto buttons = [&]
             {
                 return std::vector<bool>{IsEnabled(pane, MaskTypes::IDC_EDIT), IsEnabled(pane, MaskTypes::IDC_DELETE),
                                          IsEnabled(pane, MaskTypes::IDC_UP), IsEnabled(pane, MaskTypes::IDC_DOWN),
                                          IsEnabled(pane, MaskTypes::IDC_NEW)};
             };
             // Without a selected row only New has something to work on.
             EXPECT_EQ(buttons(), (std::vector<bool>{false, false, false, false, true}));
             ClickListRow(pane, MaskTypes::IDC_LIST, 2);
             // The last row can move up but not down; in the first row, further below, it is the
             // other way round.
             EXPECT_EQ(buttons(), (std::vector<bool>{true, true, true, false, true}));
             // The selection travels with the moved entry, so repeated clicks carry "Alpine" from
             // row 2 to row 1 and then to row 0.
             Click(pane, MaskTypes::IDC_UP);
             EXPECT_EQ(Row(pane, 1)[0], "Alpine");
             EXPECT_EQ(static_cast<MaskTypes*>(pane)->Selected(), 1);
             Click(pane, MaskTypes::IDC_UP);
             EXPECT_EQ(static_cast<MaskTypes*>(pane)->Selected(), 0);
             EXPECT_EQ(buttons(), (std::vector<bool>{true, true, false, true, true}));
             Click(pane, MaskTypes::IDC_DOWN);
             EXPECT_EQ(Row(pane, 0)[0], "Temp*");
             // The move down has restored the order "Temp", "Alpine", "*"; deleting row 1 pulls
             // the star entry up into its place.
             Click(pane, MaskTypes::IDC_DELETE); // "Alpine", now row 1
             EXPECT_EQ(Row(pane, 1)[0], "*");
             Click(&dlg, platform::IDOK);
         });
    // The changes reached the caller's mask in the list's order.
    ASSERT_EQ(mask.nLandTypeParams(), 2);
    CMaskLandTypeEntry first, second;
    CVar* pVar = nullptr;
    // Each entry is itself a list held in a CVar. The && keeps pVar from being followed when the
    // item is not found.
    ASSERT_TRUE(mask.GetLandTypeParams()->GetItemI(0, &pVar) && first.LoadVar(*pVar->GetList()));
    ASSERT_TRUE(mask.GetLandTypeParams()->GetItemI(1, &pVar) && second.LoadVar(*pVar->GetList()));
    EXPECT_EQ(first.CliName, "Temp");
    EXPECT_EQ(second.CliName, "");
}

// The driver takes its steps in the order the dialogs open: the editor first, then the selector
// for New, then the one for Edit. Each selector runs inside a click of the first step, which goes
// on when the selector closes.
TEST_F(MaskEditor, NewAndEditGoThroughTheSelector)
{
    AddClimateWith("Temperate", {"Grass", "Rock"});
    CMaskGen mask;
    mask.Name = "sel.mask.xml";
    AddEntry(mask, "", "Rock", 0.5f, 0);
    const int last = 4;
    ASSERT_TRUE(SetAppValue("Local.UI.Dialogs.MaskEdit.LastPaneID", VarID_int, &last));
    ModalDriver driver;
    driver
        .Then(
            [&](wxDialog& d)
            {
                wxWindow* pane = static_cast<CMaskEditDlg&>(d).CurrentPane();
                Click(pane, MaskTypes::IDC_NEW);
                // The new entry went to the end of the list, so row 0 is still the "Rock" entry
                // from the setup.
                ClickListRow(pane, MaskTypes::IDC_LIST, 0);
                Click(pane, MaskTypes::IDC_EDIT);
                Click(&d, platform::IDOK);
            })
        .Then(
            [&](wxDialog& d)
            {
                // New: empty names, boxes clear, 100 %, Replace.
                EXPECT_EQ(TextOf(&d, MaskSel::IDC_WEIGHTING), "100");
                EXPECT_EQ(GetDlgItemAs<wxChoice>(&d, MaskSel::IDC_MODE)->GetStringSelection(), "Replace");
                EXPECT_FALSE(IsDlgButtonChecked(&d, MaskSel::IDC_EXACTCLIMATE));
                PickInCombo(&d, MaskSel::IDC_CLIMATE, 0);
                PickInCombo(&d, MaskSel::IDC_LANDTYPE, 1);
                // The fraction of a percent is cut off, not rounded: 12.7 is stored as 0.12.
                TypeText(&d, MaskSel::IDC_WEIGHTING, "12.7");
                Click(&d, platform::IDOK);
            })
        .Then(
            [&](wxDialog& d)
            {
                // Edit of the first entry: the empty climate that matches all.
                EXPECT_EQ(TextOf(&d, MaskSel::IDC_CLIMATE), "*");
                EXPECT_EQ(TextOf(&d, MaskSel::IDC_LANDTYPE), "Rock");
                EXPECT_EQ(TextOf(&d, MaskSel::IDC_WEIGHTING), "50");
                auto* mode = GetDlgItem(&d, MaskSel::IDC_MODE);
                ASSERT_NE(mode, nullptr);
                // Setting the choice sends no event in wxWidgets, so a user's pick of the second
                // mode is sent by hand.
                static_cast<wxChoice*>(mode)->SetSelection(1);
                wxCommandEvent picked(wxEVT_CHOICE, mode->GetId());
                picked.SetInt(1);
                mode->ProcessWindowEvent(picked);
                Click(&d, platform::IDOK);
            });
    CMaskEditDlg dlg;
    ASSERT_TRUE(dlg.AttachMask(&mask));
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(driver.Done());
    ASSERT_EQ(mask.nLandTypeParams(), 2);
    CMaskLandTypeEntry edited, added;
    CVar* pVar = nullptr;
    ASSERT_TRUE(mask.GetLandTypeParams()->GetItemI(0, &pVar) && edited.LoadVar(*pVar->GetList()));
    ASSERT_TRUE(mask.GetLandTypeParams()->GetItemI(1, &pVar) && added.LoadVar(*pVar->GetList()));
    // The star is only how the selector shows an empty name; it does not become part of the entry
    // when the dialog closes with OK.
    EXPECT_EQ(edited.CliName, "");
    EXPECT_EQ(edited.TypeName, "Rock");
    // Only the mode was changed, so 4 stands alone: the names stay open and the weighting stays at
    // 0.5.
    EXPECT_EQ(edited.Flags, 4u);
    EXPECT_FLOAT_EQ(edited.Param, 0.5f);
    EXPECT_EQ(added.CliName, "Temperate");
    EXPECT_EQ(added.TypeName, "Rock");
    // Nobody ticked a box for this entry. Picking names from the lists ticked both exact-match
    // boxes, which gives 3, and the mode stayed at "Replace".
    EXPECT_EQ(added.Flags, 3u);
    EXPECT_FLOAT_EQ(added.Param, 0.12f);
}

TEST_F(MaskEditor, SelectorKeepsTheExactBoxesInStepWithTheNames)
{
    AddClimateWith("Temperate", {"Grass", "Rock"});
    AddClimateWith("Alpine", {"Scree"});
    // The selector is run without the editor; its public members carry the result after OK.
    MaskSel dlg;
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            EXPECT_EQ(ComboLines(&d, MaskSel::IDC_CLIMATE), (std::vector<std::string>{"Temperate", "Alpine"}));
            PickInCombo(&d, MaskSel::IDC_CLIMATE, 1);
            EXPECT_TRUE(IsDlgButtonChecked(&d, MaskSel::IDC_EXACTCLIMATE));
            EXPECT_EQ(ComboLines(&d, MaskSel::IDC_LANDTYPE), (std::vector<std::string>{"Scree"}));
            // "Temp" is only the beginning of a known name, so the exact box clears and the
            // land-type list has no climate to take its lines from.
            TypeInCombo(&d, MaskSel::IDC_CLIMATE, "Temp");
            EXPECT_FALSE(IsDlgButtonChecked(&d, MaskSel::IDC_EXACTCLIMATE));
            EXPECT_TRUE(ComboLines(&d, MaskSel::IDC_LANDTYPE).empty());
            // Typing the full name has the same effect as picking it: the box is ticked and the
            // list is filled again.
            TypeInCombo(&d, MaskSel::IDC_CLIMATE, "Temperate");
            EXPECT_TRUE(IsDlgButtonChecked(&d, MaskSel::IDC_EXACTCLIMATE));
            EXPECT_EQ(ComboLines(&d, MaskSel::IDC_LANDTYPE), (std::vector<std::string>{"Grass", "Rock"}));
            // The comparison is case-sensitive, so "grass" does not count as the known "Grass".
            TypeInCombo(&d, MaskSel::IDC_LANDTYPE, "grass");
            EXPECT_FALSE(IsDlgButtonChecked(&d, MaskSel::IDC_EXACTTYPE));
            TypeInCombo(&d, MaskSel::IDC_LANDTYPE, "Grass");
            EXPECT_TRUE(IsDlgButtonChecked(&d, MaskSel::IDC_EXACTTYPE));
            // The box is the user's to change; the text stays as typed.
            SetCheck(&d, MaskSel::IDC_EXACTTYPE, false);
            TypeText(&d, MaskSel::IDC_WEIGHTING, "75");
            Click(&d, platform::IDOK);
        });
    ASSERT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(dlg.ClimateName, "Temperate");
    EXPECT_EQ(dlg.ExactClimate, 1);
    EXPECT_EQ(dlg.LandTypeName, "Grass");
    // The unticked box wins over the match: the name still equals a known land type, but the entry
    // is left open.
    EXPECT_EQ(dlg.ExactLandType, 0);
    EXPECT_EQ(dlg.WeightingPercent, 75.0f);
}

// The check on OK replaces a value beyond either end by that end, in the edit and in the slider
// together, and keeps the selector open for a second OK.
TEST_F(MaskEditor, SelectorRefusesAWeightingOutside0To100)
{
    const struct
    {
        const char *Typed, *Message, *Corrected;
    } cases[] = {
        {"150", "Weighting must be 100 or lower!", "100"},
        {"-5", "Weighting must be 0 or greater!", "0"},
    };
    for (const auto& c : cases)
    {
        Env->Boxes.Clear();
        MaskSel dlg;
        dlg.WeightingPercent = 50.0f;
        ModalDriver driver;
        driver.Then(
            [&](wxDialog& d)
            {
                TypeText(&d, MaskSel::IDC_WEIGHTING, c.Typed);
                Click(&d, platform::IDOK);
                // Only an expectation, so the step still reaches the second click that closes the
                // selector.
                EXPECT_TRUE(d.IsModal());
                EXPECT_EQ(LastBox(), c.Message);
                EXPECT_EQ(TextOf(&d, MaskSel::IDC_WEIGHTING), c.Corrected);
                EXPECT_EQ(std::to_string(GetDlgItemAs<wxSlider>(&d, MaskSel::IDC_WEIGHTSLIDER)->GetValue()),
                          c.Corrected);
                // The corrected value is accepted.
                Click(&d, platform::IDOK);
            });
        EXPECT_EQ(dlg.DoModal(), platform::IDOK);
        EXPECT_TRUE(driver.Done());
        // The member is a float; cast to int it prints as "100" or "0" and can be compared with
        // the text of the edit.
        EXPECT_EQ(std::to_string(static_cast<int>(dlg.WeightingPercent)), c.Corrected);
    }
}

TEST_F(MaskEditor, ProgramShellEditsAMaskInTheEditor)
{
    CProgramAppShell shell;
    // Cancel has to come first: both rounds use the same file name, and the file saved by OK would
    // break the check that Cancel leaves none.
    for (const int button : {platform::IDCANCEL, platform::IDOK})
    {
        CMaskGen mask;
        mask.Name = "shell.mask.xml";
        ModalDriver driver;
        driver.Then(
            [&](wxDialog& d)
            {
                auto* dlg = dynamic_cast<CMaskEditDlg*>(&d);
                ASSERT_NE(dlg, nullptr);
                SetCheck(dlg->CurrentPane(), MaskRange::IDC_MINFLAG, true);
                Click(dlg, button);
            });
        // EditMask runs the editor to its end and returns true only for OK. The step must
        // therefore be set up before this call.
        EXPECT_EQ(shell.EditMask(mask), button == platform::IDOK);
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(mask.AltRange.MinFlag, button == platform::IDOK);
        EXPECT_EQ(fs::exists(Masks / "shell.mask.xml"), button == platform::IDOK);
    }
}

TEST_F(MaskEditor, PicturesOfEveryTabAndTheSelector)
{
    AddClimateWith("Temperate", {"Grass", "Rock"});
    CMaskGen mask;
    mask.Name = "picture.mask.xml";
    mask.AltRange = {true, true, 200.0f, 1500.0f, 50.0f, 100.0f, 0.8f};
    mask.GradRange = {false, true, 0.0f, 1.0f, 0.0f, 0.3f, 1.0f};
    mask.SalinRange = {true, false, 10.0f, 0.0f, 5.0f, 0.0f, 0.5f};
    AddEntry(mask, "Temp", "Grass", 0.25f, 0);
    AddEntry(mask, "Temperate", "Rock", 0.5f, 7);
    // Indexed by tab, so the names follow the order of the tabs and there must be at least
    // PANE_COUNT of them; a new pane needs a name here.
    const char* const names[] = {"MaskEditor_Altitude", "MaskEditor_Gradient", "MaskEditor_WaterDepth",
                                 "MaskEditor_Salinity", "MaskEditor_LandTypes"};
    ModalDriver driver;
    driver
        .Then(
            [&](wxDialog& d)
            {
                auto& dlg = static_cast<CMaskEditDlg&>(d);
                for (int tab = 0; tab < CMaskEditDlg::PANE_COUNT; ++tab)
                {
                    dlg.Tabs()->SetSelection(static_cast<size_t>(tab));
                    // The change of tab is allowed to finish first, so that the picture shows the
                    // new pane and not the previous one.
                    PumpEvents();
                    ASSERT_EQ(dlg.CurrentPaneIndex(), tab);
                    EXPECT_FALSE(SaveSnapshot(&dlg, names[tab]).empty()) << names[tab];
                }
                // The loop ends on the last tab, so the current pane is the land-type list; row 1
                // is the entry with both names exact.
                ClickListRow(dlg.CurrentPane(), MaskTypes::IDC_LIST, 1);
                // The second step takes the selector's picture and cancels it inside this click;
                // only then is the editor cancelled.
                Click(dlg.CurrentPane(), MaskTypes::IDC_EDIT);
                Click(&d, platform::IDCANCEL);
            })
        .Then(
            [&](wxDialog& d)
            {
                // Pending paint events run first, so that the picture shows a fully drawn
                // selector.
                PumpEvents();
                EXPECT_FALSE(SaveSnapshot(&d, "MaskTypeSelector").empty());
                Click(&d, platform::IDCANCEL);
            });
    CMaskEditDlg dlg;
    ASSERT_TRUE(dlg.AttachMask(&mask));
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(driver.Done());
}
} // namespace
