#pragma once
// Built-ins of a test unit "Test" for the call-list engine tests. They
// record what they receive, so tests can see argument evaluation and type
// adaptation. Registered once per process.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class CVarList;
class COrvelBlock;
class CVar;

namespace m4tr::test
{
struct OrvelRecord
{
    std::mutex Mutex;
    // "name:typeid=value" of each argument the last Test.Record call got.
    std::vector<std::string> Args;
    const CVarList* LastList = nullptr;
    std::vector<std::string> Calls; // names of the test built-ins called, in order
    std::atomic<bool> BlockFlag{false};

    void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Args.clear();
        Calls.clear();
        LastList = nullptr;
    }
    std::vector<std::string> GetCalls()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Calls;
    }
    std::vector<std::string> GetArgs()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Args;
    }
};
OrvelRecord& Orvel();

// "name:typeid=value" for an item (variants show the held item in braces).
std::string DescribeVar(const CVar& var);

// Registers: Test.Record (void; A:int, B:string), Test.Int (int; V:int) ->
// V+1, Test.Str (string) -> "text", Test.Any (variant) -> the string
// "hello", Test.Liar (declared int, returns a string), Test.Fail (void,
// fails), Test.Count (void), Test.TakeVariant (void; V:variant),
// Test.Wait (void; waits while Orvel().BlockFlag is set).
void RegisterOrvelTestFuncs();
} // namespace m4tr::test
