// Filter classes and running graphs against the real host: ".qfilter"
// files, the class registry, filter creation, rendering and graph runs.
//
// Script runs go to a stand-in of the script runner that records what a
// script would see and answers what the test set; one fixture loads the
// real script plug-in to run a class read from a file.
#include <atomic>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>

#include "GraphTestSupport.h"
#include "host/CExtDLL.h"
#include "host/CQelFunc.h"
#include "support/BuildDirs.h"

using namespace graph_test;

namespace
{
// --- what the stand-ins saw and answer ------------------------------------------

struct FcSeenItem
{
    std::string name;
    int32_t type;
};

struct FcScriptCall
{
    std::string text;
    std::vector<FcSeenItem> externs;
};

// The handlers are plain functions without a fixture pointer, so what they record and answer lives
// in globals that SetUp resets.
std::vector<FcScriptCall> g_FcScripts;
// The stand-in's answer: an int64, or a string when g_FcAnswerText is set.
int64_t g_FcAnswer = 0;
bool g_FcAnswerText = false;
// Any value but 0 makes the render handler report a failure.
int32_t g_FcRenderCode = 0;
int g_FcRenders = 0;
int32_t g_FcRunStartAnswer = 1;
std::function<void(CqFilter&)> g_FcOnRender;

qelVar FcArgHandle(CVar* pArgs, int index)
{
    qelVar h = nullptr;
    return qvar_GetValueEx(qlist_GetItemI(ToHandle(pArgs), index), qVarID_hvar, &h) ? h : nullptr;
}

// Copies the names and types of the variables at once, because the handles may be gone by the time
// the test looks, for instance after a destroy script.
bool FcRunScript(CVar* pRval, CVar* pArgs)
{
    FcScriptCall call;
    call.text = qstr_GetText(qlist_GetItemI(ToHandle(pArgs), 0));
    const qelVar hExtern = qlist_GetItemA(FcArgHandle(pArgs, 1), "ExternVars");
    for (int i = 0; i < qlist_nItems(hExtern); ++i)
    {
        const qelVar h = qlist_GetItemI(hExtern, i);
        call.externs.push_back({qvar_GetName(h), qvar_GetTypeID(h)});
    }
    // Stored before the result is looked at, so a run whose caller wants no answer is counted too.
    g_FcScripts.push_back(call);
    if (!pRval)
        return true;
    if (g_FcAnswerText)
    {
        const std::string text = "no";
        // The function is registered without a fixed result type, so the result variable is turned
        // into a string here; this is how a test gives an answer of the wrong type.
        return pRval->ReInit(VarID_string) && pRval->SetValue(&text);
    }
    return qvar_SetValueEx(ToHandle(pRval), qVarID_int64, &g_FcAnswer);
}

// Counts the call, runs the test's hook and only then chooses the code, so a hook can still change
// g_FcRenderCode for the call it runs in.
bool FcRender(CVar* pRval, CVar* pArgs)
{
    ++g_FcRenders;
    CqFilter filter;
    if (!filter.Attach(FcArgHandle(pArgs, 0)))
        return false;
    if (g_FcOnRender)
        g_FcOnRender(filter);
    // This one class fails with 5 whatever the test has set, so a chain can hold a failing filter
    // between good ones.
    const int32_t code = std::string(filter.GetClassName()) == "Fc.Fails" ? 5 : g_FcRenderCode;
    return qvar_SetValueEx(ToHandle(pRval), qVarID_int, &code);
}

bool FcNotify(CVar* pRval, CVar* pArgs)
{
    uint32_t code = 0;
    (void)qvar_GetValueEx(qlist_GetItemI(ToHandle(pArgs), 1), qVarID_uint, &code);
    // Only the start of a run takes the test's answer; connecting pins and the like get 1, so a
    // refused run does not also refuse the setup.
    const int32_t answer = code == QF_NOTIFY_RUN_START ? g_FcRunStartAnswer : 1;
    return qvar_SetValueEx(ToHandle(pRval), qVarID_int, &answer);
}

std::string g_FcResources;
// Arguments of the last "QelGraph.ReportFilterError" call.
std::vector<std::string> g_FcFilterErrors;

bool FcReportFilterError(CVar*, CVar* pArgs)
{
    qelVar hFilter = nullptr;
    (void)qvar_GetValueEx(qlist_GetItemI(ToHandle(pArgs), 0), qVarID_hvar, &hFilter);
    CqFilter filter;
    // Assigned, not appended, so a second report replaces the first; "?" marks a handle no filter
    // could be attached to.
    g_FcFilterErrors = {filter.Attach(hFilter) ? filter.GetFilterName() : "?",
                        qstr_GetText(qlist_GetItemI(ToHandle(pArgs), 1)),
                        qstr_GetText(qlist_GetItemI(ToHandle(pArgs), 2))};
    return true;
}

bool FcGetPath(CVar* pRval, CVar* pArgs)
{
    const char* name = qstr_GetText(qlist_GetItemI(ToHandle(pArgs), 0));
    // Other path names fail the call, so a script runner asking for something unexpected is
    // noticed instead of getting an empty path.
    return name && std::string(name) == "M4TR.Resources" && pRval->SetValue(&g_FcResources);
}

// The position of an entry in args is the index under which the handler reads it.
bool FcRegister(CExtManager& manager, HostFuncProc proc, const char* name, VarID rval,
                std::vector<std::pair<const char*, VarID>> args)
{
    CVar proto;
    if (!proto.Create(VarID_varlist, "Args"))
        return false;
    for (const auto& [key, type] : args)
        if (!proto.GetList()->Create(type, key))
            return false;
    return manager.LoadQelFuncLocal(proc, name, rval, &proto) != nullptr;
}

// Holds one host, its class registry and one graph for each test. SetUp makes them in that order,
// since classes name functions the host must already know and filters need their classes.
class FilterClasses : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_FcScripts.clear();
        g_FcAnswer = 0;
        g_FcAnswerText = false;
        g_FcRenderCode = 0;
        g_FcRenders = 0;
        g_FcRunStartAnswer = 1;
        g_FcOnRender = nullptr;
        ASSERT_TRUE(G.Start());
        // A derived fixture can clear StandInScripts before calling this, which leaves the
        // runner's name free for the real script plug-in.
        if (StandInScripts)
        {
            ASSERT_TRUE(FcRegister(G.Env.Manager, FcRunScript, "QelScript.RunScript2", VarID_void,
                                   {{"ScriptStr", VarID_string}, {"hOptions", VarID_hvar}}));
        }
        ASSERT_TRUE(
            FcRegister(G.Env.Manager, FcRender, "Test.Fc.Render", VarID_int, {{"hFilter", VarID_hvar}}));
        ASSERT_TRUE(FcRegister(G.Env.Manager, FcNotify, "Test.Fc.Notify", VarID_int,
                               {{"hFilter", VarID_hvar}, {"code", VarID_uint}, {"lpParam", VarID_voidptr}}));
        ASSERT_TRUE(QelGraph::GetClassFactoryVar(Factory));
        ASSERT_TRUE(Graph.Create());
        // From here on a test may expect an error count of 0, whatever the setup logged.
        G.Env.ClearReports();
    }
    // Hooks capture the fixture or the test's locals by reference, so none may stay behind for a
    // later test.
    void TearDown() override { g_FcOnRender = nullptr; }

    // A function class with pins from a table, rendered by Test.Fc.Render.
    void AddClass(const std::string& name, std::vector<PinDef> pins, bool notify = false)
    {
        Classes()[name] = ClassWith(std::move(pins));
        ASSERT_TRUE(Factory.RegisterFilter(name.c_str(), "Test.Graph.Create", "Test.Fc.Render", nullptr,
                                           nullptr, notify ? "Test.Fc.Notify" : nullptr, 0));
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const auto path = G.Env.Root() / name;
        // Binary mode keeps the text byte for byte; the cases with a carriage return or without a
        // last line feed depend on it.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Each call overwrites the same class.qfilter, and the path of that file is what a refusal
    // report quotes.
    bool RegisterScript(const std::string& text)
    {
        return Factory.RegisterFilterScript(Write("class.qfilter", text).c_str());
    }
    // Returns the filter's index, or the negative value of a refused creation, so a test can check
    // position and success in one comparison. The accessor is touched only on success.
    int Add(const std::string& className, CqFilter& filter)
    {
        const int index = Graph.AddFilter(className.c_str(), 0);
        if (index >= 0)
        {
            EXPECT_TRUE(Graph.GetFilter(filter, index));
        }
        return index;
    }
    // The arguments follow the data, from output to input, while ConnectPins takes the input
    // first. The ASSERT leaves only this helper, so the calling test goes on after a failed
    // connection.
    void Connect(CqFilter& from, int out, CqFilter& to, int in)
    {
        CqPin o = OPin(from, out), i = IPin(to, in);
        ASSERT_EQ(Graph.ConnectPins(&i, &o), 0);
    }
    static std::string Text(qelVar h)
    {
        const char* t = qstr_GetText(h);
        return t ? t : "";
    }
    static uint32_t Flags(CqFilter& f) { return f.GetFlags(); }

    bool StandInScripts = true;
    // Declared before Factory and Graph, so it is destroyed after them and the host is still bound
    // while those two accessors go away.
    GraphEnv G;
    CqFilterFactory Factory;
    CqGraph Graph;
};

// --- filter script files ----------------------------------------------------------

struct FcParseCase
{
    const char* label;
    const char* text;
    std::function<void(CqList&)> check;
    const char* report = nullptr;
};

// Starts from -99, a value no test here expects, so a failed read cannot pass for a right one.
int32_t FcInt(qelVar h)
{
    int32_t v = -99;
    EXPECT_TRUE(qvar_GetValueEx(h, qVarID_int, &v));
    return v;
}

// The checks address the loaded entry by position: 0 class name, 2 file path, 3 inputs, 5 options,
// 6 filter data, 8 render script, 11 notify script, 12 flags, 13 pin flags. A change in that
// layout has to be followed here and in the handler test below.
TEST_F(FilterClasses, FilterScriptFilesAreReadLineByLine)
{
    auto text = [](CqList& l, int pos) { return Text(l.GetItemI(pos)); };
    auto count = [](CqList& l, int pos) { return qlist_nItems(l.GetItemI(pos)); };
    const FcParseCase cases[] = {
        {"keywords only in upper case at column 0",
         "classname:Low\n CLASSNAME:Ind\n INPUTS:1\nCLASSNAME: Kept \n",
         [&](CqList& l)
         {
             // The lower-case line and the indented one are passed over, so the third line gives
             // the name, with the spaces after its colon and at its end kept. The indented INPUTS
             // line declares nothing.
             EXPECT_EQ(text(l, 0), " Kept ");
             EXPECT_EQ(count(l, 3), 0);
         }},
        {"a count consumes keyword lines", "INPUTS:2\nx,int,4\nON_RENDER\nreturn 0\nEND\n",
         [&](CqList& l)
         {
             // The count of 2 takes "x,int,4" and then "ON_RENDER" as declarations. The second has
             // no type field, hence the report with an empty type, and as no render block was
             // opened, item 8 stays empty.
             ASSERT_EQ(count(l, 3), 1);
             EXPECT_EQ(FcInt(qlist_GetItemA(l.GetItemI(3), "x")), 4);
             EXPECT_EQ(text(l, 8), "");
         },
         "CqFilterFactory::ParseDeclaration error:\r\n - unrecognised variable type ''"},
        {"END at column 0 ends a block whatever follows",
         "ON_RENDER\na\nENDxyz\nb\nON_NOTIFY\n END\nend\nEND\n",
         [&](CqList& l)
         {
             // "ENDxyz" closes the render block, so "b" belongs to nothing. In the notify block "
             // END" is indented and "end" is in lower case, so both stay in the script text.
             EXPECT_EQ(text(l, 8), "a\n");
             EXPECT_EQ(text(l, 11), " END\nend\n");
         }},
        {"declarations are not trimmed", "OPTIONS:2\nx,float,1.5\ny, float, 1.5\n",
         [&](CqList& l)
         {
             // The space after the comma becomes part of the type: " float" is unknown, the line
             // is reported and skipped, and x is the one option left.
             ASSERT_EQ(count(l, 5), 1);
             float v = 0;
             EXPECT_TRUE(qvar_GetValueEx(qlist_GetItemA(l.GetItemI(5), "x"), qVarID_float, &v));
             EXPECT_FLOAT_EQ(v, 1.5f);
         },
         "CqFilterFactory::ParseDeclaration error:\r\n - unrecognised variable type ' float'"},
        {"empty value, two fields, text after a third comma", "FILTERDATA:3\na,int,\nb,int\nc,string,x,y\n",
         [&](CqList& l)
         {
             const qelVar h = l.GetItemI(6);
             // An empty third field and a missing one both give 0. In the line for c the value
             // ends at the third comma, so "x" is kept and "y" is dropped.
             ASSERT_EQ(qlist_nItems(h), 3);
             EXPECT_EQ(FcInt(qlist_GetItemA(h, "a")), 0);
             EXPECT_EQ(FcInt(qlist_GetItemA(h, "b")), 0);
             EXPECT_EQ(Text(qlist_GetItemA(h, "c")), "x");
         }},
        {"hexadecimal flags read as 0", "FLAGS:0x10\n",
         [&](CqList& l)
         {
             // Starts at 1 so that the 0 must come from the entry: reading "0x10" as a decimal
             // number stops at the x.
             uint32_t f = 1;
             EXPECT_TRUE(qvar_GetValueEx(l.GetItemI(12), qVarID_uint, &f));
             EXPECT_EQ(f, 0u);
         }},
        {"flags -1 is the largest uint", "FLAGS:-1\n",
         [&](CqList& l)
         {
             uint32_t f = 0;
             EXPECT_TRUE(qvar_GetValueEx(l.GetItemI(12), qVarID_uint, &f));
             // -1 wraps round to 2^32 - 1 in an unsigned 32-bit value.
             EXPECT_EQ(f, 4294967295u);
         }},
        {"two blocks for one handler are joined", "ON_RENDER\na\nEND\nfree text\nON_RENDER ignored\nb\nEND\n",
         [&](CqList& l) { EXPECT_EQ(text(l, 8), "a\nb\n"); }},
        {"pin flags in any case; others reported and skipped", "PINFLAGS:2\npassthrough,1,0\nBOGUS,1,1\n",
         [&](CqList& l)
         {
             const qelVar h = l.GetItemI(13);
             // The BOGUS line uses up one of the two counted lines but makes no entry, so a single
             // entry of four ints is left.
             ASSERT_EQ(qlist_nItems(h), 1);
             const qelVar e = qlist_GetItemI(h, 0);
             EXPECT_EQ((std::vector<int32_t>{FcInt(qlist_GetItemI(e, 0)), FcInt(qlist_GetItemI(e, 1)),
                                             FcInt(qlist_GetItemI(e, 2)), FcInt(qlist_GetItemI(e, 3))}),
                       (std::vector<int32_t>{1, 1, 1, 0}));
         },
         "CqFilterFactory::ParsePinFlags error:\r\n - unrecognised pin flag type 'BOGUS'"},
        {"carriage returns dropped, last line without LF counts", "CLASS\rNAME:A\r\nINPUTS:1\r\nx,int,7",
         [&](CqList& l)
         {
             // The carriage return inside "CLASS\rNAME" goes as well, which makes the keyword
             // whole again. "x,int,7" ends with the file instead of a line feed and is still read.
             EXPECT_EQ(text(l, 0), "A");
             ASSERT_EQ(count(l, 3), 1);
             EXPECT_EQ(FcInt(qlist_GetItemA(l.GetItemI(3), "x")), 7);
         }},
    };
    for (const FcParseCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The reports are emptied for each case; otherwise the error of one case would break the
        // count of 0 expected in the next.
        G.Env.ClearReports();
        CqList list;
        ASSERT_TRUE(
            CqFilterFactory::LoadFilterScript(Write("case.qfilter", c.text).c_str(), list.GetHandle()));
        // Even a file with few keywords yields all 14 items, so the checks can index any of them;
        // the ASSERT stops before they would if the number differs.
        ASSERT_EQ(list.nItems(), 14);
        EXPECT_EQ(text(list, 2), (G.Env.Root() / "case.qfilter").string());
        c.check(list);
        if (c.report)
            EXPECT_TRUE(G.Env.HasError(c.report));
        else
            EXPECT_EQ(G.Env.ErrorCount(), 0u);
    }

    CqList missing;
    // A file that cannot be opened gives false and a report, in contrast to odd lines, which are
    // reported or passed over while the load succeeds.
    EXPECT_FALSE(CqFilterFactory::LoadFilterScript((G.Env.Root() / "none.qfilter").string().c_str(),
                                                   missing.GetHandle()));
    EXPECT_TRUE(G.Env.HasError("CqFilterFactory::LoadFilterScript error:\r\n - cannot open script file"));
}

// --- registry ------------------------------------------------------------------------

TEST_F(FilterClasses, ClassNamesAreByteExactAndOneNameIsOneClassWhoeverRegisteredIt)
{
    // The names differ only in case or by a trailing space and must make three classes, at indices
    // 0, 1 and 2.
    for (const char* name : {"A", "a", "A "})
        EXPECT_TRUE(
            Factory.RegisterFilter(name, "Test.Graph.Create", "Test.Fc.Render", nullptr, nullptr, nullptr, 0))
            << name;
    EXPECT_EQ(Factory.FindClassA("A "), 2);
    // Function and script classes share one set of names, so a file cannot take over "A".
    EXPECT_FALSE(RegisterScript("CLASSNAME:A\n"));
    EXPECT_TRUE(
        G.Env.HasError("CqFilterFactory::RegisterFilterScript error:\r\n - class name 'A' is taken\r\n"
                       " - request failed for script '" +
                       (G.Env.Root() / "class.qfilter").string() + "'"));
    // Type 1 is a function class: the refused file has not replaced the entry.
    EXPECT_EQ(Factory.GetClassType("A"), 1);

    ASSERT_TRUE(RegisterScript("CLASSNAME:S\n"));
    EXPECT_FALSE(
        Factory.RegisterFilter("S", "Test.Graph.Create", "Test.Fc.Render", nullptr, nullptr, nullptr, 0));
    EXPECT_TRUE(G.Env.HasError("CqFilterFactory::RegisterFilter error:\r\n - class name 'S' is taken"));
    // A file without a CLASSNAME line loads but leaves the name empty, and it is the registration
    // that refuses it.
    EXPECT_FALSE(RegisterScript("no class name\n"));
    EXPECT_TRUE(G.Env.HasError("CqFilterFactory::RegisterFilterScript error:\r\n - invalid class name"));
    // An options function that is named but not registered makes no entry.
    EXPECT_FALSE(
        Factory.RegisterFilter("B", "Test.Graph.Create", "Test.Fc.Render", "No.Such", nullptr, nullptr, 0));
    // Three function classes and S make 4; none of the refused calls left an entry. The indices
    // therefore end at 3, and asking for the type of 4 gives 0.
    EXPECT_EQ(qlist_nItems(Factory.GetHandle()), 4);
    EXPECT_EQ(Factory.GetClassType(4), 0);
}

TEST_F(FilterClasses, HandlersOfFunctionAndScriptClasses)
{
    AddClass("F", {});
    ASSERT_TRUE(RegisterScript("CLASSNAME:S\nON_RENDER\nreturn 0\nEND\n"));
    // For a function class the handler is the host's function variable. For a script class, below,
    // it is the string variable inside the registry entry itself, which is why the handles are
    // compared and not just the texts.
    EXPECT_EQ(Factory.GetRenderFunc("F"), qfunc_GetFunc("Test.Fc.Render"));
    EXPECT_EQ(Factory.GetOptionsFunc("F"), nullptr);
    const qelVar hEntry = Factory.GetClassDefinition(1);
    EXPECT_EQ(Factory.GetRenderFunc("S"), qlist_GetItemI(hEntry, 8));
    EXPECT_EQ(Text(Factory.GetRenderFunc("S")), "return 0\n");
    // S has no ON_OPTIONS block, yet gets the handle of its empty script, whereas F, which named
    // no options function, gets null.
    EXPECT_EQ(Factory.GetOptionsFunc("S"), qlist_GetItemI(hEntry, 9));
    EXPECT_EQ(G.Env.ErrorCount(), 0u);
}

TEST_F(FilterClasses, UnRegisterShiftsLaterEntriesAndWaitsForScriptFilters)
{
    for (const char* name : {"X", "Y", "Z"})
        AddClass(name, {});
    ASSERT_TRUE(Factory.UnRegisterFilter("Y"));
    // With X, Y and Z at 0, 1 and 2, removing Y moves Z to 1, and a new Y goes to the end at 2. An
    // index kept across UnRegisterFilter may therefore mean another class.
    EXPECT_EQ(Factory.FindClassA("Z"), 1);
    AddClass("Y", {});
    EXPECT_EQ(Factory.FindClassA("Y"), 2);
    EXPECT_FALSE(Factory.UnRegisterFilter("Y2"));
    EXPECT_TRUE(G.Env.HasError("CqFilterFactory::UnRegisterFilter error:\r\n - class name not found"));

    // Filters of a script class hold handles to its scripts.
    ASSERT_TRUE(RegisterScript("CLASSNAME:S\nOUTPUTS:1\nOut,int,\n"));
    CqFilter f;
    ASSERT_EQ(Add("S", f), 0);
    // The removal is refused while a filter lives, since its handles lead into the entry that
    // would be freed.
    EXPECT_FALSE(Factory.UnRegisterFilter("S"));
    EXPECT_TRUE(G.Env.ErrorContains("class 'S' is in use by 1 filter(s)"));
    // Once the only filter is gone nothing refers to the scripts, and the same call succeeds.
    ASSERT_TRUE(Graph.RemoveFilter(0));
    EXPECT_TRUE(Factory.UnRegisterFilter("S"));

    // A reset graph lets go of its script filters too.
    ASSERT_TRUE(RegisterScript("CLASSNAME:S\nOUTPUTS:1\nOut,int,\n"));
    ASSERT_EQ(Add("S", f), 0);
    ASSERT_TRUE(Graph.Reset());
    EXPECT_TRUE(Factory.UnRegisterFilter("S"));
}

TEST_F(FilterClasses, DestroyScriptsSeeOnlyTheFiltersLists)
{
    ASSERT_TRUE(RegisterScript("CLASSNAME:S\nINPUTS:1\nIn,int,\nON_DESTROY\ntidy\nEND\n"));
    CqFilter f;
    ASSERT_EQ(Add("S", f), 0);
    ASSERT_TRUE(Graph.RemoveFilter(0));
    // The class has no create script, so the one recorded run is the destroy script, started by
    // RemoveFilter.
    ASSERT_EQ(g_FcScripts.size(), 1u);
    EXPECT_EQ(g_FcScripts[0].text, "tidy\n");
    // The two are the option list and the filter data; the input pin "In" is not among them,
    // although create and render scripts are given the pins.
    ASSERT_EQ(g_FcScripts[0].externs.size(), 2u);
    EXPECT_EQ(g_FcScripts[0].externs[1].name, "FilterData");
}

TEST_F(FilterClasses, EnumerateHidesFlaggedClassesAndCopyHelperSkipsMaps)
{
    ASSERT_TRUE(
        Factory.RegisterFilter("Shown", "Test.Graph.Create", "Test.Fc.Render", nullptr, nullptr, nullptr, 0));
    ASSERT_TRUE(Factory.RegisterFilter("Hidden", "Test.Graph.Create", "Test.Fc.Render", nullptr, nullptr,
                                       nullptr, 1));
    ASSERT_TRUE(RegisterScript("CLASSNAME:Script\nFLAGS:1\n")); // no ClassFlags item
    CqList out;
    // A leftover item of another type shows that the enumeration empties its output list before
    // filling it.
    ASSERT_TRUE(qlist_CreateItem(out.GetHandle(), qVarID_int, "stale"));
    auto names = [&out]
    {
        std::vector<std::string> v;
        for (int i = 0; i < out.nItems(); ++i)
            v.push_back(Text(out.GetItemI(i)));
        return v;
    };
    ASSERT_TRUE(Factory.EnumerateClasses(&out, false));
    // "Hidden" was registered with flag 1 and is left out. The script class says FLAGS:1 too, but
    // is listed all the same.
    EXPECT_EQ(names(), (std::vector<std::string>{"Shown", "Script"}));
    ASSERT_TRUE(Factory.EnumerateClasses(&out, true));
    EXPECT_EQ(names(), (std::vector<std::string>{"Shown", "Hidden", "Script"}));
    EXPECT_FALSE(Factory.EnumerateClasses(nullptr, true));

    CqList src, dest;
    const int32_t seven = 7;
    ASSERT_TRUE(qvar_SetValueEx(qlist_CreateItem(src.GetHandle(), qVarID_int, "n"), qVarID_int, &seven));
    const qelVar hInner = qlist_CreateItem(src.GetHandle(), qVarID_varlist, "inner");
    ASSERT_TRUE(qstr_SetText(qlist_CreateItem(hInner, qVarID_string, nullptr), "deep"));
    const qelVar hMap = qlist_CreateItem(src.GetHandle(), qVarID_map, "M");
    ASSERT_TRUE(hMap);
    // Nested lists are copied in depth: "inner" must arrive as a new variable with the same text
    // in it, so changing the copy leaves the source alone.
    ASSERT_TRUE(CqFilterFactory::CopyHelper(dest.GetHandle(), src.GetHandle()));
    ASSERT_EQ(dest.nItems(), 3);
    EXPECT_EQ(FcInt(dest.GetItemA("n")), 7);
    const qelVar hCopied = dest.GetItemA("inner");
    EXPECT_NE(hCopied, hInner);
    EXPECT_EQ(Text(qlist_GetItemI(hCopied, 0)), "deep");
    // The map still takes its place in the copy, as a map variable with its own handle, which
    // makes the count 3.
    EXPECT_TRUE(qvar_IsType(dest.GetItemA("M"), qVarID_map));
    EXPECT_NE(dest.GetItemA("M"), hMap);
}

// --- creation --------------------------------------------------------------------------

TEST_F(FilterClasses, CreationNamesTheFilterAndTakesTheGraphsNextUID)
{
    // The filter is named after what follows the dot. With no dot, or with nothing after it, the
    // whole class name is used.
    const std::pair<const char*, const char*> names[] = {
        {"General.CastType", "CastType"}, {"NoDot", "NoDot"}, {"Ends.", "Ends."}};
    for (const auto& [cls, filterName] : names)
    {
        AddClass(cls, {{"Out", 1, qVarID_int}});
        CqFilter f;
        ASSERT_GE(Add(cls, f), 0);
        EXPECT_STREQ(f.GetFilterName(), filterName);
    }
    const qelVar hLast = qlist_GetItemA(Graph.GetHandle(), "LastUID");
    // The graph keeps the last UID it gave out, so 41 here makes 42 the next one.
    const uint32_t last = 41;
    ASSERT_TRUE(qvar_SetValueEx(hLast, qVarID_uint, &last));
    CqFilter f;
    ASSERT_GE(Add("NoDot", f), 0);
    EXPECT_EQ(f.GetUID(), 42u);
    // A UID given by the caller does not move the counter: after adding a filter with 7 it still
    // reads 42.
    ASSERT_GE(Graph.AddFilter("NoDot", 7), 0);
    uint32_t now = 0;
    ASSERT_TRUE(qvar_GetValueEx(hLast, qVarID_uint, &now));
    EXPECT_EQ(now, 42u);

    // A graph that has run out of UIDs creates no filter with UID 0.
    const uint32_t max = std::numeric_limits<uint32_t>::max();
    // One more than the largest uint wraps to 0, which is no valid UID, so the creation must fail.
    ASSERT_TRUE(qvar_SetValueEx(hLast, qVarID_uint, &max));
    const int before = Graph.nFilters();
    EXPECT_EQ(Graph.AddFilter("NoDot", 0), -1);
    EXPECT_TRUE(G.Env.HasError("CqFilterFactory::CreateFilter error:\r\n - cannot set filter UID"));
    // The refused filter must not stay in the graph half made.
    EXPECT_EQ(Graph.nFilters(), before);
}

TEST_F(FilterClasses, ScriptClassesGetTheirPinsBeforeTheCreateScriptRuns)
{
    ASSERT_TRUE(
        RegisterScript("CLASSNAME:Fc.Script\nINPUTS:2\nCount,int,3\nScale,float,\nOUTPUTS:1\nName,string,\n"
                       "FILTERDATA:1\nSeed,int,9\nPINFLAGS:1\nPASSTHROUGH,0,1\n"
                       "ON_CREATE\nmake pins\nEND\n"));
    CqFilter f;
    ASSERT_EQ(Add("Fc.Script", f), 0);
    // Type 2 is a script class.
    EXPECT_EQ(f.GetClassType(), 2);
    ASSERT_EQ(f.nIPins(), 2);
    ASSERT_EQ(f.nOPins(), 1);
    CqPin count = IPin(f, 0), scale = IPin(f, 1), name = OPin(f, 0);
    EXPECT_STREQ(count.GetName(), "Count");
    // The third field of an INPUTS line becomes the pin's starting value; Scale leaves it empty.
    EXPECT_EQ(FcInt(count.GetValue()), 3);
    EXPECT_EQ(scale.GetTypeID(), qVarID_float);
    EXPECT_EQ(name.GetTypeID(), qVarID_string);
    EXPECT_EQ(FcInt(qlist_GetItemA(f.GetFilterDataList(), "Seed")), 9);
    EXPECT_EQ(f.FindPinFlag(QF_PINFLAG_PASSTHROUGH, 0, QF_PIN_OUTPUT, 0), 0);

    ASSERT_EQ(g_FcScripts.size(), 1u);
    EXPECT_EQ(g_FcScripts[0].text, "make pins\n");
    std::vector<std::string> seen;
    for (const FcSeenItem& item : g_FcScripts[0].externs)
        seen.push_back(item.name);
    // The pins can only be in this list if they were made before the script ran. The order is the
    // two lists, then inputs, then outputs, each as declared.
    EXPECT_EQ(seen, (std::vector<std::string>{"Options", "FilterData", "Count", "Scale", "Name"}));
    EXPECT_EQ(g_FcScripts[0].externs[3].type, qVarID_float);

    // A create script answering anything but 0 refuses the filter.
    g_FcAnswer = 1;
    // The answer 1 takes the new filter back: AddFilter gives -1 and the graph keeps just the
    // first one.
    EXPECT_EQ(Graph.AddFilter("Fc.Script", 0), -1);
    EXPECT_TRUE(G.Env.HasError(
        "CqFilterFactory::CreateFilter error:\r\n - call to filter create script returned false"));
    EXPECT_EQ(Graph.nFilters(), 1);
}

TEST_F(FilterClasses, OptionsFlagFollowsTheClassesOptions)
{
    // Filled in by hand because the fixture's AddClass can name no options function and declares
    // no options.
    Classes()["Fc.WithFunc"] = ClassWith({{"Out", 1, qVarID_int}});
    ASSERT_TRUE(Factory.RegisterFilter("Fc.WithFunc", "Test.Graph.Create", "Test.Fc.Render",
                                       "Test.Graph.Options", nullptr, nullptr, 0));
    Classes()["Fc.WithOption"] = ClassWith({{"Out", 1, qVarID_int}}, {{"Size", qVarID_int}});
    ASSERT_TRUE(Factory.RegisterFilter("Fc.WithOption", "Test.Graph.Create", "Test.Fc.Render", nullptr,
                                       nullptr, nullptr, 0));
    AddClass("Fc.Plain", {{"Out", 1, qVarID_int}});
    ASSERT_TRUE(Factory.RegisterFilterScript(Write("a.qfilter", "CLASSNAME:Fc.ScriptPlain\n").c_str()));
    ASSERT_TRUE(Factory.RegisterFilterScript(
        Write("b.qfilter", "CLASSNAME:Fc.ScriptOpt\nOPTIONS:1\nk,int,1\n").c_str()));
    ASSERT_TRUE(Factory.RegisterFilterScript(
        Write("c.qfilter", "CLASSNAME:Fc.ScriptUI\nON_OPTIONS\nedit\nEND\n").c_str()));
    // Flag 2 marks a filter that has something to edit. An options function, a declared option or
    // an options script is enough on its own; the two plain classes have none of them and get 0.
    const std::pair<const char*, uint32_t> cases[] = {{"Fc.WithFunc", 2},  {"Fc.WithOption", 2},
                                                      {"Fc.Plain", 0},     {"Fc.ScriptPlain", 0},
                                                      {"Fc.ScriptOpt", 2}, {"Fc.ScriptUI", 2}};
    for (const auto& [cls, flags] : cases)
    {
        CqFilter f;
        ASSERT_GE(Add(cls, f), 0) << cls;
        EXPECT_EQ(Flags(f), flags) << cls;
    }
    EXPECT_TRUE(g_FcScripts.empty()) << "empty create scripts are not run";
}

// --- rendering -------------------------------------------------------------------------

TEST_F(FilterClasses, RenderResetsOnlyUnconnectedPointerInputs)
{
    AddClass("Fc.Inputs", {{"N", 0, qVarID_int}, {"P", 0, qVarID_voidptr}, {"H", 0, qVarID_hvar}});
    CqFilter f;
    ASSERT_EQ(Add("Fc.Inputs", f), 0);
    const int32_t n = 17;
    // Any address that is not null will do; it is never followed, only compared after the render.
    void* p = &g_FcRenders;
    qelVar h = Graph.GetHandle();
    ASSERT_TRUE(qvar_SetValueEx(IPin(f, 0).GetValue(), qVarID_int, &n));
    ASSERT_TRUE(qvar_SetValueEx(IPin(f, 1).GetValue(), qVarID_voidptr, &p));
    ASSERT_TRUE(qvar_SetValueEx(IPin(f, 2).GetValue(), qVarID_hvar, &h));
    ASSERT_TRUE(f.Render());
    EXPECT_EQ(g_FcRenders, 1);
    EXPECT_EQ(FcInt(IPin(f, 0).GetValue()), 17);
    ASSERT_TRUE(qvar_GetValueEx(IPin(f, 1).GetValue(), qVarID_voidptr, &p));
    ASSERT_TRUE(qvar_GetValueEx(IPin(f, 2).GetValue(), qVarID_hvar, &h));
    // A pointer or handle left in an input without a source could refer to something already
    // freed, so both come back null, while the plain int keeps its 17.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(h, nullptr);

    ASSERT_TRUE(f.AddFlags(QF_FLAG_SUSPENDED));
    // A suspended filter is skipped with a warning and counts as success; the unchanged render
    // count shows that the handler was not called.
    EXPECT_TRUE(f.Render());
    EXPECT_EQ(g_FcRenders, 1);
    EXPECT_TRUE(G.Env.HasError("CqFilter::Render warning:\r\n - filter has been suspended"));
}

TEST_F(FilterClasses, RenderHandlerResults)
{
    AddClass("Fc.Fn", {{"Out", 1, qVarID_int}});
    CqFilter fn;
    ASSERT_EQ(Add("Fc.Fn", fn), 0);
    g_FcRenderCode = 3;
    G.Env.ClearReports();
    EXPECT_FALSE(fn.Render());
    const std::string line =
        "CqFilter::Render error:\r\n - call to filter render function returned error code";
    const std::string log = G.Env.LogText();
    EXPECT_NE(log.find(line), std::string::npos);
    // The first and the last place of the line are the same, so the failure is reported exactly
    // once.
    EXPECT_EQ(log.find(line), log.rfind(line));

    ASSERT_TRUE(
        RegisterScript("CLASSNAME:Fc.S\nINPUTS:1\nIn,int,2\nOUTPUTS:1\nOut,int,\nON_RENDER\nwork\nEND\n"));
    CqFilter s;
    ASSERT_EQ(Add("Fc.S", s), 1);
    EXPECT_TRUE(s.Render());
    ASSERT_EQ(g_FcScripts.size(), 1u);
    EXPECT_EQ(g_FcScripts[0].text, "work\n");
    // Options and FilterData come first, so the pins start at index 2.
    ASSERT_EQ(g_FcScripts[0].externs.size(), 4u);
    EXPECT_EQ(g_FcScripts[0].externs[2].name, "In");
    EXPECT_EQ(g_FcScripts[0].externs[3].name, "Out");

    // A script reports success with 0, so 4 is a failure although the script itself ran.
    g_FcAnswer = 4;
    EXPECT_FALSE(s.Render());
    // The text takes precedence over the 4 still set, and a result that is not an int64 must fail
    // with a report naming the type it got.
    g_FcAnswerText = true;
    G.Env.ClearReports();
    EXPECT_FALSE(s.Render());
    EXPECT_TRUE(G.Env.HasError(
        "CqFilter::Render error:\r\n - invalid script rval type (int64 expected, string/11 returned)"));
}

TEST_F(FilterClasses, ReportErrorNamesTheFilterThroughTheGraphPlugin)
{
    AddClass("Fc.Named", {{"Out", 1, qVarID_int}});
    CqFilter f;
    ASSERT_EQ(Add("Fc.Named", f), 0);
    const std::pair<const char*, const char*> refused[] = {{nullptr, "invalid error message"},
                                                           {"", "zero-length error message"}};
    // Unusable messages are refused by ReportError itself, before it looks for the plug-in's
    // function.
    for (const auto& [message, report] : refused)
    {
        f.ReportError(message);
        EXPECT_TRUE(G.Env.HasError(std::string("CqFilter::ReportError error:\r\n - ") + report));
    }
    f.ReportError("bad", "");
    EXPECT_TRUE(G.Env.HasError("CqFilter::ReportError error:\r\n - zero-length function name"));
    CqFilter detached;
    detached.ReportError("bad");
    EXPECT_TRUE(G.Env.HasError("CqFilter::ReportError error:\r\n - no filter attached"));
    // The call is in order now, but nothing has registered the reporting function yet, so this is
    // the error expected.
    f.ReportError("bad");
    EXPECT_TRUE(G.Env.HasError(
        "CqFilter::ReportError error:\r\n - cannot get 'QelGraph.ReportFilterError' function"));

    g_FcFilterErrors.clear();
    ASSERT_TRUE(FcRegister(G.Env.Manager, FcReportFilterError, "QelGraph.ReportFilterError", VarID_void,
                           {{"hFilter", VarID_hvar}, {"FuncName", VarID_string}, {"Message", VarID_string}}));
    f.ReportError("input is empty");
    // The filter goes by its own name, "Named", not by its class "Fc.Named"; "OnRender" is the
    // function name used when the caller gives none.
    EXPECT_EQ(g_FcFilterErrors, (std::vector<std::string>{"Named", "OnRender", "input is empty"}));
}

// --- running -------------------------------------------------------------------------------

TEST_F(FilterClasses, SweepsRenderInDataOrder)
{
    AddClass("Fc.Int", {{"In", 0, qVarID_int}, {"Out", 1, qVarID_int}});
    CqFilter b, a;
    // B goes in first although it needs A's output, so the order in the graph is the reverse of
    // the data order.
    ASSERT_EQ(Add("Fc.Int", b), 0);
    ASSERT_EQ(Add("Fc.Int", a), 1);
    Connect(a, 0, b, 0);
    // The sweep reaches B at index 0 before A has rendered and passes it over, then renders A. The
    // result is the number of filters still to do, so 1 here and 0 after the second sweep.
    EXPECT_EQ(Graph.Render(), 1);
    EXPECT_EQ(Flags(a), QF_FLAG_RENDERED);
    EXPECT_EQ(Flags(b), 0u);
    EXPECT_EQ(Graph.Render(), 0);
    EXPECT_EQ(Flags(b), QF_FLAG_RENDERED);

    CqGraph forward;
    ASSERT_TRUE(forward.Create());
    const int ia = forward.AddFilter("Fc.Int", 0), ib = forward.AddFilter("Fc.Int", 0);
    CqFilter fa, fb;
    ASSERT_TRUE(forward.GetFilter(fa, ia) && forward.GetFilter(fb, ib));
    CqPin o = OPin(fa, 0), i = IPin(fb, 0);
    ASSERT_EQ(forward.ConnectPins(&i, &o), 0);
    // With the source in front, one sweep is enough: A is done by the time the sweep gets to B.
    EXPECT_EQ(forward.Render(), 0);
    ASSERT_TRUE(forward.Delete());
}

TEST_F(FilterClasses, RunSuspendsWhatCannotRenderAndStopsAtAFailure)
{
    AddClass("Fc.Int", {{"In", 0, qVarID_int}, {"Out", 1, qVarID_int}});
    AddClass("Fc.Fails", {{"In", 0, qVarID_int}, {"Out", 1, qVarID_int}});
    CqFilter a, b, c, lone;
    ASSERT_EQ(Add("Fc.Int", a), 0);
    ASSERT_EQ(Add("Fc.Int", b), 1);
    ASSERT_EQ(Add("Fc.Int", c), 2);
    ASSERT_EQ(Add("Fc.Int", lone), 3);
    Connect(a, 0, b, 0);
    Connect(b, 0, c, 0);
    // B can never render, so C never gets its input; both have to be given up or the run would not
    // end.
    ASSERT_TRUE(b.AddFlags(QF_FLAG_DISABLED));
    ASSERT_TRUE(Graph.Run());
    EXPECT_EQ(Flags(a), QF_FLAG_RENDERED);
    EXPECT_EQ(Flags(b), QF_FLAG_DISABLED | QF_FLAG_SUSPENDED);
    EXPECT_EQ(Flags(c), QF_FLAG_SUSPENDED);
    // This filter is joined to nothing and is suspended as well, although its handler would
    // succeed.
    EXPECT_EQ(Flags(lone), QF_FLAG_SUSPENDED);
    // State 0 means stopped; each run has to come back to it, whether it succeeds or fails.
    EXPECT_EQ(Graph.GetRunState(), 0);

    // The middle filter of a chain fails: the run fails and only the first
    // filter is done.
    CqGraph chain;
    ASSERT_TRUE(chain.Create());
    // The indices follow the data, so the first sweep reaches the failing filter right after its
    // source.
    const int i0 = chain.AddFilter("Fc.Int", 0), i1 = chain.AddFilter("Fc.Fails", 0),
              i2 = chain.AddFilter("Fc.Int", 0);
    CqFilter f0, f1, f2;
    ASSERT_TRUE(chain.GetFilter(f0, i0) && chain.GetFilter(f1, i1) && chain.GetFilter(f2, i2));
    for (auto [from, to] : {std::pair{&f0, &f1}, std::pair{&f1, &f2}})
    {
        CqPin o = OPin(*from, 0), i = IPin(*to, 0);
        ASSERT_EQ(chain.ConnectPins(&i, &o), 0);
    }
    EXPECT_FALSE(chain.Run());
    EXPECT_EQ(Flags(f0), QF_FLAG_RENDERED);
    // The failing filter is marked neither rendered nor suspended, and the one after it is never
    // reached, so both flags stay 0.
    EXPECT_EQ(Flags(f1), 0u);
    EXPECT_EQ(Flags(f2), 0u);
    EXPECT_EQ(chain.GetRunState(), 0);
    ASSERT_TRUE(chain.Delete());
}

TEST_F(FilterClasses, PullsCopyOrCastByType)
{
    AddClass("Fc.Float", {{"Out", 1, qVarID_float}});
    AddClass("Fc.String", {{"Out", 1, qVarID_string}});
    AddClass("Fc.Int", {{"In", 0, qVarID_int}});
    CqFilter fl, st, i1, i2;
    ASSERT_EQ(Add("Fc.Float", fl), 0);
    ASSERT_EQ(Add("Fc.String", st), 1);
    ASSERT_EQ(Add("Fc.Int", i1), 2);
    ASSERT_EQ(Add("Fc.Int", i2), 3);
    const float v = 2.7f;
    // Set before the run; this works because Test.Fc.Render does not write the output pins.
    ASSERT_TRUE(qvar_SetValueEx(OPin(fl, 0).GetValue(), qVarID_float, &v));
    ASSERT_TRUE(qstr_SetText(OPin(st, 0).GetValue(), "12abc"));
    Connect(fl, 0, i1, 0);
    Connect(st, 0, i2, 0);

    CqPin early = IPin(i1, 0);
    // A pull needs a source that has rendered; the value already in its output pin is not enough.
    EXPECT_FALSE(early.Pull());
    EXPECT_TRUE(G.Env.HasError("CqPin::Pull error:\r\n - peer filter is not ready"));

    ASSERT_TRUE(Graph.Run());
    // Casting 2.7 to int cuts off the fraction, and of "12abc" the leading digits are read.
    EXPECT_EQ(FcInt(IPin(i1, 0).GetValue()), 2);
    EXPECT_EQ(FcInt(IPin(i2, 0).GetValue()), 12);
}

TEST_F(FilterClasses, ARunCanBeRefusedOrAborted)
{
    AddClass("Fc.Int", {{"In", 0, qVarID_int}, {"Out", 1, qVarID_int}}, true);
    CqFilter b, a;
    ASSERT_EQ(Add("Fc.Int", b), 0);
    ASSERT_EQ(Add("Fc.Int", a), 1);
    Connect(a, 0, b, 0);

    // A negative answer to the start notification stops the run before any filter renders, and Run
    // reports it as a failure.
    g_FcRunStartAnswer = -2;
    EXPECT_FALSE(Graph.Run());
    EXPECT_TRUE(G.Env.HasError("CqGraph::Run error:\r\n - run aborted by filter notification"));
    EXPECT_EQ(g_FcRenders, 0);
    EXPECT_EQ(Graph.GetRunState(), 0);
    // Put back, or the run below would be refused before its abort could be tried.
    g_FcRunStartAnswer = 1;

    // Abort while stopped changes nothing.
    EXPECT_TRUE(Graph.Abort());
    EXPECT_EQ(Graph.GetRunState(), 0);

    // An abort during the first sweep ends the run before B renders.
    g_FcOnRender = [this](CqFilter&) { EXPECT_TRUE(Graph.Abort()); };
    EXPECT_TRUE(Graph.Run());
    // The abort comes from inside A's handler, which may still finish, so A counts as rendered. B
    // stands before A in the graph and would need a second sweep, which no longer starts. Run
    // still returns true: unlike a refusal, an abort is no failure.
    EXPECT_EQ(Flags(a), QF_FLAG_RENDERED);
    EXPECT_EQ(Flags(b), 0u);
    EXPECT_EQ(Graph.GetRunState(), 0);
}

TEST_F(FilterClasses, ARunOnAnotherThreadStopsWhenAskedFromThisOne)
{
    AddClass("Fc.Int", {{"In", 0, qVarID_int}, {"Out", 1, qVarID_int}});
    CqFilter b, a;
    ASSERT_EQ(Add("Fc.Int", b), 0);
    ASSERT_EQ(Add("Fc.Int", a), 1);
    Connect(a, 0, b, 0);
    // "started" tells this thread that A's handler is running, and "go" lets the handler return.
    // Both are atomic because two threads use them.
    std::atomic<bool> started{false}, go{false};
    g_FcOnRender = [&](CqFilter&)
    {
        started = true;
        while (!go)
            std::this_thread::yield();
    };
    // A second accessor on the same graph, so the request has to travel through the graph's shared
    // variables and not through a member of the object the worker is using.
    CqGraph stopper;
    ASSERT_TRUE(stopper.Attach(Graph.GetHandle()));
    // An ordinary bool will do, since it is read only after join, which orders the worker's write
    // before the read.
    bool ran = false;
    std::thread worker([&] { ran = Graph.Run(); });
    while (!started)
        std::this_thread::yield();
    // The handler is held until "go" is set below, so this call must return without waiting for
    // the run to end; otherwise both threads would wait for each other.
    EXPECT_TRUE(stopper.Abort());
    go = true;
    worker.join();
    EXPECT_TRUE(ran);
    // Only A has rendered: the abort was in place before its handler returned, so B's turn never
    // came.
    EXPECT_EQ(g_FcRenders, 1);
    EXPECT_EQ(stopper.GetRunState(), 0);
    EXPECT_TRUE(stopper.Abort());
    EXPECT_EQ(stopper.GetRunState(), 0);
}

// --- a class read from a file, run by the script plug-in ------------------------------------

class FilterScriptRun : public FilterClasses
{
  protected:
    void SetUp() override
    {
        StandInScripts = false;
        FilterClasses::SetUp();
        // The runner works in the resources folder.
        g_FcResources = G.Env.Root().string();
        // Registered before the plug-in is loaded, so the path is there whenever the plug-in asks
        // for it.
        ASSERT_TRUE(FcRegister(G.Env.Manager, FcGetPath, "application.GetPath", VarID_string,
                               {{"PathName", VarID_string}}));
        ASSERT_TRUE(G.Env.Load(m4tr::test::ExtensionsBuildDir() / "QelScript_x64.qel", "QelScript"))
            << G.Env.LogText();
        G.Env.ClearReports();
    }
};

TEST_F(FilterScriptRun, AClassFromAFileAddsOneInAGraph)
{
    // The script reads and sets the pins as variables under their declared names, and its "return
    // 0" is what marks the render as successful.
    ASSERT_TRUE(RegisterScript("CLASSNAME:Math.AddOne\nINPUTS:1\nInput,int,0\nOUTPUTS:1\nOutput,int,\n"
                               "ON_RENDER\nset Output <add Input 1>\nreturn 0\nEND\n"));
    AddClass("Fc.Const", {{"Out", 1, qVarID_int}});
    // The hook is reached only from Test.Fc.Render, so it runs for the source alone; Math.AddOne
    // is rendered by its script. It writes 41, and the script makes that 42.
    g_FcOnRender = [](CqFilter& f)
    {
        const int32_t v = 41;
        EXPECT_TRUE(qvar_SetValueEx(OPin(f, 0).GetValue(), qVarID_int, &v));
    };
    CqFilter source, addOne;
    ASSERT_EQ(Add("Fc.Const", source), 0);
    ASSERT_EQ(Add("Math.AddOne", addOne), 1);
    Connect(source, 0, addOne, 0);
    ASSERT_TRUE(Graph.Run()) << G.Env.LogText();
    EXPECT_EQ(FcInt(OPin(addOne, 0).GetValue()), 42);
    EXPECT_EQ(Flags(addOne), QF_FLAG_RENDERED);
}
} // namespace
