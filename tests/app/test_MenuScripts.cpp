// Menu scripts add their items to the menu trees of the settings tree.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "app/CExtMenuOption.h"
#include "app/CM4TRApp.h"
#include "app/ServiceTypes.h"
#include "support/LogEnv.h"
#include "app/MenuScripts.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace fs = std::filesystem;

namespace
{
// Each test loads scripts from a temporary folder and then looks at the Qelmite branch of the
// settings tree. The tree is shared by the whole process, so the branch is deleted before and
// after each test.
class MenuScripts : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!VARFAC_IsTypeRegistered(VarID_ExtMenuOption))
        {
            ASSERT_TRUE(APP_RegisterServiceTypes());
        }
        Tree().DeleteItemA("Qelmite");
    }
    void TearDown() override { Tree().DeleteItemA("Qelmite"); }

    static CVarList& Tree() { return SettingsTree(); }
    // Binary mode keeps CRLF and NUL bytes as the test wrote them. The result is the newest
    // recorded text, so an empty string means that nothing has been recorded since the fixture was
    // built, not just during this call.
    std::string Load(const std::string& text)
    {
        const fs::path file = Log.Env.Root() / "test.qmenu";
        std::ofstream(file, std::ios::binary) << text;
        LoadQmenu(file.string());
        return Log.LogView.Texts().empty() ? std::string() : Log.LogView.Texts().back();
    }
    // A menu item is stored in two places: the leaf at treePath holds only an int, which is an
    // index into the list Qelmite.Menu.IDs, and the record with the scripts sits in that list. A
    // missing leaf, list or record gives null.
    static CExtMenuOption* Record(const char* treePath)
    {
        int index = -1;
        CVarList* ids = nullptr;
        CVar* pIds = nullptr;
        if (!Tree().GetItemValueA(treePath, VarID_int, &index) || !Tree().GetItemA("Qelmite.Menu.IDs", &pIds))
            return nullptr;
        ids = pIds->GetList();
        void* pData = nullptr;
        return ids && ids->GetItemDataI(index, VarID_ExtMenuOption, &pData)
                   ? static_cast<CExtMenuOption*>(pData)
                   : nullptr;
    }

    m4tr::test::LogEnv Log;
};
} // namespace

TEST_F(MenuScripts, ItemsGoToTheTreeOfTheirContext)
{
    // CRLF and LF endings are mixed on purpose, and the last item has no END.
    EXPECT_EQ(Load("VERSION 1\r\n"
                   "# a comment token\r\n"
                   "MENU OPERATIONS \"Smooth all\"\r\n"
                   "map.Smooth \"HF\"\r\n"
                   "\r\n"
                   "ONUPDATE\r\n"
                   "enable = true\r\n"
                   "END\r\n"
                   "MENU EXTENSIONS \"Tools.Convert\"\r\n"
                   "convert()\r\n"
                   "END of item\r\n"
                   "MENU FILE_EXPORT \"To disk\"\n"
                   "save()\n"
                   "ENDIF ends the item too\n"
                   "after()\n"
                   "MENU OPERATIONS \"Unfinished\"\n"
                   "never()\n"),
              "");
    CExtMenuOption* smooth = Record("Qelmite.Menu.Tree.Operations.Smooth all");
    ASSERT_NE(smooth, nullptr);
    // The line ends arrive as plain LF, and the blank line before ONUPDATE remains part of the
    // script. Lines after ONUPDATE go to UpdateScript instead.
    EXPECT_EQ(smooth->Script, "map.Smooth \"HF\"\n\n");
    EXPECT_EQ(smooth->UpdateScript, "enable = true\n");
    // The dot in the quoted name opens a submenu level, so Tools becomes a branch and Convert its
    // leaf.
    CExtMenuOption* convert = Record("Qelmite.Menu.Tree.Extensions.Tools.Convert");
    ASSERT_NE(convert, nullptr);
    EXPECT_EQ(convert->Script, "convert()\n");
    EXPECT_EQ(convert->UpdateScript, "");
    CExtMenuOption* save = Record("Qelmite.Menu.Tree.File.Export.To disk");
    ASSERT_NE(save, nullptr);
    // A line that merely begins with END closes the item, as "ENDIF ends the item too" does here.
    // The line after() then belongs to no item and is dropped.
    EXPECT_EQ(save->Script, "save()\n");
    EXPECT_FALSE(Tree().ItemExistsA("Qelmite.Menu.Tree.Operations.Unfinished"))
        << "an item cut off by the end of the file is not added";
}

TEST_F(MenuScripts, ErrorsStopTheFileAndKeepEarlierItems)
{
    struct Case
    {
        const char* Text;
        const char* Error;
    };
    // The last three cases break off at successive points of the MENU line: after the context
    // word, at a name without an opening quote, and inside a quote that is never closed.
    const Case cases[] = {
        {"VERSION 2\nMENU OPERATIONS \"A\"\nx\nEND\n", "unsupported version number"},
        {"VERSION", "cannot read version number"},
        {"MENU NOWHERE \"B\"\nx\nEND\n", "unrecognised menu context"},
        {"MENU OPERATIONS \"\"\nx\nEND\n", "menu item name is empty"},
        {"MENU OPERATIONS \"C\"\nEND\n", "menu item script is empty"},
        {"MENU OPERATIONS", "cannot menu item context"},
        {"MENU OPERATIONS no quotes", "cannot menu name"},
        {"MENU OPERATIONS \"open", "cannot menu name (2)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Text);
        // Each case starts from an empty branch, so no item of an earlier case can cause the
        // error.
        Tree().DeleteItemA("Qelmite");
        EXPECT_EQ(Load(c.Text), std::string("LoadQmenu error:\r\n - ") + c.Error + "\r\n");
    }
    EXPECT_FALSE(Tree().ItemExistsA("Qelmite.Menu.Tree.Operations.A"));

    // A NUL would cut the name or the script short where the item is added.
    using namespace std::string_literals;
    // The s suffix takes the length from the literal, so the characters after \0 survive; a
    // conversion from const char* would end there. The NUL stands after the name, inside the name
    // and in the update script in turn.
    for (const std::string& text : {"MENU OPERATIONS \"N\"\0x\nEND\n"s, "MENU OPERATIONS \"N\0o\"\nx\nEND\n"s,
                                    "MENU OPERATIONS \"N\"\nx\nONUPDATE\ny\0\nEND\n"s})
    {
        Tree().DeleteItemA("Qelmite");
        EXPECT_EQ(Load(text), "LoadQmenu error:\r\n - menu item holds a NUL character\r\n");
        EXPECT_FALSE(Tree().ItemExistsA("Qelmite.Menu.Tree.Operations.N"));
    }

    Tree().DeleteItemA("Qelmite");
    // Both items have the same tree path. The second is refused and must not replace the script of
    // the first.
    EXPECT_EQ(Load("MENU OPERATIONS \"D\"\nx\nEND\nMENU OPERATIONS \"D\"\ny\nEND\n"),
              "LoadQmenu error:\r\n - cannot add menu item\r\n");
    ASSERT_NE(Record("Qelmite.Menu.Tree.Operations.D"), nullptr) << "the first D stays";
    EXPECT_EQ(Record("Qelmite.Menu.Tree.Operations.D")->Script, "x\n");
}

TEST_F(MenuScripts, NoMoreThan999ItemsAreRecorded)
{
    std::string text;
    // Items are numbered 0 to 999, so "Item 998" is the last that fits and "Item 999" is the one
    // refused.
    for (int i = 0; i < 1000; ++i)
        text += "MENU EXTENSIONS \"Item " + std::to_string(i) + "\"\nrun()\nEND\n";
    EXPECT_EQ(Load(text), "LoadQmenu error:\r\n - cannot add menu item\r\n");
    CVar* pIds = nullptr;
    ASSERT_TRUE(Tree().GetItemA("Qelmite.Menu.IDs", &pIds));
    // The list index plus 1000 is the command, so index 998 has command 1998.
    EXPECT_EQ(pIds->GetList()->nItems(), 999) << "commands 1000 to 1998";
    ASSERT_NE(Record("Qelmite.Menu.Tree.Extensions.Item 998"), nullptr);
    // Starting at 0 shows that the -1 below was read from the tree.
    int refused = 0;
    ASSERT_TRUE(Tree().GetItemValueA("Qelmite.Menu.Tree.Extensions.Item 999", VarID_int, &refused));
    EXPECT_EQ(refused, -1) << "the leaf stays, marked so the menus skip it";
}

TEST_F(MenuScripts, StartUpReadsEveryMenuScriptOfTheResourcesMenuFolder)
{
    const fs::path resources = Log.Env.Root() / "Resources";
    fs::create_directories(resources / "Menu" / "Nested");
    const std::string path = resources.string();
    // LoadMenuScripts takes no folder argument, so the setting has to be in place before it is
    // called.
    ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &path));
    std::ofstream(resources / "Menu" / "a.qmenu", std::ios::binary) << "MENU OPERATIONS \"A\"\na()\nEND\n";
    // The unsupported version between B and C stops this file halfway: B is already added, C is
    // never reached.
    std::ofstream(resources / "Menu" / "b.qmenu", std::ios::binary)
        << "MENU OPERATIONS \"B\"\nb()\nEND\nVERSION 3\nMENU OPERATIONS \"C\"\nc()\nEND\n";
    std::ofstream(resources / "Menu" / "notes.txt", std::ios::binary) << "MENU OPERATIONS \"D\"\nd()\nEND\n";
    std::ofstream(resources / "Menu" / "Nested" / "e.qmenu", std::ios::binary)
        << "MENU OPERATIONS \"E\"\ne()\nEND\n";

    LoadMenuScripts();
    EXPECT_NE(Record("Qelmite.Menu.Tree.Operations.A"), nullptr);
    EXPECT_NE(Record("Qelmite.Menu.Tree.Operations.B"), nullptr) << "items before an error stay";
    EXPECT_EQ(Record("Qelmite.Menu.Tree.Operations.C"), nullptr);
    EXPECT_FALSE(Tree().ItemExistsA("Qelmite.Menu.Tree.Operations.D"));
    EXPECT_FALSE(Tree().ItemExistsA("Qelmite.Menu.Tree.Operations.E")) << "subfolders are not read";
    EXPECT_NE(Log.ReadLog().find("Loading menu scripts"), std::string::npos);
    // TearDown clears only the Qelmite branch, so the path is removed here.
    Tree().DeleteItemA("Paths.M4TR.Resources");
}
