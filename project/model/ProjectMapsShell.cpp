#include "project/model/ProjectMapsShell.h"

#include <atomic>

#include "base/Log.h"
#include "host/CProgressBox.h"
#include "host/FunctionCalls.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "project/model/ProjectShell.h"
#include "project/thread/CThreadManager.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
uint64_t Count(int64_t value)
{
    return static_cast<uint64_t>(value < 0 ? 0 : value);
}

// A progress box of the host, as map operations drive it.
class MapProgressBox final : public IMapProgressBox
{
public:
    MapProgressBox(const std::string& text, int64_t maximum, unsigned style) : m_Max(maximum)
    {
        m_Box.SetTitle(text);
        m_Box.ShowWnd(style);
    }
    ~MapProgressBox() override { m_Box.HideWnd(); }
    bool SetPos(int64_t pos) override { return m_Box.SetProgress(pos, m_Max); }
    void SetText(const std::string& text) override { m_Box.SetTitle(text); }

private:
    CProgressBox m_Box;
    int64_t m_Max;
};

// The thread manager calls one registered function per item list, so the
// pieces reach it through this adapter, whose item lists carry only the
// piece's number. Its reports keep the words of the calculations' runner,
// which it was.
class PieceJob final : public IQelFunc
{
public:
    explicit PieceJob(const std::function<bool(int)>& piece) : m_Piece(piece) {}

    // Always true for a well-formed list: a stop is the piece's to report,
    // not the thread manager's, whose report would add a failure to an abort
    // that should stay silent.
    bool CallFunction(CVar* pArgs, CVar*) override
    {
        int32_t item = 0;
        const CVarList* pList = pArgs ? pArgs->GetList() : nullptr;
        if (!pList || !pList->GetItemValueI(0, VarID_int, &item))
        {
            m_Stopped.store(true);
            return ReportFailure("CCalcTileJob::CallFunction", "cannot get item number");
        }
        if (m_Stopped.load())
            return true;
        if (!m_Piece(item))
            m_Stopped.store(true);
        return true;
    }
    const CVarList* GetArgPrototype() const override { return nullptr; }

    [[nodiscard]] bool Stopped() const { return m_Stopped.load(); }

private:
    const std::function<bool(int)>& m_Piece;
    std::atomic<bool> m_Stopped{false};
};
} // namespace

bool Project_RunPiecesOnWorkers(int count, const std::function<bool(int piece)>& piece)
{
    if (count <= 0)
        return true;
    CVar items;
    if (!items.Create(VarID_varlist, "TileList"))
        return ReportFailure("calc_RunTileJobs", "cannot create tile list");
    for (int32_t i = 0; i < count; ++i)
    {
        CVar* pItem = nullptr;
        if (!items.GetList()->Create(VarID_varlist, nullptr, &pItem) || !pItem ||
            !pItem->GetList()->AddValue(VarID_int, "Item", &i))
            return ReportFailure("calc_RunTileJobs", "cannot create tile info list");
    }
    PieceJob job(piece);
    const bool ran = threadman_RunTiles(&job, items.GetList());
    return ran && !job.Stopped();
}

bool CProjectMapsShell::GetCompactorState(int& state)
{
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup)
        return false;
    state = pGroup->Compactor.GetCompactorState();
    return true;
}

bool CProjectMapsShell::HasProject()
{
    return MapGroupOrNull() != nullptr;
}

std::string CProjectMapsShell::GetProjectFolder()
{
    CMapGroup* pGroup = MapGroupOrNull();
    return pGroup ? pGroup->GetProjectFolder() : std::string();
}

void CProjectMapsShell::GetThrottle(int& sleepMs, int& step)
{
    CMapGroup* pGroup = MapGroupOrNull();
    sleepMs = pGroup ? pGroup->ThrottleSleep.load() : 0;
    step = pGroup ? pGroup->ThrottleStep.load() : 1;
}

void CProjectMapsShell::EnsureRamChartShown()
{
    ProjectShell().EnsureRamChartShown();
}

bool CProjectMapsShell::IsCalcRunning()
{
    CMapGroup* pGroup = MapGroupOrNull();
    return pGroup && pGroup->Calc().IsBusy();
}

// Map operations report their progress as a stage of the project's running
// calculation, or in a progress box of their own when none runs.
void CProjectMapsShell::BeginCalcStage(const std::string& text)
{
    if (CMapGroup* pGroup = MapGroupOrNull())
    {
        pGroup->Calc().AddStage(text.c_str());
        pGroup->Calc().StartProgress(text.c_str(), true, true);
    }
}

bool CProjectMapsShell::SetCalcProgress(int64_t count, int64_t total)
{
    CMapGroup* pGroup = MapGroupOrNull();
    return !pGroup || pGroup->Calc().SetProgress(Count(count), Count(total));
}

void CProjectMapsShell::EndCalcStage()
{
    if (CMapGroup* pGroup = MapGroupOrNull())
        pGroup->Calc().AdvanceStage();
}

void CProjectMapsShell::StartProgress(const std::string& title, const std::string& stage)
{
    if (CMapGroup* pGroup = MapGroupOrNull())
    {
        pGroup->Calc().StartProgress(title.c_str(), true, true);
        pGroup->Calc().AddStage(stage.c_str());
    }
}

void CProjectMapsShell::EndProgress(const std::string& nextTitle)
{
    if (CMapGroup* pGroup = MapGroupOrNull())
    {
        pGroup->Calc().AdvanceStage();
        pGroup->Calc().SetTitle(nextTitle.c_str());
        pGroup->Calc().ResetProgressWindow();
    }
}

std::unique_ptr<IMapProgressBox> CProjectMapsShell::OpenProgressBox(const std::string& text, int64_t maximum,
                                                                    unsigned style)
{
    return std::make_unique<MapProgressBox>(text, maximum, style);
}

bool CProjectMapsShell::RunPieces(int count, const std::function<bool(int piece)>& piece)
{
    return Project_RunPiecesOnWorkers(count, piece);
}
