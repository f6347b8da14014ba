#pragma once
// Registers this library's data types once per test process (the factory
// refuses a second registration).
#include <gtest/gtest.h>

#include "vars/DataTypes.h"
#include "vars/VarFactory.h"

namespace m4tr::test
{
inline void EnsureDataTypes()
{
    if (!VARFAC_IsTypeRegistered(VarID_buffer))
    {
        ASSERT_TRUE(VARS_RegisterDataTypes());
    }
}
} // namespace m4tr::test
