#pragma once
// The argument and answer steps that the "QG_" filter plug-ins' entry
// points share. Each reports its failure "<fn> error:" and returns false.
#include <cstdint>

#include "graphlib/CqFilter.h"
#include "sdk/qelSDK.h"

namespace qg
{
// A create call: the filter (argument 0) and its flags (argument 1).
inline bool AttachCreateArgs(const char* fn, qelVar args, CqFilter& filter)
{
    if (!QelGraph::AttachFilterArg(fn, args, "cannot get arg list", filter))
        return false;
    uint32_t flags = 0;
    if (!qvar_GetValueEx(qlist_GetItemI(args, 1), qVarID_uint, &flags))
        return qelReportFailure(fn, "cannot get flags");
    return true;
}

// A render or options call: the filter and its options list.
inline bool AttachWithOptions(const char* fn, qelVar args, CqFilter& filter, qelVar& hOptions)
{
    if (!QelGraph::AttachFilterArg(fn, args, "cannot get args", filter))
        return false;
    hOptions = filter.GetOptionsList();
    return qvar_IsType(hOptions, qVarID_varlist) || qelReportFailure(fn, "cannot get options list");
}

// Writes the call's answer into rval; reason is reported when it cannot.
inline bool Answer(const char* fn, qelVar rval, int32_t typeId, const void* value, const char* reason)
{
    return (rval && qvar_SetValueEx(rval, typeId, value)) || qelReportFailure(fn, reason);
}

// A create call's answer: the filter was made.
inline bool AnswerCreated(const char* fn, qelVar rval)
{
    const bool created = true;
    return Answer(fn, rval, qVarID_bool, &created, "cannot set return value");
}

// A render or notify call's answer: its result code (0: done).
inline bool AnswerResult(const char* fn, qelVar rval, int32_t result, const char* reason)
{
    return Answer(fn, rval, qVarID_int, &result, reason);
}
} // namespace qg
