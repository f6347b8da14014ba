#pragma once
// Menu scripts: the files "*.qmenu" of the resources folder's "Menu" folder,
// each adding menu items (a name, a script, an optional update script) to
// the menu trees of the Extensions, File Import, File Export and Operations
// menus. Read once at start-up, before the main window builds those menus.
#include <string>

// Logs "Loading menu scripts" and reads every menu script of the folder.
void LoadMenuScripts();
// Reads one file; an error stops that file (items added before it stay).
void LoadQmenu(const std::string& path);
