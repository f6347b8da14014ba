#pragma once
// The design inflation: the project's design map "DM" becomes its height
// field "HF". See M4TRcalc_DesignInflate.cpp for what it does and its
// parameters.
#include <cstdint>

#include "host/qel_api.h"

namespace design_inflate
{
// The arguments as the callers pass them.
struct Request
{
    int32_t HF_in_DM = 0;
    uint32_t Flags = 0;
    qelVar hOptions = nullptr;
};

enum : uint32_t
{
    FLAG_SELAREA = 1,
    FLAG_MOSAIC = 2,
};

// Reads HF_in_DM, Flags and pOptions; false (reported) on a bad request.
[[nodiscard]] bool ReadRequest(qelVar hArgs, Request& request);
// Calculates the height field; false (reported) on any failure.
[[nodiscard]] bool DesignInflate(const Request& request);
} // namespace design_inflate
