// The graph model against the real host: filter and pin records, pins,
// flags and notifications, the graph record and connections.
#include <limits>
#include <thread>

#include "GraphTestSupport.h"

using namespace graph_test;

namespace
{
// Fixture that gives each test its own started host and an empty graph. The classes cover one data
// type each with a single In and Out pin; Graph.Two adds a second input, and Graph.Silent has the
// pins of Graph.Int but no notify function. The tests compare what the accessors answer with the
// raw items of the record behind them and with the reports the host collected. A fatal failure in
// SetUp makes the test framework skip the test body.
class GraphModel : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(G.Start());
        ASSERT_TRUE(G.AddClass("Graph.Int", ClassWith({{"In", 0, qVarID_int}, {"Out", 1, qVarID_int}})));
        ASSERT_TRUE(G.AddClass("Graph.Float", ClassWith({{"In", 0, qVarID_float}, {"Out", 1, qVarID_float}})));
        ASSERT_TRUE(G.AddClass("Graph.Bool", ClassWith({{"In", 0, qVarID_bool}, {"Out", 1, qVarID_bool}})));
        ASSERT_TRUE(G.AddClass("Graph.String", ClassWith({{"In", 0, qVarID_string}, {"Out", 1, qVarID_string}})));
        ASSERT_TRUE(
            G.AddClass("Graph.Variant", ClassWith({{"In", 0, qVarID_variant}, {"Out", 1, qVarID_variant}})));
        ASSERT_TRUE(G.AddClass("Graph.Void", ClassWith({{"In", 0, qVarID_void}, {"Out", 1, qVarID_void}})));
        ASSERT_TRUE(G.AddClass("Graph.Two",
                               ClassWith({{"A", 0, qVarID_int}, {"B", 0, qVarID_int}, {"Out", 1, qVarID_int}})));
        ClassDef silent = ClassWith({{"In", 0, qVarID_int}, {"Out", 1, qVarID_int}});
        silent.notify = false;
        ASSERT_TRUE(G.AddClass("Graph.Silent", silent));
        ASSERT_TRUE(Graph.Create());
        // Start from zero reports, because several tests check the exact error count and not just
        // the presence of a message.
        G.Env.ClearReports();
    }

    // Reads the counter from the graph record itself and not through an accessor method, so a test
    // can tell what was stored from what was returned. If the read fails, the expectation is
    // recorded and 0 comes back.
    uint32_t LastUID() const
    {
        uint32_t v = 0;
        EXPECT_TRUE(qvar_GetValueEx(qlist_GetItemA(Graph.GetHandle(), "LastUID"), qVarID_uint, &v));
        return v;
    }
    // Builds the full text of an error report. For example, Report("CqGraph::GetUID", "UID
    // overflow") gives "CqGraph::GetUID error:", a CR LF, then " - UID overflow".
    std::string Report(const std::string& op, const std::string& what) const
    {
        return op + " error:\r\n - " + what;
    }

    // Members are destroyed in reverse order, so G must stay declared before Graph: the graph
    // accessor then goes away while the host still exists.
    GraphEnv G;
    CqGraph Graph;
};

// A filter record written item by item, so that single items can be wrong.
struct RecordDef
{
    // The defaults describe a record that Attach accepts; a test changes just the fields it wants
    // to be wrong.
    uint32_t version = 1;
    // 1 makes hRender name a render function, 2 makes it name a script text. With 2 the same
    // script is also stored as the notify handler.
    int32_t classType = 1;
    // Item 9 names an int variable instead of a script text.
    bool renderIsInt = false;
    // Takes precedence over renderIsInt and over the class type when the hRender value is chosen.
    bool renderNull = false;
    // When false, the record ends after DisplayRect and has 15 items instead of 16.
    bool withPinFlags = true;
};

// Appends the items in the fixed order of a filter record. The order matters because tests address
// items by index: 6 is hGraph, 9 is hRender, 14 is DisplayRect and 15 is PinFlags. The returned
// handle is that of the owner's list, not a new one. Failures are recorded with EXPECT, since the
// ASSERT macros cannot be used in a function that returns a value.
qelVar MakeRecord(CqList& owner, const RecordDef& s, qelVar hRenderScript, qelVar hNumber = nullptr)
{
    const qelVar h = owner.GetHandle();
    auto set = [h](int32_t type, const char* key, const void* value)
    {
        const qelVar item = qlist_CreateItem(h, type, key);
        EXPECT_TRUE(item);
        // A null value leaves the new item as it was created. That is used for the nested lists,
        // the flags and the rectangle.
        if (value)
        {
            EXPECT_TRUE(qvar_SetValueEx(item, type, value));
        }
    };
    const uint32_t uid = 9;
    qelVar none = nullptr;
    set(qVarID_uint, "FilterVersion", &s.version);
    set(qVarID_uint, "UID", &uid);
    // Strings are filled through their own text call, so they do not go through the set helper.
    EXPECT_TRUE(qstr_SetText(qlist_CreateItem(h, qVarID_string, "ClassName"), "Graph.Hand"));
    set(qVarID_int, "ClassType", &s.classType);
    EXPECT_TRUE(qstr_SetText(qlist_CreateItem(h, qVarID_string, "FilterName"), "Hand"));
    set(qVarID_uint, "Flags", nullptr);
    set(qVarID_hvar, "hGraph", &none);
    set(qVarID_varlist, "IPins", nullptr);
    set(qVarID_varlist, "OPins", nullptr);
    // The first matching condition wins. With classType 2 and renderIsInt set, the int variable is
    // stored and not the script, which is how the wrong type case gets its record.
    qelVar render = s.renderNull       ? nullptr
                    : s.renderIsInt    ? hNumber
                    : s.classType == 2 ? hRenderScript
                                       : qfunc_GetFunc("Test.Graph.Render");
    set(qVarID_hvar, "hRender", &render);
    set(qVarID_hvar, "hOptions", &none);
    set(qVarID_hvar, "hNotify", s.classType == 2 ? &hRenderScript : &none);
    set(qVarID_varlist, "Options", nullptr);
    set(qVarID_varlist, "FilterData", nullptr);
    set(qVarID_rect32, "DisplayRect", nullptr);
    // PinFlags has to be the last item, so that leaving it out shortens the record without moving
    // any other index.
    if (s.withPinFlags)
        set(qVarID_varlist, "PinFlags", nullptr);
    return h;
}
} // namespace

// --- records ------------------------------------------------------------------

TEST_F(GraphModel, AttachRefusesBrokenRecordsAndLeavesTheAccessorDetached)
{
    CqStr script;
    ASSERT_TRUE(script.SetText(""));
    CqVar number;
    ASSERT_TRUE(number.Create(qVarID_int));
    // Each row breaks one thing in an otherwise accepted record. The script row also sets class
    // type 2, because the hRender item is judged as a script under that type.
    struct Case
    {
        const char* label;
        RecordDef def;
        const char* error;
    } cases[] = {
        {"version 2", {.version = 2}, "unsupported filter version"},
        {"class type 3", {.classType = 3}, "unsupported class type"},
        {"script render is int", {.classType = 2, .renderIsInt = true}, "RenderScript is invalid type"},
        {"function render is 0", {.renderNull = true}, "invalid RenderFunc handle"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        G.Env.ClearReports();
        CqList record;
        MakeRecord(record, c.def, script.GetHandle(), number.GetHandle());
        // Taken before the attach, so that the comparison at the end of the loop shows that a
        // refused record was neither extended nor cut.
        const int items = record.nItems();
        CqFilter filter;
        EXPECT_FALSE(filter.Attach(record.GetHandle()));
        EXPECT_TRUE(G.Env.HasError(Report("CqFilter::Attach", c.error)));
        EXPECT_FALSE(filter.IsAttached());
        EXPECT_EQ(filter.GetClassType(), -1);
        EXPECT_EQ(filter.GetUID(), 0u);
        EXPECT_EQ(record.nItems(), items);
    }

    CqFilter filter;
    EXPECT_FALSE(filter.Attach(nullptr));
    EXPECT_TRUE(G.Env.HasError(Report("CqFilter::Attach", "invalid filter handle")));
    EXPECT_EQ(filter.GetClassType(), -1);
}

// Attach may write to the record it is given: when the sixteenth item is missing it appends an
// empty PinFlags list. The test also checks that this happens once and without an error report.
TEST_F(GraphModel, AttachCompletesAFifteenItemRecordAndBindsTheRenderFunction)
{
    CqList record;
    // No script is needed here, since class type 1 takes the render function registered as
    // Test.Graph.Render.
    MakeRecord(record, {.withPinFlags = false}, nullptr);
    ASSERT_EQ(record.nItems(), 15);
    CqFilter filter;
    ASSERT_TRUE(filter.Attach(record.GetHandle()));
    ASSERT_EQ(record.nItems(), 16);
    EXPECT_STREQ(record.GetItemName(15), "PinFlags");
    EXPECT_EQ(qvar_GetTypeID(record.GetItemI(15)), qVarID_varlist);
    EXPECT_EQ(qlist_nItems(record.GetItemI(15)), 0);
    EXPECT_EQ(filter.GetUID(), 9u);
    // The record stores null handles for hOptions and hNotify. Both are optional, unlike hRender,
    // where a null handle makes Attach fail.
    EXPECT_EQ(filter.GetOptionsFunc(), nullptr);
    EXPECT_EQ(filter.GetNotifyFunc(), nullptr);
    // The render call is ready: argument 0 names the filter.
    qelVar arg0 = nullptr;
    ASSERT_TRUE(qvar_GetValueEx(filter.GetRenderFunc().GetArg(0), qVarID_hvar, &arg0));
    EXPECT_EQ(arg0, record.GetHandle());
    // A second attach finds the record complete.
    CqFilter again;
    ASSERT_TRUE(again.Attach(record.GetHandle()));
    EXPECT_EQ(record.nItems(), 16);
    EXPECT_EQ(G.Env.ErrorCount(), 0u);
}

// --- pins ---------------------------------------------------------------------

TEST_F(GraphModel, AddPinNumbersEachDirectionFromZeroAndCopiesTheTemplate)
{
    CqFilter f;
    ASSERT_TRUE(G.Add(Graph, "Graph.Silent", f)); // In, Out
    CqVar seven;
    ASSERT_TRUE(seven.Create(qVarID_int));
    const int32_t v7 = 7;
    ASSERT_TRUE(seven.SetValueEx(qVarID_int, &v7));
    // AddPin returns the index within the pin's own direction. The class already has In at 0 and
    // Out at 0, so In2 and Out2 both become 1 in their separate lists.
    EXPECT_EQ(f.AddPin("In2", 0, seven.GetHandle()), 1);
    EXPECT_EQ(f.AddPin("Out2", 1, seven.GetHandle()), 1);
    const int32_t v8 = 8;
    // The template is changed after the pins were added. The pin must still read 7 below, which
    // shows that it holds a copy and not a reference to the template.
    ASSERT_TRUE(seven.SetValueEx(qVarID_int, &v8));

    CqPin pin = IPin(f, 1);
    EXPECT_STREQ(pin.GetName(), "In2");
    int32_t value = 0;
    ASSERT_TRUE(qvar_GetValueEx(pin.GetValue(), qVarID_int, &value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(pin.IsConnected());
    EXPECT_EQ(pin.GetPeerPinID(), -1);
    EXPECT_EQ(pin.GetPeerFilterUID(), 0u);
    int32_t passthrough = 0;
    // Item 9 of a pin record holds the pass-through input; -1 means that none is set, as for the
    // peer index of an unconnected pin.
    ASSERT_TRUE(qvar_GetValueEx(qlist_GetItemI(pin.GetHandle(), 9), qVarID_int, &passthrough));
    EXPECT_EQ(passthrough, -1);
    EXPECT_EQ(f.FindPin(&pin), 1);

    // A variable of type void is a valid template and gives an untyped pin. A null template
    // handle, in contrast, is refused.
    CqVar nothing;
    ASSERT_TRUE(nothing.Create(qVarID_void));
    EXPECT_EQ(f.AddPin("Any", 0, nothing.GetHandle()), 2);
    EXPECT_EQ(IPin(f, 2).GetTypeID(), qVarID_void);
    EXPECT_EQ(G.Env.ErrorCount(), 0u);
}

TEST_F(GraphModel, AddPinRefusalsLeaveBothPinListsUnchanged)
{
    CqFilter f;
    ASSERT_TRUE(G.Add(Graph, "Graph.Silent", f));
    // The map variable has a valid handle, so its row gets past the handle and direction checks
    // and fails on the type alone.
    CqVar intVar, mapVar;
    ASSERT_TRUE(intVar.Create(qVarID_int));
    ASSERT_TRUE(mapVar.Create(qVarID_map));
    struct Case
    {
        qelVar templ;
        int32_t direction;
        const char* error;
    } cases[] = {
        // The template is checked before the direction.
        {nullptr, 2, "invalid pin handle"},
        {intVar.GetHandle(), 2, "invalid pin direction"},
        {intVar.GetHandle(), -1, "invalid pin direction"},
        {mapVar.GetHandle(), 0, "unsupported pin type"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        G.Env.ClearReports();
        EXPECT_EQ(f.AddPin("X", c.direction, c.templ), -1);
        // Exactly one report is expected, even for the first row, whose handle and direction are
        // both wrong: AddPin stops at its first failed check.
        EXPECT_EQ(G.Env.ErrorCount(), 1u);
        EXPECT_TRUE(G.Env.HasError(Report("CqFilter::AddPin", c.error)));
        EXPECT_EQ(f.nIPins(), 1);
        EXPECT_EQ(f.nOPins(), 1);
    }
}

TEST_F(GraphModel, PinLookupFailuresNameThePinAndKeepTheCallersAccessor)
{
    CqFilter a, b;
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", a));
    ASSERT_TRUE(G.Add(Graph, "Graph.Silent", b));
    CqPin pin = IPin(a, 0);
    // Graph.Int has a single input, so index 1 is just past the end. The failed lookup must not
    // detach or move the accessor that was passed in, which is checked by comparing its handle
    // with input 0.
    EXPECT_FALSE(a.GetIPin(pin, 1));
    EXPECT_TRUE(G.Env.HasError(Report("CqFilter::GetIPin", "cannot get pin handle")));
    EXPECT_EQ(pin.GetHandle(), qlist_GetItemI(a.GetIPinList(), 0));

    // This pin belongs to the other filter. Its direction decides which list of a is searched, so
    // an output pin gives the message about the output list and an input pin the one about the
    // input list.
    CqPin other = OPin(b, 0);
    EXPECT_EQ(a.FindPin(&other), -1);
    EXPECT_TRUE(G.Env.HasError(Report(
        "CqFilter::FindPin", "cannot find pin 'Out' in output list of filter 'Int' (class Graph.Int)")));
    CqPin otherIn = IPin(b, 0);
    EXPECT_EQ(a.FindPin(&otherIn), -1);
    EXPECT_TRUE(G.Env.HasError(Report(
        "CqFilter::FindPin", "cannot find pin 'In' in input list of filter 'Int' (class 'Graph.Int')")));
}

TEST_F(GraphModel, DetachedFilterReportsAndAnswersNeutralValues)
{
    CqFilter f;
    EXPECT_EQ(f.nIPins(), 0);
    EXPECT_TRUE(G.Env.HasError(Report("CqFilter::nIPins", "filter is not initialised")));
    EXPECT_EQ(f.GetFlags(), 0u);
    EXPECT_FALSE(f.AddFlags(1));
    EXPECT_TRUE(G.Env.HasError(Report("CqFilter::AddFlags", "filter is not initialised")));
    // The names are safe to format while detached.
    EXPECT_STREQ(f.GetClassName(), "");
    EXPECT_STREQ(f.GetFilterName(), "");
}

TEST_F(GraphModel, PinsConnectedCountsBothDirectionsAndNeedsAGraph)
{
    CqFilter src, two, dst;
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", src));
    ASSERT_TRUE(G.Add(Graph, "Graph.Two", two));
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", dst));
    // Input B of the middle filter is used and input A stays free, so the expected count of 2 is
    // made up of one input and one output.
    CqPin in1 = IPin(two, 1), out = OPin(src, 0), twoOut = OPin(two, 0), dstIn = IPin(dst, 0);
    ASSERT_EQ(Graph.ConnectPins(&in1, &out), 0);
    ASSERT_EQ(Graph.ConnectPins(&dstIn, &twoOut), 0);
    EXPECT_EQ(two.nPinsConnected(), 2);

    const qelVar none = nullptr;
    // Item 6 is hGraph. Clearing it by hand leaves the pins with their peers but the filter
    // without a graph. Attach still accepts such a record, while counting the connections reports
    // an error and answers 0.
    ASSERT_TRUE(qvar_SetValueEx(qlist_GetItemI(two.GetHandle(), 6), qVarID_hvar, &none));
    CqFilter orphan;
    ASSERT_TRUE(orphan.Attach(two.GetHandle()));
    EXPECT_EQ(orphan.nPinsConnected(), 0);
    EXPECT_TRUE(G.Env.HasError(Report("CqFilter::Release", "invalid graqh handle")));
}

TEST_F(GraphModel, DisconnectGoesInputsLastFirstThenOutputsAndNotWhileRunning)
{
    CqFilter s1, s2, two, dst;
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", s1));
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", s2));
    ASSERT_TRUE(G.Add(Graph, "Graph.Two", two));
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", dst));
    CqPin a = IPin(two, 0), b = IPin(two, 1), o = OPin(two, 0);
    CqPin o1 = OPin(s1, 0), o2 = OPin(s2, 0), d = IPin(dst, 0);
    ASSERT_EQ(Graph.ConnectPins(&a, &o1), 0);
    ASSERT_EQ(Graph.ConnectPins(&b, &o2), 0);
    ASSERT_EQ(Graph.ConnectPins(&d, &o), 0);

    // An aborting graph counts as running here: in both states Disconnect returns false, reports
    // nothing and leaves the three connections in place.
    for (int32_t state : {QG_RUNSTATE_RUNNING, QG_RUNSTATE_ABORT})
    {
        SCOPED_TRACE(state);
        ASSERT_TRUE(Graph.SetRunState(state));
        G.Env.ClearReports();
        EXPECT_FALSE(two.Disconnect());
        EXPECT_EQ(G.Env.ErrorCount(), 0u);
        EXPECT_EQ(two.nPinsConnected(), 3);
    }
    ASSERT_TRUE(Graph.SetRunState(QG_RUNSTATE_STOPPED));

    // Drops the notices from building the graph, so that just those caused by Disconnect are
    // examined.
    Notices().clear();
    ASSERT_TRUE(two.Disconnect());
    EXPECT_EQ(two.nPinsConnected(), 0);
    // The filter is told about its own pins in the order they were cut.
    std::vector<qelVar> own;
    for (const Notice& n : Notices())
        if (n.uid == two.GetUID() && n.code == QF_NOTIFY_PIN_DISCONNECT)
            own.push_back(n.param);
    // Input 1 is cut before input 0, and the output comes last. Notices sent to the neighbouring
    // filters were filtered out above, as they concern the neighbours' own pins.
    EXPECT_EQ(own, (std::vector<qelVar>{b.GetHandle(), a.GetHandle(), o.GetHandle()}));
}

// --- flags, position, notifications ---------------------------------------------

TEST_F(GraphModel, FlagsAndDisplayPosition)
{
    CqFilter f;
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", f));
    // 5 and 8 share no bits, so adding 8 gives 13 and removing 5 leaves 8. AddFlags and
    // RemoveFlags therefore keep the bits they are not given.
    ASSERT_TRUE(f.SetFlags(5));
    ASSERT_TRUE(f.AddFlags(8));
    EXPECT_EQ(f.GetFlags(), 13u);
    ASSERT_TRUE(f.RemoveFlags(5));
    EXPECT_EQ(f.GetFlags(), 8u);

    auto stored = [&]
    {
        std::array<int32_t, 4> r{};
        EXPECT_TRUE(qvar_GetValueEx(qlist_GetItemI(f.GetHandle(), 14), qVarID_rect32, r.data()));
        return r;
    };
    ASSERT_TRUE(f.SetDisplayPos(10, 20, 100, 40, 0));
    // The record stores left, right, top, bottom, with the right and bottom edges inclusive: 10 +
    // 100 - 1 = 109 and 20 + 40 - 1 = 59. GetDisplayPos hands the same numbers out in the order of
    // QRect, so mixing up the two orders would swap top and right.
    EXPECT_EQ(stored(), (std::array<int32_t, 4>{10, 109, 20, 59}));
    QRect r;
    ASSERT_TRUE(f.GetDisplayPos(&r));
    EXPECT_EQ((std::array<int32_t, 4>{r.left, r.top, r.right, r.bottom}),
              (std::array<int32_t, 4>{10, 20, 109, 59}));
    // Keep size: moved, same width and height.
    ASSERT_TRUE(f.SetDisplayPos(50, 60, 1, 1, QF_DISPLAY_KEEP_SIZE));
    // The stored size of 100 by 40 is kept and the passed 1 by 1 ignored: 50 + 100 - 1 = 149 and
    // 60 + 40 - 1 = 99.
    EXPECT_EQ(stored(), (std::array<int32_t, 4>{50, 149, 60, 99}));
    // Keep position: resized in place.
    ASSERT_TRUE(f.SetDisplayPos(0, 0, 20, 10, QF_DISPLAY_KEEP_POS));
    EXPECT_EQ(stored(), (std::array<int32_t, 4>{50, 69, 60, 69}));
    // With both flags nothing is left to change, yet the call still succeeds.
    ASSERT_TRUE(f.SetDisplayPos(0, 0, 1, 1, QF_DISPLAY_KEEP_POS | QF_DISPLAY_KEEP_SIZE));
    EXPECT_EQ(stored(), (std::array<int32_t, 4>{50, 69, 60, 69}));
}

TEST_F(GraphModel, SendNotifyAnswersOfFunctionAndScriptClasses)
{
    ClassDef failing = ClassWith({{"In", 0, qVarID_int}});
    failing.notifyFails = true;
    ASSERT_TRUE(G.AddClass("Graph.Failing", failing));
    CqFilter silent, failingFilter;
    ASSERT_TRUE(G.Add(Graph, "Graph.Silent", silent));
    ASSERT_TRUE(G.Add(Graph, "Graph.Failing", failingFilter));
    // A class without a notify function counts as accepting, so the answer is 1 and not an error.
    EXPECT_EQ(silent.SendNotify(QF_NOTIFY_RUN_START, nullptr), 1);
    EXPECT_EQ(failingFilter.SendNotify(QF_NOTIFY_RUN_START, nullptr), -1);
    EXPECT_TRUE(G.Env.HasError(Report("CqFilter::SendNotify", "call to notify function failed")));

    // Script classes: an empty handler accepts; a handler that cannot run
    // refuses like a failing function.
    CqStr script;
    ASSERT_TRUE(script.SetText(""));
    CqList record;
    // The record names no graph, so this part also shows that a filter outside a graph can be sent
    // notifications.
    MakeRecord(record, {.classType = 2}, script.GetHandle());
    CqFilter scripted;
    ASSERT_TRUE(scripted.Attach(record.GetHandle()));
    EXPECT_EQ(scripted.SendNotify(QF_NOTIFY_PIN_CONNECT, nullptr), 1);
    // The record refers to the script by handle. The new text is used by the next notification
    // without attaching again.
    ASSERT_TRUE(script.SetText("return -1"));
    G.Env.ClearReports();
    EXPECT_EQ(scripted.SendNotify(QF_NOTIFY_PIN_CONNECT, nullptr), -1);
    EXPECT_TRUE(G.Env.HasError(Report("CqFilter::SendNotify", "notify script failed")));
}

TEST_F(GraphModel, EditOptionsIsRefusedWhileTheGraphRuns)
{
    CqFilter f;
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", f));
    ASSERT_TRUE(Graph.SetRunState(QG_RUNSTATE_RUNNING));
    EXPECT_FALSE(f.EditOptionsUI());
    EXPECT_TRUE(G.Env.HasError(Report("CqFilter::EditOptionsUI", "graph is running!")));
    ASSERT_TRUE(Graph.SetRunState(QG_RUNSTATE_STOPPED));
    // No options: nothing to edit.
    G.Env.ClearReports();
    EXPECT_TRUE(f.EditOptionsUI());
    EXPECT_EQ(G.Env.ErrorCount(), 0u);
}

TEST_F(GraphModel, EditOptionsCallsTheClassesOptionsFunctionWithTheFilter)
{
    ClassDef withOptions = ClassWith({{"In", 0, qVarID_int}});
    withOptions.optionsFunc = true;
    ASSERT_TRUE(G.AddClass("Graph.WithOptions", withOptions));
    CqFilter f, plain;
    ASSERT_TRUE(G.Add(Graph, "Graph.WithOptions", f));
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", plain));
    // Creation marks the filter whose class can edit options.
    EXPECT_EQ(f.GetFlags(), QF_FLAG_HAS_OPTIONS);
    EXPECT_EQ(plain.GetFlags(), 0u);
    EXPECT_TRUE(f.EditOptionsUI());
    // Comparing the whole list checks that the function was called exactly once and received the
    // filter's handle.
    EXPECT_EQ(OptionCalls(), std::vector<qelVar>{f.GetHandle()});
}

TEST_F(GraphModel, RunStateWrittenOnAnotherThreadIsSeenThroughAnyAccessor)
{
    // A second accessor on the same record. It never sets the state itself, so what it reads must
    // come from the shared record.
    CqGraph reader;
    ASSERT_TRUE(reader.Attach(Graph.GetHandle()));
    std::thread runner([this] { EXPECT_TRUE(Graph.SetRunState(QG_RUNSTATE_RUNNING)); });
    // The loop ends when the state written by the other thread becomes visible through this
    // accessor.
    while (reader.GetRunState() != QG_RUNSTATE_RUNNING)
        std::this_thread::yield();
    // The thread has to be joined on every path before its object is destroyed, or the program
    // terminates. For that reason no ASSERT, which would return early, stands between starting and
    // joining it.
    runner.join();
    EXPECT_EQ(reader.AddFilter("Graph.Int", 0), -1);
}

// --- graph record -----------------------------------------------------------------

TEST_F(GraphModel, UIDsCountOnAfterRemovalAndRestartAfterReset)
{
    CqFilter f;
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", f));
    EXPECT_EQ(f.GetUID(), 1u);
    ASSERT_TRUE(Graph.RemoveFilter(0));
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", f));
    // UID 1 became free with the removal but is not given out again, so a UID kept somewhere
    // cannot come to mean a different filter until the graph is reset.
    EXPECT_EQ(f.GetUID(), 2u);
    ASSERT_TRUE(Graph.Reset());
    EXPECT_EQ(Graph.nFilters(), 0);
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", f));
    EXPECT_EQ(f.GetUID(), 1u);

    // A record left by Reset carries version 0, read as 1.
    CqGraph again;
    ASSERT_TRUE(again.Attach(Graph.GetHandle()));
    EXPECT_EQ(again.GetVersion(), 1u);
}

TEST_F(GraphModel, GetUIDStopsAtTheLargestUID)
{
    const uint32_t max = std::numeric_limits<uint32_t>::max();
    const qelVar hLast = qlist_GetItemA(Graph.GetHandle(), "LastUID");
    // Writes the counter straight into the record to reach the limit at once.
    ASSERT_TRUE(qvar_SetValueEx(hLast, qVarID_uint, &max));
    // 0 is the failure answer and not a UID. One more step would wrap the 32-bit counter to 0, so
    // GetUID stops and leaves the stored value at the maximum.
    EXPECT_EQ(Graph.GetUID(), 0u);
    EXPECT_TRUE(G.Env.HasError(Report("CqGraph::GetUID", "UID overflow")));
    EXPECT_EQ(LastUID(), max);
    const uint32_t five = 5;
    ASSERT_TRUE(qvar_SetValueEx(hLast, qVarID_uint, &five));
    // The counter holds the last UID given out: it is raised from 5 to 6 first, and the new value
    // is both stored and returned.
    EXPECT_EQ(Graph.GetUID(), 6u);
    EXPECT_EQ(LastUID(), 6u);
}

TEST_F(GraphModel, RemovingAFilterMovesTheLaterOnesDownWithTheirUIDs)
{
    CqFilter f;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(G.Add(Graph, "Graph.Int", f));
    // The filters have UIDs 1, 2 and 3 at indexes 0, 1 and 2. Removing index 1 moves UID 3 down to
    // that index, so an index is valid just until the next removal while a UID stays with its
    // filter.
    ASSERT_TRUE(Graph.RemoveFilter(1));
    ASSERT_EQ(Graph.nFilters(), 2);
    ASSERT_TRUE(Graph.GetFilter(f, 0));
    EXPECT_EQ(f.GetUID(), 1u);
    ASSERT_TRUE(Graph.GetFilter(f, 1));
    EXPECT_EQ(f.GetUID(), 3u);
    CqFilter byUID;
    ASSERT_TRUE(Graph.GetFilterByUID(byUID, 3));
    EXPECT_EQ(byUID.GetHandle(), f.GetHandle());
    // FindFilter answers with the current index, here 1, and not with the UID 3.
    EXPECT_EQ(Graph.FindFilter(&byUID), 1);
    EXPECT_FALSE(Graph.GetFilterByUID(byUID, 2));
}

TEST_F(GraphModel, StructuralChangesAreRefusedWhileRunning)
{
    CqFilter f;
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", f));
    ASSERT_TRUE(Graph.SetRunState(QG_RUNSTATE_RUNNING));
    EXPECT_EQ(Graph.AddFilter("Graph.Int", 0), -1);
    EXPECT_TRUE(G.Env.HasError(Report("CqGraph::AddFilter", "graph is running!")));
    EXPECT_FALSE(Graph.RemoveFilter(0));
    EXPECT_FALSE(Graph.Delete());
    EXPECT_TRUE(G.Env.HasError(Report("CqGraph::Delete", "graph is running!")));
    EXPECT_EQ(Graph.nFilters(), 1);
    // The refused AddFilter did not use up a UID: the run state is checked before the counter is
    // touched.
    EXPECT_EQ(LastUID(), 1u);
    // Another accessor on the same record sees the state.
    CqGraph other;
    ASSERT_TRUE(other.Attach(Graph.GetHandle()));
    EXPECT_EQ(other.GetRunState(), QG_RUNSTATE_RUNNING);
    ASSERT_TRUE(Graph.SetRunState(QG_RUNSTATE_ABORT));
    EXPECT_EQ(other.GetRunState(), QG_RUNSTATE_ABORT);
}

TEST_F(GraphModel, AddFilterFailuresLeaveTheFilterListUnchanged)
{
    EXPECT_EQ(Graph.AddFilter("", 0), -1);
    EXPECT_TRUE(G.Env.HasError(Report("CqGraph::AddFilter", "invalid class name")));
    // An empty name is refused by the graph itself, while an unknown one gets as far as the
    // factory, so the two reports start with different method names.
    EXPECT_EQ(Graph.AddFilter("Graph.Nobody", 0), -1);
    EXPECT_TRUE(G.Env.HasError(Report("CqFilterFactory::CreateFilter", "invalid class name 'Graph.Nobody'")));
    EXPECT_EQ(Graph.nFilters(), 0);

    CqGraph graph;
    ASSERT_TRUE(graph.Create());
    const uint32_t two = 2;
    // The version is changed behind an accessor that is already attached. The check belongs to
    // Attach, so a new accessor is refused while the first can still reset and delete the graph.
    ASSERT_TRUE(qvar_SetValueEx(qlist_GetItemA(graph.GetHandle(), "GraphVersion"), qVarID_uint, &two));
    CqGraph other;
    EXPECT_FALSE(other.Attach(graph.GetHandle()));
    EXPECT_TRUE(G.Env.HasError(Report("CqGraph::Attach", "unsupported graph version (2)")));
    EXPECT_FALSE(other.IsAttached());
    ASSERT_TRUE(graph.Reset());
    ASSERT_TRUE(graph.Delete());
}

// --- connections --------------------------------------------------------------------

TEST_F(GraphModel, ConnectPinsByDataType)
{
    // A result of -1 is an error with a report, and -3 is a type mismatch that is just logged as a
    // warning. A mismatch names the input's type first: for Bool to Int the text is "int vs bool".
    struct Case
    {
        const char* from; // output's class
        const char* to;   // input's class
        int result;
        const char* error; // report, or the logged warning for -3
    } cases[] = {
        {"Graph.Int", "Graph.Int", 0, nullptr},
        {"Graph.Float", "Graph.Int", 0, nullptr},
        {"Graph.String", "Graph.Int", 0, nullptr},
        {"Graph.Bool", "Graph.Int", -3,
         "CqGraph::ConnectPins warning:\r\n - data type mismatch (int vs bool)"},
        {"Graph.Variant", "Graph.Variant", -1,
         "CqGraph::ConnectPins error:\r\n - cannot connect two variant pins; one of the pins must have a "
         "definite "
         "type"},
        {"Graph.Variant", "Graph.Int", 0, nullptr},
        {"Graph.Int", "Graph.Variant", 0, nullptr},
        {"Graph.Void", "Graph.Int", 0, nullptr},
        {"Graph.Bool", "Graph.Void", 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        G.Env.ClearReports();
        // Each row adds a fresh pair of filters to the same graph, so the pins are unconnected
        // whatever the earlier rows did.
        CqFilter src, dst;
        ASSERT_TRUE(G.Add(Graph, c.from, src));
        ASSERT_TRUE(G.Add(Graph, c.to, dst));
        CqPin out = OPin(src, 0), in = IPin(dst, 0);
        EXPECT_EQ(Graph.ConnectPins(&in, &out), c.result);
        if (c.result == 0)
        {
            // A connection is stored on both sides: each pin holds the handle, the filter UID and
            // the index of the other. The checks go both ways because a link written on one side
            // alone would leave the graph inconsistent.
            EXPECT_EQ(in.GetPeerHandle(), out.GetHandle());
            EXPECT_EQ(out.GetPeerHandle(), in.GetHandle());
            EXPECT_EQ(in.GetPeerFilterUID(), src.GetUID());
            EXPECT_EQ(out.GetPeerFilterUID(), dst.GetUID());
            EXPECT_EQ(in.GetPeerPinID(), 0);
            EXPECT_EQ(out.GetPeerPinID(), 0);
            EXPECT_EQ(G.Env.ErrorCount(), 0u);
        }
        else
        {
            EXPECT_FALSE(in.IsConnected());
            EXPECT_FALSE(out.IsConnected());
            if (c.result == -3)
                EXPECT_NE(G.Env.LogText().find(c.error), std::string::npos);
            else
                EXPECT_TRUE(G.Env.HasError(c.error));
        }
    }
}

TEST_F(GraphModel, ConnectPinsRefusesWhatWouldBreakTheGraph)
{
    CqFilter a, b, c;
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", a));
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", b));
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", c));
    CqPin aIn = IPin(a, 0), aOut = OPin(a, 0), bIn = IPin(b, 0), bOut = OPin(b, 0), cIn = IPin(c, 0),
          cOut = OPin(c, 0);
    // The first two rows pass a pin in the wrong role; the third has correct directions but both
    // pins on one filter, the shortest possible loop.
    struct Case
    {
        CqPin* in;
        CqPin* out;
        const char* error;
    } wrong[] = {
        {&aOut, &bOut, "invalid input pin direction"},
        {&aIn, &bIn, "invalid output pin direction"},
        {&aIn, &aOut, "cannot connect pins on same filter"},
    };
    for (const Case& w : wrong)
    {
        SCOPED_TRACE(w.error);
        EXPECT_EQ(Graph.ConnectPins(w.in, w.out), -1);
        EXPECT_TRUE(G.Env.HasError(Report("CqGraph::ConnectPins", w.error)));
    }
    // Builds the chain a to b to c. Linking c back to a then has free pins and matching types, so
    // the loop is the sole reason to refuse it.
    ASSERT_EQ(Graph.ConnectPins(&bIn, &aOut), 0);
    ASSERT_EQ(Graph.ConnectPins(&cIn, &bOut), 0);
    EXPECT_EQ(Graph.ConnectPins(&aIn, &cOut), -1);
    EXPECT_TRUE(G.Env.HasError(Report("CqGraph::ConnectPins", "cannot connect circular graph")));
    EXPECT_FALSE(aIn.IsConnected());

    CqFilter d;
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", d));
    CqPin dIn = IPin(d, 0);
    // An output feeds at most one input. Here dIn is free and aOut already feeds b, so the report
    // names the output; the next call uses the free cOut to reach the check of the input.
    EXPECT_EQ(Graph.ConnectPins(&dIn, &aOut), -1);
    EXPECT_TRUE(G.Env.HasError(Report("CqGraph::ConnectPins", "output pin is already connected")));
    EXPECT_EQ(Graph.ConnectPins(&bIn, &cOut), -1);
    EXPECT_TRUE(G.Env.HasError(Report("CqGraph::ConnectPins", "input pin is already connected")));

    ASSERT_TRUE(Graph.SetRunState(QG_RUNSTATE_RUNNING));
    // Both pins are free and would form no loop, so it is the run state that refuses this call.
    EXPECT_EQ(Graph.ConnectPins(&dIn, &cOut), -1);
    EXPECT_TRUE(G.Env.HasError(Report("CqGraph::ConnectPins", "graph is running!")));
    EXPECT_FALSE(Graph.DisconnectPin(&bIn));
    EXPECT_TRUE(bIn.IsConnected());
}

TEST_F(GraphModel, CycleCheckEndsOnALoopWrittenByHand)
{
    // a and b feed each other, as a hand-edited file could have them.
    CqFilter a, b, c;
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", a));
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", b));
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", c));
    CqPin aIn = IPin(a, 0), aOut = OPin(a, 0), bIn = IPin(b, 0), bOut = OPin(b, 0);
    // ConnectTo writes one side of a link and does not look for loops, unlike ConnectPins. Each
    // link therefore takes two calls, one from each end.
    ASSERT_TRUE(aIn.ConnectTo(bOut));
    ASSERT_TRUE(bOut.ConnectTo(aIn));
    ASSERT_TRUE(bIn.ConnectTo(aOut));
    ASSERT_TRUE(aOut.ConnectTo(bIn));
    // c is not connected to a, so the search has to go round the loop of a and b without a match
    // and still return. Without remembering visited filters or a similar limit it would not end.
    EXPECT_FALSE(a.IsUpstream(c.GetUID()));
    EXPECT_TRUE(a.IsUpstream(b.GetUID()));
    // Following the inputs from a leads through b back to a, so in this loop a filter is upstream
    // of itself.
    EXPECT_TRUE(a.IsUpstream(a.GetUID()));
    // c's output into a diamond-free spot: a's graph walk still ends.
    CqFilter d;
    ASSERT_TRUE(G.Add(Graph, "Graph.Two", d));
    CqPin dA = IPin(d, 0), cOut = OPin(c, 0);
    EXPECT_EQ(Graph.ConnectPins(&dA, &cOut), 0);
}

TEST_F(GraphModel, ARefusedConnectionIsUndoneAndBothSidesHearOfIt)
{
    ClassDef refusing = ClassWith({{"In", 0, qVarID_int}, {"Out", 1, qVarID_int}});
    refusing.connectAnswer = -1;
    ASSERT_TRUE(G.AddClass("Graph.Refusing", refusing));
    CqFilter src, dst;
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", src));
    ASSERT_TRUE(G.Add(Graph, "Graph.Refusing", dst));
    CqPin out = OPin(src, 0), in = IPin(dst, 0);
    // The full list of notices is compared below, so anything recorded while the filters were
    // added must be gone first.
    Notices().clear();
    EXPECT_EQ(Graph.ConnectPins(&in, &out), -1);
    EXPECT_FALSE(in.IsConnected());
    EXPECT_FALSE(out.IsConnected());
    // The undo has to restore the values of a never connected pin, including the peer index and
    // UID, and not just clear the peer handle.
    EXPECT_EQ(in.GetPeerPinID(), -1);
    EXPECT_EQ(out.GetPeerFilterUID(), 0u);
    EXPECT_NE(G.Env.LogText().find("input pin connection refused by QF_NOTIFY_PIN_CONNECT handler"),
              std::string::npos);
    // Connect to the output side, then to the input side; the undo tells
    // the input's filter first, each about its own pin.
    const std::vector<std::tuple<uint32_t, uint32_t, qelVar>> expected = {
        {src.GetUID(), 2, out.GetHandle()},
        {dst.GetUID(), 2, in.GetHandle()},
        {dst.GetUID(), 3, in.GetHandle()},
        {src.GetUID(), 3, out.GetHandle()},
    };
    std::vector<std::tuple<uint32_t, uint32_t, qelVar>> seen;
    for (const Notice& n : Notices())
        seen.emplace_back(n.uid, n.code, n.param);
    // The comparison covers order and number, so an additional notice fails the test just as a
    // missing one does.
    EXPECT_EQ(seen, expected);
}

TEST_F(GraphModel, DisconnectPinFromEitherEndClearsBothPins)
{
    CqFilter src, dst;
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", src));
    ASSERT_TRUE(G.Add(Graph, "Graph.Int", dst));
    CqPin out = OPin(src, 0), in = IPin(dst, 0);
    // The first round cuts from the output and the second from the input. That the pins can be
    // connected again in the second round shows that the first cut freed both ends.
    for (CqPin* end : {&out, &in})
    {
        ASSERT_EQ(Graph.ConnectPins(&in, &out), 0);
        // Only an unconnected input's value is the user's to edit.
        EXPECT_FALSE(in.EditValueUI());
        EXPECT_FALSE(out.EditValueUI());
        ASSERT_TRUE(Graph.DisconnectPin(end));
        for (CqPin* p : {&in, &out})
        {
            EXPECT_EQ(p->GetPeerHandle(), nullptr);
            EXPECT_EQ(p->GetPeerFilterUID(), 0u);
            EXPECT_EQ(p->GetPeerPinID(), -1);
        }
    }
    EXPECT_FALSE(Graph.DisconnectPin(&in));
    // Nothing cleared the reports during the test, so the single error comes from this last call
    // on a free pin. The refused EditValueUI calls in both rounds returned false without a report.
    EXPECT_EQ(G.Env.ErrorCount(), 1u);
}

TEST_F(GraphModel, PassThroughMarkIsReplacedNotAdded)
{
    CqFilter f;
    ASSERT_TRUE(G.Add(Graph, "Graph.Two", f));
    CqPin out = OPin(f, 0);
    ASSERT_TRUE(out.SetPassthroughPinID(0));
    ASSERT_TRUE(out.SetPassthroughPinID(1));
    ASSERT_EQ(qlist_nItems(f.GetPinFlagsList()), 1);
    int32_t type = 0, pin = 0, dir = 0, param = 0;
    ASSERT_TRUE(f.GetPinFlag(0, &type, &pin, &dir, &param));
    // The one entry left belongs to output 0: pin index 0, direction 1 for output, and parameter
    // 1, the input set last. The earlier mark for input 0 was replaced.
    EXPECT_EQ((std::array<int32_t, 4>{type, pin, dir, param}), (std::array<int32_t, 4>{1, 0, 1, 1}));
    // Graph.Two has inputs 0 and 1, so 2 is the first index out of range.
    EXPECT_FALSE(out.SetPassthroughPinID(2));
    EXPECT_TRUE(G.Env.HasError(Report("CqPin::SetPassthroughPinID", "invalid InputPinID input (>=nIPins)")));
    CqPin in = IPin(f, 0);
    EXPECT_FALSE(in.SetPassthroughPinID(0));
    EXPECT_TRUE(G.Env.HasError(Report("CqPin::SetPassthroughPinID", "pin must be output pin")));
}
