/*
 * Lets code that looks functions up through GetFunctionRegistry reach fakes held here instead. A
 * test creates the registry, adds fakes and plug-in names, runs the code and then reads the call
 * counts. DescribeArgs turns the argument list a fake receives into texts that can be compared in
 * one step.
 */
#pragma once
// A function registry for tests: fake registered functions by name and a list
// of plug-in names. It installs itself for its lifetime. Each fake records its
// calls and runs a body the test gives.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "host/FunctionCalls.h"
#include "vars/CVarList.h"

namespace m4tr::test
{
class FakeQelFunc final : public IQelFunc
{
public:
    using Body = std::function<bool(CVar* pArgs, CVar* pRval)>;

    explicit FakeQelFunc(Body body) : m_Body(std::move(body)) {}
    bool CallFunction(CVar* pArgs, CVar* pRval) override
    {
        // Counted before the body runs, so a call whose body fails still counts and the body sees
        // its own call included.
        ++Calls;
        // Without a body the call succeeds and leaves pRval as it was.
        return m_Body ? m_Body(pArgs, pRval) : true;
    }
    const CVarList* GetArgPrototype() const override { return HasPrototype ? &Prototype : nullptr; }

    int Calls = 0;
    CVarList Prototype;
    bool HasPrototype = false;

private:
    Body m_Body;
};

class FakeFunctionRegistry final : public IFunctionRegistry
{
public:
    FakeFunctionRegistry() : m_Previous(GetFunctionRegistry()) { SetFunctionRegistry(this); }
    // Nested registries must end in reverse order, or the inner one would put back a pointer to
    // one already destroyed.
    ~FakeFunctionRegistry() override { SetFunctionRegistry(m_Previous); }
    FakeFunctionRegistry(const FakeFunctionRegistry&) = delete;
    FakeFunctionRegistry& operator=(const FakeFunctionRegistry&) = delete;

    FakeQelFunc& Add(const std::string& name, FakeQelFunc::Body body = {})
    {
        // Adding a name again destroys the earlier fake, so references to it end there; references
        // to other fakes stay valid.
        auto& slot = m_Functions[name];
        slot = std::make_unique<FakeQelFunc>(std::move(body));
        return *slot;
    }
    void AddDll(const std::string& name) { m_Dlls.insert(name); }

    IQelFunc* GetQelFunc(const std::string& name) override
    {
        auto it = m_Functions.find(name);
        return it == m_Functions.end() ? nullptr : it->second.get();
    }
    bool DllExists(const std::string& name) override { return m_Dlls.count(name) != 0; }

private:
    IFunctionRegistry* m_Previous;
    std::map<std::string, std::unique_ptr<FakeQelFunc>> m_Functions;
    std::set<std::string> m_Dlls;
};

// The arguments of a call as "name:type=value" texts, in order.
inline std::vector<std::string> DescribeArgs(const CVar* pArgs)
{
    std::vector<std::string> out;
    const CVarList* list = pArgs ? pArgs->GetList() : nullptr;
    for (int i = 0; list && i < list->nItems(); ++i)
    {
        CVar* item = nullptr;
        if (!list->GetItemI(i, &item))
            continue;
        std::string value;
        switch (item->GetTypeID())
        {
        case VarID_string: item->GetValue(&value); break;
        case VarID_int: { int32_t v = 0; item->GetValue(&v); value = std::to_string(v); break; }
        case VarID_uint: { uint32_t v = 0; item->GetValue(&v); value = std::to_string(v); break; }
        case VarID_bool: { bool v = false; item->GetValue(&v); value = v ? "true" : "false"; break; }
        default: value = "?"; break;
        }
        // The type appears as its numeric id; types not handled above show "?" as their value.
        out.push_back(item->GetName() + ":" + std::to_string(item->GetTypeID()) + "=" + value);
    }
    return out;
}
} // namespace m4tr::test
