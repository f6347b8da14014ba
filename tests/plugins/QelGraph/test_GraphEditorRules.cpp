// The graph editor's plain rules on graphs of the loaded graph plug-in's
// classes: box layout, hit tests, scroll ranges, command states, context
// menus and the add-filter dialog's class tree.
#include "GraphEditorRules.h"
#include "QgTestEnv.h"

using namespace qg_test;
using namespace qgedit;

namespace
{
// Script classes with the pin counts the layout cases need.
void WriteLayoutClasses(QgEnv& G)
{
    // Each class file is a CLASSNAME line followed by optional sections. A section header carries
    // its row count, and each row after it gives name, type and starting value. This class has no
    // section, so its filter gets no pins and no options.
    G.Write("Filters/empty.qfilter", "CLASSNAME:Test.Empty\r\n");
    G.Write("Filters/one.qfilter", "CLASSNAME:Test.One\r\nINPUTS:1\r\na,int,1\r\n");
    G.Write("Filters/two.qfilter", "CLASSNAME:Test.Two\r\nOUTPUTS:2\r\na,int,1\r\nb,int,2\r\n");
    // The three inputs outnumber the one output, so this class shows which side sets the box
    // height. The label test reads its starting values too: a is 1 and b is "hi".
    G.Write("Filters/three.qfilter",
            "CLASSNAME:Test.Three\r\nINPUTS:3\r\na,int,1\r\nb,string,hi\r\nc,bool,0\r\nOUTPUTS:1\r\nout,int,0\r\n");
    // The pins match Test.One, so any height beyond that class comes from the options row alone.
    G.Write("Filters/opt.qfilter", "CLASSNAME:Test.Opt\r\nINPUTS:1\r\na,int,1\r\nOPTIONS:1\r\nk,int,5\r\n");
    G.Write("Filters/optempty.qfilter", "CLASSNAME:Test.OptEmpty\r\nOPTIONS:1\r\nk,int,5\r\n");
}

// A plain struct, not a gtest fixture: each test that needs a graph builds one as its first local.
// Filters, pins and lists declared after it are destroyed before it, so the wrappers go before the
// environment they refer to.
struct RulesFixture
{
    RulesFixture()
    {
        // The class files are on disk before the plug-in is loaded, and the factory is bound
        // before the graph is created; AddAt relies on all of this.
        WriteLayoutClasses(G);
        // gtest's ASSERT macros cannot be used in a constructor. A failed step here is recorded,
        // yet the test body still runs and may report follow-on failures.
        EXPECT_TRUE(G.Load("QelGraph")) << G.Env.LogText();
        EXPECT_TRUE(G.BindFactory());
        EXPECT_TRUE(G.Graph.Create());
    }
    // A laid-out filter of the class with its top-left corner at (x, y).
    bool AddAt(const char* className, int x, int y, CqFilter& filter)
    {
        // The chain stops at the first step that fails. The position is set before LayoutFilter
        // because the pin squares are computed from it, and QF_DISPLAY_KEEP_SIZE makes the two
        // zeros after x and y no request for an empty box.
        return G.Add(className, filter) && filter.SetDisplayPos(x, y, 0, 0, QF_DISPLAY_KEEP_SIZE) &&
               LayoutFilter(filter);
    }
    QgEnv G;
};

// Reads the rectangle that the last layout stored on the pin, so the filter must have been through
// LayoutFilter first. EXPECT is used because the function returns a value, which rules out ASSERT.
QRect RectOfPin(CqFilter& filter, bool input, int index)
{
    CqPin pin;
    QRect r;
    EXPECT_TRUE(input ? filter.GetIPin(pin, index) : filter.GetOPin(pin, index));
    EXPECT_TRUE(ReadPinRectOf(pin, r));
    return r;
}
} // namespace

TEST(GraphEditorRules, BoxSizeFollowsTheBusierSideAndTheOptionsRow)
{
    RulesFixture F;
    // With pins, the height is 36 plus 20 for each row of the busier side: one row gives 56, two
    // give 76, three give 96. Test.Three counts three rows, not four pins. A box without pins is
    // 46 high, and having options adds 16 to either kind.
    struct Case
    {
        const char* className;
        int height;
    } cases[] = {{"Test.Empty", 46},   {"Test.One", 56},      {"Test.Two", 76},
                 {"Test.Three", 96},   {"Test.Opt", 56 + 16}, {"Test.OptEmpty", 46 + 16}};
    for (const Case& c : cases)
    {
        CqFilter filter;
        ASSERT_TRUE(F.AddAt(c.className, 30, 40, filter)) << c.className << F.G.Env.LogText();
        QRect box;
        ASSERT_TRUE(filter.GetDisplayPos(&box));
        EXPECT_EQ(box.left, 30) << c.className;
        EXPECT_EQ(box.top, 40) << c.className;
        // Right and bottom are the last pixels inside the box, hence the + 1: a box starting at 30
        // and 150 wide ends at 179.
        EXPECT_EQ(box.right - box.left + 1, 150) << c.className;
        EXPECT_EQ(box.bottom - box.top + 1, c.height) << c.className;
    }
}

TEST(GraphEditorRules, PinsSitOnTheBoxEdgesRowByRow)
{
    RulesFixture F;
    CqFilter filter;
    ASSERT_TRUE(F.AddAt("Test.Three", 100, 200, filter));
    const QRect out = RectOfPin(filter, false, 0);
    // Outputs sit against the right edge: the box covers x 100 to 249 and a pin is 10 wide, so it
    // starts at 100 + 150 - 10 = 240. The first row begins 31 below the box top, at 200 + 31 =
    // 231.
    EXPECT_EQ(out.left, 240); // level with the first input
    EXPECT_EQ(out.top, 231);
    EXPECT_EQ(out.right, 249);
    EXPECT_EQ(out.bottom, 240);
    const QRect third = RectOfPin(filter, true, 2);
    EXPECT_EQ(third.left, 100);
    // Rows are 20 apart, so the third input starts at 200 + 31 + 2 * 20 = 271.
    EXPECT_EQ(third.top, 271);
    // Moving the box and laying it out again moves its pins with it.
    ASSERT_TRUE(filter.SetDisplayPos(0, 0, 0, 0, QF_DISPLAY_KEEP_SIZE));
    ASSERT_TRUE(LayoutFilter(filter));
    EXPECT_EQ(RectOfPin(filter, true, 0).top, 31);
}

TEST(GraphEditorRules, HitTestsFindTheTopmostBoxAndPinEdgesCount)
{
    RulesFixture F;
    CqFilter a, b;
    ASSERT_TRUE(F.AddAt("Test.Empty", 0, 0, a));   // 0..149 x 0..45
    ASSERT_TRUE(F.AddAt("Test.Three", 149, 45, b)); // shares the corner pixel (149, 45)
    // Both boxes contain this pixel. The later filter, index 1, wins over index 0.
    EXPECT_EQ(HitTestFilter(F.G.Graph, 149, 45), 1);
    EXPECT_EQ(HitTestFilter(F.G.Graph, 148, 44), 0);
    EXPECT_EQ(HitTestFilter(F.G.Graph, 0, 0), 0);
    // Box a ends at x 149, so 150 is the first column outside it. The result is a filter index,
    // which is why a miss is -1 and not 0.
    EXPECT_EQ(HitTestFilter(F.G.Graph, 150, 0), -1);
    EXPECT_EQ(HitTestFilter(F.G.Graph, -1, 10), -1);

    // Pin squares, edges included: inputs at x 149..158, output at 289..298.
    CqPin in0, out0;
    ASSERT_TRUE(b.GetIPin(in0, 0));
    ASSERT_TRUE(b.GetOPin(out0, 0));
    // Box b starts at y 45, so its first row of pins covers y 45 + 31 = 76 to 85. Its output
    // starts at x 149 + 140 = 289. The points tested are corners of those squares.
    EXPECT_EQ(HitTestPin(b, 149, 76), in0.GetHandle());
    EXPECT_EQ(HitTestPin(b, 158, 85), in0.GetHandle());
    EXPECT_EQ(HitTestPin(b, 298, 85), out0.GetHandle());
    // One pixel past the input's right edge is already a miss. The next point lies well inside the
    // box but on no pin, and gives null as well.
    EXPECT_EQ(HitTestPin(b, 159, 85), nullptr);
    EXPECT_EQ(HitTestPin(b, 200, 60), nullptr);
}

TEST(GraphEditorRules, ScrollBarsReachFiftyPixelsBeyondTheFilters)
{
    RulesFixture F;
    // No filters: no bars, whatever the bounds.
    ScrollBars none = ComputeScrollBars(F.G.Graph, 0, 0, 600, 500);
    EXPECT_FALSE(none.h.needed);
    EXPECT_FALSE(none.v.needed);

    CqFilter f;
    ASSERT_TRUE(F.AddAt("Test.Empty", 10, 35, f));
    ScrollBars bars = ComputeScrollBars(F.G.Graph, 0, 0, 600, 500);
    EXPECT_TRUE(bars.h.needed);
    EXPECT_TRUE(bars.v.needed);
    // The range starts 50 before the box: 10 - 50 = -40 across and 35 - 50 = -15 down. Both lie
    // before the view's start at 0, so both bars are needed.
    EXPECT_EQ(bars.h.min, -40);
    EXPECT_EQ(bars.v.min, -15);
    // The box ends at x 159, and 159 + 50 = 209 is less than the view's 600, so the view's end
    // sets the maximum.
    EXPECT_EQ(bars.h.max, 600); // the view reaches further than the box
    EXPECT_EQ(bars.v.max, 500);
    EXPECT_EQ(bars.h.page, 600);
    EXPECT_EQ(bars.h.pos, 0);

    // A box 50 pixels inside every edge needs none; one pixel less needs one.
    ASSERT_TRUE(f.SetDisplayPos(50, 50, 0, 0, QF_DISPLAY_KEEP_SIZE));
    bars = ComputeScrollBars(F.G.Graph, 0, 0, 600, 500);
    // At (50, 50) the range starts at 50 - 50 = 0, exactly where the view does, so nothing is out
    // of reach. With the top at 49 it starts at -1, and the vertical bar appears.
    EXPECT_FALSE(bars.h.needed);
    EXPECT_FALSE(bars.v.needed);
    ASSERT_TRUE(f.SetDisplayPos(50, 49, 0, 0, QF_DISPLAY_KEEP_SIZE));
    EXPECT_TRUE(ComputeScrollBars(F.G.Graph, 0, 0, 600, 500).v.needed);
    // Scrolled to the right, the view starts there.
    bars = ComputeScrollBars(F.G.Graph, 300, 0, 600, 500);
    // The view now covers x 300 to 900. The minimum goes back to 50 - 50 = 0 so the box can be
    // reached again, and the maximum is the view's end, 300 + 600.
    EXPECT_EQ(bars.h.pos, 300);
    EXPECT_EQ(bars.h.min, 0);
    EXPECT_EQ(bars.h.max, 900);
}

TEST(GraphEditorRules, CommandStatesFollowTheRunStateAndTheSelection)
{
    // One expected state of one command under one set of inputs. The initialisers below rely on
    // this field order: checked comes before enabled.
    struct Row
    {
        CommandInputs in;
        int id;
        bool checked;
        bool enabled;
    };
    // Default inputs stand for a stopped graph with no selection, nothing copied and no dialog
    // open. The others change just what their rows depend on.
    CommandInputs stopped, running, aborting, selected, disabled, connected, copied, dialog;
    running.runState = 1;
    // A graph being stopped is neither idle nor free to be stopped again: Run stays checked, and
    // both Run and Stop are disabled.
    aborting.runState = -2;
    selected.hasSelected = true;
    // Copied after hasSelected is set, so the selection carries over; the same goes for connected.
    // Its flags include options as well, which is what enables the options command in its row.
    disabled = selected;
    disabled.selectedFlags = QF_FLAG_DISABLED | QF_FLAG_HAS_OPTIONS;
    connected = selected;
    connected.selectedConnected = true;
    copied.hasCopiedFilter = true;
    dialog.addFilterShown = true;
    // Run and Stop carry opposite check marks in all three run states. Disconnect is checked and
    // disabled for a selected filter without connections, but neither checked nor enabled when
    // nothing is selected.
    const Row rows[] = {
        {stopped, ID_GRAPH_RUN, false, true},       {stopped, ID_GRAPH_STOP, true, false},
        {running, ID_GRAPH_RUN, true, true},        {running, ID_GRAPH_STOP, false, true},
        {aborting, ID_GRAPH_RUN, true, false},      {aborting, ID_GRAPH_STOP, false, false},
        {stopped, ID_EDIT_PASTE, false, false},     {copied, ID_EDIT_PASTE, false, true},
        {stopped, ID_FILTER_ADD, false, true},      {dialog, ID_FILTER_ADD, true, true},
        {stopped, ID_FILTER_DELETE, false, false},  {stopped, ID_FILTER_RENAME, false, false},
        {stopped, ID_FILTER_DISABLE, false, false}, {stopped, ID_FILTER_OPTIONS, false, false},
        {stopped, ID_FILTER_DISCONNECT, false, false},
        {selected, ID_FILTER_DELETE, false, true},  {selected, ID_FILTER_RENAME, false, true},
        {selected, ID_FILTER_OPTIONS, false, false}, {disabled, ID_FILTER_OPTIONS, false, true},
        {selected, ID_FILTER_DISABLE, false, true}, {disabled, ID_FILTER_DISABLE, true, true},
        {selected, ID_FILTER_DISCONNECT, true, false}, {connected, ID_FILTER_DISCONNECT, false, true},
    };
    for (const Row& row : rows)
    {
        const std::vector<CommandState> states = CommandStates(row.in);
        // States are looked up by id, so their order is free. A command absent from the list fails
        // the ASSERT below before the iterator is used.
        const auto it = std::find_if(states.begin(), states.end(), [&](const CommandState& s) { return s.id == row.id; });
        ASSERT_NE(it, states.end()) << row.id;
        EXPECT_EQ(it->checked, row.checked) << row.id << " run state " << row.in.runState;
        EXPECT_EQ(it->enabled, row.enabled) << row.id << " run state " << row.in.runState;
    }
    // Copy, New, Load, Save and the rest are never touched.
    for (const CommandState& s : CommandStates(connected))
        EXPECT_TRUE(s.id != ID_EDIT_COPY && s.id != ID_FILE_NEW && s.id != ID_FILE_SAVE && s.id != ID_APP_EXIT);
}

TEST(GraphEditorRules, ContextMenusOfferWhatTheSpotAllows)
{
    // Reduces a menu to its ids so that contents and order are compared in one step. Separators
    // are entries too, with id 0.
    const auto ids = [](const std::vector<MenuEntry>& menu)
    {
        std::vector<int> out;
        for (const MenuEntry& e : menu)
            out.push_back(e.id);
        return out;
    };
    // While a graph runs (or is being stopped), empty space offers Stop only.
    for (int32_t state : {1, -2})
        EXPECT_EQ(ids(EmptySpaceMenu(state, true, false)), std::vector<int>{ID_GRAPH_STOP});
    EXPECT_EQ(ids(EmptySpaceMenu(0, false, false)), (std::vector<int>{ID_GRAPH_RUN, 0, ID_FILTER_ADD}));
    const auto withPaste = EmptySpaceMenu(0, true, true);
    // Paste comes with a separator of its own, so a menu without it does not show two in a row.
    EXPECT_EQ(ids(withPaste), (std::vector<int>{ID_GRAPH_RUN, 0, ID_EDIT_PASTE, 0, ID_FILTER_ADD}));
    EXPECT_TRUE(withPaste.back().checked);
    EXPECT_EQ(withPaste.back().bitmap, 0); // the check mark replaces the picture

    EXPECT_EQ(ids(FilterMenu(0, false, false)),
              (std::vector<int>{ID_EDIT_COPY, 0, ID_FILTER_DISABLE, ID_FILTER_DELETE, ID_FILTER_RENAME}));
    // Both switches and both flags are on, which brings in the paste, options and disconnect
    // entries that the menu above leaves out.
    const auto full = FilterMenu(QF_FLAG_HAS_OPTIONS | QF_FLAG_DISABLED, true, true);
    EXPECT_EQ(ids(full), (std::vector<int>{ID_EDIT_COPY, ID_EDIT_PASTE, 0, ID_FILTER_OPTIONS, ID_FILTER_DISABLE,
                                           ID_FILTER_DELETE, ID_FILTER_DISCONNECT, ID_FILTER_RENAME}));
    // The separator counts as an entry, so index 4 is ID_FILTER_DISABLE. On a disabled filter its
    // text changes while its id stays the same.
    EXPECT_EQ(full[4].text, "Enable");
}

TEST(GraphEditorRules, PinMenusAndLabelsNameThePinAndItsType)
{
    RulesFixture F;
    CqFilter a, b;
    ASSERT_TRUE(F.AddAt("Test.Three", 0, 0, a));
    ASSERT_TRUE(F.AddAt("Test.Three", 300, 0, b));
    CqPin str, num, out;
    ASSERT_TRUE(a.GetIPin(str, 1));
    ASSERT_TRUE(a.GetIPin(num, 0));
    ASSERT_TRUE(a.GetOPin(out, 0));
    // A label is the name, the type in brackets and, for an unconnected input, the value; strings
    // are quoted and numbers are not. An output shows no value.
    EXPECT_EQ(PinLabel(str), "b [string] = \"hi\"");
    EXPECT_EQ(PinLabel(num), "a [int] = 1");
    EXPECT_EQ(PinLabel(out), "out [int]");
    const auto menu = PinMenu(num);
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].text, "Connect to...");
    EXPECT_EQ(menu[1].text, "Edit 'a' [int]...");
    // An output has no value to edit, so its menu is one entry shorter.
    EXPECT_EQ(PinMenu(out).size(), 1u);

    // Connected: no value, and the menu offers to disconnect.
    ASSERT_EQ(F.G.Connect(b, 0, a, 0), 0) << F.G.Env.LogText();
    // Attached again to its own handle, so the checks below do not depend on what this wrapper
    // read before the connection was made.
    ASSERT_TRUE(num.Attach(num.GetHandle()));
    EXPECT_EQ(PinLabel(num), "a [int]");
    const auto connected = PinMenu(num);
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].id, ID_PIN_DISCONNECT);
    EXPECT_EQ(connected[0].text, "Disconnect 'a'");
}

TEST(GraphEditorRules, ClassTreeGroupsByNamePartsWithCountsAtEveryDepth)
{
    std::vector<ClassNode> roots;
    ASSERT_TRUE(BuildClassTree({"General.CastType", "General.CastType2"}, roots));
    ASSERT_EQ(roots.size(), 1u);
    // The count belongs to the label alone. Leaves keep the full class name in className, while
    // name holds a node's bare part.
    EXPECT_EQ(roots[0].label, "General (2)");
    ASSERT_EQ(roots[0].children.size(), 2u);
    EXPECT_EQ(roots[0].children[0].label, "CastType");
    EXPECT_EQ(roots[0].children[0].className, "General.CastType");
    EXPECT_EQ(roots[0].children[1].className, "General.CastType2");

    // A group holding a class and a sub-group of two counts 3; inside a
    // group the sub-groups come first; at the top groups and classes mix.
    ASSERT_TRUE(BuildClassTree({"zeta", "A.b", "A.Sub.y", "A.Sub.x", "Solo", "a2"}, roots));
    std::vector<std::string> top;
    for (const ClassNode& n : roots)
        top.push_back(n.label);
    // Sorting ignores case: in plain byte order Solo would come before a2. General from the first
    // call is gone, so each build replaces what the list held.
    EXPECT_EQ(top, (std::vector<std::string>{"A (3)", "a2", "Solo", "zeta"}));
    ASSERT_EQ(roots[0].children.size(), 2u);
    EXPECT_EQ(roots[0].children[0].label, "Sub (2)");
    EXPECT_EQ(roots[0].children[0].children[0].className, "A.Sub.x");
    // By name b would come before Sub; it is second because groups go ahead of classes here. x
    // comes before y although y was registered first.
    EXPECT_EQ(roots[0].children[1].className, "A.b");

    // Names equal but for case keep their registry order.
    ASSERT_TRUE(BuildClassTree({"G.beta", "G.Alpha", "G.BETA", "G.alpha"}, roots));
    std::vector<std::string> order;
    for (const ClassNode& n : roots[0].children)
        order.push_back(n.name);
    // Alpha was registered before alpha, and beta before BETA. Breaking ties by byte value would
    // put BETA ahead of beta, so the sort has to be stable.
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "alpha", "beta", "BETA"}));

    // A class name that is also another's group cannot be shown.
    EXPECT_FALSE(BuildClassTree({"A", "A.b"}, roots));
    // The clash is found in either order: a group turning up under an existing class, or a class
    // under an existing group. The failed build also leaves the list empty, although it held the
    // tree of the call before.
    EXPECT_FALSE(BuildClassTree({"A.b", "A"}, roots));
    EXPECT_TRUE(roots.empty());
}

TEST(GraphEditorRules, HiddenClassesStayOutOfTheVisibleList)
{
    RulesFixture F;
    // The last argument, 1, hides the class. Its create and render functions are borrowed from
    // existing classes, since this test does not build a filter of it.
    ASSERT_TRUE(F.G.Factory.RegisterFilter("Secret.Cast", "QelGraph.FilterFactory.Create.QelGraphDefault",
                                           "QelGraph.FilterFactory.Render.General.CastType", nullptr, nullptr,
                                           nullptr, 1));
    CqList list;
    // The false asks for the list without hidden classes.
    ASSERT_TRUE(F.G.Factory.EnumerateClasses(&list, false));
    std::vector<std::string> names;
    for (int i = 0; i < list.nItems(); ++i)
        names.push_back(QgText(list.GetItemI(i)));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Secret.Cast"), 0);
    std::vector<ClassNode> roots;
    // The names come from the real registry, so this also requires that no registered class shares
    // its name with a group. The loop compares name and not label, because a label would carry a
    // count.
    ASSERT_TRUE(BuildClassTree(names, roots));
    for (const ClassNode& n : roots)
        EXPECT_NE(n.name, "Secret");
}
