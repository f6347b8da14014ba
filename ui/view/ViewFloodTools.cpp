// The view's flood and delete-water tools.
#include "ui/view/ViewFloodTools.h"

#include <exception>
#include <wx/event.h>
#include <wx/frame.h>

#include "app/UndoWrappers.h"
#include "app/dialogs/Wthru.h"
#include "base/Log.h"
#include "calc/water/FloodOps.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/program/ProgramWindows.h"
#include "ui/view/M4TRView.h"
#include "ui/view/MouseRules.h"
#include "ui/view/PaintFloodRules.h"
#include "ui/view/ViewGuard.h"
#include "vars/CWaterBody.h"

namespace
{
enum : int
{
    CMD_FLOOD = 32847,
    CMD_DELETE_WATER = 32929,
};

// Null when GetMap does not find the map, so callers need only one test.
CMapWrap* ProjectMap(const char* name)
{
    CMapWrap* map = nullptr;
    return GetMap(name, &map) ? map : nullptr;
}

// The same, only while a project is open.
CMapWrap* OpenProjectMap(const char* name)
{
    return MapGroupOrNull() ? ProjectMap(name) : nullptr;
}

IViewToolWindows& Tools()
{
    return ProgramWindows().ToolWindows();
}
} // namespace

void CViewFloodTools::Bind()
{
    if (!m_View.m_Frame)
        return;
    m_View.m_Frame->Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnToolsFloodWM(); }, MenuIdFromCommand(CMD_FLOOD));
    m_View.m_Frame->Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnToolsDeleteWM(); },
                         MenuIdFromCommand(CMD_DELETE_WATER));
    // After the frame's catch-all update handler, so that these come first.
    m_View.CallAfter([this] {
        for (int command : {CMD_FLOOD, CMD_DELETE_WATER})
            m_View.m_Frame->Bind(
                wxEVT_UPDATE_UI,
                [this, command](wxUpdateUIEvent& event) {
                    // Runs at each update event of the command. When Touched is not set, the event
                    // stays as it came, with no Enable or Check from here.
                    const ToolCommandState s = command == CMD_FLOOD ? UpdateToolsFloodWM() : UpdateToolsDeleteWM();
                    if (!s.Touched)
                        return;
                    event.Enable(s.Enable);
                    event.Check(s.Check);
                },
                MenuIdFromCommand(command));
    });
}

// Works as a switch on the flood window: when it is shown, the command hides it and stops;
// otherwise it brings up a suitable map, opens the window and sets the flood mode. Without an open
// project or its WM map nothing happens.
void CViewFloodTools::OnToolsFloodWM()
{
    Guarded("CM4TRView::OnToolsFloodWM",
            [&]
            {
                WriteLogStr("OnToolsFloodWM (CM4TRView)");
                CMapWrap* wm = OpenProjectMap("WM");
                if (!wm)
                    return;
                if (Tools().IsShown(ViewToolWindow::Flood))
                {
                    Tools().Hide(ViewToolWindow::Flood);
                    // The mode may have changed since the window was opened. Only the flood mode
                    // is ended here, so another tool's mode survives.
                    if (m_View.GetMouseMode() == MOUSE_FLOOD)
                        m_View.SetMouseMode(MOUSE_INFO);
                    return;
                }
                CPixelColours& c = m_View.m_Colours;
                const int t = m_View.GetDisplayType();
                // The tool wants ShowHFInWM on and both water table flags off; one flag out of
                // place is enough to count as a difference.
                const bool flagsDiffer =
                    !c.ShowHFInWM.load() || c.ShowWaterTableInWM.load() || c.ShowWaterTableSalinity.load();
                if (wm->IsInitialised())
                {
                    // The flags are stored before ShowMap or RedrawMap so that the redraw can use
                    // them. With WM on screen and the flags right, neither call is made.
                    if (t != DISPLAY_WM || flagsDiffer)
                    {
                        c.ShowHFInWM.store(true);
                        c.ShowWaterTableInWM.store(false);
                        c.ShowWaterTableSalinity.store(false);
                    }
                    // Showing another map rebuilds the buffer anyway.
                    if (t != DISPLAY_WM)
                        m_View.ShowMap("WM", t != DISPLAY_HF, false);
                    else if (flagsDiffer)
                        m_View.RedrawMap(true);
                }
                else if (t != DISPLAY_HF)
                    m_View.ShowMap("HF", true, false);
                // The window comes before the mode, because FloodClick drops back to MOUSE_INFO
                // when it finds the window hidden. With WM not yet initialised, HF is the map
                // asked for, and FloodClick takes clicks there too.
                Tools().Show(ViewToolWindow::Flood);
                m_View.SetMouseMode(MOUSE_FLOOD);
                wthru::ShowWthru(11);
            });
}

ToolCommandState CViewFloodTools::UpdateToolsFloodWM()
{
    return Guarded("CM4TRView::OnUpdateToolsFloodWM",
                   [&]
                   {
                       ToolCommandState s;
                       CMapGroup* group = MapGroupOrNull();
                       CMapWrap* hf = ProjectMap("HF");
                       CMapWrap* wm = ProjectMap("WM");
                       // A missing project, HF or WM returns the state as constructed, before
                       // Touched is set.
                       if (!group || !hf || !wm)
                           return s;
                       s.Touched = true;
                       // WM has to be idle but not initialised, because the command can start on
                       // HF alone.
                       s.Enable = !group->Calc().IsBusy() && group->IsInit() && hf->IsInitialised() &&
                                  !hf->GetBusyFlag() && !wm->GetBusyFlag();
                       s.Check =
                           m_View.GetMouseMode() == MOUSE_FLOOD && Tools().IsShown(ViewToolWindow::Flood);
                       return s;
                   });
}

// This tool has no window, so the mouse mode alone tells whether it is on: a second call in
// MOUSE_DELETE_WATER returns to MOUSE_INFO.
void CViewFloodTools::OnToolsDeleteWM()
{
    Guarded("CM4TRView::OnToolsDeleteWM",
            [&]
            {
                WriteLogStr("OnToolsDeleteWB (CM4TRView)");
                CMapWrap* wm = OpenProjectMap("WM");
                if (!wm)
                    return;
                if (m_View.GetMouseMode() == MOUSE_DELETE_WATER)
                {
                    m_View.SetMouseMode(MOUSE_INFO);
                    return;
                }
                if (wm->IsInitialised() && m_View.GetDisplayType() != DISPLAY_WM)
                    m_View.ShowMap("WM", true, false);
                m_View.SetMouseMode(MOUSE_DELETE_WATER);
            });
}

ToolCommandState CViewFloodTools::UpdateToolsDeleteWM()
{
    return Guarded("CM4TRView::OnUpdateToolsDeleteWM",
                   [&]
                   {
                       ToolCommandState s;
                       CMapGroup* group = MapGroupOrNull();
                       CMapWrap* wm = ProjectMap("WM");
                       if (!group || !wm)
                           return s;
                       s.Touched = true;
                       // Unlike the flood command, this one needs an initialised WM, since there
                       // must be water to pick.
                       s.Enable = !group->Calc().IsBusy() && wm->IsInitialised() && !wm->GetBusyFlag();
                       s.Check = m_View.GetMouseMode() == MOUSE_DELETE_WATER;
                       return s;
                   });
}

// Turns a click into a flood in stages: tool state, map pixel, the window's values, then the
// height under the click. Another map on display or a closed window ends the mode; a click beside
// the map, or values that cannot be read, cancel only this click.
void CViewFloodTools::FloodClick(int x, int y)
{
    const int t = m_View.GetDisplayType();
    if (t != DISPLAY_HF && t != DISPLAY_WM)
    {
        if (Tools().IsShown(ViewToolWindow::Flood))
            Tools().Hide(ViewToolWindow::Flood);
        m_View.SetMouseMode(MOUSE_INFO);
        return;
    }
    if (!Tools().IsShown(ViewToolWindow::Flood))
    {
        m_View.SetMouseMode(MOUSE_INFO);
        return;
    }
    int mx = 0, my = 0;
    if (!m_View.m_Buffer.Geom.GetMapX(mx, x) || !m_View.m_Buffer.Geom.GetMapY(my, y))
        return;
    FloodToolValues v;
    if (!Tools().GetFloodValues(v))
        return;
    if (FloodValueRefused(v.LevelMode, v.WaterValue))
    {
        ShowNotification("Sorry, you can't flood with negative water depth", platform::MB_ICONINFORMATION);
        return;
    }
    // The height is read from HF even when WM is the map on display.
    CMapWrap* hf = ProjectMap("HF");
    float height = 0.0f;
    CMapGroup* group = MapGroupOrNull();
    if (!group || !hf || !hf->GetPixel(mx, my, &height))
        return;
    // Without a horizontal scale an area limit has no size in pixels: the
    // flood would run unlimited although the user asked for a limit.
    if (v.OverflowTest && v.MaxAreaKm2 >= 0.0f && !(hf->GetHorizScale() > 0.0f))
    {
        ReportError("CM4TRView::OnLButtonUp error:\r\n - the height field's horizontal scale is not above 0: "
                    "the flood's area cannot be limited");
        return;
    }
    // The clicked pixel's height goes into the level along with the mode and the value, which is
    // why HF has to be read first.
    const float level = FloodWaterLevel(v.LevelMode, v.WaterValue, height);
    const int maxPixels = FloodMaxPixels(v.OverflowTest, v.MaxAreaKm2, hf->GetHorizScale());
    // As every edit of a map: the water map, and the project settings that
    // hold the list of water bodies, are backed up before the flood changes
    // them, so that Undo takes it back. A flood that is refused or fails
    // changes nothing and takes its record back.
    MapGroup_WM_FloodManual(*group, mx, my, level, 0, maxPixels, v.WaterType, 1, 0, true,
                            [] { M4TRundo_AutoBackup("WM", "Water flood tool", 1, M4TRundo_ShowMapScript("WM")); });
}

// Asks before it removes a water body, and works only with WM on display; with another map shown
// the click ends the mode instead.
void CViewFloodTools::DeleteClick(int x, int y)
{
    if (m_View.GetDisplayType() != DISPLAY_WM)
    {
        m_View.SetMouseMode(MOUSE_INFO);
        return;
    }
    int mx = 0, my = 0;
    CMapWrap* wm = ProjectMap("WM");
    CMapGroup* group = MapGroupOrNull();
    WMPixel pixel;
    // The order of the tests matters: the pointers are checked before use, mx and my are filled
    // before GetPixel needs them, and the pixel size must match WMPixel before the struct is
    // filled.
    if (!group || !wm || !m_View.m_Buffer.Geom.GetMapX(mx, x) || !m_View.m_Buffer.Geom.GetMapY(my, y) ||
        wm->GetPixelSize() != static_cast<int>(sizeof pixel) || !wm->GetPixel(mx, my, &pixel))
        return;
    if (!DeletableWaterType(pixel.Type))
        return;
    CWaterBody* body = nullptr;
    // A deletable pixel can name a body that the project's list does not hold; the user is then
    // told the position and nothing is deleted.
    if (!group->WBL_GetWB_by_ID(pixel.WaterBodyID, &body) || !body)
    {
        ShowNotification(DeleteWaterMissingText(mx, my), platform::MB_ICONERROR);
        return;
    }
    const std::string question = DeleteWaterQuestion(body->Name, body->WaterID);
    if (ShowQuery(question, platform::MB_OKCANCEL | platform::MB_ICONQUESTION, platform::IDOK) != platform::IDOK)
        return;
    // The map is redrawn only after a deletion that reports success.
    if (MapGroup_WM_DeleteWaterBody(*group, pixel.WaterBodyID))
        m_View.RedrawMap(true);
}
