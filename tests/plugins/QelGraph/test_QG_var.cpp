// The constant filter classes: their value on the output pin at each run,
// and their refusals.
#include "QgTestEnv.h"

using namespace qg_test;

namespace
{
// Reports left over from loading the plug-ins are cleared in the set-up, so an error text found
// later by a test comes from the test's own steps.
class QgVar : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(G.LoadAll()) << G.Env.LogText();
        G.Env.ClearReports();
    }

    // A script filter that takes the constant, so that it is rendered.
    void Consume(CqFilter& constant)
    {
        ASSERT_TRUE(G.Add("Advanced.QelScript", Sink));
        // The script text is set before the graph runs; a script that returns true keeps the sink
        // from being the reason when a run fails.
        ASSERT_TRUE(qstr_SetText(qlist_GetItemA(Sink.GetOptionsList(), "Script"), "return true"));
        ASSERT_EQ(G.Connect(constant, 0, Sink, 0), 0) << G.Env.LogText();
    }

    // G is declared before Sink, so Sink is destroyed first, while the environment still exists.
    QgEnv G;
    CqFilter Sink;
};

// Reads output pin 0 as it stands, without running the graph. The start value -1 differs from the
// 0 and 2.5 that the tests expect, so a failed read cannot pass for a result. The checks are
// EXPECT because ASSERT needs a function that returns void.
float VrFloat(CqFilter& filter)
{
    CqPin pin;
    float value = -1;
    EXPECT_TRUE(filter.GetOPin(pin, 0));
    EXPECT_TRUE(qvar_GetValueEx(pin.GetValue(), qVarID_float, &value));
    return value;
}
} // namespace

TEST_F(QgVar, EachClassHasOneOutputAndOneOptionOfItsType)
{
    // Each row's type is checked twice below: on the output pin and on the "Value" option, since
    // the two are separate variables.
    const std::pair<const char*, int32_t> classes[] = {
        {"Variable.bool", qVarID_bool},     {"Variable.byte", qVarID_byte},   {"Variable.short", qVarID_short},
        {"Variable.ushort", qVarID_ushort}, {"Variable.int", qVarID_int},     {"Variable.uint", qVarID_uint},
        {"Variable.int64", qVarID_int64},   {"Variable.float", qVarID_float}, {"Variable.double", qVarID_double},
        {"Variable.string", qVarID_string}, {"Variable.colour", qVarID_colour}};
    for (const auto& [cls, type] : classes)
    {
        CqFilter f;
        ASSERT_TRUE(G.Add(cls, f)) << cls;
        EXPECT_EQ(f.nIPins(), 0) << cls;
        EXPECT_EQ(QgPinNames(f, QF_PIN_OUTPUT), std::vector<std::string>{"Value"}) << cls;
        CqPin out;
        ASSERT_TRUE(f.GetOPin(out, 0));
        EXPECT_EQ(out.GetTypeID(), type) << cls;
        ASSERT_EQ(qlist_nItems(f.GetOptionsList()), 1) << cls;
        EXPECT_EQ(qvar_GetTypeID(qlist_GetItemA(f.GetOptionsList(), "Value")), type) << cls;
        EXPECT_TRUE(f.GetFlags() & QF_FLAG_HAS_OPTIONS) << cls;
    }
}

// Traces one change through two runs: the first run gives 0, the option becomes 2.5, the pin still
// reads 0, and the second run brings it to 2.5.
TEST_F(QgVar, TheOutputTakesTheOptionAtTheNextRun)
{
    CqFilter f;
    ASSERT_TRUE(G.Add("Variable.float", f));
    Consume(f);
    ASSERT_TRUE(G.Graph.Run()) << G.Env.LogText();
    EXPECT_EQ(VrFloat(f), 0.0f);
    const float value = 2.5f;
    ASSERT_TRUE(qvar_SetValueEx(qlist_GetItemA(f.GetOptionsList(), "Value"), qVarID_float, &value));
    EXPECT_EQ(VrFloat(f), 0.0f) << "only a render copies the option";
    ASSERT_TRUE(G.Graph.Run()) << G.Env.LogText();
    EXPECT_EQ(VrFloat(f), 2.5f);
}

TEST_F(QgVar, AFilterWithoutItsValueOptionFailsToRender)
{
    CqFilter f;
    ASSERT_TRUE(G.Add("Variable.float", f));
    Consume(f);
    // The option goes after the filter is connected, so the graph is otherwise complete and the
    // run can fail at the render's copy from option to pin.
    ASSERT_TRUE(qlist_DelAll(f.GetOptionsList()));
    EXPECT_FALSE(G.Graph.Run());
    EXPECT_TRUE(G.Env.HasError("QG_var::ExtFilterRender error:\r\n - cannot set output value")) << G.Env.LogText();
}

// The create functions compare class names exactly.
TEST_F(QgVar, CreateFunctionsRefuseAClassNameInAnotherCase)
{
    // The two names of a row differ only in letter case. The expected texts differ between rows,
    // so a report from an earlier row cannot satisfy a later one, although reports are not cleared
    // in between.
    const struct
    {
        const char* cls;
        const char* wrong;
        const char* create;
        const char* text;
    } cases[] = {
        {"Variable.float", "Variable.Float", "QelGraph.FilterFactory.Create.Variable.QG_var",
         "QG_var::ExtClassCreate error:\r\n - unknown class type"},
        {"File.FindFormat", "File.findformat", "QelGraph.FilterFactory.Create.File.QG_fileio",
         "QG_fileio::ExtClassCreate error:\r\n - unknown class type"},
        {"Advanced.QelScript", "advanced.qelscript", "QelGraph.FilterFactory.Create.Advanced.Script",
         "QG_script::ExtClassCreate error:\r\n - unknown class type"},
    };
    for (const auto& c : cases)
    {
        CqFilter f;
        ASSERT_TRUE(G.Add(c.cls, f)) << c.cls;
        // The filter is first made under its right name. Only then is the name in its record
        // overwritten, and the create function called directly, so the refusal comes from that
        // function and not from the class lookup in Add.
        ASSERT_TRUE(qstr_SetText(qlist_GetItemA(f.GetHandle(), "ClassName"), c.wrong));
        CqFunc create;
        ASSERT_TRUE(create.GetFunc(c.create));
        // Arguments are passed by address, so the handle needs a variable of its own.
        qelVar h = f.GetHandle();
        const uint32_t flags = 0;
        ASSERT_TRUE(create.SetArgValue(0, qVarID_hvar, &h));
        ASSERT_TRUE(create.SetArgValue(1, qVarID_uint, &flags));
        EXPECT_FALSE(create.Execute2(nullptr, nullptr)) << c.cls;
        EXPECT_TRUE(G.Env.HasError(c.text)) << c.cls;
    }
}

TEST_F(QgVar, OptionsEditTheValueUnderThePromptOfTheFiltersName)
{
    CqFilter f;
    ASSERT_TRUE(G.Add("Variable.int", f));
    // The %s belongs to the name and must reach the title unchanged, which shows that the name is
    // not used as a format.
    ASSERT_TRUE(qstr_SetText(qlist_GetItemA(f.GetHandle(), "FilterName"), "Height %s"));
    const int32_t typed = 12;
    // The answer stands for the user's input: it writes 12 into the edited variable. It holds a
    // reference to typed, which lives until the test ends.
    G.Shell.Answer = [&](CVar& var) { return var.SetValue(&typed); };
    EXPECT_TRUE(f.EditOptionsUI()) << G.Env.LogText();
    G.Shell.Answer = nullptr; // cancelled
    // A cancelled edit also returns true, so the result does not tell whether the value changed.
    // The value read below is still the 12 of the first edit.
    EXPECT_TRUE(f.EditOptionsUI()) << G.Env.LogText();
    EXPECT_EQ(G.Shell.Titles, (std::vector<std::string>{"Edit 'Height %s'", "Edit 'Height %s'"}));
    int32_t value = 0;
    ASSERT_TRUE(qvar_GetValueEx(qlist_GetItemA(f.GetOptionsList(), "Value"), qVarID_int, &value));
    EXPECT_EQ(value, 12);
}
