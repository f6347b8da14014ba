// The script plug-in's built-in commands, run as scripts through the real
// runner: each table gives a script and the result it leaves or the report
// it fails with.
#include <barrier>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "HostFnTestSupport.h"
#include "PluginTestEnv.h"
#include "ProjectTestEnv.h"
#include "host/CQelFunc.h"
#include "host/HostFunctionTable.h"
#include "app/CallByName.h"
#include "project/calllist/HostFn_Common.h"
#include "vars/SettingsTree.h"

namespace fs = std::filesystem;

namespace
{
// A result as "<type> <value>", so that a table shows type and value at once.
std::string QbShow(CVar& var)
{
    // The argument serves only to pick the C++ type that GetValue fills. Small integers are
    // promoted by to_string, so an int8_t of -56 prints as digits and not as a character.
    const auto number = [&](auto zero)
    {
        decltype(zero) value{};
        return var.GetValue(&value) ? std::to_string(value) : std::string("?");
    };
    const auto real = [&](auto zero)
    {
        decltype(zero) value{};
        if (!var.GetValue(&value))
            return std::string("?");
        // NaN is spelled out here because printf may write it as "nan" or "-nan" depending on its
        // sign bit, which would make the tables depend on the platform.
        if (std::isnan(value))
            return std::string("nan");
        char text[64];
        // Seventeen significant digits tell any two different doubles apart, which is why 2.9
        // appears in the tables as 2.8999999999999999.
        std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value));
        return std::string(text);
    };
    switch (var.GetTypeID())
    {
    case VarID_void:
        return "void";
    case VarID_bool:
    {
        bool value = false;
        return var.GetValue(&value) && value ? "bool true" : "bool false";
    }
    case VarID_char:
        return "char " + number(int8_t{});
    case VarID_byte:
        return "byte " + number(uint8_t{});
    case VarID_short:
        return "short " + number(int16_t{});
    case VarID_int:
        return "int " + number(int32_t{});
    case VarID_uint:
        return "uint " + number(uint32_t{});
    case VarID_int64:
        return "int64 " + number(int64_t{});
    case VarID_float:
        return "float " + real(float{});
    case VarID_double:
        return "double " + real(double{});
    case VarID_string:
    {
        std::string value;
        return var.GetValue(&value) ? "string " + value : "string ?";
    }
    // Only null or not null is shown, since an address differs from run to run and could not stand
    // in a table.
    case VarID_hvar:
    {
        CVar* pTarget = nullptr;
        return var.GetValue(&pTarget) && pTarget ? "hvar set" : "hvar null";
    }
    default:
        return "type " + std::to_string(var.GetTypeID());
    }
}

// Builds an expected result with the same format QbShow uses, for values awkward to write by hand.
// It keeps the sign of zero: -0.0 gives "double -0", which differs from "double 0".
std::string QbReal(const char* type, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s %.17g", type, value);
    return text;
}

// A script and what it must give: its result, or (Error set) a failed run
// with that report among the errors.
struct QbCase
{
    std::string Script;
    std::string Result;
    // Being empty by default, it lets a row for a successful script leave it out. When it is set,
    // Check does not look at Result.
    std::string Error = {};
};

class QelBuiltinsTest : public m4tr::test::ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // Skipping in SetUp keeps the test body from running, but TearDown still runs, so Unload
        // has to cope with nothing having been loaded.
        if (const std::string missing = m4tr::test::LoadedPlugins::Missing({"QelScript"}); !missing.empty())
            GTEST_SKIP() << "the plug-in QelScript is not built: " << missing;
        m4tr::test::EnsureHostFnTypes();
        // SetUp runs for each test, so one known function is looked up first and registration
        // happens only if it is absent.
        if (!HOSTFN_GetProvided("application.GetPath"))
        {
            ASSERT_TRUE(PROJECT_RegisterHostFunctions());
        }
        Resources = MakeResources();
        ASSERT_TRUE(Plugins.Load(Env.Env.Root(), {"QelScript"}));
        // From here on, functions called by name are looked up in the plug-in manager, so this has
        // to follow the load.
        SetFunctionRegistry(Plugins.Manager());
    }
    void TearDown() override
    {
        // The plug-in goes first, while the environment set up by the base class is still there.
        Plugins.Unload(&Registry);
        ProjectTest::TearDown();
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed
    // lookup is recorded and gives nullptr, so callers have to test the pointer before calling
    // through it.
    CQelFunc* Func(const std::string& name)
    {
        CQelFunc* pFunc = nullptr;
        EXPECT_TRUE(Plugins.Manager()->GetQelFunc(name.c_str(), &pFunc)) << name;
        return pFunc;
    }

    // Runs a script through "QelScript.RunScript3"; whether it ran, its
    // result into rval (flags 1: script is a file name).
    bool Run(const std::string& script, CVar& rval, uint32_t flags = 0)
    {
        m4tr::test::ArgList args;
        args.Str(script, "ScriptStr")
            .Handle(&rval, "hRval")
            .Handle(nullptr, "hExternVars")
            .Uint(flags, "Flags")
            .Handle(nullptr, "hOptions");
        // There are two separate outcomes. CallFunction tells whether the runner could be called,
        // which is expected even for a broken script; this variable receives whether the script
        // itself succeeded.
        CVar ran;
        EXPECT_TRUE(ran.Create(VarID_bool, "rval"));
        CQelFunc* pFunc = Func("QelScript.RunScript3");
        EXPECT_TRUE(pFunc && pFunc->CallFunction(args.Get(), &ran));
        bool result = false;
        EXPECT_TRUE(ran.GetValue(&result));
        return result;
    }

    void Check(const std::vector<QbCase>& cases)
    {
        for (const QbCase& c : cases)
        {
            // Reports pile up over the whole test, so their number is noted before each script.
            // Otherwise a report from an earlier row could satisfy a later one.
            const size_t before = Errors().size();
            CVar rval;
            // The bool type is only a starting point: the script's result replaces it, which is
            // why the tables name a type with each value.
            ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
            const bool ran = Run(c.Script, rval);
            const std::vector<std::string> all = Errors();
            // Capping the start at the current size gives an empty range, not an invalid one,
            // should the list have become shorter during the run.
            const std::vector<std::string> errors(
                all.begin() + static_cast<long>(std::min(before, all.size())), all.end());
            if (c.Error.empty())
            {
                EXPECT_TRUE(ran) << c.Script << (errors.empty() ? "" : "\n" + errors[0]);
                EXPECT_EQ(QbShow(rval), c.Result) << c.Script;
                continue;
            }
            EXPECT_FALSE(ran) << c.Script;
            // The whole text has to match, but it may be any of the new reports, since one failure
            // can leave several.
            EXPECT_NE(std::find(errors.begin(), errors.end(), c.Error), errors.end())
                << c.Script << "\nfirst report: " << (errors.empty() ? "(none)" : errors[0]);
        }
    }

    std::string Resources;
    m4tr::test::LoadedPlugins Plugins;
};

TEST_F(QelBuiltinsTest, EveryBuiltinIsRegisteredWithItsPrototype)
{
    for (const char* name : {"new", "delete", "isdef", "GetLineNo", "GetWorkingDir", "SetWorkingDir",
                             "GetScriptFilename", "assert", "return", "RunScriptFile"})
    {
        CQelFunc* pFunc = Func(std::string("QelScript.intrinsic.") + name);
        ASSERT_NE(pFunc, nullptr) << name;
        // Has to be fatal, because the next line reads item 0 of the prototype.
        ASSERT_GT(pFunc->GetArgPrototype()->nItems(), 0) << name;
        // The leading pointer is not something a script writes. The script's own arguments are
        // counted after it: the report for "delete s" calls s argument 0.
        EXPECT_EQ(pFunc->GetArgPrototype()->GetItemTypeI(0), VarID_voidptr) << name;
    }
    for (const char* name :
         {"cast",     "set",      "not",      "and",       "or",       "xor",    "iseq",    "isneq",
          "isgt",     "islt",     "stresc",   "strcat",    "strlen",   "strcmp", "strfind", "strreplace",
          "strupper", "strlower", "strsub",   "strleft",   "strright", "incr",   "decr",    "add",
          "sub",      "mul",      "div",      "mod",       "max",      "min",    "and_bit", "or_bit",
          "sin",      "cos",      "tan",      "asin",      "acos",     "atan",   "pow",     "sqrt",
          "log",      "log10",    "DegToRad", "RadToDeg",  "srand",    "rand",   "frand",   "absrand",
          "ref",      "deref",    "GetMap",   "GetFormat", "GetVar"})
        EXPECT_NE(Func(std::string("QelScript.stdlib.") + name), nullptr) << name;
    // The second argument has the type mapid, so scripts pass a variable of that type, as
    // "GetFormat \"no such map\" m \"hff\"" does.
    EXPECT_EQ(Func("QelScript.stdlib.GetFormat")->GetArgPrototype()->GetItemTypeI(1), VarID_mapid);
}

// Arg2 is converted to arg1's type before the operation, so "add i 2.9" on an int 5 adds 2 and
// gives 7, and "min a -1" on a uint compares 3 with 4294967295. A fresh variable counts as zero,
// as in "sub a b" giving 4294967295. Integer division truncates towards zero: -7 / 2 is -3 with
// remainder -1.
TEST_F(QelBuiltinsTest, ArithmeticTakesArg1sTypeAndWraps)
{
    // Results wrap to the width of the type: 200 + 100 = 300, less 256 is 44 in a byte; 100 + 100
    // = 200 is -56 in a char; 300 * 300 = 90000, less 65536 is 24464 in a short. Dividing the
    // lowest int by -1 needs its own handling, since that overflow is undefined in C++. The
    // commands incr and decr return an int64 while the variable keeps its type, so a byte 255
    // gives "int64 0" first and "byte 0" when read back.
    Check({
        {"byte a b\nset a 200\nset b 100\nadd a b", "byte 44"},
        {"char a\nset a 100\nadd a a", "char -56"},
        {"uint a b\nset b 1\nsub a b", "uint 4294967295"},
        {"short a\nset a 300\nmul a a", "short 24464"},
        {"int i\nset i 5\nadd i 2.9", "int 7"},
        {"double d\nset d 2.5\nint i\nset i 5\nadd d i", "double 7.5"},
        {"int a\nset a -7\ndiv a 2", "int -3"},
        {"int a\nset a -7\nmod a 2", "int -1"},
        {"uint a\nset a 7\ndiv a 2", "uint 3"},
        {"int a\nset a -2147483648\ndiv a -1", "int -2147483648"},
        {"int a\nset a -2147483648\nmod a -1", "int 0"},
        {"float f\nset f 0.5\nmul f 3", "float 1.5"},
        {"int a\nset a -3\nmax a 2", "int 2"},
        {"uint a\nset a 3\nmin a -1", "uint 3"},
        // With a NaN on either side, max and min give arg2.
        {"float f\nset f <sqrt -1>\nmax f 1.0", "float 1"},
        {"max 1.0f <cast float <sqrt -1>>", "float nan"},
        {"min 2.0 -0.0", QbReal("double", -0.0)},
        {"byte b\nset b 255\nincr b", "int64 0"},
        {"byte b\nset b 255\nincr b\nadd b 0", "byte 0"},
        {"uint u\ndecr u", "int64 4294967295"},
        {"int i\ndecr i", "int64 -1"},
        {"and_bit 12 10", "uint 8"},
        {"or_bit 12 10", "uint 14"},
        {"double a\nset a 1\ndiv a 0.0", "", "Cannot divide by zero"},
        {"double a\nset a 1\ndiv a -0.0", "", "Cannot divide by zero"},
        {"int a\nset a 1\nmod a 0", "", "Cannot take modulus of 0"},
        {"float f\nmod f f", "", "Type 'float' is not supported by mod"},
        {"string s\nadd s 1", "", "Type 'string' is not supported by add"},
        {"add true true", "", "Type 'bool' is not supported by add"},
        {"float f\nincr f", "", "Type 'float' is not supported by incr"},
        {"int i\nvector3i v\nsub i v", "", "QelScript::sub error:\r\n - Cannot cast arg2 to type 'int'"},
    });
    // A NaN divisor is divided by.
    Check({{"double a\nset a 1\ndiv a <sqrt -1>", "double nan"}});
}

// The order of the arguments matters. "iseq f 0.1" rounds 0.1 to float and matches, whereas "iseq
// 0.1 f" widens the float to about 0.10000000149 and does not. Likewise 5 and "5" are equal both
// ways round, once compared as numbers and once as text.
TEST_F(QelBuiltinsTest, ComparisonsConvertArg2ToArg1sType)
{
    // The bit pattern of 200 in a byte is -56 in a char, so the two isgt rows against 100 show
    // that signedness is respected. Handles are compared by what they point to, not by the value
    // there: x and y are both 0, yet their handles differ. Vectors can be tested for equality but
    // have no order.
    Check({
        {"int i\nset i 5\niseq i \"5\"", "bool true"},
        {"iseq \"5\" 5", "bool true"},
        {"iseq \"abc\" \"ABC\"", "bool false"},
        {"float f\nset f 0.1\niseq f 0.1", "bool true"},
        {"float f\nset f 0.1\niseq 0.1 f", "bool false"},
        {"float f\nset f <sqrt -1>\niseq f f", "bool false"},
        {"float f\nset f <sqrt -1>\nisneq f f", "bool true"},
        {"iseq 0.0 -0.0", "bool true"},
        {"byte a b\nset a 200\nset b 100\nisgt a b", "bool true"},
        {"char a b\nset a -56\nset b 100\nisgt a b", "bool false"},
        {"islt 1.0 2.0", "bool true"},
        {"vector3i a b\niseq a b", "bool true"},
        {"int x y\nhvar a b\nset a <ref x>\nset b <ref y>\niseq a b", "bool false"},
        {"not false", "bool true"},
        {"and false true", "bool false"},
        {"or false true", "bool true"},
        {"xor true true", "bool false"},
        {"isgt \"b\" \"a\"", "", "Type 'string' is not supported by isgt"},
        {"vector3i a b\nislt a b", "", "Type 'vector3i' is not supported by islt"},
        {"int i\nvector3i v\niseq i v", "", "QelScript::iseq error:\r\n - Cannot cast arg2 to type 'int'"},
    });
}

// isneq of a type iseq refuses fails with iseq's report and leaves true.
TEST_F(QelBuiltinsTest, IsneqOfAnUnsupportedTypeFailsLeavingTrue)
{
    // The arguments are built by hand so that both hold a type iseq does not support.
    m4tr::test::ArgList args;
    for (const char* name : {"arg1", "arg2"})
    {
        CVar* pVariant = nullptr;
        ASSERT_TRUE(args.List().Create(VarID_variant, name, &pVariant));
        // The data of a variant is itself a CVar, and it is this inner variable that becomes a
        // list.
        ASSERT_TRUE(static_cast<CVar*>(pVariant->GetDataPtr())->ReInit(VarID_varlist));
    }
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    EXPECT_FALSE(Func("QelScript.stdlib.isneq")->CallFunction(args.Get(), &rval));
    // The true here is the negation of iseq's false, so a caller has to look at the return value,
    // not at the result, to notice the failure.
    EXPECT_EQ(QbShow(rval), "bool true");
    EXPECT_TRUE(ErrorContains("is not supported by iseq"));
}

// A variable keeps its declared type when set: 2.9 becomes 2 in an int and 5 becomes text in a
// string. The cast command converts only its result, so d still holds 2.9 afterwards. Looking up
// an unknown map, format or variable gives a null handle and does not fail the script, and GetVar
// does not see a script's own variables.
TEST_F(QelBuiltinsTest, VariablesMathsAndRandomNumbers)
{
    // The angle functions use 3.14159265 for pi, not the full double, so the expected value is cut
    // short as well. The large seeds are chosen for the ends of the range: 2708534849 * 214013 +
    // 2531011 is 0 modulo 2^32, so the draw is 0, giving -1 from frand and 0 from absrand. Seed
    // 4028364353 leads to 0x7FFF0000, so the draw is 32767 and both give 1.
    Check({
        {"double d\nset d 2.9\ncast int d", "int 2"},
        {"double d\nset d 2.9\ncast int d\nadd d 0", "double 2.8999999999999999"},
        {"int i\nset i 2.9", "int 2"},
        {"string s\nset s 5", "string 5"},
        {"int a b\nset b 7\nset a b", "int 7"},
        {"int x\nset x 9\nhvar h\nset h <ref x>\nderef h", "int 9"},
        {"GetMap \"no such map\"", "hvar null"},
        {"GetVar \"\"", "hvar null"},
        {"mapid m\nGetFormat \"no such map\" m \"hff\"", "hvar null"},
        {"int OnlyInScript\nGetVar \"OnlyInScript\"", "hvar null"},
        {"DegToRad 180", QbReal("double", 3.14159265)},
        {"RadToDeg <DegToRad 180>", "double 180"},
        {"pow 2 10", "double 1024"},
        {"sqrt -1", "double nan"},
        {"log 0", "double -inf"},
        {"log10 1000", "double 3"},
        {"srand 2708534849\nfrand", "float -1"},
        {"srand 4028364353\nfrand", "float 1"},
        {"srand 2708534849\nabsrand", "float 0"},
        {"srand 4028364353\nabsrand", "float 1"},
        {"int i\ncast vector3f i", "", "QelScript::cast error:\r\n - cannot cast variable"},
        {"variant v\nint i\nset v i", "",
         "QelScript::set error:\r\n - value var is wrong type and auto-cast failed (variant/2 expected, "
         "int/7 found)"},
    });

    // A shared variable is found by name.
    CVar* pShared = nullptr;
    // GetVar adds the "Qelmite.mem.shared." part itself, so the script uses only the last part of
    // the name.
    ASSERT_TRUE(SettingsTree().CreateEx(VarID_int, "Qelmite.mem.shared.QbShared", &pShared));
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    ASSERT_TRUE(Run("GetVar \"QbShared\"", rval));
    CVar* pFound = nullptr;
    ASSERT_TRUE(rval.GetValue(&pFound));
    // Comparing addresses shows that the script gets a handle to the shared variable itself, not
    // to a copy.
    EXPECT_EQ(pFound, pShared);
}

// The generator's state belongs to the thread and lasts across runs.
TEST_F(QelBuiltinsTest, RandFollowsTheSeededSequenceOnItsThread)
{
    // Only the first script seeds; the other four continue from the state left behind. The first
    // draw from seed 1 is (214013 + 2531011) >> 16 = 2745024 >> 16 = 41.
    const char* scripts[] = {"srand 1\nrand", "rand", "rand", "rand", "rand"};
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int i = 0; i < 5; ++i)
    {
        CVar rval;
        ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
        ASSERT_TRUE(Run(scripts[i], rval));
        EXPECT_EQ(QbShow(rval), "int " + std::to_string(expected[i])) << i;
    }
}

TEST_F(QelBuiltinsTest, TwoThreadsSeedingAlikeDrawTheSameSequence)
{
    // The loop body runs before its test, so n counts from 1 to 100 and the script makes exactly
    // 100 draws, each written with a space before it.
    const std::string script =
        "srand 1\nstring s\nint n\ndo\n  set s <strcat s <strcat \" \" <rand>>>\n  incr n\n"
        "while <islt n 100>\nreturn s";
    std::string expected;
    uint32_t state = 1;
    for (int i = 0; i < 100; ++i)
    {
        // Works out the sequence independently of the plug-in. The unsigned arithmetic wraps
        // modulo 2^32, which the recurrence relies on, and each draw is bits 16 to 30 of the
        // state, hence 0 to 32767.
        state = state * 214013u + 2531011u;
        expected += " " + std::to_string((state >> 16) & 0x7FFF);
    }
    constexpr int kRounds = 10;
    // Holds both threads until each is ready, so that their runs overlap. With one shared state,
    // the draws or the reseeding of one thread would disturb the text of the other.
    std::barrier start(2);
    std::vector<std::string> seen[2];
    const auto worker = [&](int index)
    {
        start.arrive_and_wait();
        for (int round = 0; round < kRounds; ++round)
        {
            CVar rval;
            if (!rval.Create(VarID_bool, "rval") || !Run(script, rval))
            {
                // A failed run is stored as text, so every round leaves exactly one entry and the
                // comparison can wait until after the joins. Each thread writes only to its own
                // vector.
                seen[index].push_back("run failed");
                continue;
            }
            std::string text;
            seen[index].push_back(rval.GetValue(&text) ? text : "not a string");
        }
    };
    std::thread first(worker, 0);
    std::thread second(worker, 1);
    first.join();
    second.join();
    for (const std::vector<std::string>& texts : seen)
    {
        // Checked first because an empty vector would pass the loop below without comparing
        // anything.
        ASSERT_EQ(texts.size(), static_cast<size_t>(kRounds));
        for (const std::string& text : texts)
            EXPECT_EQ(text, expected);
    }
}

// Positions and lengths are in bytes, so a two-byte UTF-8 letter has length 2, and only ASCII
// letters change case. Bytes compare as unsigned: 0xC3 sorts after "a", where a signed comparison
// would put it before. An empty search text is found at position 3 of "abc", its very end, but not
// at 4, and a negative start finds nothing.
TEST_F(QelBuiltinsTest, StringsClampPositionsAndCountBytes)
{
    // Replacement goes from left to right and does not look again at what it inserted, so "aaa"
    // gives "ba", and replacing "a" with "aa" ends. In strsub a negative start counts as 0 and a
    // count of zero or less means the rest, whereas strleft and strright give nothing for a
    // negative count. The strlower literals are split because "BC" would otherwise be read as
    // further digits of the hex escape.
    Check({
        {"strcat \"ab\" \"cd\"", "string abcd"},
        {"strlen \"\"", "int 0"},
        {"strlen \"\xC3\xA9\"", "int 2"},
        {"strcmp \"ab\" \"abc\"", "int -1"},
        {"strcmp \"abc\" \"ab\"", "int 1"},
        {"strcmp \"a\" \"z\"", "int -1"},
        {"strcmp \"a\" \"a\"", "int 0"},
        {"strcmp \"\xC3\xA9\" \"a\"", "int 1"},
        {"strfind \"abc\" \"\" 3", "int 3"},
        {"strfind \"abc\" \"\" 4", "int -1"},
        {"strfind \"abc\" \"a\" -1", "int -1"},
        {"strfind \"abcabc\" \"bc\" 2", "int 4"},
        {"strfind \"abc\" \"a\" 1", "int -1"},
        {"strreplace \"aaa\" \"aa\" \"b\"", "string ba"},
        {"strreplace \"abc\" \"\" \"x\"", "string abc"},
        {"strreplace \"a-b-c\" \"-\" \"\"", "string abc"},
        {"strreplace \"ab\" \"a\" \"aa\"", "string aab"},
        {"strupper \"abc-1\xC3\xA9\"", "string ABC-1\xC3\xA9"},
        {"strlower \"\xC3\x80"
         "BC\"",
         "string \xC3\x80"
         "bc"},
        {"strsub \"abcdef\" -3 2", "string ab"},
        {"strsub \"abcdef\" 2 0", "string cdef"},
        {"strsub \"abcdef\" 6 1", "string "},
        {"strsub \"abcdef\" 2 2147483647", "string cdef"},
        {"strsub \"abcdef\" -2147483648 -2147483648", "string abcdef"},
        {"strleft \"abc\" -1", "string "},
        {"strleft \"abc\" 5", "string abc"},
        {"strright \"abc\" 2", "string bc"},
        {"strright \"abc\" -1", "string "},
        {"strright \"abc\" 5", "string abc"},
        {"stresc \"a\\\\\"", "string a\\"},
        {"stresc \"a\\\\tb\"", "string a\tb"},
        {"stresc \"\\\\x\"", "", "QelScript::stresc error:\r\n - call to EscapeString failed"},
    });
}

TEST_F(QelBuiltinsTest, IntrinsicsActOnTheRunningScript)
{
    // Storage made by new belongs to the run, and a handle reaches it through *h. That is why a
    // script may use such a variable or return its value, but may not return the handle as its
    // result.
    Check({
        {"hvar h\nset h <new int>\nset *h 5\nadd *h 1", "int 6"},
        {"hvar h\nset h <new string>\ndelete h\nGetLineNo", "int 3"},
        {"GetLineNo", "int 0"},
        {"int x\nif true\n  isdef \"x\"\nendif", "bool true"},
        {"isdef \"nowhere\"", "bool false"},
        {"SetWorkingDir \"\"\nGetWorkingDir", "string "},
        {"SetWorkingDir \"/some/where\"\nGetWorkingDir", "string /some/where"},
        {"assert true \"fine\"\nGetLineNo", "int 1"},
        {"string s\ndelete s", "",
         "QelScript error: Cannot automatically cast argument 0 from string to hvar.\r\n - Line 2: 'delete "
         "s'"},
        {"delete NULL", "", "QelScript error: invalid variable handle\r\n - Line 1: 'delete NULL'"},
        // Only what 'new' made may be deleted: not the script's own
        // variables, nor one already deleted.
        {"int x\nhvar h\nset h <ref x>\ndelete h", "",
         "QelScript error: cannot delete variable\r\n - Line 4: 'delete h'"},
        {"hvar h\nset h <new int>\ndelete h\ndelete h", "",
         "QelScript error: cannot delete variable\r\n - Line 4: 'delete h'"},
        // A handle kept after the delete names an empty variable.
        {"hvar h\nset h <new int>\ndelete h\nadd *h 1", "",
         "QelScript::add error:\r\n - cannot cast arg2 to type 'void'"},
        // What 'new' made ends with the run: its handle is not handed out.
        {"new int", "",
         "QelScript error: Cannot return a reference to a variable made by 'new': it ends with the run.\r\n "
         "- Line 1: "
         "'new int'"},
    });
    // Neither an assertion that holds nor any of the reported errors opens a message box.
    EXPECT_EQ(Env.Boxes.Count(), 0u);
}

// A failed assertion ends the script early without making it a failed run, so Run still gives
// true. The result is that of the last statement before it: "set a 4" is not reached and 3
// remains, or void if nothing ran before. The line in the box counts from 0, and an empty message
// leaves out the quoted part.
TEST_F(QelBuiltinsTest, AFailedAssertShowsItsLineAndEndsTheRun)
{
    struct Case
    {
        const char* Script;
        const char* Box;
        const char* Result;
    };
    const Case cases[] = {
        {"int a\nset a 3\nassert false \"msg\"\nset a 4", "\"msg\"\r\n\r\nAssertion failed on line 2",
         "int 3"},
        {"assert false \"\"", "Assertion failed on line 0", "void"},
    };
    for (const Case& c : cases)
    {
        // Needed for each case, since the count of one and the index 0 below refer to this run
        // alone.
        Env.Boxes.Clear();
        CVar rval;
        ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
        EXPECT_TRUE(Run(c.Script, rval)) << c.Script;
        EXPECT_EQ(QbShow(rval), c.Result) << c.Script;
        ASSERT_EQ(Env.Boxes.Count(), 1u) << c.Script;
        EXPECT_EQ(Env.Boxes.Boxes()[0].Text, c.Box);
        // The mask keeps only the icon bits of the style, so the choice of buttons is not checked.
        EXPECT_EQ(Env.Boxes.Boxes()[0].Style & 0xF0u, 0x10u); // the error icon
    }
}

TEST_F(QelBuiltinsTest, RunScriptFileSearchesWorkingFolderThenBesideTheCallerThenResources)
{
    // Three places each get a t.qs that returns the name of its place, so the result tells which
    // file was run.
    const fs::path work = Env.Env.Root() / "qbwork";
    const fs::path caller = Env.Env.Root() / "qbcaller";
    const fs::path scripts = fs::path(Resources) / "Scripts";
    fs::create_directories(work);
    fs::create_directories(caller);
    // Opening a stream creates no folders, so the work and caller folders are made above, while
    // the Scripts folder has to exist already from SetUp. Binary mode keeps the line ends as
    // written.
    const auto write = [](const fs::path& path, const std::string& text)
    { std::ofstream(path, std::ios::binary) << text; };
    write(work / "t.qs", "return \"work\"\r\n");
    write(caller / "t.qs", "return \"beside\"");
    write(scripts / "t.qs", "return \"resources\"");
    write(caller / "where.qs", "return <strcat <GetWorkingDir> <strcat \"|\" <GetScriptFilename>>>");
    write(caller / "bad.qs", "nothing.here");
    write(caller / "self.qs", "string r\nRunScriptFile \"self.qs\" r");
    // The script changes the working folder itself and then joins the nested result and the
    // success flag, so "work|true" means that the nested file ran and returned "work".
    write(caller / "main.qs", "SetWorkingDir \"" + work.string() +
                                  "\"\nstring r\nbool ran\nset ran <RunScriptFile Name r>\n"
                                  "return <strcat <strcat r \"|\"> ran>");

    // The caller's file names the nested one through an extern variable.
    const auto runMain = [&](const std::string& name, std::string& result)
    {
        CVar externs;
        EXPECT_TRUE(externs.Create(VarID_varlist, "externs"));
        EXPECT_TRUE(externs.GetList()->AddValue(VarID_string, "Name", &name));
        CVar options;
        EXPECT_TRUE(options.Create(VarID_varlist, "options"));
        // The main script is passed as text, so this option is what tells the runner which folder
        // counts as beside the caller.
        const std::string fileName = (caller / "main.qs").string();
        EXPECT_TRUE(options.GetList()->AddValue(VarID_string, "FileName", &fileName));
        std::ifstream in(caller / "main.qs", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_bool, "rval"));
        m4tr::test::ArgList args;
        args.Str(text, "ScriptStr")
            .Handle(&rval, "hRval")
            .Handle(&externs, "hExternVars")
            .Uint(0, "Flags")
            .Handle(&options, "hOptions");
        CVar answer;
        EXPECT_TRUE(answer.Create(VarID_bool, "rval"));
        EXPECT_TRUE(Func("QelScript.RunScript3")->CallFunction(args.Get(), &answer));
        bool ran = false;
        EXPECT_TRUE(answer.GetValue(&ran));
        // Drops the seven characters of "string " from a text result. Any other type keeps its
        // prefix and so cannot be mistaken for text.
        result = rval.IsType(VarID_string) ? QbShow(rval).substr(7) : QbShow(rval);
        return ran;
    };
    std::string result;
    ASSERT_TRUE(runMain("t.qs", result)) << ::testing::PrintToString(Errors());
    EXPECT_EQ(result, "work|true");
    // Removing the file found last makes the next run fall through to the next place, so these
    // steps depend on their order.
    fs::remove(work / "t.qs");
    ASSERT_TRUE(runMain("t.qs", result));
    EXPECT_EQ(result, "beside|true");
    fs::remove(caller / "t.qs");
    ASSERT_TRUE(runMain("t.qs", result));
    EXPECT_EQ(result, "resources|true");
    fs::remove(scripts / "t.qs");
    // A file that cannot be found ends the calling script as well, unlike one that is found and
    // then fails.
    EXPECT_FALSE(runMain("t.qs", result));
    EXPECT_TRUE(HasError("QelScript::ExtRunScriptFile error:\r\n - cannot resolve relative path"));
    // A full path is not searched for in the three places, so a missing file gives a different
    // report.
    EXPECT_FALSE(runMain((work / "missing.qs").string(), result));
    EXPECT_TRUE(HasError("QelScript::ExtRunScriptFile error:\r\n - cannot find script file"));

    // The nested script works in the caller's folder under its own name.
    ASSERT_TRUE(runMain("where.qs", result));
    // The file was found beside main.qs, but the working folder it sees is the one main.qs set,
    // not the folder it lies in.
    EXPECT_EQ(result, work.string() + "|" + (caller / "where.qs").string() + "|true");
    // A nested script that fails gives false; the caller goes on.
    ASSERT_TRUE(runMain("bad.qs", result));
    // The variable r was never filled, so nothing stands before the bar.
    EXPECT_EQ(result, "|false");
    // A script that runs itself stops at a fixed depth with a report.
    ASSERT_TRUE(runMain("self.qs", result));
    EXPECT_TRUE(HasError(
        "QelScript::ExtRunScriptFile error:\r\n - script files run each other too deeply (at most 32 "
        "levels)"));
}
} // namespace
