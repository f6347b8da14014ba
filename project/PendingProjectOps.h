#pragma once
// Operations that the project calls but that live in the calculation layer
// above it, which fills their slots at start-up (CALC_RegisterHostFunctions):
// clipping height fields. An empty slot is the default: a call fails with "<caller>
// error:\r\n - operation '<name>' is not available". Tests fill slots with
// stand-ins (and put the table back afterwards).
#include <functional>
#include <utility>

class CMapWrap;

struct CPendingProjectOps
{
    // Clipping a height field.
    std::function<bool(CMapWrap& map, float clipAlt, float setAlt, int clipMode, bool showProgress)> HF_ClipMap;
};

// The one table of the process.
CPendingProjectOps& PendingProjectOps();

// Reports "<caller> error:\r\n - operation '<name>' is not available".
void ReportOperationMissing(const char* caller, const char* name);

// Runs the operation of a slot; an empty slot is reported for the caller and
// gives the result's default (false).
template <typename Fn, typename... A>
auto RunPendingOp(const char* caller, const char* name, const Fn& op, A&&... args)
{
    using Result = decltype(op(std::forward<A>(args)...));
    if (!op)
    {
        ReportOperationMissing(caller, name);
        return Result{};
    }
    return op(std::forward<A>(args)...);
}
