#pragma once
// The map view's own commands: the display toggles with their check marks,
// refresh, the map tab commands and the map-cycle key, the right button with
// its menus, the screen capture to a file or the clipboard, the indexed
// palette, "Edit active map layer" and the double-click on a pixel. One
// belongs to each view; user-interface thread only.
#include <string>
#include <vector>

#include <wx/gdicmn.h>

#include <cstdint>

class CComboSelector;
class CM4TRView;
class CMapGroup;
class CVar;
class CMapWrap;
class wxMenu;
class wxMouseEvent;
class wxUpdateUIEvent;
class wxWindow;

// The choices a person makes for these commands. The program's answers open
// the dialogs and the menus; tests answer instead.
class IViewCommandDialogs
{
  public:
    virtual ~IViewCommandDialogs() = default;
    // The file the screen capture goes to; false when cancelled.
    virtual bool ChooseScreenFile(wxWindow* parent, std::string& path);
    // The palette of the list (current: the index marked, -1 none); false
    // when cancelled or nothing was chosen. size is the dialog's size in
    // pixels, in and out.
    virtual bool ChoosePalette(wxWindow* parent, const std::vector<std::string>& names, int current, int& chosen,
                               wxSize& size);
    // Shows the menu at the point of the owner's window and runs the
    // command chosen.
    virtual void ShowMenu(wxWindow* owner, wxMenu& menu, wxPoint at);
    // The pixel editors of the double-click; true when accepted.
    virtual bool ChooseValueName(CComboSelector& names);
    virtual bool EditValue(CVar& value, const std::string& caption);
    // Ten design-map bytes edited in place.
    virtual bool EditDesignPixel(uint8_t* pixel, CMapGroup& group);
};

class CViewCommands
{
  public:
    explicit CViewCommands(CM4TRView& view) : m_View(view) {}
    CViewCommands(const CViewCommands&) = delete;
    CViewCommands& operator=(const CViewCommands&) = delete;

    // The view's right button and double-click, and the commands of its frame.
    void Bind();
    // Null restores the program's dialogs.
    void SetDialogs(IViewCommandDialogs* dialogs) { m_Dialogs = dialogs; }

    // Opens the tool for the named map, showing the map first when another
    // one is shown (the view opens the tool once it shows it).
    bool OnToolsEditActive(const std::string& mapName);
    void OnViewShowToggle();
    void OnViewShowtabmap();
    void OnViewRedraw();
    void OnExportScreen();
    void OnViewIndexedpalette();
    // Right button at a window point.
    void OnRButtonUp(wxPoint at);
    // Left double-click at a window point.
    void OnLButtonDblClk(wxPoint at);

    int ContextTab = -1;

  private:
    void BindFrameCommands();
    void BindUpdates();
    void Toggle(int command);
    void OnToolsEditActiveCommand();
    void UpdateEditActive(wxUpdateUIEvent& event);
    void UpdateHfScheme(wxUpdateUIEvent& event, bool contours);
    bool CallToolCommand(int command, int mode, bool shown);
    bool ExportScreenTo(const std::string& path);
    IViewCommandDialogs& Dialogs();

    CM4TRView& m_View;
    IViewCommandDialogs* m_Dialogs = nullptr;
    IViewCommandDialogs m_ProgramDialogs;
    bool m_TabMenuShown = false; // the right button's message stays with the tab's menu
};
