// The script filter class: pins that follow the connections, the script's
// external variables and the meaning of its return value.
#include "QgTestEnv.h"
#include "host/CExtDLL.h"

using namespace qg_test;

namespace
{
// A class with one int output whose notify handler refuses every connection.
bool ScRefuserCreate(CVar* pRval, CVar* pArgs)
{
    qelVar hFilter = nullptr;
    CqFilter filter;
    CqVar value;
    // The && chain runs in order: take the filter handle from argument 0, attach to it, make an
    // int value, then add the pin that uses it.
    bool ok = qvar_GetValueEx(qlist_GetItemI(ToHandle(pArgs), 0), qVarID_hvar, &hFilter) && filter.Attach(hFilter) &&
              value.Create(qVarID_int) && filter.AddPin("Out", QF_PIN_OUTPUT, value.GetHandle()) == 0;
    // Two results are kept apart: ok, stored in pRval, says whether the filter was built, while
    // the function's own return says whether the answer could be stored.
    return qvar_SetValueEx(ToHandle(pRval), qVarID_bool, &ok);
}

bool ScRefuserRender(CVar* pRval, CVar*)
{
    // 0 is the render code for success, so nothing but the notify handler stands in the way of
    // this class.
    const int32_t zero = 0;
    return qvar_SetValueEx(ToHandle(pRval), qVarID_int, &zero);
}

bool ScRefuserNotify(CVar* pRval, CVar* pArgs)
{
    // Stays 0 if the argument cannot be read.
    uint32_t code = 0;
    (void)qvar_GetValueEx(qlist_GetItemI(ToHandle(pArgs), 1), qVarID_uint, &code);
    // The refusal is limited to the connect notice. Other notices are answered with 0, so the
    // filter can still be added and disconnected as usual.
    const int32_t answer = code == QF_NOTIFY_PIN_CONNECT ? -1 : 0;
    return qvar_SetValueEx(ToHandle(pRval), qVarID_int, &answer);
}

bool ScRegister(CExtManager& manager, HostFuncProc proc, const char* name, VarID returnID,
                std::vector<std::pair<const char*, VarID>> args)
{
    // The prototype is a list variable with one typed, named entry for each argument. The pairs
    // come as name and type, while Create takes the type first.
    CVar proto;
    if (!proto.Create(VarID_varlist, "Args"))
        return false;
    for (const auto& a : args)
        if (!proto.GetList()->Create(a.second, a.first))
            return false;
    return manager.LoadQelFuncLocal(proc, name, returnID, &proto) != nullptr;
}

// Each test starts with a graph that holds one script filter, S, and with cleared reports.
class QgScript : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(G.LoadAll()) << G.Env.LogText();
        ASSERT_TRUE(G.Add("Advanced.QelScript", S));
        G.Env.ClearReports();
    }

    // EXPECT is used because a pin has to be returned. After a failure the caller gets an
    // unattached one.
    CqPin Pin(CqFilter& f, int32_t direction, int id)
    {
        CqPin pin;
        EXPECT_TRUE(direction == QF_PIN_INPUT ? f.GetIPin(pin, id) : f.GetOPin(pin, id));
        return pin;
    }

    // A constant of the class with its value set.
    void Constant(const char* cls, int32_t type, const void* value, CqFilter& f)
    {
        ASSERT_TRUE(G.Add(cls, f));
        // Constants keep their value in the option named Value. Text goes through qstr_SetText;
        // for other types the pointer must lead to a variable of the matching C++ type.
        const qelVar hValue = qlist_GetItemA(f.GetOptionsList(), "Value");
        if (type == qVarID_string)
            ASSERT_TRUE(qstr_SetText(hValue, static_cast<const char*>(value)));
        else
            ASSERT_TRUE(qvar_SetValueEx(hValue, type, value));
    }

    // Stores the text and runs nothing; the script is used at the next graph run.
    void SetScript(const char* text) { ASSERT_TRUE(qstr_SetText(qlist_GetItemA(S.GetOptionsList(), "Script"), text)); }

    // Declared before S, so S is destroyed first and does not outlive its environment.
    QgEnv G;
    CqFilter S;
};

std::vector<int32_t> ScTypes(CqFilter& f, int32_t direction)
{
    std::vector<int32_t> types;
    const int n = direction == QF_PIN_INPUT ? f.nIPins() : f.nOPins();
    for (int i = 0; i < n; ++i)
    {
        CqPin pin;
        if (direction == QF_PIN_INPUT ? f.GetIPin(pin, i) : f.GetOPin(pin, i))
            types.push_back(pin.GetTypeID());
    }
    return types;
}
} // namespace

TEST_F(QgScript, ANewFilterHasOneVariantPinEachWayAndAnEmptyScript)
{
    EXPECT_EQ(QgPinNames(S, QF_PIN_INPUT), std::vector<std::string>{"in0"});
    EXPECT_EQ(QgPinNames(S, QF_PIN_OUTPUT), std::vector<std::string>{"out0"});
    // The variant type marks a spare pin: one that has no connection yet and takes the type of the
    // first peer.
    EXPECT_EQ(ScTypes(S, QF_PIN_INPUT), std::vector<int32_t>{qVarID_variant});
    EXPECT_EQ(ScTypes(S, QF_PIN_OUTPUT), std::vector<int32_t>{qVarID_variant});
    EXPECT_EQ(QgText(qlist_GetItemA(S.GetOptionsList(), "Script")), "");
    EXPECT_TRUE(S.GetFlags() & QF_FLAG_HAS_OPTIONS);
}

TEST_F(QgScript, ConnectingTheSparePinTypesItAndAddsTheNext)
{
    CqFilter a, b;
    const int32_t seven = 7;
    Constant("Variable.int", qVarID_int, &seven, a);
    Constant("Variable.string", qVarID_string, "", b);
    // Connecting in0 does two things: the pin takes the peer's type, int, and a new variant in1
    // appears behind it. So there is again a free pin for the next connection.
    ASSERT_EQ(G.Connect(a, 0, S, 0), 0) << G.Env.LogText();
    EXPECT_EQ(QgPinNames(S, QF_PIN_INPUT), (std::vector<std::string>{"in0", "in1"}));
    EXPECT_EQ(ScTypes(S, QF_PIN_INPUT), (std::vector<int32_t>{qVarID_int, qVarID_variant}));
    ASSERT_EQ(G.Connect(b, 0, S, 1), 0) << G.Env.LogText();
    EXPECT_EQ(ScTypes(S, QF_PIN_INPUT), (std::vector<int32_t>{qVarID_int, qVarID_string, qVarID_variant}));
    // Inputs and outputs grow separately: two new inputs leave the output side at its one spare
    // pin.
    EXPECT_EQ(QgPinNames(S, QF_PIN_OUTPUT), std::vector<std::string>{"out0"});
}

TEST_F(QgScript, DisconnectingRenamesTheRestAndTheirPeersFollow)
{
    CqFilter a, b;
    const int32_t one = 1;
    Constant("Variable.int", qVarID_int, &one, a);
    Constant("Variable.int", qVarID_int, &one, b);
    ASSERT_EQ(G.Connect(a, 0, S, 0), 0);
    ASSERT_EQ(G.Connect(b, 0, S, 1), 0);
    ASSERT_EQ(QgPinNames(S, QF_PIN_INPUT), (std::vector<std::string>{"in0", "in1", "in2"}));
    // Saved before the disconnect. Names and types cannot tell which pin survived, since both were
    // int and the names are dealt out again; the handle can.
    const qelVar hFormerIn1 = Pin(S, QF_PIN_INPUT, 1).GetHandle();

    CqPin in0 = Pin(S, QF_PIN_INPUT, 0);
    ASSERT_TRUE(G.Graph.DisconnectPin(&in0));
    // Of three inputs the freed one is removed and the rest move down: in1 becomes in0, and the
    // spare in2 becomes in1.
    EXPECT_EQ(QgPinNames(S, QF_PIN_INPUT), (std::vector<std::string>{"in0", "in1"}));
    EXPECT_EQ(ScTypes(S, QF_PIN_INPUT), (std::vector<int32_t>{qVarID_int, qVarID_variant}));
    const CqPin now0 = Pin(S, QF_PIN_INPUT, 0);
    // The same pin object under a new name and index: it is moved, not built anew, so its
    // connection survives.
    EXPECT_EQ(now0.GetHandle(), hFormerIn1);
    const CqPin bOut = Pin(b, QF_PIN_OUTPUT, 0);
    EXPECT_EQ(now0.GetPeerHandle(), bOut.GetHandle());
    EXPECT_EQ(bOut.GetPeerHandle(), hFormerIn1);
    // The peer stores the index of the pin it is joined to. It went from 1 to 0 with the move and
    // would point at the spare pin if it were not updated.
    EXPECT_EQ(bOut.GetPeerPinID(), 0) << "the peer names the pin's new index";
    EXPECT_FALSE(Pin(a, QF_PIN_OUTPUT, 0).IsConnected());
}

TEST_F(QgScript, ARefusedConnectionStillLeavesOneSparePinEachWay)
{
    // The three functions are registered before the class, which refers to them by name.
    ASSERT_TRUE(ScRegister(G.Env.Manager, ScRefuserCreate, "Test.Refuser.Create", VarID_bool,
                           {{"hFilter", VarID_hvar}, {"Flags", VarID_uint}}));
    ASSERT_TRUE(ScRegister(G.Env.Manager, ScRefuserRender, "Test.Refuser.Render", VarID_int, {{"hFilter", VarID_hvar}}));
    ASSERT_TRUE(ScRegister(G.Env.Manager, ScRefuserNotify, "Test.Refuser.Notify", VarID_int,
                           {{"hFilter", VarID_hvar}, {"code", VarID_uint}, {"lpParam", VarID_voidptr}}));
    ASSERT_TRUE(G.Factory.RegisterFilter("Test.Refuser", "Test.Refuser.Create", "Test.Refuser.Render", nullptr,
                                         nullptr, "Test.Refuser.Notify", 0));
    CqFilter refuser;
    ASSERT_TRUE(G.Add("Test.Refuser", refuser));
    // The peer refuses after the script filter's pin was connected: undoing
    // it disconnects the script filter's only spare input.
    EXPECT_EQ(G.Connect(refuser, 0, S, 0), -1);
    // Undoing the connection must not remove the last input, nor leave a second spare behind. One
    // variant in0 has to remain, as on a new filter.
    EXPECT_EQ(QgPinNames(S, QF_PIN_INPUT), std::vector<std::string>{"in0"});
    EXPECT_EQ(ScTypes(S, QF_PIN_INPUT), std::vector<int32_t>{qVarID_variant});
    EXPECT_FALSE(Pin(S, QF_PIN_INPUT, 0).IsConnected());
    EXPECT_EQ(QgPinNames(S, QF_PIN_OUTPUT), std::vector<std::string>{"out0"});

    // The script filter itself refuses a peer that is still a variant.
    CqFilter a;
    const int32_t one = 1;
    Constant("Variable.int", qVarID_int, &one, a);
    ASSERT_EQ(G.Connect(a, 0, S, 0), 0);
    CqPin aOut = Pin(a, QF_PIN_OUTPUT, 0);
    // A constant's output is int, so it is turned into a variant by hand while it stays connected.
    // Sending the notice again then makes the script filter look at a peer without a definite
    // type.
    ASSERT_TRUE(qvar_ReInit(aOut.GetValue(), qVarID_variant));
    CqPin in0 = Pin(S, QF_PIN_INPUT, 0);
    EXPECT_LT(S.SendNotify(QF_NOTIFY_PIN_CONNECT, in0.GetHandle()), 0);
    EXPECT_TRUE(G.Env.HasError("QG_script::ExtClassNotify error:\r\n - filter does not accept variant connections"));
    // A run start is answered with 0 and changes nothing.
    EXPECT_EQ(S.SendNotify(QF_NOTIFY_RUN_START, nullptr), 0);
    // Still the two pins of the earlier connection, so neither the refused notice nor the run
    // start added or removed one.
    EXPECT_EQ(QgPinNames(S, QF_PIN_INPUT), (std::vector<std::string>{"in0", "in1"}));
}

TEST_F(QgScript, TheReturnValueDecidesTheRender)
{
    CqFilter a;
    const int32_t one = 1;
    Constant("Variable.int", qVarID_int, &one, a);
    ASSERT_EQ(G.Connect(a, 0, S, 0), 0);
    // A bool says directly whether the render worked, while an integer is an error code with 0 for
    // success. So return 0 passes and return false fails, although the two values look alike.
    const struct
    {
        const char* script;
        bool rendered;
        const char* error; // a report that must be there, or null
    } cases[] = {
        {"return true", true, nullptr},
        {"return 0", true, nullptr},
        {"return false", false, nullptr},
        {"return 5", false, nullptr},
        {"return \"text\"",
         false,
         "QG_script::ExtRenderScript error:\r\n - invalid return type (int64 expected, string/11 encountered)"},
        {"", false, "QG_script::ExtRenderScript error:\r\n - call to RunScriptEx failed"},
    };
    for (const auto& c : cases)
    {
        SetScript(c.script);
        G.Env.ClearReports();
        EXPECT_EQ(G.Graph.Run(), c.rendered) << c.script << "\n" << G.Env.LogText();
        // The flag follows the latest run: the third case fails after two successes, so an old
        // mark must not survive.
        EXPECT_EQ((S.GetFlags() & QF_FLAG_RENDERED) != 0, c.rendered) << c.script;
        if (c.error)
        {
            EXPECT_TRUE(G.Env.HasError(c.error)) << c.script << "\n" << G.Env.LogText();
        }
        else if (!c.rendered)
        {
            // A script that runs and reports failure has no error text of its own. What appears is
            // the graph's general message about the render code.
            EXPECT_NE(G.Env.LogText().find("call to filter render function returned error code"), std::string::npos)
                << c.script;
        }
    }
}

TEST_F(QgScript, ConnectedPinsAreTheScriptsVariablesAndSparePinsAreNot)
{
    CqFilter a, name;
    const int32_t seven = 7;
    Constant("Variable.int", qVarID_int, &seven, a);
    ASSERT_EQ(G.Connect(a, 0, S, 0), 0);
    // out0 feeds a file name: it becomes a string.
    CqFilter save;
    // Its input 1 is the file name, a string, so connecting there gives the script's out0 that
    // type.
    ASSERT_TRUE(G.Add("File.SaveMapFile", save));
    ASSERT_EQ(G.Connect(S, 0, save, 1), 0) << G.Env.LogText();
    ASSERT_EQ(ScTypes(S, QF_PIN_OUTPUT), (std::vector<int32_t>{qVarID_string, qVarID_variant}));
    // The spare pins in1 and out1 are not variables: naming them fails.
    SetScript("set out0 in0\nreturn true");
    (void)G.Graph.Run(); // the save itself fails: there is no map
    // The int 7 read from in0 arrives as the text "7", because out0 is a string. The script filter
    // has rendered by then, even though the run as a whole fails.
    EXPECT_EQ(QgText(Pin(S, QF_PIN_OUTPUT, 0).GetValue()), "7") << G.Env.LogText();
    // One script reads a spare input and the other writes a spare output, so both sides are
    // covered.
    for (const char* spare : {"set out0 in1\nreturn true", "set out1 1\nreturn true"})
    {
        SetScript(spare);
        G.Env.ClearReports();
        EXPECT_FALSE(G.Graph.Run()) << spare;
        // The run would fail in any case, as the save has no map. The flag on S is what shows that
        // the script itself failed.
        EXPECT_FALSE(S.GetFlags() & QF_FLAG_RENDERED) << spare;
    }
}

namespace
{
struct ScEditorCall
{
    std::string text;
    uint32_t flags;
};
// Kept at file scope because the host calls a plain function, which has no room for a test's own
// data. It outlives a single test, so a test clears it before use.
std::vector<ScEditorCall> g_ScEditorCalls;
bool g_ScEditorAccepts = false;

// The script editor's "UI.ScriptEditor.EditScriptUI": records its call and
// accepts with a new text or cancels.
bool ScEditor(CVar* pRval, CVar* pArgs)
{
    const qelVar hArgs = ToHandle(pArgs);
    // The arguments arrive in the order they are registered in below: script text, flags, and the
    // handle of a list for the result.
    ScEditorCall call{QgText(qlist_GetItemI(hArgs, 0)), 0};
    (void)qvar_GetValueEx(qlist_GetItemI(hArgs, 1), qVarID_uint, &call.flags);
    g_ScEditorCalls.push_back(call);
    qelVar hList = nullptr;
    (void)qvar_GetValueEx(qlist_GetItemI(hArgs, 2), qVarID_hvar, &hList);
    // 0 means accepted and -1 cancelled.
    const int32_t result = g_ScEditorAccepts ? 0 : -1;
    // On acceptance the new text goes back as a string named Script in the caller's list. On
    // cancelling the list stays as it was, so there is nothing to take over.
    if (g_ScEditorAccepts)
        (void)qstr_SetText(qlist_CreateItem(hList, qVarID_string, "Script"), "return true");
    return qvar_SetValueEx(ToHandle(pRval), qVarID_int, &result);
}
} // namespace

TEST_F(QgScript, OptionsOpenTheScriptEditorOrElseAPromptOnTheScript)
{
    SetScript("return 1");
    const qelVar hScript = qlist_GetItemA(S.GetOptionsList(), "Script");
    // No script editor: the host's prompt edits the option in place.
    G.Shell.Answer = [](CVar& var)
    {
        // Stands in for the user's typing: the prompt is given the option's own variable, so
        // setting it changes the script at once.
        const std::string typed = "return 2";
        return var.SetValue(&typed);
    };
    EXPECT_TRUE(S.EditOptionsUI());
    EXPECT_EQ(G.Shell.Titles, std::vector<std::string>{"Enter script"});
    EXPECT_EQ(QgText(hScript), "return 2");
    // The missing editor is noted in the log, but the call above still succeeds through the
    // prompt.
    EXPECT_NE(G.Env.LogText().find("cannot get 'UI.ScriptEditor.EditScriptUI' function handle"), std::string::npos);

    g_ScEditorCalls.clear();
    // S was created before this function existed, so the editor must be looked up when the options
    // are opened, not when the filter is built.
    ASSERT_TRUE(ScRegister(G.Env.Manager, ScEditor, "UI.ScriptEditor.EditScriptUI", VarID_int,
                           {{"ScriptText", VarID_string}, {"Flags", VarID_uint}, {"hRetList", VarID_hvar}}));
    g_ScEditorAccepts = false;
    // Cancelling counts as success: the call returns true and the text stays as it was.
    EXPECT_TRUE(S.EditOptionsUI());
    EXPECT_EQ(QgText(hScript), "return 2") << "cancelled";
    g_ScEditorAccepts = true;
    EXPECT_TRUE(S.EditOptionsUI());
    EXPECT_EQ(QgText(hScript), "return true");
    ASSERT_EQ(g_ScEditorCalls.size(), 2u);
    // The first call receives the text the prompt left behind, so the editor opens on the current
    // script.
    EXPECT_EQ(g_ScEditorCalls[0].text, "return 2");
    EXPECT_EQ(g_ScEditorCalls[0].flags, 24u);
    // Still the one title from the first part: once the editor is registered, the prompt is not
    // shown, not even after a cancel.
    EXPECT_EQ(G.Shell.Titles.size(), 1u);
}
