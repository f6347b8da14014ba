// Graph files against the real host: filter entries, the graph data list,
// ".qgraph" and ".qmacro" files, pin flags, the upstream search, and the
// graph plug-in's own cast classes.
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "GraphTestSupport.h"
#include "graphlib/qelGraphBuiltins.h"
#include "host/CExtDLL.h"
#include "host/HostShell.h"
#include "vars/M4TRxml.h"
#include "sdk/CqList.h"
#include "sdk/CqStr.h"
#include "sdk/qelServices.h"

using namespace graph_test;

namespace
{
// Builds the text that the tests look for in the host's error reports: the operation, " error:", a
// CR LF pair, then " - " and the message. Warnings use another word in the first line, so a test
// for one spells its text out in full.
std::string GfReport(const std::string& op, const std::string& what)
{
    return op + " error:\r\n - " + what;
}

// Fixture for the tests below: a running host with small test classes registered, one created
// graph, and the filters a test adds to it. The helpers use EXPECT, so a failing step is recorded
// but the helper still returns. Tests put ASSERT around steps that later lines depend on.
class GraphFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a test never starts on a
        // half-registered host or an uncreated graph.
        ASSERT_TRUE(G.Start());
        // Pins are given as name, direction and type, with 0 for an input and 1 for an output.
        // Tests find them by position within their direction, so "In" is input 0 and "Out" is
        // output 0.
        ASSERT_TRUE(G.AddClass("Graph.Int", ClassWith({{"In", 0, qVarID_int}, {"Out", 1, qVarID_int}})));
        ASSERT_TRUE(G.AddClass("Graph.Float", ClassWith({{"In", 0, qVarID_float}, {"Out", 1, qVarID_float}})));
        ASSERT_TRUE(G.AddClass("Graph.Byte", ClassWith({{"In", 0, qVarID_byte}, {"Out", 1, qVarID_byte}})));
        ASSERT_TRUE(G.AddClass("Graph.Char", ClassWith({{"Out", 1, qVarID_char}})));
        ASSERT_TRUE(G.AddClass("Graph.Hvar", ClassWith({{"In", 0, qVarID_hvar}, {"Out", 1, qVarID_hvar}})));
        // The one class here with two inputs and with an option. Tests use it where two
        // connections must meet in one filter or where option values have to survive a save.
        ASSERT_TRUE(G.AddClass("Graph.Two", ClassWith({{"A", 0, qVarID_int}, {"B", 0, qVarID_int}, {"Out", 1, qVarID_int}},
                                                 {{"Scale", qVarID_float}})));
        ASSERT_TRUE(G.AddBuiltinClasses());
        ASSERT_TRUE(Graph.Create());
        // Drops whatever the setup reported, so that tests expecting zero errors count just what
        // they caused themselves.
        G.Env.ClearReports();
    }

    std::string Path(const std::string& name) const { return (G.Env.Root() / name).string(); }
    // Creates a filter of the given class in the fixture's graph. The object is owned through a
    // unique_ptr, so the returned reference stays valid when later calls make the vector grow.
    CqFilter& Add(const std::string& cls)
    {
        Filters.push_back(std::make_unique<CqFilter>());
        EXPECT_TRUE(G.Add(Graph, cls, *Filters.back()));
        return *Filters.back();
    }
    // Connects output outId of one filter to input inId of another. ConnectPins takes pointers,
    // hence the two named locals. Tests expect 0 for a connection that was made and -1 for one
    // that was refused.
    int Connect(CqFilter& from, int outId, CqFilter& to, int inId)
    {
        CqPin out = OPin(from, outId), in = IPin(to, inId);
        return Graph.ConnectPins(&in, &out);
    }
    // Reads the stored counter straight from the graph's record. GetUID answers the number after
    // it, so the two are compared in the tests of UID handling.
    uint32_t LastUID() const
    {
        uint32_t v = 0;
        EXPECT_TRUE(qvar_GetValueEx(qlist_GetItemA(Graph.GetHandle(), "LastUID"), qVarID_uint, &v));
        return v;
    }
    // A graph without a name may give a null text; turning that into an empty string lets tests
    // compare the result directly.
    std::string FileName() const
    {
        const char* t = qstr_GetText(Graph.GetFileNameItem());
        return t ? t : "";
    }
    // The graph's data list, saved to a file after an edit.
    std::string SaveEdited(const std::string& name, const std::function<void(CqList&)>& edit)
    {
        // The edit is applied to a serialised list held here, so a test can write a damaged file
        // while its open graph stays intact.
        CqList data;
        EXPECT_TRUE(Graph.Serialise(data.GetHandle()));
        edit(data);
        CqList file;
        // The file has one root item named "Graph" with the data list as its value, which is why
        // readers of these files take item 0.
        const qelVar h = file.CreateItem(qVarID_varlist, "Graph");
        EXPECT_TRUE(qvar_CopyValue(h, data.GetHandle()));
        const std::string path = Path(name);
        EXPECT_TRUE(qXML_Save(path.c_str(), h));
        return path;
    }
    // Deserialise on the emptied graph, without Load's all-or-nothing swap:
    // what a failing file managed to build stays.
    bool DeserialiseFile(const std::string& path)
    {
        EXPECT_TRUE(Graph.Reset());
        CqList file;
        EXPECT_TRUE(qXML_Load(path.c_str(), file.GetHandle()));
        return Graph.Deserialise(file.GetItemI(0));
    }
    // The whole graph as its file would hold it, with the file name.
    std::string Snapshot()
    {
        // Contents and name are joined in one string, so a single comparison shows whether a
        // failed load changed either of them.
        CqList data;
        std::string text;
        EXPECT_TRUE(Graph.Serialise(data.GetHandle()));
        EXPECT_TRUE(M4TRxml_WriteString(FromHandle(data.GetHandle()), text));
        return text + "\n" + FileName();
    }
    // Filters a (Graph.Int) and m (Graph.Gone, a class the test may then
    // unregister) both feed b (Graph.Two); answers m.
    CqFilter& AddGraphWithGoneClass()
    {
        EXPECT_TRUE(G.AddClass("Graph.Gone", ClassWith({{"In", 0, qVarID_int}, {"Out", 1, qVarID_int}})));
        CqFilter &a = Add("Graph.Int"), &m = Add("Graph.Gone"), &b = Add("Graph.Two");
        // Input 0 of b is fed by a and input 1 by m. When m's class is gone, one connection can
        // still be rebuilt and the other cannot, which lets a test tell them apart.
        EXPECT_EQ(Connect(a, 0, b, 0), 0);
        EXPECT_EQ(Connect(m, 0, b, 1), 0);
        return m;
    }
    int32_t PinInt(CqFilter& f, int id)
    {
        int32_t v = 0;
        EXPECT_TRUE(qvar_GetValueEx(IPin(f, id).GetValue(), qVarID_int, &v));
        return v;
    }

    // Members are destroyed in reverse order of declaration: the filters first, then the graph,
    // and the host environment last. Keep G at the top so that the others never outlive it.
    GraphEnv G;
    CqGraph Graph;
    std::vector<std::unique_ptr<CqFilter>> Filters;
};

// --- one filter entry -------------------------------------------------------------

TEST_F(GraphFiles, FilterEntryRoundTripsRectNameFlagsOptionsAndSavedValues)
{
    CqFilter& f = Add("Graph.Two");
    // Given as left, top, width and height, but saved as inclusive edges: x2 = 10 + 80 - 1 = 89
    // and y2 = 20 + 40 - 1 = 59.
    ASSERT_TRUE(f.SetDisplayPos(10, 20, 80, 40, 0));
    ASSERT_TRUE(f.SetFlags(QF_FLAG_HAS_OPTIONS | QF_FLAG_DISABLED));
    ASSERT_TRUE(qstr_SetText(qlist_GetItemA(f.GetHandle(), "FilterName"), "Mine"));
    const float scale = 2.5f;
    ASSERT_TRUE(qvar_SetValueEx(qlist_GetItemA(f.GetOptionsList(), "Scale"), qVarID_float, &scale));
    const int32_t seven = 7;
    ASSERT_TRUE(qvar_SetValueEx(IPin(f, 1).GetValue(), qVarID_int, &seven));
    ASSERT_TRUE(f.AddPinFlag(QF_PINFLAG_PASSTHROUGH, 0, QF_PIN_OUTPUT, 1));

    CqList entry;
    ASSERT_TRUE(f.Serialise(entry.GetHandle()));
    const char* keys[] = {"FilterVersion", "UID", "ClassName", "FilterName", "Flags", "FilterRect",
                          "OptionList", "InputPinDataList", "OutputPinDataList", "PinFlags"};
    // The count and the order of the items are both part of the check, so a new item in the filter
    // entry, or a moved one, needs a change here.
    ASSERT_EQ(entry.nItems(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_STREQ(entry.GetItemName(i), keys[i]);
    int32_t rect[4] = {};
    const char* rectKeys[] = {"FilterRect.x1", "FilterRect.x2", "FilterRect.y1", "FilterRect.y2"};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(entry.GetItemValueA(rectKeys[i], qVarID_int, &rect[i]));
    EXPECT_EQ((std::array<int32_t, 4>{rect[0], rect[1], rect[2], rect[3]}), (std::array<int32_t, 4>{10, 89, 20, 59}));
    // Input entries carry their value; output entries never do.
    const qelVar hIn1 = qlist_GetItemI(entry.GetItemA("InputPinDataList"), 1);
    int32_t saved = 0;
    EXPECT_TRUE(qvar_GetValueEx(qlist_GetItemA(hIn1, "Value"), qVarID_int, &saved));
    EXPECT_EQ(saved, 7);
    EXPECT_EQ(qlist_GetItemA(qlist_GetItemI(entry.GetItemA("OutputPinDataList"), 0), "Value"), nullptr);

    // A second filter of the same class starts with its own defaults. The rectangle, name, flags,
    // option and pin value found in it below must therefore have come from the entry.
    CqFilter& g = Add("Graph.Two");
    ASSERT_TRUE(g.Deserialise(entry.GetHandle()));
    QRect r;
    ASSERT_TRUE(g.GetDisplayPos(&r));
    EXPECT_EQ((std::array<int32_t, 4>{r.left, r.right, r.top, r.bottom}), (std::array<int32_t, 4>{10, 89, 20, 59}));
    EXPECT_EQ(g.GetFlags(), QF_FLAG_HAS_OPTIONS | QF_FLAG_DISABLED);
    EXPECT_STREQ(g.GetFilterName(), "Mine");
    float loaded = 0;
    EXPECT_TRUE(qvar_GetValueEx(qlist_GetItemA(g.GetOptionsList(), "Scale"), qVarID_float, &loaded));
    EXPECT_EQ(loaded, 2.5f);
    EXPECT_EQ(PinInt(g, 1), 7);
    // The answer is the index of the matching flag, not a truth value: 0 means that the loaded
    // flag is the first in g's list, while -1 would mean that none was found.
    EXPECT_EQ(g.FindPinFlag(QF_PINFLAG_PASSTHROUGH, 0, QF_PIN_OUTPUT, 0), 0);
}

TEST_F(GraphFiles, FilterVersionsAndItemTypes)
{
    CqFilter& f = Add("Graph.Int");
    struct Case
    {
        const char* name;
        std::function<void(CqList&)> edit;
        const char* error; // null: loads
    } cases[] = {
        {"version 0", [](CqList& e) { const int32_t v = 0; e.SetItemValueA("FilterVersion", qVarID_int, &v); },
         nullptr},
        {"version 2", [](CqList& e) { const int32_t v = 2; e.SetItemValueA("FilterVersion", qVarID_int, &v); },
         "unsupported filter version"},
        {"version -1", [](CqList& e) { const int32_t v = -1; e.SetItemValueA("FilterVersion", qVarID_int, &v); },
         "unsupported filter version"},
        {"uint version",
         [](CqList& e)
         {
             // The number itself is harmless here; it is the item's type that differs. The
             // expected error is therefore about reading the version, not about an unsupported
             // one.
             const uint32_t v = 1;
             qelVar h = e.GetItemA("FilterVersion");
             (void)qvar_ReInit(h, qVarID_uint);
             (void)qvar_SetValueEx(h, qVarID_uint, &v);
         },
         "cannot get filter version"},
        {"int flags",
         [](CqList& e) { (void)qvar_ReInit(e.GetItemA("Flags"), qVarID_int); }, "cannot get flags"},
    };
    // Every case edits a newly serialised entry and loads it into a new filter, so an edit or a
    // half-finished load cannot carry over to the next case.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CqList entry;
        ASSERT_TRUE(f.Serialise(entry.GetHandle()));
        c.edit(entry);
        // Cleared before the filter is added, so in the case that loads, the zero error count
        // covers adding the filter as well as deserialising it.
        G.Env.ClearReports();
        CqFilter& g = Add("Graph.Int");
        EXPECT_EQ(g.Deserialise(entry.GetHandle()), c.error == nullptr);
        if (c.error)
            EXPECT_TRUE(G.Env.HasError(GfReport("CqFilter::Deserialise", c.error)));
        else
            EXPECT_EQ(G.Env.ErrorCount(), 0u);
    }
}

// Writes saved pin lists by hand and loads them into a filter whose class has one input and one
// output. A saved ID beyond the existing pins appends a pin at the next free position, whatever
// the ID says. With IDs 0 and 3, the second becomes pin 1, and looking up pin 3 to store a value
// then fails.
TEST_F(GraphFiles, SavedPinsAreMatchedByPositionAndExtraOnesAppended)
{
    struct Saved
    {
        int32_t id;
        const char* name;
        bool value;
    };
    struct Case
    {
        const char* name;
        bool input;
        std::vector<Saved> pins;
        const char* error; // null: loads
        // Checked for failing cases too: pins appended before the error stay in the filter, as
        // "Far" does when its value finds no pin.
        std::vector<const char*> names; // the filter's pins afterwards
    } cases[] = {
        // Pin 0 keeps the class's name; appended pins take the saved names
        // and values.
        {"inputs 0 1 2", true, {{0, "Renamed", true}, {1, "Extra", true}, {2, "Far", true}}, nullptr,
         {"In", "Extra", "Far"}},
        // A gap appends pin 3 as pin 1, which leaves no pin 3 for its value.
        {"inputs 0 3 with a value", true, {{0, "Renamed", true}, {3, "Far", true}}, "cannot get input pin",
         {"In", "Far"}},
        {"inputs 0 3 without a value", true, {{0, "Renamed", true}, {3, "Far", false}}, nullptr, {"In", "Far"}},
        {"outputs 0 3", false, {{0, "Renamed", false}, {3, "Far", false}}, nullptr, {"Out", "Far"}},
        {"negative input", true, {{-1, "Neg", false}}, "cannot get input pin", {"In"}},
        {"negative output", false, {{-1, "Neg", false}}, "cannot get output pin", {"Out"}},
    };
    CqFilter& f = Add("Graph.Int");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CqList entry;
        ASSERT_TRUE(f.Serialise(entry.GetHandle()));
        const qelVar hPins = entry.GetItemA(c.input ? "InputPinDataList" : "OutputPinDataList");
        // Empties the list that Serialise filled, so that it holds exactly the pins of this case.
        ASSERT_TRUE(qlist_DelAll(hPins));
        for (const Saved& p : c.pins)
        {
            CqList item;
            // Values follow the ID, so pins 0, 1 and 2 are saved with 10, 11 and 12, and a value
            // that landed in the wrong pin would be noticed.
            const int32_t type = qVarID_int, value = 10 + p.id;
            // Attaching the wrapper to the new list item makes the calls below write directly into
            // the entry.
            ASSERT_TRUE(item.Attach(qlist_CreateItem(hPins, qVarID_varlist, nullptr)));
            ASSERT_TRUE(item.SetItemValueA("ID", qVarID_int, &p.id));
            ASSERT_TRUE(qstr_SetText(item.CreateItem(qVarID_string, "Name"), p.name));
            ASSERT_TRUE(item.SetItemValueA("DataType", qVarID_varid, &type));
            if (p.value)
            {
                ASSERT_TRUE(item.SetItemValueA("Value", type, &value));
            }
        }
        G.Env.ClearReports();
        CqFilter& g = Add("Graph.Int");
        EXPECT_EQ(g.Deserialise(entry.GetHandle()), c.error == nullptr);
        if (c.error)
        {
            EXPECT_TRUE(G.Env.HasError(GfReport("CqFilter::Deserialise", c.error)))
                << ::testing::PrintToString(G.Env.Errors());
        }
        const int n = c.input ? g.nIPins() : g.nOPins();
        ASSERT_EQ(n, int(c.names.size()));
        for (int i = 0; i < n; ++i)
            EXPECT_STREQ((c.input ? IPin(g, i) : OPin(g, i)).GetName(), c.names[size_t(i)]);
        // Only the case with three consecutive inputs has its values compared. The others have
        // fewer saved pins, so the loop does not run for them.
        for (int i = 0; c.input && c.pins.size() == 3 && i < 3; ++i)
            EXPECT_EQ(PinInt(g, i), 10 + i);
    }
}

TEST_F(GraphFiles, UnsavedTypesKeepWhatTheClassGaveAndARetypedPinItsInitialValue)
{
    CqFilter& f = Add("Graph.Hvar");
    CqList entry;
    ASSERT_TRUE(f.Serialise(entry.GetHandle()));
    const qelVar hIn = qlist_GetItemI(entry.GetItemA("InputPinDataList"), 0);
    EXPECT_EQ(qlist_nItems(hIn), 3); // ID, Name, DataType
    // Saved as int where the class now makes hvar: the pin is re-typed.
    const int32_t intType = qVarID_int;
    // Only the input's saved type is changed. The output entry still says hvar, so the same load
    // shows one pin being re-typed and the other being left alone.
    ASSERT_TRUE(qvar_SetValueEx(qlist_GetItemA(hIn, "DataType"), qVarID_varid, &intType));
    CqFilter& g = Add("Graph.Hvar");
    ASSERT_TRUE(g.Deserialise(entry.GetHandle()));
    EXPECT_EQ(IPin(g, 0).GetTypeID(), qVarID_int);
    // The entry has no "Value" item for this pin, so after the change of type it holds the
    // starting value of an int.
    EXPECT_EQ(PinInt(g, 0), 0);
    EXPECT_EQ(OPin(g, 0).GetTypeID(), qVarID_hvar);
}

// --- pin flags and the upstream search ------------------------------------------------

TEST_F(GraphFiles, PinFlagSearchDeleteAndShortEntries)
{
    CqFilter& f = Add("Graph.Two");
    // The arguments are type, pin, direction and parameter. This gives entry 0 for output 0, entry
    // 1 for output 2 and entry 2 for input 1, all of type 1.
    ASSERT_TRUE(f.AddPinFlag(1, 0, 1, 0));
    ASSERT_TRUE(f.AddPinFlag(1, 2, 1, 1));
    ASSERT_TRUE(f.AddPinFlag(1, 1, 0, 0));
    struct Case
    {
        int32_t pin;
        int start;
        // The searches below ask for direction 1, and pin -1 matches any pin. From index 1 the
        // first match is entry 1. From index 2 only the input's entry is left, so the answer is
        // -1. Starting at 3, just past the end, is also a plain miss.
        int found;
    } cases[] = {{-1, 0, 0}, {-1, 1, 1}, {-1, 2, -1}, {2, 0, 1}, {-1, 3, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(f.FindPinFlag(1, c.pin, 1, c.start), c.found) << c.pin << " from " << c.start;
    EXPECT_EQ(G.Env.ErrorCount(), 0u);
    // A negative start is different from a start past the end: the answer is -1 in both cases, but
    // this one also reports an error.
    EXPECT_EQ(f.FindPinFlag(1, -1, 1, -1), -1);
    EXPECT_TRUE(G.Env.HasError(GfReport("CqFilter::FindPinFlag", "cannot get pin flag")));

    // An entry of three items: the flag parameter output keeps its value.
    ASSERT_TRUE(qlist_DelItemI(qlist_GetItemI(f.GetPinFlagsList(), 1), 3));
    // The 99 is a marker. It must still be there after the call, because the shortened entry has
    // no fourth item to replace it with.
    int32_t type = 0, pin = 0, dir = 0, param = 99;
    EXPECT_TRUE(f.GetPinFlag(1, &type, &pin, &dir, &param));
    EXPECT_EQ((std::array<int32_t, 4>{type, pin, dir, param}), (std::array<int32_t, 4>{1, 2, 1, 99}));
    EXPECT_TRUE(f.GetPinFlag(1, nullptr, nullptr, nullptr, nullptr));

    // Deleting entry 0 moves the others down by one, so the entry for pin 2 is now at index 0.
    // Indexes kept from before a deletion are no longer valid.
    ASSERT_TRUE(f.DeletePinFlag(0));
    ASSERT_EQ(qlist_nItems(f.GetPinFlagsList()), 2);
    EXPECT_TRUE(f.GetPinFlag(0, &type, &pin, &dir, nullptr));
    EXPECT_EQ(pin, 2);
    EXPECT_FALSE(f.DeletePinFlag(5));
    EXPECT_TRUE(G.Env.HasError(GfReport("CqFilter::DeletePinFlag", "call to qlist_DelItemI failed")));
}

TEST_F(GraphFiles, DependsOnFollowsInputsUpstreamOnly)
{
    CqFilter &a = Add("Graph.Int"), &b = Add("Graph.Int"), &c = Add("Graph.Int");
    // Builds the chain a to b to c. The search from c has to reach a through b, two steps
    // upstream, and must not count c as depending on itself.
    ASSERT_EQ(Connect(a, 0, b, 0), 0);
    ASSERT_EQ(Connect(b, 0, c, 0), 0);
    EXPECT_TRUE(c.DependsOn(a.GetUID()));
    EXPECT_TRUE(c.DependsOn(b.GetUID()));
    EXPECT_FALSE(c.DependsOn(c.GetUID()));
    EXPECT_FALSE(a.DependsOn(c.GetUID()));
    // Closing the loop is refused.
    EXPECT_EQ(Connect(c, 0, a, 0), -1);
    // A filter that was never added to a graph answers false, but not silently: the report comes
    // from the pin count that the search asks for first.
    CqFilter detached;
    EXPECT_FALSE(detached.DependsOn(a.GetUID()));
    EXPECT_TRUE(G.Env.HasError(GfReport("CqFilter::nIPins", "filter is not initialised")));
}

TEST_F(GraphFiles, WideDiamondsAreSearchedOnce)
{
    // Forty layers of two filters, each fed by both of the layer above:
    // 2^40 paths lead from the top to the bottom.
    ASSERT_TRUE(G.AddClass("Graph.Fan", ClassWith({{"A", 0, qVarID_int},
                                               {"B", 0, qVarID_int},
                                               {"O1", 1, qVarID_int},
                                               {"O2", 1, qVarID_int}})));
    // Holds the two filters of the current layer. The pointers stay usable because the fixture
    // owns the filters until the test ends.
    std::vector<CqFilter*> layer = {&Add("Graph.Fan"), &Add("Graph.Fan")};
    const uint32_t top = layer[0]->GetUID();
    for (int depth = 0; depth < 40; ++depth)
    {
        std::vector<CqFilter*> next = {&Add("Graph.Fan"), &Add("Graph.Fan")};
        // Output "to" of filter "from" goes into input "from" of filter "to". This crossing gives
        // every output and every input exactly one connection, which is needed because an output
        // that is taken refuses a second one.
        for (int from = 0; from < 2; ++from)
            for (int to = 0; to < 2; ++to)
                ASSERT_EQ(Connect(*layer[from], to, *next[to], from), 0);
        layer = next;
    }
    EXPECT_TRUE(layer[0]->DependsOn(top));
    // The costly case: with no match to stop at, the search has to go through everything upstream.
    // It finishes in reasonable time only if filters already visited are not walked again for each
    // path.
    EXPECT_FALSE(layer[0]->DependsOn(0xFFFFu));
}

TEST_F(GraphFiles, DefaultDestroyFunctionAcceptsAnyClass)
{
    CqFilterFactory factory;
    ASSERT_TRUE(QelGraph::GetClassFactoryVar(factory));
    // Registers through the factory itself in order to name the graph library's default destroy
    // function, while creating and rendering go to the test functions.
    ASSERT_TRUE(factory.RegisterFilter("Heightfield.Other", "Test.Graph.Create", "Test.Graph.Render", nullptr,
                                       QelGraph::kFuncDestroyDefault, nullptr, 0));
    // RegisterFilter is not told about pins, so the description goes into the table of test
    // classes before a filter of the class is added.
    Classes()["Heightfield.Other"] = ClassWith({{"In", 0, qVarID_int}});
    CqFilter& f = Add("Heightfield.Other");
    EXPECT_TRUE(factory.DestroyFilter(f));
    EXPECT_EQ(G.Env.ErrorCount(), 0u) << ::testing::PrintToString(G.Env.Errors());
}

// --- graph files -----------------------------------------------------------------------

TEST_F(GraphFiles, SaveAndLoadKeepFiltersConnectionsAndLastUID)
{
    CqFilter &a = Add("Graph.Int"), &b = Add("Graph.Two"), &c = Add("Graph.Int");
    ASSERT_EQ(Connect(a, 0, b, 1), 0);
    ASSERT_EQ(Connect(c, 0, b, 0), 0);
    ASSERT_TRUE(b.SetDisplayPos(5, 6, 50, 30, 0));
    const int32_t nine = 9;
    ASSERT_TRUE(qvar_SetValueEx(IPin(a, 0).GetValue(), qVarID_int, &nine));
    // Removing c frees input 0 of b for d and leaves a gap in the UIDs. The saved counter
    // therefore cannot be worked out from the number of filters.
    ASSERT_TRUE(Graph.RemoveFilter(Graph.FindFilter(&c)));
    CqFilter& d = Add("Graph.Int");
    ASSERT_EQ(Connect(d, 0, b, 0), 0);
    // Taken after the last filter was added, since the loaded graph has to continue counting from
    // this point.
    const uint32_t lastUID = LastUID();

    const std::string path = Path("g.qgraph");
    ASSERT_TRUE(Graph.SaveAs(path.c_str())) << ::testing::PrintToString(G.Env.Errors());
    EXPECT_EQ(FileName(), path);
    CqList data;
    ASSERT_TRUE(Graph.Serialise(data.GetHandle()));
    // Connections by output filter: a's, then d's.
    const qelVar hConns = data.GetItemA("PinConnList");
    // The connection from c went away with the filter, which leaves two of the three that were
    // made.
    ASSERT_EQ(qlist_nItems(hConns), 2);
    uint32_t firstUID = 0;
    ASSERT_TRUE(qvar_GetValueEx(qlist_GetItemA(qlist_GetItemI(hConns, 0), "FilterUID1"), qVarID_uint, &firstUID));
    EXPECT_EQ(firstUID, a.GetUID());

    CqGraph other;
    ASSERT_TRUE(other.Create());
    ASSERT_TRUE(other.Load(path.c_str())) << ::testing::PrintToString(G.Env.Errors());
    CqList again;
    // Serialising the loaded graph again and comparing the XML texts covers filters, values,
    // connections and counters at once, without a check for each item.
    ASSERT_TRUE(other.Serialise(again.GetHandle()));
    std::string before, after;
    ASSERT_TRUE(M4TRxml_WriteString(FromHandle(data.GetHandle()), before));
    ASSERT_TRUE(M4TRxml_WriteString(FromHandle(again.GetHandle()), after));
    EXPECT_EQ(after, before);
    EXPECT_STREQ(qstr_GetText(other.GetFileNameItem()), path.c_str());
    // The next filter gets the UID it would have had before saving.
    EXPECT_EQ(other.GetUID(), lastUID + 1);
    ASSERT_TRUE(other.Delete());
}

TEST_F(GraphFiles, AnEmptiedGraphSavesVersionZeroAndLoadsEmpty)
{
    Add("Graph.Int");
    ASSERT_TRUE(Graph.Reset());
    const std::string path = Path("empty.qgraph");
    ASSERT_TRUE(Graph.SaveAs(path.c_str()));
    CqList file;
    ASSERT_TRUE(qXML_Load(path.c_str(), file.GetHandle()));
    const qelVar hData = file.GetItemI(0);
    // Starts at -1 so that a failed read cannot be mistaken for the expected 0.
    int32_t version = -1;
    EXPECT_TRUE(qvar_GetValueEx(qlist_GetItemA(hData, "GraphVersion"), qVarID_int, &version));
    EXPECT_EQ(version, 0);
    EXPECT_EQ(qlist_nItems(qlist_GetItemA(hData, "FilterList")), 0);
    EXPECT_EQ(qlist_nItems(qlist_GetItemA(hData, "PinConnList")), 0);
    // Gives the graph something to lose: loading the empty file must remove this filter, not
    // merely succeed.
    Add("Graph.Int");
    EXPECT_TRUE(Graph.Load(path.c_str()));
    EXPECT_EQ(Graph.nFilters(), 0);
}

TEST_F(GraphFiles, FilesThatCannotBeReadLeaveTheGraphAsItWas)
{
    CqFilter& a = Add("Graph.Int");
    const uint32_t uid = a.GetUID();
    const std::string v2 = SaveEdited("v2.qgraph", [](CqList& d)
                                      { const int32_t v = 2; d.SetItemValueA("GraphVersion", qVarID_int, &v); });
    const std::string ok = SaveEdited("ok.qgraph", [](CqList&) {});
    // The same contents that would load as a graph file, under another extension. The refusal
    // therefore depends on the file's name alone.
    std::filesystem::copy_file(ok, Path("ok.txt"));
    // The temporary stream is destroyed at the end of the statement, so the file is closed and
    // complete before it is loaded.
    std::ofstream(Path("bad.qgraph")) << "<not a graph";
    // Gives the open graph a name, which every failed load below must leave in place along with
    // the filter.
    ASSERT_TRUE(Graph.SaveAs(Path("mine.qgraph").c_str()));
    struct Case
    {
        std::string file;
        // The unsupported version is reported by Deserialise, after the file was read. The other
        // three fail in Load itself, before there is any graph data to look at.
        std::string error;
    } cases[] = {
        {v2, GfReport("CqGraph::Deserialise", "unsupported graph version")},
        {Path("ok.txt"), GfReport("CqGraph::Load", "unsupported file type")},
        {Path("bad.qgraph"), GfReport("CqGraph::Load", "call to qxml_Load failed")},
        {Path("missing.qgraph"), GfReport("CqGraph::Load", "call to qxml_Load failed")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        G.Env.ClearReports();
        EXPECT_FALSE(Graph.Load(c.file.c_str()));
        EXPECT_TRUE(G.Env.HasError(c.error)) << ::testing::PrintToString(G.Env.Errors());
        ASSERT_EQ(Graph.nFilters(), 1);
        CqFilter still;
        EXPECT_TRUE(Graph.GetFilterByUID(still, uid));
        EXPECT_EQ(FileName(), Path("mine.qgraph"));
    }
}

TEST_F(GraphFiles, FilesThatFailToRebuildLeaveTheOpenGraphAsItWas)
{
    AddGraphWithGoneClass();
    // Overwrites an int item in the second filter's entry, which belongs to the Graph.Gone filter
    // since filters are saved in the order they were added.
    const auto second = [](CqList& d, const char* key, int32_t value)
    {
        CqList entry;
        (void)entry.Attach(qlist_GetItemI(d.GetItemA("FilterList"), 1));
        (void)entry.SetItemValueA(key, qVarID_int, &value);
    };
    const std::string unregistered = SaveEdited("gone.qgraph", [](CqList&) {});
    const std::string version = SaveEdited("filterv2.qgraph", [&](CqList& d) { second(d, "FilterVersion", 2); });
    const std::string pin = SaveEdited("pin.qgraph",
                                       [](CqList& d)
                                       {
                                           const int32_t nine = 9;
                                           (void)qvar_SetValueEx(
                                               qlist_GetItemA(qlist_GetItemI(d.GetItemA("PinConnList"), 0), "Pin2"),
                                               qVarID_int, &nine);
                                       });
    // Puts the graph with the bad filter version inside a "Macro" root item, so that the macro
    // route through Load is tested for the same all-or-nothing behaviour.
    CqList macroFile, data;
    ASSERT_TRUE(qXML_Load(version.c_str(), data.GetHandle()));
    const qelVar hMacro = macroFile.CreateItem(qVarID_varlist, "Macro");
    ASSERT_TRUE(qvar_CopyValue(qlist_CreateItem(hMacro, qVarID_varlist, "Graph"), data.GetItemI(0)));
    const std::string macro = Path("filterv2.qmacro");
    ASSERT_TRUE(qXML_Save(macro.c_str(), hMacro));
    CqFilterFactory factory;
    ASSERT_TRUE(QelGraph::GetClassFactoryVar(factory));
    // Done after the files are written, because adding and saving the filter needed its class.
    // From here on the files name a class that the factory does not know.
    ASSERT_TRUE(factory.UnRegisterFilter("Graph.Gone"));

    // The open graph: one filter, never saved, of a graph emptied by Reset.
    ASSERT_TRUE(Graph.Reset());
    CqFilter& open = Add("Graph.Two");
    const std::string before = Snapshot();
    // The number of items in the graph's record is kept as well, because working data left behind
    // by a failed load would not show up in the snapshot.
    const int items = qlist_nItems(Graph.GetHandle());
    for (const std::string& file : {unregistered, version, pin, macro})
    {
        SCOPED_TRACE(file);
        G.Env.ClearReports();
        EXPECT_FALSE(Graph.Load(file.c_str()));
        EXPECT_TRUE(G.Env.HasError(GfReport("CqGraph::Load", "call to deserialise failed")));
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(qlist_nItems(Graph.GetHandle()), items);
        // Still the 0 that Reset left, so a failed load does not raise the version of the open
        // graph.
        EXPECT_EQ(Graph.GetVersion(), 0u);
        CqFilter still;
        EXPECT_TRUE(Graph.GetFilter(still, 0));
        // Equal handles mean that the filter was never taken down. A copy rebuilt from saved data
        // would look the same in the snapshot but would break references held elsewhere.
        EXPECT_EQ(still.GetHandle(), open.GetHandle());
    }
    // A good file then replaces it, in the same record.
    const qelVar hRecord = Graph.GetHandle();
    ASSERT_TRUE(Graph.SaveAs(Path("mine.qgraph").c_str()));
    // This second filter is not in the file just saved, so a count of one after the load proves
    // that the contents were replaced.
    Add("Graph.Int");
    ASSERT_TRUE(Graph.Load(Path("mine.qgraph").c_str())) << ::testing::PrintToString(G.Env.Errors());
    EXPECT_EQ(Graph.GetHandle(), hRecord);
    EXPECT_EQ(qlist_nItems(Graph.GetHandle()), items);
    ASSERT_EQ(Graph.nFilters(), 1);
    CqFilter loaded;
    ASSERT_TRUE(Graph.GetFilter(loaded, 0));
    // Filters point back to the record of their graph. After the swap that link must name the open
    // graph's record, not one used while loading.
    EXPECT_EQ(loaded.GetGraph(), hRecord);
    EXPECT_EQ(Graph.GetVersion(), 1u);
}

TEST_F(GraphFiles, AMissingClassIsReportedAndTheRestRebuilt)
{
    CqFilter& m = AddGraphWithGoneClass();
    ASSERT_EQ(Connect(*Filters[0], 0, m, 0), -1); // a's output is taken
    // Read now, because m is of no use after the Reset below, and the expected error names this
    // UID.
    const uint32_t missing = m.GetUID();
    const std::string path = SaveEdited("missing.qgraph", [](CqList&) {});
    CqFilterFactory factory;
    ASSERT_TRUE(QelGraph::GetClassFactoryVar(factory));
    ASSERT_TRUE(Graph.Reset());
    ASSERT_TRUE(factory.UnRegisterFilter("Graph.Gone"));
    G.Env.ClearReports();

    EXPECT_FALSE(DeserialiseFile(path));
    EXPECT_TRUE(G.Env.HasError(
        GfReport("CqGraph::Deserialise", "cannot get filter for connection (UID:" + std::to_string(missing) + ")")));
    // The answer was false, yet a and b were built. With the missing filter skipped, b moves from
    // index 2 to index 1.
    ASSERT_EQ(Graph.nFilters(), 2);
    CqFilter b2;
    ASSERT_TRUE(Graph.GetFilter(b2, 1));
    EXPECT_TRUE(IPin(b2, 0).IsConnected());
    EXPECT_FALSE(IPin(b2, 1).IsConnected());

}

TEST_F(GraphFiles, ConnectionEntriesThatCannotBeMade)
{
    // The order matters for the lookups by index below: b is filter 1 and i is filter 3.
    CqFilter &a = Add("Graph.Int"), &b = Add("Graph.Two"), &f = Add("Graph.Float"), &i = Add("Graph.Int");
    ASSERT_EQ(Connect(a, 0, b, 0), 0);
    ASSERT_EQ(Connect(b, 0, i, 0), 0);
    // A Pin1 the filter does not have stops the load at that entry: a's
    // connection (listed first) is made, b's is not.
    const std::string badPin = SaveEdited("badpin.qgraph",
                                          [](CqList& d)
                                          {
                                              const int32_t seven = 7;
                                              const qelVar hConns = d.GetItemA("PinConnList");
                                              CqList second;
                                              (void)second.Attach(qlist_GetItemI(hConns, 1));
                                              (void)second.SetItemValueA("Pin1", qVarID_int, &seven);
                                          });
    EXPECT_FALSE(DeserialiseFile(badPin));
    EXPECT_TRUE(G.Env.HasError(GfReport("CqGraph::Deserialise", "cannot get pin for connection")));
    // All four filters exist although the load failed, because the filters are rebuilt before the
    // connections are looked at.
    ASSERT_EQ(Graph.nFilters(), 4);
    CqFilter b2, i2;
    ASSERT_TRUE(Graph.GetFilter(b2, 1));
    ASSERT_TRUE(Graph.GetFilter(i2, 3));
    EXPECT_TRUE(IPin(b2, 0).IsConnected());
    EXPECT_FALSE(IPin(i2, 0).IsConnected());

    // A connection refused now (a loop written by hand) is dropped with a
    // warning, and the load succeeds.
    ASSERT_TRUE(Graph.Reset());
    // The file starts with the valid connection from x to y. The edit below adds the opposite one,
    // which would close a loop.
    CqFilter &x = Add("Graph.Int"), &y = Add("Graph.Int");
    ASSERT_EQ(Connect(x, 0, y, 0), 0);
    (void)f;
    const std::string loop = SaveEdited("loop.qgraph",
                                        [&](CqList& d)
                                        {
                                            CqList back;
                                            (void)back.Attach(
                                                qlist_CreateItem(d.GetItemA("PinConnList"), qVarID_varlist, nullptr));
                                            // UID1 and Pin1 name the output side, UID2 and Pin2
                                            // the input side. The added entry thus leads from
                                            // output 0 of y to input 0 of x.
                                            const uint32_t u1 = y.GetUID(), u2 = x.GetUID();
                                            const int32_t zero = 0;
                                            (void)back.SetItemValueA("FilterUID1", qVarID_uint, &u1);
                                            (void)back.SetItemValueA("Pin1", qVarID_int, &zero);
                                            (void)back.SetItemValueA("FilterUID2", qVarID_uint, &u2);
                                            (void)back.SetItemValueA("Pin2", qVarID_int, &zero);
                                        });
    G.Env.ClearReports();
    EXPECT_TRUE(Graph.Load(loop.c_str()));
    EXPECT_TRUE(G.Env.HasError("CqGraph::Deserialise warning:\r\n - cannot connect pins"));
    CqFilter x2;
    ASSERT_TRUE(Graph.GetFilter(x2, 0));
    // The first entry in the list wins: x already feeds y when the way back is tried, so x's input
    // stays free.
    EXPECT_FALSE(IPin(x2, 0).IsConnected());
}

TEST_F(GraphFiles, DuplicateUIDsAreRefusedAndLastUIDCoversEveryLoadedUID)
{
    CqFilter &a = Add("Graph.Int"), &b = Add("Graph.Int");
    ASSERT_EQ(Connect(a, 0, b, 0), 0);
    const uint32_t aUID = a.GetUID();
    // b claims a's UID; a third filter claims 50 while LastUID stays low.
    const std::string path = SaveEdited("dup.qgraph",
                                        [&](CqList& d)
                                        {
                                            // The resulting list holds three entries: a, the
                                            // second one claiming a's UID, and a copy of that one
                                            // renumbered to 50. Only the middle one is refused,
                                            // which leaves two filters.
                                            const qelVar hFilters = d.GetItemA("FilterList");
                                            CqList second;
                                            (void)second.Attach(qlist_GetItemI(hFilters, 1));
                                            (void)second.SetItemValueA("UID", qVarID_uint, &aUID);
                                            const qelVar hThird = qlist_CreateItem(hFilters, qVarID_varlist, nullptr);
                                            (void)qvar_CopyValue(hThird, second.GetHandle());
                                            CqList third;
                                            (void)third.Attach(hThird);
                                            const uint32_t fifty = 50;
                                            (void)third.SetItemValueA("UID", qVarID_uint, &fifty);
                                        });
    EXPECT_FALSE(DeserialiseFile(path));
    EXPECT_TRUE(G.Env.ErrorContains("duplicate or invalid filter UID"));
    ASSERT_EQ(Graph.nFilters(), 2);
    // The counter is raised to the highest UID that was loaded, although the file said less.
    // Otherwise a filter added later could be given a UID already in use.
    EXPECT_EQ(LastUID(), 50u);
    EXPECT_EQ(Graph.GetUID(), 51u);
}

TEST_F(GraphFiles, ConnectionsNamePinsByPosition)
{
    // Filter b's entry lists inputs 0 and 3, so its pin 3 is appended as
    // pin 1; a connection into input 3 finds no pin there.
    CqFilter &a = Add("Graph.Int"), &b = Add("Graph.Int");
    ASSERT_EQ(Connect(a, 0, b, 0), 0);
    // Makes an edit for SaveEdited that adds the saved input 3 to filter b and points the
    // connection at the given pin. The number is captured by value because the edit outlives this
    // call.
    const auto gap = [](int32_t pin2)
    {
        return [pin2](CqList& d)
        {
            const qelVar hB = qlist_GetItemI(d.GetItemA("FilterList"), 1);
            const qelVar hIns = qlist_GetItemA(hB, "InputPinDataList");
            // The new entry is a copy of input 0 without its value. A value would already stop the
            // load in the filter itself, as pin 3 cannot be found, and the connection would never
            // be tried.
            const qelVar hExtra = qlist_CreateItem(hIns, qVarID_varlist, nullptr);
            (void)qvar_CopyValue(hExtra, qlist_GetItemI(hIns, 0));
            (void)qlist_DelItemA(hExtra, "Value");
            const int32_t three = 3;
            (void)qvar_SetValueEx(qlist_GetItemA(hExtra, "ID"), qVarID_int, &three);
            (void)qvar_SetValueEx(qlist_GetItemA(qlist_GetItemI(d.GetItemA("PinConnList"), 0), "Pin2"),
                                  qVarID_int, &pin2);
        };
    };
    // Both files are written before the first load, while the open graph still has b with its
    // single input.
    const std::string toThree = SaveEdited("gap3.qgraph", gap(3));
    const std::string toOne = SaveEdited("gap1.qgraph", gap(1));
    G.Env.ClearReports();
    EXPECT_FALSE(Graph.Load(toThree.c_str()));
    EXPECT_TRUE(G.Env.HasError(GfReport("CqGraph::Deserialise", "cannot get pin for connection")));
    ASSERT_TRUE(Graph.Load(toOne.c_str())) << ::testing::PrintToString(G.Env.Errors());
    CqFilter b2;
    ASSERT_TRUE(Graph.GetFilter(b2, 1));
    ASSERT_EQ(b2.nIPins(), 2);
    // The connection went to the appended pin, found at position 1 although its saved ID was 3.
    // Input 0, where the original connection led, is free.
    EXPECT_FALSE(IPin(b2, 0).IsConnected());
    EXPECT_TRUE(IPin(b2, 1).IsConnected());
}

TEST_F(GraphFiles, AMacroFileLoadsItsGraphItemWithoutAName)
{
    CqFilter &a = Add("Graph.Int"), &b = Add("Graph.Int");
    ASSERT_EQ(Connect(a, 0, b, 0), 0);
    CqList data;
    ASSERT_TRUE(Graph.Serialise(data.GetHandle()));
    CqList file;
    // A macro file has "Macro" as its root, with the graph data one level down in an item named
    // "Graph".
    const qelVar hMacro = file.CreateItem(qVarID_varlist, "Macro");
    ASSERT_TRUE(qvar_CopyValue(qlist_CreateItem(hMacro, qVarID_varlist, "Graph"), data.GetHandle()));
    const std::string path = Path("m.qmacro");
    ASSERT_TRUE(qXML_Save(path.c_str(), hMacro));
    ASSERT_TRUE(Graph.Reset());
    ASSERT_TRUE(Graph.Load(path.c_str())) << ::testing::PrintToString(G.Env.Errors());
    EXPECT_EQ(Graph.nFilters(), 2);
    CqFilter b2;
    ASSERT_TRUE(Graph.GetFilter(b2, 1));
    EXPECT_TRUE(IPin(b2, 0).IsConnected());
    // The graph came from a macro file, so it does not take that path as its own. A later Save has
    // no name to write to and cannot overwrite the macro with plain graph data.
    EXPECT_EQ(FileName(), "");
}

TEST_F(GraphFiles, SaveAsToAPlaceThatCannotBeWrittenLeavesNoName)
{
    Add("Graph.Int");
    // Creates an ordinary file where the path below needs a directory, so writing fails without
    // depending on access rights.
    std::ofstream(Path("file")) << "x";
    EXPECT_FALSE(Graph.SaveAs(Path("file/below.qgraph").c_str()));
    EXPECT_TRUE(G.Env.HasError(GfReport("CqGraph::Save", "call to qxml_Save failed")));
    EXPECT_EQ(FileName(), "");
    // With no name kept from the failed SaveAs, a plain Save stops at the empty name instead of
    // trying the bad path again.
    EXPECT_FALSE(Graph.Save());
    EXPECT_TRUE(G.Env.HasError(GfReport("CqGraph::Save", "file name length is zero")));
}

// --- the cast classes ------------------------------------------------------------------

TEST_F(GraphFiles, CastTypeTakesItsPeersTypesAndConverts)
{
    // The filters are added in the order source, cast, target. After the reload the first two are
    // fetched again by index 0 and 1.
    CqFilter &src = Add("Graph.Int"), &cast = Add("General.CastType"), &dst = Add("Graph.Float");
    EXPECT_EQ(IPin(cast, 0).GetTypeID(), qVarID_variant);
    EXPECT_STREQ(IPin(cast, 0).GetName(), "Input");
    EXPECT_STREQ(OPin(cast, 0).GetName(), "Output");
    ASSERT_EQ(Connect(src, 0, cast, 0), 0);
    ASSERT_EQ(Connect(cast, 0, dst, 0), 0);
    EXPECT_EQ(IPin(cast, 0).GetTypeID(), qVarID_int);
    EXPECT_EQ(OPin(cast, 0).GetTypeID(), qVarID_float);
    const int32_t seven = 7;
    // The source's output is set by hand and the source is marked as rendered, so the 7 stands
    // ready when the cast filter is asked to render.
    ASSERT_TRUE(qvar_SetValueEx(OPin(src, 0).GetValue(), qVarID_int, &seven));
    ASSERT_TRUE(src.AddFlags(QF_FLAG_RENDERED));
    ASSERT_TRUE(cast.Render()) << ::testing::PrintToString(G.Env.Errors());
    float out = 0;
    ASSERT_TRUE(qvar_GetValueEx(OPin(cast, 0).GetValue(), qVarID_float, &out));
    EXPECT_EQ(out, 7.0f);

    // Saved and loaded, the graph runs to the same result.
    const std::string path = Path("cast.qgraph");
    ASSERT_TRUE(Graph.SaveAs(path.c_str()));
    ASSERT_TRUE(Graph.Load(path.c_str())) << ::testing::PrintToString(G.Env.Errors());
    // Loading replaced the graph's filters, so the earlier references no longer describe what is
    // in it. New objects have to be filled from the graph.
    CqFilter s2, c2;
    ASSERT_TRUE(Graph.GetFilter(s2, 0));
    ASSERT_TRUE(Graph.GetFilter(c2, 1));
    EXPECT_EQ(IPin(c2, 0).GetTypeID(), qVarID_int);
    EXPECT_EQ(OPin(c2, 0).GetTypeID(), qVarID_float);
    // Output values are not part of a saved filter entry, so the 7 has to be set again, and so
    // does the rendered flag.
    ASSERT_TRUE(qvar_SetValueEx(OPin(s2, 0).GetValue(), qVarID_int, &seven));
    ASSERT_TRUE(s2.AddFlags(QF_FLAG_RENDERED));
    ASSERT_TRUE(c2.Render());
    ASSERT_TRUE(qvar_GetValueEx(OPin(c2, 0).GetValue(), qVarID_float, &out));
    EXPECT_EQ(out, 7.0f);

    // Disconnected, the pin is variant again.
    CqPin in = IPin(c2, 0);
    // The cast filter's pins have no fixed type of their own: the input took int from its peer and
    // gives it up together with the connection.
    ASSERT_TRUE(Graph.DisconnectPin(&in));
    EXPECT_EQ(IPin(c2, 0).GetTypeID(), qVarID_variant);
    // An unconnected input renders without moving a value.
    EXPECT_TRUE(c2.Render());
}

TEST_F(GraphFiles, CastTypeRefusesPeersItCannotCast)
{
    struct Case
    {
        const char* cls;
        const char* box;
    } cases[] = {{"Graph.Byte", "Pin type byte cannot be cast."},
                 {"Graph.Char", "Pin type char cannot be cast."},
                 {"Graph.Hvar", "Pin type hvar cannot be cast."}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cls);
        G.Env.ClearReports();
        CqFilter &src = Add(c.cls), &cast = Add("General.CastType");
        // Counted for each case, so that a refusal must show exactly one message box, neither none
        // nor a repeated one.
        const size_t boxes = G.Env.BoxTexts().size();
        EXPECT_EQ(Connect(src, 0, cast, 0), -1);
        EXPECT_FALSE(IPin(cast, 0).IsConnected());
        EXPECT_FALSE(OPin(src, 0).IsConnected());
        ASSERT_EQ(G.Env.BoxTexts().size(), boxes + 1);
        EXPECT_EQ(G.Env.BoxTexts().back(), c.box);
    }
}

TEST_F(GraphFiles, ClassesAndFunctionsOfTheDefaultCreate)
{
    // Unlike General.CastType, this class has definite pin types from the start. They are held in
    // its options as well, and pins and options must agree.
    CqFilter& c2 = Add("General.CastType2");
    EXPECT_EQ(IPin(c2, 0).GetTypeID(), qVarID_bool);
    EXPECT_EQ(OPin(c2, 0).GetTypeID(), qVarID_bool);
    CqList options;
    // The wrapper is attached to the filter's own options list, so the values read are the stored
    // ones.
    ASSERT_TRUE(options.Attach(c2.GetOptionsList()));
    int32_t in = 0, out = 0;
    EXPECT_TRUE(options.GetItemValueA("InputType", qVarID_varid, &in));
    EXPECT_TRUE(options.GetItemValueA("OutputType", qVarID_varid, &out));
    EXPECT_EQ(in, qVarID_bool);
    EXPECT_EQ(out, qVarID_bool);
    EXPECT_NE(c2.GetFlags() & QF_FLAG_HAS_OPTIONS, 0u);

    // An unknown class given the default create function is refused.
    CqFilterFactory factory;
    ASSERT_TRUE(QelGraph::GetClassFactoryVar(factory));
    // The default create function looks at the class name and makes only those it knows.
    // Registering another name succeeds, but adding a filter of that class fails with -1.
    ASSERT_TRUE(factory.RegisterFilter("General.Unknown", QelGraph::kFuncCreateDefault, QelGraph::kFuncRenderCast,
                                       nullptr, nullptr, nullptr, 0));
    G.Env.ClearReports();
    EXPECT_EQ(Graph.AddFilter("General.Unknown", 0), -1);
    EXPECT_TRUE(G.Env.HasError("QelGraph::ExtClassCreate error:\r\n - unknown class type"));
    // A class name that is taken stays with its first owner.
    EXPECT_FALSE(QelGraph::RegisterBuiltinClasses([](const QelGraph::BuiltinFunc&) { return true; }));
}

TEST_F(GraphFiles, MacroPinsTakeAnyPeerType)
{
    // SetUp does not register the macro classes, so a test that needs them does it here.
    ASSERT_TRUE(G.AddMacroClasses());
    // The import filter has just an output and the export filter just an input. The byte filter
    // sits between them, so one chain tests both ends.
    CqFilter &import = Add("Advanced.MacroImport"), &bytes = Add("Graph.Byte"), &exportPin = Add("Advanced.MacroExport");
    EXPECT_EQ(import.nIPins(), 0);
    EXPECT_EQ(exportPin.nOPins(), 0);
    EXPECT_STREQ(OPin(import, 0).GetName(), "Output");
    // A byte peer, which the cast class refuses, is taken.
    ASSERT_EQ(Connect(import, 0, bytes, 0), 0);
    ASSERT_EQ(Connect(bytes, 0, exportPin, 0), 0);
    EXPECT_EQ(OPin(import, 0).GetTypeID(), qVarID_byte);
    EXPECT_EQ(IPin(exportPin, 0).GetTypeID(), qVarID_byte);
    EXPECT_TRUE(G.Env.BoxTexts().empty());
    // Nothing feeds the import filter, since it has no input at all, and rendering it still has to
    // succeed.
    EXPECT_TRUE(import.Render());
    CqPin out = OPin(import, 0);
    ASSERT_TRUE(Graph.DisconnectPin(&out));
    EXPECT_EQ(OPin(import, 0).GetTypeID(), qVarID_variant);
}

// Picks the types in the options dialog as a user would, or cancels.
class CastChoiceShell : public CHostShellDefaults
{
  public:
    // Stands in for the options dialog. An empty Input acts as Cancel and answers false. Otherwise
    // both types are selected by their text in the list that was passed in, and the answer is true
    // only if both selections worked.
    bool EditVarUI(CVar& var, const std::string& title, CVarList*) override
    {
        // Recorded before the cancel check, so a test can see that the dialog was opened even when
        // nothing was chosen.
        Titles.push_back(title);
        if (Input.empty())
            return false;
        const qelVar h = ToHandle(&var);
        return qcombosel_SetCurSelA(qlist_GetItemA(h, "InputType"), Input.c_str()) &&
               qcombosel_SetCurSelA(qlist_GetItemA(h, "OutputType"), Output.c_str());
    }
    std::string Input;
    std::string Output;
    std::vector<std::string> Titles;
};

TEST_F(GraphFiles, CastType2RetypedThroughItsOptionsKeepsBothEndsConsistent)
{
    // The shell is a local object that the host only points to, so it is taken out again below,
    // before the test ends.
    CastChoiceShell shell;
    InstallHostShell(&shell);
    ASSERT_TRUE(G.AddClass("Graph.BoolOut", ClassWith({{"Out", 1, qVarID_bool}})));
    ASSERT_TRUE(G.AddClass("Graph.BoolIn", ClassWith({{"In", 0, qVarID_bool}})));
    CqFilter &src = Add("Graph.Int"), &cast = Add("General.CastType2"), &dst = Add("Graph.BoolIn");
    CqFilter& bools = Add("Graph.BoolOut");
    ASSERT_EQ(Connect(bools, 0, cast, 0), 0);
    ASSERT_EQ(Connect(cast, 0, dst, 0), 0);

    // Cancel changes nothing.
    EXPECT_TRUE(cast.EditOptionsUI());
    EXPECT_EQ(shell.Titles, std::vector<std::string>{"Edit filter options"});
    EXPECT_TRUE(IPin(cast, 0).IsConnected());

    // The same types again change nothing either.
    shell.Input = "bool";
    shell.Output = "bool";
    EXPECT_TRUE(cast.EditOptionsUI());
    EXPECT_TRUE(IPin(cast, 0).IsConnected());
    EXPECT_TRUE(OPin(cast, 0).IsConnected());

    // Both types change, so neither bool peer fits any longer and both connections have to go.
    shell.Input = "int";
    shell.Output = "string";
    EXPECT_TRUE(cast.EditOptionsUI()) << ::testing::PrintToString(G.Env.Errors());
    InstallHostShell(nullptr);
    EXPECT_EQ(IPin(cast, 0).GetTypeID(), qVarID_int);
    EXPECT_EQ(OPin(cast, 0).GetTypeID(), qVarID_string);
    // Both ends of both former connections are free.
    for (CqPin p : {IPin(cast, 0), OPin(cast, 0), OPin(bools, 0), IPin(dst, 0)})
    {
        EXPECT_FALSE(p.IsConnected());
        EXPECT_EQ(p.GetPeerPinID(), -1);
    }
    // The options have to follow the pins, since the dialog and later saves work from the stored
    // types.
    CqList options;
    ASSERT_TRUE(options.Attach(cast.GetOptionsList()));
    int32_t in = 0;
    EXPECT_TRUE(options.GetItemValueA("InputType", qVarID_varid, &in));
    EXPECT_EQ(in, qVarID_int);
    // An int source is accepted now, which shows that the re-typed input is usable and not just
    // relabelled.
    ASSERT_EQ(Connect(src, 0, cast, 0), 0);
    const int32_t five = 5;
    ASSERT_TRUE(qvar_SetValueEx(OPin(src, 0).GetValue(), qVarID_int, &five));
    ASSERT_TRUE(src.AddFlags(QF_FLAG_RENDERED));
    ASSERT_TRUE(G.AddClass("Graph.StringIn", ClassWith({{"In", 0, qVarID_string}})));
    CqFilter& text = Add("Graph.StringIn");
    ASSERT_EQ(Connect(cast, 0, text, 0), 0);
    ASSERT_TRUE(cast.Render());
    // The whole path with the new types: the int 5 from the source leaves the cast filter as the
    // text "5".
    EXPECT_STREQ(qstr_GetText(OPin(cast, 0).GetValue()), "5");
}
} // namespace
