#pragma once
// The frame that every resource record's CopyTo shares.
#include <string_view>
#include <type_traits>

#include "base/Log.h"

// A null target is reported as "<caller> error:\r\n - <reason>" and fails; a
// copy onto the record itself is done at once; otherwise copy(target) copies
// the fields and gives the result (true when it gives none).
template <typename T, typename Copy>
[[nodiscard]] bool CopyRecord(const T& source, T* pTarget, std::string_view caller, std::string_view reason,
                              Copy&& copy)
{
    if (!pTarget)
        return ReportFailure(caller, reason);
    if (pTarget == &source)
        return true;
    if constexpr (std::is_void_v<std::invoke_result_t<Copy&, T&>>)
    {
        copy(*pTarget);
        return true;
    }
    else
        return copy(*pTarget);
}
