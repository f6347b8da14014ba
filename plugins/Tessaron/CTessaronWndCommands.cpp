// The renderer window's menu and toolbar: building them, keeping their
// checks and enabled states with the window's state, the settings toggles
// and prompts, screen capture to a file, a host map and the clipboard, the
// texture choice and the script and help commands.
#include "CTessaronWnd.h"

#include <GL/gl.h>
#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <cstring>
#include <vector>

#include "CtMesh.h"
#include "sdk/CqMap.h"
#include "sdk/CqSelectors.h"
#include "sdk/CqStr.h"
#include "sdk/qelFileFuncs.h"
#include "GlCheck.h"
#include "TessaronBox.h"
#include "TessaronDialogs.h"
#include "TessaronFrameAccess.h"
#include "TessaronPictures.h"
#include "TessaronRules.h"
#include "sdk/qelSDK.h"

namespace
{
// The buttons of commands that carry a check mark stay pressed while it is set.
bool IsToggleButton(int command)
{
    switch (command)
    {
    // The kind chosen here is fixed when the button is made. SetMenuItemState presses or releases
    // a button only if it was made as a check tool, so a stateful command left out of this list
    // would never look pressed.
    case 12022: case 32797: case 12015: case 12030: case 12031: case 32791: case 32792: case 32795:
    case 12005: case 12004: case 12003: case 12006: return true;
    default: return false;
    }
}

// Pictures go onto menu items before they join their menu.
void AppendWithBitmap(wxMenu* menu, int id, const char* text, const wxBitmap& bitmap, const char* help = "")
{
    // The menu owns the item once it is appended, so nothing here deletes it.
    auto* item = new wxMenuItem(menu, id, text, help);
    item->SetBitmap(bitmap);
    menu->Append(item);
}

} // namespace

// The toolkit takes command ids below 32767 only: the commands above that
// are moved down by 30000 on the menu and toolbar and back when they come in.
int TessaronToolkitId(int command)
{
    return command >= 32767 ? command - 30000 : command;
}

// Turns an incoming toolkit id back into its command: 2771 gives 32771, 27643 gives 57643, and
// 12014 passes unchanged. A new command above 32767 has to stay below 33000 or be added to the
// test, because 33000 would go out as 3000 and not be turned back.
int TessaronCommandOf(int toolkitId)
{
    return (toolkitId >= 2700 && toolkitId < 3000) || toolkitId == 27643 ? toolkitId + 30000 : toolkitId;
}

// Builds the menu bar first and the toolbar second, with the same translated ids, so that one
// command number reaches both through SetMenuItemState. The toolkit frame must exist by now.
// Checks and enabled states are not set here; UpdateMenu sets most of them.
void CTessaronWnd::BuildMenus()
{
    wxFrame* frame = TessaronFrameOf(m_pFrame);
    auto* menus = new wxMenuBar;
    auto* edit = new wxMenu;
    // The text after the tab is more than a label: the toolkit also makes it the item's keyboard
    // shortcut.
    edit->AppendCheckItem(TessaronToolkitId(12015), "&Heightfield tools\tH");
    edit->AppendCheckItem(TessaronToolkitId(12030), "&Attributes brush");
    edit->AppendCheckItem(TessaronToolkitId(12031), "&Texture brush");
    edit->AppendSeparator();
    AppendWithBitmap(edit, TessaronToolkitId(57643), "&Undo\tCtrl+Z", TessaronPicture(12038));
    AppendWithBitmap(edit, TessaronToolkitId(12017), "&Backup", TessaronPicture(12039));
    AppendWithBitmap(edit, TessaronToolkitId(12019), "&Restore", TessaronPicture(12040));
    menus->Append(edit, "&Edit");

    auto* view = new wxMenu;
    view->AppendCheckItem(TessaronToolkitId(12022), "&Pause\tP", "Pause or resume rendering");
    view->AppendSeparator();
    view->AppendCheckItem(TessaronToolkitId(12005), "Te&xtured");
    view->AppendCheckItem(TessaronToolkitId(12004), "P&olygon");
    view->AppendCheckItem(TessaronToolkitId(12003), "&Wireframe");
    view->AppendSeparator();
    view->AppendCheckItem(TessaronToolkitId(32797), "Record &video...", "Record the view as a video");
    // Record video carries a check mark, and the toolkit shows no picture
    // beside one; the two captures have theirs.
    AppendWithBitmap(view, TessaronToolkitId(12014), "&Capture to file...\tC", TessaronPicture(12042),
                     "Save screen capture to image file");
    AppendWithBitmap(view, TessaronToolkitId(32771), "Capture to c&lipboard", TessaronPicture(12043));
    view->AppendSeparator();
    view->AppendCheckItem(TessaronToolkitId(32786), "&Toolbar");
    view->AppendSeparator();
    view->Append(TessaronToolkitId(12013), "Cl&ose", "Close the renderer");
    menus->Append(view, "&View");

    auto* position = new wxMenu;
    position->Append(TessaronToolkitId(12010), "&Teleport\tT");
    position->Append(TessaronToolkitId(32827), "&Speed");
    position->AppendSeparator();
    position->AppendCheckItem(TessaronToolkitId(32818), "Path &record...", "Record the camera's movement");
    position->AppendCheckItem(TessaronToolkitId(32819), "Path &playback...", "Play a recorded camera path");
    menus->Append(position, "&Position");

    auto* options = new wxMenu;
    auto* terrain = new wxMenu;
    terrain->Append(TessaronToolkitId(12025), "&Select texture...");
    terrain->AppendCheckItem(TessaronToolkitId(12009), "&View-optimised mesh");
    terrain->AppendCheckItem(TessaronToolkitId(12024), "&Colour by elevation");
    terrain->AppendCheckItem(TessaronToolkitId(12028), "Show &detail map");
    options->AppendSubMenu(terrain, "&Terrain");
    auto* atmosphere = new wxMenu;
    atmosphere->AppendCheckItem(TessaronToolkitId(12006), "Show s&kybox");
    atmosphere->Append(TessaronToolkitId(32808), "Sky &colour...");
    atmosphere->AppendSeparator();
    atmosphere->AppendCheckItem(TessaronToolkitId(12007), "Show &fog");
    atmosphere->Append(TessaronToolkitId(32801), "Fog c&olour...");
    atmosphere->Append(TessaronToolkitId(32811), "Fog &start...");
    atmosphere->Append(TessaronToolkitId(32812), "Fog &end...");
    options->AppendSubMenu(atmosphere, "&Atmosphere");
    auto* lighting = new wxMenu;
    lighting->AppendCheckItem(TessaronToolkitId(12026), "&Runtime lighting over texture");
    lighting->AppendCheckItem(TessaronToolkitId(32829), "&Smooth shading");
    options->AppendSubMenu(lighting, "&Lighting");
    options->AppendSeparator();
    options->AppendCheckItem(TessaronToolkitId(12012), "Show &HUD");
    options->AppendCheckItem(TessaronToolkitId(12008), "Show &water");
    options->AppendCheckItem(TessaronToolkitId(32806), "Show c&ursor object");
    options->AppendCheckItem(TessaronToolkitId(32799), "&Frustum culling");
    options->AppendCheckItem(TessaronToolkitId(32826), "Show camera &paths and presets");
    menus->Append(options, "&Options");

    auto* scripts = new wxMenu;
    scripts->Append(TessaronToolkitId(32822), "Script &editor...");
    scripts->Append(TessaronToolkitId(32823), "&Run script file...");
    menus->Append(scripts, "&Scripts");

    auto* help = new wxMenu;
    help->Append(TessaronToolkitId(12021), "List of &controls (PDF)");
    help->Append(TessaronToolkitId(12016), "On-line &users' guide");
    menus->Append(help, "&Help");
    // The frame takes over the menu bar together with the menus appended to it, which is why none
    // of them is deleted here.
    frame->SetMenuBar(menus);

    wxToolBar* bar = frame->CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL);
    // Without a toolbar the menus already attached still work; SetMenuItemState and the toolbar
    // toggle both test for a missing bar.
    if (!bar)
    {
        qelReportError("CTessaronWnd::ShowWnd error:\r\n - cannot show toolbar.");
        return;
    }
    // The bitmap size has to be set before the tools are added and the bar is realized.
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
        // A check tool stays down after a click and can be pressed from code; a normal one springs
        // back, as suits one-off actions such as 12014.
        const wxItemKind kind = IsToggleButton(command) ? wxITEM_CHECK : wxITEM_NORMAL;
        bar->AddTool(TessaronToolkitId(command), wxEmptyString, TessaronPicture(command), wxNullBitmap, kind, tip,
                     status);
    }
    // Tools added to the bar take effect only once it is realized, so this follows the last
    // AddTool.
    bar->Realize();
    // The toolbar never keeps the keyboard: keys typed on it go to the view.
    bar->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) {
        // The focus change is put off until the current focus event has been handled, because
        // moving the focus from inside its own handler can upset the toolkit. The canvas is looked
        // up at each event, as the window may have none.
        if (wxGLCanvas* canvas = TessaronCanvasOf(m_pFrame))
            canvas->CallAfter([canvas] { canvas->SetFocus(); });
    });
    // Catches a key that still arrives while the bar has the focus and hands it to the same
    // handler the view's keys use.
    bar->Bind(wxEVT_CHAR, [this](wxKeyEvent& e) { OnChar(e.GetKeyCode()); });
}

// Sets one command's state on the menu item and the toolbar button alike. Either may be missing,
// as many commands have no button, and is then skipped. It takes the command number, not the
// toolkit id.
void CTessaronWnd::SetMenuItemState(int command, bool checked, bool enabled)
{
    const int id = TessaronToolkitId(command);
    wxFrame* frame = TessaronFrameOf(m_pFrame);
    if (!frame)
        return;
    if (wxMenuBar* menus = frame->GetMenuBar())
        if (wxMenuItem* item = menus->FindItem(id))
        {
            // The toolkit allows a check only on a checkable item, so for plain ones such as Undo
            // the checked argument is ignored.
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

// Copies the window's state onto the menu and toolbar. The toolkit flips a check item's mark by
// itself on a click, even if the command then changes nothing, for example when a prompt is
// cancelled; calling this afterwards puts the true state back.
void CTessaronWnd::UpdateMenu()
{
    if (!m_pFrame)
        return;
    // Mouse modes 2, 3 and 4 are the ones tied to the three tool entries below; in modes 0 and 1
    // the undo, backup and restore commands are greyed.
    const bool editing = m_MouseMode >= 2;
    const int render = Landscape.GetRenderMode();
    CtHeightfield& hf = Landscape.Heightfield();
    // Commands listed here are always enabled and differ only in their check. Those whose enabled
    // state varies are handled after the loop.
    const std::pair<int, bool> checks[] = {
        {12015, m_MouseMode == 2},
        {12030, m_MouseMode == 3},
        {12031, m_MouseMode == 4},
        {12003, render == tessaron::RENDER_WIREFRAME},
        {12004, render == tessaron::RENDER_POLYGON},
        {12005, render == tessaron::RENDER_TEXTURED},
        {32786, m_ToolbarVisible},
        {32792, !WalkMode},
        {32791, WalkMode},
        {32795, Turbo},
        {12012, Hud.Visible},
        {12008, Landscape.WaterShown},
        {12007, Config.FogEnabled},
        {12006, Config.SkyboxShown},
        {32799, Camera.FrustumCulling},
        {12009, Landscape.OptimiseForView},
        {12024, hf.ElevLutEnabled},
        {12026, hf.UseRuntimeLight},
        {32829, hf.SmoothRuntimeLightNormals},
        {12028, hf.DetailShown},
        {32806, Config.CursorShown},
        {32826, Config.ShowPathsAndPresets},
    };
    for (const auto& [id, checked] : checks)
        SetMenuItemState(id, checked, true);
    SetMenuItemState(32797, m_VideoRecording, true);
    // Recording and playback exclude each other: while one runs, the other's item is greyed and
    // its own stays enabled so that it can be stopped. OnMenuCommand tests the same two flags
    // again.
    SetMenuItemState(32818, m_PathRecording, !m_PathPlaying);
    SetMenuItemState(32819, m_PathPlaying, !m_PathRecording);
    for (const int id : {12017, 12019, 57643})
        SetMenuItemState(id, false, editing);
}

// --- toggles and prompts -------------------------------------------------------------------------

bool CTessaronWnd::WriteSetting(const char* key, bool value)
{
    // The value goes to the settings by address with its type id, so this helper fits settings
    // stored as bool only; floats, colours and integers call WriteValue directly.
    return m_Settings.WriteValue(key, qVarID_bool, &value);
}

// Lets the user edit a colour in a temporary host variable while rendering is paused. The caller's
// three bytes are overwritten only after the edit is accepted, so a cancel leaves them as they
// were. Returns true when the colour was both taken and stored.
bool CTessaronWnd::PromptColour(const char* prompt, uint8_t colour[3], const char* setting)
{
    if (!SetPause(true))
        return false;
    qelVar h = qvar_Create(qVarID_colour);
    // The order of this chain matters: the variable is loaded with the present colour before the
    // edit, so the user starts from it, and a failed step skips the rest.
    bool ok = h && qvar_SetValue(h, colour) && qvar_EditUI(h, prompt, 0, nullptr);
    if (ok)
        ok = qvar_GetValue(h, colour) && m_Settings.WriteValue(setting, qVarID_colour, colour);
    if (h)
        (void)qvar_Delete(&h);
    // InitAtmosphere is run only with the context made current, and after the new colour is in
    // place, so that it works from the new value.
    if (ok && TessaronMakeCurrent(m_pFrame))
        InitAtmosphere();
    SetPause(false);
    return ok;
}

// The float counterpart of PromptColour, with the same temporary variable and the same pause
// around the edit; a cancel leaves the factor unchanged.
bool CTessaronWnd::PromptFactor(const char* prompt, float& factor, const char* setting)
{
    if (!SetPause(true))
        return false;
    qelVar h = qvar_Create(qVarID_float);
    bool ok = h && qvar_SetValue(h, &factor) && qvar_EditUI(h, prompt, 0, nullptr);
    if (ok)
    {
        float value = factor;
        ok = qvar_GetValue(h, &value);
        if (ok)
        {
            // Negative input is raised to zero before it is used or stored: -0.5 becomes 0, while
            // 0.8 stays 0.8. There is no upper limit.
            factor = value < 0.0f ? 0.0f : value;
            ok = m_Settings.WriteValue(setting, qVarID_float, &factor);
        }
    }
    if (h)
        (void)qvar_Delete(&h);
    SetPause(false);
    return ok;
}

// Takes the command number, with the toolkit shift already undone, as the cases above 32767 show.
// Commands without a case go to OnCommand, whose result is returned directly; the others end in
// UpdateMenu, apart from the detail map case, which returns by itself.
bool CTessaronWnd::OnMenuCommand(int id)
{
    CtHeightfield& hf = Landscape.Heightfield();
    const auto current = [this] { return TessaronMakeCurrent(m_pFrame); };
    switch (id)
    {
    case 12022:
        // Pauses are counted, so this takes away or adds just one. If something else still holds a
        // pause, rendering stays paused after the call, and the next line tests the actual state
        // rather than the intended one.
        SetPause(!IsPaused());
        if (IsPaused() && m_MouseMode != 0)
            SetMouseMode(0);
        break;
    case 12014: ScreenCapUI(); break;
    case 32771: CaptureToClipboard(); break;
    case 32786:
        m_ToolbarVisible = !m_ToolbarVisible;
        // Showing or hiding the bar changes the room left for the canvas. The frame is laid out
        // again first, and only then is the GL side resized, so that it sees the new size.
        if (wxToolBar* bar = TessaronFrameOf(m_pFrame)->GetToolBar())
        {
            bar->Show(m_ToolbarVisible);
            TessaronFrameOf(m_pFrame)->Layout();
            TessaronFrameOf(m_pFrame)->SendSizeEvent();
        }
        if (current())
            glResize();
        break;
    case 12025: OnMenuSelecttexture(); break;
    case 12010: TeleportUI(); break;
    // The same command starts and stops: it ends a running recording, otherwise asks for a new
    // one, and does nothing while a path is being played.
    case 32818:
        if (m_PathRecording)
            PathCapStop();
        else if (!m_PathPlaying)
            PathCapUI();
        break;
    case 32819:
        if (m_PathPlaying)
            PathPlayStop();
        else if (!m_PathRecording)
            PathPlayUI();
        break;
    case 32797:
        if (m_VideoRecording)
            VideoCapStop();
        else
            VideoCapUI();
        break;
    case 32827: SpeedUI(); break;
    case 12009:
        // The assignment runs from right to left: the live flag is flipped first and the result
        // copied into the configuration, so both agree before the value is stored. Several toggles
        // below follow this pattern.
        Config.OptimiseForView = Landscape.OptimiseForView = !Landscape.OptimiseForView;
        WriteSetting("Terrain.ROAM.OptimiseForView", Landscape.OptimiseForView);
        break;
    case 12024:
        Config.ElevLutEnabled = hf.ElevLutEnabled = !hf.ElevLutEnabled;
        WriteSetting("Terrain.ElevLUT.EnableFlag", hf.ElevLutEnabled);
        break;
    case 12028:
        // Multi-texturing is needed only to switch the detail map on; switching it off is always
        // let through.
        if (!hf.DetailShown && !m_MultiTexture)
        {
            const char* text =
                "Sorry, your system does not support OpenGL multi-texturing, and thus cannot render a detail map.";
            qelWriteToLog(text);
            TessaronBox(text, platform::MB_OK | platform::MB_ICONINFORMATION);
            return true;
        }
        if (!SetPause(true))
            return true;
        // The flag changes only while no frame is being drawn, and the menu is refreshed before
        // rendering resumes. This case returns by itself, so it makes its own UpdateMenu call.
        hf.DetailShown = !hf.DetailShown;
        UpdateMenu();
        WriteSetting("Terrain.DetailMap.IsShown", hf.DetailShown);
        SetPause(false);
        return true;
    case 12006:
        // The configuration flag is the master here and the skybox object follows it.
        // InitAtmosphere comes after both, so it sees the new state.
        Config.SkyboxShown = !Config.SkyboxShown;
        Skybox.Visible = Config.SkyboxShown;
        if (current())
            InitAtmosphere();
        WriteSetting("Skybox.IsShown", Config.SkyboxShown);
        break;
    case 32808: PromptColour("Set sky colour", Config.SkyColour, "Atmosphere.SkyColour"); break;
    case 12007:
        Config.FogEnabled = !Config.FogEnabled;
        if (current())
            InitAtmosphere();
        WriteSetting("Atmosphere.FogEnabled", Config.FogEnabled);
        break;
    case 32801: PromptColour("Set fog colour", Config.FogColour, "Atmosphere.FogColour"); break;
    case 32811: PromptFactor("Set min fog distance", Config.FogStartFactor, "Atmosphere.FogDistanceFactorMin"); break;
    case 32812: PromptFactor("Set max fog distance", Config.FogEndFactor, "Atmosphere.FogDistanceFactor"); break;
    case 12026:
        Config.UseRuntimeLight = hf.UseRuntimeLight = !hf.UseRuntimeLight;
        WriteSetting("Terrain.Texture.UseRuntimeLight", hf.UseRuntimeLight);
        break;
    case 32829:
        Config.SmoothRuntimeLightNormals = hf.SmoothRuntimeLightNormals = !hf.SmoothRuntimeLightNormals;
        WriteSetting("Terrain.Texture.SmoothRuntimeLightNormals", hf.SmoothRuntimeLightNormals);
        break;
    case 12012:
        Config.ShowHUD = Hud.Visible = !Hud.Visible;
        WriteSetting("UI.ShowHUD", Hud.Visible);
        break;
    case 12008:
        Config.WaterShown = Landscape.WaterShown = !Landscape.WaterShown;
        WriteSetting("WaterMap.IsShown", Landscape.WaterShown);
        break;
    case 32806:
        Config.CursorShown = !Config.CursorShown;
        // The cursor object may not exist; the flag in the configuration is kept and stored either
        // way.
        if (m_pCursor)
            m_pCursor->Visible = Config.CursorShown;
        WriteSetting("UI.CursorMesh.IsShown", Config.CursorShown);
        break;
    case 32799:
        Config.FrustumCulling = Camera.FrustumCulling = !Camera.FrustumCulling;
        WriteSetting("Camera.FrustumCulling", Camera.FrustumCulling);
        break;
    case 32826:
        Config.ShowPathsAndPresets = !Config.ShowPathsAndPresets;
        WriteSetting("Camera.ShowPathsAndPresets", Config.ShowPathsAndPresets);
        break;
    case 32822:
    case 32823:
        // The script dialogs run only under a successful pause, which is given back once the
        // script call returns, whatever its result.
        if (SetPause(true))
        {
            (void)qscript_Execute("qs", id == 32822 ? "QelScript.RunScriptUI" : "QelScript.RunScriptFileUI", nullptr);
            SetPause(false);
        }
        break;
    case 12021: ShowControlsList(); break;
    case 12016: (void)qscript_Execute("qs", "Tessaron.Help.OpenWiki", nullptr); break;
    default: return OnCommand(id);
    }
    UpdateMenu();
    return true;
}

// --- help ----------------------------------------------------------------------------------------

void CTessaronWnd::ShowControlsList()
{
    // The resources folder through the script service, as a script would ask.
    std::string name = "tessaron-controls.pdf";
    CqStr folder;
    // Each step needs the one before it. If the folder cannot be had, the name stays the bare file
    // name, which then appears in the question below.
    if (folder.GetHandle() &&
        qscript_Execute("qs", "application.GetPath \"M4TR.Resources\"", folder.GetHandle()) &&
        folder.GetText() && *folder.GetText())
    {
        name = std::string(folder.GetText()) + "/Tessaron/tessaron-controls.pdf";
        // A file that exists but cannot be opened is only logged. The on-line question is reserved
        // for a missing file or an unknown folder.
        if (qfile_FileExists(name.c_str()))
        {
            // The renderer stays paused while the user reads; the Pause
            // command resumes it.
            SetPause(true);
            if (m_MouseMode != 0)
                SetMouseMode(0);
            if (!OpenLinkTarget(name))
                qelWriteToLog("CTessaronWnd::ShowControlsList report:\r\n - '" + name + "' cannot be opened here");
            return;
        }
    }
    const std::string question =
        "The file '" + name + "' was not found.\r\n\r\nWould you like to read the on-line version?";
    // The page is opened only after OK; a cancel ends the test early, so nothing is opened or
    // logged.
    if (TessaronBox(question, platform::MB_OKCANCEL | platform::MB_ICONQUESTION) == platform::IDOK &&
        !OpenControlsPage())
        qelWriteToLog("CTessaronWnd::ShowControlsList report:\r\n - the controls page cannot be opened here");
}

// --- texture -------------------------------------------------------------------------------------

void CTessaronWnd::OnMenuSelecttexture()
{
    // Offers the project's maps of four types in a list and passes the chosen name to SetTexture.
    // An empty project is reported as an error, while a project with maps but none of these types
    // only gets an information box.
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
        // A null list entry gets type 0, which is not among the accepted ones, so it is skipped
        // and never asked for its name.
        const int type = map ? qmap_GetMapType(map) : 0;
        if (type != 1 && type != 3 && type != 30 && type != 41)
            continue;
        qelVar name = qvar_Create(qVarID_string);
        if (name && qmap_GetNameInProject(map, name) && qstr_GetText(name))
        {
            // Names are joined with a bar between them, so maps A, B and C give \"A|B|C\". The
            // first name is also kept by itself, to be the initial selection.
            if (!choices.empty())
                choices += "|";
            else
                first = qstr_GetText(name);
            choices += qstr_GetText(name);
        }
        // The name variable is made anew for each map, so it is deleted on each pass, including
        // when the name could not be read.
        if (name)
            (void)qvar_Delete(&name);
    }
    if (choices.empty())
    {
        TessaronBox("No suitable texture images are loaded in the project.", platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    if (!SetPause(true))
        return;
    CqComboSel choice;
    std::string picked;
    if (choice.GetHandle() && choice.Init(choices.c_str(), first.c_str(), 0) && choice.EditUI("Select texture", 0, nullptr))
    {
        CqStr text;
        if (choice.GetCurSelA(text.GetHandle()) && text.GetText())
            picked = text.GetText();
    }
    // The pause ends before the texture is set, so SetTexture runs outside it. The choice was
    // copied into a string of its own, because the host string is gone by now; an empty string
    // means a cancel.
    SetPause(false);
    if (!picked.empty())
        SetTexture(picked.c_str());
}

// --- capture -------------------------------------------------------------------------------------

bool CTessaronWnd::ScreenCap2(qelVar hMap)
{
    // Draws a fresh frame and copies it into the caller's map, which is reused if it fits and set
    // up again if not. Rendering is paused throughout, and each way out after this line gives the
    // pause back.
    if (!SetPause(true))
        return false;
    CqMap map;
    if (!map.Attach(hMap))
    {
        qelReportError("CTessaronWnd::ScreenCap2 error:\r\n - cannot attach image buffer");
        SetPause(false);
        return false;
    }
    // The map's width is the view's rounded up to a multiple of four: 1021 becomes 1024 / 4 * 4 =
    // 1024, and 1024 stays 1024. Callers must therefore take the row length from the map and not
    // from the view.
    const int w = (m_ViewW + 3) / 4 * 4, h = m_ViewH;
    // The copy below addresses the pixels with plain offsets of three bytes each, so a filled map
    // is kept only if size, type, allocation mode and contiguity all match. Otherwise it is
    // emptied, and the next step sets it up.
    if (map.nPixels() > 0 && !(map.GetWidth() == w && map.GetHeight() == h && map.GetMapType() == 3 &&
                               map.GetAllocMode() == 1 && map.IsContiguous()))
        (void)map.Free();
    if (map.nPixels() <= 0 && !map.Init2(w, h, 3, 1.0f, false, 64, 0))
    {
        qelReportError("CTessaronWnd::ScreenCap2 error:\r\n - cannot initialise image buffer");
        map.Detach();
        SetPause(false);
        return false;
    }
    auto* pixels = static_cast<uint8_t*>(map.GetDataPtr());
    // The frame has to be drawn before it is read, and the GL calls below need the context current
    // on this thread; if one of these fails, nothing is read.
    bool ok = pixels && DrawScene() && TessaronMakeCurrent(m_pFrame);
    if (ok)
    {
        // The columns beyond the viewport are not the frame's: they are
        // filled black and only the viewport's own columns are read, packed
        // tightly, each row into its place in the wider map.
        std::memset(pixels, 0, static_cast<size_t>(w) * h * 3);
        // Holds one row of the view, not of the map: 1021 pixels take 3063 bytes, whereas the
        // map's row takes 3072.
        std::vector<uint8_t> row(static_cast<size_t>(m_ViewW) * 3);
        // GL assumes rows aligned to four bytes unless told otherwise, which does not match a
        // tightly packed row of, say, 3063 bytes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        // GL counts rows from the bottom, so row 0 of the map is the lowest line of the picture.
        // CaptureToClipboard relies on this when it turns the image over.
        for (int y = 0; y < h; ++y)
        {
            glReadPixels(0, y, m_ViewW, 1, GL_RGB, GL_UNSIGNED_BYTE, row.data());
            std::memcpy(pixels + static_cast<size_t>(y) * w * 3, row.data(), row.size());
        }
        ok = glCheckError("CTessaronWnd::ScreenCap2 (OpenGL)");
    }
    // The map is the caller's and was only attached for the copy, so it is detached again on each
    // path that attached it.
    map.Detach();
    SetPause(false);
    return ok;
}

// Captures into a map of its own and saves it in the format that the file name's extension
// selects. The capture comes first, so an unknown extension is reported only after a frame has
// been drawn and read.
bool CTessaronWnd::ScreenCap(const char* fileName)
{
    CqMap map;
    if (!map.GetHandle())
        return qelReportFailure("CTessaronWnd::ScreenCap", "cannot create image buffer");
    if (!ScreenCap2(map.GetHandle()))
        return false;
    CqStr ext;
    std::string extension;
    if (ext.GetHandle() && qfile_GetExt(fileName, ext.GetHandle()) && ext.GetText())
        extension = ext.GetText();
    qelVar format = qformat_GetFormatByExt(nullptr, 3, extension.c_str());
    if (!format)
    {
        char text[600];
        std::snprintf(text, sizeof text, "CTessaronWnd::ScreenCap error:\r\n - cannot find format '%s' for file '%s'",
                      extension.c_str(), fileName);
        qelReportError(text);
        return false;
    }
    return map.SaveFile(fileName, format, false, false);
}

bool CTessaronWnd::ScreenCapUI()
{
    // This pause covers the file dialog and the capture. ScreenCap2 takes a second one inside it,
    // and since pauses are counted, its release does not resume rendering early.
    if (!SetPause(true))
        return false;
    CqFileSel selector;
    bool ok = false;
    if (selector.GetHandle() &&
        selector.Init(false, "", "PNG images (*.png)|*.png|JPEG images (*.jpg)|*.jpg|Bitmap images (*.bmp)|*.bmp|", "png",
                      "") &&
        selector.EditUI("Select screencap file name", 0, nullptr))
    {
        CqStr path;
        if (path.GetHandle() && selector.GetPathA(path.GetHandle()) && path.GetText() && *path.GetText())
            ok = ScreenCap(path.GetText());
    }
    SetPause(false);
    return ok;
}

// Captures into a temporary map, then converts it to the toolkit's image layout: top row first and
// exactly as wide as the view.
bool CTessaronWnd::CaptureToClipboard()
{
    CqMap map;
    if (!map.GetHandle() || !ScreenCap2(map.GetHandle()))
        return false;
    const int w = map.GetWidth(), h = map.GetHeight();
    const auto* pixels = static_cast<const uint8_t*>(map.GetDataPtr());
    if (!pixels)
        return false;
    // The image has the view's width, so the black columns that ScreenCap2 adds are left out.
    wxImage image(m_ViewW, m_ViewH);
    // Reverses the row order: with h = 768, image row 0 comes from map row 767 and image row 767
    // from map row 0. The source steps by the map's width w, the target by the view's.
    for (int i = 0; i < m_ViewH; ++i)
        std::memcpy(image.GetData() + static_cast<size_t>(i) * m_ViewW * 3,
                    pixels + static_cast<size_t>(h - 1 - i) * w * 3, static_cast<size_t>(m_ViewW) * 3);
    if (!wxTheClipboard->Open())
        return false;
    wxTheClipboard->Clear();
    // The clipboard takes ownership of the data object, so it is not deleted here. Once opened,
    // the clipboard has to be closed whether or not this succeeds.
    const bool ok = wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(image)));
    wxTheClipboard->Close();
    return ok;
}

// --- position ------------------------------------------------------------------------------------

void CTessaronWnd::TeleportUI()
{
    if (!SetPause(true))
        return;
    if (m_MouseMode != 0)
        SetMouseMode(0);
    // The starting pose is kept in the camera's own radians, so a cancel restores it exactly,
    // without a trip through degrees and back.
    const tessaron::Vec3d position = Camera.Position;
    const double azimuth = Camera.Azimuth, elevation = Camera.Elevation;
    // Moves the camera to a dialog pose. The dialog works in degrees and the camera in radians, so
    // 90 becomes about 1.5708; the orientation has to be updated after the angles change.
    const auto place = [this](const TeleportPose& p) {
        Camera.Position = {p.X, p.Y, p.Z};
        Camera.Azimuth = p.Azimuth * 3.14159265 / 180.0;
        Camera.Elevation = p.Elevation * 3.14159265 / 180.0;
        Camera.UpdateOrientation();
    };
    TeleportPose pose{position.x, position.y, position.z, azimuth * 180.0 / 3.14159265, elevation * 180.0 / 3.14159265};
    // The callback lets the dialog try a pose while it is still open. The frame loop is paused
    // then, so the scene is drawn explicitly.
    const bool ok = RunTeleportDialog(pose, [&](const TeleportPose& p) {
        place(p);
        DrawScene();
    });
    if (ok)
        place(pose);
    else
    {
        // Cancel takes back what Apply tried.
        Camera.Position = position;
        Camera.Azimuth = azimuth;
        Camera.Elevation = elevation;
    }
    Camera.UpdateOrientation();
    // The dialog remakes a preset list it could not read.
    m_BadTeleportList = nullptr;
    SetPause(false);
    if (wxFrame* frame = TessaronFrameOf(m_pFrame))
        frame->Raise();
}

void CTessaronWnd::SpeedUI()
{
    if (!SetPause(true))
        return;
    // The dialog edits a copy, and the configuration is written only after it is accepted. The
    // frame rate and horizontal scale are handed to it along with the speeds.
    SpeedValues values;
    values.Speeds[0] = Config.SpeedWalk;
    values.Speeds[1] = Config.SpeedWalkTurbo;
    values.Speeds[2] = Config.SpeedFly;
    values.Speeds[3] = Config.SpeedFlyTurbo;
    values.UnitMode = Config.SpeedUnitMode;
    values.FrameRate = FrameRate();
    values.HorizScale = Landscape.GetHorizScale();
    const bool ok = RunSpeedDialog(values);
    SetPause(false);
    if (!ok)
        return;
    // Both arrays must keep the order in which values.Speeds was filled: index 2, for instance, is
    // the fly speed in all three places. A mismatch would store a speed under another one's key.
    float* speeds[4] = {&Config.SpeedWalk, &Config.SpeedWalkTurbo, &Config.SpeedFly, &Config.SpeedFlyTurbo};
    const char* keys[4] = {"Camera.Speed.Walk", "Camera.Speed.WalkTurbo", "Camera.Speed.Fly", "Camera.Speed.FlyTurbo"};
    for (int i = 0; i < 4; ++i)
    {
        *speeds[i] = static_cast<float>(values.Speeds[i]);
        m_Settings.WriteValue(keys[i], qVarID_float, speeds[i]);
    }
    Config.SpeedUnitMode = values.UnitMode;
    // WriteValue reads the value through a pointer as the type its id names, so the mode is first
    // copied into an integer of fixed width.
    int32_t unit = values.UnitMode;
    m_Settings.WriteValue("Camera.Speed.UnitMode", qVarID_int, &unit);
}
