#pragma once
// The main menu: thirteen menus in a fixed order (code reaches some of them
// and their submenus by position), built from the command table.
#include <cstddef>

#include "ui/frame/CommandTable.h"
#include "ui/frame/MenuModel.h"

class wxMenu;
class wxMenuBar;

// Menu positions that code relies on.
enum : int
{
    MENU_FILE = 0,
    MENU_FILE_SAVE = 5, // submenu positions inside File
    MENU_FILE_IMPORT = 8,
    MENU_FILE_EXPORT = 9,
    MENU_EDIT = 1,
    MENU_VIEW = 2,
    MENU_OPERATIONS = 3,
    MENU_LAYERS = 4,
    MENU_LAYERS_ROTATE = 10, // submenu positions inside Layers
    MENU_LAYERS_MIRROR = 11,
    MENU_TOOLS = 5,
    MENU_EXTENSIONS = 6,
    MENU_SCRIPTS = 7,
    MENU_GRAPHS = 8,
    MENU_RESOURCES = 9,
    MENU_UTILITIES = 10,
    MENU_SETTINGS = 11,
    MENU_HELP = 12,
};

// Command ids that code names.
enum : int
{
    ID_MULTITHREADSETTINGS = 306,
    ID_HELP_CHECKFORUPDATES = 309,
    ID_FILE_PREFERENCES = 32855,
    ID_OPTIONS_ERRORLOG = 32928,
    ID_HELP_TUTORIAL = 32964,
    ID_HELP_ONLINE = 32965,
    ID_HELP_FORUMS = 33028,
    ID_HELP_WALKTHROUGH = 33023,
    ID_EXTENSIONMANAGER = 33030,
    ID_MOSAICCACHESETTINGS = 33178,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_EXT_FIRST = 1000, // items of plug-ins and menu scripts
    ID_EXT_LAST = 1999,
};

// Command ids keep their numbers up to 32766; the toolkit takes no larger
// menu ids, so the two higher ranges of the menu (32767 to 33999 and 57600
// to 59999) move to 20000 and 21000 onwards.
int MenuIdFromCommand(int command);
int CommandFromMenuId(int menuId);

// Whether the command's menu item carries a check mark.
bool IsCheckableCommand(int command);

wxMenuBar* BuildMainMenu();
wxMenuBar* BuildMainMenu(const CMenuNode& model);

// Rendering the menu model: appends the model's items from position from on;
// appends what the model holds beyond the menu's items, in its submenus too
// (merging only ever appends); and the model of menus already shown.
void AppendMenuNodes(wxMenu& menu, const CMenuNode& model, std::size_t from);
void AppendNewMenuNodes(wxMenu& menu, const CMenuNode& model);
CMenuNode MenuModelOf(const wxMenu& menu);
CMenuNode MenuModelOf(const wxMenuBar& bar);
