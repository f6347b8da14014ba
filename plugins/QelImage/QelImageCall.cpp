/*
 * Ties one registered call to its argument list and return value: Begin stores both handles and
 * has to succeed before Arg or Finish is used, and Finish overwrites the false that Begin left
 * there.
 */
#include "QelImageCall.h"

namespace qelimage
{
bool CImageCall::Begin(qelVar hRval, qelVar hArgs)
{
    if (!hArgs || qvar_GetTypeID(hArgs) != qVarID_varlist)
        return Fail("cannot access arg list");
    if (!hRval)
        return Fail("cannot access return value");
    m_hArgs = hArgs;
    m_hRval = hRval;
    const bool no = false;
    if (!qvar_SetValueEx(hRval, qVarID_bool, &no))
        return Fail("cannot set return value");
    return true;
}

bool CImageCall::Arg(int index, int32_t typeId, void* pOut) const
{
    // A missing item gives false without a report, so the caller words the failure.
    const qelVar item = qlist_GetItemI(m_hArgs, index);
    return item && qvar_GetValueEx(item, typeId, pOut);
}

bool CImageCall::Finish(bool result)
{
    if (!qvar_SetValueEx(m_hRval, qVarID_bool, &result))
        return Fail("cannot set return value (2)");
    return true;
}

bool CImageCall::Fail(const std::string& reason) const
{
    return qelReportFailure(m_Caller, reason);
}

void CImageCall::Notify(const std::string& reason) const
{
    qelWriteToLog(std::string(m_Caller) + " notification:\r\n - " + reason);
}
} // namespace qelimage
