#pragma once
// Helpers of the tests of the named host functions and the orchestration
// steps: calling a function by its dotted name, building argument lists,
// typed return variables, and registering calculation steps for one test.
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/ServiceTypes.h"
#include "host/CExtManager.h"
#include "project/calllist/HostFn_Common.h"
#include "project/model/CMapGroup.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace m4tr::test
{
// Registers the record types these tests use beyond those of the project
// tests (batch entries, registered functions), once per process. Call after
// ProjectTest::SetUp, which registers the data types and climate records.
inline void EnsureHostFnTypes()
{
    static const bool s_Registered = APP_RegisterServiceTypes() && HOST_RegisterTypes();
    ASSERT_TRUE(s_Registered);
}

// Calls the named host function's callback directly, as the registry would.
inline bool CallHostFn(const char* name, CVar* pRval, CVar* pArgs)
{
    const HostFnRow* pRow = HostFn_FindRow(name);
    EXPECT_NE(pRow, nullptr) << name;
    return pRow && pRow->Fn(pRval, pArgs);
}

// An argument list: items added in prototype order (or by name).
class ArgList
{
public:
    ArgList() { EXPECT_TRUE(m_Var.Create(VarID_varlist, "args")); }
    template <typename T>
    ArgList& Add(VarID id, const T& value, const char* name = nullptr)
    {
        EXPECT_TRUE(m_Var.GetList()->AddValue(id, name, &value));
        return *this;
    }
    ArgList& Str(const std::string& value, const char* name = nullptr) { return Add(VarID_string, value, name); }
    ArgList& Int(int32_t value, const char* name = nullptr) { return Add(VarID_int, value, name); }
    ArgList& Bool(bool value, const char* name = nullptr) { return Add(VarID_bool, value, name); }
    ArgList& Float(float value, const char* name = nullptr) { return Add(VarID_float, value, name); }
    ArgList& Uint(uint32_t value, const char* name = nullptr) { return Add(VarID_uint, value, name); }
    ArgList& Handle(CVar* value, const char* name = nullptr) { return Add(VarID_hvar, value, name); }
    CVar* operator->() { return &m_Var; }
    CVar* Get() { return &m_Var; }
    CVarList& List() { return *m_Var.GetList(); }

private:
    CVar m_Var;
};

// A return variable of a type id.
template <typename T>
class Rval
{
public:
    explicit Rval(VarID id, const T& initial = T{})
    {
        EXPECT_TRUE(m_Var.Create(id, "rval"));
        EXPECT_TRUE(m_Var.SetValue(&initial));
    }
    T Value() const
    {
        T value{};
        EXPECT_TRUE(m_Var.GetValue(&value));
        return value;
    }
    CVar* Get() { return &m_Var; }

private:
    CVar m_Var;
};

// Registers calculation steps for one test and removes them afterwards.
class StepsFor
{
public:
    StepsFor(std::initializer_list<int32_t> codes, CalcStepFn step) : m_Codes(codes)
    {
        for (int32_t code : m_Codes)
            EXPECT_TRUE(CCalcThread::RegisterStep(code, step));
    }
    ~StepsFor()
    {
        for (int32_t code : m_Codes)
            CCalcThread::UnregisterStep(code);
    }
    StepsFor(const StepsFor&) = delete;
    StepsFor& operator=(const StepsFor&) = delete;

private:
    std::vector<int32_t> m_Codes;
};
} // namespace m4tr::test
