/*
 * Answers the map code's questions from the open project and passes its progress on to that
 * project's calculation. Each method looks the project up again through MapGroupOrNull, so nothing
 * is held between calls. Without a project the getters give neutral values and the stage and title
 * calls do nothing. An operation that wants a window of its own takes a box from OpenProgressBox
 * instead, which needs no project.
 */
#include "project/ProjectMapsShell.h"

#include "app/ProjectAccess.h"
#include "host/CProgressBox.h"
#include "project/CMapGroup.h"
#include "project/CurrentProject.h"

namespace
{
// Clamps before the cast: -1 would otherwise turn into 18446744073709551615 and wreck the ratio of
// count to total.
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
    // Hiding is tied to destruction, so the box also goes away when its owner leaves early or by
    // an exception.
    ~MapProgressBox() override { m_Box.HideWnd(); }
    bool SetPos(int64_t pos) override { return m_Box.SetProgress(pos, m_Max); }
    void SetText(const std::string& text) override { m_Box.SetTitle(text); }

private:
    CProgressBox m_Box;
    int64_t m_Max;
};
} // namespace

bool CProjectMapsShell::GetCompactorState(int& state)
{
    // On false, state is left as the caller set it.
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
    // No project counts as true; otherwise the calculation's answer is passed through.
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
    // The caller owns the box and closes it by releasing the pointer.
    return std::make_unique<MapProgressBox>(text, maximum, style);
}
