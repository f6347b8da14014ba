#include "ui/frame/CommandFailures.h"

#include "app/ProjectAccess.h"
#include "base/Log.h"
#include "project/CCalcThread.h"
#include "project/CMapGroup.h"

namespace
{
uint64_t CalcStarts()
{
    CMapGroup* group = MapGroupOrNull();
    return group ? group->Calc().Starts() : 0;
}
} // namespace

bool RunWithFailureBox(const std::function<void()>& command)
{
    COperationReport report;
    const uint64_t starts = CalcStarts();
    command();
    if (CalcStarts() != starts)
        return false;
    return report.ShowFirstError();
}
