#pragma once
// The windows that the project talks to: the map view, the calculation
// progress window and the document. They belong to the window layer, which
// installs its implementations at start-up; tests install recorders. Without
// an implementation the project works on and simply has nothing to show.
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
    virtual bool OnToolsEditActive(const std::string& mapName) = 0;
    // Rebuilds the screen buffer when asked, then repaints.
    virtual void Refresh(bool rebuildBuffer) = 0;
    // Prepares the display buffer (command code 3001, calculation thread).
    virtual bool RedrawBufferThreadProc() = 0;
    // Mixes the salinity map and the water table into the water-map display.
    virtual void SetWaterMixFlags(bool mixSalinity, bool mixWaterTable) = 0;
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

// Install (null removes); read from any thread.
void SetProjectView(IProjectView* view);
IProjectView* GetProjectView();
void SetCalcProgressWindow(ICalcProgressWindow* window);
ICalcProgressWindow* GetCalcProgressWindow();
void SetProjectDocument(IProjectDocument* document);
IProjectDocument* GetProjectDocument();
