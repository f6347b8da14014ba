// The script plug-in QelScript, loaded from the extensions folder: scripts
// compiled and run through its registered runners, with small functions of
// the test registered in the host for the scripts to call.
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "HostFnTestSupport.h"
#include "app/CExtMenuOption.h"
#include "app/CallByName.h"
#include "platform/MessageBox.h"
#include "PluginTestEnv.h"
#include "ProjectTestEnv.h"
#include "host/CQelFunc.h"
#include "host/HostFunctionTable.h"
#include "project/CurrentProject.h"
#include "project/HostFn_Common.h"
#include "support/TestAppShell.h"
#include "support/WaitingFifo.h"
#include "vars/VarFactory.h"

using m4tr::test::ArgList;
using m4tr::test::LoadedPlugins;
using m4tr::test::ProjectTest;
namespace fs = std::filesystem;

namespace
{
// What the test functions saw, for the tests to read.
std::vector<std::string> g_Echoed;
int g_Counter = 0;
int g_AbortAt = -1;

CVar* Arg(CVar* pArgs, int index)
{
    CVar* pItem = nullptr;
    return pArgs && pArgs->GetList() && pArgs->GetList()->GetItemI(index, &pItem) ? pItem : nullptr;
}

template <typename T> T Value(CVar* pArgs, int index)
{
    T value{};
    if (CVar* pItem = Arg(pArgs, index))
        pItem->GetValue(&value);
    return value;
}

bool TestEcho(CVar*, CVar* pArgs)
{
    std::string text;
    CVar* pItem = Arg(pArgs, 0);
    if (!pItem || !pItem->GetValue(&text))
        return false;
    g_Echoed.push_back(text);
    return true;
}

bool TestAdd(CVar* pRval, CVar* pArgs)
{
    const int64_t sum = Value<int64_t>(pArgs, 0) + Value<int64_t>(pArgs, 1);
    return pRval->SetValue(&sum);
}

bool TestLess(CVar* pRval, CVar* pArgs)
{
    const bool less = Value<int64_t>(pArgs, 0) < Value<int64_t>(pArgs, 1);
    return pRval->SetValue(&less);
}

// The type id of the value a variant parameter received.
bool TestTypeOf(CVar* pRval, CVar* pArgs)
{
    CVar* pItem = Arg(pArgs, 0);
    CVar* pInner = pItem ? static_cast<CVar*>(pItem->GetDataPtr()) : nullptr;
    const int32_t type = pInner ? pInner->GetTypeID() : -1;
    return pRval->SetValue(&type);
}

// As the standard library's set: the referenced variable takes the value.
bool TestSet(CVar*, CVar* pArgs)
{
    CVar* pTarget = Value<CVar*>(pArgs, 0);
    CVar* pItem = Arg(pArgs, 1);
    CVar* pValue = pItem ? static_cast<CVar*>(pItem->GetDataPtr()) : nullptr;
    if (!pTarget || !pValue)
        return false;
    if (pTarget->GetTypeID() == pValue->GetTypeID())
        return VARFAC_CopyValues(pValue->GetTypeID(), pValue->GetDataPtr(), pTarget->GetDataPtr());
    int64_t number = 0;
    if (!pValue->IsType(VarID_int64) || !pValue->GetValue(&number))
        return false;
    const int32_t small = static_cast<int32_t>(number);
    return pTarget->IsType(VarID_int) && pTarget->SetValue(&small);
}

bool TestCount(CVar* pRval, CVar*)
{
    const int32_t n = ++g_Counter;
    if (n == g_AbortAt && MapGroupOrNull())
        MapGroupOrNull()->Calc().Abort();
    return pRval->SetValue(&n);
}

// A handle of the variable it was given by reference.
bool TestRef(CVar* pRval, CVar* pArgs)
{
    CVar* pTarget = Value<CVar*>(pArgs, 0);
    return pTarget && pRval->SetValue(&pTarget);
}

// The most memory this process has held so far, in KiB.
long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// count copies of open, then middle, then count copies of close, each on a
// line of its own when lines is set.
std::string Nest(int count, const std::string& open, const std::string& middle, const std::string& close,
                 bool lines)
{
    const std::string end = lines ? "\n" : "";
    std::string text;
    for (int i = 0; i < count; ++i)
        text += open + end;
    text += middle + end;
    for (int i = 0; i < count; ++i)
        text += close + end;
    return text;
}

// Fails without a report of its own.
bool TestFail(CVar*, CVar*)
{
    return false;
}

bool TestThrow(CVar*, CVar*)
{
    throw std::runtime_error("test function failed");
}

class QelScriptTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        if (const std::string missing = LoadedPlugins::Missing({"QelScript"}); !missing.empty())
            GTEST_SKIP() << "the plug-in QelScript is not built: " << missing;
        m4tr::test::EnsureHostFnTypes();
        if (!HOSTFN_GetProvided("application.GetPath"))
        {
            ASSERT_TRUE(PROJECT_RegisterHostFunctions());
        }
        Resources = MakeResources();
        ASSERT_TRUE(Plugins.Load(Env.Env.Root(), {"QelScript"}));
        // The host's by-name calls go to the loaded plug-ins, as in the program.
        SetFunctionRegistry(Plugins.Manager());
        Register("test.echo", &TestEcho, VarID_void, {{"text", VarID_string}});
        Register("test.add", &TestAdd, VarID_int64, {{"a", VarID_int64}, {"b", VarID_int64}});
        Register("test.lt", &TestLess, VarID_bool, {{"a", VarID_int64}, {"b", VarID_int64}});
        Register("test.typeof", &TestTypeOf, VarID_int, {{"v", VarID_variant}});
        Register("test.set", &TestSet, VarID_void, {{"var", VarID_varref}, {"value", VarID_variant}});
        Register("test.count", &TestCount, VarID_int, {});
        Register("test.throw", &TestThrow, VarID_void, {});
        Register("test.fail", &TestFail, VarID_void, {});
        Register("test.hvar", &TestEcho, VarID_void, {{"h", VarID_hvar}});
        Register("test.ref", &TestRef, VarID_hvar, {{"var", VarID_varref}});
        g_Echoed.clear();
        g_Counter = 0;
        g_AbortAt = -1;
    }
    void TearDown() override
    {
        Plugins.Unload(&Registry);
        ProjectTest::TearDown();
    }

    void Register(const char* name, HostFuncProc fn, VarID returnId, std::initializer_list<std::pair<const char*, VarID>> args)
    {
        CVar prototype;
        ASSERT_TRUE(prototype.Create(VarID_varlist, "args"));
        for (const auto& [argName, type] : args)
        {
            ASSERT_TRUE(prototype.GetList()->Create(type, argName));
        }
        ASSERT_NE(Plugins.Manager()->LoadQelFuncLocal(fn, name, returnId, &prototype), nullptr) << name;
    }

    CQelFunc* Func(const char* name)
    {
        CQelFunc* pFunc = nullptr;
        EXPECT_TRUE(Plugins.Manager()->GetQelFunc(name, &pFunc)) << name;
        return pFunc;
    }

    // "QelScript.RunScript3": the call's own answer into ran, the script's
    // result into rval.
    bool Run3(const std::string& script, CVar& rval, uint32_t flags = 0, CVar* pExtern = nullptr,
              CVar* pOptions = nullptr)
    {
        ArgList args;
        args.Str(script, "ScriptStr").Handle(&rval, "hRval").Handle(pExtern, "hExternVars").Uint(flags, "Flags")
            .Handle(pOptions, "hOptions");
        CVar ran;
        EXPECT_TRUE(ran.Create(VarID_bool, "rval"));
        CQelFunc* pFunc = Func("QelScript.RunScript3");
        EXPECT_TRUE(pFunc && pFunc->CallFunction(args.Get(), &ran));
        bool result = false;
        EXPECT_TRUE(ran.GetValue(&result));
        return result;
    }

    // Runs a script that must succeed; its result.
    CVar& Result(const std::string& script)
    {
        m_Result.Clear();
        EXPECT_TRUE(m_Result.Create(VarID_bool, "result"));
        EXPECT_TRUE(Run3(script, m_Result)) << script;
        return m_Result;
    }

    // Runs a script that must fail to compile or run; its error reports.
    std::vector<std::string> Failure(const std::string& script)
    {
        const size_t before = Errors().size();
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_bool, "rval"));
        EXPECT_FALSE(Run3(script, rval)) << script;
        const std::vector<std::string> all = Errors();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(before, all.size())), all.end());
    }

    std::string Resources;
    LoadedPlugins Plugins;
    CVar m_Result;
};

template <typename T> T ValueOf(CVar& var)
{
    T value{};
    EXPECT_TRUE(var.GetValue(&value));
    return value;
}

TEST_F(QelScriptTest, RegistersItsRunnersAndMenuItems)
{
    for (const char* name : {"QelScript.RunScript", "QelScript.RunScriptEx", "QelScript.RunScript2",
                             "QelScript.RunScript3", "QelScript.RunScriptUI", "QelScript.RunScriptFile",
                             "QelScript.RunScriptFileUI", "QelScript.TestCompile", "QelScript.ShowWikiPage",
                             "QelScript.intrinsic.return", "QelScript.intrinsic.GetWorkingDir",
                             "QelScript.intrinsic.GetScriptFilename"})
        EXPECT_NE(Func(name), nullptr) << name;
    const CVarList* pProto = Func("QelScript.RunScript3")->GetArgPrototype();
    ASSERT_NE(pProto, nullptr);
    EXPECT_EQ(pProto->nItems(), 5);
    EXPECT_EQ(pProto->GetItemTypeI(3), VarID_uint);

    // Its three menu items in its own submenu of Extensions run its UI
    // functions by name.
    const std::pair<const char*, const char*> items[] = {{"Run script", "QelScript.RunScriptUI"},
                                                         {"Run script file", "QelScript.RunScriptFileUI"},
                                                         {"Visit project page", "QelScript.ShowWikiPage"}};
    for (const auto& [text, script] : items)
    {
        int index = -1;
        ASSERT_TRUE(GetAppValue((std::string("Qelmite.Menu.Tree.Extensions.QelScript.") + text).c_str(), VarID_int,
                                &index))
            << text;
        CVar* pIds = nullptr;
        void* pData = nullptr;
        ASSERT_TRUE(SettingsTree().GetItemA("Qelmite.Menu.IDs", &pIds));
        ASSERT_TRUE(pIds->GetList()->GetItemDataI(index, VarID_ExtMenuOption, &pData));
        EXPECT_EQ(static_cast<CExtMenuOption*>(pData)->Script, script);
    }
}

// A line error names the one-based line and shows its text without the
// leading blanks; the final report names the top-level line where
// compilation stopped.
TEST_F(QelScriptTest, CompileErrorsCarryTheLineAndTheFinalReport)
{
    struct Case
    {
        std::string Script;
        std::string LineError;
        int AbortedOn;
    };
    const Case cases[] = {
        {"test.echo \"1\"\r\n// c\r\n\r\n  IF true", "QelScript error: Unrecognised command 'IF'.\r\n - Line 4: 'IF true'", 4},
        {"test.echo <int x>", "QelScript error: Invalid location for variable declaration.\r\n - Line 1: 'test.echo <int x>'", 1},
        {"if true\nelse\nelse\nendif", "QelScript error: 'else' cannot follow another 'else' in if/else chain.\r\n - Line 3: 'else'", 1},
        {"test.echo \"a\" \"b\"", "QelScript error: 1 argument(s) expected for command 'test.echo'; 2 found.\r\n - Line 1: 'test.echo \"a\" \"b\"'", 1},
        {"test.typeof 0x1A", "QelScript error: Invalid literal number ('0x1A').\r\n - Line 1: 'test.typeof 0x1A'", 1},
        {"test.typeof TRUE", "QelScript error: Invalid literal value for bool ('TRUE').\r\n - Line 1: 'test.typeof TRUE'", 1},
        {"if true\n  if true\n    nothing.here\n  endif\nendif", "QelScript error: Unrecognised command 'nothing.here'.\r\n - Line 3: 'nothing.here'", 1},
        {"if true\nelseif false", "QelScript error: Cannot find matching 'endif' for 'elseif' statement.\r\n - Line 2: 'elseif false'", 1},
        {"endif", "QelScript error: Cannot find matching 'if' statement for 'endif'.\r\n - Line 1: 'endif'", 1},
        {"do\n test.count\nwhile", "QelScript error: 'while' does not take 0 arguments.\r\n - Line 3: 'while'", 1},
        {"do\n  double d\n", "QelScript error: Cannot find matching 'while' for 'do' statement.\r\n - Line 1: 'do'", 1},
        {"test.echo hello", "QelScript error: Variable 'hello' not found.\r\n - Line 1: 'test.echo hello'", 1},
        {"test.hvar &nobody", "QelScript error: Cannot reference undefiend symbol 'nobody'.\r\n - Line 1: 'test.hvar &nobody'", 1},
        {"int x\nint x", "QelScript error: Variable 'x' is already defined.\r\n - Line 2: 'int x'", 2},
        {"int 1x", "QelScript error: Variable name '1x' is invalid.\r\n - Line 1: 'int 1x'", 1},
        {"int _1", "QelScript error: Variable name '_1' is invalid.\r\n - Line 1: 'int _1'", 1},
        {"int .x", "QelScript error: Variable name '.x' is invalid.\r\n - Line 1: 'int .x'", 1},
        {"int a.", "QelScript error: Variable name 'a.' is invalid.\r\n - Line 1: 'int a.'", 1},
        {"int a-b", "QelScript error: Variable name 'a-b' is invalid; character '-' is illegal.\r\n - Line 1: 'int a-b'", 1},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::string> errors = Failure(c.Script);
        ASSERT_EQ(errors.size(), 2u) << c.Script;
        EXPECT_EQ(errors[0], c.LineError) << c.Script;
        EXPECT_EQ(errors[1], "QelScript compilation aborted on line " + std::to_string(c.AbortedOn) +
                                 " following errors.")
            << c.Script;
    }
}

TEST_F(QelScriptTest, ParseErrorsAreReportedOnce)
{
    EXPECT_EQ(Failure("echo 1\necho \"open"),
              std::vector<std::string>{"QelScript error: newline in literal string\r\n - Line 2: 'echo \"open'"});
    // A raw line feed inside a literal joins two lines: the later lines are
    // numbered one lower than in the file.
    EXPECT_EQ(Failure("test.echo \"a\nb\"\nIF x"),
              (std::vector<std::string>{"QelScript error: Unrecognised command 'IF'.\r\n - Line 2: 'IF x'",
                                        "QelScript compilation aborted on line 2 following errors."}));
    const std::vector<std::string> escape = Failure("test.echo \"a\\qb\"");
    ASSERT_FALSE(escape.empty());
    EXPECT_EQ(escape[0], "QelScript::ParseCommand error:\r\n - unrecognised escape sequence '\\q' (113)\r\n - "
                         "character 12 in line 'test.echo \"a\\qb\"'");
}

TEST_F(QelScriptTest, LiteralsToAVariantParameterTakeTheTypeTheirTextShows)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"1.5f", VarID_float}, {"1.5", VarID_double}, {"15", VarID_int64},   {"-3", VarID_int64},
        {"0x10", VarID_uint},  {"true", VarID_bool},  {"\"s\"", VarID_string}, {"'c'", VarID_char},
        {"NULL", VarID_hvar},  {"int", VarID_VarTypeID}};
    for (const auto& [literal, type] : cases)
    {
        CVar& result = Result(std::string("test.typeof ") + literal);
        EXPECT_EQ(ValueOf<int32_t>(result), type) << literal;
    }
}

TEST_F(QelScriptTest, NamesResolveInnermostFirstThenExternThenShared)
{
    // Names that the rules accept.
    EXPECT_EQ(ValueOf<int32_t>(Result("int _x x_1 a.b\ntest.typeof a.b")), VarID_int);
    // The inner declaration hides the outer one only inside its block.
    Result("string v\ntest.set v \"outer\"\nif true\n  int v\n  test.set v 5\n  test.echo v\nendif\ntest.echo v");
    EXPECT_EQ(g_Echoed, (std::vector<std::string>{"5", "outer"}));
    // A name declared in an enclosing block is found through the blocks
    // between that declare nothing.
    g_Echoed.clear();
    Result("if true\n  int w\n  if true\n    if true\n      test.set w 7\n      test.echo w\n    endif\n  endif\nendif");
    EXPECT_EQ(g_Echoed, std::vector<std::string>{"7"});

    // Extern variables by name, then the host's shared variables.
    CVar externs;
    ASSERT_TRUE(externs.Create(VarID_varlist, "externs"));
    const std::string fromCaller = "from caller";
    ASSERT_TRUE(externs.GetList()->AddValue(VarID_string, "Who", &fromCaller));
    CVar* pShared = nullptr;
    const std::string shared = "shared";
    ASSERT_TRUE(SettingsTree().CreateEx(VarID_string, "Qelmite.mem.shared.SharedName", &pShared));
    ASSERT_TRUE(pShared->SetValue(&shared));
    g_Echoed.clear();
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    EXPECT_TRUE(Run3("test.echo Who\ntest.echo SharedName\ntest.set Who \"changed\"", rval, 0, &externs));
    EXPECT_EQ(g_Echoed, (std::vector<std::string>{"from caller", "shared"}));
    std::string after;
    EXPECT_TRUE(externs.GetList()->GetItemValueA("Who", VarID_string, &after));
    EXPECT_EQ(after, "changed");
}

TEST_F(QelScriptTest, ResultsFlowFromTheLastStatementAndFromReturn)
{
    EXPECT_EQ(ValueOf<int64_t>(Result("test.add 2 <test.add 3 4>")), 9);
    // An if chain gives the result of the branch taken.
    EXPECT_EQ(ValueOf<int64_t>(Result("if false\n test.add 1 1\nelseif <test.lt 1 2>\n test.add 2 2\nelse\n test.add 3 3\nendif")), 4);
    // A script of comments only, and one ending in a void call, give void.
    EXPECT_EQ(Result("// nothing\n\n// at all").GetTypeID(), VarID_void);
    EXPECT_EQ(Result("test.add 1 1\ntest.echo \"x\"").GetTypeID(), VarID_void);

    // return inside a loop inside an if ends the whole run with its value,
    // and the caller's int variable becomes a string.
    g_Echoed.clear();
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_int, "rval"));
    EXPECT_TRUE(Run3("int i\nif true\n  do\n    test.set i <test.add i 1>\n    if <test.lt 2 i>\n      return \"three\"\n"
                     "    endif\n  while true\n  test.echo \"after loop\"\nendif\ntest.echo \"after if\"",
                     rval));
    EXPECT_TRUE(g_Echoed.empty());
    ASSERT_EQ(rval.GetTypeID(), VarID_string);
    EXPECT_EQ(ValueOf<std::string>(rval), "three");
}

TEST_F(QelScriptTest, LoopsRunTheirBodyFirstAndNestedCallsEveryTime)
{
    Result("do\n  test.echo \"once\"\nwhile false");
    EXPECT_EQ(g_Echoed, std::vector<std::string>{"once"});
    // The condition's nested call runs on every iteration.
    Result("do\n  double d\nwhile <test.lt <test.count> 3>");
    EXPECT_EQ(g_Counter, 3);
}

TEST_F(QelScriptTest, RunTimeErrorsStopTheRun)
{
    // A dereference of a null handle; an argument that cannot be converted.
    std::vector<std::string> errors = Failure("hvar h\ntest.echo *h");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "QelScript error: Invalid var handle in arg0\r\n - Line 2: 'test.echo *h'");
    errors = Failure("string s\ntest.hvar s");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "QelScript error: Cannot automatically cast argument 0 from string to hvar.\r\n - Line 2: 'test.hvar s'");
    // An int converts to a string parameter.
    Result("int n\ntest.set n 42\ntest.echo n");
    EXPECT_EQ(g_Echoed, std::vector<std::string>{"42"});
}

// A call that fails without a report of its own is named once by the run;
// no report quotes more than a few hundred bytes of a huge generated line.
TEST_F(QelScriptTest, FailedCallsAreReportedOnceAndReportsStaySmall)
{
    EXPECT_EQ(Failure("test.echo \"a\"\n  test.fail\ntest.echo \"b\""),
              std::vector<std::string>{"QelScript error: Command 'test.fail' failed.\r\n - Line 2: 'test.fail'"});
    EXPECT_EQ(g_Echoed, std::vector<std::string>{"a"});

    const std::string huge(700000, 'x');
    for (const std::string& script : {"test.echo " + huge, "test.echo \"" + huge + "\\q\"", "test.fail " + huge})
    {
        const std::vector<std::string> errors = Failure(script);
        ASSERT_FALSE(errors.empty());
        for (const std::string& error : errors)
            EXPECT_LT(error.size(), 1024u) << error.substr(0, 300);
        EXPECT_NE(errors[0].find("xxx\xE2\x80\xA6'"), std::string::npos) << errors[0].substr(0, 300);
    }
}

// Blocks and nested calls recurse in the compiler and the interpreter: a
// few hundred levels run, deeper scripts end with a report, not with the
// stack, and nested calls do not copy their line at every level.
TEST_F(QelScriptTest, DeepNestingRunsToACapAndIsReportedBeyondIt)
{
    EXPECT_EQ(ValueOf<int64_t>(Result(Nest(200, "test.add 1 <", "test.add 0 0", ">", false))), 200);
    Result(Nest(200, "if true", "test.count", "endif", true));
    Result(Nest(200, "do", "test.count", "while false", true));
    EXPECT_EQ(g_Counter, 2);

    const std::string tooDeep = "QelScript error: Blocks and calls are nested too deeply (at most 256 levels).";
    struct Case
    {
        const char* What;
        std::string Script;
        std::string ErrorLine;
    };
    const Case cases[] = {
        {"if", Nest(10000, "if true", "test.count", "endif", true), "Line 256: 'if true'"},
        {"do", Nest(10000, "do", "test.count", "while true", true), "Line 256: 'do'"},
        {"if and do", Nest(5000, "if true\ndo", "test.count", "while true\nendif", true), "Line 256: 'do'"},
        // A single line of about 400 KB.
        {"call", Nest(31000, "test.add 1 <", "test.add 0 0", ">", false), "Line 1: 'test.add 1 <test.add 1 <"},
    };
    for (const Case& c : cases)
    {
        const long before = PeakKiB();
        const size_t logBefore = Env.ReadLog().size();
        const std::vector<std::string> errors = Failure(c.Script);
        EXPECT_LT(PeakKiB() - before, 256 * 1024) << c.What;
        ASSERT_EQ(errors.size(), 2u) << c.What;
        EXPECT_EQ(errors[0].rfind(tooDeep + "\r\n - " + c.ErrorLine, 0), 0u) << c.What << ": " << errors[0].substr(0, 200);
        EXPECT_EQ(errors[1], "QelScript compilation aborted on line 1 following errors.") << c.What;
        // The log holds that report once, not a line for every level the
        // compiler unwinds through.
        const std::string log = Env.ReadLog().substr(logBefore);
        for (const char* level : {"CompileIf", "CompileLine", "CompileDo", "CompileArg", "CompileStatement"})
            EXPECT_EQ(log.find(level), std::string::npos) << c.What << ": " << level;
        EXPECT_EQ(log.find(tooDeep), log.rfind(tooDeep)) << c.What;
        EXPECT_LT(log.size(), 4096u) << c.What;
    }
    EXPECT_EQ(g_Counter, 2);

    // A script that runs itself stops at the cap of the runs.
    std::ofstream(fs::path(Resources) / "Scripts" / "self.qs", std::ios::binary)
        << "test.count\nQelScript.RunScriptFile \"self.qs\"\n";
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    EXPECT_FALSE(Run3("QelScript.RunScriptFile \"self.qs\"", rval));
    EXPECT_TRUE(HasError("QelScript::RunScript3 error:\r\n - scripts run each other too deeply"));
    EXPECT_GT(g_Counter, 2);
    EXPECT_LT(g_Counter, 2 + 256);
}

// A script's own variables go with its run: a result that refers to one is
// refused, whether returned or left by the last statement, and the caller's
// variable keeps its value. A reference to the caller's variable is fine.
TEST_F(QelScriptTest, AResultThatRefersToTheScriptsOwnVariableIsRefused)
{
    struct Case
    {
        const char* Script;
        const char* Name;
        const char* Line;
    };
    const Case cases[] = {
        {"int x\ntest.set x 5\nreturn &x", "x", "Line 3: 'return &x'"},
        {"if true\n  int y\n  return &y\nendif", "y", "Line 3: 'return &y'"},
        {"int z\ntest.ref z", "z", "Line 2: 'test.ref z'"},
    };
    for (const auto& [script, name, line] : cases)
    {
        const size_t before = Errors().size();
        CVar rval;
        ASSERT_TRUE(rval.Create(VarID_int, "rval"));
        const int32_t kept = 7;
        ASSERT_TRUE(rval.SetValue(&kept));
        EXPECT_FALSE(Run3(script, rval)) << script;
        // The caller reads what a handle it got names, as callers do.
        if (rval.IsType(VarID_hvar))
            if (const CVar* pTarget = ValueOf<CVar*>(rval))
                ADD_FAILURE() << script << " handed back a handle of a variable of type " << pTarget->GetTypeID();
        ASSERT_EQ(Errors().size(), before + 1) << script;
        EXPECT_EQ(Errors().back(), std::string("QelScript error: Cannot return a reference to the script's own variable '") +
                                       name + "': it ends with the run.\r\n - " + line)
            << script;
        ASSERT_TRUE(rval.IsType(VarID_int));
        EXPECT_EQ(ValueOf<int32_t>(rval), kept);
    }

    CVar externs;
    ASSERT_TRUE(externs.Create(VarID_varlist, "externs"));
    const int32_t value = 3;
    ASSERT_TRUE(externs.GetList()->AddValue(VarID_int, "Outer", &value));
    CVar* pOuter = nullptr;
    ASSERT_TRUE(externs.GetList()->GetItemA("Outer", &pOuter));
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    EXPECT_TRUE(Run3("int x\nreturn &Outer", rval, 0, &externs));
    ASSERT_TRUE(rval.IsType(VarID_hvar));
    EXPECT_EQ(ValueOf<CVar*>(rval), pOuter);
}

// An exception in a called function is the host's to catch: it asks once,
// and the run fails without a second report of its own.
TEST_F(QelScriptTest, AnExceptionInACalledFunctionIsCaughtAndReportedOnce)
{
    Env.Boxes.QueueAnswer(platform::IDYES);
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    EXPECT_FALSE(Run3("test.echo \"before\"\ntest.throw\ntest.echo \"after\"", rval));
    EXPECT_EQ(g_Echoed, std::vector<std::string>{"before"});
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_NE(Env.Boxes.Boxes()[0].Text.find("has failed with an exception"), std::string::npos);
}

// Intrinsics get an opaque id of the running call, never an address: a
// direct call of an intrinsic's name is refused.
TEST_F(QelScriptTest, IntrinsicsRefuseCallsFromOutsideARunningScript)
{
    for (void* context : {static_cast<void*>(nullptr), static_cast<void*>(this)})
    {
        ArgList args;
        args.Add(VarID_voidptr, context, "hContext");
        ASSERT_TRUE(args.List().Create(VarID_variant, "ReturnVar"));
        EXPECT_FALSE(Func("QelScript.intrinsic.return")->CallFunction(args.Get(), nullptr));
    }
    EXPECT_TRUE(HasError("QelScript::Return error:\r\n - null context handle"));
    EXPECT_TRUE(HasError("QelScript::Return error:\r\n - cannot get script"));
}

TEST_F(QelScriptTest, RunnersReadFilesOptionsAndAnswerAsTheirCallersExpect)
{
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    EXPECT_FALSE(Run3("", rval));
    EXPECT_TRUE(HasError("QelScript::RunScript3 error:\r\n - script is zero length"));

    // Flag 1: a relative name is read from the Scripts folder of the
    // resources, an absolute one sets the working folder.
    std::ofstream(fs::path(Resources) / "Scripts" / "sum.qs", std::ios::binary) << "test.add 20 <test.add 1 1>\r\n";
    EXPECT_TRUE(Run3("sum.qs", rval, 1));
    EXPECT_EQ(ValueOf<int64_t>(rval), 22);
    EXPECT_FALSE(Run3("../outside.qs", rval, 1));
    EXPECT_TRUE(HasError("QelScript::RunScript3 error:\r\n - file not found"));
    // A device would be read without end: only regular files are scripts.
    EXPECT_FALSE(Run3("/dev/zero", rval, 1));
    EXPECT_TRUE(HasError("QelScript::RunScript3 error:\r\n - not a regular file"));

    // The working folder: the Scripts folder for a relative name, the
    // file's own folder for an absolute one; the option overrides both.
    const fs::path scripts = fs::path(Resources) / "Scripts";
    const fs::path elsewhere = Env.Env.Root() / "elsewhere";
    fs::create_directories(elsewhere);
    for (const fs::path& folder : {scripts, elsewhere})
        std::ofstream(folder / "where.qs", std::ios::binary) << "GetWorkingDir\n";
    std::ofstream(elsewhere / "name.qs", std::ios::binary) << "GetScriptFilename\n";
    EXPECT_TRUE(Run3("where.qs", rval, 1));
    EXPECT_EQ(fs::path(ValueOf<std::string>(rval)), scripts);
    EXPECT_TRUE(Run3((elsewhere / "where.qs").string(), rval, 1));
    EXPECT_EQ(fs::path(ValueOf<std::string>(rval)), elsewhere);
    EXPECT_TRUE(Run3((elsewhere / "name.qs").string(), rval, 1));
    EXPECT_EQ(ValueOf<std::string>(rval), (elsewhere / "name.qs").string());
    CVar options;
    ASSERT_TRUE(options.Create(VarID_varlist, "options"));
    const std::string dir = "/override";
    ASSERT_TRUE(options.GetList()->AddValue(VarID_string, "WorkingDir", &dir));
    EXPECT_TRUE(Run3((elsewhere / "where.qs").string(), rval, 1, nullptr, &options));
    EXPECT_EQ(ValueOf<std::string>(rval), dir);

    // A compile error: RunScript3 answers true with rval false, RunScript2
    // answers false.
    ArgList args;
    args.Str("nothing.here", "ScriptStr").Handle(nullptr, "hRval").Handle(nullptr, "hExternVars").Uint(0, "Flags")
        .Handle(nullptr, "hOptions");
    CVar answer;
    ASSERT_TRUE(answer.Create(VarID_bool, "rval"));
    EXPECT_TRUE(Func("QelScript.RunScript3")->CallFunction(args.Get(), &answer));
    EXPECT_FALSE(ValueOf<bool>(answer));
    ArgList args2;
    args2.Str("nothing.here", "ScriptStr").Handle(nullptr, "hOptions");
    EXPECT_FALSE(Func("QelScript.RunScript2")->CallFunction(args2.Get(), nullptr));

    // TestCompile answers true and reports the unresolved command.
    ArgList compile;
    compile.Str("test.echo \"fine\"\nnothing.here", "ScriptStr");
    EXPECT_TRUE(Func("QelScript.TestCompile")->CallFunction(compile.Get(), &answer));
    EXPECT_FALSE(ValueOf<bool>(answer));
    EXPECT_TRUE(HasError("QelScript error: Unrecognised command 'nothing.here'.\r\n - Line 2: 'nothing.here'"));
    EXPECT_TRUE(g_Echoed.empty());
    ArgList empty;
    empty.Str("", "ScriptStr");
    EXPECT_TRUE(Func("QelScript.TestCompile")->CallFunction(empty.Get(), &answer));
    EXPECT_FALSE(ValueOf<bool>(answer));
    EXPECT_TRUE(HasError("QelScript::ParseScriptLines error:\r\n - script has no lines"));
    ArgList good;
    good.Str("test.echo \"fine\"", "ScriptStr");
    EXPECT_TRUE(Func("QelScript.TestCompile")->CallFunction(good.Get(), &answer));
    EXPECT_TRUE(ValueOf<bool>(answer));
}

// The host's own by-name calls reach the plug-in: the script runner, a
// finalisation action and a calculation script.
TEST_F(QelScriptTest, TheHostsScriptCallsRunRealScripts)
{
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_int, "rval"));
    EXPECT_TRUE(RunScript2("qs", "test.add 40 2", &rval, nullptr));
    EXPECT_EQ(ValueOf<int64_t>(rval), 42);
    EXPECT_FALSE(RunScript2("qs", "nothing.here", &rval, nullptr));

    std::ofstream(fs::path(Resources) / "Scripts" / "file.qs", std::ios::binary) << "test.echo \"from file\"";
    ArgList file;
    file.Str("file.qs", "FileName");
    EXPECT_TRUE(Func("QelScript.RunScriptFile")->CallFunction(file.Get(), nullptr));

    CVarList actions;
    CVarList* pOp = nullptr;
    ASSERT_TRUE(actions.CreateData(VarID_varlist, nullptr, reinterpret_cast<void**>(&pOp)));
    const std::string name = "RunScript";
    const std::string script = "test.echo \"finalised\"";
    const uint32_t flags = 0;
    ASSERT_TRUE(pOp->AddValue(VarID_string, nullptr, &name));
    ASSERT_TRUE(pOp->AddValue(VarID_uint, nullptr, &flags));
    ASSERT_TRUE(pOp->AddValue(VarID_string, nullptr, &script));
    ASSERT_TRUE(Group().Finalisation().Add(&actions));
    EXPECT_TRUE(Group().Finalisation().Run());

    ASSERT_TRUE(Group().Calc().RunScript("test.echo \"calculated\""));
    Group().Calc().Join();
    EXPECT_EQ(g_Echoed, (std::vector<std::string>{"from file", "finalised", "calculated"}));
}

// A FIFO named as a script is refused at once, by the plug-in's runner and
// by the host's own, instead of waiting for something to write to it.
TEST_F(QelScriptTest, AFifoNamedAsAScriptIsRefusedAtOnce)
{
    m4tr::test::WaitingFifo fifo(fs::path(Resources) / "Scripts" / "piped.qs");
    ASSERT_TRUE(fifo.Made());
    const std::string refusal = "'" + fifo.Path().string() + "' is a FIFO, not a regular file";
    ArgList file;
    file.Str(fifo.Path().string(), "FileName");
    EXPECT_FALSE(Func("QelScript.RunScriptFile")->CallFunction(file.Get(), nullptr));
    EXPECT_TRUE(HasError("QelScript::RunScriptFile error:\r\n - " + refusal));
    EXPECT_FALSE(RunScriptFile(fifo.Path().string(), nullptr));
    EXPECT_TRUE(HasError("RunScriptFile error:\r\n - " + refusal));
    EXPECT_TRUE(g_Echoed.empty());
}

// A loop that never ends stops when its calculation is aborted.
TEST_F(QelScriptTest, ALoopOnTheCalculationThreadEndsWhenTheCalculationIsAborted)
{
    g_AbortAt = 3;
    ASSERT_TRUE(Group().Calc().RunScript("do\n  test.count\nwhile true"));
    Group().Calc().Join();
    EXPECT_EQ(g_Counter, 3);
    EXPECT_TRUE(HasError("QelScript error: Script stopped in do/while loop: the calculation was aborted.\r\n - Line 1: 'do'"));
}
} // namespace

namespace
{
TEST_F(QelScriptTest, TheHelpItemOpensTheScriptHelpPage)
{
    m4tr::test::TestAppShell shell;
    InstallAppShell(&shell);
    const std::string url = "https://example.org/script-help";
    ASSERT_TRUE(SetAppValue("Paths.M4TR.Website.ScriptHelp", VarID_string, &url));
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_void, "rval"));
    EXPECT_TRUE(Func("QelScript.ShowWikiPage")->CallFunction(nullptr, &rval));
    InstallAppShell(&ShellForApp);
    EXPECT_EQ(shell.Links, std::vector<std::string>{url});
}
} // namespace
