// The calculation queue's rules: what it ticks by itself, what the user may
// tick, and which panes follow it in the wizard.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ui/wizard/panes/CalcQueueModel.h"

using namespace wizpanes;

namespace
{
// A wizard's pane types; the queue sits at index 1 after the project type or
// size pane. Types outside `registered` are refused as the wizard refuses
// pane types nobody registered.
class FakePanes : public IQueuePaneList
{
  public:
    std::vector<int> Types{205, 218};
    std::set<int> Registered{210, 211, 212, 2121, 2122, 213, 219, 220, 222};
    int PaneCount() const override { return static_cast<int>(Types.size()); }
    int PaneType(int i) const override { return i >= 0 && i < PaneCount() ? Types[static_cast<size_t>(i)] : 0; }
    int FindPane(int type) const override
    {
        const auto it = std::find(Types.begin(), Types.end(), type);
        return it == Types.end() ? -1 : static_cast<int>(it - Types.begin());
    }
    void AddPane(int type) override
    {
        if (Registered.count(type))
            Types.push_back(type);
    }
    void KillPane(int i) override { Types.erase(Types.begin() + i); }
    std::vector<int> After() const { return {Types.begin() + 2, Types.end()}; }
};

std::string Ticks(const CalcQueueModel& m)
{
    std::string s;
    for (const QueueOption& o : m.Options())
        s += o.Ticked ? (o.Enabled ? 'X' : '!') : (o.Enabled ? '.' : '-');
    return s;
}

// The pane's first showing.
void Show(CalcQueueModel& m, FakePanes& panes)
{
    m.EnableNextCalc();
    m.UpdateRequirements(&panes, 1);
    m.UpdateRequirements(&panes, 1);
    m.UpdatePanes(panes, 1);
}

void Click(CalcQueueModel& m, FakePanes& panes, const char* caption)
{
    QueueOption* o = m.Find(caption);
    ASSERT_TRUE(o && o->Enabled) << caption;
    o->Ticked = !o->Ticked;
    m.UpdateRequirements(&panes, 1);
}
} // namespace

TEST(CalcQueue, NewProjectsTickTheirFirstStep)
{
    // Options in order: DM HF WM AM TN LM TX Fin; X ticked, . free, - disabled.
    const struct
    {
        const char* projType;
        const char* ticks;
        int page;
    } cases[] = {{"DM", "X.-----.", 20}, {"dm", "X.-----.", 20}, {"HF", "X...--.", 21}};
    for (const auto& c : cases)
    {
        CalcQueueModel m;
        FakePanes panes;
        const std::string type = c.projType;
        m.SetNewProjectFlags(&type);
        Show(m, panes);
        std::string ticks = Ticks(m);
        if (type == "HF")
        {
            EXPECT_TRUE(m.Options()[0].HasSkip); // not shown at all
            ticks.erase(0, 1);
        }
        EXPECT_EQ(ticks, c.ticks) << c.projType;
        EXPECT_EQ(m.GuidePage(), c.page);
        EXPECT_TRUE(panes.After().empty());
    }
}

TEST(CalcQueue, OpenProjectTicksTheStepAfterWhatIsDone)
{
    const std::string peak = "PeakDM", blank = "blankdm";
    struct Case
    {
        const std::string* dmAlgorithm;
        bool doneDM, doneHF, doneWM;
        const char* ticks;
        std::vector<int> panes;
    } cases[] = {
        {&peak, true, true, false, "..X..--.", {210}},
        {&peak, false, false, false, "X.-----.", {}},
        {&blank, true, false, false, "-X...--.", {}},
        {&peak, true, true, true, "...X.-..", {219}},
        {nullptr, false, true, false, "-.X..--.", {210}},
    };
    for (const Case& c : cases)
    {
        CalcQueueModel m;
        FakePanes panes;
        panes.Types = {218};
        CalcQueueModel::ProjectState st;
        st.DMAlgorithm = c.dmAlgorithm;
        st.HasHFAlgorithm = true;
        st.DoneDM = c.doneDM;
        st.DoneHF = c.doneHF;
        st.DoneWM = c.doneWM;
        m.SetOpenProjectFlags(st);
        m.EnableNextCalc();
        m.UpdateRequirements(&panes, 0);
        EXPECT_EQ(Ticks(m), c.ticks) << c.doneDM << c.doneHF << c.doneWM;
        EXPECT_EQ(std::vector<int>(panes.Types.begin() + 1, panes.Types.end()), c.panes) << c.ticks;
    }
}

TEST(CalcQueue, TickingAddsAndUntickingRemovesExactlyTheStepsPanes)
{
    CalcQueueModel m;
    FakePanes panes;
    const std::string dm = "DM";
    m.SetNewProjectFlags(&dm);
    Show(m, panes);
    Click(m, panes, "Heightfield");
    EXPECT_EQ(Ticks(m), "XX...--.");
    Click(m, panes, "Terrain normals");
    Click(m, panes, "Light map");
    EXPECT_EQ(panes.After(), (std::vector<int>{220, 212, 2121}));
    panes.Types.push_back(2122); // added by the light-map pane itself
    Click(m, panes, "Water map");
    EXPECT_EQ(panes.After(), (std::vector<int>{220, 212, 2121, 2122, 210}));
    // Unticking the normals takes the light map and its panes with it.
    Click(m, panes, "Terrain normals");
    EXPECT_EQ(Ticks(m), "XXX..--.");
    EXPECT_EQ(panes.After(), (std::vector<int>{210}));
    // The texture waits for the attributes map.
    EXPECT_FALSE(m.Find("Texture map")->Enabled);
    Click(m, panes, "Attributes map");
    Click(m, panes, "Texture map");
    Click(m, panes, "Finalisation");
    EXPECT_EQ(panes.After(), (std::vector<int>{210, 219, 213, 222}));
    EXPECT_EQ(m.TickedFlags(), (std::vector<std::string>{"GenDM", "GenHF", "FloodAll", "GenAM", "GenTX", "Finalisation"}));
    // Unticking the design map disables everything that needs the height
    // field; every pane after the queue goes but the finalisation's.
    Click(m, panes, "Design map");
    EXPECT_EQ(Ticks(m), ".------X");
    EXPECT_EQ(panes.After(), (std::vector<int>{222}));
}

TEST(CalcQueue, StepsWhosePanesAreNotRegisteredAreStillOffered)
{
    CalcQueueModel m;
    FakePanes panes;
    panes.Registered.clear();
    const std::string hf = "HF";
    m.SetNewProjectFlags(&hf);
    Show(m, panes);
    Click(m, panes, "Water map");
    Click(m, panes, "Attributes map");
    EXPECT_TRUE(panes.After().empty());
    EXPECT_EQ(m.TickedFlags(), (std::vector<std::string>{"GenHF", "FloodAll", "GenAM"}));
}

TEST(CalcQueue, AnExistingChoiceIsKeptWhenShownAgain)
{
    CalcQueueModel m;
    FakePanes panes;
    const std::string dm = "DM";
    m.SetNewProjectFlags(&dm);
    Show(m, panes);
    Click(m, panes, "Heightfield");
    Click(m, panes, "Design map"); // the height field needs it and goes too
    const std::string before = Ticks(m);
    m.SetNewProjectFlags(&dm);
    Show(m, panes);
    // Nothing enabled was ticked, so the design map is ticked again; the
    // height field the user had ticked stays unticked.
    EXPECT_EQ(before, ".------.");
    EXPECT_EQ(Ticks(m), "X.-----.");
    Click(m, panes, "Heightfield");
    m.SetNewProjectFlags(&dm);
    Show(m, panes);
    EXPECT_EQ(Ticks(m), "XX...--.");
}
