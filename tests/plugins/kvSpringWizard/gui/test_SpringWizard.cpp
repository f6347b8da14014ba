// The Spring mapping wizard loaded as the program loads it, beside the
// Spring plug-in and the script plug-in: its pages, the colours of its step
// buttons as the project fills, and the buttons pressed for real. Each page
// goes to a picture under the build folder.
#include <wx/notebook.h>

#include "PluginProjectDialogTest.h"
#include "../project/PluginTestEnv.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "host/CQelFunc.h"
#include "host/FunctionCalls.h"
#include "host/HostMapsShell.h"
#include "host/HostShell.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/widgets/ClrButton.h"
#include "project/model/CMapGroup.h"
#include "project/model/ProjectHostShell.h"
#include "support/PluginHostServices.h"
#include "support/TestMapsShell.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
const wxColour kRed(255, 0, 0), kYellow(120, 120, 0), kGreen(0, 180, 0);

class SpringWizard : public PluginProjectDialogTest
{
  protected:
    void SetUp() override
    {
        PluginProjectDialogTest::SetUp();
        StartPluginProject({"QelScript", "M4TRio_Spring", "kvSpringWizard"}, m_HostShell);
    }

    bool Call(const std::string& name, bool* result = nullptr)
    {
        IQelFunc* pFunc = Plugins.Manager()->GetQelFunc(name.c_str());
        EXPECT_NE(pFunc, nullptr) << name;
        CVar rval;
        EXPECT_TRUE(rval.Create(result ? VarID_bool : VarID_void, "rval"));
        const bool ok = pFunc && pFunc->CallFunction(nullptr, &rval);
        if (result)
        {
            EXPECT_TRUE(rval.GetValue(result));
        }
        return ok;
    }
    static wxDialog* Wizard()
    {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<wxDialog*>(w); dlg && dlg->IsShown() && dlg->GetTitle() == "Spring Mapping Wizard")
                return dlg;
        return nullptr;
    }
    static wxNotebook* Tabs(wxDialog* wizard) { return dynamic_cast<wxNotebook*>(wizard->FindWindow(9016)); }
    static CClrButton* StepButton(wxDialog* wizard, int id)
    {
        return dynamic_cast<CClrButton*>(wizard->FindWindow(id));
    }
    static void Press(wxDialog* wizard, int id)
    {
        wxWindow* button = wizard->FindWindow(id);
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent e(wxEVT_BUTTON, id);
        e.SetEventObject(button);
        button->ProcessWindowEvent(e);
    }
    static void MakeReady(const char* name, int type)
    {
        CMapWrap* pMap = nullptr;
        ASSERT_TRUE(GetOrCreateMap(name, &pMap));
        ASSERT_TRUE(pMap->InitMap(64, 64, type));
        ASSERT_TRUE(pMap->SetMapFlag(1, true));
    }
    bool OpFlag(const char* name) { return m_Project->Group().Settings().GetOpFlag(name); }
    void SetOpFlag(const char* name) { m_Project->Group().Settings().SetOpFlag(name, true); }
    std::vector<std::string> BoxTexts()
    {
        return Boxes().Texts();
    }

  private:
    CProjectHostShell m_HostShell;
};
} // namespace

TEST_F(SpringWizard, StepColoursFollowTheProjectAndEditStepsCountOnlyWhenEditingStarted)
{
    ASSERT_TRUE(Call("Spring.kvSpringWizard.ToggleWnd"));
    bool shown = false;
    ASSERT_TRUE(Call("Spring.kvSpringWizard.IsShown", &shown));
    EXPECT_TRUE(shown);
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    PumpEvents();
    wxNotebook* tabs = Tabs(wizard);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetSelection(), 0);
    EXPECT_EQ(tabs->GetPageCount(), 4u);
    EXPECT_FALSE(SaveSnapshotIn(wizard, "program-images", "spring_wizard_page1").empty());

    // No project data: every step of pages 2 to 4 is red.
    const int pages[3][7] = {{9001, 9008, 9003, 9004, 9005, 9006, 9007},
                             {9018, 9009, 9010, 9015, 9012, 0, 0},
                             {9013, 9014, 0, 0, 0, 0, 0}};
    for (int p = 1; p <= 3; ++p)
    {
        tabs->SetSelection(p);
        PumpEvents();
        for (const int id : pages[p - 1])
            if (id)
            {
                ASSERT_NE(StepButton(wizard, id), nullptr) << id;
                EXPECT_TRUE(StepButton(wizard, id)->IsShown()) << id;
                EXPECT_EQ(StepButton(wizard, id)->TextColour, kRed) << id;
            }
        EXPECT_FALSE(SaveSnapshotIn(wizard, "program-images", "spring_wizard_page" + std::to_string(p + 1)).empty());
    }
    EXPECT_FALSE(StepButton(wizard, 9001)->IsShown());

    tabs->SetSelection(1);
    PumpEvents();
    Press(wizard, 9001);
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), "The heightfield is not ready.\r\n\r\nPlease generate or import a heightfield.");

    // With the three maps the allocation runs, and the colours change at once.
    MakeReady("HF", MAPTYPE_HF);
    MakeReady("AM", MAPTYPE_AM);
    MakeReady("TX", MAPTYPE_RGB);
    Press(wizard, 9001);
    EXPECT_TRUE(OpFlag("Spring_AllocMaps"));
    EXPECT_EQ(StepButton(wizard, 9001)->TextColour, kGreen);
    EXPECT_EQ(StepButton(wizard, 9006)->TextColour, kYellow);
    EXPECT_EQ(wizard->FindWindow(9017)->GetLabel(), "Apply image drape");
    EXPECT_FALSE(SaveSnapshotIn(wizard, "program-images", "spring_wizard_allocated").empty());

    // Editing cannot start without the program's map view: the step stays
    // to do instead of counting as done.
    Press(wizard, 9006);
    EXPECT_TRUE(WaitUntil([&] { return StepButton(wizard, 9006)->TextColour == kYellow; }, 1500));
    EXPECT_FALSE(OpFlag("Spring_EditTrees"));
    // Once the flag is set (editing did start), the next tick shows it done.
    SetOpFlag("Spring_EditTrees");
    EXPECT_TRUE(WaitUntil([&] { return StepButton(wizard, 9006)->TextColour == kGreen; }, 2000));

    // Closing hides; shown again it opens on the first page.
    ASSERT_TRUE(Call("Spring.kvSpringWizard.ToggleWnd"));
    ASSERT_TRUE(Call("Spring.kvSpringWizard.IsShown", &shown));
    EXPECT_FALSE(shown);
    EXPECT_EQ(Wizard(), nullptr);
    ASSERT_TRUE(Call("Spring.kvSpringWizard.ToggleWnd"));
    ASSERT_NE(Wizard(), nullptr);
    EXPECT_EQ(Tabs(Wizard())->GetSelection(), 0);
    ASSERT_TRUE(Call("Spring.kvSpringWizard.ToggleWnd"));
}
