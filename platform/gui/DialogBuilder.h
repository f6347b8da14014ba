#pragma once
// Dialogs built from constant resource tables. A table lists the dialog's
// controls with their ids, captions, kinds and places in dialog units, as a
// Windows dialog resource would; BuildDialog creates the toolkit dialog and
// its controls from it. Dialog units follow the dialog's font
// (wxWindow::ConvertDialogToPixels), so a table lays out the same at every
// font size and resolution.
//
// Control ids keep their resource numbers, except the two stock buttons: 1
// (OK) and 2 (Cancel) become the toolkit's OK and Cancel ids so that the
// toolkit's own dialog handling (Escape, Enter, EndModal) works; DlgId maps
// a resource id to the window id. The helpers below take resource ids.
//
// User-interface thread only.
#include "platform/MessageBox.h" // IDOK, IDCANCEL

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class wxDialog;
class wxTimer;
class wxWindow;

namespace platform::gui
{
// Id of labels that nobody addresses. The stock buttons are platform::IDOK
// and platform::IDCANCEL.
enum : int
{
    IDC_STATIC = -1,
};

enum class DlgCtl : std::uint8_t
{
    PushButton,
    DefPushButton, // the button Enter presses
    Static,        // left-aligned label
    GroupBox,
    Edit,
    CheckBox, // auto check box
    RadioButton,
    ListBox,
    ComboList, // drop-down list, no typing
    TreeView,
    ListView, // report style
    Progress,
    UpDown,
    Link,   // shell link: caption, opens `target` in the default application
    Custom, // an empty panel that the dialog draws on itself
};

// Style bits of a control; each kind reads those that apply to it.
enum DlgStyle : std::uint32_t
{
    DS_NONE = 0,
    DS_DISABLED = 1u << 0,
    DS_HIDDEN = 1u << 1,
    DS_BORDER = 1u << 2,
    DS_CENTRE = 1u << 3,     // edit: centred text
    DS_MULTILINE = 1u << 4,  // edit
    DS_READONLY = 1u << 5,   // edit
    DS_VSCROLL = 1u << 6,    // edit, list box
    DS_SORTED = 1u << 7,     // list box
    DS_EXTENDED = 1u << 8,   // list box: extended multiple selection
    DS_TREELINES = 1u << 9,  // tree: buttons and lines
    DS_LINESROOT = 1u << 10, // tree: lines at the root
    DS_GRIDLINES = 1u << 11, // list view: grid lines (rows are always selected whole)
    DS_SINGLESEL = 1u << 12, // list view, tree: one selected item only
};

struct DlgControl
{
    int id; // resource id; IDC_STATIC for labels nobody addresses
    DlgCtl kind;
    const char* caption; // may be null
    int x, y, cx, cy;    // dialog units
    std::uint32_t style = DS_NONE;
    const char* target = nullptr; // Link: the address it opens
};

// Frame bits of a dialog.
enum DlgFrame : std::uint32_t
{
    DF_NONE = 0,
    DF_RESIZABLE = 1u << 0, // sizing border and maximise box
    DF_NOCLOSE = 1u << 1,   // no close box in the caption
    DF_STAYONTOP = 1u << 2, // above the other windows of the desktop
};

struct DlgTemplate
{
    const char* title;
    int cx, cy; // client size in dialog units
    std::uint32_t frame;
    const DlgControl* controls;
    std::size_t count;
};

// Runs the dialog modally and answers in Windows numbers: IDOK when it
// ended with the OK id, IDCANCEL otherwise.
int RunModal(wxDialog& dlg);

// Window id of a resource id (1 and 2 map to the stock OK and Cancel ids).
int DlgId(int resourceId);

// Creates `dlg` (a not yet created dialog object, usually `this` in the
// constructor of a dialog class) as a child of `parent` (may be null) with the
// template's title, frame and client size, then creates every control of the
// table in table order, which is also the tab order. Where a caption does not
// fit its control in this display's font, the dialog and its controls are
// widened evenly until all fit. False when the toolkit refuses to create the
// dialog.
[[nodiscard]] bool BuildDialog(wxDialog* dlg, wxWindow* parent, const DlgTemplate& tmpl);

// A modeless window built from its table the same way, owned by the
// toolkit from then on; null (nothing left behind) when it cannot be made.
wxDialog* BuildModelessDialog(wxWindow* parent, const DlgTemplate& tmpl);
// Ends a modeless window and its timer, the timer first so that no tick
// reaches a window on its way out. Either may be missing.
void EndModelessDialog(wxDialog* wnd, std::unique_ptr<wxTimer>& timer);

// Creates the controls of a table inside an existing window (a dialog or a
// panel). Used by BuildDialog; windows that are not dialogs use it directly.
// Horizontal places and widths are multiplied by widthFactor: BuildDialog
// widens a dialog evenly when this display's font needs more room for a
// caption than the table gives it.
void BuildControls(wxWindow* host, const DlgControl* controls, std::size_t count, double widthFactor = 1.0);

// The control of resource id `id` among the window's descendants, or null.
wxWindow* GetDlgItem(const wxWindow* dlg, int id);
template <class T> T* GetDlgItemAs(const wxWindow* dlg, int id)
{
    return dynamic_cast<T*>(GetDlgItem(dlg, id));
}
// The drop-down list `id` given exactly these choices, the one at
// `selected` chosen (none for -1 or a place outside them); false when the
// dialog has no such list.
bool SetChoiceItems(const wxWindow* dlg, int id, std::span<const char* const> items, int selected);

// Moves and sizes a control in pixels of its parent's client area, as the
// dialogs' own layouts give them: every place is taken as it stands (a
// control may start just outside the client area, at -1, so that its border
// lies outside), and a negative size counts as 0.
void MoveWindow(wxWindow* wnd, int x, int y, int cx, int cy);

// Position and size of a dialog-unit rectangle in pixels of the window's font;
// in a dialog that BuildDialog widened, horizontal places and widths are
// widened alike, so that controls a dialog places itself line up with its
// table's.
void DlgRectToPixels(const wxWindow* wnd, int x, int y, int cx, int cy, int& px, int& py, int& pcx, int& pcy);

// Data exchange with controls by resource id. Each returns false when the
// control is missing or is not of a kind that holds the value.
std::string GetDlgItemText(const wxWindow* dlg, int id);
bool SetDlgItemText(wxWindow* dlg, int id, const std::string& text);
// The number at the start of the control's text, read like atoi: leading
// blanks, an optional sign, the digits up to the first other character; 0
// when there are none.
int GetDlgItemInt(const wxWindow* dlg, int id);
bool SetDlgItemInt(wxWindow* dlg, int id, int value);
bool IsDlgButtonChecked(const wxWindow* dlg, int id);
bool CheckDlgButton(wxWindow* dlg, int id, bool checked);
bool EnableDlgItem(wxWindow* dlg, int id, bool enable);
bool ShowDlgItem(wxWindow* dlg, int id, bool show);

// Strict exchange of an int with an edit control: saving reads the whole text
// as a decimal integer and, when it is not one, reports "Please enter an
// integer." in a message box, focuses the control and returns false; loading
// writes the number as "%d".
bool ExchangeInt(wxWindow* dlg, int id, int& value, bool save);
// Exchange of a check box with a bool.
bool ExchangeCheck(wxWindow* dlg, int id, bool& value, bool save);

// Whole integer text: optional blanks around an optional sign and digits.
bool ParseStrictInt(const std::string& text, int& value);
// atoi-like reading described at GetDlgItemInt.
int ParseLeadingInt(const std::string& text);
} // namespace platform::gui
