/*
 * Built-in functions for the call-list engine tests, which log their calls and arguments in one
 * shared record. RegisterOrvelTestFuncs declares each to the script engine with a return type and
 * argument prototype, and must run before a block calls them. When called, a built-in first logs
 * its name, then stores its arguments, sets a result, fails or waits. The record's mutex guards
 * the call and argument logs, since a test may read them from another thread.
 */
#include "OrvelTestFuncs.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "project/calllist/COrvelEngine.h"
#include "vars/CVarList.h"
#include "vars/VarFactory.h"

namespace m4tr::test
{
OrvelRecord& Orvel()
{
    static OrvelRecord s_Record;
    return s_Record;
}

// A variant is described by recursion: an int 5 held in V reads V, the variant's type id, then the
// held item's own text in braces. Data that cannot be formatted shows as a question mark, and an
// empty variant as nothing after the equals sign.
std::string DescribeVar(const CVar& var)
{
    std::string value;
    if (var.IsType(VarID_variant))
    {
        void* pData = nullptr;
        if (var.GetData(&pData) && pData)
            value = "{" + DescribeVar(*static_cast<CVar*>(pData)) + "}";
    }
    else if (!VARFAC_FormatDataStr(&var, value, false))
        value = "?";
    return var.GetName() + ":" + std::to_string(var.GetTypeID()) + "=" + value;
}

namespace
{
// The lock ends with this function, so RecordArgs can take the same non-recursive mutex
// afterwards.
void Called(const char* name)
{
    std::lock_guard<std::mutex> lock(Orvel().Mutex);
    Orvel().Calls.push_back(name);
}

// Replaces the previous call's arguments instead of adding to them; a null list leaves Args empty.
bool RecordArgs(CVarList* pArgs)
{
    std::lock_guard<std::mutex> lock(Orvel().Mutex);
    Orvel().Args.clear();
    Orvel().LastList = pArgs;
    for (int i = 0; pArgs && i < pArgs->nItems(); ++i)
    {
        CVar* pVar = nullptr;
        if (pArgs->GetItemI(i, &pVar) && pVar)
            Orvel().Args.push_back(DescribeVar(*pVar));
    }
    return true;
}

bool Record(CVar*, CVarList* pArgs, COrvelBlock*)
{
    Called("Record");
    return RecordArgs(pArgs);
}

bool Int(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    Called("Int");
    int32_t v = 0;
    // A missing or unreadable argument fails the call before the return value is touched;
    // otherwise 41 gives 42.
    if (!pArgs->GetItemValueI(0, VarID_int, &v))
        return false;
    ++v;
    return pRetVal->SetValue(&v);
}

bool Str(CVar* pRetVal, CVarList*, COrvelBlock*)
{
    Called("Str");
    const std::string text = "text";
    return pRetVal->SetValue(&text);
}

bool Any(CVar* pRetVal, CVarList*, COrvelBlock*)
{
    Called("Any");
    const std::string text = "hello";
    pRetVal->Clear();
    return pRetVal->Create(VarID_string, "Any") && pRetVal->SetValue(&text);
}

bool Liar(CVar* pRetVal, CVarList*, COrvelBlock*)
{
    // Registered as returning int, yet it recreates the return variable as a string and reports
    // success, so the engine meets a mismatched result.
    Called("Liar");
    const std::string text = "not an int";
    pRetVal->Clear();
    return pRetVal->Create(VarID_string) && pRetVal->SetValue(&text);
}

bool Fail(CVar*, CVarList*, COrvelBlock*)
{
    Called("Fail");
    return false;
}

bool Count(CVar*, CVarList*, COrvelBlock*)
{
    Called("Count");
    return true;
}

bool TakeVariant(CVar*, CVarList* pArgs, COrvelBlock*)
{
    Called("TakeVariant");
    return RecordArgs(pArgs);
}

bool Wait(CVar*, CVarList*, COrvelBlock*)
{
    Called("Wait");
    // Polls without holding the mutex, so other threads can still read the record. The call
    // returns only once a test clears BlockFlag.
    while (Orvel().BlockFlag.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

bool Make(COrvelEngine& e, const char* name, OrvelFuncPtr fn, VarID ret,
          std::initializer_list<std::pair<VarID, const char*>> args)
{
    CVarList proto;
    for (const auto& [id, argName] : args)
        if (!proto.Create(id, argName))
            return false;
    return e.CreateFunc(name, fn, ret, &proto);
}
} // namespace

void RegisterOrvelTestFuncs()
{
    // The static runs the registration once per process, and later calls just check the stored
    // result. Using &= instead of && means one failure does not stop the remaining registrations.
    static const bool s_Done = [] {
        COrvelEngine& e = GetScriptEngine();
        bool ok = Make(e, "Test.Record", Record, VarID_void, {{VarID_int, "A"}, {VarID_string, "B"}});
        ok &= Make(e, "Test.Int", Int, VarID_int, {{VarID_int, "V"}});
        ok &= Make(e, "Test.Str", Str, VarID_string, {});
        ok &= Make(e, "Test.Any", Any, VarID_variant, {});
        ok &= Make(e, "Test.Liar", Liar, VarID_int, {});
        ok &= Make(e, "Test.Fail", Fail, VarID_void, {});
        ok &= Make(e, "Test.Count", Count, VarID_void, {});
        ok &= Make(e, "Test.TakeVariant", TakeVariant, VarID_void, {{VarID_variant, "V"}});
        ok &= Make(e, "Test.Wait", Wait, VarID_void, {});
        return ok;
    }();
    ASSERT_TRUE(s_Done);
}
} // namespace m4tr::test
