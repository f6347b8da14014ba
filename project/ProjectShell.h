#pragma once
// What the project needs of the window layer above it: the map view, the
// calculation progress window, the document and the main window's services.
// The program installs its shell at start-up and removes it at shutdown; the
// shell hands out the windows that exist at the moment of the call. Tests
// install recording ones. Without a shell the project works on as before its
// windows exist: no view, no progress window, no document, no main window
// and no file dialog, and the program counts as in the foreground.
//
// Calls may come from the calculation thread (showing the map a step made,
// the view's buffer preparation, progress-window requests); implementations
// hand window work to the user-interface thread themselves and never wait
// for it, because that thread may be waiting for the calculation to end.
#include <string>

class IProjectView
{
public:
    virtual ~IProjectView() = default;
    // Queues the map for display; false when the project has no such map.
    virtual bool ShowMap(const std::string& mapName, bool baseZoom, bool openEditor) = 0;
    // Opens the editor that suits the map (or shows the map first).
    [[nodiscard]] virtual bool OnToolsEditActive(const std::string& mapName) = 0;
    // Rebuilds the screen buffer when asked, then repaints.
    virtual void Refresh(bool rebuildBuffer) = 0;
    // Prepares the display buffer (command code 3001, calculation thread).
    [[nodiscard]] virtual bool RedrawBufferThreadProc() = 0;
    // Mixes the salinity map and the water table into the water-map display.
    virtual void SetWaterMixFlags(bool mixSalinity, bool mixWaterTable) = 0;
    // The display class of the shown map (500 the water map); 0 for a view
    // that cannot tell.
    virtual int GetDisplayType() { return 0; }
    // Queues a redraw of a rectangle of the shown map (any thread); a view
    // that cannot redraw parts does nothing.
    virtual void FlagMapRedrawRegion(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/, bool /*showProgress*/) {}
    // The project is about to free its maps (any thread): the view drops
    // what it has queued to draw and the picture it holds, so that nothing
    // draws a map while it goes.
    virtual void ReleaseProjectMaps() {}
};

// The view's text and pause state while a project's maps load. The window
// layer's view implements it beside IProjectView; a view without it shows
// nothing special.
class IProjectViewStatus
{
public:
    virtual ~IProjectViewStatus() = default;
    virtual void DrawScrText(const std::string& text) = 0;
    virtual void SetPaused(bool paused) = 0;
};

class ICalcProgressWindow
{
public:
    virtual ~ICalcProgressWindow() = default;
    virtual void ShowDlg() = 0;
    virtual void ResetProgress() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetShowFlags(bool showBar, bool showTime) = 0;
    virtual void SetGridPalette(int palette) = 0;
    // 1 bar only, 2 progress grid, 3 stage list.
    virtual void SetDisplayMode(int mode) = 0;
    // Whether a calculation wants the window shown.
    virtual void SetWanted(bool wanted) = 0;
    virtual bool IsShown() = 0;
    // Closes the window at its next timer tick.
    virtual void RequestClose() = 0;
};

class IProjectDocument
{
public:
    virtual ~IProjectDocument() = default;
    // Also adds the path to the framework's recent-file list.
    virtual void SetPathName(const std::string& path) = 0;
    // Also refreshes the main window's title.
    virtual void SetTitle(const std::string& title) = 0;
    virtual void DeleteContents() = 0;
    // The framework's new-document handling ("Untitled").
    virtual void OnNewDocument() = 0;
};

class IProjectShell
{
public:
    virtual ~IProjectShell() = default;
    // The windows as they are now; null when there is none.
    virtual IProjectView* GetView() = 0;
    virtual ICalcProgressWindow* GetProgressWindow() = 0;
    virtual IProjectDocument* GetDocument() = 0;
    // The main window's handle; null when there is none.
    virtual void* GetMainHWND() = 0;
    // An icon of the program's own resources; null when there is none.
    virtual void* LoadIcon(int resourceId) = 0;
    // The standard open (open true) or save dialog, modal, without a parent;
    // filter in the bar-separated form. True with the chosen path when the
    // user confirms.
    [[nodiscard]] virtual bool FileDialog(bool open, const std::string& defaultExt, const std::string& startName,
                            const std::string& filter, std::string& path) = 0;
    // The same with a caption of the caller's own ("Open" or "Save as"
    // otherwise).
    [[nodiscard]] virtual bool FileDialogCaptioned(const std::string& caption, bool open, const std::string& defaultExt,
                                                   const std::string& startName, const std::string& filter,
                                                   std::string& path)
    {
        (void)caption; // a shell without windows has no caption to show
        return FileDialog(open, defaultExt, startName, filter, path);
    }
    // Whether the program is the foreground application.
    virtual bool IsForeground() = 0;
    // Opens a topic of the walk-through guide (from any thread); false when
    // there is no guide to show it.
    virtual bool ShowGuidePage(int wthruID) = 0;
    // The save-file dialog for a project; false when the user cancels it.
    // Without windows: cancelled.
    [[nodiscard]] virtual bool AskProjectSavePath(std::string& /*path*/) { return false; }
    // The height-field import wizard, started on its import pane with the
    // file set; runs the wizard's program on OK. Without windows: nothing.
    virtual void RunImportWizard(const std::string& /*path*/) {}
    // Whether the main window is minimised (the progress window then stays
    // hidden). Without a main window: no.
    virtual bool IsMainWindowMinimised() { return false; }
    // Opens the RAM chart unless it is shown (any thread). Without windows:
    // nothing.
    virtual void EnsureRamChartShown() {}
    // A named point of the project's workers where a test may force an
    // interleaving of threads (any thread). Nothing by default.
    virtual void TestPoint(const char* /*point*/) {}
};

// The project while no shell is installed.
class CProjectShellDefaults : public IProjectShell
{
public:
    IProjectView* GetView() override { return nullptr; }
    ICalcProgressWindow* GetProgressWindow() override { return nullptr; }
    IProjectDocument* GetDocument() override { return nullptr; }
    void* GetMainHWND() override { return nullptr; }
    void* LoadIcon(int) override { return nullptr; }
    [[nodiscard]] bool FileDialog(bool, const std::string&, const std::string&, const std::string&, std::string&) override
    {
        return false;
    }
    bool IsForeground() override { return true; }
    bool ShowGuidePage(int) override { return false; }
};

// Installs the shell (null restores the defaults). At start-up and shutdown,
// on the user-interface thread, while no calculation runs.
void InstallProjectShell(IProjectShell* shell);
// The installed shell, or the defaults; read from any thread.
IProjectShell& ProjectShell();
bool IsProjectShellInstalled();

// The shell's windows, as most callers want them.
inline IProjectView* GetProjectView()
{
    return ProjectShell().GetView();
}
inline ICalcProgressWindow* GetCalcProgressWindow()
{
    return ProjectShell().GetProgressWindow();
}
inline IProjectDocument* GetProjectDocument()
{
    return ProjectShell().GetDocument();
}
