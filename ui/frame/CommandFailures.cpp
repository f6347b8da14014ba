#include "ui/frame/CommandFailures.h"

#include <string_view>

#include "base/Log.h"
#include "base/OperationBox.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "project/thread/CCalcThread.h"

namespace
{
uint64_t CalcStarts()
{
    CMapGroup* group = MapGroupOrNull();
    return group ? group->Calc().Starts() : 0;
}
} // namespace

bool EndsInFailureBox(const CommandRow& row)
{
    // The project, layer and calculation commands, and those reached only by
    // keys (save, save as). Other menus' commands report their own failures
    // or, like Copy without its plug-in, only log.
    const std::string_view menu = row.Menu ? row.Menu : "";
    return menu.empty() || menu == "&File" || menu == "&Operations" || menu == "Layers";
}

bool RunWithFailureBox(const std::function<void()>& command)
{
    COperationReport report;
    const uint64_t starts = CalcStarts();
    command();
    if (CalcStarts() != starts)
        return false;
    return ShowOperationReports(report);
}
