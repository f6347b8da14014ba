/*
 * Each step of a call to a registered host function (lookup, arguments, call, result) returns
 * false after passing its own reason to Fail, so callers chain the steps with && and stop at the
 * first failure with one report.
 */
#include "sdk/qelServiceCall.h"

#include "sdk/qelBinding.h"

namespace qel_detail
{
ServiceCall::ServiceCall(const char* service, Channel channel, const char* noFunction)
    : m_Service(service), m_Channel(channel), m_NoFunction(noFunction)
{
}

void ServiceCall::Fail(const std::string& reason, Channel channel) const
{
    // Silent matches neither branch, so the reason is dropped.
    if (channel == Channel::Report)
        qelReportFailure(m_Service, reason);
    else if (channel == Channel::Log)
        qelLogFailure(m_Service, reason);
}

bool ServiceCall::Get(const char* functionName)
{
    if (Func.GetFunc(functionName))
        return true;
    // A missing function is reported even when the service otherwise writes to the log; only a
    // Silent service stays quiet.
    Fail(m_NoFunction, m_Channel == Channel::Silent ? Channel::Silent : Channel::Report);
    return false;
}

bool ServiceCall::Text(int index, const char* text, const char* reason)
{
    if (Func.SetArgText(index, text))
        return true;
    Fail(reason);
    return false;
}

bool ServiceCall::Value(int index, int32_t typeId, const void* pIn, const char* reason)
{
    if (Func.SetArgValue(index, typeId, pIn))
        return true;
    Fail(reason);
    return false;
}

bool ServiceCall::Call(Channel callFailure)
{
    if (Func.Execute2(nullptr, nullptr))
        return true;
    // Silent overrides callFailure too.
    Fail("function call failed", m_Channel == Channel::Silent ? Channel::Silent : callFailure);
    return false;
}

bool ServiceCall::Read(int32_t typeId, void* pOut, const char* reason)
{
    if (Func.rval.GetValueEx(typeId, pOut))
        return true;
    Fail(reason);
    return false;
}
} // namespace qel_detail
