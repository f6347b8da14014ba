/*
 * Builds the editor window and runs its commands around one text, m_Script, of which the edit
 * control holds the visible and possibly newer copy. Save, compile and run first pull the
 * control's text into m_Script; loading or replacing a script pushes it the other way. m_Modified
 * rises with typing, falls on load and save, and decides whether the user is asked before text is
 * dropped. m_OnScreen must be true before the title or layout is updated, as both do nothing
 * otherwise. Closing stores the window's placement, then ends the modal loop or merely hides the
 * window.
 */
#include "CScriptEditorDlg.h"

#include <cstdio>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcscreen.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "EditorPictures.h"
#include "ScriptText.h"
#include "platform/MessageBox.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/MenuItemPictures.h"
#include "platform/gui/WindowDecorations.h"
#include "sdk/qelSDK.h"

using namespace platform::gui;

namespace
{
// The position is kept in the local settings list, the size (kCx, kCy) in the window settings.
// OnInitDialog and SaveWindowPlacement must use the same store for the same key.
const char* const kX0 = "UI.Dialogs.ScriptEditor.x0";
const char* const kY0 = "UI.Dialogs.ScriptEditor.y0";
const char* const kCx = "ScriptEditor.cx";
const char* const kCy = "ScriptEditor.cy";
const char* const kAutoSave = "UI.Dialogs.ScriptEditor.Options.AutoSaveOnRun";
// Pairs of a label and a pattern, each part closed by a bar.
const char* const kFilter = "QelScript files (*.qs)|*.qs|Python files (*.py)|*.py|All files (*.*)|*.*|";

// The 50 by 14 size is repeated in FormatWindow, which places the buttons when they are shown;
// change both together.
const DlgControl kControls[] = {
    {platform::IDOK, DlgCtl::PushButton, "OK", 205, 162, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 260, 162, 50, 14},
};

// One menu entry. A null Text makes a separator, for which the other fields except Menu are
// ignored.
struct MenuItemDef
{
    int Menu; // index into kMenuCaptions
    int Id;
    const char* Text;
    int Bitmap; // resource number, 0 for none
    bool Check;
};
// The order fixes the indexes used by MenuItemDef::Menu, by m_Menus and by UpdateMenu, which takes
// the options menu as number 3. m_Menus has room for exactly these five.
const char* const kMenuCaptions[] = {"&File", "&Build", "&Tools", "&Options", "&Help"};
// Entries are appended in table order, so the order within one menu here is the order on screen.
const MenuItemDef kMenuItems[] = {
    {0, CScriptEditorDlg::ID_FILE_NEW, "&New", 16002, false},
    {0, CScriptEditorDlg::ID_FILE_OPEN, "&Open...", 16003, false},
    {0, CScriptEditorDlg::ID_FILE_SAVE, "&Save", 16004, false},
    {0, CScriptEditorDlg::ID_FILE_SAVE_AS, "Save &as...", 0, false},
    {0, 0, nullptr, 0, false}, // separator
    {0, CScriptEditorDlg::ID_FILE_EXIT, "E&xit", 0, false},
    {1, CScriptEditorDlg::ID_BUILD_COMPILE, "Compile", 16005, false},
    {1, CScriptEditorDlg::ID_BUILD_RUN, "Run", 16006, false},
    {2, CScriptEditorDlg::ID_TOOLS_FUNCTIONBROWSER, "Function browser", 0, false},
    {3, CScriptEditorDlg::ID_OPTIONS_AUTOSAVEONRUN, "Auto save on run", 0, true},
    {4, CScriptEditorDlg::ID_HELP_USERGUIDE, "User guide", 0, false},
};

// The menu strip's buttons carry ids of their own, below the commands'.
constexpr int kMenuButtonBase = 16100;

// False when there is no list or it cannot be attached; the list is usable only after true.
bool AttachLocalList(CqList& list)
{
    qelVar handle = qsettings_GetLocalList();
    return handle && list.Attach(handle);
}

// The local settings list and its auto-save option (false when unset);
// false after a report naming caller when the list cannot be attached.
bool ReadAutoSave(const char* caller, CqList& local, bool& autoSave)
{
    if (!AttachLocalList(local))
        return qelReportFailure(caller, "cannot attach local list");
    autoSave = false;
    // Set to false again on failure, so the default holds whatever the failed read left in the
    // variable.
    if (!local.GetItemValueA(kAutoSave, qVarID_bool, &autoSave))
        autoSave = false;
    return true;
}

// UTF-8 bytes, the counterpart of the wxString::FromUTF8 calls that put text into the window.
std::string Str(const wxString& text)
{
    return text.utf8_string();
}

// The file name's part without folder and extension, through the host's
// file-name services as everywhere else in the plug-ins.
std::string NameOfPath(const std::string& path)
{
    // The folder goes first, then the extension: "C:/Work/ramp.qs" becomes "ramp.qs" and then
    // "ramp". A failure gives an empty name, which SaveAs refuses.
    CqStr noDir, name;
    if (!qfile_TrimDir(path.c_str(), noDir.GetHandle()) || !qfile_TrimExt(noDir.GetText(), name.GetHandle()))
        return {};
    return name.GetText() ? name.GetText() : "";
}

// The host's file dialog: the chosen path, empty when the user cancelled or
// the dialog could not be shown.
std::string HostFileDialog(bool open, const std::string& startName)
{
    CqFunc dialog;
    if (!dialog.GetFunc(open ? "file.OpenDlg" : "file.SaveDlg") || !dialog.SetArgText(0, "qs") ||
        !dialog.SetArgText(1, startName.c_str()) || !dialog.SetArgText(2, kFilter) || !dialog.Execute())
        return {};
    // The text is held by dialog's return value, so it is copied into the returned string before
    // dialog goes out of scope. A null text becomes an empty path.
    const char* chosen = qstr_GetText(dialog.rval.GetHandle());
    return chosen ? chosen : "";
}

// Adds a separator only where one is missing: "D:/M4TR" and "D:/M4TR/" both give
// "D:/M4TR/Scripts/". The folder is not checked for existence.
bool ScriptsFolder(std::string& folder)
{
    CqStr resources;
    if (!qapp_GetPath("M4TR.Resources", resources) || !resources.GetText())
        return false;
    folder = resources.GetText();
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    folder += "Scripts/";
    return true;
}
} // namespace

// Makes no window yet. Create does that on the first DoModal or ShowModeless, and both use
// GetHandle to tell whether it has happened.
CScriptEditorDlg::CScriptEditorDlg() = default;

CScriptEditorDlg::~CScriptEditorDlg() = default;

// Builds the window's parts but fills in no text, flags or placement; OnInitDialog does that
// afterwards and relies on the controls made here.
bool CScriptEditorDlg::Create(wxWindow* parent)
{
    const DlgTemplate tmpl{"Script Editor", 317, 183, DF_RESIZABLE, kControls, std::size(kControls)};
    if (!BuildDialog(this, parent, tmpl))
        return false;
    // The pictures are made with the window: the shared editor's object
    // exists from the plug-in's start, before any window is wanted.
    const int pictures[] = {16002, 16003, 16004, 16005, 16006};
    // Slot i holds picture 16002 + i, and the menu loop below finds it by Bitmap - 16002, so 16005
    // is slot 3. The numbers must stay consecutive and in this order.
    for (std::size_t i = 0; i < std::size(pictures); ++i)
        m_Bitmaps[i] = EditorPicture(pictures[i]);
    // The menu strip stands where a window's menu bar would: a dialog of
    // the toolkit cannot carry one.
    m_MenuStrip = new wxPanel(this, wxID_ANY);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (std::size_t m = 0; m < std::size(kMenuCaptions); ++m)
    {
        wxString caption = wxString::FromUTF8(kMenuCaptions[m]);
        // The id carries the menu's index, which OnMenuButton recovers by subtracting the base.
        auto* button = new wxButton(m_MenuStrip, kMenuButtonBase + static_cast<int>(m), caption,
                                    wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT | wxBORDER_NONE);
        row->Add(button, 0, wxLEFT | wxRIGHT, 5);
        button->Bind(wxEVT_BUTTON, &CScriptEditorDlg::OnMenuButton, this);
        m_Menus[m] = new wxMenu;
    }
    m_MenuStrip->SetSizerAndFit(row);
    for (const MenuItemDef& def : kMenuItems)
    {
        wxMenu* menu = m_Menus[def.Menu];
        if (!def.Text)
        {
            menu->AppendSeparator();
            continue;
        }
        // The command number is mapped to a window id, for example 57600 to 24832 and 32775 to 7.
        // The handlers bound below go through the same mapping; a raw number there would never
        // match.
        auto* item = new wxMenuItem(menu, CommandWindowId(def.Id), wxString::FromUTF8(def.Text),
                                    wxEmptyString, def.Check ? wxITEM_CHECK : wxITEM_NORMAL);
        // A picture that could not be made leaves the entry with its text alone.
        if (def.Bitmap && m_Bitmaps[def.Bitmap - 16002].IsOk())
            item->SetBitmap(m_Bitmaps[def.Bitmap - 16002]);
        menu->Append(item);
        if (def.Bitmap)
            ShowMenuItemPicture(*item);
    }
    // Without wrapping, one row on screen is one line of the script.
    m_Edit = new wxTextCtrl(this, DlgId(IDC_SCRIPT), wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_DONTWRAP | wxHSCROLL | wxVSCROLL | wxTE_PROCESS_ENTER |
                                wxTE_PROCESS_TAB | wxTE_RICH2);
    // Scripts read best in a fixed-pitch font.
    m_Edit->SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
    // The control is created after the buttons, so it has to be moved ahead of OK in the tab
    // order.
    m_Edit->MoveBeforeInTabOrder(GetDlgItem(this, platform::IDOK));

    // The hook sees a key before the focused control does, which lets OnCharHook take Tab and
    // Escape away from the edit control and the buttons.
    Bind(wxEVT_CHAR_HOOK, &CScriptEditorDlg::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CScriptEditorDlg::OnClose, this);
    Bind(wxEVT_BUTTON, &CScriptEditorDlg::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CScriptEditorDlg::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_ACTIVATE, &CScriptEditorDlg::OnActivate, this);
    Bind(wxEVT_SIZE, &CScriptEditorDlg::OnSize, this);
    m_Edit->Bind(wxEVT_TEXT, &CScriptEditorDlg::OnEditChange, this);
    // Commands whose handlers need no event. Save, Save as and Exit are bound separately below
    // because they call shared methods with a choice or an argument.
    const struct
    {
        int Id;
        void (CScriptEditorDlg::*Handler)();
    } commands[] = {
        {ID_FILE_NEW, &CScriptEditorDlg::OnFileNew},
        {ID_FILE_OPEN, &CScriptEditorDlg::OnFileOpen},
        {ID_BUILD_COMPILE, &CScriptEditorDlg::OnBuildCompile},
        {ID_BUILD_RUN, &CScriptEditorDlg::OnBuildRun},
        {ID_TOOLS_FUNCTIONBROWSER, &CScriptEditorDlg::OnToolsFunctionBrowser},
        {ID_OPTIONS_AUTOSAVEONRUN, &CScriptEditorDlg::OnOptionsAutoSaveOnRun},
        {ID_HELP_USERGUIDE, &CScriptEditorDlg::OnHelpUserGuide},
    };
    // The handler is captured by value: the table is local and gone by the time a command arrives.
    for (const auto& c : commands)
        Bind(
            wxEVT_MENU, [this, h = c.Handler](wxCommandEvent&) { (this->*h)(); }, CommandWindowId(c.Id));
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&)
        {
            // A script without a file has to be given a name first. SaveAs pulls the control's
            // text itself; on the other path it is pulled here, because SaveScript writes m_Script
            // and not the control.
            if (m_FileName.empty())
            {
                SaveAs();
                return;
            }
            TextFromControl();
            SaveScript();
        },
        CommandWindowId(ID_FILE_SAVE));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { SaveAs(); }, CommandWindowId(ID_FILE_SAVE_AS));
    // Exit counts as OK, so a modal caller receives the edited text.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { CloseEditor(true); }, CommandWindowId(ID_FILE_EXIT));
    return true;
}

// Compares without the "&" access-key marks, so "File" finds "&File". Before Create the result is
// null even for a known caption.
wxMenu* CScriptEditorDlg::GetMenu(const std::string& caption) const
{
    for (std::size_t m = 0; m < std::size(kMenuCaptions); ++m)
    {
        std::string plain;
        for (const char* p = kMenuCaptions[m]; *p; ++p)
            if (*p != '&')
                plain += *p;
        if (plain == caption)
            return m_Menus[m];
    }
    return nullptr;
}

void CScriptEditorDlg::OnMenuButton(wxCommandEvent& event)
{
    const int index = event.GetId() - kMenuButtonBase;
    if (index < 0 || index >= static_cast<int>(std::size(m_Menus)))
        return;
    // The button's position is relative to the strip, so the strip's own position is added to get
    // dialog coordinates. The menu opens at the strip's lower edge, under its button.
    if (auto* button = dynamic_cast<wxWindow*>(event.GetEventObject()))
        PopupMenu(m_Menus[index], button->GetPosition().x + m_MenuStrip->GetPosition().x,
                  m_MenuStrip->GetPosition().y + m_MenuStrip->GetSize().y);
}

int CScriptEditorDlg::DoModal()
{
    // Cleared before OnInitDialog, which reads the flag to choose the buttons and the window
    // style.
    m_Flags &= ~FLAG_MODELESS;
    m_FirstActivation = true;
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // A window that cannot be created looks like a cancelled edit to the caller.
    if (!GetHandle() && !Create(parent))
        return platform::IDCANCEL;
    m_Created = true;
    m_OnScreen = true;
    OnInitDialog();
    return RunModal(*this);
}

// Only the first call runs OnInitDialog; later ones refresh the text and title and leave size and
// position alone. The flags are read but not set here, so SetFlags has to come first.
bool CScriptEditorDlg::ShowModeless()
{
    if (!GetHandle())
    {
        if (!Create(nullptr))
            return false;
        m_Created = true;
        OnInitDialog();
    }
    else
    {
        // While hidden, SetNewScript and LoadScript change only m_Script, so the control is
        // refilled here. m_OnScreen must be true before UpdateTitle, which would otherwise return
        // at once.
        ShowText();
        m_OnScreen = true;
        UpdateTitle();
    }
    Show(true);
    Raise();
    m_OnScreen = true;
    FormatWindow();
    return true;
}

// Prepares a created window for its first display. m_OnScreen is raised early because FormatWindow
// and UpdateTitle at the end depend on it. A missing settings list is reported, but costs only the
// stored position and the menu tick.
void CScriptEditorDlg::OnInitDialog()
{
    ShowText();
    m_OnScreen = true;
    CqList local;
    const bool haveLocal = AttachLocalList(local);
    if (!haveLocal)
        qelReportError("CScriptEditorDlg::OnInitDialog error:\r\n - cannot attach local list");
    // FormatWindow tests the same two flags to decide whether to leave room for the buttons; the
    // two conditions must agree.
    const bool buttons = (m_Flags & FLAG_BUTTONS) && !(m_Flags & FLAG_MODELESS);
    ShowDlgItem(this, platform::IDOK, buttons);
    ShowDlgItem(this, platform::IDCANCEL, buttons);
    long style = GetWindowStyleFlag();
    if (m_Flags & FLAG_MODELESS)
        style |= wxMINIMIZE_BOX;
    else
        style &= ~wxMINIMIZE_BOX;
    SetWindowStyleFlag(style);

    // Zero stands for "nothing stored" in all four values.
    m_cx = m_cy = m_x0 = m_y0 = 0;
    qsettings_GetWndSetting(0, kCx, qVarID_int, &m_cx, false, false);
    qsettings_GetWndSetting(0, kCy, qVarID_int, &m_cy, false, false);
    if (haveLocal)
    {
        if (!local.GetItemValueA(kX0, qVarID_int, &m_x0))
            m_x0 = 0;
        if (!local.GetItemValueA(kY0, qVarID_int, &m_y0))
            m_y0 = 0;
    }
    // Each dimension is taken on its own: a stored width of 800 with height 0 gives 800 by the
    // present height. Sizing comes before FormatWindow, which lays out by the client size.
    if (m_cx > 0 || m_cy > 0)
    {
        const wxSize size = GetSize();
        platform::gui::SetOuterSize(this, wxSize(m_cx > 0 ? m_cx : size.x, m_cy > 0 ? m_cy : size.y));
    }
    // With both values 0 the window stays where it was placed; 0 and 40 move it to (0, 40).
    if (haveLocal && (m_x0 > 0 || m_y0 > 0))
        Move(m_x0, m_y0);
    FormatWindow();
    UpdateTitle();
    UpdateMenu();
}

// Does nothing before the edit control exists, so text can be set on an editor that has no window
// yet.
void CScriptEditorDlg::DoDataExchange(bool save)
{
    if (!m_Edit)
        return;
    if (save)
    {
        m_Script = ScriptText::FromControl(Str(m_Edit->GetValue()));
        return;
    }
    // OnEditChange ignores text events while this is set, so filling the control does not mark the
    // script as modified.
    m_Filling = true;
    m_Edit->ChangeValue(wxString::FromUTF8(ScriptText::ToControl(m_Script)));
    m_Filling = false;
}

// Replaces the whole control text with m_Script; typing not yet pulled by TextFromControl is lost.
void CScriptEditorDlg::ShowText()
{
    DoDataExchange(false);
}

// Drops the present text without asking. OnFileNew asks first; other callers must decide that for
// themselves.
void CScriptEditorDlg::SetNewScript(const std::string& text)
{
    m_Script = text;
    m_FileName.clear();
    m_ScriptName = "Untitled";
    m_Modified = false;
    if (m_OnScreen)
    {
        ShowText();
        UpdateTitle();
    }
}

// Does nothing while off screen; ShowModeless catches up when the window returns. An unsaved new
// script reads "M4TR Script Editor - Untitled*".
void CScriptEditorDlg::UpdateTitle()
{
    if (!m_OnScreen || !GetHandle())
        return;
    std::string title = "M4TR Script Editor - " + m_ScriptName;
    if (m_Modified)
        title += "*";
    SetTitle(wxString::FromUTF8(title));
}

// The strip takes the top and the edit control the rest, less a row for the buttons when they are
// shown.
void CScriptEditorDlg::FormatWindow()
{
    if (!m_OnScreen || !m_Edit)
        return;
    const wxSize client = GetClientSize();
    const int top = m_MenuStrip ? m_MenuStrip->GetSize().y : 0;
    if (m_MenuStrip)
        MoveWindow(m_MenuStrip, 0, 0, client.x, top);
    const int W = client.x, H = client.y - top;
    if ((m_Flags & FLAG_MODELESS) || !(m_Flags & FLAG_BUTTONS))
    {
        MoveWindow(m_Edit, 0, top, W, H);
        return;
    }
    // The buttons keep their size in dialog units.
    const wxSize button = ConvertDialogToPixels(wxSize(50, 14));
    int w = button.x, h = button.y;
    if (w <= 0 || h <= 0)
    {
        qelWriteToLog("CScriptEditorDlg::FormatWindow warning:\r\n - call to DLUsToPixels failed; using "
                      "96DPI defaults");
        w = 75;
        h = 22;
    }
    // With a 400 by 300 client, a 24 pixel strip and 75 by 22 buttons, H is 276 and the edit
    // control gets 238. Both buttons start at y = 270, Cancel at x = 317 and OK at 234, which
    // leaves 8 pixels between them, below them and to the right.
    MoveWindow(m_Edit, 0, top, W, H - h - 16);
    MoveWindow(GetDlgItem(this, platform::IDCANCEL), W - w - 8, top + H - h - 8, w, h);
    MoveWindow(GetDlgItem(this, platform::IDOK), W - 2 * w - 16, top + H - h - 8, w, h);
}

// Takes the tick from the stored setting, not from the menu's own state. When the settings cannot
// be read, the menu stays as it is.
void CScriptEditorDlg::UpdateMenu()
{
    CqList local;
    bool autoSave = false;
    if (!ReadAutoSave("CScriptEditorDlg::UpdateMenu", local, autoSave))
        return;
    if (wxMenu* options = m_Menus[3])
    {
        options->Check(CommandWindowId(ID_OPTIONS_AUTOSAVEONRUN), autoSave);
        options->Enable(CommandWindowId(ID_OPTIONS_AUTOSAVEONRUN), true);
    }
}

// Stores the outer rectangle, the counterpart of the SetOuterSize and Move calls in OnInitDialog.
// A client size stored here would make the window shrink at each opening.
void CScriptEditorDlg::SaveWindowPlacement()
{
    if (!GetHandle())
        return;
    const wxRect rect = GetRect();
    m_x0 = rect.x;
    m_y0 = rect.y;
    m_cx = rect.width;
    m_cy = rect.height;
    qsettings_SetWndSetting(0, kCx, qVarID_int, &m_cx);
    qsettings_SetWndSetting(0, kCy, qVarID_int, &m_cy);
    CqList local;
    if (AttachLocalList(local))
    {
        local.SetItemValueA(kX0, qVarID_int, &m_x0);
        local.SetItemValueA(kY0, qVarID_int, &m_y0);
    }
}

// An already hidden window counts as success. A modal one is refused, because it must leave
// through EndModal for its loop to finish.
bool CScriptEditorDlg::HideWnd()
{
    if (!m_OnScreen)
        return true;
    if (IsModal())
    {
        qelReportError("CScriptEditorDlg::HideWnd error:\r\n - window is modal");
        return false;
    }
    Show(false);
    m_OnScreen = false;
    return true;
}

// The file is read in full before any member changes, so a failure keeps the present script, name
// and modified state. Unsaved text is not asked about here; OnFileOpen does that before.
bool CScriptEditorDlg::LoadScript(const std::string& path)
{
    std::string raw, refusal;
    if (!platform::ReadRegularFile(path, raw, refusal))
    {
        return qelReportFailure("CScriptEditorDlg::LoadScript",
                                refusal.empty() ? "cannot open file '" + path + "' for reading" : refusal);
    }
    // An empty file is an empty script, not a failure.
    m_Script = ScriptText::FromFile(raw);
    m_FileName = path;
    m_ScriptName = NameOfPath(path);
    m_Modified = false;
    if (m_OnScreen)
    {
        ShowText();
        UpdateTitle();
    }
    return true;
}

// Writes m_Script, so callers pull the control's text first. On failure m_Modified is left alone,
// which keeps the star and the question at closing.
bool CScriptEditorDlg::SaveScript()
{
    const std::string bytes = ScriptText::ToFile(m_Script);
    int error = 0;
    if (m_FileName.empty() ||
        !platform::WriteFileReplacing(m_FileName, bytes.data(), bytes.size(), false, error))
    {
        qelReportError("CScriptEditorDlg::SaveScript error:\r\n - cannot open file for writing");
        return false;
    }
    m_Modified = false;
    UpdateTitle();
    return true;
}

bool CScriptEditorDlg::SaveAs()
{
    std::string folder;
    if (!ScriptsFolder(folder))
        return false;
    // Starts at the present file, or in the scripts folder for a script that has none.
    const std::string path = HostFileDialog(false, m_FileName.empty() ? folder : m_FileName);
    if (path.empty())
        return false;
    const std::string name = NameOfPath(path);
    if (name.empty())
    {
        qelReportError("CScriptEdit_dlg::SaveAs error:\r\n - zero-length file name");
        return false;
    }
    // Set before saving because SaveScript writes to m_FileName.
    m_FileName = path;
    m_ScriptName = name;
    TextFromControl();
    return SaveScript();
}

// Does not look at m_Modified; callers test that first. With FLAG_NOPROMPT the answer is yes
// without a question and without a save.
bool CScriptEditorDlg::QuerySaveChanges()
{
    if (m_Flags & FLAG_NOPROMPT)
        return true;
    const std::string text = "Save changes to " + m_ScriptName + "?";
    switch (qapp_MessageBox(text.c_str(), platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION))
    {
    case platform::IDYES:
        if (m_FileName.empty())
            return SaveAs();
        TextFromControl();
        return SaveScript();
    case platform::IDNO:
        return true;
    // Cancel, and any answer other than yes or no, keeps the editor as it is.
    default:
        return false;
    }
}

// The user is asked first, since a refusal must leave everything untouched. asOK matters only for
// a modal window; the shared one is hidden either way.
void CScriptEditorDlg::CloseEditor(bool asOK)
{
    if (m_Modified && !QuerySaveChanges())
        return;
    SaveWindowPlacement();
    if (!IsModal())
    {
        HideWnd();
        return;
    }
    // Set by hand, because HideWnd refuses a modal window. From here on title and layout updates
    // are ignored.
    m_OnScreen = false;
    if (asOK)
    {
        // Only OK takes the control's text for the caller to fetch with GetScript. This must
        // happen before EndModal.
        TextFromControl();
        EndModal(wxID_OK);
    }
    else
        EndModal(wxID_CANCEL);
}

void CScriptEditorDlg::OnOK(wxCommandEvent&)
{
    CloseEditor(true);
}

void CScriptEditorDlg::OnCancel(wxCommandEvent&)
{
    CloseEditor(false);
}

// Closing by the window frame counts as OK, unlike Escape and the Cancel button.
void CScriptEditorDlg::OnClose(wxCloseEvent& event)
{
    if (!event.CanVeto())
    {
        // A close that cannot be refused never destroys the shared window:
        // its object belongs to the plug-in until shutdown.
        if (IsModal())
            event.Skip();
        else
            HideWnd();
        return;
    }
    // Vetoed even when the editor does close: CloseEditor hides the window or ends the modal loop,
    // and the toolkit's own close handling must not run as well.
    event.Veto();
    CloseEditor(true);
}

// A key handled here is not skipped and so goes no further. The Skip at the end is what lets
// ordinary typing reach the control.
void CScriptEditorDlg::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (key == WXK_TAB && m_Edit)
    {
        // Tab never moves the focus: it goes into the script.
        m_Edit->WriteText("\t");
        m_Modified = true;
        UpdateTitle();
        return;
    }
    if (key == WXK_ESCAPE)
    {
        // Works like Cancel: a modified script is still asked about, and the shared window is
        // hidden.
        CloseEditor(false);
        return;
    }
    event.Skip();
}

void CScriptEditorDlg::OnEditChange(wxCommandEvent& event)
{
    event.Skip();
    // Once the script is modified the title already has its star, so further typing costs no
    // update.
    if (m_Filling || m_Modified)
        return;
    m_Modified = true;
    UpdateTitle();
}

// Acts once for each DoModal, which sets the flag. It removes any selection, so that the first key
// typed does not replace text, and scrolls the caret into view.
void CScriptEditorDlg::OnActivate(wxActivateEvent& event)
{
    event.Skip();
    if (!event.GetActive() || !m_FirstActivation || !m_Edit)
        return;
    m_FirstActivation = false;
    const long end = m_Edit->GetInsertionPoint();
    m_Edit->SetSelection(end, end);
    m_Edit->ShowPosition(end);
}

void CScriptEditorDlg::OnSize(wxSizeEvent& event)
{
    const wxSize client = event.GetSize();
    // Below the minimum, for example a client 180 wide against 200, the event is kept from the
    // toolkit's own size handling. The controls are laid out in either case.
    if (client.x >= m_MinWidth && client.y >= m_MinHeight)
        event.Skip();
    FormatWindow();
}

// The file's extension selects the language for running and compiling. A script without a file or
// extension counts as "qs".
std::string CScriptEditorDlg::Language() const
{
    CqStr ext;
    if (m_FileName.empty() || !qfile_GetExt(m_FileName.c_str(), ext.GetHandle()) || !ext.GetText() ||
        !*ext.GetText())
        return "qs";
    return ext.GetText();
}

void CScriptEditorDlg::OnFileNew()
{
    if (m_Modified && !QuerySaveChanges())
        return;
    SetNewScript("");
    ShowText();
    UpdateTitle();
}

void CScriptEditorDlg::OnFileOpen()
{
    // Asked before the file dialog. Answering no and then cancelling the dialog loses nothing,
    // since the text and m_Modified change only in LoadScript.
    if (m_Modified && !QuerySaveChanges())
        return;
    std::string folder;
    if (!ScriptsFolder(folder))
        return;
    const std::string path = HostFileDialog(true, folder);
    if (!path.empty() && LoadScript(path))
    {
        ShowText();
        UpdateTitle();
    }
}

// Compiles the text as it stands in the control, saved or not, and writes no file. An empty script
// ends quietly.
void CScriptEditorDlg::OnBuildCompile()
{
    TextFromControl();
    if (m_Script.empty())
        return;
    if (!ScriptText::IsQelScript(Language()))
    {
        qapp_MessageBox("Sorry, the compile option only works with QelScipt files.",
                              platform::MB_ICONINFORMATION);
        return;
    }
    CqFunc compile;
    if (!compile.GetFunc("QelScript.TestCompile"))
    {
        qelReportError(
            "CScriptEditorDlg::OnBuildCompile error:\r\n - cannot retrieve 'QelScript.TestCompile' function");
        return;
    }
    if (!compile.SetArgText(0, m_Script.c_str()))
    {
        qelReportError("CScriptEditorDlg::OnBuildCompile error:\r\n - cannot set arg for "
                       "'QelScript.TestCompile' function");
        return;
    }
    bool compiled = false;
    // Success needs all three: the call ran, it returned a bool, and that bool is true. Otherwise
    // no message is shown from here.
    if (compile.Execute() && compile.rval.GetValueEx(qVarID_bool, &compiled) && compiled)
        qapp_MessageBox("Success!", platform::MB_ICONINFORMATION);
}

// Runs the control's text, not the file, so unsaved edits take part. If the settings cannot be
// read, the script is not run.
void CScriptEditorDlg::OnBuildRun()
{
    TextFromControl();
    if (m_Script.empty())
        return;
    const std::string language = Language();
    CqList local;
    bool autoSave = false;
    if (!ReadAutoSave("CScriptEditorDlg::OnBuildRun", local, autoSave))
        return;
    // A script without a file is not saved, so a run never opens the save dialog.
    if (autoSave && !m_FileName.empty())
        (void)SaveScript(); // a failed save does not stop the run
    // The script reports its own errors.
    qscript_Execute(language.c_str(), m_Script.c_str(), nullptr);
}

void CScriptEditorDlg::OnToolsFunctionBrowser()
{
    qscript_Execute("qs", "UI.FunctionBrowser.ToggleWnd", nullptr);
}

// Flips the stored value and lets UpdateMenu read it back, so the tick shows what the settings
// hold and not what the click did to the menu item.
void CScriptEditorDlg::OnOptionsAutoSaveOnRun()
{
    CqList local;
    bool autoSave = false;
    if (!ReadAutoSave("CScriptEditorDlg::OnOptionsAutosaveonrun", local, autoSave))
        return;
    autoSave = !autoSave;
    local.SetItemValueA(kAutoSave, qVarID_bool, &autoSave);
    UpdateMenu();
}

void CScriptEditorDlg::OnHelpUserGuide()
{
    CqStr url;
    // A null text is caught here because the check and the message below both use it as a string.
    if (!qapp_GetPath("M4TR.Website.ScriptHelp", url) || !url.GetText())
    {
        qelReportError("CScriptEditorDlg::OnHelpUserguide error:\r\n - cannot retrieve web URL");
        return;
    }
    // Only web addresses are opened: the setting is not a command to run.
    if (!ScriptText::IsWebAddress(url.GetText()))
    {
        qelReportError("CScriptEditorDlg::OnHelpUserguide error:\r\n - not a web address: '" +
                       std::string(url.GetText()) + "'");
        return;
    }
    CqFunc open;
    if (open.GetFunc("application.OpenLink") && open.SetArgText(0, url.GetText()))
        open.Execute();
}
