// The renderer window's menu and toolbar: building them, keeping their
// checks and enabled states with the window's state, and the commands they
// and the command keys give, with their prompts and dialogs.
#include "CTessaronCommands.h"

#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <cstring>
#include <iterator>
#include <span>
#include <vector>

#include "CHfTool_dlg.h"
#include "CTessaronFrame.h"
#include "CTessaronWnd.h"
#include "TessaronBox.h"
#include "TessaronDialogs.h"
#include "TessaronInput.h"
#include "TessaronPictures.h"
#include "TessaronRules.h"
#include "sdk/CqMap.h"
#include "sdk/CqSelectors.h"
#include "sdk/CqStr.h"
#include "sdk/qelFileFuncs.h"
#include "sdk/qelSDK.h"

namespace
{
// The first choice in PathCapUI. Picking it leaves the name empty there, which leads on to the
// prompt for a typed name.
constexpr const char* kNewPath = "[ new path ]";

// The buttons of commands that carry a check mark stay pressed while it is set.
bool IsToggleButton(int command)
{
    // BuildMenus creates these buttons as check tools, and only such tools can be pressed in by
    // SetMenuItemState. A command that gets a checked menu row and also has a button belongs in
    // this list too.
    switch (command)
    {
    case 12022: case 32797: case 12015: case 12030: case 12031: case 32791: case 32792: case 32795:
    case 12005: case 12004: case 12003: case 12006: return true;
    default: return false;
    }
}

// Pictures go onto menu items before they join their menu.
void AppendWithBitmap(wxMenu* menu, int id, const char* text, const wxBitmap& bitmap, const char* help = "")
{
    auto* item = new wxMenuItem(menu, id, text, help);
    item->SetBitmap(bitmap);
    menu->Append(item);
}

// One line of a menu: a plain or checked item, an item with a picture, a
// separator or a submenu of its own rows.
struct MenuRow
{
    // The kind decides which of the other fields BuildMenu reads: Separator uses none of them, Sub
    // only Text, Rows and Count, and PictureId is read for Picture alone.
    enum Kind
    {
        Plain,
        Check,
        Picture,
        Separator,
        Sub,
    } Type;
    int Command = 0;
    const char* Text = "";
    const char* Help = "";
    // The menu item's picture has a number apart from the command: Undo is command 57643 with
    // picture 12038 here, while its toolbar button looks its picture up by 57643.
    int PictureId = 0;
    const MenuRow* Rows = nullptr;
    std::size_t Count = 0;
};

// In the toolkit's menu texts '&' marks the letter to underline, and what follows the tab is the
// shortcut key, as 'H' for the heightfield tools. Changing the text after the tab therefore
// changes a key.
constexpr MenuRow kEditMenu[] = {
    {MenuRow::Check, 12015, "&Heightfield tools\tH"},
    {MenuRow::Check, 12030, "&Attributes brush"},
    {MenuRow::Check, 12031, "&Texture brush"},
    {MenuRow::Separator},
    {MenuRow::Picture, 57643, "&Undo\tCtrl+Z", "", 12038},
    {MenuRow::Picture, 12017, "&Backup", "", 12039},
    {MenuRow::Picture, 12019, "&Restore", "", 12040},
};
constexpr MenuRow kViewMenu[] = {
    {MenuRow::Check, 12022, "&Pause\tP", "Pause or resume rendering"},
    {MenuRow::Separator},
    {MenuRow::Check, 12005, "Te&xtured"},
    {MenuRow::Check, 12004, "P&olygon"},
    {MenuRow::Check, 12003, "&Wireframe"},
    {MenuRow::Separator},
    {MenuRow::Check, 32797, "Record &video...", "Record the view as a video"},
    // Record video carries a check mark, and the toolkit shows no picture
    // beside one; the two captures have theirs.
    {MenuRow::Picture, 12014, "&Capture to file...\tC", "Save screen capture to image file", 12042},
    {MenuRow::Picture, 32771, "Capture to c&lipboard", "", 12043},
    {MenuRow::Separator},
    {MenuRow::Check, 32786, "&Toolbar"},
    {MenuRow::Separator},
    {MenuRow::Plain, 12013, "Cl&ose", "Close the renderer"},
};
constexpr MenuRow kPositionMenu[] = {
    {MenuRow::Plain, 12010, "&Teleport\tT"},
    {MenuRow::Plain, 32827, "&Speed"},
    {MenuRow::Separator},
    {MenuRow::Check, 32818, "Path &record...", "Record the camera's movement"},
    {MenuRow::Check, 32819, "Path &playback...", "Play a recorded camera path"},
};
constexpr MenuRow kTerrainMenu[] = {
    {MenuRow::Plain, 12025, "&Select texture..."},
    {MenuRow::Check, 12009, "&View-optimised mesh"},
    {MenuRow::Check, 12024, "&Colour by elevation"},
    {MenuRow::Check, 12028, "Show &detail map"},
};
constexpr MenuRow kAtmosphereMenu[] = {
    {MenuRow::Check, 12006, "Show s&kybox"},
    {MenuRow::Plain, 32808, "Sky &colour..."},
    {MenuRow::Separator},
    {MenuRow::Check, 12007, "Show &fog"},
    {MenuRow::Plain, 32801, "Fog c&olour..."},
    {MenuRow::Plain, 32811, "Fog &start..."},
    {MenuRow::Plain, 32812, "Fog &end..."},
};
constexpr MenuRow kLightingMenu[] = {
    {MenuRow::Check, 12026, "&Runtime lighting over texture"},
    {MenuRow::Check, 32829, "&Smooth shading"},
};
constexpr MenuRow kOptionsMenu[] = {
    {MenuRow::Sub, 0, "&Terrain", "", 0, kTerrainMenu, std::size(kTerrainMenu)},
    {MenuRow::Sub, 0, "&Atmosphere", "", 0, kAtmosphereMenu, std::size(kAtmosphereMenu)},
    {MenuRow::Sub, 0, "&Lighting", "", 0, kLightingMenu, std::size(kLightingMenu)},
    {MenuRow::Separator},
    {MenuRow::Check, 12012, "Show &HUD"},
    {MenuRow::Check, 12008, "Show &water"},
    {MenuRow::Check, 32806, "Show c&ursor object"},
    {MenuRow::Check, 32799, "&Frustum culling"},
    {MenuRow::Check, 32826, "Show camera &paths and presets"},
};
constexpr MenuRow kScriptsMenu[] = {
    {MenuRow::Plain, 32822, "Script &editor..."},
    {MenuRow::Plain, 32823, "&Run script file..."},
};
constexpr MenuRow kHelpMenu[] = {
    {MenuRow::Plain, 12021, "List of &controls (PDF)"},
    {MenuRow::Plain, 12016, "On-line &users' guide"},
};
// The menu bar: each menu's title and rows.
constexpr struct
{
    const char* Title;
    const MenuRow* Rows;
    std::size_t Count;
} kMenuBar[] = {
    {"&Edit", kEditMenu, std::size(kEditMenu)},
    {"&View", kViewMenu, std::size(kViewMenu)},
    {"&Position", kPositionMenu, std::size(kPositionMenu)},
    {"&Options", kOptionsMenu, std::size(kOptionsMenu)},
    {"&Scripts", kScriptsMenu, std::size(kScriptsMenu)},
    {"&Help", kHelpMenu, std::size(kHelpMenu)},
};

// Walks one table and makes a toolkit menu from it, calling itself for each Sub row, so the
// nesting of the tables becomes the nesting of the menus. The returned menu has no owner yet:
// BuildMenus hands it to the menu bar, and the Sub case to its parent menu.
wxMenu* BuildMenu(const MenuRow* rows, std::size_t count)
{
    auto* menu = new wxMenu;
    for (const MenuRow& row : std::span(rows, count))
        switch (row.Type)
        {
        case MenuRow::Plain:
            menu->Append(TessaronToolkitId(row.Command), row.Text, row.Help);
            break;
        case MenuRow::Check:
            menu->AppendCheckItem(TessaronToolkitId(row.Command), row.Text, row.Help);
            break;
        case MenuRow::Picture:
            AppendWithBitmap(menu, TessaronToolkitId(row.Command), row.Text, TessaronPicture(row.PictureId),
                             row.Help);
            break;
        case MenuRow::Separator:
            menu->AppendSeparator();
            break;
        case MenuRow::Sub:
            menu->AppendSubMenu(BuildMenu(row.Rows, row.Count), row.Text);
            break;
        }
    return menu;
}

// Builds the option text that PromptChoice takes: 'a' and 'b' give 'a|b', with no bar at either
// end. An empty list gives an empty text, so the callers test for names first.
std::string JoinOptions(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
    {
        if (!joined.empty())
            joined += "|";
        joined += name;
    }
    return joined;
}
} // namespace

// Builds the menu bar from the tables, then the toolbar from the list of button commands, and
// leaves both to the frame. The menu bar is set first, so a toolbar that cannot be made ends the
// method with the menus already in place.
void CTessaronCommands::BuildMenus()
{
    wxFrame* frame = m_Wnd.m_pFrame;
    auto* menus = new wxMenuBar;
    for (const auto& [title, rows, count] : kMenuBar)
        menus->Append(BuildMenu(rows, count), title);
    frame->SetMenuBar(menus);

    wxToolBar* bar = frame->CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL);
    if (!bar)
    {
        qelReportError("CTessaronWnd::ShowWnd error:\r\n - cannot show toolbar.");
        return;
    }
    bar->SetToolBitmapSize(wxSize(20, 15));
    // The buttons in their fixed order (0 is a separator); only pause and
    // capture to file carry a tooltip and a status text.
    static const int kButtons[] = {12022, 32797, 12014, 32771, 0,     12015, 12030, 12031, 0,     57643,
                                   12017, 12019, 0,     32791, 32792, 32795, 0,     12005, 12004, 12003,
                                   0,     12006, 0,     32788, 32787, 32790, 32789};
    for (const int command : kButtons)
    {
        if (command == 0)
        {
            bar->AddSeparator();
            continue;
        }
        wxString tip, status;
        if (command == 12014)
        {
            tip = "Save to image file.";
            status = "Save screen capture to image file";
        }
        else if (command == 12022)
            tip = status = "Pause or resume rendering";
        const wxItemKind kind = IsToggleButton(command) ? wxITEM_CHECK : wxITEM_NORMAL;
        // The id goes through TessaronToolkitId just as for the menu items, so a button and a menu
        // row of one command share an id and SetMenuItemState reaches both with it.
        bar->AddTool(TessaronToolkitId(command), wxEmptyString, TessaronPicture(command), wxNullBitmap, kind, tip,
                     status);
    }
    bar->Realize();
    // The toolbar never keeps the keyboard: keys typed on it go to the view.
    bar->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) {
        // The focus is moved later, through CallAfter, because changing it from inside the
        // toolbar's own focus event would interfere with the change still under way.
        if (wxGLCanvas* canvas = m_Wnd.Canvas())
            canvas->CallAfter([canvas] { canvas->SetFocus(); });
    });
    bar->Bind(wxEVT_CHAR, [this](wxKeyEvent& e) { m_Wnd.m_Input.OnChar(e.GetKeyCode()); });
}

// Brings the menu item and the button of one command to the same state. Either may be missing: fog
// has no button, walking no menu row. Check and ToggleTool raise no command event in the toolkit,
// so a refresh from UpdateMenu does not set the commands off again.
void CTessaronCommands::SetMenuItemState(int command, bool checked, bool enabled)
{
    const int id = TessaronToolkitId(command);
    wxFrame* frame = m_Wnd.m_pFrame;
    if (!frame)
        return;
    if (wxMenuBar* menus = frame->GetMenuBar())
        if (wxMenuItem* item = menus->FindItem(id))
        {
            // The checked value is dropped for plain items, which lets UpdateMenu pass false for
            // Undo, Backup and Restore just to set their enabled state.
            if (item->IsCheckable())
                item->Check(checked);
            item->Enable(enabled);
        }
    if (wxToolBar* bar = frame->GetToolBar())
        if (bar->FindById(id))
        {
            bar->EnableTool(id, enabled);
            if (bar->FindById(id)->CanBeToggled())
                bar->ToggleTool(id, checked);
        }
}

// Reads the state afresh from the input tool, the scene and the config and sets the marks from it,
// rather than flipping them. It can therefore be called after any command, and a second call in a
// row changes nothing more.
void CTessaronCommands::UpdateMenu()
{
    if (!m_Wnd.m_pFrame)
        return;
    const CTessaronInputTool& input = m_Wnd.m_Input;
    CTessaronScenePainter& scene = m_Wnd.m_Painter;
    const int mode = input.GetMouseMode();
    // Modes from 2 up are the editing tools: 2 heightfield, 3 attributes and 4 texture, as the
    // first entries below show. Undo, Backup and Restore are enabled in these alone.
    const bool editing = mode >= 2;
    const int render = scene.Landscape().GetRenderMode();
    CtHeightfield& hf = scene.Landscape().Heightfield();
    const std::pair<int, bool> checks[] = {
        {12015, mode == 2},
        {12030, mode == 3},
        {12031, mode == 4},
        {12003, render == tessaron::RENDER_WIREFRAME},
        {12004, render == tessaron::RENDER_POLYGON},
        {12005, render == tessaron::RENDER_TEXTURED},
        {32786, m_ToolbarVisible},
        {32792, !input.IsWalking()},
        {32791, input.IsWalking()},
        {32795, input.IsTurbo()},
        {12012, scene.Hud().Visible},
        {12008, scene.Landscape().WaterShown},
        {12007, m_Wnd.m_Config.FogEnabled},
        {12006, m_Wnd.m_Config.SkyboxShown},
        {32799, scene.Camera().FrustumCulling},
        {12009, scene.Landscape().OptimiseForView},
        {12024, hf.ElevLutEnabled},
        {12026, hf.UseRuntimeLight},
        {32829, hf.SmoothRuntimeLightNormals},
        {12028, hf.DetailShown},
        {32806, m_Wnd.m_Config.CursorShown},
        {32826, m_Wnd.m_Config.ShowPathsAndPresets},
    };
    for (const auto& [id, checked] : checks)
        SetMenuItemState(id, checked, true);
    SetMenuItemState(32797, m_Wnd.m_VideoRecording, true);
    // Recording a path and playing one back exclude each other: while one runs, the other's item
    // is greyed. OnMenuCommand tests the same flags again before it opens a dialog.
    SetMenuItemState(32818, m_Wnd.m_PathRecording, !m_Wnd.m_PathPlaying);
    SetMenuItemState(32819, m_Wnd.m_PathPlaying, !m_Wnd.m_PathRecording);
    for (const int id : {12017, 12019, 57643})
        SetMenuItemState(id, false, editing);
}

void CTessaronCommands::TogglePause()
{
    m_Wnd.SetPause(!m_Wnd.IsPaused());
    // A paused window leaves the tool modes: nothing would follow the mouse.
    if (m_Wnd.IsPaused() && m_Wnd.m_Input.GetMouseMode() != 0)
        m_Wnd.m_Input.SetMouseMode(0);
}

// Handles the commands of the menus and passes any other number on to OnCommand. Cases that break
// share the UpdateMenu at the end. The result tells whether the number belongs to a command at
// all, not whether the command succeeded.
bool CTessaronCommands::OnMenuCommand(int id)
{
    CTessaronScenePainter& scene = m_Wnd.m_Painter;
    CtLandscape& landscape = scene.Landscape();
    TessaronConfig& config = m_Wnd.m_Config;
    CtHeightfield& hf = landscape.Heightfield();
    const auto current = [this] { return m_Wnd.MakeCurrent(); };
    switch (id)
    {
    case 12022: TogglePause(); break;
    case 12014: ScreenCapUI(); break;
    case 32771: CaptureToClipboard(); break;
    case 32786:
        // Hiding the bar changes the space left for the view, so the frame is laid out again first
        // and the viewport follows after that.
        m_ToolbarVisible = !m_ToolbarVisible;
        if (wxToolBar* bar = m_Wnd.m_pFrame->GetToolBar())
        {
            bar->Show(m_ToolbarVisible);
            m_Wnd.m_pFrame->Layout();
            m_Wnd.m_pFrame->SendSizeEvent();
        }
        if (current())
            scene.glResize();
        break;
    case 12025: OnMenuSelecttexture(); break;
    case 12010: TeleportUI(); break;
    case 32818:
        if (m_Wnd.m_PathRecording)
            m_Wnd.PathCapStop();
        else if (!m_Wnd.m_PathPlaying)
            PathCapUI();
        break;
    case 32819:
        if (m_Wnd.m_PathPlaying)
            m_Wnd.PathPlayStop();
        else if (!m_Wnd.m_PathRecording)
            PathPlayUI();
        break;
    case 32797:
        if (m_Wnd.m_VideoRecording)
            m_Wnd.VideoCapStop();
        else
            VideoCapUI();
        break;
    case 32827: SpeedUI(); break;
    case 12009:
        // The assignment runs from right to left: the live flag is flipped and the config copy
        // takes the new value, so the two stay equal. The cases below with two targets work the
        // same way.
        config.OptimiseForView = landscape.OptimiseForView = !landscape.OptimiseForView;
        WriteSetting("Terrain.ROAM.OptimiseForView", landscape.OptimiseForView);
        break;
    case 12024:
        config.ElevLutEnabled = hf.ElevLutEnabled = !hf.ElevLutEnabled;
        WriteSetting("Terrain.ElevLUT.EnableFlag", hf.ElevLutEnabled);
        break;
    case 12028:
        if (!hf.DetailShown && !scene.HasMultiTexture())
        {
            const char* text =
                "Sorry, your system does not support OpenGL multi-texturing, and thus cannot render a detail map.";
            qelWriteToLog(text);
            TessaronBox(text, platform::MB_OK | platform::MB_ICONINFORMATION);
            return true;
        }
        // The flag is changed with the renderer paused; if the pause is refused, it stays as it
        // was. The marks are refreshed before drawing goes on.
        if (!m_Wnd.SetPause(true))
            return true;
        hf.DetailShown = !hf.DetailShown;
        UpdateMenu();
        WriteSetting("Terrain.DetailMap.IsShown", hf.DetailShown);
        m_Wnd.SetPause(false);
        return true;
    case 12006:
        config.SkyboxShown = !config.SkyboxShown;
        scene.Skybox().Visible = config.SkyboxShown;
        if (current())
            scene.InitAtmosphere();
        WriteSetting("Skybox.IsShown", config.SkyboxShown);
        break;
    case 32808: PromptColour("Set sky colour", config.SkyColour, "Atmosphere.SkyColour"); break;
    case 12007:
        config.FogEnabled = !config.FogEnabled;
        if (current())
            scene.InitAtmosphere();
        WriteSetting("Atmosphere.FogEnabled", config.FogEnabled);
        break;
    case 32801: PromptColour("Set fog colour", config.FogColour, "Atmosphere.FogColour"); break;
    case 32811: PromptFactor("Set min fog distance", config.FogStartFactor, "Atmosphere.FogDistanceFactorMin"); break;
    case 32812: PromptFactor("Set max fog distance", config.FogEndFactor, "Atmosphere.FogDistanceFactor"); break;
    case 12026:
        config.UseRuntimeLight = hf.UseRuntimeLight = !hf.UseRuntimeLight;
        WriteSetting("Terrain.Texture.UseRuntimeLight", hf.UseRuntimeLight);
        break;
    case 32829:
        config.SmoothRuntimeLightNormals = hf.SmoothRuntimeLightNormals = !hf.SmoothRuntimeLightNormals;
        WriteSetting("Terrain.Texture.SmoothRuntimeLightNormals", hf.SmoothRuntimeLightNormals);
        break;
    case 12012:
        config.ShowHUD = scene.Hud().Visible = !scene.Hud().Visible;
        WriteSetting("UI.ShowHUD", scene.Hud().Visible);
        break;
    case 12008:
        config.WaterShown = landscape.WaterShown = !landscape.WaterShown;
        WriteSetting("WaterMap.IsShown", landscape.WaterShown);
        break;
    case 32806:
        config.CursorShown = !config.CursorShown;
        scene.SetCursorObjectShown(config.CursorShown);
        WriteSetting("UI.CursorMesh.IsShown", config.CursorShown);
        break;
    case 32799:
        config.FrustumCulling = scene.Camera().FrustumCulling = !scene.Camera().FrustumCulling;
        WriteSetting("Camera.FrustumCulling", scene.Camera().FrustumCulling);
        break;
    case 32826:
        config.ShowPathsAndPresets = !config.ShowPathsAndPresets;
        WriteSetting("Camera.ShowPathsAndPresets", config.ShowPathsAndPresets);
        break;
    case 32822:
    case 32823:
        if (m_Wnd.SetPause(true))
        {
            qscript_Execute("qs", id == 32822 ? "QelScript.RunScriptUI" : "QelScript.RunScriptFileUI", nullptr);
            m_Wnd.SetPause(false);
        }
        break;
    case 12021: ShowControlsList(); break;
    case 12016: qscript_Execute("qs", "Tessaron.Help.OpenWiki", nullptr); break;
    default: return OnCommand(id);
    }
    UpdateMenu();
    return true;
}

// Handles the tool and render modes, editing, movement and the detail and distance steps. It is
// reached through a return in OnMenuCommand, which skips the UpdateMenu there, so walking, flying
// and turbo refresh the marks themselves. False means an unknown number.
bool CTessaronCommands::OnCommand(int id)
{
    CtLandscape& landscape = m_Wnd.m_Painter.Landscape();
    TessaronConfig& config = m_Wnd.m_Config;
    switch (id)
    {
    // Each tool command is a switch: if its tool is already shown it goes back to mouse mode 0,
    // otherwise it enters the tool's mode. HfTool may give null, hence the test before IsShown;
    // the two brushes are asked about through a script.
    case 12015: m_Wnd.m_Input.SetMouseMode(m_Wnd.m_Input.HfTool() && m_Wnd.m_Input.HfTool()->IsShown() ? 0 : 2); return true;
    case 12030: m_Wnd.m_Input.SetMouseMode(IsBrushShown("UI.AttribBrush.IsShown") ? 0 : 3); return true;
    case 12031: m_Wnd.m_Input.SetMouseMode(IsBrushShown("UI.TextureBrush.IsShown") ? 0 : 4); return true;
    case 12003: m_Wnd.SetRenderMode(tessaron::RENDER_WIREFRAME); return true;
    case 12004: m_Wnd.SetRenderMode(tessaron::RENDER_POLYGON); return true;
    case 12005: m_Wnd.SetRenderMode(tessaron::RENDER_TEXTURED); return true;
    case 12017: m_Wnd.m_Input.OnMenuBackup(); return true;
    case 12019: m_Wnd.m_Input.OnMenuRestore(); return true;
    case 57643: m_Wnd.m_Input.OnEditUndo(); return true;
    case 32791: m_Wnd.m_Input.SetWalking(true); UpdateMenu(); return true;
    case 32792: m_Wnd.m_Input.SetWalking(false); UpdateMenu(); return true;
    case 32795: m_Wnd.m_Input.SetTurbo(!m_Wnd.m_Input.IsTurbo()); UpdateMenu(); return true;
    case 32789: tessaron::RaiseTriangleTarget(landscape.TriangleTarget); return true;
    case 32790: tessaron::LowerTriangleTarget(landscape.TriangleTarget, landscape.FrameVariance); return true;
    case 32788:
        config.FarDistance = tessaron::LowerFarDistance(config.FarDistance);
        if (m_Wnd.MakeCurrent())
            ApplyFarDistance();
        return true;
    case 32787:
        config.FarDistance = tessaron::RaiseFarDistance(config.FarDistance, landscape.FrameVariance);
        if (m_Wnd.MakeCurrent())
            ApplyFarDistance();
        return true;
    default: return false;
    }
}

// The menu commands change the live flag first and ignore this result, so a failed write leaves
// the new state in force.
bool CTessaronCommands::WriteSetting(const char* key, bool value)
{
    return m_Wnd.m_Settings.WriteValue(key, qVarID_bool, &value);
}

// Lets the user edit a colour while the renderer is paused. The chosen bytes go straight into the
// config array the caller passes, then into the settings, and the atmosphere is set up again only
// if both steps worked. Cancel leaves the array untouched.
bool CTessaronCommands::PromptColour(const char* prompt, uint8_t colour[3], const char* setting)
{
    if (!m_Wnd.SetPause(true))
        return false;
    qelVar h = qvar_Create(qVarID_colour);
    bool ok = h && qvar_SetValue(h, colour) && qvar_EditUI(h, prompt, 0, nullptr);
    if (ok)
        ok = qvar_GetValue(h, colour) && m_Wnd.m_Settings.WriteValue(setting, qVarID_colour, colour);
    if (h)
        qvar_Delete(&h);
    if (ok && m_Wnd.MakeCurrent())
        m_Wnd.m_Painter.InitAtmosphere();
    m_Wnd.SetPause(false);
    return ok;
}

// Works as PromptColour does, for one number, but reads it into a copy first so that the config
// does not change when the read fails.
bool CTessaronCommands::PromptFactor(const char* prompt, float& factor, const char* setting)
{
    if (!m_Wnd.SetPause(true))
        return false;
    qelVar h = qvar_Create(qVarID_float);
    bool ok = h && qvar_SetValue(h, &factor) && qvar_EditUI(h, prompt, 0, nullptr);
    if (ok)
    {
        float value = factor;
        ok = qvar_GetValue(h, &value);
        if (ok)
        {
            // Negative entries count as 0: -0.5 is stored as 0, while 1.5 stays 1.5.
            factor = value < 0.0f ? 0.0f : value;
            ok = m_Wnd.m_Settings.WriteValue(setting, qVarID_float, &factor);
        }
    }
    if (h)
        qvar_Delete(&h);
    m_Wnd.SetPause(false);
    return ok;
}

// Shows the text for editing and returns the result in the same string, which is left as it was on
// cancel or failure. It does not pause the renderer itself; PathCapUI does so around it.
bool CTessaronCommands::PromptText(const char* prompt, std::string& text)
{
    CqStr value;
    CqList options;
    if (!value.GetHandle() || !options.GetHandle())
        return false;
    const bool no = false;
    options.SetItemValueA("AllowResize", qVarID_bool, &no);
    options.SetItemValueA("Multiline", qVarID_bool, &no);
    if (!qstr_SetText(value.GetHandle(), text.c_str()) || !value.EditUI(prompt, 0, options.GetHandle()))
        return false;
    text = value.GetText() ? value.GetText() : "";
    return true;
}

// Offers choices joined with '|' and puts the selected text into picked, which stays unchanged
// when the result is false. Init also gets the first choice by itself: 'a|b' gives 'a', and a text
// without a bar is taken whole, because find then returns npos.
bool CTessaronCommands::PromptChoice(const char* prompt, const std::string& choices, std::string& picked)
{
    CqComboSel choice;
    const size_t bar = choices.find('|');
    const std::string first = choices.substr(0, bar);
    if (!choice.GetHandle() || !choice.Init(choices.c_str(), first.c_str(), 0) || !choice.EditUI(prompt, 0, nullptr))
        return false;
    CqStr text;
    if (!text.GetHandle() || !choice.GetCurSelA(text.GetHandle()) || !text.GetText())
        return false;
    picked = text.GetText();
    return true;
}

// Asks a script whether a brush is shown and counts any failure as not shown; the brush command
// then enters the brush's mode instead of leaving it.
bool CTessaronCommands::IsBrushShown(const char* script)
{
    qelVar shown = qvar_Create(qVarID_bool);
    bool value = false;
    if (shown && qscript_Execute("qs", script, shown) && !qvar_GetValueEx(shown, qVarID_bool, &value))
        value = false;
    if (shown)
        qvar_Delete(&shown);
    return value;
}

// Needs the window's OpenGL context to be current, which OnCommand sees to before each call. The
// landscape and the sky each hold their own copy of the distance, and both get it before the
// atmosphere and the viewport are set up again.
void CTessaronCommands::ApplyFarDistance()
{
    CTessaronScenePainter& scene = m_Wnd.m_Painter;
    scene.Landscape().FarDistance = m_Wnd.m_Config.FarDistance;
    scene.Skybox().FarDistance = m_Wnd.m_Config.FarDistance;
    scene.InitAtmosphere();
    scene.glInitViewport();
    int32_t value = m_Wnd.m_Config.FarDistance;
    m_Wnd.m_Settings.WriteValue("Terrain.FarDistance", qVarID_int, &value);
}

// Looks for the controls document in the resources folder and, if it is not there, offers the
// on-line page. When the folder cannot be found out, name is still the bare file name, and the
// question shows that.
void CTessaronCommands::ShowControlsList()
{
    // The resources folder through the script service, as a script would ask.
    std::string name = "tessaron-controls.pdf";
    CqStr folder;
    if (folder.GetHandle() &&
        qscript_Execute("qs", "application.GetPath \"M4TR.Resources\"", folder.GetHandle()) &&
        folder.GetText() && *folder.GetText())
    {
        name = std::string(folder.GetText()) + "/Tessaron/tessaron-controls.pdf";
        if (qfile_FileExists(name.c_str()))
        {
            // The renderer stays paused while the user reads; the Pause
            // command resumes it.
            m_Wnd.SetPause(true);
            if (m_Wnd.m_Input.GetMouseMode() != 0)
                m_Wnd.m_Input.SetMouseMode(0);
            if (!OpenLinkTarget(name))
                qelWriteToLog("CTessaronWnd::ShowControlsList report:\r\n - '" + name + "' cannot be opened here");
            return;
        }
    }
    const std::string question =
        "The file '" + name + "' was not found.\r\n\r\nWould you like to read the on-line version?";
    if (TessaronBox(question, platform::MB_OKCANCEL | platform::MB_ICONQUESTION) == platform::IDOK &&
        !OpenControlsPage())
        qelWriteToLog("CTessaronWnd::ShowControlsList report:\r\n - the controls page cannot be opened here");
}

// Collects the names of the project's maps of certain types, offers them in a list and gives the
// picked one to SetTexture. The renderer is paused just for the dialog, so the returns before that
// point have no pause to give back.
void CTessaronCommands::OnMenuSelecttexture()
{
    qelVar maps = qproj_GetMapList();
    if (!maps)
    {
        qelReportError("CTessaronWnd::OnMenuSelecttexture error:\r\n - cannot get map list.");
        return;
    }
    const int count = qlist_nItems(maps);
    if (count <= 0)
    {
        qelReportError("CTessaronWnd::OnMenuSelecttexture error:\r\n - No maps in project.");
        return;
    }
    std::string choices;
    std::string first;
    for (int i = 0; i < count; ++i)
    {
        qelVar map = qlist_GetItemI(maps, i);
        const int type = map ? qmap_GetMapType(map) : 0;
        if (type != 1 && type != 3 && type != 30 && type != 41)
            continue;
        qelVar name = qvar_Create(qVarID_string);
        if (name && qmap_GetNameInProject(map, name) && qstr_GetText(name))
        {
            if (!choices.empty())
                choices += "|";
            else
                first = qstr_GetText(name);
            choices += qstr_GetText(name);
        }
        if (name)
            qvar_Delete(&name);
    }
    if (choices.empty())
    {
        TessaronBox("No suitable texture images are loaded in the project.", platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    if (!m_Wnd.SetPause(true))
        return;
    CqComboSel choice;
    std::string picked;
    if (choice.GetHandle() && choice.Init(choices.c_str(), first.c_str(), 0) && choice.EditUI("Select texture", 0, nullptr))
    {
        CqStr text;
        if (choice.GetCurSelA(text.GetHandle()) && text.GetText())
            picked = text.GetText();
    }
    // The selection has been copied into picked, so the pause can end before the texture is set.
    // An empty text stands for cancel or failure, and the texture then stays as it is.
    m_Wnd.SetPause(false);
    if (!picked.empty())
        m_Wnd.SetTexture(picked.c_str());
}

// Keeps the renderer paused over both the file dialog and the capture. A cancelled dialog gives no
// path and ends like a failed capture: false, with the pause given back.
bool CTessaronCommands::ScreenCapUI()
{
    if (!m_Wnd.SetPause(true))
        return false;
    const auto path = CqFileSel::Ask(
        false, "", "PNG images (*.png)|*.png|JPEG images (*.jpg)|*.jpg|Bitmap images (*.bmp)|*.bmp|", "png",
        "", "Select screencap file name");
    const bool ok = path && !path->empty() && m_Wnd.ScreenCap(path->c_str());
    m_Wnd.SetPause(false);
    return ok;
}

// Captures into a map, copies the view's part of it into a toolkit image and puts that on the
// clipboard. The sizes of view and map are read separately, as they can differ; the copy relies on
// a map at least as wide and as high as the view.
bool CTessaronCommands::CaptureToClipboard()
{
    const int viewW = m_Wnd.m_Painter.ViewportWidth(), viewH = m_Wnd.m_Painter.ViewportHeight();
    CqMap map;
    if (!map.GetHandle() || !m_Wnd.ScreenCap2(map.GetHandle()))
        return false;
    const int w = map.GetWidth(), h = map.GetHeight();
    const auto* pixels = static_cast<const uint8_t*>(map.GetDataPtr());
    if (!pixels)
        return false;
    wxImage image(viewW, viewH);
    // The map's last row is the top of the picture, so the rows are copied in reverse. With a view
    // of 800 by 600 in a map of 1024 by 768, image row 0 takes 2400 bytes from map row 767, and
    // image row 599 takes its bytes from map row 168.
    for (int i = 0; i < viewH; ++i)
        std::memcpy(image.GetData() + static_cast<size_t>(i) * viewW * 3,
                    pixels + static_cast<size_t>(h - 1 - i) * w * 3, static_cast<size_t>(viewW) * 3);
    if (!wxTheClipboard->Open())
        return false;
    wxTheClipboard->Clear();
    // The clipboard takes over the data object, so it is not deleted here. Close has to follow a
    // successful Open, whether or not the data was accepted.
    const bool ok = wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(image)));
    wxTheClipboard->Close();
    return ok;
}

// Places the camera from a dialog that works in degrees. The old position and angles are kept as
// they were, in radians, because a trip through degrees and back could alter the last digits;
// Cancel puts these exact values back.
void CTessaronCommands::TeleportUI()
{
    CtCamera& camera = m_Wnd.m_Painter.Camera();
    if (!m_Wnd.SetPause(true))
        return;
    if (m_Wnd.m_Input.GetMouseMode() != 0)
        m_Wnd.m_Input.SetMouseMode(0);
    const tessaron::Vec3d position = camera.Position;
    const double azimuth = camera.Azimuth, elevation = camera.Elevation;
    const auto place = [&camera](const TeleportPose& p) {
        camera.Position = {p.X, p.Y, p.Z};
        camera.Azimuth = p.Azimuth * 3.14159265 / 180.0;
        camera.Elevation = p.Elevation * 3.14159265 / 180.0;
        camera.UpdateOrientation();
    };
    TeleportPose pose{position.x, position.y, position.z, azimuth * 180.0 / 3.14159265, elevation * 180.0 / 3.14159265};
    // Runs for each pose the user applies while the dialog is open. The renderer is paused, so the
    // scene is drawn here once to show the new place.
    const bool ok = RunTeleportDialog(pose, [&](const TeleportPose& p) {
        place(p);
        m_Wnd.m_Painter.DrawScene();
    });
    if (ok)
        place(pose);
    else
    {
        // Cancel takes back what Apply tried.
        camera.Position = position;
        camera.Azimuth = azimuth;
        camera.Elevation = elevation;
    }
    camera.UpdateOrientation();
    // The dialog remakes a preset list it could not read.
    m_Wnd.m_BadTeleportList = nullptr;
    m_Wnd.SetPause(false);
    if (wxFrame* frame = m_Wnd.m_pFrame)
        frame->Raise();
}

// Copies the four speeds and the unit into the dialog's values and takes them back only after OK.
// The order walk, walk turbo, fly, fly turbo has to be the same in the values, the pointers and
// the setting keys, since one index runs through all three.
void CTessaronCommands::SpeedUI()
{
    if (!m_Wnd.SetPause(true))
        return;
    SpeedValues values;
    values.Speeds[0] = m_Wnd.m_Config.SpeedWalk;
    values.Speeds[1] = m_Wnd.m_Config.SpeedWalkTurbo;
    values.Speeds[2] = m_Wnd.m_Config.SpeedFly;
    values.Speeds[3] = m_Wnd.m_Config.SpeedFlyTurbo;
    values.UnitMode = m_Wnd.m_Config.SpeedUnitMode;
    values.FrameRate = m_Wnd.m_Painter.FrameRate();
    values.HorizScale = m_Wnd.m_Painter.Landscape().GetHorizScale();
    const bool ok = RunSpeedDialog(values);
    m_Wnd.SetPause(false);
    if (!ok)
        return;
    float* speeds[4] = {&m_Wnd.m_Config.SpeedWalk, &m_Wnd.m_Config.SpeedWalkTurbo, &m_Wnd.m_Config.SpeedFly, &m_Wnd.m_Config.SpeedFlyTurbo};
    const char* keys[4] = {"Camera.Speed.Walk", "Camera.Speed.WalkTurbo", "Camera.Speed.Fly", "Camera.Speed.FlyTurbo"};
    for (int i = 0; i < 4; ++i)
    {
        *speeds[i] = static_cast<float>(values.Speeds[i]);
        m_Wnd.m_Settings.WriteValue(keys[i], qVarID_float, speeds[i]);
    }
    m_Wnd.m_Config.SpeedUnitMode = values.UnitMode;
    int32_t unit = values.UnitMode;
    m_Wnd.m_Settings.WriteValue("Camera.Speed.UnitMode", qVarID_int, &unit);
}

// Finds a name for a recording and starts it. If the list already has paths, the user first picks
// one of them or the entry for a new one; a picked name is not empty and so skips the typing loop.
// Cancel in either dialog clears ok, and nothing starts.
void CTessaronCommands::PathCapUI()
{
    const std::vector<std::string> names = tessaron::PathNames(m_Wnd.m_hPathList);
    if (!m_Wnd.SetPause(true))
        return;
    std::string name;
    bool ok = true;
    if (!names.empty())
    {
        std::string picked;
        ok = PromptChoice("Please select path name", std::string(kNewPath) + "|" + JoinOptions(names), picked);
        if (ok && !tessaron::SameTextNoCase(picked, kNewPath))
            name = picked;
    }
    // A typed name becomes one item of the path list: a '.' would make it a
    // path of nested lists, so such a name is asked for again.
    while (ok && name.empty())
    {
        ok = PromptText("Enter path name", name);
        if (ok && !tessaron::IsPathName(name))
        {
            TessaronBox("A path name must not be empty or contain '.'.", platform::MB_OK | platform::MB_ICONWARNING);
            name.clear();
        }
    }
    m_Wnd.SetPause(false);
    if (ok)
        m_Wnd.PathCapStart(name.c_str());
    UpdateMenu();
}

// Lets the user pick one of the project's recorded paths and starts its playback. The names are
// read before the pause, so a project without paths is answered with a message and there is no
// pause to give back.
void CTessaronCommands::PathPlayUI()
{
    CqList project;
    if (!project.Attach(qproj_GetSettingsList()))
    {
        qelReportError("CTessaronWnd::PathPlayStart error:\r\n - cannot get project settings list");
        return;
    }
    const std::vector<std::string> names = tessaron::PathNames(project.GetItemA("Tessaron.PathList"));
    if (names.empty())
    {
        const char* text = "No paths have been recorded in this project.";
        qelWriteToLog(text);
        TessaronBox(text, platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    if (!m_Wnd.SetPause(true))
        return;
    std::string picked;
    const bool ok = PromptChoice("Please select path", JoinOptions(names), picked);
    m_Wnd.SetPause(false);
    if (ok)
        m_Wnd.PathPlayStart(picked.c_str());
    UpdateMenu();
}

// Asks for the output file and then for the frame rate. Cancelling either one gives the pause back
// and starts nothing.
void CTessaronCommands::VideoCapUI()
{
    if (!m_Wnd.SetPause(true))
        return;
    const std::string path =
        CqFileSel::Ask(false, "", "AVI video files (*.AVI)|*.avi|", "avi", "", "Select video output file")
            .value_or(std::string());
    if (path.empty())
    {
        m_Wnd.SetPause(false);
        return;
    }
    // The prompt starts at 10. As rate lives outside the loop, a refused entry comes back for
    // correction: 75 brings the message and then the prompt with 75 again. The limits 1 and 60 are
    // themselves accepted.
    int32_t rate = 10;
    for (;;)
    {
        CqVar value(qVarID_int, nullptr);
        if (!value.GetHandle() || !value.SetValueEx(qVarID_int, &rate) ||
            !value.EditUI("Enter output frame rate", 0, nullptr) || !value.GetValueEx(qVarID_int, &rate))
        {
            m_Wnd.SetPause(false);
            return;
        }
        if (rate >= 1 && rate <= 60)
            break;
        TessaronBox("Please enter a frame rate between 1 and 60 inclusive.", platform::MB_OK | platform::MB_ICONWARNING);
    }
    // The recording is started before this method gives its pause back, unlike the path commands,
    // which resume first and then start.
    m_Wnd.VideoCapStart(path.c_str(), rate);
    m_Wnd.SetPause(false);
    UpdateMenu();
}
