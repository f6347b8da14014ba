#pragma once
// The program's types and host functions that plug-ins with windows call,
// registered once per test program (each only when no other test did).
#include <filesystem>

#include "app/ServiceTypes.h"
#include "calc/CalcWrapper.h"
#include "host/CExtManager.h"
#include "host/HostFunctionTable.h"
#include "project/calllist/HostFn_Common.h"
#include "vars/VarFactory.h"

namespace m4tr::test
{
inline bool RegisterPluginHostServices()
{
    static const bool registered =
        (VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes()) &&
        (VARFAC_IsTypeRegistered(VarID_ExtMenuOption) || APP_RegisterServiceTypes()) &&
        (HOSTFN_GetProvided("application.GetPath") || PROJECT_RegisterHostFunctions()) &&
        (HOSTFN_GetProvided("calc.map.CopyArea") || CALC_RegisterHostFunctions());
    return registered;
}

// A temporary folder private to the user, as the program makes its own.
inline std::filesystem::path MakePrivateTempDir(const std::filesystem::path& root)
{
    const std::filesystem::path temp = root / "temp";
    std::filesystem::create_directories(temp);
    std::filesystem::permissions(temp, std::filesystem::perms::owner_all);
    return temp;
}
} // namespace m4tr::test
