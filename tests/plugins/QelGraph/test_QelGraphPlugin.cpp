// The graph plug-in's start-up, registered functions and shutdown, loaded by
// the extension manager beside the filter plug-ins.
#include "QgTestEnv.h"

using namespace qg_test;

namespace
{
// Listed in the order in which the classes register when the plug-ins load as QG_fileio,
// QG_script, QG_var. The tests compare whole lists, so the order counts as much as the names.
const std::vector<std::string> kFilterPluginClasses = {
    "File.SaveMapFile",  "File.LoadMapFile", "File.ExportMosaic", "File.FindFormat", "File.FindDefaultFormat",
    "Advanced.QelScript", "Variable.bool",   "Variable.byte",     "Variable.short",  "Variable.ushort",
    "Variable.int",       "Variable.uint",   "Variable.int64",    "Variable.float",  "Variable.double",
    "Variable.string",    "Variable.colour"};

// The first list is taken by value, so the caller's copy stays as it was and can be used again.
std::vector<std::string> GpJoin(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST(QelGraphPlugin, ScriptClassesComeFirstThenTheCastsThenTheFilterPlugins)
{
    QgEnv G;
    // The four files cover the cases of the folder scan: a full definition with an output, a
    // second file claiming the same class, a file with another extension, and one in a subfolder.
    // The first and the last give classes, with Zeta before Alpha, so the list is not sorted by
    // name.
    G.Write("Filters/a.qfilter", "CLASSNAME:Zeta\r\nOUTPUTS:1\r\nOut,int,3\r\n");
    G.Write("Filters/b.qfilter", "CLASSNAME:Zeta\n"); // taken: skipped
    G.Write("Filters/notes.txt", "CLASSNAME:NotAFilter\n");
    G.Write("Filters/sub/c.qfilter", "CLASSNAME:Alpha\n");
    ASSERT_TRUE(G.Load("QelGraph")) << G.Env.LogText();
    const std::vector<std::string> own = {"Zeta", "Alpha", "General.CastType", "General.CastType2"};
    EXPECT_EQ(G.Classes(), own) << G.Env.LogText();
    EXPECT_TRUE(G.Env.ErrorContains("class name 'Zeta' is taken"));

    // This load order decides the order of the classes expected below.
    for (const char* name : {"QG_fileio", "QG_script", "QG_var"})
        ASSERT_TRUE(G.Load(name)) << name << "\n" << G.Env.LogText();
    // Listed twice: the list is emptied first; hidden classes are listed too.
    ASSERT_TRUE(G.BindFactory());
    // The last argument, 1, makes the class hidden. It is registered after the plug-ins and so
    // comes last in the list.
    ASSERT_TRUE(G.Factory.RegisterFilter("Hidden", "QelGraph.FilterFactory.Create.QelGraphDefault",
                                         "QelGraph.FilterFactory.Render.General.CastType", nullptr, nullptr,
                                         nullptr, 1));
    const auto all = GpJoin(GpJoin(own, kFilterPluginClasses), {"Hidden"});
    EXPECT_EQ(G.Classes(), all);
    EXPECT_EQ(G.Classes(), all);
}

TEST(QelGraphPlugin, WithoutAFiltersFolderOnlyTheCastsAreRegistered)
{
    QgEnv G;
    // A missing folder is no error: the plug-in still starts, with the two classes it registers
    // itself.
    ASSERT_TRUE(G.Load("QelGraph")) << G.Env.LogText();
    EXPECT_EQ(G.Classes(), (std::vector<std::string>{"General.CastType", "General.CastType2"}));
}

TEST(QelGraphPlugin, FilterPluginsRefuseToStartWithoutTheGraphPlugin)
{
    for (const char* name : {"QG_fileio", "QG_script", "QG_var"})
    {
        // Each plug-in gets a new environment, so nothing loaded in an earlier round can help it
        // to start.
        QgEnv G;
        EXPECT_FALSE(G.Load(name)) << name;
        // The refusal must leave no class factory behind under the shared name. The graph plug-in
        // is then loaded to show that it starts normally afterwards, with just its two casts.
        EXPECT_EQ(qvar_GetSharedVar(QelGraph::kClassFactoryName), nullptr) << name;
        ASSERT_TRUE(G.Load("QelGraph"));
        EXPECT_EQ(G.Classes().size(), 2u) << name << ": no class of the refused plug-in";
    }
}

TEST(QelGraphPlugin, RegisterClassNeedsAllFiveFunctionNames)
{
    QgEnv G;
    ASSERT_TRUE(G.Load("QelGraph"));
    const std::string create = "QelGraph.FilterFactory.Create.QelGraphDefault";
    const std::string render = "QelGraph.FilterFactory.Render.General.CastType";
    const std::string options = "QelGraph.FilterFactory.Options.General.CastType2";
    const std::string destroy = "QelGraph.FilterFactory.Destroy.QelGraphDefault";
    const std::string notify = "QelGraph.FilterFactory.Notify.General.CastType";
    // Starts as true, so the false expected next must have been written by the call.
    bool registered = true;
    // The empty fourth text is the options function. The call itself goes through and the refusal
    // is in its result, so the two are checked separately.
    ASSERT_TRUE(G.CallBool("QelGraph.RegisterClass", {"Mine", create, render, "", destroy, notify}, &registered));
    EXPECT_FALSE(registered);
    EXPECT_TRUE(
        G.Env.HasError("CqFilterFactory::RegisterFilter error:\r\n - cannot get Options function handle"));
    // The same class name is accepted now, so the refused attempt did not leave it taken.
    ASSERT_TRUE(G.CallBool("QelGraph.RegisterClass", {"Mine", create, render, options, destroy, notify}, &registered));
    EXPECT_TRUE(registered);
    // Through the registry itself an absent options function is allowed.
    ASSERT_TRUE(G.BindFactory());
    EXPECT_TRUE(G.Factory.RegisterFilter("Plain", create.c_str(), render.c_str(), nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(G.Classes(), (std::vector<std::string>{"General.CastType", "General.CastType2", "Mine", "Plain"}));

    ASSERT_TRUE(G.CallBool("QelGraph.UnRegisterClass", {"Mine"}, &registered));
    EXPECT_TRUE(registered);
    // Removing a class that is already gone is an ordinary call with the result false.
    ASSERT_TRUE(G.CallBool("QelGraph.UnRegisterClass", {"Mine"}, &registered));
    EXPECT_FALSE(registered);
}

TEST(QelGraphPlugin, FilterErrorsNameTheFilterAndKeepTheirTextsAsData)
{
    QgEnv G;
    ASSERT_TRUE(G.LoadAll()) << G.Env.LogText();
    CqFilter filter;
    ASSERT_TRUE(G.Add("Variable.int", filter));
    G.Env.ClearReports();
    // Calls the registered function as a plug-in would: filter handle, function name, message. It
    // returns whether the call succeeded, so the refusals below can be checked too.
    auto report = [&](const char* function, const char* message)
    {
        CqFunc func;
        EXPECT_TRUE(func.GetFunc("QelGraph.ReportFilterError"));
        qelVar h = filter.GetHandle();
        EXPECT_TRUE(func.SetArgValue(0, qVarID_hvar, &h));
        EXPECT_TRUE(func.SetArgText(1, function));
        EXPECT_TRUE(func.SetArgText(2, message));
        return func.Execute2(nullptr, nullptr);
    };
    // Both texts hold percent signs that a format function would replace. They must appear
    // unchanged in the report, after the line that gives the filter's name and class.
    EXPECT_TRUE(report("OnRender %n", "100%s done %d"));
    EXPECT_TRUE(G.Env.HasError("QelGraph error: '1: int' filter (class 'Variable.int')\r\n -> OnRender %n : "
                               "100%s done %d"))
        << G.Env.LogText();
    // Needed for the count at the end: the two refused calls must add no report, so the count has
    // to start from 0.
    G.Env.ClearReports();
    // An empty message and an empty function name are each refused.
    EXPECT_FALSE(report("OnRender", ""));
    EXPECT_FALSE(report("", "message"));
    EXPECT_EQ(G.Env.ErrorCount(), 0u);
}

TEST(QelGraphPlugin, WindowFunctionsWithoutTheEditorAndANewGraph)
{
    QgEnv G;
    ASSERT_TRUE(G.Load("QelGraph"));
    // Set to true so that the two false results that follow cannot be the start value.
    bool result = true;
    ASSERT_TRUE(G.CallBool("QelGraph.IsShown", {}, &result));
    EXPECT_FALSE(result);
    ASSERT_TRUE(G.CallBool("QelGraph.ShowWnd", {}, &result));
    EXPECT_FALSE(result);
    // No window loop in this test: the window cannot be made.
    EXPECT_TRUE(G.Env.HasError("CQelGraphWnd::ShowWnd error:\r\n - cannot create window"));
    ASSERT_TRUE(G.CallBool("QelGraph.HideWnd", {}, &result));
    EXPECT_TRUE(result); // hiding a hidden editor succeeds
    ASSERT_TRUE(G.CallBool("QelGraph.NewGraph", {}, &result));
    EXPECT_TRUE(result);
    CqFunc state;
    ASSERT_TRUE(state.GetFunc("QelGraph.GetRunState"));
    // Execute gives back a handle to the returned variable. The -1 below is not the expected
    // state, so a 0 must come from the plug-in.
    const qelVar hState = state.Execute();
    int32_t value = -1;
    ASSERT_TRUE(qvar_GetValueEx(hState, qVarID_int, &value));
    EXPECT_EQ(value, 0);
    // An empty graph runs at once.
    ASSERT_TRUE(G.CallBool("QelGraph.RunGraph", {}, &result));
    EXPECT_TRUE(result);
    // The test never creates this file: the refusal is about the type, and it is shown in a
    // message box, which the test environment records.
    ASSERT_TRUE(G.CallBool("QelGraph.LoadGraphFile", {"graph.txt"}, &result));
    EXPECT_FALSE(result);
    EXPECT_EQ(G.Env.BoxTexts(), (std::vector<std::string>{"Unsupported file type."})) << G.Env.LogText();
}
