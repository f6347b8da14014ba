#pragma once
// Runs a view operation; an exception becomes "<name> exception" in the
// error channel and the operation's failure result (false, null, zero; or
// nothing for an operation without one).
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/Log.h"

template <class Op> std::invoke_result_t<Op> Guarded(std::string_view name, Op&& op)
{
    try
    {
        return op();
    }
    catch (const std::exception&)
    {
        ReportError(std::string(name) + " exception");
        if constexpr (!std::is_void_v<std::invoke_result_t<Op>>)
            return std::invoke_result_t<Op>();
    }
}
