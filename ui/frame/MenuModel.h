#pragma once
// The main menu as plain data: a tree of items with their text, id and
// submenu. The command table and the plug-in menu trees are turned into this
// tree without the toolkit, so the rules that place plug-in and menu-script
// items (which submenu a tree list fills, which items are skipped) run
// headless; the main window only renders the tree.
#include <string>
#include <vector>

class CVarList;

struct CMenuNode
{
    enum Kind
    {
        Command,
        Separator,
        Submenu,
    };
    Kind Type = Command;
    std::string Text; // as shown, with its "&" marks and a shortcut after a tab
    int Id = 0;       // menu id of a command item
    bool Checkable = false;
    std::string Picture;          // a menu picture's name, shown beside a plain command item
    std::vector<CMenuNode> Items; // a submenu's items

    static CMenuNode MakeCommand(int id, std::string text, bool checkable = false);
    static CMenuNode MakeSeparator();
    static CMenuNode MakeSubmenu(std::string text);
};

// The menu bar built from the command table: one submenu per menu, in order.
CMenuNode MainMenuModel();

// A menu text without its "&" marks, cut at its first tab: the text that a
// plug-in's tree list is compared with.
std::string PlainMenuLabel(const std::string& text);

// Appends a menu tree list to a menu. An int leaf v >= 0 becomes command
// item 1000 + v named after the leaf (checkable when its record has an
// update script, so that script can check it); a negative or out-of-range
// leaf is skipped. A sub-list becomes a submenu; with merge, a sub-list
// fills the first submenu of the menu whose plain text equals its name (with
// case) instead, when there is one. ids is "Qelmite.Menu.IDs" (may be null).
void AddMenuListModel(CMenuNode& menu, const CVarList& list, bool merge, const CVarList* ids);

// The plug-in and menu-script trees under root ("Qelmite.Menu.Tree...")
// placed into the menu bar: the Extensions menu keeps only its first item and
// gets a separator and the Extensions tree; only then do the Import and
// Export trees (after a separator) and the Operations tree merge into their
// menus. Without an Extensions tree nothing is added anywhere.
void AddExtensionMenusModel(CMenuNode& bar, const CVarList& root);
