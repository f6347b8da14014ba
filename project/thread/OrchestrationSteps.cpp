/*
 * Binds four command codes to project functions and gives CCalcThread the same table for
 * registering and for removal.
 */
#include "project/thread/OrchestrationSteps.h"

#include "project/batch/Batches.h"
#include "project/model/CMapGroup.h"
#include "project/thread/AutoComplete.h"
#include "project/thread/DesignInflate.h"

namespace
{
// The lambdas bring the functions to one common signature; only the design inflation uses the
// request list, the others ignore it.
const CalcStepEntry kSteps[] = {
    {CALC_RUNBATCH, [](CMapGroup& g, CVarList*) { return MapGroup_RunBatch(g); }},
    {CALC_AUTOCOMPLETE, [](CMapGroup& g, CVarList*) { return MapGroup_AutoComplete(g); }},
    {CALC_RUNBATCHQUEUE, [](CMapGroup& g, CVarList*) { return MapGroup_RunBatchQueue(g); }},
    {CALC_HF_DESIGNINFLATE, [](CMapGroup& g, CVarList* r) { return MapGroup_HF_DesignInflateThreadProc(g, r); }},
};
} // namespace

bool PROJECT_RegisterOrchestrationSteps()
{
    return CCalcThread::RegisterSteps(kSteps);
}

void PROJECT_UnregisterOrchestrationSteps()
{
    CCalcThread::UnregisterSteps(kSteps);
}
