/*
 * Checks that FN_CallForBool gives true only when the called function succeeds and its result is a
 * bool, using functions added to a fake registry.
 */
#include <gtest/gtest.h>

#include <string>

#include "FakeFunctionRegistry.h"
#include "host/FunctionCalls.h"
#include "support/LogEnv.h"

using m4tr::test::FakeFunctionRegistry;

TEST(FunctionResults, ABoolResultIsReadOnlyFromASuccessfulCallThatGivesABool)
{
    m4tr::test::LogEnv log;
    FakeFunctionRegistry reg;
    const bool yes = true;
    const int32_t number = 1;
    auto& gives = reg.Add("T.Yes", [&](CVar*, CVar* rval) { return rval->SetValue(&yes); });
    auto& fails = reg.Add("T.Fails", [&](CVar*, CVar* rval) { return rval->SetValue(&yes) && false; });
    auto& other = reg.Add("T.Int", [&](CVar*, CVar* rval) {
        return rval->Create(VarID_int, "rval") && rval->SetValue(&number);
    });
    bool value = false;
    EXPECT_TRUE(FN_CallForBool(gives, value));
    EXPECT_TRUE(value);
    // value still holds true from the call above, so the false checked next shows that a failed
    // call overwrites it.
    EXPECT_FALSE(FN_CallForBool(fails, value));
    EXPECT_FALSE(value);
    EXPECT_FALSE(FN_CallForBool(other, value));
    EXPECT_FALSE(value);
}
