#pragma once
// The script editor window: one multi-line edit control, an optional OK and
// Cancel pair and a menu strip with the file, build, tools, options and help
// commands. The same class serves the modal editor of one request and the
// plug-in's one shared modeless editor, which is only hidden when closed.
//
// The script text keeps "\r\n" line breaks; the edit control shows it with
// the toolkit's own line breaks. Files are written with "\n" line breaks and
// read with either.
//
// User-interface thread only.
#include <string>
#include <wx/bitmap.h>
#include <wx/dialog.h>

class wxMenu;
class wxPanel;
class wxTextCtrl;

class CScriptEditorDlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 16000,
        IDC_SCRIPT = 16000,
        ID_FILE_NEW = 57600,
        ID_FILE_OPEN = 57601,
        ID_FILE_SAVE = 57603,
        ID_FILE_SAVE_AS = 57604,
        ID_FILE_EXIT = 32774,
        ID_BUILD_COMPILE = 32775,
        ID_BUILD_RUN = 32776,
        ID_HELP_USERGUIDE = 32777,
        ID_TOOLS_FUNCTIONBROWSER = 32779,
        ID_OPTIONS_AUTOSAVEONRUN = 32780,
    };
    // Request flags.
    enum : unsigned
    {
        FLAG_FILE = 1,
        FLAG_MODELESS = 4,
        FLAG_NOPROMPT = 8,
        FLAG_BUTTONS = 16,
    };

    // The toolkit takes window ids below 32768 only: a menu command's
    // window id is its resource number less 32768.
    static constexpr int CommandWindowId(int resourceId)
    {
        return resourceId >= 0x8000 ? resourceId - 0x8000 : resourceId;
    }

    CScriptEditorDlg();
    ~CScriptEditorDlg() override;

    // Runs the editor modally: IDOK or IDCANCEL (Windows numbers).
    int DoModal();
    // Shows the shared modeless window, creating it the first time; false
    // when the toolkit refuses to create it.
    bool ShowModeless();

    bool LoadScript(const std::string& path);
    bool SaveScript();
    bool SaveAs();
    // True: go on (the changes were saved or may be dropped); false: the
    // user cancelled or saving failed.
    bool QuerySaveChanges();
    void UpdateTitle();
    void FormatWindow();
    void UpdateMenu();
    void SaveWindowPlacement();
    bool HideWnd();

    // A request's text: no file, "Untitled", not modified; shown at once
    // when the window is on screen.
    void SetNewScript(const std::string& text);
    void SetFlags(unsigned flags) { m_Flags = flags; }
    unsigned GetFlags() const { return m_Flags; }
    bool IsModified() const { return m_Modified; }
    bool IsOnScreen() const { return m_OnScreen; }
    bool IsCreated() const { return m_Created; }
    const std::string& GetScript() const { return m_Script; }
    const std::string& GetFileName() const { return m_FileName; }
    const std::string& GetScriptName() const { return m_ScriptName; }
    // The menu of the strip by its caption ("File", "Build", ...), or null.
    wxMenu* GetMenu(const std::string& caption) const;

  private:
    bool Create(wxWindow* parent);
    void OnInitDialog();
    // The script text into the edit control (false) or back (true).
    void DoDataExchange(bool save);
    void TextFromControl() { DoDataExchange(true); }
    void ShowText();
    void CloseEditor(bool asOK);
    std::string Language() const;

    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnEditChange(wxCommandEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMenuButton(wxCommandEvent& event);

    void OnFileNew();
    void OnFileOpen();
    void OnBuildCompile();
    void OnBuildRun();
    void OnToolsFunctionBrowser();
    void OnOptionsAutoSaveOnRun();
    void OnHelpUserGuide();

    bool m_Modified = false;
    unsigned m_Flags = 0;
    int m_x0 = 0, m_y0 = 0, m_cx = 0, m_cy = 0;
    int m_MinWidth = 200, m_MinHeight = 100;
    bool m_FirstActivation = false;
    wxBitmap m_Bitmaps[5];
    std::string m_FileName;
    std::string m_ScriptName = "Untitled";
    bool m_Created = false;
    bool m_OnScreen = false;
    wxPanel* m_MenuStrip = nullptr;
    wxMenu* m_Menus[5] = {};
    wxTextCtrl* m_Edit = nullptr;
    std::string m_Script;
    // The edit control's text is being set by us, not typed.
    bool m_Filling = false;
};
