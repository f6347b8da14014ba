/*
 * Keeps one row of fixed data for each wizard pane type and ties it to the factory that makes the
 * pane object. WizardPane_RegisterClass hands the type to the type factory with a creator
 * generated for its row, then stores the pane factory. When a pane variable is made, the creator
 * asks ProgramWindows().PaneClass for the factory and calls it. The row number is the common index
 * of the table, the creators and the two registration arrays. The remaining functions build guide
 * addresses and read or write the options in a pane's FlagList.
 */
#include "ui/wizard/WizardPaneTypes.h"

#include <array>
#include <iterator>
#include <utility>

#include "base/Log.h"
#include "ui/program/ProgramWindows.h"
#include "ui/wizard/CWizardPane.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace
{
// The type id must be unique, since RowOf takes the first match. A new row needs no other change
// here: the size of the arrays and the number of creators follow from the table.
const WizardPaneTypeInfo kPaneTypes[] = {
    {201, "WizardPane_Open", "CWizardPane_Open", "CWizardPaneDlg_Open", 193, "Open project", "Open", "", 225, 130,
     "m4tr:userguide:io:projects#loading_projects", 0},
    {202, "WizardPane_Import", "CWizardPane_Import", "CWizardPaneDlg_Import", 191, "Import height map", "Import", "",
     210, 70, "", 0},
    {203, "WizardPane_ImportImageHF", "CWizardPane_ImportImageHF", "CWizardPaneDlg_ImportImageHF", 192,
     "Heightfield import options", "ImportImage", "", 210, 140, "m4tr:userguide:io:import:hf#importing_from_images", 0},
    {204, "WizardPane_ImportDM", "CWizardPane_ImportDM", "CWizardPaneDlg_ImportDM", 199, "Import design map",
     "ImportDesign", "", 210, 160, "m4tr:userguide:io:import:dm", 0},
    {205, "WizardPane_Algorithms", "CWizardPane_Algorithms", "CWizardPaneDlg_Algorithms", 194, "Select project type",
     "Algorithms", "", 210, 140, "m4tr:userguide:newmap", 1},
    {206, "WizardPane_Design", "CWizardPane_Design", "CWizardPaneDlg_Design", 197, "Design map size", "DesignSize",
     "DM.Size", 210, 60, "", 3},
    {207, "WizardPane_Design2", "CWizardPane_Design2", "CWizardPaneDlg_Design2", 198, "Design map parameters",
     "DesignParams", "DM.Params", 240, 175, "", 4},
    {208, "WizardPane_Fractal", "CWizardPane_Fractal", "CWizardPaneDlg_Fractal", 195, "Fractal parameters",
     "HF.Fractal", "HF.Fractal", 210, 130, "m4tr:userguide:newmap:fractal", 0},
    {209, "WizardPane_Perlin", "CWizardPane_Perlin", "CWizardPaneDlg_Perlin", 196, "Perlin parameters", "HF.Perlin",
     "HF.Perlin", 210, 105, "m4tr:userguide:newmap:perlin", 0},
    {210, "WizardPane_WaterFlood", "CWizardPane_WaterFlood", "CWizardPaneDlg_WaterFlood", 235, "Water flooding",
     "WaterFlood", "WM.Wflood", 210, 130, "m4tr:userguide:ops:wm#flooding_the_water_map", 8},
    {211, "WizardPane_WaterTable", "CWizardPane_WaterTable", "CWizardPaneDlg_WaterTable", 203,
     "Water-table modelling", "WaterTable", "WM.Wtable", 210, 160, "m4tr:userguide:ops:wm#flooding_the_water-table", 9},
    {212, "WizardPane_LightMap", "CWizardPane_LightMap", "CWizardPaneDlg_LightMap", 204, "Light mapping", "LightMap",
     "LM.GenLM", 285, 110, "m4tr:userguide:ops:lm#the_light_mapping_wizard", 13},
    {2121, "WizardPane_LightMap2", "CWizardPane_LightMap2", "CWizardPaneDlg_LightMap2", 223, "Light mapping",
     "LightMap2", "LM.Pane2", 210, 150, "m4tr:userguide:ops:lm#the_light_mapping_wizard", 14},
    {2122, "WizardPane_LM_Water", "CWizardPane_LM_Water", "CWizardPaneDlg_LM_Water", 205, "Light/water effects",
     "WaterAbs", "LM.WaterAbs", 240, 160, "m4tr:userguide:ops:lm#light_absorption_by_water", 15},
    {213, "WizardPane_Texture", "CWizardPane_Texture", "CWizardPaneDlg_Texture", 202, "Texture settings", "Texture",
     "TX", 210, 140, "m4tr:userguide:ops:tx#generating_the_texture_map", 17},
    {214, "WizardPane_TX_Alpha", "CWizardPane_TX_Alpha", "CWizardPaneDlg_TX_Alpha", 208, "Combine alpha layers",
     "TX_Alpha", "", 355, 175, "m4tr:userguide:ops:alpha#generating_alpha_maps", 0},
    {215, "WizardPane_TX_Alpha2", "CWizardPane_TX_Alpha2", "CWizardPaneDlg_TX_Alpha2", 211, "Alpha map options",
     "TX_Alpha2", "Alpha", 240, 160, "m4tr:userguide:ops:alpha#file_output", 0},
    {216, "WizardPane_Export", "CWizardPane_Export", "CWizardPaneDlg_Export", 216, "Export map", "Export", "", 210, 135,
     "m4tr:userguide:io:export:active", 0},
    {217, "WizardPane_Mosaic", "CWizardPane_Mosaic", "CWizardPaneDlg_Mosaic", 213, "Mosaic map settings", "Mosaic", "",
     210, 95, "", 0},
    // The calculation queue starts guide pages 20 to 25 itself, per stage.
    {218, "WizardPane_Automation", "CWizardPane_Automation", "CWizardPaneDlg_Automation", 241, "Calculation queue",
     "Automation", "", 160, 145, "", 0},
    {219, "WizardPane_AM", "CWizardPane_AM", "CWizardPaneDlg_AM", 302, "Attributes map calc.", "AttribMap", "AM", 210,
     100, "m4tr:userguide:ops:am:genmap", 26},
    {220, "WizardPane_Normals", "CWizardPane_Normals", "CWizardPaneDlg_TN", 303, "Normal mapping", "Normals", "TN", 210,
     120, "m4tr:userguide:ops:tn#the_normal_mapping_wizard", 27},
    {221, "WizardPane_HF", "CWizardPane_HF", "CWizardPaneDlg_HF", 327, "Heightfield size", "HF.Size", "HF.Size", 210,
     165, "", 2},
    {222, "WizardPane_Finalisation", "CWizardPane_Finalisation", "CWizardPaneDlg_Finalisation", 383, "Finalisation",
     "Finalisation", "", 217, 135, "m4tr:userguide:ops:finalisation", 0},
};
constexpr std::size_t kCount = std::size(kPaneTypes);

// The factory behind each row; null = not registered.
std::array<WizardPaneFactory, kCount> g_Factories{};
// Whether the row's type was handed to the type factory (once per process).
std::array<bool, kCount> g_TypeRegistered{};

// The ids have gaps in their order, so the row is searched and not calculated: 212 is row 11, 2121
// and 2122 are rows 12 and 13, and 213 is row 14. Callers must test for -1 before they use the
// result as an index.
int RowOf(VarID type)
{
    for (std::size_t i = 0; i < kCount; ++i)
        if (kPaneTypes[i].Type == type)
            return static_cast<int>(i);
    return -1;
}

// The type factory's create callback has no context, so each row gets its
// own trampoline.
template <std::size_t Row> void* CreatePane()
{
    // The factory is looked up at each creation, not stored with the type, so a class that the
    // seam gives later is used without registering the type again.
    const WizardPaneFactory factory = ProgramWindows().PaneClass(kPaneTypes[Row].Type);
    if (!factory)
        return nullptr;
    // An exception from a pane's constructor ends here: it is reported under the class name, and
    // the type factory gets null, as it does when there is no factory.
    try
    {
        return factory();
    }
    catch (...)
    {
        ReportError(std::string(kPaneTypes[Row].ClassName) + "::" + kPaneTypes[Row].ClassName +
                    " error:\r\n - constructor has thrown an exception");
        return nullptr;
    }
}

void FreePane(void* pData)
{
    // The pointer went into void* as a CWizardPane*, so it has to come back as exactly that type.
    // The virtual destructor then destroys the derived pane.
    delete static_cast<CWizardPane*>(pData);
}

template <std::size_t... Rows> constexpr auto MakeCreators(std::index_sequence<Rows...>)
{
    // Expands to &CreatePane<0>, &CreatePane<1> and so on, one function per row, so that entry n
    // creates the type of table row n.
    return std::array<void* (*)(), sizeof...(Rows)>{&CreatePane<Rows>...};
}
constexpr auto kCreators = MakeCreators(std::make_index_sequence<kCount>());

bool HandToTypeFactory(std::size_t row)
{
    // Both WizardPane_RegisterClass and WizardPane_IsRegistered come here, so the flag keeps a
    // type from being registered twice. It is set only after success; a refused type is tried
    // again at the next call.
    if (g_TypeRegistered[row])
        return true;
    const VarTypeOps ops{kCreators[row], FreePane, nullptr, nullptr, nullptr};
    if (!VARFAC_RegisterType(kPaneTypes[row].Type, ops))
        return false;
    g_TypeRegistered[row] = true;
    return true;
}
} // namespace

const WizardPaneTypeInfo* WizardPane_TypeTable(std::size_t& count)
{
    // The table is static, so the returned pointer stays valid as long as the program runs, and
    // the caller must not free it.
    count = kCount;
    return kPaneTypes;
}

const WizardPaneTypeInfo* WizardPane_GetTypeInfo(VarID type)
{
    const int row = RowOf(type);
    return row < 0 ? nullptr : &kPaneTypes[row];
}

bool WizardPane_RegisterClass(VarID type, WizardPaneFactory factory)
{
    const int row = RowOf(type);
    if (row < 0)
    {
        ReportError("WizardPane_RegisterClass error:\r\n - VarID " + std::to_string(type) + " is no wizard pane type");
        return false;
    }
    const WizardPaneTypeInfo& info = kPaneTypes[row];
    if (!factory)
    {
        ReportError(std::string("WizardPane_RegisterClass error:\r\n - no class given for '") + info.TypeName + "'");
        return false;
    }
    // Repeating a registration does nothing and succeeds. A different factory is refused below,
    // and the first one stays in force.
    if (g_Factories[row] == factory)
        return true;
    if (g_Factories[row])
    {
        ReportError(std::string("WizardPane_RegisterClass error:\r\n - '") + info.TypeName +
                    "' is registered already");
        return false;
    }
    // The type factory comes first: if it refuses, g_Factories stays empty for this row and the
    // call can be repeated. If WizardPane_IsRegistered has already handed the type over, this step
    // succeeds at once.
    if (!HandToTypeFactory(static_cast<std::size_t>(row)))
        return false;
    g_Factories[row] = factory;
    return true;
}

bool WizardPane_IsRegistered(VarID type)
{
    // The tests below depend on their order: the row must be valid before it is used as an index,
    // and a type without a class must not reach the type factory.
    const int row = RowOf(type);
    // A class the seam gives for a type nobody registered (a test's) reaches
    // the type factory here, before the first pane of it is made.
    return row >= 0 && ProgramWindows().PaneClass(type) != nullptr &&
           HandToTypeFactory(static_cast<std::size_t>(row));
}

WizardPaneFactory CProgramWindows::PaneClass(VarID type)
{
    // Null means either an id outside the table or a type whose class is not registered;
    // WizardPane_GetTypeInfo tells the two apart.
    const int row = RowOf(type);
    return row < 0 ? nullptr : g_Factories[row];
}

std::string WizardPane_HelpPath(const char* pageId)
{
    // A null and an empty id both give an empty string, so no path with an empty id is made.
    if (!pageId || !*pageId)
        return {};
    return std::string("/docs/doku.php?id=") + pageId;
}

std::string WizardPane_HelpUrl(const std::string& helpPage)
{
    if (helpPage.empty())
        return {};
    // The page may be a full path or a page id alone. Only text that starts with "/docs/" counts
    // as a path: rfind with position 0 looks at the start and nowhere else.
    std::string path = helpPage;
    if (path.rfind("/docs/", 0) != 0)
        path = WizardPane_HelpPath(helpPage.c_str());
    std::string web;
    VarID id = VarID_none;
    // The default is used when the setting cannot be read and also when it is empty.
    if (!GetPathSetting("M4TR.User-guide.Web", web, id) || web.empty())
        web = "https://m4tr.example.org/docs/";
    // The pages are paths on the guide's host: keep scheme and host only.
    const std::size_t scheme = web.find("://");
    // The search must start behind "://", or its own slashes would be taken for the end of the
    // host. For an "https" address the separator is at 5, so the search starts at 8. Without a
    // scheme it starts at 0, and without a further slash the whole setting is kept.
    const std::size_t hostEnd = web.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (hostEnd != std::string::npos)
        web.erase(hostEnd);
    return web + path;
}

bool WizardPane_GetOption(const CVarList& flags, const char* option)
{
    bool value = false;
    // An item of another type counts as not set, as does a null option name. The caller cannot
    // tell a missing option from one stored as false.
    if (!option || flags.GetItemTypeA(option) != VarID_bool || !flags.GetItemValueA(option, VarID_bool, &value))
        return false;
    return value;
}

void WizardPane_SetOption(CVarList& flags, const char* option, bool value)
{
    // A failure is only reported, not returned, so the caller goes on with the option unset or at
    // its earlier value.
    if (!option || !flags.SetItemValueA(option, VarID_bool, &value))
        ReportError(std::string("WizardPane_SetOption error:\r\n - cannot set option '") + (option ? option : "") + "'");
}

void WizardPane_SetFileName(CVarList& flags, const std::string& path)
{
    if (!flags.SetItemValueA(WIZOPT_FILENAME, VarID_string, &path))
        ReportError("WizardPane_SetFileName error:\r\n - cannot set file name");
}

bool WizardPane_GetFileName(const CVarList& flags, std::string& path)
{
    // The type is tested first, so path is not touched when the item is missing or is no string.
    // Unlike in WizardPane_GetOption, false here means that there is no file name.
    return flags.GetItemTypeA(WIZOPT_FILENAME) == VarID_string &&
           flags.GetItemValueA(WIZOPT_FILENAME, VarID_string, &path);
}
