#pragma once
// The view's brushes: the brush radius and its tool windows, the brush
// commands with their update rules, and the stroke from press to release
// with its undo record. The outside brush plug-ins are reached through
// one-line scripts when they are registered; the program's own brush
// dialogs through the tool-window seam (ViewToolWindows.h). One belongs to
// each view; all but the radius runs on the user-interface thread.
#include <string>

#include "base/CmyCriticalSection.h"
#include "ui/view/ViewToolWindows.h"

class CM4TRView;
class CMapWrap;

// What an update handler decides for a command's menu item and button.
struct ToolCommandState
{
    bool Touched = false; // false: the handler leaves the item as it is
    bool Enable = false;
    bool Check = false;
};

class CViewPaintTools
{
  public:
    explicit CViewPaintTools(CM4TRView& view);
    CViewPaintTools(const CViewPaintTools&) = delete;
    CViewPaintTools& operator=(const CViewPaintTools&) = delete;

    // The brush commands and their update handlers on the frame.
    void Bind();

    // A radius below 1 is reported and the radius kept. With reflect the
    // current brush's tool window shows the new radius.
    bool SetBrushRadiusEx(int radius, bool reflect);

    // The tool windows, through the plug-in's script when it is registered.
    bool IsToolShown(ViewToolWindow w);
    bool ShowTool(ViewToolWindow w);
    void HideTool(ViewToolWindow w);

    // The brush command of a mode (4 to 9, 12): switches its brush on or off.
    void OnToolsPaint(int mode);
    ToolCommandState UpdateToolsPaint(int mode);

    // The stroke, driven by the mouse tool with window points.
    void StrokeStart(int x, int y);
    void StrokeMove(int x, int y);
    // One paint step of the current brush at a map pixel.
    void MousePaintPixel(int x, int y);
    // True while a paint step runs. The step's backup may show a progress
    // box that disables the other windows while it writes: the view loses
    // its focus and capture then, and that must not end the stroke.
    bool InPaintStep() const { return m_StepDepth > 0; }
    // A loss of focus or capture that a paint step caused: the step gives
    // them back when it ends.
    void NoteLostInStep() { m_LostInStep = true; }
    // Closes the stroke's undo record (with the automatic backup on).
    void EndStrokeRecord();

    // The outside brushes' one-line scripts.
    bool DesignBrush_IsShown();
    bool DesignBrush_SetRadius(int radius);
    bool DesignBrush_Apply(int x, int y, int radius);
    bool AttribBrush_IsShownAM();
    bool AttribBrush_SetRadius(int radius);
    bool AttribBrush_ApplyAM(int x, int y, int radius);
    bool AttribBrush_IsShownTX();
    bool AttribBrush_ApplyTX(int x, int y, int radius);
    bool IndexBrush_IsShown();
    bool IndexBrush_Update();
    bool IndexBrush_SetRadius(int radius);
    bool IndexBrush_Apply(int x, int y, int radius);

    int LastPaintX = -1, LastPaintY = -1;

  private:
    // An outside brush's Apply script: false before the program has started.
    bool PluginApply(const char* caller, const char* function, bool reportScriptFailure, int x, int y, int radius);
    bool DesignBrushFallbackApply(int x, int y);
    bool PaintStep(int mode, int x, int y, int radius);
    std::string UndoMapNames(int mode, CMapWrap& shown, const std::string& shownName, std::string& recordName);
    bool OpenStrokeRecord();
    bool RecordStrokeArea(int x1, int y1, int x2, int y2);

    CM4TRView& m_View;
    CmyCriticalSection m_BrushLock;
    // The stroke's undo record: what opens it again when it was closed
    // under the stroke, whether it is open and took an area, whether the
    // stroke gave up recording, and whether the user was told so.
    struct StrokeRecord
    {
        std::string Name, Maps, RestoreScript;
        bool Open = false;
        bool Added = false;
        bool GivenUp = false;
        bool FailureReported = false;
    } m_Record;
    int m_StepDepth = 0;
    bool m_LostInStep = false;
};
