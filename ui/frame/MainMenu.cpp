#include "ui/frame/MainMenu.h"

#include <map>
#include <string>

#include <wx/menu.h>

namespace
{
// One row per item in menu order: the menu, the submenu it lies in ("" for
// the menu itself), the command id (0 separator, -1 submenu) and the text.
struct MenuRow
{
    const char* Menu;
    const char* Parent;
    int Id;
    const char* Text;
};

const MenuRow kRows[] = {
    {"&File", "", 32953, "&New project...\tCtrl+N"},
    {"&File", "", 32904, "Run &batch...\tCtrl+B"},
    {"&File", "", 0, nullptr},
    {"&File", "", 57601, "&Open...\tCtrl+O"},
    {"&File", "", -1, "&Load"},
    {"&File", "&Load", 32825, "&Reload project"},
    {"&File", "&Load", 0, nullptr},
    {"&File", "&Load", 269, "Reload &active map layer"},
    {"&File", "&Load", 268, "Reload &map layer..."},
    {"&File", "", -1, "&Save"},
    {"&File", "&Save", 32801, "&Save project\tCtrl+S"},
    {"&File", "&Save", 32841, "Save project as...\tCtrl+Alt+S"},
    {"&File", "&Save", 32820, "Save project settings"},
    {"&File", "&Save", 0, nullptr},
    {"&File", "&Save", 272, "Save &active map layer"},
    {"&File", "&Save", 271, "Save &map layer..."},
    {"&File", "", -1, "&Close"},
    {"&File", "&Close", 32809, "&Close project"},
    {"&File", "&Close", 0, nullptr},
    {"&File", "&Close", 274, "Close &active map layer"},
    {"&File", "&Close", 275, "Close &map layer..."},
    {"&File", "", 0, nullptr},
    {"&File", "", -1, "&Import"},
    {"&File", "&Import", 33012, "&Heightfield..."},
    {"&File", "&Import", 32957, "&Design map..."},
    {"&File", "&Import", 33108, "&Texture map..."},
    {"&File", "&Import", 0, nullptr},
    {"&File", "&Import", 291, "&New map layer..."},
    {"&File", "", -1, "&Export"},
    {"&File", "&Export", 32937, "&Export active map layer...\tCtrl+E"},
    {"&File", "&Export", 276, "Export &map layer..."},
    {"&File", "&Export", 32908, "Export &selected area...\tCtrl+Alt+E"},
    {"&File", "", 0, nullptr},
    {"&File", "", 32855, "Format &preferences..."},
    {"&File", "", 0, nullptr},
    {"&File", "", 57616, "Recent File"},
    {"&File", "", 0, nullptr},
    {"&File", "", 57665, "E&xit"},
    {"Edit", "", 57634, "&Copy\tCtrl+C"},
    {"Edit", "", 57637, "&Paste\tCtrl+V"},
    {"Edit", "", 33125, "Paste as &new layer..."},
    {"Edit", "", 0, nullptr},
    {"Edit", "", 257, "&Select area..."},
    {"Edit", "", 57642, "Select &all\tCtrl+A"},
    {"Edit", "", 253, "De-select\tCtrl+D"},
    {"Edit", "", 0, nullptr},
    {"Edit", "", 57643, "&Undo\tCtrl+Z"},
    {"Edit", "", 33106, "Enable 'undo'"},
    {"Edit", "", 33107, "Clear undo history"},
    {"Edit", "", 0, nullptr},
    {"Edit", "", 293, "&Backup active map"},
    {"Edit", "", 294, "&Restore to last backup"},
    {"Edit", "", 0, nullptr},
    {"Edit", "", -1, "Screen capture"},
    {"Edit", "Screen capture", 33097, "to &clipboard"},
    {"Edit", "Screen capture", 32832, "to &file..."},
    {"&View", "", 32925, "&Refresh\tCtrl+R"},
    {"&View", "", 280, "Show &map layer..."},
    {"&View", "", -1, "Display &effects"},
    {"&View", "Display &effects", 32854, "Design map schemes..."},
    {"&View", "Display &effects", 262, "Show pixel edges"},
    {"&View", "Display &effects", 0, nullptr},
    {"&View", "Display &effects", 32923, "Show heightfield contour lines"},
    {"&View", "Display &effects", 32924, "Show gradient colouring"},
    {"&View", "Display &effects", 0, nullptr},
    {"&View", "Display &effects", 32794, "Show heightfield in water map"},
    {"&View", "Display &effects", 32882, "Show water table in water map"},
    {"&View", "Display &effects", 32881, "Show water table salinity"},
    {"&View", "Display &effects", 0, nullptr},
    {"&View", "Display &effects", 292, "RGBA alpha means opacity"},
    {"&View", "Display &effects", 0, nullptr},
    {"&View", "Display &effects", 254, "Draw map title"},
    {"&View", "Display &effects", 32818, "Draw scale bar"},
    {"&View", "Display &effects", 32962, "Draw mosaic tiles"},
    {"&View", "", 256, "Set view &area..."},
    {"&View", "", 32971, "Image &drape..."},
    {"&View", "", 289, "Indexed &palette..."},
    {"&View", "", 0, nullptr},
    {"&View", "", 59392, "&Toolbar"},
    {"&View", "", 59393, "&Status Bar"},
    {"&Operations", "", 33020, "Calculation wizard...\tCtrl+W"},
    {"&Operations", "", 0, nullptr},
    {"&Operations", "", -1, "&Design map"},
    {"&Operations", "&Design map", 32776, "&Generate map"},
    {"&Operations", "&Design map", 32959, "Generate from &HF..."},
    {"&Operations", "&Design map", 0, nullptr},
    {"&Operations", "&Design map", 261, "&Resize design map..."},
    {"&Operations", "&Design map", 32973, "Modify &parameters..."},
    {"&Operations", "", -1, "&Heightfield"},
    {"&Operations", "&Heightfield", 32775, "&Generate map"},
    {"&Operations", "&Heightfield", 316, "Preview area from DM..."},
    {"&Operations", "&Heightfield", 0, nullptr},
    {"&Operations", "&Heightfield", 265, "&Edit heightfield in 3D"},
    {"&Operations", "&Heightfield", 0, nullptr},
    {"&Operations", "&Heightfield", 331, "&Resize heightfield..."},
    {"&Operations", "&Heightfield", 32883, "Change &horizonal scale..."},
    {"&Operations", "&Heightfield", 32885, "Change &vertical range..."},
    {"&Operations", "&Heightfield", 32970, "&Clip heightfield..."},
    {"&Operations", "&Heightfield", 314, "Smooth (curvature)..."},
    {"&Operations", "&Heightfield", 255, "Smooth (gradient)..."},
    {"&Operations", "&Heightfield", 263, "Fractal &inflation"},
    {"&Operations", "", -1, "&Water map"},
    {"&Operations", "&Water map", 33007, "Flood wizard..."},
    {"&Operations", "&Water map", 0, nullptr},
    {"&Operations", "&Water map", 32792, "Auto-flood &sea"},
    {"&Operations", "&Water map", 32793, "Auto-flood &lakes"},
    {"&Operations", "&Water map", 32878, "Flood water-&table..."},
    {"&Operations", "&Water map", 0, nullptr},
    {"&Operations", "&Water map", 32930, "Clear water table"},
    {"&Operations", "&Water map", 32931, "Clear water salinity"},
    {"&Operations", "", -1, "&Attributes map"},
    {"&Operations", "&Attributes map", 32789, "&Generate map..."},
    {"&Operations", "&Attributes map", 0, nullptr},
    {"&Operations", "&Attributes map", 307, "&Edit attributes map in 3D"},
    {"&Operations", "&Attributes map", 0, nullptr},
    {"&Operations", "&Attributes map", 32919, "E&xport type info list..."},
    {"&Operations", "", -1, "Terrain &normals"},
    {"&Operations", "Terrain &normals", 32777, "&Generate map..."},
    {"&Operations", "", -1, "&Light map"},
    {"&Operations", "&Light map", 32799, "&Generate map..."},
    {"&Operations", "", -1, "&Texture map"},
    {"&Operations", "&Texture map", 32821, "&Generate map..."},
    {"&Operations", "&Texture map", 0, nullptr},
    {"&Operations", "&Texture map", 323, "&Edit texture map in 3D"},
    {"&Operations", "", -1, "Al&pha maps"},
    {"&Operations", "Al&pha maps", 32966, "&Generate maps..."},
    {"&Operations", "Al&pha maps", 259, "Alpha e&xpress..."},
    {"&Operations", "", -1, "&Mask maps"},
    {"&Operations", "&Mask maps", 33168, "Generate masks..."},
    {"Layers", "", 277, "&New map layer..."},
    {"Layers", "", 291, "&Import layer..."},
    {"Layers", "", 32937, "E&xport layer...\tCtrl+E"},
    {"Layers", "", 269, "&Reload layer"},
    {"Layers", "", 274, "&Close layer"},
    {"Layers", "", 0, nullptr},
    {"Layers", "", 33074, "&Edit layer..."},
    {"Layers", "", 0, nullptr},
    {"Layers", "", 33103, "Re&size..."},
    {"Layers", "", 33160, "Cro&p"},
    {"Layers", "", -1, "R&otate"},
    {"Layers", "R&otate", 33120, "Rotate CW"},
    {"Layers", "R&otate", 33119, "Rotate CCW"},
    {"Layers", "", -1, "&Mirror"},
    {"Layers", "&Mirror", 33121, "Mirror &X-axis"},
    {"Layers", "&Mirror", 33122, "Mirror &Y-axis"},
    {"Layers", "&Mirror", 33123, "Mirror &both axes"},
    {"Layers", "", -1, "Mos&aic"},
    {"Layers", "Mos&aic", 32977, "Duplicate tile borders"},
    {"Tools", "", 32861, "&Default (info)"},
    {"Tools", "", 32898, "&Ruler"},
    {"Tools", "", 32910, "&Select area"},
    {"Tools", "", 32859, "&Zoom"},
    {"Tools", "", 0, nullptr},
    {"Tools", "", 33074, "&Edit active map layer"},
    {"Tools", "", 0, nullptr},
    {"Tools", "", 32840, "Design map brush"},
    {"Tools", "", 265, "Heightfield editor (3D)"},
    {"Tools", "", 282, "Attributes map brush"},
    {"Tools", "", 307, "Attributes map brush (3D)"},
    {"Tools", "", 32847, "Water flood tool"},
    {"Tools", "", 32929, "Water delete tool"},
    {"Tools", "", 33080, "Texture map brush"},
    {"Tools", "", 323, "Texture map brush (3D)"},
    {"Tools", "", 284, "8-bit brush"},
    {"Tools", "", 287, "RGB brush"},
    {"Tools", "", 301, "RGBA brush"},
    {"Tools", "", 33091, "Indexed map brush"},
    {"Extensions", "", 33030, "Extension &manager..."},
    {"Scripts", "", 32983, "Script &manager..."},
    {"Scripts", "", 0, nullptr},
    {"Scripts", "", 32980, "&New script..."},
    {"Scripts", "", 32981, "&Edit script..."},
    {"Scripts", "", 33087, "Set &preferred editor..."},
    {"Scripts", "", 0, nullptr},
    {"Graphs", "", 33171, "Graph &manager..."},
    {"Graphs", "", 33127, "Graph &editor..."},
    {"Resources", "", -1, "Climates"},
    {"Resources", "Climates", 32997, "Climate manager..."},
    {"Resources", "Climates", 33170, "New climate..."},
    {"Resources", "", -1, "Materials"},
    {"Resources", "Materials", 295, "Material manager..."},
    {"Resources", "Materials", 33169, "New material..."},
    {"Resources", "", -1, "Masks"},
    {"Resources", "Masks", 33172, "Mask manager..."},
    {"Resources", "Masks", 33163, "New mask..."},
    {"Resources", "Masks", 33164, "Edit mask..."},
    {"Resources", "", -1, "Overlays"},
    {"Resources", "Overlays", 33025, "&Overlay manager..."},
    {"Utilities", "", 32943, "Throttle &CPU..."},
    {"Utilities", "", 32938, "&RAM chart"},
    {"Utilities", "", 0, nullptr},
    {"Utilities", "", 32857, "&Unify mosaic scales"},
    {"Utilities", "", 0, nullptr},
    {"Utilities", "", 32928, "&Event log"},
    {"Settings", "", 32960, "&Project settings..."},
    {"Settings", "", 33101, "&Georeferencing...."},
    {"Settings", "", 0, nullptr},
    {"Settings", "", 306, "Multi-thread settings..."},
    {"Settings", "", 33178, "Mosaic cache settings..."},
    {"Settings", "", 32999, "Local settings..."},
    {"Settings", "", 32949, "File paths..."},
    {"Settings", "", 32963, "Windows..."},
    {"Settings", "", 32976, "Presets..."},
    {"Settings", "", 33001, "Strings..."},
    {"Settings", "", 32922, "Explore all..."},
    {"Settings", "", 0, nullptr},
    {"Settings", "", 33088, "Load patch file..."},
    {"&Help", "", 33023, "&Walk-through guide"},
    {"&Help", "", 0, nullptr},
    {"&Help", "", 32964, "&Help (on-line)\tCtrl+H"},
    {"&Help", "", 33028, "Support &forum\tCtrl+F"},
    {"&Help", "", 32965, "&M4TR website"},
    {"&Help", "", 0, nullptr},
    {"&Help", "", 309, "&Check for updates"},
    {"&Help", "", 0, nullptr},
    {"&Help", "", 57664, "&About M4TR"},
};

const char* const kMenus[] = {"&File", "Edit", "&View", "&Operations", "Layers", "Tools", "Extensions",
                              "Scripts", "Graphs", "Resources", "Utilities", "Settings", "&Help"};
} // namespace

int MenuIdFromCommand(int command)
{
    if (command >= 32767 && command < 34000)
        return command - 32767 + 20000;
    if (command >= 57600 && command < 60000)
        return command - 57600 + 21000;
    return command;
}

int CommandFromMenuId(int menuId)
{
    if (menuId >= 20000 && menuId < 21000)
        return menuId - 20000 + 32767;
    if (menuId >= 21000 && menuId < 23400)
        return menuId - 21000 + 57600;
    return menuId;
}

wxMenuBar* BuildMainMenu()
{
    auto* bar = new wxMenuBar;
    for (const char* title : kMenus)
    {
        auto* menu = new wxMenu;
        std::map<std::string, wxMenu*> submenus{{"", menu}};
        for (const MenuRow& row : kRows)
        {
            if (std::string(row.Menu) != title)
                continue;
            wxMenu* parent = submenus[row.Parent];
            if (!parent)
                continue;
            if (row.Id == 0)
                parent->AppendSeparator();
            else if (row.Id < 0)
            {
                auto* sub = new wxMenu;
                submenus[row.Text] = sub;
                parent->AppendSubMenu(sub, wxString::FromUTF8(row.Text));
            }
            else
                parent->Append(MenuIdFromCommand(row.Id), wxString::FromUTF8(row.Text));
        }
        bar->Append(menu, wxString::FromUTF8(title));
    }
    return bar;
}
