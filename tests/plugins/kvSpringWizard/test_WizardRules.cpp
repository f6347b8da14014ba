// The wizard's step states and the checks its buttons make, without windows.
#include <gtest/gtest.h>

#include <set>

#include "WizardRules.h"

using namespace wizard;

namespace
{
// Stands in for a project with sets of map and flag names. The member order matters, because the
// case table below fills Ready, Filled and Flags by position.
struct FakeProject
{
    std::set<std::string> Ready, Filled, Flags;
    int Features = 0;
    // The callbacks hold this object's address and read its sets when called, so a state sees
    // later changes and must not outlive the FakeProject it came from.
    ProjectState State()
    {
        ProjectState s;
        // A filled map counts as ready too, so a test lists a map in Filled alone; Ready alone
        // means the map exists but is empty.
        s.Ready = [this](const std::string& m) { return Ready.count(m) > 0 || Filled.count(m) > 0; };
        s.Filled = [this](const std::string& m) { return Filled.count(m) > 0; };
        s.Flag = [this](const std::string& f) { return Flags.count(f) > 0; };
        s.FeatureCount = [this] { return Features; };
        return s;
    }
};
} // namespace

TEST(WizardSteps, AnEmptyProjectLeavesEveryStepOfPagesTwoToFourNotAvailable)
{
    FakeProject empty;
    int colourButtons = 0;
    for (const Step& step : Steps())
    {
        // Steps without a colour have no state to show and are left out of the count.
        if (!step.Colour)
            continue;
        ++colourButtons;
        EXPECT_GE(step.Page, 1) << step.Caption;
        EXPECT_EQ(Evaluate(step, empty.State()), StepState::NotAvailable) << step.Caption;
    }
    // Guards against the loop passing because it skipped steps: 14 is the 7, 5 and 2 coloured
    // buttons of the three pages after the first.
    EXPECT_EQ(colourButtons, 14);
}

TEST(WizardSteps, StatesFollowMapsAndFlags)
{
    // Each row is one project and the state expected for one step id. Neighbouring rows differ in
    // little, so a failure points at one condition: 9013 with only Spring_GenTeamPos is not
    // available, and adding Spring_GenTypeMap makes it a step to do.
    const struct
    {
        int Id;
        std::set<std::string> Ready, Filled, Flags;
        StepState Expect;
    } cases[] = {
        {9001, {"HF", "AM", "TX"}, {}, {}, StepState::NotAvailable}, // ready but empty
        {9001, {}, {"HF", "AM", "TX"}, {}, StepState::ToDo},
        {9001, {}, {"HF", "AM", "TX"}, {"Spring_AllocMaps"}, StepState::Done},
        {9006, {"Spring-Trees"}, {}, {}, StepState::ToDo},
        {9006, {"Spring-Trees"}, {}, {"Spring_EditTrees"}, StepState::Done},
        {9010, {"TX"}, {}, {}, StepState::NotAvailable},
        {9010, {"TX", "Spring-MetalPatches"}, {}, {}, StepState::ToDo},
        {9013, {"Spring-Type"}, {}, {"Spring_GenTeamPos"}, StepState::NotAvailable},
        {9013, {"Spring-Type"}, {}, {"Spring_GenTeamPos", "Spring_GenTypeMap"}, StepState::ToDo},
        {9014,
         {},
         {},
         {"Spring_AllocMaps", "Spring_GenTeamPos", "Spring_GenTypeMap", "Spring_GenMiniMap"},
         StepState::NotAvailable},
        {9014,
         {},
         {},
         {"Spring_AllocMaps", "Spring_GenTeamPos", "Spring_GenTypeMap", "Spring_GenMiniMap", "Spring_PrepareSMD",
          "Spring_ExportOK"},
         StepState::Done},
    };
    for (const auto& c : cases)
    {
        // A fresh project for each row keeps names from leaking between cases; Features stays 0.
        FakeProject p{c.Ready, c.Filled, c.Flags};
        // The result of FindStep is dereferenced unchecked, so each id in the table must belong to
        // a real step.
        EXPECT_EQ(Evaluate(*FindStep(c.Id), p.State()), c.Expect) << c.Id;
    }
    EXPECT_EQ(TextColour(StepState::NotAvailable).R, 255);
    EXPECT_EQ(FaceColour(StepState::Done).G, 255);
    EXPECT_EQ(TextColour(StepState::ToDo).G, 120);
}

TEST(WizardSteps, ButtonsCheckTheirNeedsInOrderBeforeRunning)
{
    // One project is built up through the whole test, so each check relies on the maps and flags
    // set before it.
    FakeProject p;
    EXPECT_EQ(CheckBeforeRun(9001, p.State()), "The heightfield is not ready.\r\n\r\nPlease generate or import a "
                                                "heightfield.");
    p.Filled = {"HF", "AM"};
    // With HF and AM filled, the first unmet need is TX, so its message is the one returned.
    EXPECT_EQ(CheckBeforeRun(9001, p.State()), "The texture map map is not ready.\r\n\r\nPlease generate the texture "
                                                "map.");
    p.Filled.insert("TX");
    EXPECT_EQ(CheckBeforeRun(9001, p.State()), "");
    // Metal patches wait for the metal map too.
    p.Ready = {"Spring-MetalPatches"};
    // TX is still in Filled and so counts as ready, which leaves Spring-Metal as the missing map.
    EXPECT_EQ(CheckBeforeRun(9010, p.State()),
              "The 'Spring-Metal' map is not ready.\r\n\r\nPlease use the 'Allocate Spring maps' button.");
    // The feature map needs custom features to paint with.
    p.Ready.insert("Spring-Features");
    // rfind from position 0 matches only at the start, so this compares the beginning of the
    // message and leaves the rest open.
    EXPECT_EQ(CheckBeforeRun(9005, p.State()).rfind("No features have been defined", 0), 0u);
    p.Features = 2;
    EXPECT_EQ(CheckBeforeRun(9005, p.State()), "");
    // Export names the first missing step.
    p.Flags = {"Spring_AllocMaps", "Spring_GenTeamPos", "Spring_GenTypeMap", "Spring_GenMiniMap"};
    EXPECT_EQ(CheckBeforeRun(9014, p.State()),
              "The SMD settings have not been prepared.\r\n\r\nPlease use the 'Prepare SMD settings' button.");
    EXPECT_EQ(EditScript("Spring-Trees"), "view.SetBrushRadiusEx 1 true\nview.EditMap \"Spring-Trees\"");
    EXPECT_EQ(SetFlagScript("Spring_EditTrees"), "project.SetOpFlag \"Spring_EditTrees\" true");
}
