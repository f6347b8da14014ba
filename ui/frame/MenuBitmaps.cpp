/*
 * Matches a fixed table of menu commands against the menu bar's model and writes a picture name
 * into the plain items it finds, and keeps an event filter that gives new top-level windows the
 * program's icon. For the pictures, a row leads from the bar to a menu, perhaps on to a submenu,
 * and then to the command in it; the caller's tree is changed in place. The filter is one object
 * shared by the install and remove functions.
 */
#include "ui/frame/MenuBitmaps.h"

#include <memory>
#include <string>
#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/toplevel.h>

#include "base/Log.h"
#include "ui/frame/MainMenu.h"
#include "ui/frame/MenuModel.h"
#include "ui/frame/ToolbarPictures.h"

namespace
{
// Where an item's picture goes: a menu of the bar, then a submenu by its
// position (-1: the menu itself), and the number its report carries.
struct MenuBitmapRow
{
    int Menu;
    int Submenu;
    int Report;
    int Command;
    const char* Picture;
};

// A command that stands in two menus needs a row for each, as 33074 does for Layers and Tools.
// Rows that share a report number must stay next to each other, since SetMenuBitmaps remembers
// only the last number.
const MenuBitmapRow kMenuBitmaps[] = {
    {MENU_FILE, -1, 0, 32953, "menu_new_project"},
    {MENU_FILE, -1, 0, 57601, "menu_open_project"},
    {MENU_FILE, MENU_FILE_SAVE, 1, 32801, "menu_save_project"},
    {MENU_FILE, MENU_FILE_EXPORT, 2, 32937, "menu_export_layer"},
    {MENU_LAYERS, -1, 0, 32937, "menu_export_layer"},
    {MENU_EDIT, -1, 0, 57643, "menu_undo"},
    {MENU_EDIT, -1, 0, 293, "menu_backup_map"},
    {MENU_EDIT, -1, 0, 294, "menu_restore_map"},
    {MENU_VIEW, -1, 0, 280, "menu_show_layer"},
    {MENU_OPERATIONS, -1, 0, 33020, "menu_calc_wizard"},
    {MENU_LAYERS, -1, 0, 33074, "menu_edit_layer"},
    {MENU_TOOLS, -1, 0, 33074, "menu_edit_layer"},
    {MENU_LAYERS, -1, 0, 33103, "menu_resize_layer"},
    {MENU_LAYERS, MENU_LAYERS_ROTATE, 3, 33120, "menu_rotate_cw"},
    {MENU_LAYERS, MENU_LAYERS_ROTATE, 3, 33119, "menu_rotate_ccw"},
    {MENU_LAYERS, MENU_LAYERS_MIRROR, 4, 33121, "menu_mirror_x"},
    {MENU_LAYERS, MENU_LAYERS_MIRROR, 4, 33122, "menu_mirror_y"},
    {MENU_LAYERS, MENU_LAYERS_MIRROR, 4, 33123, "menu_mirror_both"},
    {MENU_TOOLS, -1, 0, 32861, "menu_info_tool"},
    {MENU_TOOLS, -1, 0, 32898, "menu_ruler"},
    {MENU_TOOLS, -1, 0, 32910, "menu_select_area"},
    {MENU_TOOLS, -1, 0, 32859, "menu_zoom"},
    {MENU_SCRIPTS, -1, 0, 32980, "menu_new_script"},
    {MENU_GRAPHS, -1, 0, 33127, "menu_graph_editor"},
    {MENU_SETTINGS, -1, 0, 33101, "menu_georeferencing"},
};

CMenuNode* SubmenuAt(CMenuNode& menu, int position)
{
    if (position < 0 || static_cast<std::size_t>(position) >= menu.Items.size() ||
        menu.Items[static_cast<std::size_t>(position)].Type != CMenuNode::Submenu)
        return nullptr;
    return &menu.Items[static_cast<std::size_t>(position)];
}

CMenuNode* MenuOf(CMenuNode& bar, const MenuBitmapRow& row)
{
    CMenuNode* menu = SubmenuAt(bar, row.Menu);
    return menu && row.Submenu >= 0 ? SubmenuAt(*menu, row.Submenu) : menu;
}

// Looks at the menu's own items only, not into its submenus, so a row must name the submenu that
// holds its command.
CMenuNode* CommandIn(CMenuNode& menu, int id)
{
    for (CMenuNode& item : menu.Items)
        if (item.Type == CMenuNode::Command && item.Id == id)
            return &item;
    return nullptr;
}

class CProgramIconFilter final : public wxEventFilter
{
  public:
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_CREATE)
            // (The toolkit's own cast macro casts down before it checks.)
            if (auto* window = dynamic_cast<wxTopLevelWindow*>(event.GetEventObject());
                window && window->GetIcons().IsEmpty())
                window->SetIcons(ProgramIcons());
        // Skip lets the event go on to its normal handling; the filter only looks on.
        return Event_Skip;
    }
};
std::unique_ptr<CProgramIconFilter> g_IconFilter;
} // namespace

void SetMenuBitmaps(CMenuNode& bar)
{
    int reported = 0; // each missing submenu is reported once
    for (const MenuBitmapRow& row : kMenuBitmaps)
    {
        CMenuNode* menu = MenuOf(bar, row);
        if (!menu)
        {
            if (row.Report && reported != row.Report)
                ReportError("CMainFrame::OnCreate error:\r\n - cannot get submenu - " +
                            std::to_string(row.Report));
            // If the Rotate submenu is missing, its first row reports 3 and stores it; the second
            // row then finds the same number and stays silent.
            reported = row.Report;
            continue;
        }
        // Unlike a missing submenu, a missing command is passed over without a report.
        if (CMenuNode* item = CommandIn(*menu, MenuIdFromCommand(row.Command)); item && !item->Checkable)
            item->Picture = row.Picture;
    }
}

void ProgramIcon_Install()
{
    if (g_IconFilter)
        return;
    g_IconFilter = std::make_unique<CProgramIconFilter>();
    wxEvtHandler::AddFilter(g_IconFilter.get());
}

void ProgramIcon_Remove()
{
    if (!g_IconFilter)
        return;
    // The toolkit holds the bare pointer, so the filter is unregistered before it is destroyed.
    wxEvtHandler::RemoveFilter(g_IconFilter.get());
    g_IconFilter.reset();
}
