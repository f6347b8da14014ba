// Where plug-in and menu-script items land in the main menu, worked out on the
// menu model without windows: the Extensions tree, the merge into existing
// submenus of Operations and of File's Import and Export, and the leaves that
// are skipped.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/CExtMenuOption.h"
#include "app/ServiceTypes.h"
#include "support/LogEnv.h"
#include "ui/frame/MainMenu.h"
#include "ui/frame/MenuBitmaps.h"
#include "ui/frame/MenuModel.h"
#include "vars/CVarList.h"
#include "vars/VarFactory.h"

namespace
{
// A menu as one line: items split by "|", a separator "-", a command
// "text#id" (a "[]" when it can be checked), a submenu "text{...}".
std::string MmText(const CMenuNode& menu)
{
    std::string out;
    for (const CMenuNode& item : menu.Items)
    {
        // Each item writes at least "-", "{}" or "#" with a number, so text already written means
        // an earlier item exists and a bar is due.
        if (!out.empty())
            out += "|";
        if (item.Type == CMenuNode::Separator)
            out += "-";
        else if (item.Type == CMenuNode::Submenu)
            out += item.Text + "{" + MmText(item) + "}";
        else
            out += item.Text + "#" + std::to_string(item.Id) + (item.Checkable ? "[]" : "");
    }
    return out;
}

// Looks among the direct items, with the text compared exactly, so the "&" of a shipped menu has
// to be given. A miss records a test failure and returns a static empty node, which keeps the
// reference valid and lets the caller run on without a crash.
const CMenuNode& MmSub(const CMenuNode& menu, const std::string& text)
{
    for (const CMenuNode& item : menu.Items)
        if (item.Type == CMenuNode::Submenu && item.Text == text)
            return item;
    static const CMenuNode none;
    ADD_FAILURE() << "no submenu " << text;
    return none;
}

// Searches depth first and returns the first match, or null. Items hold menu ids, not command
// numbers, so the number goes through MenuIdFromCommand before it is compared. The result points
// into the given menu and is good until that menu's items change.
const CMenuNode* MmCommand(const CMenuNode& menu, int command)
{
    for (const CMenuNode& item : menu.Items)
    {
        if (item.Type == CMenuNode::Command && item.Id == MenuIdFromCommand(command))
            return &item;
        if (item.Type == CMenuNode::Submenu)
            if (const CMenuNode* found = MmCommand(item, command))
                return found;
    }
    return nullptr;
}

// Root plays the part of the variable tree: Leaf writes menu leaves and their records into it, and
// Build merges them into a main menu. Each test gets a new fixture object and so starts with an
// empty Root.
class MenuModel : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Registration outlives a single test, so a type registered by an earlier test in the same
        // run is left as it is.
        if (!VARFAC_IsTypeRegistered(VarID_ExtMenuOption))
        {
            ASSERT_TRUE(APP_RegisterServiceTypes());
        }
    }
    // A leaf of a tree at a dotted path below "Qelmite.Menu.Tree."; its record
    // gets the update script.
    void Leaf(const std::string& path, int value, const std::string& update = "")
    {
        // The leaf stores a number, which is the index of its record in the "Qelmite.Menu.IDs"
        // list.
        ASSERT_TRUE(Root.SetItemValueA(("Qelmite.Menu.Tree." + path).c_str(), VarID_int, &value));
        void* pIds = nullptr;
        ASSERT_TRUE(Root.GetOrCreateDataEx(VarID_varlist, "Qelmite.Menu.IDs", &pIds));
        auto* ids = static_cast<CVarList*>(pIds);
        // Fills the list up to the wanted index, so leaves may be added in any order: value 4 on
        // an empty list creates records 0 to 4. A negative value creates none.
        while (value >= ids->nItems())
        {
            void* pOption = nullptr;
            ASSERT_TRUE(ids->CreateData(VarID_ExtMenuOption, nullptr, &pOption));
        }
        if (value >= 0)
        {
            void* pOption = nullptr;
            ASSERT_TRUE(ids->GetItemDataI(value, VarID_ExtMenuOption, &pOption));
            static_cast<CExtMenuOption*>(pOption)->UpdateScript = update;
        }
    }
    // Starts from a newly made main menu on each call, so a second Build in one test shows nothing
    // left over from the first.
    CMenuNode Build()
    {
        CMenuNode bar = MainMenuModel();
        AddExtensionMenusModel(bar, Root);
        return bar;
    }

    CVarList Root;
};
} // namespace

TEST_F(MenuModel, MainMenuKeepsThePositionsThatCodeReachesMenusBy)
{
    const CMenuNode bar = MainMenuModel();
    // The MENU_ constants are used as plain indexes into Items, so a menu added or removed in
    // front of another would shift what they reach.
    ASSERT_EQ(bar.Items.size(), 13u);
    EXPECT_EQ(bar.Items[MENU_EXTENSIONS].Text, "Extensions");
    EXPECT_EQ(MmText(bar.Items[MENU_EXTENSIONS]),
              "Extension &manager...#" + std::to_string(MenuIdFromCommand(33030)));
    const CMenuNode& file = bar.Items[MENU_FILE];
    EXPECT_EQ(file.Items[MENU_FILE_IMPORT].Text, "&Import");
    EXPECT_EQ(file.Items[MENU_FILE_EXPORT].Text, "&Export");
    EXPECT_FALSE(MmSub(bar.Items[MENU_OPERATIONS], "&Heightfield").Items.empty());
    // The label loses its "&" and the tab with the shortcut behind it, which leaves the bare
    // words.
    EXPECT_EQ(PlainMenuLabel("&Save project\tCtrl+S"), "Save project");
}

TEST_F(MenuModel, TreesLandInTheirMenusAndMergeIntoExistingSubmenus)
{
    Leaf("Extensions.Tools.Convert", 0);
    // An update script is what makes an item checkable; MmText shows that as "[]" after the id.
    Leaf("Extensions.Ping", 1, "ExternVars.MenuCheck = 1");
    Leaf("Extensions.Broken", -1); // its record could not be made
    Leaf("Operations.Heightfield.Flatten", 2);
    Leaf("Operations.heightfield.Lower", 3);                  // compared with case
    Leaf("Operations.Heightfield.Fractal inflation.Deep", 4); // a command item of that text has no submenu
    Leaf("Operations.Roads.Cut", 5);
    Leaf("File.Import.From disk", 6);
    Leaf("File.Export.Heightfield.Raw", 7);
    const CMenuNode bar = Build();

    // Menu ids are 1000 plus the leaf's value, so Convert with 0 becomes 1000 and Ping with 1
    // becomes 1001. One separator divides the shipped item from the added ones, and Broken, with
    // -1, leaves no trace.
    EXPECT_EQ(MmText(bar.Items[MENU_EXTENSIONS]), "Extension &manager...#" +
                                                      std::to_string(MenuIdFromCommand(33030)) +
                                                      "|-|Tools{Convert#1000}|Ping#1001[]");

    const CMenuNode& ops = bar.Items[MENU_OPERATIONS];
    const CMenuNode& heightfield = MmSub(ops, "&Heightfield");
    ASSERT_GE(heightfield.Items.size(), 2u);
    // Cutting at the last "Fractal &inflation#" drops the shipped items in front, so the check
    // holds the end of the menu alone. Flatten follows without a separator because it joins an
    // existing submenu, and the command of the same words stays beside the new "Fractal inflation"
    // submenu.
    EXPECT_EQ(MmText(heightfield).substr(MmText(heightfield).rfind("Fractal &inflation#")),
              "Fractal &inflation#263|Flatten#1002|Fractal inflation{Deep#1004}");
    // The count comes from an untouched model, so adding a shipped Operations item does not upset
    // the indexes below.
    const std::size_t shipped = MainMenuModel().Items[MENU_OPERATIONS].Items.size();
    // Two new items are expected, the submenus "heightfield" and "Roads", with no separator before
    // them.
    ASSERT_EQ(ops.Items.size(), shipped + 2) << MmText(ops);
    // MmText of a submenu node lists its children and leaves out its own text, which is why the
    // name is checked apart.
    EXPECT_EQ(MmText(ops.Items[shipped]), "Lower#1003");
    EXPECT_EQ(ops.Items[shipped].Text, "heightfield");
    EXPECT_EQ(MmText(ops.Items[shipped + 1]), "Cut#1005");

    const CMenuNode& file = bar.Items[MENU_FILE];
    const std::string import = MmText(file.Items[MENU_FILE_IMPORT]);
    // Compares as many characters at the end as the expected text has, whatever the shipped Import
    // items are.
    EXPECT_EQ(import.substr(import.size() - std::string("|-|From disk#1006").size()), "|-|From disk#1006");
    const std::string exported = MmText(file.Items[MENU_FILE_EXPORT]);
    // The last separator is the one put before the added items, so the text from there on is what
    // the merge appended.
    EXPECT_EQ(exported.substr(exported.rfind("|-|")), "|-|Heightfield{Raw#1007}")
        << "File, Export has no Heightfield submenu of its own";
}

TEST_F(MenuModel, WithoutAnExtensionsItemNoOtherMenuChanges)
{
    Leaf("Operations.Heightfield.Flatten", 0);
    Leaf("File.Import.From disk", 1);
    Leaf("File.Export.To disk", 2);
    CMenuNode bar = MainMenuModel();
    // A leftover item stands in for an earlier merge. The loop below includes the Extensions menu,
    // so it passes only if the merge removes this item even when it has nothing to add.
    bar.Items[MENU_EXTENSIONS].Items.push_back(CMenuNode::MakeCommand(1005, "Left from before"));
    AddExtensionMenusModel(bar, Root);
    const CMenuNode shipped = MainMenuModel();
    for (std::size_t i = 0; i < shipped.Items.size(); ++i)
        EXPECT_EQ(MmText(bar.Items[i]), MmText(shipped.Items[i])) << shipped.Items[i].Text;

    // An Extensions tree that is there but empty counts as none.
    ASSERT_TRUE(Root.CreateDataEx(VarID_varlist, "Qelmite.Menu.Tree.Extensions", nullptr));
    // The Operations leaf from above is still in Root, so an unchanged menu shows that the empty
    // tree holds back the merge there too.
    EXPECT_EQ(MmText(Build().Items[MENU_OPERATIONS]), MmText(shipped.Items[MENU_OPERATIONS]));
}

TEST_F(MenuModel, PicturesGoToPlainItemsAndAMissingSubmenuIsReported)
{
    m4tr::test::LogEnv log;
    CMenuNode bar = MainMenuModel();
    SetMenuBitmaps(bar);
    // With the shipped menus nothing is reported, so the messages checked further down come from
    // the broken model.
    EXPECT_TRUE(log.LogView.Texts().empty());
    const struct
    {
        int Menu, Command;
        const char* Picture;
    } items[] = {
        {MENU_OPERATIONS, 33020, "menu_calc_wizard"},
        {MENU_FILE, 32801, "menu_save_project"},
        {MENU_LAYERS, 32937, "menu_export_layer"},
        {MENU_LAYERS, 33123, "menu_mirror_both"},
        {MENU_SETTINGS, 33101, "menu_georeferencing"},
        {MENU_TOOLS, 32861, ""}, // a check item keeps its check mark alone
        {MENU_FILE, 32841, ""},
    };
    for (const auto& item : items)
    {
        const CMenuNode* node = MmCommand(bar.Items[item.Menu], item.Command);
        // Stops the test here on a miss, since the next line reads through the pointer.
        ASSERT_NE(node, nullptr) << item.Command;
        EXPECT_EQ(node->Picture, item.Picture) << item.Command;
    }

    CMenuNode broken = MainMenuModel();
    // Puts a command where a submenu is expected, so the position exists but has the wrong type.
    broken.Items[MENU_FILE].Items[MENU_FILE_SAVE] = CMenuNode::MakeCommand(1, "Not a submenu");
    // Shortens the menu so that the rotate position lies just past the end; a lookup there has to
    // check the size first.
    broken.Items[MENU_LAYERS].Items.resize(MENU_LAYERS_ROTATE);
    SetMenuBitmaps(broken);
    // Each failed lookup leaves a message of its own and the work goes on. The log was empty
    // before, so these three are the whole of it.
    EXPECT_EQ(log.LogView.Texts(),
              (std::vector<std::string>{"CMainFrame::OnCreate error:\r\n - cannot get submenu - 1\r\n",
                                        "CMainFrame::OnCreate error:\r\n - cannot get submenu - 3\r\n",
                                        "CMainFrame::OnCreate error:\r\n - cannot get submenu - 4\r\n"}));
    EXPECT_EQ(MmCommand(broken.Items[MENU_FILE], 32953)->Picture, "menu_new_project")
        << "the others still get theirs";
    // Command 32937 is in both the Layers and the File menu; File's item gets its picture although
    // Layers was cut short.
    EXPECT_EQ(MmCommand(broken.Items[MENU_FILE], 32937)->Picture, "menu_export_layer");
}
