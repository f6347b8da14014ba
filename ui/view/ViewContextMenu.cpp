/*
 * Decides what a right click on the map view does and builds the menus it can open. The choice and
 * a tab's entries come from functions that work on plain values alone, while the wxMenu builders
 * turn such entries, or the main menu's own popups, into real menus. Command numbers go through
 * MenuIdFromCommand on the way, whereas items copied from the main menu already carry their
 * toolkit ids and keep them.
 */
#include "ui/view/ViewContextMenu.h"

#include <wx/image.h>
#include <wx/menu.h>

#include "ui/frame/MainMenu.h"
#include "ui/frame/ToolbarPictures.h"
#include "ui/view/MouseRules.h"

namespace
{
// Menu pictures are the toolbar's, at menu size.
wxBitmap MenuPicture(const char* name)
{
    wxBitmap picture = ToolbarPicture(name);
    // A picture that failed to load goes back unchanged, since ConvertToImage needs a valid
    // bitmap; AppendItem tests IsOk again and then leaves the entry without one.
    if (!picture.IsOk() || (picture.GetWidth() == 16 && picture.GetHeight() == 16))
        return picture;
    return wxBitmap(picture.ConvertToImage().Rescale(16, 16, wxIMAGE_QUALITY_HIGH));
}

void AppendItem(wxMenu& menu, const ViewMenuItem& item)
{
    if (item.Id == 0)
    {
        menu.AppendSeparator();
        return;
    }
    auto* entry = new wxMenuItem(&menu, MenuIdFromCommand(item.Id), wxString::FromUTF8(item.Text));
    if (item.Picture)
    {
        const wxBitmap picture = MenuPicture(item.Picture);
        if (picture.IsOk())
            entry->SetBitmap(picture);
    }
    menu.Append(entry);
}

// A copy of a menu of the main menu: a menu item belongs to one menu only.
wxMenu* CopyMenu(const wxMenu& source)
{
    auto* copy = new wxMenu;
    for (const wxMenuItem* item : source.GetMenuItems())
    {
        // Submenus are copied recursively. Only id, label, help and kind are carried over, not the
        // enabled or checked state.
        if (item->IsSeparator())
            copy->AppendSeparator();
        else if (item->GetSubMenu())
            copy->AppendSubMenu(CopyMenu(*item->GetSubMenu()), item->GetItemLabel());
        else
            copy->Append(item->GetId(), item->GetItemLabel(), item->GetHelp(), item->GetKind());
    }
    return copy;
}
} // namespace

// The order of the tests is the rule, as the first match wins. Select mode is left before any zoom
// is undone, but in the other modes a zoomed view steps back first.
RightClickAction ChooseRightClickAction(const RightClickState& s)
{
    if (s.OnTab)
        return RightClickAction::TabMenu;
    if (s.MouseMode == MOUSE_SELECT)
        return s.SelectionOnShownMap ? RightClickAction::DropSelection : RightClickAction::LeaveSelectMode;
    if (s.MapDisplayOK && !s.AtBaseZoom && s.RedrawAllowed)
        return RightClickAction::ZoomBack;
    if (s.MouseMode != MOUSE_INFO)
        return RightClickAction::LeaveMode;
    return RightClickAction::ContextMenu;
}

std::vector<ViewMenuItem> TabMenuItems(bool currentTab, bool shownMapExists, bool selectionOnTab)
{
    if (!currentTab)
        return {{33134, "Show map layer", nullptr}};
    if (!shownMapExists)
        return {};
    std::vector<ViewMenuItem> items{{32937, "Export layer...\tCtrl+E", "export_layer"}};
    if (selectionOnTab)
        items.push_back({32908, "Export selected area...\tCtrl+Alt+E", nullptr});
    items.insert(items.end(), {{272, "Save layer", nullptr},
                               {269, "Reload layer", nullptr},
                               {274, "Close layer", nullptr},
                               {0, "", nullptr},
                               {33074, "Edit layer", "edit_layer"},
                               {0, "", nullptr},
                               {32925, "Refresh\tCtrl+R", nullptr}});
    return items;
}

wxMenu* BuildTabMenu(const std::vector<ViewMenuItem>& items)
{
    auto* menu = new wxMenu;
    for (const ViewMenuItem& item : items)
        AppendItem(*menu, item);
    return menu;
}

wxMenu* BuildViewContextMenu(wxMenuBar* mainMenu)
{
    auto* menu = new wxMenu;
    const struct
    {
        int Position;
        const char* Name;
    } popups[] = {{MENU_OPERATIONS, "Operations"}, {MENU_VIEW, "View"}, {MENU_EDIT, "Edit"}, {MENU_TOOLS, "Tools"}};
    // A null or shorter menu bar just drops the popups it can't supply; the Export entry is added
    // in any case.
    for (const auto& p : popups)
        if (mainMenu && static_cast<size_t>(p.Position) < mainMenu->GetMenuCount())
            menu->AppendSubMenu(CopyMenu(*mainMenu->GetMenu(static_cast<size_t>(p.Position))), p.Name);
    AppendItem(*menu, {32937, "Export...", "export_layer"});
    return menu;
}
