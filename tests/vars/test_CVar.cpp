/*
 * Covers the variable that carries a name, a type ID and a block of data which it either owns or
 * borrows. The tests go from creation and typed access to changing the type in place, copying,
 * comparing and renaming. Lists are variables too, so many checks build small trees and follow
 * dotted paths down to an item or back up to its full name. An ErrorRecorder in each test pins
 * down which failures are reported and in what order.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/ErrorRecorder.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/VarFactory.h"

using m4tr::test::ErrorRecorder;

TEST(CVar, CreatesOwnedZeroedDataUnderItsName)
{
    ErrorRecorder errors;
    CVar v;
    ASSERT_TRUE(v.Create(VarID_int, "Width"));
    EXPECT_EQ(v.GetName(), "Width");
    EXPECT_TRUE(v.IsType(VarID_int));
    EXPECT_TRUE(v.OwnsData());
    // Starts at -1, so a read that succeeds without writing anything would be noticed.
    int value = -1;
    ASSERT_TRUE(v.GetValue(&value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(errors.Count(), 0u);
}

TEST(CVar, TypedConstructorSetsTheInitialValue)
{
    ErrorRecorder errors;
    const double d = 2.5;
    CVar v(VarID_double, &d);
    double out = 0;
    ASSERT_TRUE(v.GetValue(&out));
    EXPECT_EQ(out, 2.5);

    // A constructor cannot return a failure. An unknown ID shows up as a reported error and as a
    // variable that still has no type.
    CVar bad(999);
    EXPECT_TRUE(errors.Saw("CVar::CVar error:\r\n - call to Create failed"));
    EXPECT_EQ(bad.GetTypeID(), VarID_none);
}

TEST(CVar, CreateReportsEveryDotButKeepsTheName)
{
    ErrorRecorder errors;
    CVar a;
    // A dot separates the levels of a path, as in "Width.Inner", so one inside a name is reported.
    // Creation succeeds all the same and the name is kept unchanged.
    ASSERT_TRUE(a.Create(VarID_int, "a.b"));
    EXPECT_EQ(a.GetName(), "a.b");
    EXPECT_EQ(errors.Texts(),
              std::vector<std::string>{
                  "CVar::Create error\r\n - Variable name 'a.b' contains illegal character '.'"});

    errors.Clear();
    CVar b;
    // There is one report for each dot, so two dots in a row give two.
    ASSERT_TRUE(b.Create(VarID_int, "a..b"));
    EXPECT_EQ(errors.Count(), 2u);
}

TEST(CVar, CreateRefusesIdZeroUnknownIdsAndASecondCreation)
{
    ErrorRecorder errors;
    CVar v;
    EXPECT_FALSE(v.Create(VarID_none, "x"));
    EXPECT_EQ(errors.Texts(), std::vector<std::string>{"CVar::Create error:\r\n VTID is invalid"});

    errors.Clear();
    // Two layers report the unknown ID, the factory first and then Create. Neither name nor type
    // may stick, because the same variable is created properly further down.
    EXPECT_FALSE(v.Create(999, "x"));
    EXPECT_EQ(errors.Texts(), (std::vector<std::string>{"VARFAC_CreateData error:\r\n - invalid VarID: 999",
                                                        "CVar::Create error:\r\n - invalid VarID: 999"}));
    EXPECT_EQ(v.GetName(), "");
    EXPECT_EQ(v.GetTypeID(), VarID_none);

    ASSERT_TRUE(v.Create(VarID_int, "Width"));
    const int seven = 7;
    ASSERT_TRUE(v.SetValue(&seven));
    errors.Clear();
    // A variable can be created once. The refused call must leave value, type and name as they
    // were, which the reads below confirm with 7 and "Width".
    EXPECT_FALSE(v.Create(VarID_string, "Other"));
    EXPECT_EQ(errors.Texts(),
              std::vector<std::string>{"CVar::Create error\r\nvariable already created (as string : Width)"});
    int out = 0;
    ASSERT_TRUE(v.GetValue2(VarID_int, &out));
    EXPECT_EQ(out, 7);
    EXPECT_EQ(v.GetName(), "Width");
}

TEST(CVar, AttachedDataIsTheCallersAndSurvivesTheVariable)
{
    ErrorRecorder errors;
    int n = 5;
    {
        // The inner block ends the life of the variable while n still exists, so the check after
        // it can see what the destructor did to n.
        CVar v;
        ASSERT_TRUE(v.Create(VarID_int, "n", &n));
        EXPECT_FALSE(v.OwnsData());
        int out = 0;
        ASSERT_TRUE(v.GetValue(&out));
        EXPECT_EQ(out, 5);
        // The variable works directly on the caller's memory, so setting 9 through it changes n.
        const int nine = 9;
        ASSERT_TRUE(v.SetValue(&nine));
        EXPECT_EQ(n, 9);
    }
    EXPECT_EQ(n, 9); // the variable's destruction left it alone (ASan would see a bad free)

    // AttachData with the owns flag hands the block over.
    CVar w;
    ASSERT_TRUE(w.Create(VarID_int, "w"));
    void* block = nullptr;
    // The block comes from the factory, so it can be released by type ID, whether by the variable
    // that owns it or by the test.
    ASSERT_TRUE(VARFAC_CreateData(VarID_int, &block));
    EXPECT_TRUE(w.AttachData(block, true, true));
    EXPECT_EQ(w.GetDataPtr(), block);
    // Detaching drops the pointer without releasing the block. From here on the test owns it again
    // and has to delete it under the same type ID.
    w.DetachData();
    EXPECT_EQ(w.GetDataPtr(), nullptr);
    VARFAC_DeleteData(VarID_int, block);
}

TEST(CVar, ValueAccessChecksTypeAndLeavesCallerMemoryOnMismatch)
{
    ErrorRecorder errors;
    CVar v(VarID_int);
    // The value 3.5 is a marker: a read that copied the integer's bytes before checking the type
    // would overwrite it.
    float f = 3.5f;
    EXPECT_FALSE(v.GetValue2(VarID_float, &f));
    EXPECT_EQ(f, 3.5f);
    EXPECT_FALSE(v.SetValue2(VarID_float, &f));
    EXPECT_EQ(errors.Texts(), (std::vector<std::string>{"CVar::GetValue2 error:\r\n - incorrect data type",
                                                        "CVar::SetValue2 error:\r\n - incorrect data type"}));
    errors.Clear();
    EXPECT_FALSE(v.GetValue(nullptr));
    EXPECT_TRUE(errors.Saw("CVar::GetValue error:\r\n - NULL data handle"));

    void* p = nullptr;
    EXPECT_TRUE(v.GetData2(VarID_int, &p));
    EXPECT_FALSE(v.GetData2(VarID_float, &p));
    CVar voidVar(VarID_void);
    EXPECT_FALSE(voidVar.GetData(&p)); // void has no data
}

TEST(CVar, ReInitChangesTypeInPlace)
{
    ErrorRecorder errors;
    CVarList list;
    ASSERT_TRUE(list.Create(VarID_float, "A"));
    // The variable sits between two others, so a change of type that removed and appended it would
    // move it from index 1.
    CVar* width = nullptr;
    ASSERT_TRUE(list.Create(VarID_int, "Width", &width));
    ASSERT_TRUE(list.Create(VarID_int, "C"));

    ASSERT_TRUE(width->ReInit(VarID_string));
    EXPECT_EQ(list.GetItemIndex(width), 1);
    EXPECT_EQ(width->GetName(), "Width");
    std::string s = "x";
    // The string starts as "x", so an empty result proves that the new data was read and holds
    // nothing from the former integer.
    ASSERT_TRUE(width->GetValue2(VarID_string, &s));
    EXPECT_EQ(s, "");

    // A new list gets the variable as its owner, so paths run through it.
    ASSERT_TRUE(width->ReInit(VarID_varlist));
    ASSERT_TRUE(width->GetList()->Create(VarID_int, "Inner"));
    CVar* inner = nullptr;
    ASSERT_TRUE(list.GetItemA("Width.Inner", &inner));
    std::string full;
    // The outer list belongs to no variable, so the path begins at Width.
    inner->GetFullName(full);
    EXPECT_EQ(full, "Width.Inner");

    // ReInit gives up the old data before the new data exists, so a failure is not rolled back:
    // the list is gone and the variable has no type. Pointers to its former items, such as inner,
    // must not be used after this.
    EXPECT_FALSE(width->ReInit(999));
    EXPECT_TRUE(errors.Saw("CVar::ReInit error:\r\n - call to VARFAC_CreateData failed for VarID=999"));
    EXPECT_EQ(width->GetTypeID(), VarID_none);
    EXPECT_EQ(width->GetDataPtr(), nullptr);
}

TEST(CVar, CopyToMakesAnIndependentDeepCopy)
{
    ErrorRecorder errors;
    CVar src;
    ASSERT_TRUE(src.Create(VarID_varlist, "Src"));
    CVarList* list = src.GetList();
    const int one = 1, two = 2;
    ASSERT_TRUE(list->SetItemValueA("A", VarID_int, &one));
    ASSERT_TRUE(list->SetItemValueA("B", VarID_int, &two));
    // Setting a dotted name creates the missing list Sub on the way, which gives the copy a second
    // level to reproduce.
    ASSERT_TRUE(list->SetItemValueA("Sub.C", VarID_int, &two));

    // Given the address of a null pointer, CopyTo makes the destination itself; the caller owns it
    // and deletes it at the end.
    CVar* copy = nullptr;
    ASSERT_TRUE(src.CopyTo(&copy));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsSameAs(src));

    // The change goes into the nested list, because a copy that shared Sub would still pass a
    // check on the top level.
    const int changed = 42;
    ASSERT_TRUE(copy->GetList()->SetItemValueA("Sub.C", VarID_int, &changed));
    int out = 0;
    ASSERT_TRUE(list->GetItemValueA("Sub.C", VarID_int, &out));
    EXPECT_EQ(out, 2);
    EXPECT_FALSE(copy->IsSameAs(src));

    // The copy's items belong to the copy.
    CVar* c = nullptr;
    ASSERT_TRUE(copy->GetList()->GetItemA("Sub.C", &c));
    std::string full;
    c->GetFullName(full);
    EXPECT_EQ(full, "Src.Sub.C");
    delete copy;
    EXPECT_EQ(errors.Count(), 0u);
}

TEST(CVar, CopyToOntoItselfOrOntoAHolderIsSafe)
{
    ErrorRecorder errors;
    CVar outer;
    ASSERT_TRUE(outer.Create(VarID_varlist, "Outer"));
    CVar* inner = nullptr;
    // Creates the list L on the way and returns the item below it, so inner lies two levels under
    // outer.
    ASSERT_TRUE(outer.GetList()->CreateEx(VarID_int, "L.Inner", &inner));
    const int five = 5;
    ASSERT_TRUE(inner->SetValue(&five));

    // Copying onto itself succeeds and must not clear the data first, or the 5 would be lost.
    EXPECT_TRUE(inner->CopyTo(inner));
    int out = 0;
    ASSERT_TRUE(inner->GetValue(&out));
    EXPECT_EQ(out, 5);

    // Emptying the destination would delete the source: refused.
    EXPECT_FALSE(inner->CopyTo(&outer));
    EXPECT_TRUE(errors.Saw("CVar::CopyTo error:\r\n - destination holds this variable"));
    EXPECT_TRUE(outer.GetList()->ItemExistsA("L.Inner"));
}

TEST(CVar, FullNameFollowsTheOwningVariables)
{
    ErrorRecorder errors;
    CVarList root; // a list without owning variable, like the settings tree
    const bool on = true;
    ASSERT_TRUE(root.SetItemValueA("Local.File.AutoSave", VarID_bool, &on));
    CVar* item = nullptr;
    ASSERT_TRUE(root.GetItemA("Local.File.AutoSave", &item));
    std::string full;
    EXPECT_TRUE(item->GetFullName(full));
    EXPECT_EQ(full, "Local.File.AutoSave");
    // AutoSave is the only item of its direct list File, hence index 0; the index does not count
    // across levels.
    EXPECT_EQ(item->GetIndexInParent(), 0);

    // This constructor takes no name. The empty name still forms a level of the path, so the
    // result starts with a dot.
    CVar unnamed(VarID_varlist);
    ASSERT_TRUE(unnamed.GetList()->Create(VarID_int, "x", &item));
    item->GetFullName(full);
    EXPECT_EQ(full, ".x");

    // A variable outside any list has no place or parent: the index is -1 and GetParent returns
    // false.
    CVar loose(VarID_int);
    EXPECT_EQ(loose.GetIndexInParent(), -1);
    CVar* parent = nullptr;
    EXPECT_FALSE(loose.GetParent(&parent));
}

TEST(CVar, IsSameAsComparesTypeNameCaseAndValue)
{
    ErrorRecorder errors;
    const std::string text = "same";
    CVar x, upper;
    ASSERT_TRUE(x.Create(VarID_string, "x"));
    ASSERT_TRUE(upper.Create(VarID_string, "X"));
    ASSERT_TRUE(x.SetValue(&text));
    ASSERT_TRUE(upper.SetValue(&text));
    // Type and value agree, so the case of the name alone decides; after the rename the two are
    // equal.
    EXPECT_FALSE(x.IsSameAs(upper));
    ASSERT_TRUE(upper.Rename("x"));
    EXPECT_TRUE(x.IsSameAs(upper));

    // Void variables have no data to compare, so the same type and name are enough.
    CVar v1, v2;
    ASSERT_TRUE(v1.Create(VarID_void, "v"));
    ASSERT_TRUE(v2.Create(VarID_void, "v"));
    EXPECT_TRUE(v1.IsSameAs(v2));

    // Two empty variants are alike; a filled one is not.
    CVar a(VarID_variant), b(VarID_variant);
    EXPECT_TRUE(a.IsSameAs(b));
    // The data of a variant is itself a variable, empty at first. It is filled in place through
    // the data pointer.
    ASSERT_TRUE(static_cast<CVar*>(b.GetDataPtr())->Create(VarID_int, "i"));
    EXPECT_FALSE(a.IsSameAs(b));
    EXPECT_EQ(errors.Count(), 0u);
}

TEST(CVar, VariantCopiesAndClearsItsInnerVariable)
{
    ErrorRecorder errors;
    CVar src(VarID_variant), dst(VarID_variant);
    CVar* inner = static_cast<CVar*>(src.GetDataPtr());
    ASSERT_TRUE(inner->Create(VarID_string, "s"));
    const std::string text = "hello";
    ASSERT_TRUE(inner->SetValue(&text));

    ASSERT_TRUE(src.CopyTo(&dst));
    CVar* copied = static_cast<CVar*>(dst.GetDataPtr());
    // The inner variable must be equal to the source's but a separate object, otherwise both
    // variants would change or delete the same one.
    EXPECT_NE(copied, inner);
    EXPECT_TRUE(copied->IsSameAs(*inner));

    CVar empty(VarID_variant);
    // Assigning an empty variant clears the inner variable. The variant still holds a CVar, now
    // without a type, so its data pointer can be used without a null check.
    ASSERT_TRUE(dst.SetValue(empty.GetDataPtr()));
    EXPECT_EQ(static_cast<CVar*>(dst.GetDataPtr())->GetTypeID(), VarID_none);
    EXPECT_EQ(errors.Count(), 0u);
}

// A list's file holds each name once, so Rename refuses a name another item
// of the same list has; the list then still writes and reads back whole.
TEST(CVar, RenameRefusesANameAnotherItemOfItsListHas)
{
    ErrorRecorder errors;
    CVar root(VarID_varlist);
    ASSERT_TRUE(root.Rename("R"));
    CVarList& list = *root.GetList();
    // These pointers stay in use through the whole table; renaming changes an item in place and
    // does not replace it.
    CVar *pA = nullptr, *pB = nullptr, *pSub = nullptr, *pInner = nullptr;
    ASSERT_TRUE(list.Create(VarID_int, "A", &pA));
    ASSERT_TRUE(list.Create(VarID_int, "B", &pB));
    ASSERT_TRUE(list.Create(VarID_varlist, "Sub", &pSub));
    ASSERT_TRUE(pSub->GetList()->Create(VarID_int, "A", &pInner));
    struct Case
    {
        CVar* var;
        const char* name;
        bool renamed;
        const char* after;
    };
    const Case cases[] = {
        {pB, "A", false, "B"},      // a sibling's name
        {pB, "Sub", false, "B"},    // a list's name too
        {pB, "B", true, "B"},       // its own name
        {pB, "a", true, "a"},       // names differ by case
        {pB, nullptr, true, ""},    // unnamed items never clash
        {pInner, "B", true, "B"},   // a name of another list
        {pA, "C", true, "C"},       // once given up ...
        {pB, "A", true, "A"},       // ... a name is free again
    };
    // The cases run in sequence on the same items, so each starts from the names the earlier ones
    // left. The item B becomes "a", then unnamed, and can become "A" only because the first item
    // was renamed to "C" just before. Reordering the rows would change the results.
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.var->Rename(c.name), c.renamed) << (c.name ? c.name : "null");
        // Checked after refusals as well: a failed rename keeps the old name.
        EXPECT_EQ(c.var->GetName(), c.after);
    }
    // Just the two refusals report anything; accepted names, the null one included, stay silent.
    EXPECT_EQ(errors.Texts(), (std::vector<std::string>{"CVar::Rename error:\r\n - Name 'A' is already in use",
                                                        "CVar::Rename error:\r\n - Name 'Sub' is already in use"}));

    std::string text;
    ASSERT_TRUE(M4TRxml_WriteString(&root, text));
    CVarList back;
    ASSERT_TRUE(M4TRxml_ReadString(text, &back));
    CVar* pBack = nullptr;
    // The written variable comes back as item 0 of the list it is read into. Comparing it with the
    // root covers the items C, A and Sub, and the item B inside Sub.
    ASSERT_TRUE(back.GetItemI(0, &pBack));
    EXPECT_TRUE(pBack->IsSameAs(root));
}
