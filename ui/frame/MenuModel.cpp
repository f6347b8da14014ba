/*
 * Builds menu nodes and hangs the plug-in menu trees from the settings tree into an existing menu
 * bar model. The entry point for a whole bar finds each tree by its path and each target menu by
 * its position, then hands both to a recursive function that turns a variable list into items.
 * Only the model is changed; the settings are read. The fixed menus must therefore be in the bar
 * before the trees are added.
 */
#include "ui/frame/MenuModel.h"

#include "app/CExtMenuOption.h"
#include "ui/frame/MainMenu.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

CMenuNode CMenuNode::MakeCommand(int id, std::string text, bool checkable)
{
    CMenuNode node;
    node.Type = Command;
    node.Id = id;
    node.Text = std::move(text);
    node.Checkable = checkable;
    return node;
}

CMenuNode CMenuNode::MakeSeparator()
{
    CMenuNode node;
    node.Type = Separator;
    return node;
}

CMenuNode CMenuNode::MakeSubmenu(std::string text)
{
    CMenuNode node;
    node.Type = Submenu;
    node.Text = std::move(text);
    return node;
}

// "&Import\tCtrl+I" gives "Import". Without a tab, find returns npos and substr keeps the whole
// text.
std::string PlainMenuLabel(const std::string& text)
{
    std::string out;
    for (char c : text.substr(0, text.find('\t')))
        if (c != '&')
            out += c;
    return out;
}

namespace
{
// The index is the leaf's value, not the menu id made from it: leaf 5 is looked up as record 5,
// though its command item is 1005.
bool HasUpdateScript(const CVarList* ids, int index)
{
    void* pData = nullptr;
    return ids && ids->GetItemDataI(index, VarID_ExtMenuOption, &pData) && pData &&
           !static_cast<const CExtMenuOption*>(pData)->UpdateScript.empty();
}

const CVarList* ListAt(const CVarList& root, const char* path)
{
    CVar* pVar = nullptr;
    return root.GetItemA(path, &pVar) && pVar ? pVar->GetList() : nullptr;
}

bool HasItems(const CVarList* list)
{
    return list && list->nItems() > 0;
}

CMenuNode* SubmenuAt(CMenuNode& menu, std::size_t position)
{
    if (position >= menu.Items.size() || menu.Items[position].Type != CMenuNode::Submenu)
        return nullptr;
    return &menu.Items[position];
}
} // namespace

void AddMenuListModel(CMenuNode& menu, const CVarList& list, bool merge, const CVarList* ids)
{
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (!list.GetItemI(i, &pItem) || !pItem)
            continue;
        const std::string& name = pItem->GetName();
        if (pItem->IsType(VarID_int))
        {
            // A value that cannot be read leaves -1 or fails the call, and either way the leaf is
            // skipped. The upper bound keeps the id at or below ID_EXT_LAST.
            int value = -1;
            if (list.GetItemValueI(i, VarID_int, &value) && value >= 0 && value <= ID_EXT_LAST - ID_EXT_FIRST)
                menu.Items.push_back(
                    CMenuNode::MakeCommand(ID_EXT_FIRST + value, name, HasUpdateScript(ids, value)));
            continue;
        }
        const CVarList* sub = pItem->GetList();
        if (!sub)
            continue;
        CMenuNode* target = nullptr;
        if (merge)
        {
            // A plain command item of the same text has no submenu to fill:
            // the list gets a submenu of its own.
            for (CMenuNode& item : menu.Items)
                if (item.Type == CMenuNode::Submenu && PlainMenuLabel(item.Text) == name)
                {
                    target = &item;
                    break;
                }
        }
        if (!target)
        {
            // Appending may move the items in memory, so the pointer is taken afterwards. It stays
            // good during the recursion, which appends only inside the target.
            menu.Items.push_back(CMenuNode::MakeSubmenu(name));
            target = &menu.Items.back();
        }
        AddMenuListModel(*target, *sub, merge, ids);
    }
}

void AddExtensionMenusModel(CMenuNode& bar, const CVarList& root)
{
    CMenuNode* extensions = SubmenuAt(bar, MENU_EXTENSIONS);
    if (!extensions)
        return;
    // Only this menu is cut back. Import, Export and Operations are just appended to, so a second
    // run on the same bar would add their leaves again.
    if (extensions->Items.size() > 1)
        extensions->Items.resize(1);
    const CVarList* ids = ListAt(root, "Qelmite.Menu.IDs");
    const CVarList* tree = ListAt(root, "Qelmite.Menu.Tree.Extensions");
    // Tested after the cut, so items of an earlier Extensions tree go even when the tree is now
    // empty.
    if (!HasItems(tree))
        return;
    extensions->Items.push_back(CMenuNode::MakeSeparator());
    AddMenuListModel(*extensions, *tree, false, ids);

    if (CMenuNode* file = SubmenuAt(bar, MENU_FILE))
    {
        const struct
        {
            const char* Path;
            std::size_t Position;
        } fileTrees[] = {{"Qelmite.Menu.Tree.File.Import", MENU_FILE_IMPORT},
                         {"Qelmite.Menu.Tree.File.Export", MENU_FILE_EXPORT}};
        for (const auto& t : fileTrees)
        {
            const CVarList* list = ListAt(root, t.Path);
            CMenuNode* submenu = SubmenuAt(*file, t.Position);
            // Each of the two trees stands alone: an empty one, or a missing submenu, does not
            // hold up the other.
            if (!HasItems(list) || !submenu)
                continue;
            submenu->Items.push_back(CMenuNode::MakeSeparator());
            AddMenuListModel(*submenu, *list, true, ids);
        }
    }
    const CVarList* ops = ListAt(root, "Qelmite.Menu.Tree.Operations");
    if (CMenuNode* operations = SubmenuAt(bar, MENU_OPERATIONS); operations && HasItems(ops))
        AddMenuListModel(*operations, *ops, true, ids);
}
