#pragma once
// The main menu: thirteen menus in a fixed order (code reaches some of them
// and their submenus by position), built from one constant table.
class wxMenuBar;

// Menu positions that code relies on.
enum : int
{
    MENU_FILE = 0,
    MENU_FILE_IMPORT = 8, // submenu positions inside File
    MENU_FILE_EXPORT = 9,
    MENU_OPERATIONS = 3,
    MENU_EXTENSIONS = 6,
};

// Command ids of the commands the frame handles so far.
enum : int
{
    ID_MULTITHREADSETTINGS = 306,
    ID_FILE_PREFERENCES = 32855,
    ID_EXTENSIONMANAGER = 33030,
    ID_MOSAICCACHESETTINGS = 33178,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_EXT_FIRST = 1000, // items of plug-ins and menu scripts
    ID_EXT_LAST = 1999,
};

// Command ids keep their numbers up to 32766; the toolkit takes no larger
// menu ids, so the two higher ranges of the menu (32767 to 33999 and 57600
// to 59999) move to 20000 and 21000 onwards.
int MenuIdFromCommand(int command);
int CommandFromMenuId(int menuId);

wxMenuBar* BuildMainMenu();
