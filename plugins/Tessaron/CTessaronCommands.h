#pragma once
// The renderer window's menu and toolbar: building them, keeping their
// checks and enabled states with the window's state, and every command they
// (and the command keys) give: the settings toggles and prompts, screen
// capture to a file and the clipboard, the texture choice, the teleport,
// speed, path and video dialogs, the script and help commands. One belongs
// to each window. User-interface thread only; the toolkit stays in the
// source.
#include <cstdint>
#include <string>

class CTessaronWnd;

class CTessaronCommands
{
  public:
    explicit CTessaronCommands(CTessaronWnd& wnd) : m_Wnd(wnd) {}
    CTessaronCommands(const CTessaronCommands&) = delete;
    CTessaronCommands& operator=(const CTessaronCommands&) = delete;

    // Once, when the window is made.
    void BuildMenus();
    // Menu checks and toolbar toggles follow the window's state.
    void UpdateMenu();
    void SetMenuItemState(int id, bool checked, bool enabled);
    bool IsToolbarShown() const { return m_ToolbarVisible; }

    // Every menu and toolbar command; false for commands not handled here.
    bool OnMenuCommand(int id);
    // The commands that keys give too; false for commands not handled here.
    bool OnCommand(int id);
    // Pause or resume; a pause returns the mouse to the normal mode.
    void TogglePause();
    // Capture to a file chosen by the user.
    bool ScreenCapUI();
    void TeleportUI();

  private:
    bool CaptureToClipboard();
    void SpeedUI();
    void OnMenuSelecttexture();
    // The list of controls from the resources folder, or the offer of its
    // online page when the file is missing.
    void ShowControlsList();
    void PathCapUI();
    void PathPlayUI();
    void VideoCapUI();
    void ApplyFarDistance();
    bool IsBrushShown(const char* script);
    bool WriteSetting(const char* key, bool value);
    bool PromptColour(const char* prompt, uint8_t colour[3], const char* setting);
    bool PromptFactor(const char* prompt, float& factor, const char* setting);
    // Asks for a name; false on cancel.
    bool PromptText(const char* prompt, std::string& text);
    // A choice among options joined with '|'; false on cancel.
    bool PromptChoice(const char* prompt, const std::string& options, std::string& picked);

    CTessaronWnd& m_Wnd;
    bool m_ToolbarVisible = true;
};
