// The registered function: creation, the call convention, the return-type
// check, exceptions and threaded calls.
#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>

#include "HostTestSupport.h"
#include "platform/MessageBox.h"

using namespace host_test;

namespace
{
// Shared by all tests in the process, so a test that checks it sets it to 0 first.
std::atomic<int> g_Calls{0};

// Fails unless it is given a bool, so a successful call proves that the return variable had the
// declared type before the function ran.
bool SetTrue(CVar* pRval, CVar*)
{
    ++g_Calls;
    const bool value = true;
    return pRval->IsType(VarID_bool) && pRval->SetValue(&value);
}

bool ReturnFalse(CVar*, CVar*)
{
    return false;
}

bool Throws(CVar*, CVar*)
{
    throw std::runtime_error("test");
}

// Touches neither argument, so it can be called with null for both and with a return variable of
// any type.
bool Nothing(CVar*, CVar*)
{
    ++g_Calls;
    return true;
}

// Both calls are inside the function at once; each writes its own value and
// reads it back after the other one has written.
std::latch* g_pBothInside = nullptr;
bool WriteWaitRead(CVar* pRval, CVar* pArgs)
{
    int mine = 0;
    // Both calls must get past this check, because the latch opens only after two arrivals.
    if (!pArgs || !pArgs->GetList()->GetItemValueI(0, VarID_int, &mine) || !pRval->SetValue(&mine))
        return false;
    g_pBothInside->arrive_and_wait();
    // If both calls shared one return variable, the later write would win and the other call would
    // read, say, 101 where it wrote 100.
    int seen = -1;
    return pRval->GetValue(&seen) && seen == mine;
}

// Fills args with one item per name and type. Values keep their defaults until the test sets them.
void MakeArgs(CVar& args, std::initializer_list<std::pair<const char*, VarID>> items)
{
    EXPECT_TRUE(args.Create(VarID_varlist, "args"));
    for (const auto& [name, id] : items)
        EXPECT_TRUE(args.GetList()->Create(id, name));
}
} // namespace

TEST(CQelFunc, BoolFunctionCalledWithStringRvalWarnsAndRecreatesItAsBool)
{
    HostEnv env;
    CQelFunc func;
    ASSERT_TRUE(func.Create(&SetTrue, "Check", VarID_bool, nullptr));
    func.SetOwner("M4TR-CORE");
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_string, "result"));
    g_Calls = 0;

    // The mismatch is only a warning: the variable is replaced and the call goes ahead.
    EXPECT_TRUE(func.CallFunction(nullptr, &rval));

    // The numbers are the type ids of VarID_bool and VarID_string.
    EXPECT_TRUE(env.HasError("CQelFunc::CallFunction warning:\r\n - Incorrect data type passed to function 'Check' in "
                             "the plugin 'M4TR-CORE' (3 expected, 11 given)"));
    EXPECT_EQ(rval.GetTypeID(), VarID_bool);
    // Recreating the variable also drops the caller's name "result", which shows that it was
    // rebuilt and not just converted.
    EXPECT_EQ(rval.GetName(), "rval");
    EXPECT_EQ(g_Calls.load(), 1);
}

TEST(CQelFunc, FunctionWithoutResultAcceptsAnyReturnVariable)
{
    HostEnv env;
    // Both ids mean that no result is declared, so there is no type to compare and the caller's
    // string must keep its type and name.
    for (VarID declared : {VarID_none, VarID_void})
    {
        CQelFunc func;
        ASSERT_TRUE(func.Create(&Nothing, "NoResult", declared, nullptr));
        CVar rval;
        ASSERT_TRUE(rval.Create(VarID_string, "mine"));
        EXPECT_TRUE(func.CallFunction(nullptr, &rval));
        EXPECT_EQ(rval.GetTypeID(), VarID_string);
        EXPECT_EQ(rval.GetName(), "mine");
    }
    EXPECT_EQ(env.ErrorCount(), 0u);
}

TEST(CQelFunc, PrototypeKeepsTypesAndNamesWithFreshValues)
{
    HostEnv env;
    CVar proto;
    MakeArgs(proto, {{"Width", VarID_int}, {"Title", VarID_string}});
    // A value other than the default, so that a prototype copying values as well as types would be
    // caught.
    const int width = 77;
    ASSERT_TRUE(proto.GetList()->SetItemValueI(0, VarID_int, &width));
    CQelFunc func;
    ASSERT_TRUE(func.Create(&Nothing, "Proto", VarID_void, proto.GetList()));

    const CVarList& p = func.GetPrototype();
    ASSERT_EQ(p.nItems(), 2);
    // Starts at -1, so the 0 checked below must really have been read from the prototype.
    int value = -1;
    EXPECT_TRUE(p.GetItemValueI(0, VarID_int, &value));
    EXPECT_EQ(value, 0);
    std::string name;
    EXPECT_TRUE(p.GetItemNameI(1, name));
    EXPECT_EQ(name, "Title");
    EXPECT_EQ(p.GetItemTypeI(1), VarID_string);
}

TEST(CQelFunc, NullFunctionIsRefusedAndUnloadedRecordRefusesCalls)
{
    HostEnv env;
    CQelFunc func;
    EXPECT_FALSE(func.Create(nullptr, "Nothing", VarID_void, nullptr));
    EXPECT_TRUE(env.HasError("CQelFunc::Create error:\r\n - Invalid function pointer for 'Nothing'"));

    // The refused record is used again here, so a failed Create must not spoil a later one.
    ASSERT_TRUE(func.Create(&Nothing, "Later", VarID_void, nullptr));
    func.SetOwner("Gone");
    func.Unload();
    g_Calls = 0;
    EXPECT_FALSE(func.CallFunction(nullptr, nullptr));
    // The count shows that the function was never entered, which the false result alone would not
    // prove.
    EXPECT_EQ(g_Calls.load(), 0);
    EXPECT_TRUE(env.HasError(
        "CQelFunc::CallFunction error:\r\n - The function 'Later' in the plugin 'Gone' has not been loaded correctly."));
}

TEST(CQelFunc, FalseResultIsLoggedNotReported)
{
    HostEnv env;
    CQelFunc func;
    ASSERT_TRUE(func.Create(&ReturnFalse, "Fails", VarID_void, nullptr));
    func.SetOwner("M4TR-CORE");
    EXPECT_FALSE(func.CallFunction(nullptr, nullptr));
    // A function that returns false is an ordinary outcome: it leaves a line in the log but raises
    // no error report.
    EXPECT_EQ(env.ErrorCount(), 0u);
    EXPECT_NE(env.LogText().find("CQelFunc::CallFunction error:\r\n - The function 'Fails' in the plugin "
                                 "'M4TR-CORE' returned an error."),
              std::string::npos);
}

TEST(CQelFunc, ExceptionAnsweredYesReturnsFalseAndNoPassesItOn)
{
    HostEnv env;
    CQelFunc func;
    ASSERT_TRUE(func.Create(&Throws, "Boom", VarID_void, nullptr));
    func.SetOwner("M4TR-CORE");

    // The answer is queued first because the box is opened, and answered, inside CallFunction.
    env.Log.Boxes.QueueAnswer(platform::IDYES);
    EXPECT_FALSE(func.CallFunction(nullptr, nullptr));
    ASSERT_EQ(env.Log.Boxes.Count(), 1u);
    const auto box = env.Log.Boxes.Boxes()[0];
    EXPECT_EQ(box.Text, "The function 'Boom' in the plugin 'M4TR-CORE' has failed with an exception. You may be able "
                        "to continue with your session, but some data may have been corrupted.\r\n\r\nWould you like "
                        "to continue? (Yes = continue, No = exit)");
    EXPECT_EQ(box.Style, platform::MB_ICONERROR | platform::MB_YESNO);
    EXPECT_NE(env.LogText().find("*         Exception ignored by user         *"), std::string::npos);

    env.Log.Boxes.QueueAnswer(platform::IDNO);
    // After "No" the exception reaches the caller with its original type.
    EXPECT_THROW(func.CallFunction(nullptr, nullptr), std::runtime_error);
}

TEST(CQelFunc, CallsWithoutReturnVariableEachGetTheirOwn)
{
    HostEnv env;
    CQelFunc func;
    ASSERT_TRUE(func.Create(&WriteWaitRead, "Concurrent", VarID_int, nullptr));
    std::latch bothInside(2);
    // Must be set before the threads start, since the function under test reads it without a
    // check.
    g_pBothInside = &bothInside;
    bool results[2] = {false, false};
    // Each thread builds its own arguments and writes its own element of results, so the return
    // variable is the only thing the two calls could mix up.
    auto call = [&](int i) {
        CVar args;
        MakeArgs(args, {{"Value", VarID_int}});
        // Gives 100 and 101, so a value from the wrong call can be recognised.
        const int value = 100 + i;
        args.GetList()->SetItemValueI(0, VarID_int, &value);
        results[i] = func.CallFunction(&args, nullptr);
    };
    std::thread first(call, 0);
    std::thread second(call, 1);
    // Both threads use the record and the latch on this stack frame, so they must end before it
    // goes away.
    first.join();
    second.join();
    g_pBothInside = nullptr;
    EXPECT_TRUE(results[0]);
    EXPECT_TRUE(results[1]);
    // The latest result is published as the function's own return variable.
    int published = 0;
    EXPECT_TRUE(func.GetOwnReturnVar()->GetValue(&published));
    // Either call may finish last, so both values are right.
    EXPECT_TRUE(published == 100 || published == 101);
}

std::latch* g_pCalled = nullptr;
bool CountDown(CVar*, CVar*)
{
    g_pCalled->count_down();
    return true;
}

TEST(CQelFunc, ThreadedCallRunsOnAnotherThread)
{
    HostEnv env;
    // The detached thread may still be finishing the call after the
    // count-down, so the record must outlive the test and even the process's
    // static destructors: it is never deleted.
    static CQelFunc* const pFunc = new CQelFunc;
    ASSERT_TRUE(pFunc->Create(&CountDown, "Background", VarID_void, nullptr));
    std::latch called(1);
    // Set before the call is started, because the other thread may reach CountDown at once.
    g_pCalled = &called;
    ASSERT_TRUE(pFunc->CallFunctionThreaded(nullptr, nullptr, false, -1));
    // Blocks until CountDown has run; a call that never starts would hang the test here.
    called.wait();
}

TEST(CQelFunc, ThreadProcDeletesTheArgumentListFromItsParentList)
{
    HostEnv env;
    CQelFunc func;
    ASSERT_TRUE(func.Create(&Nothing, "Background", VarID_void, nullptr));
    CVar holder;
    ASSERT_TRUE(holder.Create(VarID_varlist, "holder"));
    CVar* pArgs = nullptr;
    // The argument list is owned by holder, and pArgs only points into it. The test must not use
    // pArgs after the call below.
    ASSERT_TRUE(holder.GetList()->Create(VarID_varlist, "args", &pArgs));
    g_Calls = 0;

    // The thread procedure is called directly, so its exit code and its effects can be checked
    // without waiting for a thread. The true in the record asks for the arguments to be deleted.
    EXPECT_EQ(QelfuncThreadProc(new QelfuncThreadRecord{&func, pArgs, nullptr, true}), 0);

    // The item must be gone from the parent list too; destroying the variable alone would leave a
    // dangling entry there.
    EXPECT_EQ(holder.GetList()->nItems(), 0);
    EXPECT_EQ(g_Calls.load(), 1);
}

TEST(CQelFunc, ThreadProcWithoutRecordOrFunctionExitsWithMinusOne)
{
    EXPECT_EQ(QelfuncThreadProc(nullptr), -1);
    // The record exists but names no function, which must end the same way as having no record.
    EXPECT_EQ(QelfuncThreadProc(new QelfuncThreadRecord{}), -1);
}
