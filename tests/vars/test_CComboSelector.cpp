/*
 * Exercises an option list with one current option and, in multi-select mode, a selected flag for
 * each option. The tests follow the selection through its sources: option text, index,
 * initialisation, copying and a dialog supplied by an installed shell. Two helpers turn the state
 * into short strings, so one comparison covers all options. The current index and the flags are
 * checked side by side because changing one can move the other.
 */
#include <gtest/gtest.h>

#include "DataTypesOnce.h"
#include "support/ErrorRecorder.h"
#include "vars/CComboSelector.h"
#include "vars/VarFactory.h"
#include "vars/VarsShell.h"

using m4tr::test::ErrorRecorder;

namespace
{
// Returns the joined texts by value, so that the out-parameter of GetOptionsA does not get in the
// way of a comparison.
std::string Options(const CComboSelector& cs)
{
    std::string s;
    cs.GetOptionsA(s);
    return s;
}

// Which of the options are selected, as "0 1 ..".
std::string Selected(const CComboSelector& cs)
{
    // One digit per option in index order with no separator: of a, b, c with b and c selected, the
    // result is "011".
    std::string s;
    for (int i = 0; i < cs.nOptions(); ++i)
        s += cs.GetSelI(i) ? '1' : '0';
    return s;
}
} // namespace

TEST(CComboSelector, OptionTextsSplitAtBarsAndDropEmptyPieces)
{
    ErrorRecorder errors;
    CComboSelector cs;
    // The index is 0 even before options are set, so the first option becomes current as soon as
    // there is one.
    EXPECT_EQ(cs.GetCurSelI(), 0);
    EXPECT_EQ(cs.GetTitle(), "Select option");
    // The bars cut this into four pieces, two of them empty; a and b remain and get the indices 0
    // and 1.
    EXPECT_TRUE(cs.SetOptionsA("a||b|"));
    EXPECT_EQ(cs.nOptions(), 2);
    EXPECT_EQ(Options(cs), "a|b");
    EXPECT_EQ(cs.FindOptionA("b"), 1);
    // The search is case-sensitive, and a miss is -1 without an error report.
    EXPECT_EQ(cs.FindOptionA("B"), -1);
    EXPECT_EQ(cs.FindOptionA(""), -1);
    EXPECT_EQ(cs.AddOptionA("c"), 2);
    std::string cur;
    EXPECT_TRUE(cs.GetCurSelA(cur));
    EXPECT_EQ(cur, "a");
    EXPECT_TRUE(cs.SetCurSelA("c"));
    EXPECT_EQ(cs.GetCurSelI(), 2);
    // This clears the selection and counts as success. From then on the index is -1, there is no
    // current text to fetch, and the refused index 3 does not alter that.
    EXPECT_TRUE(cs.SetCurSelA(""));
    EXPECT_FALSE(cs.GetCurSelA(cur));
    EXPECT_FALSE(cs.SetCurSelI(3));
    EXPECT_EQ(cs.GetCurSelI(), -1);
    EXPECT_EQ(errors.Count(), 0u);
}

TEST(CComboSelector, InitWithAnUnknownSelectionKeepsTheOptionsAndTheCurrentOption)
{
    ErrorRecorder errors;
    CComboSelector cs;
    // Options and title are already in place when the selection text is looked up, so a failed
    // InitCS still leaves them changed. The failure is reported twice, first by the lookup and
    // then by InitCS.
    EXPECT_FALSE(cs.InitCS("x|y", "z", "Pick", 0));
    EXPECT_EQ(Options(cs), "x|y");
    EXPECT_EQ(cs.GetCurSelI(), 0);
    EXPECT_EQ(cs.GetTitle(), "Pick");
    EXPECT_EQ(errors.Texts(),
              (std::vector<std::string>{"CComboSelector::SetCurSelA error:\r\n - selection string 'z' was not found in "
                                        "options 'x|y'",
                                        "CComboSelector::InitCS error:\r\n - cannot set cur sel"}));
}

TEST(CComboSelector, MultiSelectKeepsAFlagPerOption)
{
    ErrorRecorder errors;
    CComboSelector cs;
    ASSERT_TRUE(cs.InitCS("a|b|c", "", nullptr, CComboSelector::CS_MULTISELECT));
    // A null title gives an empty one, not the "Select option" of a new selector.
    EXPECT_EQ(cs.GetTitle(), "");
    EXPECT_TRUE(cs.SetCurSelI(1));
    EXPECT_EQ(Selected(cs), "010");
    // In this mode a selection adds to the others: 010 becomes 011 and index 2 becomes current.
    // Deselecting the current option hands the role back to index 1, which is still selected.
    EXPECT_TRUE(cs.SetSelI(2, true));
    EXPECT_EQ(Selected(cs), "011");
    EXPECT_EQ(cs.GetCurSelI(), 2);
    EXPECT_TRUE(cs.SetSelI(2, false));
    EXPECT_EQ(Selected(cs), "010");
    EXPECT_EQ(cs.GetCurSelI(), 1);
    // Option a comes and goes while b stays selected, so the current index ends at 1. Once b is
    // dropped as well, nothing is left to be current and the index is -1.
    EXPECT_TRUE(cs.SetSelA("a", true));
    EXPECT_TRUE(cs.SetSelI(0, false));
    EXPECT_EQ(cs.GetCurSelI(), 1);
    EXPECT_TRUE(cs.SetSelI(1, false));
    EXPECT_EQ(cs.GetCurSelI(), -1);
    EXPECT_EQ(Selected(cs), "000");
    EXPECT_FALSE(cs.SetSelI(3, true));
    // The list of flags has to grow with the options: index 3 was out of range one step earlier
    // and can be selected once "d" exists.
    EXPECT_EQ(cs.AddOptionA("d"), 3);
    EXPECT_TRUE(cs.SetSelI(3, true));
    EXPECT_EQ(Selected(cs), "0001");
    EXPECT_EQ(errors.Count(), 0u);
}

TEST(CComboSelector, SingleSelectDeselectsOnlyTheCurrentOption)
{
    CComboSelector cs;
    ASSERT_TRUE(cs.InitCS("a|b", "b", nullptr, 0));
    // Option a is not the current one, so there is nothing to deselect; the call fails and b stays
    // current.
    EXPECT_FALSE(cs.SetSelI(0, false));
    EXPECT_EQ(cs.GetCurSelI(), 1);
    // With a single selection, choosing a replaces b, hence "10" and not "11".
    EXPECT_TRUE(cs.SetSelI(0, true));
    EXPECT_EQ(Selected(cs), "10");
    EXPECT_TRUE(cs.SetSelI(0, false));
    EXPECT_EQ(cs.GetCurSelI(), -1);
}

TEST(CComboSelector, CopyKeepsMultiSelectAndSelections)
{
    ErrorRecorder errors;
    CComboSelector cs, copy;
    ASSERT_TRUE(cs.InitCS("a|b|c", "a", "Layers", CComboSelector::CS_MULTISELECT | CComboSelector::CS_ALLOWEMPTY));
    ASSERT_TRUE(cs.SetSelI(2, true));
    // The destination starts with its own option and selection, so leftovers from before the copy
    // would show up in the checks.
    ASSERT_TRUE(copy.InitCS("old", "old", nullptr, 0));
    ASSERT_TRUE(cs.CopyTo(&copy));
    EXPECT_EQ(Options(copy), "a|b|c");
    EXPECT_EQ(copy.GetTitle(), "Layers");
    EXPECT_EQ(copy.GetFlags(), cs.GetFlags());
    // Index 2 was selected last and is therefore current; the flag of option 0 has to be copied
    // separately to give "101".
    EXPECT_EQ(copy.GetCurSelI(), 2);
    EXPECT_EQ(Selected(copy), "101");
    // A null destination is refused without a report, as the error count of zero shows.
    EXPECT_FALSE(cs.CopyTo(nullptr));
    EXPECT_EQ(errors.Count(), 0u);
}

TEST(CComboSelector, SelectorVariablesCompareAndFormatByTheCurrentText)
{
    m4tr::test::EnsureDataTypes();
    ErrorRecorder errors;
    CVar a(VarID_combosel), b(VarID_combosel);
    void* pa = nullptr;
    void* pb = nullptr;
    ASSERT_TRUE(a.GetData(&pa));
    ASSERT_TRUE(b.GetData(&pb));
    ASSERT_TRUE(static_cast<CComboSelector*>(pa)->InitCS("en-au|de", "de", nullptr, 0));
    ASSERT_TRUE(static_cast<CComboSelector*>(pb)->InitCS("en-au|de", "en-au", nullptr, 0));
    // Both selectors hold the same options; the differing current text alone makes the variables
    // unequal.
    EXPECT_FALSE(a.IsSameAs(b));
    std::string text;
    EXPECT_TRUE(VARFAC_FormatDataStr(&a, text, false));
    EXPECT_EQ(text, "de");
    // The last argument asks for quotes around the text.
    EXPECT_TRUE(VARFAC_FormatDataStr(&a, text, true));
    EXPECT_EQ(text, "\"de\"");
    ASSERT_TRUE(a.CopyTo(&b));
    EXPECT_TRUE(a.IsSameAs(b));
    EXPECT_EQ(errors.Count(), 0u);
}

TEST(CComboSelector, DialogChoiceReplacesTheSelection)
{
    CComboSelector cs;
    ASSERT_TRUE(cs.InitCS("a|b|c", "a", nullptr, CComboSelector::CS_MULTISELECT));
    EXPECT_FALSE(cs.DoDialog()); // no dialog installed
    // Plays the part of the user in the dialog: with Accept set it chooses the second and third
    // option, otherwise it cancels by returning false.
    struct Shell : IVarsShell
    {
        bool ChooseOptions(const CComboSelector& s, std::vector<bool>& chosen) override
        {
            if (!Accept)
                return false;
            // One entry per option, all cleared, must exist before the entries 1 and 2 are set;
            // the selector therefore needs at least three options.
            chosen.assign(static_cast<size_t>(s.nOptions()), false);
            chosen[1] = chosen[2] = true;
            return true;
        }
        bool Accept = true;
    } shell;
    InstallVarsShell(&shell);
    EXPECT_TRUE(cs.DoDialog());
    // The choice replaces the old selection instead of adding to it: a was selected before and is
    // not any more.
    EXPECT_EQ(Selected(cs), "011");
    EXPECT_EQ(cs.GetCurSelI(), 2);
    shell.Accept = false;
    // A cancelled dialog returns false and leaves the flags from the accepted round.
    EXPECT_FALSE(cs.DoDialog());
    EXPECT_EQ(Selected(cs), "011");
    // The shell is a local object, so it has to be uninstalled before it goes out of scope; a
    // later DoDialog would otherwise call a destroyed object.
    InstallVarsShell(nullptr);
}
