#pragma once
// Registers the application services' variable types once per test process
// (the factory refuses a second registration).
#include <gtest/gtest.h>

#include "app/ServiceTypes.h"
#include "vars/VarFactory.h"

namespace m4tr::test
{
inline void EnsureServiceTypes()
{
    if (!VARFAC_IsTypeRegistered(VarID_BatchDef))
    {
        ASSERT_TRUE(APP_RegisterServiceTypes());
    }
}
} // namespace m4tr::test
