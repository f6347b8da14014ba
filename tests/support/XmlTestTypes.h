#pragma once
// Registers, once per test process, the variable types that the XML variable
// files carry beyond the built-in ones (the factory refuses a second
// registration of a type).
#include <gtest/gtest.h>

#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/DataTypes.h"
#include "vars/VarFactory.h"

namespace m4tr::test
{
inline void EnsureXmlTypes()
{
    if (!VARFAC_IsTypeRegistered(VarID_FileConfig))
    {
        ASSERT_TRUE(VARS_RegisterFileConfigType());
    }
    if (!VARFAC_IsTypeRegistered(VarID_filesel))
    {
        ASSERT_TRUE(VARS_RegisterSelectorTypes());
    }
    if (!VARFAC_IsTypeRegistered(VarID_buffer))
    {
        ASSERT_TRUE(VARS_RegisterDataTypes());
    }
}
} // namespace m4tr::test
