/*
 * Exercises CVarList by creating, finding, adding, copying, reordering and deleting items, then
 * comparing the outcome with a short text of the list and with the error texts reported on the
 * way. Lists are mostly filled through AddInt, which makes missing sub-lists along a dotted path,
 * and Describe renders the result, nested lists included. An ErrorRecorder gathers the reported
 * texts; exact comparisons cover everything gathered since it was made or last cleared, so Clear
 * has to come before the step being checked. Other tests look at who owns an item, at parent links
 * and at the stamp that changes with the list.
 */
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

#include "support/ErrorRecorder.h"
#include "vars/CVarList.h"
#include "vars/VarFactory.h"

using m4tr::test::ErrorRecorder;

namespace
{
// "Name=value" for each int item, "Name:type" for the others, in list order.
std::string Describe(const CVarList& list)
{
    // An item without a name leaves nothing before its sign, so an unnamed int of 4 shows as "=4".
    std::string out;
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* v = nullptr;
        EXPECT_TRUE(list.GetItemI(i, &v));
        // The space goes in front of later items only, so the text has no trailing blank to allow
        // for in the expected strings.
        if (i)
            out += ' ';
        out += v->GetName();
        if (v->IsType(VarID_int))
        {
            int n = 0;
            EXPECT_TRUE(v->GetValue(&n));
            out += '=' + std::to_string(n);
        }
        else
        {
            // Held as a std::string so that ':' + type joins text; adding a char to a plain char
            // pointer would move the pointer instead.
            const std::string type = VARFAC_TypeName(v->GetTypeID());
            out += ':' + type;
            // A non-null list means the item nests, so its contents follow in brackets: a list S
            // holding X=1 gives "S:varlist[X=1]", and an empty one would end in "[]".
            if (const CVarList* sub = v->GetList())
                out += '[' + Describe(*sub) + ']';
        }
    }
    return out;
}

// Sets the value of an item that already exists and creates one otherwise, so calling it twice
// with a path changes the value and adds nothing. ASSERT_TRUE returns from this helper only; the
// calling test goes on after a failure.
void AddInt(CVarList& list, const char* path, int value)
{
    ASSERT_TRUE(list.SetItemValueA(path, VarID_int, &value));
}

// Kept whole because the path test compares the full set of recorded texts, line break and spacing
// included.
const char* const kZeroLength = "CVarList::GetItemA error\r\n - VarTag is zero-length";
} // namespace

TEST(CVarList, DottedPathCreatesIntermediateLists)
{
    ErrorRecorder errors;
    CVarList root;
    const bool on = true;
    ASSERT_TRUE(root.SetItemValueA("Local.File.AutoSave", VarID_bool, &on));
    // One call made both lists: neither Local nor File existed before, and each now holds just the
    // next component.
    EXPECT_EQ(Describe(root), "Local:varlist[File:varlist[AutoSave:bool]]");

    CVar* item = nullptr;
    ASSERT_TRUE(root.GetItemA("Local.File.AutoSave", &item));
    std::string full;
    // The full name is built from the item upwards through its parents. This root list belongs to
    // no variable, so the name starts at Local.
    item->GetFullName(full);
    EXPECT_EQ(full, "Local.File.AutoSave");
    bool out = false;
    ASSERT_TRUE(root.GetItemValueA("Local.File.AutoSave", VarID_bool, &out));
    EXPECT_TRUE(out);
    // A path may also end at a list, in which case the type is that of the list itself.
    EXPECT_EQ(root.GetItemTypeA("Local.File"), VarID_varlist);
    EXPECT_EQ(errors.Count(), 0u);
}

TEST(CVarList, PathsCompareCaseSensitivelyAndRejectEmptyComponents)
{
    ErrorRecorder errors;
    CVarList root;
    const bool on = true;
    ASSERT_TRUE(root.SetItemValueA("Local.File.AutoSave", VarID_bool, &on));

    // A path that is well formed but leads nowhere is an ordinary "no": these lookups return false
    // and record no text.
    EXPECT_FALSE(root.GetItemA("local.file.autosave"));
    EXPECT_FALSE(root.GetItemA("Local.Missing"));
    EXPECT_FALSE(root.GetItemA("Local.File.AutoSave.x")); // AutoSave is no list
    EXPECT_EQ(errors.Count(), 0u);

    // The empty component sits in the middle, at the front and at the end; the three give the same
    // text.
    for (const char* path : {"Local..AutoSave", ".Local", "Local."})
    {
        // Without this the second path would see two texts and fail the comparison with exactly
        // one.
        errors.Clear();
        EXPECT_FALSE(root.GetItemA(path)) << path;
        EXPECT_EQ(errors.Texts(), std::vector<std::string>{kZeroLength}) << path;
    }
    errors.Clear();
    // Only the null path reports here. The empty string passed to ItemExistsA returns false
    // without a text, which is why a single entry is expected after two calls.
    EXPECT_FALSE(root.GetItemA(nullptr));
    EXPECT_FALSE(root.ItemExistsA(""));
    EXPECT_EQ(errors.Texts(), std::vector<std::string>{"CVarList::GetItemA error\r\n - VarTag is NULL"});
}

TEST(CVarList, GetOrCreateExRefusesAnItemOfAnotherType)
{
    ErrorRecorder errors;
    CVarList root;
    const bool on = true;
    ASSERT_TRUE(root.SetItemValueA("Local.File.AutoSave", VarID_bool, &on));
    CVar* autoSave = nullptr;
    ASSERT_TRUE(root.GetItemA("Local.File.AutoSave", &autoSave));

    CVar* out = nullptr;
    // The call fails, yet out is still set to the item that is in the way, so a caller must test
    // the result and not the pointer.
    EXPECT_FALSE(root.GetOrCreateEx(VarID_int, "Local.File.AutoSave", &out));
    EXPECT_EQ(out, autoSave);
    EXPECT_EQ(errors.Texts(),
              std::vector<std::string>{
                  "CVarList::GetOrCreateEx error:\r\n - Variable type mismatch (bool vs. int)"});

    // A path through an item that is not a list cannot be created.
    errors.Clear();
    // The last component is never reached: AutoSave would have to be a list to hold x, and it is a
    // bool.
    EXPECT_FALSE(root.GetOrCreateEx(VarID_int, "Local.File.AutoSave.x", &out));
    EXPECT_TRUE(errors.Saw("CVarList::GetOrCreateEx error:\r\n - can neither get nore create required "
                           "VarList 'AutoSave'"));

    errors.Clear();
    int n = 3;
    // A read with the wrong type leaves the caller's variable alone, so n keeps its 3.
    EXPECT_FALSE(root.GetItemValueA("Local.File.AutoSave", VarID_int, &n));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(errors.Texts(),
              std::vector<std::string>{"CVarList::GetItemValueA error:\r\n - type mismatch for "
                                       "'Local.File.AutoSave'; 7 given, 3 found"});
}

TEST(CVarList, CreateRefusesNamesInUseButAllowsUnnamedItems)
{
    ErrorRecorder errors;
    CVarList list;
    // Null and "" both make an unnamed item, and unnamed items do not clash with one another. With
    // "A" that makes three; the refused second "A" adds nothing.
    EXPECT_TRUE(list.Create(VarID_int, nullptr));
    EXPECT_TRUE(list.Create(VarID_int, ""));
    EXPECT_TRUE(list.Create(VarID_int, "A"));
    EXPECT_FALSE(list.Create(VarID_int, "A"));
    EXPECT_EQ(list.nItems(), 3);
    EXPECT_EQ(errors.Texts(),
              std::vector<std::string>{"CVarList::Create error\r\n - Name 'A' is already in use"});

    // A dotted name is looked up as a path first.
    errors.Clear();
    // This makes a list "a" holding "b", not an item called "a.b". Create then follows the name as
    // a path, finds b and refuses.
    AddInt(list, "a.b", 1);
    EXPECT_FALSE(list.Create(VarID_int, "a.b"));
    EXPECT_TRUE(errors.Saw("CVarList::Create error\r\n - Name 'a.b' is already in use"));
    errors.Clear();
    CVar* dotted = nullptr;
    // Here the path lookup finds nothing, since "a" has no "c". The dot is reported as illegal,
    // but the item is made all the same and keeps the full name, so a recorded text does not imply
    // a false result.
    EXPECT_TRUE(list.Create(VarID_int, "a.c", &dotted));
    EXPECT_EQ(dotted->GetName(), "a.c");
    EXPECT_EQ(errors.Texts(),
              std::vector<std::string>{
                  "CVar::Create error\r\n - Variable name 'a.c' contains illegal character '.'"});
    // No path reaches that item, yet its name is in use: a second one would
    // make the list unreadable once written.
    errors.Clear();
    EXPECT_FALSE(list.Create(VarID_int, "a.c"));
    EXPECT_TRUE(errors.Saw("CVarList::Create error\r\n - Name 'a.c' is already in use"));
    EXPECT_FALSE(list.AddData(VarID_int, "a.c", nullptr));
    // Built outside the list so that Add and AddAt face the same clash as Create and AddData did.
    CVar* again = new CVar();
    ASSERT_TRUE(again->Create(VarID_int, "a.c"));
    EXPECT_FALSE(list.Add(again));
    EXPECT_FALSE(list.AddAt(0, again));
    // Both calls refused it, so the list never took ownership and it has to be freed here.
    delete again;
    CVar* found = nullptr;
    // GetOrCreate does match the item's own name, dot included, and hands back the existing item
    // instead of making a second one.
    EXPECT_TRUE(list.GetOrCreate(VarID_int, "a.c", &found));
    EXPECT_EQ(found, dotted);
    // Rebuilding a list as stored takes the name as it stands.
    CVar* stored = nullptr;
    // Unlike Create, this does not count the b inside list "a" as a clash. The second call fails
    // because an item is by then really named "a.b".
    EXPECT_TRUE(list.CreateAsStored(VarID_int, "a.b", &stored));
    EXPECT_EQ(stored->GetName(), "a.b");
    EXPECT_FALSE(list.CreateAsStored(VarID_int, "a.b"));

    errors.Clear();
    EXPECT_FALSE(list.CreateEx(VarID_int, "a.b"));
    EXPECT_TRUE(errors.Saw("CVarList::CreateEx error\r\n - Name 'a.b' already in use"));
    void* data = nullptr;
    // Both missing lists, x and y, are made on the way, and data points at the value of z, a
    // string that starts out empty.
    EXPECT_TRUE(list.CreateDataEx(VarID_string, "x.y.z", &data));
    EXPECT_EQ(*static_cast<std::string*>(data), "");
    // A variable of type void has no data to point at, so a call that must return data cannot
    // succeed.
    EXPECT_FALSE(list.CreateData(VarID_void, "v"));
    EXPECT_TRUE(errors.Saw("CVarList::CreateData error:\r\n - GetData returned false"));
}

TEST(CVarList, CreateExMakesAPlainNameInThisListOnce)
{
    ErrorRecorder errors;
    // The list is taken from a variable and not declared on its own, so that its items have a
    // parent to check.
    CVar owner(VarID_varlist);
    CVarList& list = *owner.GetList();
    CVar* made = nullptr;
    ASSERT_TRUE(list.CreateEx(VarID_int, "OpCode", &made));
    CVar* found = nullptr;
    ASSERT_TRUE(list.GetItemA("OpCode", &found));
    EXPECT_EQ(found, made);
    // The parent of an item is the variable holding the list, not the list object.
    EXPECT_EQ(made->GetParentPtr(), &owner);
    EXPECT_TRUE(errors.Texts().empty());

    // CreateEx refuses a name in use whatever the type; the existing int is neither replaced nor
    // returned as a match.
    EXPECT_FALSE(list.CreateEx(VarID_string, "OpCode"));
    EXPECT_TRUE(errors.Saw("CVarList::CreateEx error\r\n - Name 'OpCode' already in use"));
    errors.Clear();
    // An unknown type id fails without leaving a half-made item behind, as the text of the list
    // shows below: only OpCode, with a new int's value of 0.
    EXPECT_FALSE(list.CreateEx(9999, "Other"));
    EXPECT_TRUE(errors.Saw("CVarList::CreateEx error\r\n - Cannot create var"));
    EXPECT_EQ(Describe(list), "OpCode=0");
}

TEST(CVarList, AddTakesOwnershipOnlyOnSuccess)
{
    ErrorRecorder errors;
    CVar owner(VarID_varlist);
    CVarList& list = *owner.GetList();
    AddInt(list, "A", 1);

    CVar* clash = new CVar();
    ASSERT_TRUE(clash->Create(VarID_int, "A"));
    // A failed Add leaves clash with the caller, which is what allows it to be renamed and offered
    // again.
    EXPECT_FALSE(list.Add(clash));
    EXPECT_TRUE(errors.Saw("CVarList::Add error\r\nVariable name 'A' already in use"));
    ASSERT_TRUE(clash->Rename("B"));
    EXPECT_TRUE(list.Add(clash));
    EXPECT_EQ(clash->GetParentPtr(), &owner);

    // A has index 0 and the renamed item was appended after it, hence 1. Detaching takes the item
    // out without destroying it and clears its parent link.
    EXPECT_TRUE(list.DetachItemI(1));
    EXPECT_EQ(clash->GetParentPtr(), nullptr);
    EXPECT_EQ(list.nItems(), 1);
    delete clash; // detached: ours again

    int caller = 4;
    // AddData hooks the item up to the caller's own variable, so caller must outlive the item.
    ASSERT_TRUE(list.AddData(VarID_int, "Borrowed", &caller));
    EXPECT_TRUE(list.DeleteItemA("Borrowed"));
    EXPECT_EQ(caller, 4); // attached data is not freed with the item
    EXPECT_FALSE(list.DeleteItemA("Borrowed"));

    errors.Clear();
    EXPECT_FALSE(list.AddData(VarID_int, "A", nullptr));
    EXPECT_EQ(errors.Texts(),
              std::vector<std::string>{"CVarList::AddData error\n - Name 'A' is already in use"});

    // A null name is accepted and gives the middle "=4" in the expected text, while "P.Q" is taken
    // as a path and makes the list P.
    EXPECT_TRUE(list.AddValue(VarID_int, nullptr, &caller));
    EXPECT_TRUE(list.AddValue(VarID_int, "P.Q", &caller));
    EXPECT_EQ(Describe(list), "A=1 =4 P:varlist[Q=4]");
}

TEST(CVarList, WholeListOperations)
{
    // Each case builds a destination and a source from tiny scripts, runs one
    // operation and compares the result and the reported texts.
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and must
        // work on the two lists they are given.
        bool (*run)(CVarList& dst, CVarList& src);
        void (*fillDst)(CVarList&);
        void (*fillSrc)(CVarList&);
        bool result;
        // The destination as Describe renders it after the run, also for operations that fail,
        // since some stop halfway and keep what they did.
        const char* expected;
        // The texts in the order they are reported; an empty vector demands a silent operation.
        std::vector<std::string> errors;
    };
    auto abc = [](CVarList& l)
    {
        // Three items at indexes 0 to 2 make moves easy to follow. Sort(0, 2) lifts A out and puts
        // it back at index 2, the others closing up, which gives B C A; Sort(2, 0) gives C A B.
        AddInt(l, "A", 1);
        AddInt(l, "B", 2);
        AddInt(l, "C", 3);
    };
    auto none = [](CVarList&) {};
    // A list "a" holding "b", then an item named "a.b" (named after insertion).
    auto dottedBesideList = [](CVarList& l)
    {
        AddInt(l, "a.b", 1);
        CVar* pVar = nullptr;
        const int32_t two = 2;
        // Created unnamed and renamed afterwards because Create would refuse "a.b" while list "a"
        // holds "b". Copying such a list has to keep both, at the price of one report about the
        // dot.
        ASSERT_TRUE(l.Create(VarID_int, nullptr, &pVar));
        ASSERT_TRUE(pVar->Rename("a.b"));
        ASSERT_TRUE(pVar->SetValue(&two));
    };
    const Case cases[] = {
        {"CopyListEx merges by name",
         [](CVarList& d, CVarList& s) { return d.CopyListEx(&s); },
         [](CVarList& l)
         {
             // A is in both lists, so its 0 becomes the source's 1; B is unknown to the source and
             // stays; C is new and goes to the end.
             AddInt(l, "A", 0);
             AddInt(l, "B", 2);
         },
         [](CVarList& l)
         {
             AddInt(l, "A", 1);
             AddInt(l, "C", 3);
         },
         true,
         "A=1 B=2 C=3",
         {}},
        {"CopyListEx merges sub-lists",
         [](CVarList& d, CVarList& s) { return d.CopyListEx(&s); },
         [](CVarList& l) { AddInt(l, "S.X", 1); },
         [](CVarList& l) { AddInt(l, "S.Y", 2); },
         true,
         "S:varlist[X=1 Y=2]",
         {}},
        {"CopyListEx stops at an unnamed item",
         [](CVarList& d, CVarList& s) { return d.CopyListEx(&s); },
         none,
         [](CVarList& l)
         {
             // Items are merged in order, so A has already arrived when the unnamed item stops the
             // merge, and C is never reached. What was copied is not rolled back.
             AddInt(l, "A", 1);
             ASSERT_TRUE(l.Create(VarID_int, nullptr));
             AddInt(l, "C", 3);
         },
         false,
         "A=1",
         {"CVarList::GetOrCreate error:\r\n - Variable name has zero length",
          "CVarList::CopyListEx error:\r\n - GetOrCreate error"}},
        {"CopyListEx stops at a type clash",
         [](CVarList& d, CVarList& s) { return d.CopyListEx(&s); },
         [](CVarList& l) { AddInt(l, "A", 0); },
         [](CVarList& l) { ASSERT_TRUE(l.Create(VarID_string, "A")); },
         false,
         "A=0",
         {"CVarList::GetOrCreate error:\r\n - Variable type mismatch",
          "CVarList::CopyListEx error:\r\n - GetOrCreate error"}},
        {"UpdateList follows the source by position",
         [](CVarList& d, CVarList& s) { return d.UpdateList(&s); },
         [](CVarList& l)
         {
             // Position decides here, not name: the float A turns into the int X=5 and the int B
             // into the string Y. The source has no third item, so C=3 is left as it was.
             ASSERT_TRUE(l.Create(VarID_float, "A"));
             AddInt(l, "B", 2);
             AddInt(l, "C", 3);
         },
         [](CVarList& l)
         {
             AddInt(l, "X", 5);
             ASSERT_TRUE(l.Create(VarID_string, "Y"));
         },
         true,
         "X=5 Y:string C=3",
         {}},
        {"UpdateList into an empty list copies",
         [](CVarList& d, CVarList& s) { return d.UpdateList(&s); },
         none,
         [](CVarList& l)
         {
             AddInt(l, "X", 5);
             AddInt(l, "L.Y", 6);
         },
         true,
         "X=5 L:varlist[Y=6]",
         {}},
        {"UpdateList keeps a dotted name beside the list it seems to name",
         [](CVarList& d, CVarList& s) { return d.UpdateList(&s); },
         none,
         dottedBesideList,
         true,
         "a:varlist[b=1] a.b=2",
         {"CVar::Create error\r\n - Variable name 'a.b' contains illegal character '.'"}},
        {"CopyList keeps a dotted name beside the list it seems to name",
         [](CVarList& d, CVarList& s) { return d.CopyList(&s); },
         none,
         dottedBesideList,
         true,
         "a:varlist[b=1] a.b=2",
         {"CVar::Create error\r\n - Variable name 'a.b' contains illegal character '.'"}},
        {"AppendList skips names in use",
         [](CVarList& d, CVarList& s) { return d.AppendList(&s); },
         [](CVarList& l) { AddInt(l, "A", 9); },
         [](CVarList& l)
         {
             // AppendList carries on after a refused item: A keeps the destination's 9, B and C
             // still arrive, and the result is false because one item failed.
             AddInt(l, "A", 1);
             AddInt(l, "B", 2);
             AddInt(l, "C.D", 4);
         },
         false,
         "A=9 B=2 C:varlist[D=4]",
         {"CVarList::Add error\r\nVariable name 'A' already in use",
          "CVarList::AppendList error:\r\n - cannot copy var"}},
        {"CopyList replaces everything",
         [](CVarList& d, CVarList& s) { return d.CopyList(&s); },
         [](CVarList& l) { AddInt(l, "Old", 0); },
         [](CVarList& l)
         {
             // Old is absent from the expected text, which sets this call apart from the merging
             // ones above.
             AddInt(l, "A", 1);
             AddInt(l, "C.D", 4);
         },
         true,
         "A=1 C:varlist[D=4]",
         {}},
        {"CopyList of itself does nothing",
         [](CVarList& d, CVarList&) { return d.CopyList(&d); },
         abc,
         none,
         false,
         "A=1 B=2 C=3",
         {"CVarList::CopyList error:\r\n - source is this list or lies within it"}},
        {"CopyList of a list inside it does nothing",
         [](CVarList& d, CVarList&)
         {
             // The source sits inside the destination. Replacing the destination's items would
             // remove S, and with it the very list being read, so the call has to refuse before it
             // changes anything.
             CVar* s = nullptr;
             EXPECT_TRUE(d.GetItemA("S", &s));
             return d.CopyList(s->GetList());
         },
         [](CVarList& l) { AddInt(l, "S.X", 1); },
         none,
         false,
         "S:varlist[X=1]",
         {"CVarList::CopyList error:\r\n - source is this list or lies within it"}},
        {"AppendList of itself does nothing",
         [](CVarList& d, CVarList&) { return d.AppendList(&d); },
         abc,
         none,
         false,
         "A=1 B=2 C=3",
         {"CVarList::AppendList error:\r\n - source is this list"}},
        {"Sort moves the first to the end",
         [](CVarList& d, CVarList&) { return d.Sort(0, 2); },
         abc,
         none,
         true,
         "B=2 C=3 A=1",
         {}},
        {"Sort moves the last to the front",
         [](CVarList& d, CVarList&) { return d.Sort(2, 0); },
         abc,
         none,
         true,
         "C=3 A=1 B=2",
         {}},
        {"Sort in place changes nothing",
         [](CVarList& d, CVarList&) { return d.Sort(1, 1); },
         abc,
         none,
         true,
         "A=1 B=2 C=3",
         {}},
        {"Sort past the end is refused",
         [](CVarList& d, CVarList&) { return d.Sort(0, 3); },
         abc,
         none,
         false,
         "A=1 B=2 C=3",
         {"CVarList::Sort error:\r\n - Invalid 'To' index"}},
        {"SortTo finds by name",
         [](CVarList& d, CVarList&) { return d.SortTo("C", 0); },
         abc,
         none,
         true,
         "C=3 A=1 B=2",
         {}},
        {"AddAt the count appends",
         [](CVarList& d, CVarList&)
         {
             // On the heap because a successful AddAt hands the item to the list, which then frees
             // it. Index 3 equals the count and is the highest one allowed.
             CVar* x = new CVar();
             EXPECT_TRUE(x->Create(VarID_int, "X"));
             return d.AddAt(3, x);
         },
         abc,
         none,
         true,
         "A=1 B=2 C=3 X=0",
         {}},
        {"AddAt beyond the count is refused",
         [](CVarList& d, CVarList&)
         {
             // A local variable works only because the call is refused and ownership stays here; a
             // list that accepted it would later free an object on the stack.
             CVar x;
             EXPECT_TRUE(x.Create(VarID_int, "X"));
             return d.AddAt(4, &x);
         },
         abc,
         none,
         false,
         "A=1 B=2 C=3",
         {"CVarList::AddAt error\r\n - Index is out of range"}},
        {"AddAt below zero is refused",
         [](CVarList& d, CVarList&)
         {
             // Again a local, as the item must stay with the caller.
             CVar x;
             EXPECT_TRUE(x.Create(VarID_int, "X"));
             return d.AddAt(-1, &x);
         },
         abc,
         none,
         false,
         "A=1 B=2 C=3",
         {"CVarList::AddAt error\r\n - Index is out of range"}},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Fresh lists for every case, so no case depends on what an earlier one left.
        CVarList dst, src;
        c.fillDst(dst);
        c.fillSrc(src);
        // Made after both lists are filled, so that texts reported while setting up do not count
        // towards the case.
        ErrorRecorder errors;
        EXPECT_EQ(c.run(dst, src), c.result);
        EXPECT_EQ(Describe(dst), c.expected);
        EXPECT_EQ(errors.Texts(), c.errors);
    }
}

// Following the source by position passes through names that later items
// still hold: two items trading names end with the source's.
TEST(CVarList, UpdateListTradesNamesInAListOfAVariable)
{
    ErrorRecorder errors;
    CVar dstVar(VarID_varlist), srcVar(VarID_varlist);
    // Position 0 has to change from B to A while position 1 is still called A, then position 1
    // from A to B. A check for names in use at each step would refuse the first change.
    AddInt(*dstVar.GetList(), "B", 1);
    AddInt(*dstVar.GetList(), "A", 2);
    AddInt(*srcVar.GetList(), "A", 3);
    AddInt(*srcVar.GetList(), "B", 4);
    EXPECT_TRUE(dstVar.GetList()->UpdateList(srcVar.GetList()));
    EXPECT_EQ(Describe(*dstVar.GetList()), "A=3 B=4");
    EXPECT_EQ(errors.Count(), 0u);
}

TEST(CVarList, CopiesAreIndependentAndOwnedByTheirList)
{
    ErrorRecorder errors;
    CVar srcVar(VarID_varlist), dstVar(VarID_varlist);
    CVarList& src = *srcVar.GetList();
    AddInt(src, "A", 1);
    AddInt(src, "C.D", 4);
    // Named so that the full name below can show which variable the copied items belong to.
    ASSERT_TRUE(dstVar.Rename("Dst"));
    ASSERT_TRUE(dstVar.GetList()->CopyList(&src));

    // C.D exists already, so this changes the copy's value. Were the nested list shared, the
    // source would read 40 as well.
    AddInt(*dstVar.GetList(), "C.D", 40);
    int d = 0;
    ASSERT_TRUE(src.GetItemValueA("C.D", VarID_int, &d));
    EXPECT_EQ(d, 4);
    CVar* copied = nullptr;
    ASSERT_TRUE(dstVar.GetList()->GetItemA("C.D", &copied));
    std::string full;
    copied->GetFullName(full);
    // The name runs through Dst, so the parent links of nested copies lead to the new owner and
    // not back to the source.
    EXPECT_EQ(full, "Dst.C.D");

    // Copying a list value through the factory replaces the items too.
    CVarList other;
    AddInt(other, "Z", 26);
    // A and C are gone afterwards; only Z from the other list remains.
    ASSERT_TRUE(VARFAC_CopyValues(VarID_varlist, &other, dstVar.GetList()));
    EXPECT_EQ(Describe(*dstVar.GetList()), "Z=26");
    EXPECT_EQ(errors.Count(), 0u);
}

TEST(CVarList, IsSameAsNeedsTheSameItemsInTheSameOrder)
{
    ErrorRecorder errors;
    CVarList a, b, c;
    AddInt(a, "A", 1);
    AddInt(b, "A", 1);
    AddInt(b, "B", 2);
    // A list that matches the start of a longer one is not the same as it.
    EXPECT_FALSE(a.IsSameAs(b));
    AddInt(a, "B", 2);
    EXPECT_TRUE(a.IsSameAs(b));
    AddInt(c, "B", 2);
    AddInt(c, "A", 1);
    // Same names and values, but B comes first in c.
    EXPECT_FALSE(a.IsSameAs(c));
}

TEST(CVarList, IndexAccessIsSilentOutOfRange)
{
    ErrorRecorder errors;
    CVarList list;
    AddInt(list, "A", 1);
    int n = 0;
    EXPECT_FALSE(list.GetItemI(1));
    EXPECT_FALSE(list.GetItemI(-1));
    EXPECT_EQ(list.GetItemTypeI(5), VarID_none);
    EXPECT_FALSE(list.GetItemValueI(1, VarID_int, &n));
    EXPECT_FALSE(list.SetItemValueI(-1, VarID_int, &n));
    EXPECT_FALSE(list.DeleteItemI(1));
    EXPECT_EQ(errors.Count(), 0u);

    n = 8;
    EXPECT_TRUE(list.SetItemValueI(0, VarID_int, &n));
    // A valid index with the wrong type does report, in contrast to the silent range failures
    // above.
    EXPECT_FALSE(list.SetItemValueI(0, VarID_float, &n));
    EXPECT_EQ(errors.Texts(), std::vector<std::string>{"CVarList::SetItemValueI error:\r\n - type mismatch"});
    std::string name;
    EXPECT_TRUE(list.GetItemNameI(0, name));
    EXPECT_EQ(name, "A");
    EXPECT_EQ(list.FindItemA("A"), 0);
    EXPECT_EQ(list.FindItemA("B"), -1);
}

TEST(CVarList, DeletingAListVariableFreesTheWholeTree)
{
    // Run under AddressSanitizer, a leak or double free here fails the test.
    ErrorRecorder errors;
    CVar* root = new CVar(VarID_varlist);
    // i % 5 spreads the items over five top-level lists, each with one list M holding ten ints; i
    // = 7 makes "L2.M.I7".
    for (int i = 0; i < 50; ++i)
        AddInt(*root->GetList(), ("L" + std::to_string(i % 5) + ".M.I" + std::to_string(i)).c_str(), i);
    ASSERT_TRUE(root->GetList()->Create(VarID_string, "S"));
    ASSERT_TRUE(root->GetList()->Create(VarID_variant, "V"));
    // Five lists, L0 to L4, plus S and V.
    EXPECT_EQ(root->GetList()->nItems(), 7);
    delete root;
    EXPECT_EQ(errors.Count(), 0u);
}

// Whatever changes a list through its own calls, at any depth of a path,
// gives it a new stamp; reads keep it; a new list never has an old one's.
TEST(CVarList, EveryChangeThroughTheListRenewsItsStamp)
{
    CVar root;
    ASSERT_TRUE(root.Create(VarID_varlist, "Root"));
    CVarList& top = *root.GetList();
    AddInt(top, "A.B.x", 1);
    // Points straight into the tree and is used by the cases below, so none of them may delete A.B
    // itself.
    CVarList* pInner = nullptr;
    {
        void* pData = nullptr;
        ASSERT_TRUE(top.GetItemDataA("A.B", VarID_varlist, &pData));
        pInner = static_cast<CVarList*>(pData);
    }
    CVarList source;
    AddInt(source, "y", 7);
    CVarList unnamed;
    // Its only item has no name, so appending it cannot fail on a name in use.
    ASSERT_TRUE(unnamed.Create(VarID_int, nullptr));

    struct Case
    {
        const char* what;
        // A std::function, as the changes capture the lists of this test.
        std::function<void()> change;
    };
    const int two = 2;
    // The cases build on each other and must keep their order: the swap needs two items, and the
    // deletion by path needs the z made by the second case.
    const Case cases[] = {
        {"value set by path", [&] { AddInt(top, "A.B.x", 5); }},
        {"item made by path", [&] { AddInt(top, "A.B.z", 3); }},
        {"value added by path", [&] { EXPECT_TRUE(top.AddValue(VarID_int, "A.B.w", &two)); }},
        {"value set by index", [&] { EXPECT_TRUE(pInner->SetItemValueI(0, VarID_int, &two)); }},
        {"item made", [&] { EXPECT_TRUE(pInner->Create(VarID_int, nullptr)); }},
        {"items swapped", [&] { EXPECT_TRUE(pInner->Sort(0, 1)); }},
        {"item deleted by path", [&] { EXPECT_TRUE(top.DeleteItemA("A.B.z")); }},
        {"item deleted", [&] { EXPECT_TRUE(pInner->DeleteItemI(0)); }},
        {"merged", [&] { EXPECT_TRUE(pInner->CopyListEx(&source)); }},
        {"followed by position", [&] { EXPECT_TRUE(pInner->UpdateList(&source)); }},
        {"copied", [&] { EXPECT_TRUE(pInner->CopyList(&source)); }},
        {"appended", [&] { EXPECT_TRUE(pInner->AppendList(&unnamed)); }},
        {"emptied", [&] { pInner->DeleteAll(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CVarList::Stamp before = pInner->GetStamp();
        // The results of the reads are dropped on purpose: x is deleted partway through the table,
        // after which the lookups find nothing, and that must not renew the stamp either.
        int value = 0;
        (void)top.GetItemValueA("A.B.x", VarID_int, &value);
        (void)pInner->FindItemA("x");
        EXPECT_TRUE(pInner->GetStamp() == before) << "a read changed the stamp";
        c.change();
        EXPECT_FALSE(pInner->GetStamp() == before);
    }

    // A list made where a deleted one was is another list.
    const CVarList::Stamp old = pInner->GetStamp();
    ASSERT_TRUE(top.DeleteItemA("A.B"));
    void* pData = nullptr;
    ASSERT_TRUE(top.CreateDataEx(VarID_varlist, "A.B", &pData));
    // The new list may land at the old address, so only the List part of the stamp can tell the
    // two apart.
    EXPECT_FALSE(static_cast<CVarList*>(pData)->GetStamp().List == old.List);
}
