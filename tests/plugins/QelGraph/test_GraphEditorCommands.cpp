// The graph editor's window frame, mouse editing and commands on a view that
// records what the editor asks of its window; the graph plug-in is loaded
// for its classes, the editor runs in this process.
#include <fstream>
#include <thread>

#include "CQelGraphWnd.h"
#include "QgRecordingView.h"
#include "QgTestEnv.h"
#include "platform/MessageBox.h"
#include "project/model/ProjectShell.h"
#include "support/TestProjectShell.h"
#include "vars/CComboSelector.h"
#include "vars/CVar.h"
#include "vars/CFileSelector.h"
#include "vars/VarFactory.h"

using namespace qg_test;
using namespace qgedit;

namespace
{
// Fixture that drives CQelGraphWnd by direct calls to its handlers while a QgRecordingView keeps
// what the editor asks of its window. SetUp builds the editor but no view; a test calls Show
// first, then places filters with Add, finds pins with PinAt and plays the mouse with Drag. G is
// declared first and so destroyed last, after the accessors in Filters.
class GraphEditor : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The count after INPUTS or OUTPUTS gives the number of name,type,value lines that follow.
        // The tests use pins by position, so this order matters: input 0 is an int, 1 a string, 2
        // a bool, and output 0 an int.
        G.Write("Filters/three.qfilter",
                "CLASSNAME:Test.Three\r\nINPUTS:3\r\na,int,1\r\nb,string,hi\r\nflag,bool,0\r\nOUTPUTS:1\r\nout,int,0\r\n");
        // Output 0 is an int and fits input 0 of Test.Three, while output 1 is a string and serves
        // the mismatch case. The option k starts at 5, so a changed value can be told from the
        // default.
        G.Write("Filters/src.qfilter", "CLASSNAME:Test.Source\r\nOUTPUTS:2\r\nn,int,4\r\ns,string,x\r\n"
                                       "OPTIONS:1\r\nk,int,5\r\n");
        ASSERT_TRUE(G.Load("QelGraph")) << G.Env.LogText();
        ASSERT_TRUE(G.BindFactory());
        // The function-local static makes this run once per process, however many tests use the
        // fixture. The check for a registered type comes first so that types registered elsewhere
        // are not registered again.
        static const bool selectors = VARFAC_IsTypeRegistered(300) || VARS_RegisterSelectorTypes();
        ASSERT_TRUE(selectors);
        InstallProjectShell(&Project);
        Editor = std::make_unique<CQelGraphWnd>();
        // The factory hands ownership of the view to the editor; View stays a plain observer and
        // is valid only while the editor lives. The factory runs at the first show, so View is
        // null until then.
        Editor->SetViewFactory(
            [this](CQelGraphWnd&)
            {
                auto view = std::make_unique<QgRecordingView>();
                View = view.get();
                // Called before the editor receives the view, so what an override sets, such as
                // the DPI, is already there when the window is first sized.
                PrepareView(*view);
                return view;
            });
    }
    void TearDown() override
    {
        // The editor goes first, while the project shell is still installed. The shell is then
        // uninstalled because Project is a member of the fixture and ends with it. View dangles
        // from here on.
        Editor.reset();
        InstallProjectShell(nullptr);
    }
    // Hook for derived fixtures. It is reached from the view factory during a test and not from a
    // constructor, so the override of the derived class is the one called.
    virtual void PrepareView(QgRecordingView&) {}

    // A failed ASSERT leaves only this helper, not the calling test, which would go on and use
    // View.
    void Show()
    {
        ASSERT_TRUE(Editor->ShowWnd()) << G.Env.LogText();
        ASSERT_NE(View, nullptr);
    }
    CqGraph& Graph() { return Editor->Graph(); }
    // Adds a filter at (x, y), laid out as the window draws it.
    CqFilter& Add(const char* className, int x, int y)
    {
        // The accessor is held by unique_ptr, so the returned reference stays good when Filters
        // grows. The zero width and height are not applied because of QF_DISPLAY_KEEP_SIZE.
        // LayoutFilter must come after the position is set, as PinAt reads the pin rectangles from
        // the filter.
        auto filter = std::make_unique<CqFilter>();
        const int index = Graph().AddFilter(className, 0);
        EXPECT_GE(index, 0) << className << G.Env.LogText();
        EXPECT_TRUE(Graph().GetFilter(*filter, index));
        EXPECT_TRUE(filter->SetDisplayPos(x, y, 0, 0, QF_DISPLAY_KEEP_SIZE));
        EXPECT_TRUE(LayoutFilter(*filter));
        Filters.push_back(std::move(filter));
        return *Filters.back();
    }
    // The middle of a pin's square in window coordinates.
    std::pair<int, int> PinAt(CqFilter& filter, bool input, int index)
    {
        CqPin pin;
        QRect r;
        EXPECT_TRUE(input ? filter.GetIPin(pin, index) : filter.GetOPin(pin, index));
        EXPECT_TRUE(ReadPinRectOf(pin, r));
        // Pin rectangles are in graph coordinates; taking off the scroll offset gives the window
        // coordinates that the mouse handlers take.
        return {r.left + 4 - Editor->ScrollX(), r.top + 4 - Editor->ScrollY()};
    }
    // Press, one move to the halfway point, one to the end, then release. From (10, 40) to (300,
    // 40) the halfway move is at (155, 40). With equal ends it is a press and release on one spot.
    void Drag(std::pair<int, int> from, std::pair<int, int> to)
    {
        Editor->OnLButtonDown(from.first, from.second);
        Editor->OnMouseMove((from.first + to.first) / 2, (from.second + to.second) / 2);
        Editor->OnMouseMove(to.first, to.second);
        Editor->OnLButtonUp(to.first, to.second);
    }
    static bool Connected(CqFilter& filter, bool input, int index)
    {
        CqPin pin;
        return (input ? filter.GetIPin(pin, index) : filter.GetOPin(pin, index)) && pin.IsConnected();
    }
    // Joins pins directly in the graph without the mouse. ConnectPins takes the input pin first
    // and gives 0 on success; -100 stands for a pin that could not be fetched.
    int Connect(CqFilter& from, int out, CqFilter& to, int in)
    {
        CqPin o, i;
        if (!from.GetOPin(o, out) || !to.GetIPin(i, in))
            return -100;
        return Graph().ConnectPins(&i, &o);
    }
    std::vector<std::string> Boxes() const { return G.Env.BoxTexts(); }
    // The position in the graph's list, which changes when a filter is brought to the front; the
    // last position is the front. Use the UID to name a filter across such changes.
    int Index(CqFilter& filter) { return Graph().FindFilter(&filter); }

    QgEnv G;
    m4tr::test::TestProjectShell Project;
    std::unique_ptr<CQelGraphWnd> Editor;
    QgRecordingView* View = nullptr;
    std::vector<std::unique_ptr<CqFilter>> Filters;
};
} // namespace

// --- window frame ------------------------------------------------------------------

TEST_F(GraphEditor, TheWindowIsMadeOnTheFirstShowAtTheStoredSize)
{
    EXPECT_EQ(View, nullptr); // nothing before the first show
    // Hiding a window that was never made succeeds and does not make one.
    EXPECT_TRUE(Editor->HideWnd());
    Show();
    ASSERT_EQ(View->SizesSet.size(), 1u);
    EXPECT_EQ(View->SizesSet[0], (std::pair<int, int>{600, 600}));
    EXPECT_EQ(View->Title, "QelGraph - Untitled");

    // The user resizes; hiding stores it, showing again restores it.
    View->OuterCx = 640;
    View->OuterCy = 480;
    EXPECT_TRUE(Editor->HideWnd());
    EXPECT_FALSE(Editor->IsShown());
    // Spoils the view's own size, so the 640 by 480 expected below can only come from the stored
    // setting.
    View->OuterCx = View->OuterCy = 10;
    Show();
    EXPECT_EQ(View->SizesSet.back(), (std::pair<int, int>{640, 480}));
    // Both shows are counted on one view: a second view made by the factory would have replaced
    // View and counted only 1.
    EXPECT_EQ(View->Shows, 2);
}

class GraphEditorAt120Dpi : public GraphEditor
{
    void PrepareView(QgRecordingView& view) override { view.DPI = 120; }
};

TEST_F(GraphEditorAt120Dpi, ASizeStoredAt96DpiIsScaledForAnotherDpi)
{
    // Stored for 96 DPI and shown at 120, the size becomes 800 * 120 / 96 = 1000. The settings are
    // written before Show because the size is read when the window is shown.
    const int32_t size = 800;
    ASSERT_TRUE(qsettings_SetWndSetting(96, "QelGraph.wnd.cx", qVarID_int, &size));
    ASSERT_TRUE(qsettings_SetWndSetting(96, "QelGraph.wnd.cy", qVarID_int, &size));
    Show();
    EXPECT_EQ(View->SizesSet.back(), (std::pair<int, int>{1000, 1000}));
}

TEST_F(GraphEditor, HidingAlsoHidesTheAddFilterDialogAndForgetsACopiedFilter)
{
    Show();
    Add("Test.Three", 10, 35);
    // No click comes before Copy: the filter just added is the one the command acts on. It is the
    // first in the graph, hence UID 1 below.
    Editor->OnCommand(ID_EDIT_COPY);
    Editor->OnCommand(ID_FILTER_ADD);
    EXPECT_TRUE(View->DlgShown);
    EXPECT_EQ(View->States[ID_FILTER_ADD], (CommandState{ID_FILTER_ADD, true, true}));
    EXPECT_EQ(Editor->CopiedUid(), 1);
    EXPECT_TRUE(Editor->HideWnd());
    EXPECT_FALSE(View->DlgShown);
    EXPECT_EQ(Editor->CopiedUid(), -1);
    EXPECT_EQ(Graph().nFilters(), 1); // the graph stays
}

// --- mouse ------------------------------------------------------------------------

TEST_F(GraphEditor, DraggingBetweenPinsConnectsInEitherDirection)
{
    Show();
    CqFilter& a = Add("Test.Three", 10, 40);
    CqFilter& b = Add("Test.Three", 300, 40);
    Drag(PinAt(a, false, 0), PinAt(b, true, 0)); // output to input
    EXPECT_TRUE(Connected(b, true, 0)) << G.Env.LogText();
    EXPECT_EQ(Editor->MouseMode(), 0);
    EXPECT_FALSE(View->Captured);
    // A second pair, placed lower, since pins that are already connected no longer start a
    // connection.
    CqFilter& c = Add("Test.Three", 10, 200);
    CqFilter& d = Add("Test.Three", 300, 200);
    Drag(PinAt(c, true, 0), PinAt(d, false, 0)); // input to output
    EXPECT_TRUE(Connected(c, true, 0)) << G.Env.LogText();
    EXPECT_TRUE(Connected(d, false, 0));
    EXPECT_TRUE(Boxes().empty());

    // A press on a connected pin drags its filter instead.
    const auto from = PinAt(b, true, 0);
    // The filter follows the mouse by the drag distance: (300, 40) plus (20, 5) gives (320, 45).
    // The right edge is inclusive, so the width is right - left + 1, and it must still be 150
    // after the move.
    Drag(from, {from.first + 20, from.second + 5});
    QRect box;
    ASSERT_TRUE(b.GetDisplayPos(&box));
    EXPECT_EQ(box.left, 320);
    EXPECT_EQ(box.top, 45);
    EXPECT_EQ(box.right - box.left + 1, 150);
}

TEST_F(GraphEditor, AFailedConnectionSaysWhyInTheOrderOfTheChecks)
{
    Show();
    CqFilter& a = Add("Test.Three", 10, 40);
    CqFilter& b = Add("Test.Three", 300, 40);
    CqFilter& src = Add("Test.Source", 10, 200);
    // The pin positions are taken once, before the loop, which holds because a refused connection
    // moves no filter. The first pair is also an int output on a string input, so it proves that
    // the same-filter check comes before the type check. The last pair is a string output on a
    // bool input.
    struct Case
    {
        std::pair<int, int> from, to;
        const char* box;
    } cases[] = {
        // Same filter wins over the pins' directions and types.
        {PinAt(a, false, 0), PinAt(a, true, 1), "Cannot connect pins on same filter!"},
        {PinAt(a, false, 0), PinAt(b, false, 0), "Cannot connect two output pins!"},
        {PinAt(a, true, 0), PinAt(b, true, 0), "Cannot connect two input pins!"},
        {PinAt(src, false, 1), PinAt(b, true, 2), "Cannot connect pins: pin type mismatch."},
    };
    for (const Case& c : cases)
    {
        G.Env.Log.Boxes.Clear();
        Drag(c.from, c.to);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box}) << c.box << "\n" << G.Env.LogText();
        EXPECT_EQ(Editor->MouseMode(), 0);
    }
    // The bools add up as 0 or 1, so a sum of 0 means that none of the tried pins got connected.
    EXPECT_EQ(Connected(a, true, 1) + Connected(b, true, 2) + Connected(b, false, 0), 0);

    // Released on empty space, a body or the start pin: nothing, silently.
    G.Env.Log.Boxes.Clear();
    Drag(PinAt(a, false, 0), {580, 480});
    const auto start = PinAt(a, false, 0);
    Drag(start, start);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(a.nPinsConnected(), 0);

    // Already connected.
    ASSERT_EQ(G.Env.BoxTexts().size(), 0u);
    Drag(PinAt(src, false, 0), PinAt(b, true, 0));
    ASSERT_TRUE(Connected(b, true, 0));
    // The drag has to start at the free output. A press on the connected input would move the
    // filter b instead of starting a connection.
    Drag(PinAt(a, false, 0), PinAt(b, true, 0));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Destination pin is already connected!"});
}

TEST_F(GraphEditor, TwoVariantPinsGetACastFilterOfTheChosenType)
{
    Show();
    // The plain cast's pins are variants.
    CqFilter& a = Add("General.CastType", 10, 40);
    CqFilter& b = Add("General.CastType", 300, 40);
    Add("Test.Three", 10, 300);
    // Plays the user in the type dialog: the edited variable holds a combo selector, "int" is
    // picked in it, and true stands for OK.
    G.Shell.Answer = [](CVar& var)
    {
        auto* choice = static_cast<CComboSelector*>(var.GetDataPtr());
        return choice && choice->SetCurSelA("int");
    };
    Drag(PinAt(a, false, 0), PinAt(b, true, 0));
    EXPECT_EQ(G.Shell.Titles, std::vector<std::string>{"Select data type"});
    ASSERT_EQ(Graph().nFilters(), 4) << G.Env.LogText();
    CqFilter cast;
    // Three filters were there before, so the inserted cast has UID 4. New filters are placed at
    // (10 * UID, 25 + 10 * UID), which gives (40, 65).
    ASSERT_TRUE(Graph().GetFilterByUID(cast, 4));
    EXPECT_STREQ(cast.GetClassName(), "General.CastType2");
    QRect box;
    ASSERT_TRUE(cast.GetDisplayPos(&box));
    EXPECT_EQ(box.left, 40);
    EXPECT_EQ(box.top, 65);
    for (const char* key : {"InputType", "OutputType"})
    {
        int32_t type = 0;
        EXPECT_TRUE(qvar_GetValueEx(qlist_GetItemA(cast.GetOptionsList(), key), qVarID_varid, &type));
        EXPECT_EQ(type, 7) << key;
    }
    CqPin castIn, castOut, aOut, bIn;
    ASSERT_TRUE(cast.GetIPin(castIn, 0) && cast.GetOPin(castOut, 0) && a.GetOPin(aOut, 0) && b.GetIPin(bIn, 0));
    EXPECT_EQ(castIn.GetTypeID(), 7);
    EXPECT_EQ(castOut.GetTypeID(), 7);
    // The cast sits between the two: a's output feeds the cast's input and the cast's output feeds
    // b. Handles are compared because each CqPin here is only an accessor to a pin.
    EXPECT_EQ(castIn.GetPeerHandle(), aOut.GetHandle());
    EXPECT_EQ(bIn.GetPeerHandle(), castOut.GetHandle());

    // Cancelling the choice changes nothing.
    G.Shell.Answer = nullptr;
    CqFilter& c = Add("General.CastType", 300, 300);
    Drag(PinAt(a, true, 0), PinAt(c, false, 0));
    EXPECT_EQ(Graph().nFilters(), 5);
    EXPECT_EQ(a.nPinsConnected(), 1);
}

TEST_F(GraphEditor, ADoubleClickOnABoolInputFlipsItWithABeepAndNoRedraw)
{
    Show();
    CqFilter& a = Add("Test.Three", 10, 40);
    const auto flag = PinAt(a, true, 2);
    // Taken after the layout and before the double click, so that the comparison below covers the
    // edit alone. The view is asked to update only the label of this pin.
    const int redraws = View->Redraws;
    Editor->OnLButtonDblClk(flag.first, flag.second);
    CqPin pin;
    ASSERT_TRUE(a.GetIPin(pin, 2));
    bool value = false;
    ASSERT_TRUE(qvar_GetValueEx(pin.GetValue(), qVarID_bool, &value));
    EXPECT_TRUE(value);
    EXPECT_EQ(View->Beeps, 1);
    EXPECT_EQ(View->Redraws, redraws);
    ASSERT_FALSE(View->Labels.empty());
    EXPECT_EQ(View->Labels.back(), pin.GetHandle());
    EXPECT_EQ(PinLabel(pin), "flag [bool] = true");

    // An output pin cannot be edited; empty space opens the add-filter dialog there.
    const auto out = PinAt(a, false, 0);
    Editor->OnLButtonDblClk(out.first, out.second);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Sorry, you cannot edit the values of output pins, only input pins."});
    Editor->OnLButtonDblClk(400, 300);
    EXPECT_TRUE(View->DlgShown);
    EXPECT_EQ(View->DlgPos, (std::pair<int, int>{400, 300}));
}

TEST_F(GraphEditor, ClicksSelectButNeverReorderFiltersWhileTheGraphRuns)
{
    Show();
    CqFilter& a = Add("Test.Three", 10, 40);
    Add("Test.Three", 300, 40);
    Editor->OnLButtonDown(50, 50);
    Editor->OnLButtonUp(50, 50);
    EXPECT_EQ(Index(a), 1); // clicked: to the front

    // The click moved a to the end of the list, so the second filter added is now at index 0.
    CqFilter& first = *Filters[1];
    ASSERT_EQ(Index(first), 0);
    // Only the state is set and no script runs, so the test stays on one thread while the editor
    // sees a running graph.
    ASSERT_TRUE(Graph().SetRunState(QG_RUNSTATE_RUNNING));
    Editor->OnLButtonDown(350, 50);
    Editor->OnLButtonUp(350, 50);
    Editor->OnKeyDown(CQelGraphWnd::KEY_TAB);
    View->Choose = 0;
    Editor->OnRButtonDown(350, 50);
    EXPECT_EQ(Index(first), 0); // the run walks the list by index
    // The empty-space menu of a running graph holds only Stop.
    Editor->OnRButtonDown(590, 490);
    ASSERT_FALSE(View->Menus.empty());
    ASSERT_EQ(View->Menus.back().size(), 1u);
    EXPECT_EQ(View->Menus.back()[0].text, "Stop");
    ASSERT_TRUE(Graph().SetRunState(QG_RUNSTATE_STOPPED));
    // The same key does reorder once the graph is stopped, which shows that the run state held it
    // back above.
    Editor->OnKeyDown(CQelGraphWnd::KEY_TAB);
    EXPECT_EQ(Index(first), 1);
}

// --- commands -------------------------------------------------------------------------

TEST_F(GraphEditor, NewAsksOnlyWhenThereAreFilters)
{
    Show();
    Editor->OnCommand(ID_FILE_NEW);
    EXPECT_TRUE(Boxes().empty());
    Add("Test.Three", 10, 40);
    // The answer is queued before the command because the box is asked and answered inside the
    // OnCommand call.
    G.Env.Log.Boxes.QueueAnswer(platform::IDCANCEL);
    Editor->OnCommand(ID_FILE_NEW);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Clear current graph?"});
    EXPECT_EQ(Graph().nFilters(), 1);
    G.Env.Log.Boxes.QueueAnswer(platform::IDOK);
    Editor->OnCommand(ID_FILE_NEW);
    EXPECT_EQ(Graph().nFilters(), 0);
    EXPECT_EQ(View->Title, "QelGraph - Untitled");
}

TEST_F(GraphEditor, PasteAddsAnUnconnectedEnabledCopyPlacedByItsUid)
{
    Show();
    Add("Test.Three", 10, 40);
    Add("Test.Three", 300, 40);
    CqFilter& src = Add("Test.Source", 10, 200); // UID 3
    // Three more filters bring the last UID to 6, so the copy gets 7 and lands at (10 * 7, 25 + 10
    // * 7) = (70, 95).
    for (int i = 0; i < 3; ++i)
        Add("Test.Three", 300, 200); // UIDs 4 to 6
    CqFilter& b = *Filters[1];
    // The source gets a connection, a name, a changed option and the disabled flag, so the checks
    // below can tell what a paste takes over (name and option) from what it leaves behind
    // (connection and flag).
    ASSERT_EQ(Connect(src, 0, b, 0), 0);
    ASSERT_TRUE(qstr_SetText(qlist_GetItemA(src.GetHandle(), "FilterName"), "Named"));
    const int32_t k = 9;
    ASSERT_TRUE(qvar_SetValueEx(qlist_GetItemA(src.GetOptionsList(), "k"), qVarID_int, &k));
    ASSERT_TRUE(src.AddFlags(QF_FLAG_DISABLED));
    // Select the source and copy it.
    Editor->OnLButtonDown(100, 205);
    Editor->OnLButtonUp(100, 205);
    Editor->OnCommand(ID_EDIT_COPY);
    ASSERT_EQ(Editor->CopiedUid(), 3);
    EXPECT_TRUE(View->States[ID_EDIT_PASTE].enabled);

    Editor->OnCommand(ID_EDIT_PASTE);
    CqFilter copy;
    // Looked up by UID and not by index, since clicking a filter changes the order of the list.
    ASSERT_TRUE(Graph().GetFilterByUID(copy, 7)) << G.Env.LogText();
    QRect box;
    ASSERT_TRUE(copy.GetDisplayPos(&box));
    EXPECT_EQ(box.left, 70);
    EXPECT_EQ(box.top, 95);
    EXPECT_STREQ(copy.GetFilterName(), "Named");
    int32_t copiedK = 0;
    EXPECT_TRUE(qvar_GetValueEx(qlist_GetItemA(copy.GetOptionsList(), "k"), qVarID_int, &copiedK));
    EXPECT_EQ(copiedK, 9);
    EXPECT_EQ(copy.nPinsConnected(), 0);
    EXPECT_EQ(copy.GetFlags() & QF_FLAG_DISABLED, 0u);
    EXPECT_EQ(Editor->CopiedUid(), 3); // Paste can be repeated

    // Deleting the copied filter (it has a connection: asked) disables Paste.
    Editor->OnLButtonDown(100, 205);
    Editor->OnLButtonUp(100, 205);
    G.Env.Log.Boxes.QueueAnswer(platform::IDOK);
    // The source and its copy are both called Named, so the text of the box does not tell which
    // one is removed; the lookup of UID 3 below does.
    Editor->OnKeyDown(CQelGraphWnd::KEY_DELETE);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Remove Named?"});
    EXPECT_FALSE(Graph().GetFilterByUID(copy, 3));
    EXPECT_EQ(Editor->CopiedUid(), -1);
    EXPECT_FALSE(View->States[ID_EDIT_PASTE].enabled);
}

TEST_F(GraphEditor, SpaceTwiceRestoresTheFlagsAndTheMenuFollows)
{
    Show();
    CqFilter& a = Add("Test.Source", 10, 40);
    // The whole flag word is kept, so the checks also catch a change to flags other than
    // QF_FLAG_DISABLED.
    const uint32_t before = a.GetFlags();
    Editor->OnKeyDown(CQelGraphWnd::KEY_SPACE);
    EXPECT_EQ(a.GetFlags(), before | QF_FLAG_DISABLED);
    EXPECT_EQ(View->States[ID_FILTER_DISABLE], (CommandState{ID_FILTER_DISABLE, true, true}));
    Editor->OnKeyDown(CQelGraphWnd::KEY_SPACE);
    EXPECT_EQ(a.GetFlags(), before);
    EXPECT_EQ(View->States[ID_FILTER_DISABLE], (CommandState{ID_FILTER_DISABLE, false, true}));
    // Refused while running, with the warning box.
    ASSERT_TRUE(Graph().SetRunState(QG_RUNSTATE_RUNNING));
    Editor->OnKeyDown(CQelGraphWnd::KEY_SPACE);
    EXPECT_EQ(a.GetFlags(), before);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Graph is running!"});
    ASSERT_TRUE(Graph().SetRunState(QG_RUNSTATE_STOPPED));
}

TEST_F(GraphEditor, SaveOfTheStartGraphGoesToSaveAsAndTheTitleShowsTheName)
{
    Show();
    std::vector<std::string> starts;
    const fs::path chosen = G.Resources / "Graphs" / "mine.qgraph";
    fs::create_directories(chosen.parent_path());
    // Each call of the dialog adds to starts, so its size counts how often the user was asked.
    Project.Dialog = [&](bool open, const std::string&, const std::string& start, const std::string&, std::string& path)
    {
        EXPECT_FALSE(open);
        starts.push_back(start);
        path = chosen.string();
        return true;
    };
    Add("Test.Three", 10, 40);
    const fs::path start = G.Resources / "Graphs" / "start.QGRAPH";
    // Saves through the graph and not the editor: the graph now has a file name, and Save would
    // write to it without asking if the start graph were not treated apart. The upper-case ending
    // shows that case does not matter.
    ASSERT_TRUE(Graph().SaveAs(start.string().c_str())) << G.Env.LogText();
    const auto startTime = fs::last_write_time(start);
    Editor->OnCommand(ID_FILE_SAVE);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], start.string()); // the dialog starts at the graph's own name
    EXPECT_TRUE(fs::exists(chosen));
    // The unchanged write time shows that the start graph's file was left alone and only the
    // chosen file was written.
    EXPECT_EQ(fs::last_write_time(start), startTime);
    EXPECT_EQ(View->Title, "QelGraph - mine");
    // Another name: Save writes without asking.
    Editor->OnCommand(ID_FILE_SAVE);
    EXPECT_EQ(starts.size(), 1u);
}

TEST_F(GraphEditor, GraphFilesAreToldByTheEndOfTheirName)
{
    Show();
    Add("Test.Three", 10, 40);
    const fs::path file = G.Resources / "graphs" / "My.graph.qgraph";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(Graph().SaveAs(file.string().c_str()));
    // Empties the graph, so the one filter counted after loading must come from the file.
    ASSERT_TRUE(Editor->NewGraph());
    // A relative name is found in the resources' graphs folder.
    EXPECT_TRUE(Editor->LoadGraphFile("My.graph.qgraph")) << G.Env.LogText();
    EXPECT_EQ(Graph().nFilters(), 1);
    EXPECT_EQ(View->Title, "QelGraph - My");

    // Neither file was made here, and still the message is about the type: the ending of the name
    // is checked before the file is looked for.
    for (const char* name : {"missing", "notes.txt"})
    {
        G.Env.Log.Boxes.Clear();
        EXPECT_FALSE(Editor->LoadGraphFile(name)) << name;
        EXPECT_EQ(Boxes(), std::vector<std::string>{"Unsupported file type."}) << name;
    }
    // A graph or macro file that cannot be read leaves the open graph.
    for (const char* name : {"broken.qgraph", "broken.qmacro"})
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the load. The ending is accepted here and the content is what fails.
        std::ofstream(G.Resources / "graphs" / name) << "<not a graph";
        EXPECT_FALSE(Editor->LoadGraphFile(name)) << name;
        EXPECT_EQ(Graph().nFilters(), 1) << name;
        EXPECT_EQ(View->Title, "QelGraph - My") << name;
    }
}

TEST_F(GraphEditor, ARunOnAnotherThreadLeavesTheMenusToTheWindowThread)
{
    Show();
    Add("Test.Three", 10, 40);
    const int redraws = View->Redraws;
    bool ok = false;
    // Joined at once, so the test thread does not touch the editor during the run, and ok can be
    // read without a lock afterwards.
    std::thread run([&] { ok = Editor->RunGraph(); });
    run.join();
    EXPECT_TRUE(ok) << G.Env.LogText();
    EXPECT_EQ(View->OffThreadStates, 0);
    EXPECT_EQ(View->Redraws, redraws);
    ASSERT_FALSE(View->Posted.empty());
    // The test thread plays the window thread here and carries out what the run posted. Only then
    // do the menus show the end of the run: Run is unchecked and enabled, Stop is checked and
    // disabled.
    View->RunPosted();
    EXPECT_EQ(View->States[ID_GRAPH_RUN], (CommandState{ID_GRAPH_RUN, false, true}));
    EXPECT_EQ(View->States[ID_GRAPH_STOP], (CommandState{ID_GRAPH_STOP, true, false}));
}

TEST_F(GraphEditor, AddFilterAddsTheClassByItsNameAfterTheRegistryChanged)
{
    Show();
    std::vector<std::string> classes;
    CqList list;
    ASSERT_TRUE(G.Factory.EnumerateClasses(&list, false));
    for (int i = 0; i < list.nItems(); ++i)
        classes.push_back(QgText(list.GetItemI(i)));
    // The tree is built from the names as they are now and deliberately not rebuilt below, as with
    // a dialog that is already open.
    std::vector<ClassNode> roots;
    ASSERT_TRUE(BuildClassTree(classes, roots));
    const auto general = std::find_if(roots.begin(), roots.end(), [](const ClassNode& n) { return n.name == "General"; });
    ASSERT_NE(general, roots.end());
    const std::string chosen = general->children[1].className;
    // Guards the choice by position above: if the casts were listed in another order, the test
    // stops here and does not add the wrong class.
    ASSERT_EQ(chosen, "General.CastType2");

    // Classes come and go after the tree was made: positions shift, names
    // do not.
    ASSERT_TRUE(G.Factory.RegisterFilter("Late.Cast", "QelGraph.FilterFactory.Create.QelGraphDefault",
                                         "QelGraph.FilterFactory.Render.General.CastType", nullptr, nullptr,
                                         nullptr, 0));
    ASSERT_TRUE(G.Factory.UnRegisterFilter("Test.Three"));
    ASSERT_TRUE(Editor->AddFilterOfClass(chosen));
    ASSERT_TRUE(Editor->AddFilterOfClass(chosen));
    CqFilter first, second;
    ASSERT_TRUE(Graph().GetFilter(first, 0) && Graph().GetFilter(second, 1));
    EXPECT_STREQ(first.GetClassName(), "General.CastType2");
    QRect a, b;
    ASSERT_TRUE(first.GetDisplayPos(&a) && second.GetDisplayPos(&b));
    // UID 1 gives (10, 35) and UID 2 gives (20, 45): each new filter lies 10 further right and
    // down, so it does not hide the one before it completely.
    EXPECT_EQ(a.left, 10);
    EXPECT_EQ(a.top, 35);
    EXPECT_EQ(b.left, 20); // the next UID cascades
    EXPECT_EQ(b.top, 45);

    ASSERT_TRUE(Graph().SetRunState(QG_RUNSTATE_RUNNING));
    // A running graph takes no new filter: the call returns false and the reason is logged under
    // the name of the dialog's handler.
    EXPECT_FALSE(Editor->AddFilterOfClass(chosen));
    EXPECT_TRUE(G.Env.HasError("CFilterTreeDlg::OnBnClickedAddfilter error:\r\n - could not create filter"));
    ASSERT_TRUE(Graph().SetRunState(QG_RUNSTATE_STOPPED));
}
