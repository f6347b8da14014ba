#pragma once
// Steps bound to their calculations. A part's steps take the calculations
// they run as an argument; registration binds a copy of them into each step
// record of the project's command table, so the program registers the
// layer's own calculations and a test registers stand-ins the same way.
// A calculation left empty fails its step with "operation '<name>' is not
// available" rather than passing for success.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "project/thread/CCalcThread.h"

class CMapGroup;

// One row of a part's table: the command code and the step that runs with
// the part's calculations.
template <typename Calculations> struct BoundStep
{
    int32_t Code;
    bool (*Step)(CMapGroup& group, const Calculations& calcs);
};

// Registers each step bound to one shared copy of the calculations; false
// when any was refused (the others stay registered).
template <typename Calculations>
[[nodiscard]] bool RegisterBoundSteps(std::span<const BoundStep<Calculations>> steps,
                                      const Calculations& calcs)
{
    const auto bound = std::make_shared<const Calculations>(calcs);
    bool ok = true;
    for (const BoundStep<Calculations>& entry : steps)
        ok = CCalcThread::RegisterStep(entry.Code, [step = entry.Step, bound](CMapGroup& group, CVarList*)
                                       { return step(group, *bound); }) &&
             ok;
    return ok;
}

template <typename Calculations> void UnregisterBoundSteps(std::span<const BoundStep<Calculations>> steps)
{
    for (const BoundStep<Calculations>& entry : steps)
        CCalcThread::UnregisterStep(entry.Code);
}

// Reports for the caller that the named calculation is missing. False.
bool StepCalculationMissing(const std::string& caller, const char* name);

// Runs the calculation with the arguments given; an empty one is reported
// (StepCalculationMissing) and fails.
template <typename... Params, typename... Args>
[[nodiscard]] bool RunStepCalculation(const std::string& caller, const char* name,
                                      const std::function<bool(Params...)>& calculation, Args&&... args)
{
    if (!calculation)
        return StepCalculationMissing(caller, name);
    return calculation(std::forward<Args>(args)...);
}
