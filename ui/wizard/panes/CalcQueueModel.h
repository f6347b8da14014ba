#pragma once
// The options of the calculation queue and the rules between them: which
// option the pane ticks by itself, which ones the user may tick, and which
// parameter panes follow the queue in the wizard. Kept apart from the check
// boxes so that the rules can be walked without a window.
#include <string>
#include <vector>

namespace wizpanes
{
struct QueueOption
{
    std::string Caption;
    std::string FlagName;
    std::vector<int> Panes;     // appended while ticked and enabled
    std::vector<int> PanesAlso; // may stay while ticked and enabled
    std::vector<std::string> Requires;
    bool Ticked = false;
    bool Enabled = true;
    // An item that is absent differs from one that is false: a requirement
    // counts as met by a DoneFlag that merely exists.
    bool HasDone = false, Done = false;
    bool HasSkip = false, Skip = false;
};

// The wizard's pane list as the queue sees it; `self` is the queue's index.
class IQueuePaneList
{
  public:
    virtual ~IQueuePaneList() = default;
    virtual int PaneCount() const = 0;
    virtual int PaneType(int index) const = 0;
    virtual int FindPane(int type) const = 0;
    // Appends a pane at the end; a type nobody registered is left out.
    virtual void AddPane(int type) = 0;
    virtual void KillPane(int index) = 0;
};

class CalcQueueModel
{
  public:
    CalcQueueModel(); // the eight options
    std::vector<QueueOption>& Options() { return m_Options; }
    const std::vector<QueueOption>& Options() const { return m_Options; }
    QueueOption* Find(const std::string& caption);

    // Flags of an open project: which maps exist and are ready and valid,
    // and the project's "DM.Algorithm" / "HF.Algorithm" (null: absent).
    struct ProjectState
    {
        const std::string* DMAlgorithm = nullptr;
        bool HasHFAlgorithm = false;
        bool DoneDM = false, DoneHF = false, DoneWM = false, DoneAM = false, DoneTN = false, DoneLM = false,
             DoneTX = false;
    };
    void SetOpenProjectFlags(const ProjectState& state);
    // New-project wizard: projType is "AutoCalc.ProjType" (null: absent).
    void SetNewProjectFlags(const std::string* projType);

    void EnableNextCalc();
    // Until nothing changes; then UpdatePanes when a pane list is given.
    void UpdateRequirements(IQueuePaneList* panes, int self);
    void UpdatePanes(IQueuePaneList& panes, int self);
    // Flag names of the ticked options, in option order.
    std::vector<std::string> TickedFlags() const;
    // Page of the walk-through guide for the first ticked option; 0 when none.
    int GuidePage() const;

  private:
    std::vector<QueueOption> m_Options;
};
} // namespace wizpanes
