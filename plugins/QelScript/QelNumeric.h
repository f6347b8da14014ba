#pragma once
// The ten numeric host types as C++ types, for the built-ins that work on
// any of them.
#include <cstdint>
#include <type_traits>

#include "sdk/qelTypes.h"

namespace QelBuiltin
{
// Calls f with a value of the C++ type of a numeric type id; false for any
// other type id.
template <typename F> bool WithNumeric(int32_t type, F&& f)
{
    switch (type)
    {
    case qVarID_char:
    case qVarID_sbyte:
        return f(int8_t{});
    case qVarID_byte:
        return f(uint8_t{});
    case qVarID_short:
        return f(int16_t{});
    case qVarID_ushort:
        return f(uint16_t{});
    case qVarID_int:
        return f(int32_t{});
    case qVarID_uint:
        return f(uint32_t{});
    case qVarID_int64:
        return f(int64_t{});
    case qVarID_float:
        return f(float{});
    case qVarID_double:
        return f(double{});
    default:
        return false;
    }
}

inline bool IsNumeric(int32_t type)
{
    return WithNumeric(type, [](auto) { return true; });
}

inline bool IsInteger(int32_t type)
{
    return WithNumeric(type, [](auto v) { return std::is_integral_v<decltype(v)>; });
}

// Integer arithmetic that wraps at the width of T in two's complement.
template <typename T> T Wrap(uint64_t bits)
{
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(bits));
}
} // namespace QelBuiltin
