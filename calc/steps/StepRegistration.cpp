/*
 * Registers the calculation steps group by group and merges the results into one.
 */
#include "calc/steps/StepRegistration.h"

#include "calc/steps/CalcBuiltins.h"
#include "calc/steps/CalcSteps.h"
#include "calc/steps/QueuedOps.h"
#include "calc/water/WaterSteps.h"

bool CALC_RegisterSteps()
{
    bool ok = CALC_RegisterMainSteps();
    // The call stands before && so it still runs after an earlier failure.
    ok = CALC_RegisterQueuedOpSteps() && ok;
    ok = CALC_RegisterWaterSteps() && ok;
    ok = CALC_RegisterBuiltins() && ok;
    return ok;
}

void CALC_UnregisterSteps()
{
    CALC_UnregisterWaterSteps();
    CALC_UnregisterQueuedOpSteps();
    CALC_UnregisterMainSteps();
}
