// A test plug-in in C++ whose code throws: with THROWER_IN_INIT its
// qelInitPlugin throws; otherwise it registers "<plug-in>.Throw", a function
// that throws when called. The host must catch both.
#include <cstdio>
#include <stdexcept>

#include "host/qel_api.h"

namespace
{
qelFindFuncProc g_Finder = nullptr;
qelVar g_hID = nullptr;
}

extern "C" {

QEL_EXPORT const char* qelGetApiVersion(void)
{
    return QEL_API_VERSION;
}

QEL_EXPORT bool qelInitAPI(qelFindFuncProc Finder, qelVar hID)
{
    g_Finder = Finder;
    g_hID = hID;
    return Finder && hID;
}

QEL_EXPORT bool Thrower_Throw(qelVar, qelVar)
{
    throw std::runtime_error("thrown by the test plug-in");
}

QEL_EXPORT bool qelInitPlugin(void)
{
#ifdef THROWER_IN_INIT
    throw std::runtime_error("thrown by the test plug-in");
#else
    auto getName = reinterpret_cast<qel_var_GetName_fn>(g_Finder(g_hID, "var.GetName"));
    auto load = reinterpret_cast<qel_func_Load_fn>(g_Finder(g_hID, "func.Load"));
    char name[128];
    std::snprintf(name, sizeof(name), "%s.Throw", getName(g_hID, g_hID));
    return load(g_hID, name, "Thrower_Throw", 3, nullptr) != nullptr;
#endif
}

} // extern "C"
