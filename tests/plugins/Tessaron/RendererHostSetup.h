#pragma once
// What the renderer plug-in reaches of the host in a test: the object types
// it creates and the named host functions (paths, files, menus). Once per
// process for the types; the named functions into the test's own table.
#include <gtest/gtest.h>

#include "app/ServiceTypes.h"
#include "host/CExtManager.h"
#include "host/HostFunctionTable.h"
#include "project/HostFn_Common.h"
#include "vars/CFileSelector.h"
#include "vars/VarFactory.h"
#include "vars/VarTypes.h"

namespace tessaron_test
{
inline void RegisterRendererHost(CHostFnTable& functions)
{
    static const bool types = VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes();
    ASSERT_TRUE(types);
    static const bool selectors = VARFAC_IsTypeRegistered(300) || VARS_RegisterSelectorTypes();
    ASSERT_TRUE(selectors);
    static const bool services = VARFAC_IsTypeRegistered(520) || APP_RegisterServiceTypes();
    ASSERT_TRUE(services);
    ASSERT_TRUE(PROJECT_RegisterHostFunctions(functions));
}
} // namespace tessaron_test
