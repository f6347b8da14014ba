/*
 * Decides which calculations may be ticked, which one is proposed next, and which parameter panes
 * the wizard needs for them. Project flags have to be set before EnableNextCalc and
 * UpdateRequirements, because both judge an option by them. UpdateRequirements first settles the
 * options among themselves and only then adjusts the panes, so panes are never chosen from a
 * half-updated state. Requirements refer to options by caption, while the project flags and guide
 * pages use positions.
 */
#include "ui/wizard/panes/CalcQueueModel.h"

#include <algorithm>
#include <strings.h>

#include "base/Log.h"

namespace wizpanes
{
namespace
{
bool SameText(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

bool Lists(const std::vector<int>& list, int type)
{
    return std::find(list.begin(), list.end(), type) != list.end();
}
} // namespace

CalcQueueModel::CalcQueueModel()
{
    // The order is part of the contract: SetOpenProjectFlags and GuidePage address these entries
    // by index, and EnableNextCalc proposes them from top to bottom.
    m_Options = {
        {"Design map", "GenDM", {}, {}, {}},
        {"Heightfield", "GenHF", {}, {}, {}},
        {"Water map", "FloodAll", {210}, {211}, {"Heightfield"}},
        {"Attributes map", "GenAM", {219}, {}, {"Heightfield"}},
        {"Terrain normals", "GenTN", {220}, {}, {"Heightfield"}},
        {"Light map", "GenLM", {212, 2121}, {2122}, {"Heightfield", "Terrain normals"}},
        {"Texture map", "GenTX", {213}, {}, {"Attributes map"}},
        {"Finalisation", "Finalisation", {222}, {}, {}},
    };
}

QueueOption* CalcQueueModel::Find(const std::string& caption)
{
    for (QueueOption& o : m_Options)
        if (o.Caption == caption)
            return &o;
    return nullptr;
}

void CalcQueueModel::SetOpenProjectFlags(const ProjectState& st)
{
    QueueOption& dm = m_Options[0];
    if (!st.DMAlgorithm)
    {
        dm.HasSkip = dm.Skip = true;
        dm.Enabled = dm.Ticked = false;
    }
    else if (SameText(*st.DMAlgorithm, "BlankDM"))
    {
        // A blank design map counts as done as well as skipped, and it cannot be ticked.
        dm.HasDone = dm.Done = dm.HasSkip = dm.Skip = true;
        dm.Enabled = dm.Ticked = false;
    }
    else
    {
        dm.HasDone = true;
        dm.Done = st.DoneDM;
        if (st.DoneDM)
            dm.Ticked = false;
    }
    QueueOption& hf = m_Options[1];
    if (!st.HasHFAlgorithm)
    {
        // Without an algorithm the heightfield is marked done, so the options that require it can
        // still be enabled.
        hf.HasSkip = hf.Skip = hf.HasDone = hf.Done = true;
        hf.Ticked = false;
    }
    else
    {
        hf.HasDone = true;
        hf.Done = st.DoneHF;
        if (st.DoneHF)
            hf.Ticked = false;
    }
    // Entry i belongs to option 2 + i, from the water map at 2 to the texture map at 6. A false
    // flag is left absent and not stored as false, because EnableNextCalc accepts a requirement
    // whose flag exists.
    const bool done[] = {st.DoneWM, st.DoneAM, st.DoneTN, st.DoneLM, st.DoneTX};
    for (int i = 0; i < 5; ++i)
        if (done[i])
            m_Options[2 + i].HasDone = m_Options[2 + i].Done = true;
}

void CalcQueueModel::SetNewProjectFlags(const std::string* projType)
{
    for (QueueOption& o : m_Options)
        o.HasDone = o.Done = false;
    QueueOption& dm = m_Options[0];
    QueueOption& hf = m_Options[1];
    hf.HasSkip = hf.Skip = false;
    if (!projType)
        return;
    auto& req = hf.Requires;
    // Looked up before either branch, so that repeated calls with "DM" add the requirement once
    // and other types remove it only if present.
    const auto it = std::find(req.begin(), req.end(), "Design map");
    if (SameText(*projType, "DM"))
    {
        dm.HasSkip = dm.Skip = false;
        if (it == req.end())
            req.push_back("Design map");
    }
    else
    {
        // Without a design map the requirement must go, or the heightfield could never be enabled:
        // a skipped design map is neither ticked nor done.
        dm.HasSkip = dm.Skip = true;
        if (it != req.end())
            req.erase(it);
        dm.Ticked = false;
    }
}

// Ticks at most one option, and none if an enabled one is already ticked. In a project with no
// design-map algorithm and a finished heightfield, the first two are passed over and the water map
// is ticked.
void CalcQueueModel::EnableNextCalc()
{
    for (QueueOption& o : m_Options)
    {
        if (o.HasSkip)
            o.Ticked = false;
        else if (o.Enabled && o.Ticked)
            return;
    }
    for (QueueOption& o : m_Options)
    {
        // Finalisation is treated as done here, so it is never proposed by itself.
        const bool done = (o.HasDone && o.Done) || (o.HasSkip && o.Skip) || SameText(o.FlagName, "Finalisation");
        if (done)
            continue;
        bool ok = true;
        for (const std::string& caption : o.Requires)
        {
            const QueueOption* pReq = Find(caption);
            if (!pReq)
            {
                ReportError("CWizardPane_Automation::EnableNextCalc - required ctrl not found");
                ok = false;
                break;
            }
            if (!pReq->Ticked && !pReq->HasDone)
            {
                ok = false;
                break;
            }
        }
        if (ok)
        {
            o.Ticked = true;
            return;
        }
    }
}

void CalcQueueModel::UpdateRequirements(IQueuePaneList* panes, int self)
{
    // Repeats until a pass changes nothing, because disabling one option can fail the next: losing
    // an unfinished heightfield disables the terrain normals and with them the light map.
    bool changed = true;
    while (changed)
    {
        changed = false;
        for (QueueOption& o : m_Options)
        {
            // Options without requirements keep the enabled state that the project flags gave
            // them.
            if (o.Requires.empty())
                continue;
            bool ok = true;
            for (const std::string& caption : o.Requires)
            {
                if (!ok)
                    break;
                const QueueOption* pReq = Find(caption);
                if (!pReq)
                    continue;
                // Stricter than EnableNextCalc: a requirement that is not both ticked and enabled
                // must really be done.
                if (!(pReq->Ticked && pReq->Enabled))
                    ok = pReq->HasDone && pReq->Done;
            }
            if (o.Enabled != ok)
            {
                o.Enabled = ok;
                // Enabling an option again later does not bring its tick back.
                if (!ok)
                    o.Ticked = false;
                changed = true;
            }
        }
    }
    if (panes)
        UpdatePanes(*panes, self);
}

void CalcQueueModel::UpdatePanes(IQueuePaneList& panes, int self)
{
    for (const QueueOption& o : m_Options)
        if (o.Ticked && o.Enabled)
            for (int type : o.Panes)
                if (panes.FindPane(type) < 0)
                    panes.AddPane(type);
    // Starts behind the queue, so the queue itself and the panes before it are never removed.
    int i = self + 1;
    while (i < panes.PaneCount())
    {
        const int type = panes.PaneType(i);
        bool keep = false;
        // Optional panes are kept here but not added above: a ticked light map brings 212 and
        // 2121, while 2122 stays only if it is already there.
        for (const QueueOption& o : m_Options)
            if (o.Ticked && o.Enabled && (Lists(o.Panes, type) || Lists(o.PanesAlso, type)))
                keep = true;
        if (keep)
            ++i;
        else
            panes.KillPane(i);
    }
}

std::vector<std::string> CalcQueueModel::TickedFlags() const
{
    std::vector<std::string> flags;
    for (const QueueOption& o : m_Options)
        if (o.Ticked && !o.FlagName.empty())
            flags.push_back(o.FlagName);
    return flags;
}

int CalcQueueModel::GuidePage() const
{
    // The light map and finalisation have no page, so ticking only those gives 0.
    static const struct
    {
        int option;
        int page;
    } kPages[] = {{0, 20}, {1, 21}, {2, 22}, {3, 23}, {4, 24}, {6, 25}};
    for (const auto& p : kPages)
        if (m_Options[static_cast<size_t>(p.option)].Ticked)
            return p.page;
    return 0;
}
} // namespace wizpanes
