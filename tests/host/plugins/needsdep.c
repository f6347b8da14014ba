/* A test plug-in that needs a library the loader cannot find. */
#include "host/qel_api.h"

int m4tr_testdep_value(void);

QEL_EXPORT const char* qelGetApiVersion(void)
{
    return m4tr_testdep_value() == 42 ? QEL_API_VERSION : "0";
}

QEL_EXPORT bool qelInitAPI(qelFindFuncProc Finder, qelVar hID)
{
    return Finder && hID;
}

QEL_EXPORT bool qelInitPlugin(void)
{
    return true;
}
