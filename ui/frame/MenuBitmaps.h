#pragma once
// The pictures beside the main menu's items and the program's icon on every
// top-level window of ours.
struct CMenuNode;

// Names the menu pictures of their items in the menu bar's model, before it
// is rendered (the toolkit takes an item's picture only when it makes the
// item, and shows it only beside a plain item: items with a check mark keep
// their check mark alone). The File menu's Save and Export submenus and the
// Layers menu's Rotate and Mirror submenus are reached by position; one that
// cannot be had is reported and its pictures are skipped.
void SetMenuBitmaps(CMenuNode& bar);

// Gives each top-level window that has no icon of its own the program's
// icon when it is created; Remove takes the hook away again.
void ProgramIcon_Install();
void ProgramIcon_Remove();
