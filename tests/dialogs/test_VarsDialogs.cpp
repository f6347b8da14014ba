/*
 * Tests the modal variable dialogs by scripting them: a test queues steps on a ModalDriver, and
 * DoModal or the editing call under test then blocks while those steps click and type in the open
 * window. When a step opens a nested dialog, the next queued step receives that inner dialog, and
 * the one after it gets the outer dialog back. Assertions inside a step look at the live window,
 * while those after the call look at what was committed to the variables. Message boxes are
 * recorded in Boxes(), and a box that needs a confirming answer has it queued beforehand. The
 * fixtures rebuild their lists and format records for each test, so edits do not carry over
 * between tests.
 */
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "app/AppShell.h"
#include "app/CM4TRApp.h"
#include "app/CMaterial.h"
#include "app/dialogs/CTextEdit_dlg.h"
#include "base/ValueTypes.h"
#include "platform/gui/DialogBuilder.h"
#include "support/TestAppShell.h"
#include "vars/CComboSelector.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/SettingsTree.h"
#include "vars/dialogs/CFileFormatOptions_dlg.h"
#include "vars/dialogs/CSelectVarDlg.h"
#include "vars/dialogs/CVarListTree_dlg.h"
#include "vars/dialogs/VarUI.h"
#include "vars/dialogs/VarsDialogs.h"

using namespace m4tr::test;
using namespace platform::gui;

namespace
{
// Answers a text prompt with the text and OK (or Cancel).
ModalDriver::Step Answer(const std::string& text, bool ok = true)
{
    // Text and button are captured by value because the step usually runs later, inside a modal
    // loop, when the arguments of this call are gone.
    return [text, ok](wxDialog& d)
    {
        TypeText(&d, CTextEdit_dlg::IDC_TEXT, text);
        Click(&d, ok ? platform::IDOK : platform::IDCANCEL);
    };
}

// Selects the tree item and presses Delete.
void PressDeleteOn(wxTreeCtrl* tree, const std::string& text)
{
    // The key acts on the selected item, so the selection has to come first. The deletion asks for
    // confirmation, so callers queue an OK answer in Boxes() before the step runs.
    SelectTreeItem(tree, FindTreeItem(tree, text));
    PressTreeKey(tree, WXK_DELETE);
}

// With the variable system's windows behind its shell, as the program has them.
class VarsShellDialogTest : public DialogTest
{
  protected:
    void SetUp() override
    {
        // The base fixture is set up before the shell is installed, and TearDown undoes the two in
        // the reverse order.
        DialogTest::SetUp();
        InstallVarsShell(&m_Shell);
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of this fixture, so it is cleared before the
        // fixture object is destroyed; otherwise it would dangle into the next test.
        InstallVarsShell(nullptr);
        DialogTest::TearDown();
    }
    CVarsDialogsShell m_Shell;
};

// Reads an integer by name, where a dotted name such as "Sub.Depth" reaches into a sublist. It
// uses EXPECT and not ASSERT because googletest's ASSERT macros return without a value and so
// cannot be used in a function returning int.
int IntAt(const CVarList& list, const char* name)
{
    // A failed lookup leaves -1, which matches none of the values the tests expect.
    int v = -1;
    EXPECT_TRUE(list.GetItemValueA(name, VarID_int, &v));
    return v;
}
} // namespace

// --- Variable selection dialog -------------------------------------------------------

TEST_F(DialogTest, SelectionDialogMultiSelectReclickClearsAndDisablesOK)
{
    CSelectVarDlg dlg;
    // In this mode OK follows the selection: it is enabled only while at least one line is
    // selected, and several lines may be selected at once.
    dlg.MultiSelect = true;
    dlg.AddItem("HF", false);
    dlg.AddItem("WM", false);
    dlg.AddItem("AM", false);
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_FALSE(IsEnabled(&d, platform::IDOK));
            SelectListLines(&d, CSelectVarDlg::IDC_LIST, {1});
            EXPECT_TRUE(IsEnabled(&d, platform::IDOK));
            // Clicking the sole selected line a second time clears it, which must also take OK
            // away again.
            SelectListLines(&d, CSelectVarDlg::IDC_LIST, {1}); // the only selected line again
            EXPECT_FALSE(dynamic_cast<wxListBox*>(GetDlgItem(&d, CSelectVarDlg::IDC_LIST))->IsSelected(1));
            EXPECT_FALSE(IsEnabled(&d, platform::IDOK));
            SelectListLines(&d, CSelectVarDlg::IDC_LIST, {0, 2});
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_EQ(dlg.GetSelCount(), 2);
    EXPECT_EQ(dlg.GetNextSelItem(0), 0);
    EXPECT_EQ(dlg.GetNextSelItem(1), 2);
    EXPECT_EQ(dlg.GetNextSelItem(3), -1);
}

TEST_F(DialogTest, SelectionDialogOKWithNothingSelected)
{
    // Without "allow no selection" the box says so and the dialog stays.
    CSelectVarDlg strict;
    strict.AddItem("a", false);
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            // The toolkit's list may select a line when it takes the focus;
            // the user clears it.
            SelectListLines(&d, CSelectVarDlg::IDC_LIST, {});
            EXPECT_FALSE(IsEnabled(&d, platform::IDOK));
            // OK is disabled by the selection rule; the command itself
            // refuses too (Enter presses the default button).
            EnableDlgItem(&d, platform::IDOK, true);
            Click(&d, platform::IDOK);
            // The refused OK must not have ended the modal loop; the Cancel below is what closes
            // the dialog and gives DoModal its result.
            EXPECT_TRUE(d.IsModal());
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(strict.DoModal(), platform::IDCANCEL);
    // ASSERT stops the test here if no box was recorded, since the next line indexes the first
    // one.
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "No items selected!");

    CSelectVarDlg lenient;
    lenient.AllowNoSelection = true;
    lenient.AddItem("a", false);
    // The same driver serves a second dialog: its first step was used up by the strict dialog, so
    // this one goes to the lenient dialog.
    driver.Then(
        [](wxDialog& d)
        {
            SelectListLines(&d, CSelectVarDlg::IDC_LIST, {});
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(lenient.DoModal(), platform::IDOK);
    EXPECT_EQ(lenient.GetSelCount(), 0);
    // Boxes accumulate over the whole test, so a count still at 1 means that the lenient dialog
    // raised none of its own.
    EXPECT_EQ(Boxes().Count(), 1u);
}

TEST_F(DialogTest, SelectionDialogShowsEntriesAndOpensAtTheMinimumSize)
{
    CVar height(VarID_int);
    // Values are passed by address, so the C++ type behind the pointer has to match the variable's
    // type ID: int for VarID_int, and elsewhere in these tests uint8_t for VarID_bool and
    // std::string for VarID_string.
    const int five = 5;
    ASSERT_TRUE(height.SetValue(&five));
    ASSERT_TRUE(height.Rename("Height"));
    // Left without a name and a value, so its line falls back to the type in brackets and the
    // initial value: "[float] = 0".
    CVar nameless(VarID_float);
    CSelectVarDlg dlg;
    dlg.ShowValues = true;
    // A width of 0 is below the minimum, so the dialog has to enlarge itself. The width it really
    // had is written back to this field, as the last check of the test shows.
    dlg.Width = 0;
    dlg.AddItem("first", false);
    dlg.AddVarItem(&height, true);
    dlg.AddVarItem(&nameless, false);
    // Declared outside the step because the dialog window is measured while it is open and the
    // checks run after DoModal has returned.
    wxSize size;
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            auto* box = dynamic_cast<wxListBox*>(GetDlgItem(&d, CSelectVarDlg::IDC_LIST));
            ASSERT_EQ(box->GetCount(), 3u);
            EXPECT_EQ(box->GetString(1), "Height = 5");
            EXPECT_EQ(box->GetString(2), "[float] = 0");
            EXPECT_TRUE(box->IsSelected(1));
            // The list fills the client area from just outside its top left
            // corner down to the buttons.
            EXPECT_EQ(box->GetPosition(), wxPoint(-1, -1));
            EXPECT_LT(box->GetRect().GetBottom(), GetDlgItem(&d, platform::IDOK)->GetPosition().y);
            size = d.GetSize();
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_EQ(dlg.GetNextSelItem(0), 1);
    EXPECT_EQ(size.y, 180); // the minimum height at 96 DPI
    EXPECT_EQ(dlg.Width, size.x);
}

TEST_F(VarsShellDialogTest, OptionSelectorChoosesThroughTheSelectionDialog)
{
    CComboSelector sel;
    ASSERT_TRUE(sel.InitCS("low|medium|high", "low", "Quality", 0));
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle(), "Quality");
            // A double click selects its line, then acts as OK in
            // single-select mode.
            SelectListLines(&d, CSelectVarDlg::IDC_LIST, {2});
            DoubleClickListLine(&d, CSelectVarDlg::IDC_LIST, 2);
        });
    EXPECT_TRUE(sel.DoDialog());
    std::string chosen;
    EXPECT_TRUE(sel.GetCurSelA(chosen));
    EXPECT_EQ(chosen, "high");
}

// --- Variable list tree dialog ---------------------------------------------------------

namespace
{
// Gives the tree tests a list with one item of each kind they need. Top-level indexes are 0 Width,
// 1 Title, 2 Wrap, 3 the nameless integer and 4 Sub; Depth lies inside Sub and does not count
// towards the five top-level items. Tests rely on these positions, so a new item inserted in the
// middle shifts their expectations.
class TreeDialog : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        const int five = 5, seven = 7;
        const std::string text = "hello";
        const uint8_t yes = 1;
        ASSERT_TRUE(List.AddValue(VarID_int, "Width", &seven));
        ASSERT_TRUE(List.AddValue(VarID_string, "Title", &text));
        ASSERT_TRUE(List.AddValue(VarID_bool, "Wrap", &yes));
        // The list hands back a pointer to the item it created, and the value is set through that
        // pointer because there is no name to look the item up by.
        CVar* pNameless = nullptr;
        ASSERT_TRUE(List.Create(VarID_int, nullptr, &pNameless));
        ASSERT_TRUE(pNameless->SetValue(&five));
        // The dotted name creates the sublist Sub on the way and puts Depth into it.
        ASSERT_TRUE(List.AddValue(VarID_int, "Sub.Depth", &seven));
    }
    CVarList List;
};
} // namespace

TEST_F(TreeDialog, ItemTextsAndANamelessItem)
{
    // The lambda is called on the spot to fetch item 3, the nameless one, for ItemText. With type
    // and value both shown and no name to print, the text begins directly with the type.
    EXPECT_EQ(CVarListTree_dlg::ItemText(*[&] {
                  CVar* p = nullptr;
                  EXPECT_TRUE(List.GetItemI(3, &p));
                  return p;
              }(), true, true),
              "(int) = 5");
    CVarListTree_dlg dlg;
    ASSERT_TRUE(dlg.AttachList(&List));
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            wxTreeCtrl* tree = TreeOf(&d, CVarListTree_dlg::IDC_TREE);
            EXPECT_TRUE(HasTreeItem(tree, "(int) = 5"));
            EXPECT_TRUE(HasTreeItem(tree, "Width (int) = 7"));
            EXPECT_TRUE(HasTreeItem(tree, "Title (string) = hello"));
            const wxTreeItemId sub = FindTreeItem(tree, "Sub (varlist)");
            ASSERT_TRUE(sub.IsOk());
            // Sublists have to be open from the start, without the user expanding them.
            EXPECT_TRUE(tree->IsExpanded(sub));
            EXPECT_TRUE(HasTreeItem(tree, "Depth (int) = 7"));
            // The tree fills the client area left of the buttons.
            EXPECT_EQ(tree->GetPosition(), wxPoint(-1, -1));
            EXPECT_LT(tree->GetRect().GetRight(), GetDlgItem(&d, platform::IDOK)->GetPosition().x);
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(driver.Done());
}

TEST_F(TreeDialog, OKCommitsEditsAndCancelDropsThem)
{
    // Cancel has to run before OK: the second pass again looks for "Wrap (bool) = true" and "Depth
    // (int) = 7", and finds them only if the first pass left the list untouched.
    for (const bool ok : {false, true})
    {
        CVarListTree_dlg dlg;
        ASSERT_TRUE(dlg.AttachList(&List));
        ModalDriver driver;
        driver
            .Then(
                [](wxDialog& d)
                {
                    wxTreeCtrl* tree = TreeOf(&d, CVarListTree_dlg::IDC_TREE);
                    // With values shown, activating a boolean changes it in place and opens no
                    // dialog, so no extra step is queued for it.
                    ActivateTreeItem(tree, FindTreeItem(tree, "Wrap (bool) = true")); // flips
                    EXPECT_TRUE(HasTreeItem(tree, "Wrap (bool) = false"));
                    ActivateTreeItem(tree, FindTreeItem(tree, "Depth (int) = 7")); // opens the editor
                })
            .Then(Answer("12"))
            .Then(
                [ok](wxDialog& d)
                {
                    // The tree already shows the new value in both passes, although the attached
                    // list changes only when OK is clicked.
                    EXPECT_TRUE(HasTreeItem(TreeOf(&d, CVarListTree_dlg::IDC_TREE), "Depth (int) = 12"));
                    Click(&d, ok ? platform::IDOK : platform::IDCANCEL);
                });
        dlg.DoModal();
        EXPECT_TRUE(driver.Done());
        // Starts at 9, which is neither boolean value, so a read that stored nothing could not
        // pass for a result.
        uint8_t wrap = 9;
        ASSERT_TRUE(List.GetItemValueA("Wrap", VarID_bool, &wrap));
        // After Cancel, Wrap is still 1 and Depth still 7; after OK they are 0 and 12.
        EXPECT_EQ(wrap, ok ? 0 : 1);
        EXPECT_EQ(IntAt(List, "Sub.Depth"), ok ? 12 : 7);
    }
}

TEST_F(TreeDialog, WithValuesHiddenABooleanOpensTheEditorInsteadOfFlipping)
{
    CVarListTree_dlg dlg;
    // Without values the label is just "Wrap (bool)", so a flip in place would not be visible in
    // the tree. Activation therefore goes through the text editor, which needs a step of its own.
    dlg.ShowValues = false;
    ASSERT_TRUE(dlg.AttachList(&List));
    ModalDriver driver;
    driver
        .Then(
            [](wxDialog& d)
            {
                wxTreeCtrl* tree = TreeOf(&d, CVarListTree_dlg::IDC_TREE);
                ActivateTreeItem(tree, FindTreeItem(tree, "Wrap (bool)"));
            })
        .Then(
            [](wxDialog& d)
            {
                EXPECT_EQ(d.GetTitle(), "Enter boolean value (0 or 1)");
                // The editor opens with the current value as a number: Wrap is true, so the text
                // is "1".
                EXPECT_EQ(TextOf(&d, CTextEdit_dlg::IDC_TEXT), "1");
                // Answer builds a step, and the trailing call runs it at once on this dialog
                // instead of queueing it for a later one.
                Answer("0")(d);
            })
        .Then([](wxDialog& d) { Click(&d, platform::IDOK); });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(driver.Done());
    uint8_t wrap = 9;
    ASSERT_TRUE(List.GetItemValueA("Wrap", VarID_bool, &wrap));
    EXPECT_EQ(wrap, 0);
}

TEST_F(TreeDialog, ReadOnlyBlocksTheCommit)
{
    CVarListTree_dlg dlg;
    dlg.ReadOnly = true;
    ASSERT_TRUE(dlg.AttachList(&List));
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            // The boolean is activated as for a normal edit and OK is clicked. The dialog still
            // returns IDOK, and what counts is that the list keeps its old value.
            wxTreeCtrl* tree = TreeOf(&d, CVarListTree_dlg::IDC_TREE);
            ActivateTreeItem(tree, FindTreeItem(tree, "Wrap (bool) = true"));
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    // Starts at 0, the value a flip would have stored, so the 1 below has to come from the list.
    uint8_t wrap = 0;
    ASSERT_TRUE(List.GetItemValueA("Wrap", VarID_bool, &wrap));
    EXPECT_EQ(wrap, 1);
}

TEST_F(TreeDialog, DeletedItemLeavesTheListOnOKAndTheListStillSaves)
{
    // Cancel first: nothing changes.
    {
        CVarListTree_dlg dlg;
        ASSERT_TRUE(dlg.AttachList(&List));
        // Answers the confirmation box that Delete raises. It is queued before DoModal because the
        // box appears while the step is running.
        Boxes().QueueAnswer(platform::IDOK);
        ModalDriver driver;
        driver.Then(
            [](wxDialog& d)
            {
                wxTreeCtrl* tree = TreeOf(&d, CVarListTree_dlg::IDC_TREE);
                PressDeleteOn(tree, "Title (string) = hello");
                Click(&d, platform::IDCANCEL);
            });
        dlg.DoModal();
        // The deletion was confirmed in the box, but Cancel on the dialog drops it with all other
        // pending edits, so all five items are still there.
        EXPECT_EQ(List.nItems(), 5);
        EXPECT_EQ(List.GetItemTypeA("Title"), VarID_string);
        ASSERT_EQ(Boxes().Count(), 1u);
        EXPECT_EQ(Boxes().Boxes()[0].Text, "Delete 'Title'?");
    }
    CVarListTree_dlg dlg;
    ASSERT_TRUE(dlg.AttachList(&List));
    // One answer for each of the two deletions that follow.
    Boxes().QueueAnswer(platform::IDOK);
    Boxes().QueueAnswer(platform::IDOK);
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            wxTreeCtrl* tree = TreeOf(&d, CVarListTree_dlg::IDC_TREE);
            PressDeleteOn(tree, "Title (string) = hello");
            // The row leaves the tree as soon as the box is confirmed; the list itself loses the
            // item only on OK.
            EXPECT_FALSE(HasTreeItem(tree, "Title (string) = hello"));
            PressDeleteOn(tree, "Depth (int) = 7");
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_EQ(Boxes().Boxes().back().Text, "Delete 'Depth'?");
    // Two items were deleted, but only Title was at the top level, so the count goes from 5 to 4.
    ASSERT_EQ(List.nItems(), 4);
    EXPECT_FALSE(List.ItemExistsA("Title"));
    EXPECT_EQ(IntAt(List, "Width"), 7);
    EXPECT_EQ(List.GetItemTypeA("Wrap"), VarID_bool);
    // Title was at index 1, so the items after it move up by one: Wrap from 2 to 1 and the
    // nameless integer from 3 to 2.
    EXPECT_EQ(List.GetItemTypeI(2), VarID_int); // the nameless item moved up
    CVar* pSub = nullptr;
    ASSERT_TRUE(List.GetItemA("Sub", &pSub));
    // Deleting its only item empties Sub but does not remove it.
    EXPECT_EQ(pSub->GetList()->nItems(), 0);
    // Deleted items must not stay behind as typeless slots at the top level.
    for (int i = 0; i < List.nItems(); ++i)
        EXPECT_NE(List.GetItemTypeI(i), VarID_none) << i;

    // The list saves whole, as every later save must.
    CVar root;
    // The writer takes a single variable, so the list is copied into a varlist variable that
    // serves as the root element.
    ASSERT_TRUE(root.Create(VarID_varlist, "Root"));
    ASSERT_TRUE(root.GetList()->CopyList(&List));
    std::string xml;
    EXPECT_TRUE(M4TRxml_WriteString(&root, xml));
    CVarList back;
    ASSERT_TRUE(M4TRxml_ReadString(xml, &back));
    // The root's own name comes back as a level of the list, hence "Root.Width" and not "Width".
    EXPECT_EQ(IntAt(back, "Root.Width"), 7);
}

// --- Value editor -----------------------------------------------------------------------

TEST_F(DialogTest, ValueEditorReadsBooleansAsNumbers)
{
    // Pairs the typed text with the byte expected in the variable. The text is read as a number
    // and any nonzero result is stored as 1, so "5" and "-2" both give 1, while "abc" holds no
    // number and gives 0.
    struct Case
    {
        const char* typed;
        uint8_t stored;
    };
    for (const Case& c : {Case{"5", 1}, Case{"abc", 0}, Case{"0", 0}, Case{"-2", 1}})
    {
        // A new variable for each case starts at 0, which is the text the step expects in the
        // editor.
        CVar var(VarID_bool);
        ModalDriver driver;
        driver.Then(
            [&](wxDialog& d)
            {
                EXPECT_EQ(d.GetTitle(), "Enter boolean value (0 or 1)");
                EXPECT_EQ(TextOf(&d, CTextEdit_dlg::IDC_TEXT), "0");
                Answer(c.typed)(d);
            });
        // Succeeds for "abc" as well: for booleans, text that is not a number counts as 0 and is
        // not an error.
        EXPECT_TRUE(VarUI_EditVar(&var, nullptr, nullptr)) << c.typed;
        // Starts at 7, which no case expects, so the value compared must have come from the
        // variable.
        uint8_t value = 7;
        ASSERT_TRUE(var.GetValue(&value));
        EXPECT_EQ(value, c.stored) << c.typed;
    }
}

TEST_F(DialogTest, ValueEditorConvertsNumbersAndKeepsTheOldValueOnFailure)
{
    CVar var(VarID_int);
    const int three = 3;
    ASSERT_TRUE(var.SetValue(&three));
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle(), "Width please");
            Answer("42")(d);
        });
    // A title passed by the caller replaces the default one; the other calls in this test pass
    // null and take the default.
    EXPECT_TRUE(VarUI_EditVar(&var, "Width please", nullptr));
    int value = 0;
    ASSERT_TRUE(var.GetValue(&value));
    EXPECT_EQ(value, 42);

    driver.Then(Answer("")); // the converter refuses an empty text
    EXPECT_FALSE(VarUI_EditVar(&var, nullptr, nullptr));
    ASSERT_TRUE(var.GetValue(&value));
    // Still 42 from the first edit: a failed conversion returns false and leaves the variable as
    // it was.
    EXPECT_EQ(value, 42);

    // Cancel also returns false, and the valid text "9" is discarded.
    driver.Then(Answer("9", false));
    EXPECT_FALSE(VarUI_EditVar(&var, nullptr, nullptr));
    ASSERT_TRUE(var.GetValue(&value));
    EXPECT_EQ(value, 42);
}

TEST_F(DialogTest, ValueEditorStringOptionsChooseTheEntryShape)
{
    CVar var(VarID_string);
    CVarList options;
    const uint8_t no = 0;
    // Setting this option to false gives a single-line entry field. Without an option list, as in
    // the second edit below, a string gets the multiline field and the larger 350 by 200 dialog.
    ASSERT_TRUE(options.AddValue(VarID_bool, "Multiline", &no));
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_FALSE(GetDlgItem(&d, CTextEdit_dlg::IDC_TEXT)->HasFlag(wxTE_MULTILINE));
            Answer("one line")(d);
        });
    EXPECT_TRUE(VarUI_EditVar(&var, nullptr, &options));
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_TRUE(GetDlgItem(&d, CTextEdit_dlg::IDC_TEXT)->HasFlag(wxTE_MULTILINE));
            EXPECT_EQ(d.GetSize(), wxSize(350, 200));
            Answer("two\nlines")(d);
        });
    EXPECT_TRUE(VarUI_EditVar(&var, nullptr, nullptr));
    std::string text;
    ASSERT_TRUE(var.GetValue(&text));
    // The line break typed into the multiline field must come through to the stored string
    // unchanged.
    EXPECT_EQ(text, "two\nlines");
}

TEST_F(VarsShellDialogTest, ValueEditorMapTypeFromTheOptionList)
{
    CVar var(VarID_mapid);
    const int32_t byteMap = 1;
    ASSERT_TRUE(var.SetValue(&byteMap));
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle(), "Select map type");
            auto* box = dynamic_cast<wxListBox*>(GetDlgItem(&d, CSelectVarDlg::IDC_LIST));
            ASSERT_EQ(box->GetCount(), 11u);
            EXPECT_TRUE(box->IsSelected(0)); // "BYTE", the current type
            // The line is looked up by its text, so the test does not depend on where the entry
            // stands in the list.
            SelectListLines(&d, CSelectVarDlg::IDC_LIST, {box->FindString("Heightfield")});
            Click(&d, platform::IDOK);
        });
    EXPECT_TRUE(VarUI_EditVar(&var, nullptr, nullptr));
    int32_t code = 0;
    ASSERT_TRUE(var.GetValue(&code));
    EXPECT_EQ(code, 20);
}

TEST_F(DialogTest, ValueEditorVectorCancelLeavesTheComponents)
{
    CVar var(VarID_vector3f);
    const vector3f v{1.0f, 2.0f, 3.0f};
    ASSERT_TRUE(var.SetValue(&v));
    ASSERT_TRUE(var.Rename("Sun"));
    // Cancel comes first because the second pass again looks for "y (float) = 2", which is there
    // only if the 5.5 of the first pass was dropped.
    for (const bool ok : {false, true})
    {
        ModalDriver driver;
        driver
            .Then(
                [](wxDialog& d)
                {
                    EXPECT_EQ(d.GetTitle(), "Edit 'Sun'");
                    wxTreeCtrl* tree = TreeOf(&d, CVarListTree_dlg::IDC_TREE);
                    // A vector is edited in the variable tree dialog with one float item per
                    // component. Activating y opens the text editor, which the next step answers.
                    ActivateTreeItem(tree, FindTreeItem(tree, "y (float) = 2"));
                })
            .Then(Answer("5.5"))
            .Then([ok](wxDialog& d) { Click(&d, ok ? platform::IDOK : platform::IDCANCEL); });
        // The return value tells the caller whether the edit was accepted: false for Cancel, true
        // for OK.
        EXPECT_EQ(VarUI_EditVar(&var, nullptr, nullptr), ok);
        vector3f got{};
        ASSERT_TRUE(var.GetValue(&got));
        EXPECT_FLOAT_EQ(got.y, ok ? 5.5f : 2.0f);
        // Writing y back must leave the other components alone, so x stays 1 in both passes.
        EXPECT_FLOAT_EQ(got.x, 1.0f);
    }
}

TEST_F(DialogTest, ValueEditorRefusesTypesWithoutAnEditor)
{
    CVar format(VarID_FileConfig);
    EXPECT_FALSE(VarUI_EditVar(&format, nullptr, nullptr));
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "The variable type 'FileConfig' cannot be edited manually.");
    // A null variable is also answered with false and must not be dereferenced for its type name.
    EXPECT_FALSE(VarUI_EditVar(nullptr, nullptr, nullptr));
}

TEST_F(DialogTest, ValueEditorHandsMaterialsToTheMaterialEditor)
{
    CVar material(VarID_material);
    // A material variable owns its CMaterial from construction; the last part of the test compares
    // against this pointer.
    ASSERT_NE(material.GetDataPtr(), nullptr);
    // Before the window layer installs the editor, the material says so.
    EXPECT_FALSE(VarUI_EditVar(&material, nullptr, nullptr));
    int reports = 0;
    // Each log text that contains the message adds 1, so the check below fails both when the error
    // is absent and when it is reported twice.
    for (const std::string& text : Env->LogView.Texts())
        reports += text.find("CMaterial::EditUI error:\r\n - material editor is not available") != std::string::npos;
    EXPECT_EQ(reports, 1);

    TestAppShell shell;
    InstallAppShell(&shell);
    EXPECT_TRUE(VarUI_EditVar(&material, nullptr, nullptr));
    // The shell is a local object, so it is uninstalled before it goes out of scope. Its record of
    // the materials stays readable for the check below.
    InstallAppShell(nullptr);
    // The editor must receive the variable's own material and not a copy, so the pointers
    // themselves are compared.
    EXPECT_EQ(shell.Materials, std::vector<CMaterial*>{static_cast<CMaterial*>(material.GetDataPtr())});
    EXPECT_EQ(Boxes().Count(), 0u); // materials are editable: no refusal box
}

// --- File format options ------------------------------------------------------------------

namespace
{
// Fills the settings with two separate format lists, Heightfield with three formats and Water map
// with one. HFF and WM start as the active records of their lists, TIF can only be loaded, and WM
// alone has an option, so the dialog's buttons have enabled and disabled cases to show.
class FormatsDialog : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        AddFormatRecord("Project maps.Heightfield.HFF", "Heightfield format", "hff", FILECFG_ALL, true);
        AddFormatRecord("Project maps.Heightfield.BT", "Binary terrain", "bt", FILECFG_ALL, false);
        AddFormatRecord("Project maps.Heightfield.TIF (GeoTIFF)", "GeoTIFF", "tif", FILECFG_LOAD, false);
        CFileConfig* pWater = AddFormatRecord("Project maps.Water map.WM", "Water", "wm", FILECFG_ALL, true);
        const int level = 3;
        ASSERT_TRUE(pWater->SetOptionValue("Level", VarID_int, &level));
    }
    // Looks up the record at a dotted path below the root. It returns null for a null root and
    // when the lookup fails, and the && keeps a null root from being dereferenced.
    static CFileConfig* RecordIn(CVar* pRoot, const char* path)
    {
        void* pData = nullptr;
        return pRoot && pRoot->GetList()->GetItemDataA(path, VarID_FileConfig, &pData)
                   ? static_cast<CFileConfig*>(pData)
                   : nullptr;
    }
};
} // namespace

TEST_F(FormatsDialog, UseFormatMarksOneOfItsListAndCancelChangesNothing)
{
    CFileFormatOptions_dlg dlg;
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            wxTreeCtrl* tree = TreeOf(&d, CFileFormatOptions_dlg::IDC_TREE);
            // A group node is not a format, so the info text says that none is selected and the
            // three buttons are off.
            SelectTreeItem(tree, FindTreeItem(tree, "Project maps"));
            EXPECT_EQ(TextOf(&d, CFileFormatOptions_dlg::IDC_INFO), "No file format is selected.");
            for (int id : {CFileFormatOptions_dlg::IDC_USEFORMAT, CFileFormatOptions_dlg::IDC_MAKEDEFAULT,
                           CFileFormatOptions_dlg::IDC_OPTIONS})
                EXPECT_FALSE(IsEnabled(&d, id));

            SelectTreeItem(tree, FindTreeItem(tree, "TIF (GeoTIFF)"));
            EXPECT_FALSE(IsEnabled(&d, CFileFormatOptions_dlg::IDC_USEFORMAT)); // import only
            EXPECT_FALSE(IsEnabled(&d, CFileFormatOptions_dlg::IDC_OPTIONS));   // no options

            SelectTreeItem(tree, FindTreeItem(tree, "BT"));
            EXPECT_NE(TextOf(&d, CFileFormatOptions_dlg::IDC_INFO).find("Binary terrain (BT)"), std::string::npos);
            Click(&d, CFileFormatOptions_dlg::IDC_USEFORMAT);
            // The info text reports the new choice at once, before the dialog is closed.
            EXPECT_NE(TextOf(&d, CFileFormatOptions_dlg::IDC_INFO).find(">> Used in this project"),
                      std::string::npos);
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    // Cancel leaves no copy behind, and the records in the settings tree keep their state: HFF
    // active, BT not.
    EXPECT_EQ(dlg.GetFormatsCopy(), nullptr);
    CVar* pFormats = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemA("Formats", &pFormats));
    EXPECT_TRUE(RecordIn(pFormats, "Project maps.Heightfield.HFF")->IsActive);
    EXPECT_FALSE(RecordIn(pFormats, "Project maps.Heightfield.BT")->IsActive);

    CFileFormatOptions_dlg again;
    driver.Then(UseFormatThen("BT", platform::IDOK));
    EXPECT_EQ(again.DoModal(), platform::IDOK);
    // After OK the result is in a copy of the formats tree, which the caller reads and then
    // releases with FreeFormatsCopy.
    CVar* pCopy = again.GetFormatsCopy();
    ASSERT_NE(pCopy, nullptr);
    // Only one format of a list is in use at a time, so choosing BT switches HFF off. WM belongs
    // to another list and stays active.
    EXPECT_FALSE(RecordIn(pCopy, "Project maps.Heightfield.HFF")->IsActive);
    EXPECT_TRUE(RecordIn(pCopy, "Project maps.Heightfield.BT")->IsActive);
    EXPECT_TRUE(RecordIn(pCopy, "Project maps.Water map.WM")->IsActive); // another list
    again.FreeFormatsCopy();
    EXPECT_EQ(again.GetFormatsCopy(), nullptr);
}

TEST_F(FormatsDialog, ImportOnlyFormatsAreRefusedAndOptionsOpenTheTreeDialog)
{
    CFileFormatOptions_dlg dlg;
    ModalDriver driver;
    driver
        .Then(
            [](wxDialog& d)
            {
                wxTreeCtrl* tree = TreeOf(&d, CFileFormatOptions_dlg::IDC_TREE);
                // The button is disabled for it; the command itself refuses too.
                SelectTreeItem(tree, FindTreeItem(tree, "TIF (GeoTIFF)"));
                // The button is enabled by force so that the click reaches the command handler,
                // which must refuse with a message box on its own.
                EnableDlgItem(&d, CFileFormatOptions_dlg::IDC_USEFORMAT, true);
                Click(&d, CFileFormatOptions_dlg::IDC_USEFORMAT);
                SelectTreeItem(tree, FindTreeItem(tree, "WM"));
                ASSERT_TRUE(IsEnabled(&d, CFileFormatOptions_dlg::IDC_OPTIONS));
                // Opens the options tree on top of this dialog. The steps below then go to that
                // tree, to the editor for Level, back to the tree for its OK, and finally to this
                // dialog for its OK.
                Click(&d, CFileFormatOptions_dlg::IDC_OPTIONS);
            })
        .Then(
            [](wxDialog& d)
            {
                EXPECT_EQ(d.GetTitle(), "Edit options for 'WM'");
                wxTreeCtrl* tree = TreeOf(&d, CVarListTree_dlg::IDC_TREE);
                ActivateTreeItem(tree, FindTreeItem(tree, "Level = 3")); // type names hidden
            })
        .Then(Answer("4"))
        .Then([](wxDialog& d) { Click(&d, platform::IDOK); })
        .Then([](wxDialog& d) { Click(&d, platform::IDOK); });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(driver.Done());
    ASSERT_GE(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "This format is not native to M4TR, and is available\r\nonly for import and/or "
                                       "export. It cannot, therefore,\r\nbe used in this way.");
    // The edited option is read from the copy made on OK: Level was 3 in the fixture and has to be
    // 4 here.
    CFileConfig* pWater = RecordIn(dlg.GetFormatsCopy(), "Project maps.Water map.WM");
    ASSERT_NE(pWater, nullptr);
    int level = 0;
    EXPECT_TRUE(pWater->GetOptionValue("Level", VarID_int, &level));
    EXPECT_EQ(level, 4);
    // The refused click must not have marked TIF as the format in use.
    EXPECT_FALSE(RecordIn(dlg.GetFormatsCopy(), "Project maps.Heightfield.TIF (GeoTIFF)")->IsActive);
}
