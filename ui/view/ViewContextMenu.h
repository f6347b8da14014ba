#pragma once
// The map view's right button: the rule that picks what a click does (back
// through the saved view areas to the whole map, then out of the mouse mode,
// and only then the context menu), and the menus it offers on a map tab and
// on the map. The rules are plain functions; the menus are built from them.
#include <string>
#include <vector>

class wxMenu;
class wxMenuBar;

enum class RightClickAction
{
    TabMenu,
    DropSelection,   // select mode, a selection on the shown map
    LeaveSelectMode, // select mode without one
    ZoomBack,
    LeaveMode,
    ContextMenu,
};

struct RightClickState
{
    bool OnTab = false;
    int MouseMode = 0;
    bool SelectionOnShownMap = false;
    bool MapDisplayOK = false;
    bool AtBaseZoom = true;
    bool RedrawAllowed = false;
};

RightClickAction ChooseRightClickAction(const RightClickState& state);

// One entry of a tab's menu; Id 0 is a separator. Picture names a toolbar
// picture shown beside the text (null: none).
struct ViewMenuItem
{
    int Id = 0;
    std::string Text;
    const char* Picture = nullptr;
};

// The menu of the current tab (with a shown map; empty without one), or of
// another tab ("Show map layer" alone).
std::vector<ViewMenuItem> TabMenuItems(bool currentTab, bool shownMapExists, bool selectionOnTab);

// The menus as the toolkit shows them; the caller owns them. The map's
// context menu copies the main menu's Operations, View, Edit and Tools.
wxMenu* BuildTabMenu(const std::vector<ViewMenuItem>& items);
wxMenu* BuildViewContextMenu(wxMenuBar* mainMenu);
