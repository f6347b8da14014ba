#pragma once
// A call-list program "B" with its block "main" in the script engine, for
// tests that add calls to the block and run it; Base is the test's project
// fixture.
#include <gtest/gtest.h>

#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelEngine.h"
#include "project/calllist/COrvelFunc.h"
#include "project/calllist/COrvelProgram.h"
#include "vars/VarTypes.h"

namespace m4tr::test
{
template <class Base>
class OrvelBlockFixture : public Base
{
  protected:
    void SetUp() override
    {
        Base::SetUp();
        ASSERT_TRUE(GetScriptEngine().CreateProgram("B", &Program));
        ASSERT_TRUE(Program->CreateBlock("main", &Main));
    }
    // A call added to the block (the main block unless another is given).
    COrvelFunc* Call(const char* name, COrvelBlock* pBlock = nullptr)
    {
        COrvelFunc* pFunc = nullptr;
        EXPECT_TRUE((pBlock ? pBlock : Main)->AddFuncCall(name, &pFunc));
        return pFunc;
    }
    template <typename T>
    void SetArg(COrvelFunc* pCall, const char* name, VarID id, const T& value)
    {
        ASSERT_TRUE(pCall->Args().SetItemValueA(name, id, &value));
    }
    bool Run() { return GetScriptEngine().ExecuteBlock(Main, nullptr); }

    COrvelProgram* Program = nullptr;
    COrvelBlock* Main = nullptr;
};
} // namespace m4tr::test
