/*
 * Connects menu commands and mouse buttons to the map view. CViewCommands::Bind hooks the view's
 * mouse events and, when there is a frame, the menu handlers at once and the update rules a little
 * later. A handler typically flips a flag or picks a map on the view and then asks it to redraw,
 * while the update rules read the same flags and map states to enable or check the menu items.
 * Dialogs go through IViewCommandDialogs, so another implementation can stand in for the program's
 * own windows. ContextTab carries the right-clicked tab from the tab menu to the command that
 * shows its map.
 */
#include "ui/view/ViewCommands.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>

#include <wx/bitmap.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>

#include "app/WndSettings.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "base/WndUnits.h"
#include "platform/gui/WxWindowMetrics.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/thread/CCalcThread.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/program/ProgramObjects.h"
#include "ui/program/ProgramSeams.h"
#include "ui/program/ProgramWindows.h"
#include "ui/resources/tools/CEditPixel_DM_dlg.h"
#include "ui/view/M4TRView.h"
#include "ui/view/MouseRules.h"
#include "ui/view/Palettes.h"
#include "ui/view/PixelReports.h"
#include "ui/view/ViewContextMenu.h"
#include "ui/view/ViewToolWindows.h"
#include "ui/view/ViewGuard.h"
#include "vars/CComboSelector.h"
#include "vars/CVar.h"
#include "vars/DisplaySchemes.h"
#include "vars/CVarList.h"
#include "vars/dialogs/CSelectVarDlg.h"
#include "vars/dialogs/VarUI.h"

namespace
{
// These are command numbers, not wx ids. MenuIdFromCommand turns them into the id before a handler
// is bound or an event is sent, while IsCheckableCommand takes the number itself.
enum : int
{
    CMD_SHOW_PIXEL_EDGES = 262,
    CMD_SHOW_HF_IN_WM = 32794,
    CMD_SHOW_WS_IN_WM = 32881,
    CMD_SHOW_WTABLE = 32882,
    CMD_ALPHA_OPACITY = 292,
    CMD_HF_CONTOURS = 32923,
    CMD_HF_GRADIENT = 32924,
    CMD_SHOW_TITLE = 254,
    CMD_SHOW_SCALEBAR = 32818,
    CMD_SHOW_MOSAIC_TILES = 32962,
    CMD_REFRESH = 32925,
    CMD_SHOW_TAB_MAP = 33134,
    CMD_MAP_CYCLE = 33071,
    CMD_INDEXED_PALETTE = 289,
    CMD_EXPORT_SCREEN = 32832,
    CMD_COPY_SCREEN = 33097,
    CMD_EDIT_ACTIVE = 33074,
    // The tools "Edit active map layer" opens.
    CMD_BRUSH_DM = 32840,
    CMD_BRUSH_AM = 282,
    CMD_BRUSH_TX = 33080,
    CMD_BRUSH_BYTE = 284,
    CMD_BRUSH_RGB = 287,
    CMD_BRUSH_RGBA = 301,
    CMD_BRUSH_INDEX = 33091,
    CMD_FLOOD = 32847,
};

// The right button's steps show their failure in a box and end the handler.
template <class Op> bool BoxGuard(const char* text, Op&& op)
{
    try
    {
        op();
        return true;
    }
    catch (const std::exception&)
    {
        ShowNotification(text, platform::MB_ICONERROR);
        return false;
    }
}

// Null unless a map group exists and is initialised, so callers need just one null test before
// using the project.
CMapGroup* OpenProject()
{
    CMapGroup* group = MapGroupOrNull();
    return group && group->IsInit() ? group : nullptr;
}

// Null for an empty name or when GetMap fails. A map that is found may still be uninitialised or
// busy; callers that read its pixels or offer commands on it test that themselves.
CMapWrap* ProjectMap(const std::string& name)
{
    CMapWrap* map = nullptr;
    return !name.empty() && GetMap(name.c_str(), &map) ? map : nullptr;
}

IViewToolWindows& Tools()
{
    return ProgramWindows().ToolWindows();
}

// The double-click's view of the view.
class PixelHost final : public IPixelReportHost
{
  public:
    PixelHost(CM4TRView& view, IViewCommandDialogs& dialogs, const CVarList& names)
        : m_View(view), m_Dialogs(dialogs), m_Names(names)
    {
    }
    CMapGroup* Group() override { return OpenProject(); }
    std::string ShownMapName() override { return m_View.GetShownMapName(); }
    int MouseMode() override { return m_View.GetMouseMode(); }
    void SetMouseMode(int mode) override { m_View.SetMouseMode(mode); }
    const CVarList& IndexNames() override { return m_Names; }
    void RedrawPixel(int x, int y) override { m_View.RedrawPixel(x, y); }
    void RedrawMap(bool rebuild) override { m_View.RedrawMap(rebuild); }
    bool ChooseValueName(CComboSelector& names) override { return m_Dialogs.ChooseValueName(names); }
    bool EditValue(CVar& value, const std::string& caption) override { return m_Dialogs.EditValue(value, caption); }
    bool EditDesignPixel(uint8_t* pixel, CMapGroup& group) override { return m_Dialogs.EditDesignPixel(pixel, group); }

  private:
    CM4TRView& m_View;
    IViewCommandDialogs& m_Dialogs;
    const CVarList& m_Names;
};
} // namespace

// --- The program's dialogs ---------------------------------------------------------------

bool IViewCommandDialogs::ChooseScreenFile(wxWindow* parent, std::string& path)
{
    // The order must match the wildcard string below, because the filter index picks from both:
    // index 1 is the bitmap entry and gives .bmp.
    static const char* const kExt[] = {".png", ".bmp", ".jpg"};
    wxFileDialog dlg(parent, "Save screen capture", wxString::FromUTF8(ProgramFileDialogFolder()), "ScreenCap.png",
                     "PNG image (*.png)|*.png|Bitmap image (*.bmp)|*.bmp|JPEG image (*.jpg)|*.jpg",
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    path = dlg.GetPath().utf8_string();
    // A name typed without an extension takes the chosen type's.
    const std::string leaf = path.substr(path.find_last_of('/') + 1);
    const int filter = dlg.GetFilterIndex();
    if (leaf.find('.') == std::string::npos && filter >= 0 && filter < 3)
        path += kExt[filter];
    return true;
}

bool IViewCommandDialogs::ChoosePalette(wxWindow* parent, const std::vector<std::string>& names, int current,
                                        int& chosen, wxSize& size)
{
    // size works both ways: it sets the dialog's size going in and takes the final size coming
    // out, also after Cancel, so the caller can store it either way. A current of -1 matches no
    // item and leaves the list without a mark.
    CSelectVarDlg dlg(parent);
    dlg.Caption = "Select palette";
    dlg.Width = size.GetWidth();
    dlg.Height = size.GetHeight();
    for (size_t i = 0; i < names.size(); ++i)
        dlg.AddItem(names[i].c_str(), static_cast<int>(i) == current);
    const int answer = dlg.DoModal();
    size = dlg.GetSize();
    chosen = dlg.GetNextSelItem(0);
    // OK with nothing selected counts as no choice, since chosen is then negative.
    return answer == platform::IDOK && chosen >= 0;
}

void IViewCommandDialogs::ShowMenu(wxWindow* owner, wxMenu& menu, wxPoint at)
{
    owner->PopupMenu(&menu, at);
}

bool IViewCommandDialogs::ChooseValueName(CComboSelector& names)
{
    return names.DoDialog();
}

bool IViewCommandDialogs::EditValue(CVar& value, const std::string& caption)
{
    return VarUI_EditVar(&value, caption.c_str(), nullptr);
}

bool IViewCommandDialogs::EditDesignPixel(uint8_t* pixel, CMapGroup& group)
{
    CMainFrame* frame = ProgramObjects().MainFrame;
    CEditPixel_DM_dlg dlg(frame);
    dlg.AttachPixel(pixel, &group);
    // The dialog is given the caller's pixel pointer, so that memory has to stay valid until
    // DoModal returns.
    return dlg.DoModal() == platform::IDOK;
}

// --- Binding ----------------------------------------------------------------------------------

IViewCommandDialogs& CViewCommands::Dialogs()
{
    // A dialog object that has been set takes precedence; otherwise the built-in program dialogs
    // answer. Handlers should ask through this method and not use either member directly.
    return m_Dialogs ? *m_Dialogs : m_ProgramDialogs;
}

void CViewCommands::Bind()
{
    m_View.Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& event) {
        // Skip comes first so that a normal right click goes on to other handlers. OnRButtonUp
        // sets m_TabMenuShown when it opens a tab's menu; Skip(false) then withdraws the
        // permission and the event ends here. The flag is cleared after each click so that it
        // cannot affect the next one.
        event.Skip(); // a tab's menu keeps the message
        OnRButtonUp(event.GetPosition());
        if (m_TabMenuShown)
            event.Skip(false);
        m_TabMenuShown = false;
    });
    m_View.Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
        OnLButtonDblClk(event.GetPosition());
        event.Skip();
    });
    // Without a frame there is no menu to serve, so only the two mouse handlers are bound.
    if (!m_View.m_Frame)
        return;
    BindFrameCommands();
    // The frame binds its catch-all update handler after making the view;
    // these bind later so that they come first.
    m_View.CallAfter([this] { BindUpdates(); });
}

void CViewCommands::BindFrameCommands()
{
    wxFrame* frame = m_View.m_Frame;
    // The frame pointer and the handler are captured by value because the bound function runs long
    // after this method has returned. The handlers also keep this, so the object has to live as
    // long as the frame can deliver commands to them.
    const auto on = [frame](int command, auto handler) {
        frame->Bind(wxEVT_MENU, [handler](wxCommandEvent&) { handler(); }, MenuIdFromCommand(command));
    };
    // The toggles share one handler, and each lambda keeps its own copy of the command number, so
    // Toggle can tell them apart. A new toggle needs an entry here, a case in Toggle and a rule in
    // BindUpdates.
    for (int command : {CMD_SHOW_PIXEL_EDGES, CMD_SHOW_HF_IN_WM, CMD_SHOW_WS_IN_WM, CMD_SHOW_WTABLE, CMD_ALPHA_OPACITY,
                        CMD_HF_CONTOURS, CMD_HF_GRADIENT, CMD_SHOW_TITLE, CMD_SHOW_SCALEBAR, CMD_SHOW_MOSAIC_TILES})
        on(command, [this, command] { Toggle(command); });
    on(CMD_REFRESH, [this] { OnViewRedraw(); });
    on(CMD_SHOW_TAB_MAP, [this] { OnViewShowtabmap(); });
    on(CMD_MAP_CYCLE, [this] { OnViewShowToggle(); });
    on(CMD_INDEXED_PALETTE, [this] { OnViewIndexedpalette(); });
    on(CMD_EXPORT_SCREEN, [this] { OnExportScreen(); });
    on(CMD_COPY_SCREEN, [this] { m_View.CopyViewToClipboard(); });
    on(CMD_EDIT_ACTIVE, [this] { OnToolsEditActiveCommand(); });
}

void CViewCommands::BindUpdates()
{
    wxFrame* frame = m_View.m_Frame;
    // Works like the helper in BindFrameCommands but for update events, which wx sends again and
    // again while it refreshes menus. The rules should therefore stay cheap and read state without
    // changing the map.
    const auto rule = [frame](int command, auto update) {
        frame->Bind(wxEVT_UPDATE_UI, [update](wxUpdateUIEvent& event) { update(event); }, MenuIdFromCommand(command));
    };
    // The display toggles show their flag and leave the enabled state alone.
    const auto check = [](wxUpdateUIEvent& event, int command, bool on) {
        if (IsCheckableCommand(command))
            event.Check(on);
    };
    // Each entry pairs a command with a function that reads its flag at the time of the update,
    // not at binding. The array is local, so the loop below copies the entry t into the handler; a
    // reference would dangle once this method returns.
    const struct
    {
        int Command;
        std::function<bool()> Flag;
    } toggles[] = {{CMD_SHOW_PIXEL_EDGES, [this] { return m_View.ShowPixelEdges; }},
                   {CMD_SHOW_HF_IN_WM, [this] { return m_View.m_Colours.ShowHFInWM.load(); }},
                   {CMD_SHOW_WS_IN_WM, [this] { return m_View.m_Colours.ShowWaterTableSalinity.load(); }},
                   {CMD_SHOW_WTABLE, [this] { return m_View.m_Colours.ShowWaterTableInWM.load(); }},
                   {CMD_ALPHA_OPACITY, [this] { return m_View.m_Colours.AlphaIsOpacity.load(); }},
                   {CMD_SHOW_TITLE, [this] { return m_View.ShowMapTitle; }},
                   {CMD_SHOW_SCALEBAR, [this] { return m_View.ShowScalebar; }},
                   {CMD_SHOW_MOSAIC_TILES, [this] { return m_View.ShowMosaicTiles; }}};
    for (const auto& t : toggles)
        rule(t.Command, [check, t](wxUpdateUIEvent& event) { check(event, t.Command, t.Flag()); });
    rule(CMD_HF_CONTOURS, [this](wxUpdateUIEvent& event)
         { Guarded("CM4TRView::OnUpdateViewHfContours", [&] { UpdateHfScheme(event, true); }); });
    rule(CMD_HF_GRADIENT, [this](wxUpdateUIEvent& event)
         { Guarded("CM4TRView::OnUpdateViewHfGradient", [&] { UpdateHfScheme(event, false); }); });
    rule(CMD_REFRESH, [this](wxUpdateUIEvent& event) { event.Enable(m_View.GetDisplayType() != DISPLAY_NONE); });
    rule(CMD_SHOW_TAB_MAP, [this](wxUpdateUIEvent& event) {
        CMapGroup* group = OpenProject();
        const CTabStrip& tabs = m_View.TabStrip();
        // The tab index is checked against the current number of tabs, because tabs may have gone
        // since the right click that set ContextTab. The tests run in order, so the calculation
        // state is read only when a project is open.
        bool on = group && !group->Calc().IsBusy() && ContextTab >= 0 &&
                  ContextTab < static_cast<int>(tabs.Tabs.size());
        if (on)
        {
            const std::string& name = tabs.Tabs[static_cast<size_t>(ContextTab)].Name;
            CMapWrap* map = ProjectMap(name);
            // The tab's map must exist, carry the ready flag and not be in use before the command
            // that shows it is offered.
            on = map && map->GetMapFlag(MAPFLAG_READY) && !IsMapBusy(name.c_str());
        }
        event.Enable(on);
    });
    rule(CMD_INDEXED_PALETTE, [this](wxUpdateUIEvent& event) {
        CMapWrap* map = m_View.GetShownMap();
        const int type = map && map->IsInitialised() ? map->GetMapType() : 0;
        // Only byte and height field maps are offered a palette, the same two types that
        // OnViewIndexedpalette redraws. The item is also disabled while a render is running.
        event.Enable((type == MAPTYPE_BYTE || type == MAPTYPE_HF) && !m_View.m_Buffer.Flags.RenderRunning.load());
    });
    // Shared by export and copy: there must be a bitmap and a map rectangle with both width and
    // height. For example, left 10 and right 10 means nothing is displayed and disables both
    // commands. Each rule keeps its own copy of this lambda.
    const auto screen = [this](wxUpdateUIEvent& event) {
        const ScrRect32& r = m_View.m_Buffer.Geom.MapScrRect;
        event.Enable(m_View.m_Buffer.HasBitmap() && r.right != r.left && r.bottom != r.top);
    };
    rule(CMD_EXPORT_SCREEN, [screen](wxUpdateUIEvent& event)
         { Guarded("CM4TRView::OnUpdateExportScreen", [&] { screen(event); }); });
    rule(CMD_COPY_SCREEN, [screen](wxUpdateUIEvent& event)
         { Guarded("OnUpdateEditCopytoclipboard", [&] { screen(event); }); });
    rule(CMD_EDIT_ACTIVE, [this](wxUpdateUIEvent& event)
         { Guarded("CM4TRView::OnUpdateToolsEditActive", [&] { UpdateEditActive(event); }); });
}

// --- Display toggles ------------------------------------------------------------------

void CViewCommands::Toggle(int command)
{
    CPixelColours& c = m_View.m_Colours;
    const int display = m_View.GetDisplayType();
    // Flags are flipped whatever is on display, but the costly rebuild happens only when the
    // display type that uses the flag is showing. Otherwise the new value takes effect the next
    // time that type is drawn.
    const auto redrawOn = [&](int type) {
        if (display == type)
            m_View.RedrawMap(true);
    };
    // Title, scale bar and tile toggles need only a new paint of the window, not a rebuilt map.
    // Refresh marks the window as dirty and Update paints it before returning. The wxWindow::
    // prefix calls the base version even if the view has a Refresh of its own.
    const auto repaint = [&] {
        m_View.wxWindow::Refresh(true);
        m_View.Update();
    };
    // These two flags change only with an open project. The redraw also needs the companion map,
    // HF or WS, to be there and initialised, because without it the mix has nothing to add to the
    // picture.
    const auto waterMix = [&](std::atomic<bool>& flag, const char* companion) {
        if (!OpenProject())
            return;
        flag.store(!flag.load());
        CMapWrap* map = ProjectMap(companion);
        if (display == DISPLAY_WM && map && map->IsInitialised())
            m_View.RedrawMap(true);
    };
    const auto scheme = [&](bool contours) {
        CSchemeHF* s = c.GetSchemeHF();
        // The scheme may not exist yet. ResetSchemeHF is then tried once and the pointer is
        // fetched again; if that gives nothing, no flag is changed. UpdateHfScheme uses the same
        // steps, so the menu item is enabled in the same case in which the toggle works.
        if (!s && c.ResetSchemeHF())
            s = c.GetSchemeHF();
        if (!s)
            return;
        std::atomic<bool>& flag = contours ? s->ContourFlag : s->ShadeFlag;
        flag.store(!flag.load());
        redrawOn(DISPLAY_HF);
    };
    switch (command)
    {
    case CMD_SHOW_PIXEL_EDGES:
        m_View.ShowPixelEdges = !m_View.ShowPixelEdges;
        redrawOn(DISPLAY_DM);
        break;
    case CMD_SHOW_HF_IN_WM:
        WriteLogStr("OnViewShowHF_in_WM (CM4TRView)");
        waterMix(c.ShowHFInWM, "HF");
        break;
    case CMD_SHOW_WS_IN_WM:
        WriteLogStr("OnViewShowWS_in_WM (CM4TRView)");
        waterMix(c.ShowWaterTableSalinity, "WS");
        break;
    case CMD_SHOW_WTABLE:
        WriteLogStr("OnViewShowWtable (CM4TRView)");
        c.ShowWaterTableInWM.store(!c.ShowWaterTableInWM.load());
        redrawOn(DISPLAY_WM);
        break;
    case CMD_ALPHA_OPACITY:
        WriteLogStr("OnViewAlphaopacityflag (CM4TRView)");
        c.AlphaIsOpacity.store(!c.AlphaIsOpacity.load());
        redrawOn(DISPLAY_RGBA);
        break;
    case CMD_HF_CONTOURS:
        WriteLogStr("OnViewHfContours (CM4TRView)");
        scheme(true);
        break;
    case CMD_HF_GRADIENT:
        WriteLogStr("OnViewHfGradient (CM4TRView)");
        scheme(false);
        break;
    case CMD_SHOW_TITLE:
        m_View.ShowMapTitle = !m_View.ShowMapTitle;
        repaint();
        break;
    case CMD_SHOW_SCALEBAR:
        WriteLogStr("OnViewShowScalebar (CM4TRView)");
        m_View.ShowScalebar = !m_View.ShowScalebar;
        repaint();
        break;
    case CMD_SHOW_MOSAIC_TILES:
        WriteLogStr("OnViewShowMosaictiles (CM4TRView)");
        m_View.ShowMosaicTiles = !m_View.ShowMosaicTiles;
        repaint();
        break;
    default:
        break;
    }
}

void CViewCommands::UpdateHfScheme(wxUpdateUIEvent& event, bool contours)
{
    CPixelColours& c = m_View.m_Colours;
    CSchemeHF* s = c.GetSchemeHF();
    if (!s && c.ResetSchemeHF())
        s = c.GetSchemeHF();
    // The scheme pointer decides the enabled state, and the check below tests it again before
    // reading a flag, so a missing scheme gives a disabled, unchecked item.
    event.Enable(s != nullptr);
    if (IsCheckableCommand(contours ? CMD_HF_CONTOURS : CMD_HF_GRADIENT))
        event.Check(s && (contours ? s->ContourFlag : s->ShadeFlag));
}

// --- Refresh, tabs and the map cycle -----------------------------------------------------

void CViewCommands::OnViewRedraw()
{
    WriteLogStr("OnViewRedraw (CM4TRView)");
    m_View.RedrawMap(true);
}

void CViewCommands::OnViewShowtabmap()
{
    WriteLogStr("OnViewShowtabmap (CM4TRView)");
    const CTabStrip& tabs = m_View.TabStrip();
    // -1 means no tab is waiting. An index past the end of the tabs shows nothing but is still
    // cleared below, so one right click serves at most one command.
    if (ContextTab < 0)
        return;
    if (ContextTab < static_cast<int>(tabs.Tabs.size()))
        m_View.ShowMap(tabs.Tabs[static_cast<size_t>(ContextTab)].Name, true, false);
    ContextTab = -1;
}

void CViewCommands::OnViewShowToggle()
{
    Guarded("CM4TRView::OnViewShowToggle",
            [&]
            {
                CVarList* maps = nullptr;
                if (!GetMapList(&maps) || !maps || maps->nItems() == 0)
                    return;
                const int n = maps->nItems();
                const std::string shown = m_View.GetShownMapName();
                // FindItemA gives the shown map's place in the list. A negative value, for no
                // shown map or a name not in the list, makes the search start at item 0 and cover
                // all n items.
                const int at = shown.empty() ? -1 : maps->FindItemA(shown.c_str());
                // Every other item once, from the one after the shown map on.
                const int count = at < 0 ? n : n - 1;
                for (int step = 0; step < count; ++step)
                {
                    // With 4 items and the shown map at 2, count is 3 and the steps visit 3, 0 and
                    // 1. The modulo wraps past the end, and the shown map itself is not visited.
                    const int i = at < 0 ? step : (at + 1 + step) % n;
                    void* data = nullptr;
                    // An item that is not a map, or has no data, ends the whole search with an
                    // error. Maps that are merely unnamed, uninitialised or busy are passed over
                    // below, and the first usable one is shown.
                    if (maps->GetItemTypeI(i) != VarID_map || !maps->GetItemDataI(i, VarID_map, &data) ||
                        !data)
                    {
                        ReportError("CM4TRView::OnViewShowToggle error:\r\n - call to GetData2 failed");
                        return;
                    }
                    std::string name;
                    maps->GetItemNameI(i, name);
                    const auto* map = static_cast<const CMapWrap*>(data);
                    if (name.empty() || !map->IsInitialised() || IsMapBusy(name.c_str()))
                        continue;
                    m_View.ShowMap(name, true, false);
                    return;
                }
            });
}

// --- Edit active map layer -------------------------------------------------------------------

void CViewCommands::OnToolsEditActiveCommand()
{
    WriteLogStr("OnToolsEditActive (CM4TRView)");
    const std::string shown = m_View.GetShownMapName();
    if (OpenProject() && !shown.empty())
        OnToolsEditActive(shown);
}

bool CViewCommands::CallToolCommand(int command, int mode, bool shown)
{
    // The tool commands toggle: one already on stays on.
    if (shown && m_View.GetMouseMode() == mode)
        return true;
    if (!m_View.m_Frame)
        return false;
    // Sends the same menu event a click would, so the tool's usual handler does the work.
    // ProcessWindowEvent runs it before returning. The result true says the command was sent, not
    // that a tool opened.
    wxCommandEvent event(wxEVT_MENU, MenuIdFromCommand(command));
    event.SetEventObject(m_View.m_Frame);
    m_View.m_Frame->ProcessWindowEvent(event);
    return true;
}

bool CViewCommands::OnToolsEditActive(const std::string& name)
{
    try
    {
        CMapWrap* map = OpenProject() ? ProjectMap(name) : nullptr;
        if (!map)
            return false;
        // A map that is not on display is only brought to the front by this call, and the result
        // is that of ShowMap. The tool opens on a later call, when the map is the shown one. Names
        // are compared without regard to case.
        if (!EqualNoCase(m_View.GetShownMapName(), name))
            return m_View.ShowMap(name, true, true);
        // Index names in the view select the index brush for byte, word and four-byte maps, ahead
        // of the brush for the raw type. A word map without names has no tool and gives false
        // without a message.
        const bool named = m_View.m_IndexNames.nItems() > 0;
        IViewToolWindows& tools = Tools();
        const auto index = [&] {
            return CallToolCommand(CMD_BRUSH_INDEX, MOUSE_BRUSH_INDEX, tools.IsShown(ViewToolWindow::IndexBrush));
        };
        const auto none = [] {
            ShowNotification("Sorry, no tool is avalable for this map.", platform::MB_ICONINFORMATION);
            return false;
        };
        switch (map->GetMapType())
        {
        case MAPTYPE_BYTE:
            return named ? index()
                         : CallToolCommand(CMD_BRUSH_BYTE, MOUSE_BRUSH_BYTE, tools.IsShown(ViewToolWindow::ByteBrush));
        case MAPTYPE_WORD:
            return named ? index() : false;
        case MAPTYPE_RGB:
            // Both are RGB maps, but the one named TX has a texture brush with its own window and
            // mouse mode, so the name decides after the type.
            if (EqualNoCase(name, "TX"))
                return CallToolCommand(CMD_BRUSH_TX, MOUSE_BRUSH_TX, tools.IsShown(ViewToolWindow::TextureBrush));
            return CallToolCommand(CMD_BRUSH_RGB, MOUSE_BRUSH_RGB, tools.IsShown(ViewToolWindow::RGBBrush));
        case MAPTYPE_RGBA:
        case MAPTYPE_DWORD:
            return named ? index()
                         : CallToolCommand(CMD_BRUSH_RGBA, MOUSE_BRUSH_RGBA, tools.IsShown(ViewToolWindow::RGBABrush));
        case MAPTYPE_DM:
            return CallToolCommand(CMD_BRUSH_DM, MOUSE_BRUSH_DM, tools.IsShown(ViewToolWindow::DesignBrush));
        case MAPTYPE_HF:
        {
            // Only the map named HF has an editor, which is looked up by name as a registered
            // function and not sent as a menu command. Other height field maps get the same
            // message as a type without a tool.
            if (!EqualNoCase(name, "HF"))
                return none();
            IQelFunc* editor = FN_GetQelFunc("Tessaron.EditHF");
            if (!editor)
            {
                ShowNotification("CM4TRView::OnToolsEditActive error:\r\n - cannot find Tessaron function",
                                 platform::MB_ICONINFORMATION);
                return false;
            }
            editor->CallFunction(nullptr, nullptr);
            return true;
        }
        case MAPTYPE_AM:
            return CallToolCommand(CMD_BRUSH_AM, MOUSE_BRUSH_AM, tools.IsShown(ViewToolWindow::AttribBrush));
        case MAPTYPE_WM:
            // The flood tool is one window: an active one stays as it is.
            if (tools.IsShown(ViewToolWindow::Flood))
                return true;
            // The shown flag is passed as false because the test above has already dealt with an
            // open flood window. That test ignores the mouse mode, unlike the one in
            // CallToolCommand, so an open window is left alone in whatever mode it is.
            return CallToolCommand(CMD_FLOOD, MOUSE_FLOOD, false);
        default:
            return none();
        }
    }
    catch (const std::exception&)
    {
        ReportError("CM4TRView::OnToolsEditActive exception");
        return false;
    }
}

void CViewCommands::UpdateEditActive(wxUpdateUIEvent& event)
{
    const bool checkable = IsCheckableCommand(CMD_EDIT_ACTIVE);
    // Sets the enabled state every time but the check mark only for a command that can carry one.
    // Every path of this method calls it exactly once.
    const auto set = [&](bool enable, bool check) {
        event.Enable(enable);
        if (checkable)
            event.Check(check);
    };
    CMapGroup* group = OpenProject();
    const std::string name = m_View.GetShownMapName();
    // A running calculation gives a null map, so it falls into the same disabled case as a
    // missing, uninitialised or busy map.
    CMapWrap* map = group && !group->Calc().IsBusy() ? ProjectMap(name) : nullptr;
    if (!map || !map->IsInitialised() || IsMapBusy(name.c_str()) || !m_View.MapDisplayIsOK())
    {
        set(false, false);
        return;
    }
    IViewToolWindows& tools = Tools();
    const int mode = m_View.GetMouseMode();
    // A tool counts as active only when its window is shown and the mouse is in its mode. A brush
    // window left open while the mouse is in MOUSE_INFO therefore gives no check mark.
    const auto on = [&](ViewToolWindow w, int m) { return tools.IsShown(w) && mode == m; };
    switch (map->GetMapType())
    {
    case MAPTYPE_BYTE:
        set(true, on(ViewToolWindow::ByteBrush, MOUSE_BRUSH_BYTE));
        break;
    case MAPTYPE_RGB:
        set(true, on(ViewToolWindow::RGBBrush, MOUSE_BRUSH_RGB) || on(ViewToolWindow::TextureBrush, MOUSE_BRUSH_TX));
        break;
    case MAPTYPE_RGBA:
    case MAPTYPE_DWORD:
        set(true, on(ViewToolWindow::RGBABrush, MOUSE_BRUSH_RGBA));
        break;
    case MAPTYPE_DM:
        set(true, on(ViewToolWindow::DesignBrush, MOUSE_BRUSH_DM));
        break;
    case MAPTYPE_AM:
        set(true, on(ViewToolWindow::AttribBrush, MOUSE_BRUSH_AM));
        break;
    // The flood tool works in two mouse modes, flooding and deleting water, and either one counts
    // as active.
    case MAPTYPE_WM:
        set(true, tools.IsShown(ViewToolWindow::Flood) && (mode == MOUSE_FLOOD || mode == MOUSE_DELETE_WATER));
        break;
    case MAPTYPE_HF:
        set(true, false);
        break;
    default:
        set(false, false);
        break;
    }
}

// --- Screen capture to a file ------------------------------------------------------------------

bool CViewCommands::ExportScreenTo(const std::string& path)
{
    CMapGroup* group = MapGroupOrNull();
    wxBitmap bitmap;
    // Rendering is tried only with a map group, as the group writes the file at the end. An early
    // return here leaves nothing to free.
    if (!group || !m_View.m_Painter.RenderViewBitmap(bitmap))
        return false;
    const wxImage image = bitmap.ConvertToImage();
    const int w = image.GetWidth(), h = image.GetHeight();
    // The capture is copied into a temporary RGB map so that the project's own file writer can
    // save it under the chosen path.
    CMapWrap map;
    if (!map.InitMap(w, h, MAPTYPE_RGB, 1.0f, false))
        return ReportFailure("CM4TRView::OnExportScreen", "cannot make the image map");
    // Map rows grow upwards, bitmap rows downwards.
    const unsigned char* rgb = image.GetData();
    bool ok = true;
    for (int i = 0; ok && i < h; ++i)
    {
        // wxImage holds three bytes per pixel, top row first. With h = 600, map row 0 reads bitmap
        // row 599 and map row 599 reads bitmap row 0; using i directly would save the picture
        // upside down. The factors are widened to size_t before multiplying so that large captures
        // do not overflow int.
        const unsigned char* row = rgb + static_cast<size_t>(h - 1 - i) * static_cast<size_t>(w) * 3;
        for (int x = 0; ok && x < w; ++x)
            ok = map.SetPixel(x, i, row + static_cast<size_t>(x) * 3);
    }
    // A failed pixel stops both loops through ok, and the file is then not written. FreeMap runs
    // in either case, after the save has finished with the map.
    ok = ok && group->SaveMapFile3(&map, path.c_str(), nullptr, false, true);
    map.FreeMap(false);
    return ok;
}

void CViewCommands::OnExportScreen()
{
    WriteLogStr("OnExportScreen (CM4TRView)");
    Guarded("CM4TRView::OnExportScreen",
            [&]
            {
                const ScrRect32& r = m_View.m_Buffer.Geom.MapScrRect;
                // Repeats the condition of the update rule when the command runs, because the
                // display may have changed since the menu item was last updated. The test comes
                // before the dialog, so no file name is requested when there is nothing to save.
                if (r.right == r.left || r.bottom == r.top || !m_View.m_Buffer.HasBitmap())
                    return;
                std::string path;
                if (!Dialogs().ChooseScreenFile(
                        m_View.m_Frame ? static_cast<wxWindow*>(m_View.m_Frame) : &m_View, path))
                    return;
                ExportScreenTo(path);
            });
}

// --- Indexed palette ---------------------------------------------------------------------------

void CViewCommands::OnViewIndexedpalette()
{
    Guarded("CM4TRView::OnViewIndexedpalette",
            [&]
            {
                CMapGroup* group = OpenProject();
                if (!group)
                    return;
                CVarList* list = View_GetPaletteList();
                if (!list)
                {
                    ReportError("CM4TRView::OnViewIndexedpalette error:\r\n - cannot get palette list");
                    return;
                }
                if (list->nItems() == 0)
                {
                    ReportError("CM4TRView::OnViewIndexedpalette error:\r\n - palette list is empty");
                    return;
                }
                const std::string shown = m_View.GetShownMapName();
                CMapWrap* map = ProjectMap(shown);
                if (!map)
                    return;
                // The choice is kept per map name: for a shown map HF the key is
                // MapViewOptions.HF.IndexedPalette. A missing key leaves current empty.
                const std::string key = "MapViewOptions." + shown + ".IndexedPalette";
                std::string current;
                if (group->Settings().Exists(key.c_str()))
                    group->Settings().Get(key.c_str(), VarID_string, &current);
                std::vector<std::string> names;
                int marked = -1;
                for (int i = 0; i < list->nItems(); ++i)
                {
                    std::string name;
                    list->GetItemNameI(i, name);
                    // The first item with the stored name is marked, and marked stays -1 if none
                    // matches. Every name is added to the vector, even an empty one, so positions
                    // in names and in the list stay the same.
                    if (marked < 0 && name == current)
                        marked = i;
                    names.push_back(name);
                }
                int dpi = 96;
                // A failed DPI query is only logged, and the dialog still opens. The same dpi
                // value is used to read and to store the dialog size, so both refer to the same
                // setting.
                if (!M4TRfns::GetWndDPI(dpi, platform::gui::ToWindowHandle(&m_View)))
                    WriteLogStr("CM4TRView::OnViewIndexedpalette warning:\r\n - cannot get DPI");
                int cx = -1, cy = -1;
                GetWndSetting(WNDCLASS_DIALOGS, dpi, "PaletteSel.cx", VarID_int, &cx, true, true);
                GetWndSetting(WNDCLASS_DIALOGS, dpi, "PaletteSel.cy", VarID_int, &cy, true, true);
                wxSize size(cx, cy);
                int chosen = -1;
                const bool ok = Dialogs().ChoosePalette(&m_View, names, marked, chosen, size);
                cx = size.GetWidth();
                cy = size.GetHeight();
                // Stored before the answer is looked at, so a resized dialog keeps its size even
                // when it was cancelled.
                SetWndSetting(WNDCLASS_DIALOGS, dpi, "PaletteSel.cx", VarID_int, &cx);
                SetWndSetting(WNDCLASS_DIALOGS, dpi, "PaletteSel.cy", VarID_int, &cy);
                if (!ok || chosen < 0 || chosen >= static_cast<int>(names.size()))
                    return;
                // The palette is applied first and the name stored only if that worked, so a
                // palette that could not be set does not end up in the settings.
                if (!View_SetPalette(m_View.m_Colours, names[static_cast<size_t>(chosen)]))
                    return;
                group->Settings().Set(key.c_str(), VarID_string, &names[static_cast<size_t>(chosen)]);
                const int type = map->GetMapType();
                if (type == MAPTYPE_BYTE || type == MAPTYPE_HF)
                    m_View.RedrawMap(true);
            });
}

// --- Right button and double-click -------------------------------------------------------------

void CViewCommands::OnRButtonUp(wxPoint at)
{
    try
    {
        CTabStrip& tabs = m_View.TabStrip();
        // Tabs are hit-tested only when they are switched on, no child window is present and at
        // least one exists. Otherwise the click is treated as one on the map.
        const bool tabsShown = m_View.ShowTabs && !m_View.m_ChildWnd && tabs.Count > 0;
        const int hit = tabsShown ? tabs.HitTest(at.x, at.y) : CTabStrip::HIT_NONE;
        std::string selMap;
        m_View.GetSelAreaMapName(selMap);
        const std::string shown = m_View.GetShownMapName();
        RightClickState state;
        state.OnTab = hit >= 0;
        state.MouseMode = m_View.GetMouseMode();
        state.SelectionOnShownMap = !selMap.empty() && EqualNoCase(selMap, shown);
        const auto& geom = m_View.m_Buffer.Geom;
        wxWindow* owner = m_View.m_Frame ? static_cast<wxWindow*>(m_View.m_Frame) : &m_View;
        // A popup position is relative to the window that owns the menu. The point arrives in view
        // coordinates, so it goes through screen coordinates to those of the frame. Without a
        // frame the view is the owner and the point comes out unchanged.
        const wxPoint ownerAt = owner->ScreenToClient(m_View.ClientToScreen(at));
        if (state.OnTab)
        {
            if (hit >= static_cast<int>(tabs.Tabs.size()))
                return;
            const std::string name = tabs.Tabs[static_cast<size_t>(hit)].Name;
            const bool current = EqualNoCase(name, shown);
            // Set before the menu is shown, because the update rule and the handler of the
            // show-map command both read ContextTab while the menu is in use. The shown map's own
            // tab does not set it.
            if (!current)
                ContextTab = hit;
            const rect32 sel = m_View.GetSelArea();
            // The tab menu gets its selection items only if all four corners are set, -1 meaning
            // unset, and the selection belongs to this tab's map.
            const bool selection = sel.x1 != -1 && sel.y1 != -1 && sel.x2 != -1 && sel.y2 != -1 && selMap == name;
            std::unique_ptr<wxMenu> menu(BuildTabMenu(TabMenuItems(current, ProjectMap(shown) != nullptr, selection)));
            // Tells the handler in Bind to stop the event. It is set before ShowMenu, which runs
            // the menu and returns when it closes. The unique_ptr frees the menu afterwards, as
            // PopupMenu does not take ownership.
            m_TabMenuShown = true;
            Dialogs().ShowMenu(owner, *menu, ownerAt);
            return;
        }
        // These three values matter only for a click on the map, so they are filled in after the
        // tab case has returned. ChooseRightClickAction then picks one action from the finished
        // state.
        state.MapDisplayOK = m_View.MapDisplayIsOK();
        state.AtBaseZoom = geom.BaseZoomFlag;
        state.RedrawAllowed = m_View.MapRedrawAllowed();
        switch (ChooseRightClickAction(state))
        {
        case RightClickAction::DropSelection:
            BoxGuard("CM4TRView::OnRButtonUp exception point 2", [&] {
                // The selection has to go before the redraw, or the new picture would still be
                // drawn with it in place. The same order holds for the zoom case below, where the
                // old view rectangle is restored first.
                m_View.ClearSelArea();
                m_View.RedrawMap(false);
            });
            break;
        case RightClickAction::ZoomBack:
            BoxGuard("CM4TRView::OnRButtonUp exception point 1", [&] {
                m_View.RestoreViewRect();
                m_View.RedrawMap(false);
            });
            break;
        // Leaving the select mode and leaving any other tool mode come to the same step: the mouse
        // goes back to MOUSE_INFO.
        case RightClickAction::LeaveSelectMode:
        case RightClickAction::LeaveMode:
            BoxGuard("CM4TRView::OnRButtonUp exception point 2", [&] { m_View.SetMouseMode(MOUSE_INFO); });
            break;
        case RightClickAction::ContextMenu:
            BoxGuard("CM4TRView::OnRButtonUp exception point 3", [&] {
                // The context menu is built from the frame's menu bar, or from null when the view
                // has no frame. It is freed after ShowMenu returns, like the tab menu.
                std::unique_ptr<wxMenu> menu(
                    BuildViewContextMenu(m_View.m_Frame ? m_View.m_Frame->GetMenuBar() : nullptr));
                Dialogs().ShowMenu(owner, *menu, ownerAt);
            });
            break;
        default:
            break;
        }
    }
    catch (const std::exception&)
    {
        ShowNotification("CM4TRView::OnRButtonUp general exception", platform::MB_ICONERROR);
    }
}

void CViewCommands::OnLButtonDblClk(wxPoint at)
{
    const CViewGeometry& geom = m_View.m_Buffer.Geom;
    int x = -1, y = -1;
    // GetMapY runs only if GetMapX succeeded, so y can still be -1 when the point misses the map
    // sideways. onMap is passed along with the coordinates and tells whether both were found.
    const bool onMap = geom.GetMapX(x, at.x) && geom.GetMapY(y, at.y);
    PixelHost host(m_View, Dialogs(), m_View.m_IndexNames);
    View_PixelDoubleClick(host, onMap, x, y);
}
