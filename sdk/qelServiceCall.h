#pragma once
// Internal to the library: the steps every service function takes through a
// function proxy, each reporting its failure in the service's own words.
#include <cstdint>
#include <string>

#include "sdk/CqFunc.h"
#include "sdk/qelTypes.h"

namespace qel_detail
{
enum class Channel
{
    Report, // qelReportError
    Log,    // qelWriteToLog
    Silent, // no report
};

class ServiceCall
{
  public:
    // service: the reporting function's name; noFunction: its reason when
    // the registered function is missing.
    ServiceCall(const char* service, Channel channel, const char* noFunction = "cannot get function");

    bool Get(const char* functionName);
    bool Text(int index, const char* text, const char* reason = "cannot set arg");
    bool Value(int index, int32_t typeId, const void* pIn, const char* reason = "cannot set arg");
    // Sets arguments 0, 1, ... in order, each typed by its C++ type: a text
    // is a string, a qelVar a handle, the number types their own.
    template <typename... T> bool Args(const T&... values)
    {
        int index = 0;
        return (Arg(index++, values) && ...);
    }
    // The call with the proxy's own arguments and return variable. A failed
    // call goes to callFailure (by default the service's channel).
    bool Call(Channel callFailure);
    bool Call() { return Call(m_Channel); }
    bool Read(int32_t typeId, void* pOut, const char* reason = "cannot get rval");

    void Fail(const std::string& reason, Channel channel) const;
    void Fail(const std::string& reason) const { Fail(reason, m_Channel); }

    CqFunc Func;

  private:
    bool Arg(int index, const char* text) { return Text(index, text); }
    bool Arg(int index, qelVar handle) { return Value(index, qVarID_hvar, &handle); }
    bool Arg(int index, bool value) { return Value(index, qVarID_bool, &value); }
    bool Arg(int index, int32_t value) { return Value(index, qVarID_int, &value); }
    bool Arg(int index, uint32_t value) { return Value(index, qVarID_uint, &value); }
    bool Arg(int index, int64_t value) { return Value(index, qVarID_int64, &value); }
    bool Arg(int index, float value) { return Value(index, qVarID_float, &value); }

    const char* m_Service;
    Channel m_Channel;
    const char* m_NoFunction;
};
} // namespace qel_detail
