// The view's brushes: radius, tool windows, brush commands and strokes.
#include "ui/view/ViewPaintTools.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>
#include <wx/event.h>
#include <wx/frame.h>
#include <wx/thread.h>
#include <wx/window.h>

#include "app/CallByName.h"
#include "app/UndoWrappers.h"
#include "app/dialogs/Wthru.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "base/TextUtils.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/CMapGroup.h"
#include "project/CurrentProject.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/program/ProgramWindows.h"
#include "ui/view/M4TRView.h"
#include "ui/view/MouseRules.h"
#include "ui/view/PaintFloodRules.h"
#include "ui/view/ViewGuard.h"
#include "vars/CVar.h"

namespace
{
// Ties a menu command to its brush mode. Bind, OnToolsPaint and UpdateToolsPaint all work from
// this table, so a new row gets its handlers by itself, but they do nothing until BrushToolWindow
// also knows the mode.
struct BrushCommand
{
    int Command;
    int Mode;
    const char* Log;     // also the handler's name after "CM4TRView::"
    const char* Update;  // the update handler's name
    const char* MapName; // the map the command shows; null: the shown map must fit
};

const BrushCommand kBrushCommands[] = {
    {32840, MOUSE_BRUSH_DM, "OnToolsPaintDM", "OnUpdateToolsPaintDM", "DM"},
    {282, MOUSE_BRUSH_AM, "OnToolsPaintAM", "OnUpdateToolsPaintAM", "AM"},
    {33080, MOUSE_BRUSH_TX, "OnToolsPaintTX", "OnUpdateToolsPaintTX", "TX"},
    {284, MOUSE_BRUSH_BYTE, "OnToolsPaintBYTE", "OnUpdateToolsPaintBYTE", nullptr},
    {287, MOUSE_BRUSH_RGB, "OnToolsPaintRgb", "OnUpdateToolsPaintRGB", nullptr},
    {301, MOUSE_BRUSH_RGBA, "OnToolsPaintRgba", "OnUpdateToolsPaintRGBA", nullptr},
    {33091, MOUSE_BRUSH_INDEX, "OnToolsPaintIndex", "OnUpdateToolsPaintIndex", nullptr},
};

// Null for a mode without a row. The result points into the constant table, so it stays valid for
// the whole run.
const BrushCommand* CommandOfMode(int mode)
{
    for (const auto& c : kBrushCommands)
        if (c.Mode == mode)
            return &c;
    return nullptr;
}

bool StartupDone()
{
    return ProgramState().InitComplete.load();
}

bool Registered(const char* name)
{
    return FN_QelFuncExists(name);
}

// Failed means the script itself did not run through. NoValue means the return variable could not
// be created, in which case the script was not run, or could not be read afterwards, when the
// script's effects have already happened.
enum class ScriptOutcome
{
    Failed,
    NoValue,
    Done,
};

// One line of the host's script language, with a return variable of the
// given type when one is wanted.
ScriptOutcome RunLine(const std::string& text, VarID rvalType = 0, void* value = nullptr)
{
    // Stays uncreated when no value is wanted (type 0); the script runner is then handed null
    // instead, and the outcome can only be Failed or Done.
    CVar rval;
    if (rvalType && !rval.Create(rvalType, "rval"))
        return ScriptOutcome::NoValue;
    if (!RunScript2("qs", text, rvalType ? &rval : nullptr, nullptr))
        return ScriptOutcome::Failed;
    if (rvalType && !rval.GetValue2(rvalType, value))
        return ScriptOutcome::NoValue;
    return ScriptOutcome::Done;
}

// A line whose value is wanted: failures are logged (or reported) and
// reported by the caller's name, and give false.
bool RunForValue(const char* caller, const std::string& script, bool reportScriptFailure, VarID type,
                 void* value)
{
    // The flag decides only where a failed script is told, in the error channel or just the log. A
    // missing return value is reported as an error either way.
    switch (RunLine(script, type, value))
    {
    case ScriptOutcome::Failed:
        (reportScriptFailure ? ReportError : WriteLogStr)(std::string(caller) + " error:\r\n - script failed");
        return false;
    case ScriptOutcome::NoValue:
        ReportError(std::string(caller) + " error:\r\n - cannot get return value");
        return false;
    case ScriptOutcome::Done: break;
    }
    return true;
}

// IsShown of an outside brush window: failures logged or reported by the
// caller's name, false.
bool ScriptIsShown(const char* caller, const char* script, bool reportScriptFailure)
{
    bool shown = false;
    return RunForValue(caller, script, reportScriptFailure, VarID_bool, &shown) && shown;
}

// IsShown of a brush window only a plug-in provides: false before the
// program has started or without the plug-in.
bool PluginBrushShown(const char* caller, const char* script, bool reportScriptFailure)
{
    // The script line here is the bare function name, so the same text serves for the lookup and
    // for the call.
    if (!StartupDone() || !Registered(script))
        return false;
    return ScriptIsShown(caller, script, reportScriptFailure);
}

bool ScriptSetRadius(const char* caller, const char* function, int radius)
{
    if (RunLine(FormatStr("%s %d", function, radius)) != ScriptOutcome::Done)
    {
        ReportError(std::string(caller) + " error:\r\n - script failed");
        return false;
    }
    return true;
}

// Holds the view's repaints while a mouse event's dabs are painted.
class HeldRepaints
{
  public:
    // Hold and release are paired by scope, so an early return or an exception cannot leave the
    // view frozen. Copying is forbidden because a copy would release a second time.
    explicit HeldRepaints(CM4TRView& view) : m_View(view) { m_View.HoldRepaints(); }
    ~HeldRepaints() { m_View.ReleaseRepaints(); }
    HeldRepaints(const HeldRepaints&) = delete;
    HeldRepaints& operator=(const HeldRepaints&) = delete;

  private:
    CM4TRView& m_View;
};

// Without the backup plug-in there is no record to open, extend or close.
bool AutoBackupOn()
{
    return FN_GetQelFunc("M4TRio_Backup.GetAutoBackupFlag") && M4TRundo_GetAutoBackupFlag();
}

CMapWrap* ProjectMap(const char* name)
{
    CMapWrap* map = nullptr;
    return GetMap(name, &map) ? map : nullptr;
}
} // namespace

CViewPaintTools::CViewPaintTools(CM4TRView& view) : m_View(view)
{
    m_BrushLock.SetName("CM4TRView::m_BrushLock");
}

void CViewPaintTools::Bind()
{
    if (!m_View.m_Frame)
        return;
    for (const auto& c : kBrushCommands)
    {
        // The handler captures the mode by value; it runs long after this loop has ended.
        const int mode = c.Mode;
        m_View.m_Frame->Bind(wxEVT_MENU, [this, mode](wxCommandEvent&) { OnToolsPaint(mode); },
                             MenuIdFromCommand(c.Command));
    }
    // The frame binds its catch-all update handler after making the view;
    // these bind later so that they come first.
    m_View.CallAfter([this] {
        for (const auto& c : kBrushCommands)
        {
            const int mode = c.Mode;
            m_View.m_Frame->Bind(
                wxEVT_UPDATE_UI,
                [this, mode](wxUpdateUIEvent& event) {
                    const ToolCommandState s = UpdateToolsPaint(mode);
                    // With neither Enable nor Check called, wxWidgets leaves the menu item in the
                    // state it had.
                    if (!s.Touched)
                        return;
                    event.Enable(s.Enable);
                    event.Check(s.Check);
                },
                MenuIdFromCommand(c.Command));
        }
    });
}

// --- Radius ------------------------------------------------------------------------

bool CViewPaintTools::SetBrushRadiusEx(int radius, bool reflect)
{
    // Stores the radius in the mouse tool first, then repaints the outline, and with reflect set
    // passes the new size to the window of the current brush. The result speaks for the radius
    // alone: what the brush windows answer is not looked at, so true does not mean that a window
    // has taken the size.
    return Guarded("CM4TRView::SetBrushRadius",
                   [&]
                   {
                       if (radius < 1)
                       {
                           ReportError(FormatStr(
                               "CM4TRView::SetBrushRadiusEx error:\r\n - invalid brush radius (%d)", radius));
                           return false;
                       }
                       if (!m_View.m_MouseTool.SetBrushRadius(radius))
                           return false;
                       // On another thread the radius is stored at once and only the window work
                       // is queued, so true comes back before any tool window shows it. The queued
                       // call enters this method again on the main thread, where this branch is
                       // passed over.
                       if (!wxIsMainThread())
                       {
                           // The outline and the tool windows belong to the window's thread.
                           m_View.CallAfter(
                               [this, radius, reflect]
                               {
                                   if (m_View.m_Painter.BrushOutlineShown)
                                       m_View.m_Painter.RepaintOverlays();
                                   if (reflect)
                                       SetBrushRadiusEx(radius, true);
                               });
                           return true;
                       }
                       if (m_View.m_Painter.BrushOutlineShown)
                           m_View.m_Painter.RepaintOverlays();
                       if (!reflect)
                           return true;
                       switch (m_View.GetMouseMode())
                       {
                       case MOUSE_BRUSH_DM:
                           DesignBrush_SetRadius(radius);
                           break;
                       case MOUSE_BRUSH_AM:
                       case MOUSE_BRUSH_TX:
                           AttribBrush_SetRadius(radius);
                           break;
                       case MOUSE_BRUSH_BYTE:
                           ProgramWindows().ToolWindows().ShowBrushSize(ViewToolWindow::ByteBrush, radius);
                           break;
                       case MOUSE_BRUSH_RGB:
                           ProgramWindows().ToolWindows().ShowBrushSize(ViewToolWindow::RGBBrush, radius);
                           break;
                       case MOUSE_BRUSH_RGBA:
                           ProgramWindows().ToolWindows().ShowBrushSize(ViewToolWindow::RGBABrush, radius);
                           break;
                       case MOUSE_BRUSH_INDEX:
                           IndexBrush_SetRadius(radius);
                           break;
                       default:
                           break;
                       }
                       return true;
                   });
}

// --- Outside brush windows ------------------------------------------------------------

bool CViewPaintTools::DesignBrush_IsShown()
{
    // Three cases: false until startup is done, the program's own window when the plug-in's
    // function is not registered, and the plug-in's answer otherwise. The other design brush
    // methods choose between plug-in and own window in the same way, each by the function it
    // needs.
    if (!StartupDone())
        return false;
    if (!Registered("UI.DesignBrush.IsShown"))
        return ProgramWindows().ToolWindows().IsShown(ViewToolWindow::DesignBrush);
    return ScriptIsShown("CM4TRView::DesignBrush_IsShown", "UI.DesignBrush.IsShown", false);
}

bool CViewPaintTools::DesignBrush_SetRadius(int radius)
{
    if (!Registered("UI.DesignBrush.SetRadius"))
    {
        ProgramWindows().ToolWindows().ShowBrushSize(ViewToolWindow::DesignBrush, radius);
        return true;
    }
    return ScriptSetRadius("CM4TRView::DesignBrush_SetRadius", "UI.DesignBrush.SetRadius", radius);
}

bool CViewPaintTools::DesignBrush_Apply(int x, int y, int radius)
{
    if (!StartupDone())
        return false;
    // The fallback gets no radius because the program's own window is told its size separately,
    // through ShowBrushSize in DesignBrush_SetRadius.
    if (!Registered("UI.DesignBrush.Apply"))
        return DesignBrushFallbackApply(x, y);
    return PluginApply("CM4TRView::DesignBrush_Apply", "UI.DesignBrush.Apply", true, x, y, radius);
}

// The design map's colours follow its altitude range, so a stroke that
// widens the range redraws the whole map.
bool CViewPaintTools::DesignBrushFallbackApply(int x, int y)
{
    CMapWrap* map = m_View.GetShownMap();
    int16_t min0 = 0, max0 = 0, min1 = 0, max1 = 0;
    // The range has to be read before the dab, since it is compared with the range afterwards. If
    // a dab of height 1250 lands on a map spanning 0 to 1200, the maximum differs and the whole
    // map is redrawn. Without a design map or a readable range this comparison is skipped.
    const bool haveRange = map && map->GetMapType() == MAPTYPE_DM && map->GetMinMaxAlt(&min0, &max0);
    // A refused dab ends the stroke here and puts the mouse back into info mode. The true result
    // tells the caller that the step has been dealt with, so it does not cancel the stroke a
    // second time.
    if (!ProgramWindows().ToolWindows().PaintAtPixel(ViewToolWindow::DesignBrush, x, y))
    {
        m_View.SetMouseMode(MOUSE_INFO);
        m_View.m_MouseTool.LeftButtonHeld = false;
        return true;
    }
    if (map && haveRange && map->GetMinMaxAlt(&min1, &max1) && (min0 != min1 || max0 != max1))
    {
        m_View.RedrawBufferRegion(ViewRegion{0, 0, map->GetWidth() - 1, map->GetHeight() - 1, false});
        m_View.RepaintNow();
    }
    if (map)
        map->SetMapFlag(MAPFLAG_MODIFIED, true);
    return true;
}

bool CViewPaintTools::AttribBrush_IsShownAM()
{
    return PluginBrushShown("CM4TRView::AttribBrush_IsShownAM", "UI.AttribBrush.IsShown", false);
}

bool CViewPaintTools::AttribBrush_SetRadius(int radius)
{
    // Serves the AM and the TX brush alike: SetBrushRadiusEx comes here for both modes, although
    // each has its own functions for being shown and for painting.
    return ScriptSetRadius("CM4TRView::AttribBrush_SetRadius", "UI.AttribBrush.SetRadius", radius);
}

bool CViewPaintTools::AttribBrush_ApplyAM(int x, int y, int radius)
{
    return PluginApply("CM4TRView::AttribBrush_ApplyAM", "UI.AttribBrush.Apply", false, x, y, radius);
}

bool CViewPaintTools::AttribBrush_IsShownTX()
{
    return PluginBrushShown("CM4TRView::AttribBrush_IsShownTX", "UI.TextureBrush.IsShown", false);
}

bool CViewPaintTools::AttribBrush_ApplyTX(int x, int y, int radius)
{
    return PluginApply("CM4TRView::AttribBrush_ApplyTX", "UI.TextureBrush.Apply", false, x, y, radius);
}

// Asked at every change of mouse mode: without the plug-in the window
// cannot be shown, and asking the missing plug-in would report each time.
bool CViewPaintTools::IndexBrush_IsShown()
{
    return PluginBrushShown("CM4TRView::IndexBrush_IsShown", "UI.IndexBrush.IsShown", true);
}

bool CViewPaintTools::IndexBrush_Update()
{
    if (RunLine("UI.IndexBrush.Update") != ScriptOutcome::Done)
        return ReportFailure("CM4TRView::IndexBrush_Update", "script failed");
    return true;
}

bool CViewPaintTools::IndexBrush_SetRadius(int radius)
{
    return ScriptSetRadius("CM4TRView::IndexBrush_SetRadius", "UI.IndexBrush.SetRadius", radius);
}

bool CViewPaintTools::IndexBrush_Apply(int x, int y, int radius)
{
    return PluginApply("CM4TRView::IndexBrush_Apply", "UI.IndexBrush.Apply", true, x, y, radius);
}

// Common path of the plug-in brushes. The plug-in paints and answers with a flag word, which
// BrushApplyAnswer turns into one action for the view. False, which makes MousePaintPixel cancel
// the stroke, means that startup is not done, the script failed or no value came back; an answer
// that asks to end the stroke still counts as success.
bool CViewPaintTools::PluginApply(const char* caller, const char* function, bool reportScriptFailure, int x, int y,
                                  int radius)
{
    if (!StartupDone())
        return false;
    uint32_t flags = 0;
    // Position and radius go out as floating-point text, so pixel (10, 20) with radius 5 is sent
    // as "10.000000 20.000000 5.000000" after the function's name.
    const std::string script = FormatStr("%s %f %f %f", function, static_cast<double>(x), static_cast<double>(y),
                                         static_cast<double>(radius));
    if (!RunForValue(caller, script, reportScriptFailure, VarID_uint, &flags))
        return false;
    MapRect32 rect;
    switch (BrushApplyAnswer(flags, x, y, radius, rect))
    {
    // Clearing the held flag is enough to stop the stroke: StrokeMove tests it before each further
    // dab.
    case BrushApplyAction::EndStroke: m_View.m_MouseTool.LeftButtonHeld = false; break;
    case BrushApplyAction::RedrawPixel: m_View.RedrawPixel(x, y); break;
    case BrushApplyAction::RedrawRect:
        m_View.RedrawBufferRegion(ViewRegion{rect.x1, rect.y1, rect.x2, rect.y2, false});
        m_View.RepaintNow();
        break;
    case BrushApplyAction::Nothing: break;
    }
    return true;
}

// --- Tool windows -----------------------------------------------------------------

bool CViewPaintTools::IsToolShown(ViewToolWindow w)
{
    // The four brushes that a plug-in can provide go through their own checks; the byte, RGB and
    // RGBA brushes are the program's own windows and fall to the default.
    switch (w)
    {
    case ViewToolWindow::DesignBrush: return DesignBrush_IsShown();
    case ViewToolWindow::AttribBrush: return AttribBrush_IsShownAM();
    case ViewToolWindow::TextureBrush: return AttribBrush_IsShownTX();
    case ViewToolWindow::IndexBrush: return IndexBrush_IsShown();
    default: return ProgramWindows().ToolWindows().IsShown(w);
    }
}

bool CViewPaintTools::ShowTool(ViewToolWindow w)
{
    const char* script = nullptr;
    switch (w)
    {
    case ViewToolWindow::DesignBrush:
        // Startup is checked before the lookup, so that a plug-in not yet registered is not
        // mistaken for a missing one and the program's own window opened in its place. That window
        // also needs an open project.
        if (!StartupDone())
            return false;
        if (!Registered("UI.DesignBrush.ShowWnd"))
            return MapGroupOrNull() && ProgramWindows().ToolWindows().Show(w);
        script = "UI.DesignBrush.ShowWnd 0";
        break;
    case ViewToolWindow::AttribBrush: script = "UI.AttribBrush.ShowWnd 0"; break;
    case ViewToolWindow::TextureBrush:
        // The texture brush is a plug-in of its own; without it the script
        // line would only fail with a compiler message.
        if (!Registered("UI.TextureBrush.ShowWnd"))
        {
            ShowNotification("The texture brush is not installed.", platform::MB_ICONINFORMATION);
            return false;
        }
        script = "UI.TextureBrush.ShowWnd 0";
        break;
    case ViewToolWindow::IndexBrush: script = "UI.IndexBrush.ShowWnd 0"; break;
    default: return ProgramWindows().ToolWindows().Show(w);
    }
    // True says that the script line ran, not that the window is now visible; IsToolShown answers
    // that.
    return StartupDone() && RunLine(script) == ScriptOutcome::Done;
}

void CViewPaintTools::HideTool(ViewToolWindow w)
{
    const char* script = nullptr;
    switch (w)
    {
    case ViewToolWindow::DesignBrush:
        if (!Registered("UI.DesignBrush.HideWnd"))
        {
            ProgramWindows().ToolWindows().Hide(w);
            return;
        }
        script = "UI.DesignBrush.HideWnd";
        break;
    case ViewToolWindow::AttribBrush:
    // Both brushes are hidden through the same plug-in function, unlike showing them, where each
    // has its own.
    case ViewToolWindow::TextureBrush: script = "UI.AttribBrush.HideWnd"; break;
    case ViewToolWindow::IndexBrush: script = "UI.IndexBrush.HideWnd"; break;
    default: ProgramWindows().ToolWindows().Hide(w); return;
    }
    // Before startup is done nothing is run and nothing is logged. A failure goes only to the log,
    // since callers carry on without the window either way.
    if (StartupDone() && RunLine(script) != ScriptOutcome::Done)
        WriteLogStr(std::string(script) + " failed");
}

// --- Commands ----------------------------------------------------------------------

void CViewPaintTools::OnToolsPaint(int mode)
{
    const BrushCommand* c = CommandOfMode(mode);
    ViewToolWindow w{};
    if (!c || !BrushToolWindow(mode, w))
        return;
    Guarded(std::string("CM4TRView::") + c->Log,
            [&]
            {
                WriteLogStr(std::string(c->Log) + " (CM4TRView)");
                // The design brush alone may be chosen without a project; the other commands end
                // here silently.
                if (mode != MOUSE_BRUSH_DM && !MapGroupOrNull())
                    return;
                // Choosing the command of the brush already in use switches it off: its window is
                // hidden and the mouse returns to info mode.
                if (m_View.GetMouseMode() == mode)
                {
                    HideTool(w);
                    m_View.SetMouseMode(MOUSE_INFO);
                    return;
                }
                const int t = m_View.GetDisplayType();
                if (c->MapName)
                {
                    if (mode == MOUSE_BRUSH_DM)
                        wthru::ShowWthru(6);
                    // The DM, AM and TX brushes belong to a named map, so the view switches to
                    // that map when the present display does not suit them. The brushes without a
                    // map name work on whatever is shown and give up below if it does not fit.
                    if (!BrushDisplayFits(mode, t))
                        m_View.ShowMap(c->MapName, true, false);
                }
                else
                {
                    if (!BrushDisplayFits(mode, t))
                        return;
                    if (mode == MOUSE_BRUSH_INDEX && m_View.m_IndexNames.nItems() == 0)
                        return;
                }
                // The mode is set whether or not the window could be opened. StrokeStart asks
                // again at the first press and falls back to info mode if the window is not there.
                if (!IsToolShown(w))
                    ShowTool(w);
                m_View.SetMouseMode(mode);
            });
}

// Returns a state whose Touched flag tells the menu handler whether to apply it. It stays unset
// without a project, and for a command with a named map also when that map is missing; an
// exception gives the default state as well. Enabling needs an idle calculation and an initialised
// map that is not busy, and the index brush needs index names besides.
ToolCommandState CViewPaintTools::UpdateToolsPaint(int mode)
{
    const BrushCommand* c = CommandOfMode(mode);
    ViewToolWindow w{};
    if (!c || !BrushToolWindow(mode, w))
        return {};
    return Guarded(std::string("CM4TRView::") + c->Update,
                   [&]
                   {
                       ToolCommandState s;
                       CMapGroup* group = MapGroupOrNull();
                       if (!group)
                           return s;
                       if (c->MapName)
                       {
                           CMapWrap* map = ProjectMap(c->MapName);
                           if (!map)
                               return s;
                           s.Touched = true;
                           s.Enable = !group->Calc().IsBusy() && map->IsInitialised() && !map->GetBusyFlag();
                       }
                       else
                       {
                           s.Touched = true;
                           if (BrushDisplayFits(mode, m_View.GetDisplayType()))
                           {
                               CMapWrap* map = m_View.GetShownMap();
                               s.Enable = !group->Calc().IsBusy() && map && map->IsInitialised() &&
                                          !map->GetBusyFlag() &&
                                          (mode != MOUSE_BRUSH_INDEX || m_View.m_IndexNames.nItems() > 0);
                           }
                       }
                       // Asking a window only matters when the mode is the command's.
                       s.Check = m_View.GetMouseMode() == mode && IsToolShown(w);
                       return s;
                   });
}

// --- The stroke --------------------------------------------------------------------

std::string CViewPaintTools::UndoMapNames(int mode, CMapWrap& shown, const std::string& shownName,
                                          std::string& recordName)
{
    // The AM-image map counts as fitting only if it is a valid RGB map of exactly the shown map's
    // size. The answer goes to BrushUndoRecordOf, which chooses the maps to record; the record's
    // name comes back through the reference parameter, and an empty one later means that no record
    // is opened.
    bool amImageFits = false;
    if (mode == MOUSE_BRUSH_AM)
    {
        CMapWrap* image = ProjectMap("AM-image");
        amImageFits = image && image->IsInitialised() && image->GetWidth() == shown.GetWidth() &&
                      image->GetHeight() == shown.GetHeight() && image->GetMapType() == MAPTYPE_RGB &&
                      !image->GetMapFlag(MAPFLAG_INVALID);
    }
    BrushUndoRecord record;
    BrushUndoRecordOf(mode, shownName, amImageFits, record);
    recordName = record.RecordName;
    return record.MapNames;
}

// Begins a stroke on a button press. The order matters: mode, display and window are checked
// before anything changes, the undo record is opened before the first dab so that it can take the
// untouched pixels, and the button is marked as held before painting because a failing dab must be
// able to clear that mark.
void CViewPaintTools::StrokeStart(int x, int y)
{
    CViewMouseTool& mouse = m_View.m_MouseTool;
    const int mode = m_View.GetMouseMode();
    ViewToolWindow w{};
    if (!BrushToolWindow(mode, w))
        return;
    CMapWrap* map = m_View.GetShownMap();
    if (!BrushDisplayFits(mode, m_View.GetDisplayType()))
    {
        if (IsToolShown(w))
        {
            HideTool(w);
            m_View.SetMouseMode(MOUSE_INFO);
            mouse.LeftButtonHeld = false;
        }
        return;
    }
    if (!IsToolShown(w))
    {
        m_View.SetMouseMode(MOUSE_INFO);
        return;
    }
    // A further press during a running stroke is ignored; going on would replace the undo record
    // that is still in use.
    if (mouse.LeftButtonHeld)
        return;
    if (map && AutoBackupOn())
    {
        const std::string shownName = m_View.GetShownMapName();
        std::string recordName;
        const std::string maps = UndoMapNames(mode, *map, shownName, recordName);
        // The one script builder refuses names that could break out of the
        // script's quotes; such a stroke is undone without a redraw.
        m_Record = StrokeRecord{recordName, maps, M4TRundo_RefreshMapScript(shownName)};
        // Only logged, and not final: the record keeps its name, so RecordStrokeArea tries to open
        // it once more at the first dab.
        if (!OpenStrokeRecord())
            WriteLogStr("CM4TRView::OnLButtonDown - warning:\r\n - the brush stroke has no undo record");
    }
    else
        m_Record = StrokeRecord{};
    // A new stroke draws no line from where the last one ended.
    LastPaintX = LastPaintY = -1;
    mouse.LeftButtonHeld = true;
    // With the capture, moves and the release still reach the view when the pointer leaves it.
    // wxWidgets stacks captures, so a second one would need a second release.
    if (!m_View.HasCapture())
        m_View.CaptureMouse();
    int mx = 0, my = 0;
    const HeldRepaints held(m_View);
    // A press beside the map paints nothing, yet the stroke has begun; the first move onto the map
    // then sets its first dab.
    if (m_View.m_Buffer.Geom.GetMapX(mx, x) && m_View.m_Buffer.Geom.GetMapY(my, y))
        MousePaintPixel(mx, my);
}

// A move paints dabs along the line from the stroke's last dab to the
// mouse (StrokeDabs); the release paints up to its point as a last move.
// The window shows the dabs of the move in one repaint at its end.
void CViewPaintTools::StrokeMove(int x, int y)
{
    // Asked again before each dab, because a dab can end the stroke itself: the plug-in may ask
    // for it, painting may fail, or the mode may change.
    const auto goesOn = [this] { return m_View.m_MouseTool.LeftButtonHeld && IsBrushMode(m_View.GetMouseMode()); };
    if (!goesOn())
        return;
    int mx = 0, my = 0;
    // Positions off the map are passed over and the last dab's place is kept, so a pointer that
    // comes back onto the map is joined to the point where it last painted.
    if (!m_View.m_Buffer.Geom.GetMapX(mx, x) || !m_View.m_Buffer.Geom.GetMapY(my, y))
        return;
    // When zoomed in, several mouse positions fall on one map pixel; it is not painted again until
    // the pointer reaches another.
    if (mx == LastPaintX && my == LastPaintY)
        return;
    const HeldRepaints held(m_View);
    for (const auto& [dx, dy] : StrokeDabs(LastPaintX, LastPaintY, mx, my, m_View.GetBrushRadius()))
    {
        if (!goesOn())
            break;
        MousePaintPixel(dx, dy);
    }
}

bool CViewPaintTools::OpenStrokeRecord()
{
    // Each newly opened record starts without an area. RecordStrokeArea relies on this to tell a
    // record that never worked from one that was closed midway.
    m_Record.Added = false;
    m_Record.Open = !m_Record.Name.empty() &&
                    M4TRundo_InitEditRecord(m_Record.Name.c_str(), m_Record.Maps.c_str(), -1, 0,
                                            m_Record.RestoreScript.c_str());
    return m_Record.Open;
}

void CViewPaintTools::EndStrokeRecord()
{
    if (AutoBackupOn())
        M4TRundo_FinaliseEditRecord();
    m_Record.Open = false;
}

// A record closed under the stroke is followed by a new one, so the rest of
// the stroke can still be undone; a record that takes no area at all is
// given up, and the stroke paints on without one.
bool CViewPaintTools::RecordStrokeArea(int x1, int y1, int x2, int y2)
{
    if (m_Record.Name.empty() || m_Record.GivenUp)
        return false;
    if (m_Record.Open)
    {
        // The assignment is intended: it notes that the record holds something and returns true in
        // one step.
        if (M4TRundo_AddMapAreaToEditRecord(x1, y1, x2, y2))
            return m_Record.Added = true;
        // A record that refuses its very first area would most likely refuse the rest too, so the
        // stroke stops trying instead of opening a new one at each dab. The mark lasts until
        // StrokeStart sets up the next stroke's record.
        if (!m_Record.Added)
        {
            m_Record.GivenUp = true;
            return false;
        }
        // What the record holds so far is kept.
        M4TRundo_FinaliseEditRecord();
    }
    WriteLogStr("CM4TRView::MousePaintPixel - warning:\r\n - the stroke's undo record was closed; the rest of the "
                "stroke goes into a new one");
    // The area that the old record refused is offered to the new one, so the present dab is not
    // lost to undo. As Added is then set again, a record closed later in the same stroke can be
    // replaced in the same way.
    if (OpenStrokeRecord() && M4TRundo_AddMapAreaToEditRecord(x1, y1, x2, y2))
        return m_Record.Added = true;
    m_Record.GivenUp = true;
    return false;
}

// Paints one dab in fixed order: take the brush lock, save the area for undo, note the position,
// check display and window again, then let the brush paint. A failure in the last steps cancels
// the stroke, while a missing undo record does not. Exceptions end in Guarded, and the step object
// declared before it still tidies up afterwards.
void CViewPaintTools::MousePaintPixel(int x, int y)
{
    // Counted for the focus and capture handlers, and undone however the
    // step ends.
    struct Step
    {
        CViewPaintTools& Tools;
        explicit Step(CViewPaintTools& t) : Tools(t)
        {
            // Steps can nest when painting handles window events, so only the outermost one resets
            // the mark, and only the outermost one acts on it in the destructor.
            if (Tools.m_StepDepth++ == 0)
                Tools.m_LostInStep = false;
        }
        ~Step()
        {
            if (--Tools.m_StepDepth != 0 || !Tools.m_LostInStep)
                return;
            // The backup's progress box took the focus and the capture for
            // a moment: the stroke goes on where the user holds the button.
            CM4TRView& view = Tools.m_View;
            // If the button was let go or the stroke was ended meanwhile, taking the mouse back
            // would leave a capture that no release follows.
            if (!view.m_MouseTool.LeftButtonHeld)
                return;
            // Null means that no window of this program has the focus. Focus that has gone to
            // another of its windows is left there.
            if (!wxWindow::FindFocus())
                view.SetFocus();
            if (!view.HasCapture())
                view.CaptureMouse();
        }
    } step(*this);
    Guarded("CM4TRView::MousePaintPixel",
            [&]
            {
                if (!MapGroupOrNull())
                    return;
                CmySingleLock lock;
                if (!lock.Lock(&m_BrushLock, "CM4TRView::MousePaintPixel"))
                {
                    ReportError("CM4TRView::MousePaintPixel error:\r\n - cannot get brush lock");
                    return;
                }
                CMapWrap* map = m_View.GetShownMap();
                if (!map)
                    return;
                const int r = m_View.GetBrushRadius();
                if (AutoBackupOn())
                {
                    MapRect32 box;
                    // A false answer drops the dab before anything is recorded or painted, and the
                    // last position stays as it was.
                    if (!BrushUndoBox(x, y, r, map->GetWidth(), map->GetHeight(), box))
                        return;
                    // Saved before painting, so that the record takes the pixels as they were. An
                    // empty record name means that no undo was planned for this stroke, which is
                    // not a failure to report.
                    if (!RecordStrokeArea(box.x1, box.y1, box.x2, box.y2) && !m_Record.FailureReported &&
                        !m_Record.Name.empty())
                    {
                        // Told once a stroke; the paint goes ahead.
                        m_Record.FailureReported = true;
                        ReportError(FormatStr(
                            "CM4TRView::MousePaintPixel warning:\r\n - the brush stroke at pixel x%dy%d "
                            "could not be saved for undo: it is painted, but Undo cannot take it back",
                            x, y));
                    }
                }
                const int mode = m_View.GetMouseMode();
                ViewToolWindow w{};
                if (!BrushToolWindow(mode, w))
                    return;
                // Noted before painting, so the next move's line starts here even if the brush
                // then turns this dab down.
                LastPaintX = x;
                LastPaintY = y;
                if (!BrushDisplayFits(mode, m_View.GetDisplayType()))
                {
                    if (IsToolShown(w))
                    {
                        HideTool(w);
                        m_View.m_MouseTool.CancelBrushStroke();
                    }
                    return;
                }
                if (!IsToolShown(w))
                {
                    m_View.m_MouseTool.CancelBrushStroke();
                    return;
                }
                // The pixel read here is not used further; the read only proves that the position
                // can be reached before a brush is asked to paint. The buffer has at least 8 bytes
                // and grows with larger pixels.
                std::vector<uint8_t> pixel(static_cast<size_t>(std::max(map->GetPixelSize(), 8)));
                if (!map->GetPixel(x, y, pixel.data()))
                    return;
                if (!PaintStep(mode, x, y, r))
                    m_View.m_MouseTool.CancelBrushStroke();
                else
                    map->SetMapFlag(MAPFLAG_MODIFIED, true);
            });
}

// Hands the dab to the brush of the mode. The plug-in brushes are given the radius with each dab,
// while the byte, RGB and RGBA windows know it already from ShowBrushSize. A mode without a brush
// gives false, which cancels the stroke.
bool CViewPaintTools::PaintStep(int mode, int x, int y, int r)
{
    IViewToolWindows& windows = ProgramWindows().ToolWindows();
    switch (mode)
    {
    case MOUSE_BRUSH_DM: return DesignBrush_Apply(x, y, r);
    case MOUSE_BRUSH_AM: return AttribBrush_ApplyAM(x, y, r);
    case MOUSE_BRUSH_TX: return AttribBrush_ApplyTX(x, y, r);
    case MOUSE_BRUSH_INDEX: return IndexBrush_Apply(x, y, r);
    case MOUSE_BRUSH_BYTE: return windows.PaintAtPixel(ViewToolWindow::ByteBrush, x, y);
    case MOUSE_BRUSH_RGB: return windows.PaintAtPixel(ViewToolWindow::RGBBrush, x, y);
    case MOUSE_BRUSH_RGBA: return windows.PaintAtPixel(ViewToolWindow::RGBABrush, x, y);
    default: return false;
    }
}
