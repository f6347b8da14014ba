/*
 * Turns constant dialog tables into toolkit windows and moves values between their controls and
 * the program. BuildDialog creates the frame, measures the captions to get a widening factor,
 * remembers it for that dialog and hands it to BuildControls, which makes the controls one by one
 * through CreateControl. DlgRectToPixels later looks the same factor up, so controls placed by
 * hand line up with the table's. The reading and writing helpers all find their control through
 * GetDlgItem, which maps resource ids with DlgId. The remembered factors are shared state without
 * a lock and are dropped when their dialog is destroyed.
 */
#include "platform/gui/DialogBuilder.h"

#include "platform/MessageBox.h"
#include "platform/gui/widgets/ShellLinkCtrl.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/wx.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <unordered_map>
#include <cerrno>
#include <cstdlib>

namespace platform::gui
{
namespace
{
wxString Caption(const DlgControl& c)
{
    return c.caption ? wxString::FromUTF8(c.caption) : wxString();
}

// The tables were laid out for a narrow dialog font. Where this display's
// font needs more room for a caption than its control has, the whole dialog
// is widened evenly by this factor, so the layout keeps its proportions and
// every caption fits.
double WidthFactor(wxWindow* host, const DlgControl* controls, std::size_t count)
{
    double factor = 1.0;
    const int charWidth = host->GetCharWidth();
    const int charHeight = host->GetCharHeight();
    for (std::size_t i = 0; i < count; ++i)
    {
        const DlgControl& c = controls[i];
        int extra = 0;
        // The extra is room the control needs beside its text: the mark of a check box or radio
        // button, or the padding of a push button. Kinds under default have no say in the width.
        switch (c.kind)
        {
        case DlgCtl::Static:
        case DlgCtl::Link: extra = 0; break;
        case DlgCtl::CheckBox:
        case DlgCtl::RadioButton: extra = 2 * charHeight; break;
        case DlgCtl::PushButton:
        case DlgCtl::DefPushButton: extra = 2 * charWidth; break;
        default: continue;
        }
        if (!c.caption || !*c.caption || c.cx <= 0)
            continue;
        const int available = host->ConvertDialogToPixels(wxSize(c.cx, 0)).x;
        const int needed = host->GetTextExtent(wxString::FromUTF8(c.caption)).x + extra;
        // The neediest caption decides: 90 pixels needed where 60 are available asks for 1.5, and
        // a later 1.2 does not lower it.
        if (available > 0 && needed > available)
            factor = std::max(factor, static_cast<double>(needed) / available);
    }
    // Growth stops at double width, so a caption that asks for 3.0 gets 2.0.
    return std::min(factor, 2.0);
}

int Scaled(int value, double factor)
{
    // Adding 0.5 before the cut rounds non-negative values to the nearest pixel: 7 at factor 1.5
    // is 10.5, which becomes 11.
    return static_cast<int>(value * factor + 0.5);
}

// The factor each widened dialog was built with, while it lives: controls
// that a dialog places itself in dialog units must line up with those of its
// table.
std::unordered_map<const wxWindow*, double>& WidenedDialogs()
{
    static std::unordered_map<const wxWindow*, double> factors;
    return factors;
}

// Looks up exactly this window, not its parents: a panel inside a widened dialog gets 1.0, as does
// a dialog that needed no widening.
double FactorOf(const wxWindow* wnd)
{
    const auto& factors = WidenedDialogs();
    const auto it = factors.find(wnd);
    return it == factors.end() ? 1.0 : it->second;
}

void RememberFactor(wxDialog* dlg, double factor)
{
    if (factor == 1.0)
        return;
    WidenedDialogs()[dlg] = factor;
    // The map is keyed by address, so a stale entry would give its factor to a later dialog
    // allocated at the same place.
    dlg->Bind(wxEVT_DESTROY,
              [dlg](wxWindowDestroyEvent& event)
              {
                  // Destroy events of child controls travel up to the dialog too; without this
                  // test the first dying child would erase the entry.
                  if (event.GetEventObject() == dlg)
                      WidenedDialogs().erase(dlg);
                  event.Skip();
              });
}

// Leaves widening to the callers: CreateControl applies the factor it is given, DlgRectToPixels
// the remembered one.
void UnscaledRectToPixels(const wxWindow* wnd, int x, int y, int cx, int cy, int& px, int& py, int& pcx, int& pcy)
{
    const wxPoint p = wnd->ConvertDialogToPixels(wxPoint(x, y));
    const wxSize s = wnd->ConvertDialogToPixels(wxSize(cx, cy));
    px = p.x;
    py = p.y;
    pcx = s.x;
    pcy = s.y;
}

// Makes one control as a child of host, which then owns it. Only x and the width are scaled, since
// widening leaves heights alone. The disabled and hidden bits are left to BuildControls; null
// means that a link could not be created.
wxWindow* CreateControl(wxWindow* host, const DlgControl& c, double factor)
{
    int px = 0, py = 0, pcx = 0, pcy = 0;
    UnscaledRectToPixels(host, c.x, c.y, c.cx, c.cy, px, py, pcx, pcy);
    px = Scaled(px, factor);
    pcx = Scaled(pcx, factor);
    const wxPoint pos(px, py);
    const wxSize size(pcx, pcy);
    const wxWindowID id = DlgId(c.id);
    const long border = (c.style & DS_BORDER) ? wxBORDER_SUNKEN : 0;

    switch (c.kind)
    {
    case DlgCtl::PushButton:
    case DlgCtl::DefPushButton:
    {
        // Exact-fit: the best size is then what the label really needs, which
        // code that lays buttons out by hand can ask for.
        auto* btn = new wxButton(host, id, Caption(c), pos, size, wxBU_EXACTFIT);
        if (c.kind == DlgCtl::DefPushButton)
            btn->SetDefault();
        return btn;
    }
    case DlgCtl::Static:
        // Without wxST_NO_AUTORESIZE a later change of text would resize the label and lose the
        // width given by the table.
        return new wxStaticText(host, id, Caption(c), pos, size, wxST_NO_AUTORESIZE);
    case DlgCtl::GroupBox:
        return new wxStaticBox(host, id, Caption(c), pos, size);
    case DlgCtl::Edit:
    {
        long style = border;
        if (c.style & DS_CENTRE)
            style |= wxTE_CENTRE;
        // The scroll bar has to be turned off explicitly for multi-line text; on a single-line
        // edit DS_VSCROLL has no effect.
        if (c.style & DS_MULTILINE)
            style |= wxTE_MULTILINE | ((c.style & DS_VSCROLL) ? 0 : wxTE_NO_VSCROLL);
        if (c.style & DS_READONLY)
            style |= wxTE_READONLY;
        return new wxTextCtrl(host, id, Caption(c), pos, size, style);
    }
    case DlgCtl::CheckBox:
        return new wxCheckBox(host, id, Caption(c), pos, size);
    case DlgCtl::RadioButton:
        return new wxRadioButton(host, id, Caption(c), pos, size);
    case DlgCtl::ListBox:
    {
        long style = border | ((c.style & DS_EXTENDED) ? wxLB_EXTENDED : wxLB_SINGLE);
        if (c.style & DS_SORTED)
            style |= wxLB_SORT;
        if (c.style & DS_VSCROLL)
            style |= wxLB_ALWAYS_SB;
        return new wxListBox(host, id, pos, size, 0, nullptr, style);
    }
    case DlgCtl::ComboList:
        return new wxChoice(host, id, pos, size);
    case DlgCtl::TreeView:
    {
        // Windows trees have many roots; the toolkit's has one, kept hidden.
        long style = border | wxTR_HIDE_ROOT;
        style |= (c.style & DS_TREELINES) ? wxTR_HAS_BUTTONS : wxTR_NO_BUTTONS;
        if (c.style & DS_LINESROOT)
            style |= wxTR_LINES_AT_ROOT;
        if (c.style & DS_SINGLESEL)
            style |= wxTR_SINGLE;
        auto* tree = new wxTreeCtrl(host, id, pos, size, style);
        // The hidden root must exist before the dialog adds items, because its visible top-level
        // items are children of this one.
        tree->AddRoot(wxString());
        return tree;
    }
    case DlgCtl::ListView:
    {
        long style = border | wxLC_REPORT;
        if (c.style & DS_GRIDLINES)
            style |= wxLC_HRULES | wxLC_VRULES;
        if (c.style & DS_SINGLESEL)
            style |= wxLC_SINGLE_SEL;
        return new wxListCtrl(host, id, pos, size, style);
    }
    case DlgCtl::Progress:
        return new wxGauge(host, id, 100, pos, size, wxGA_HORIZONTAL | wxGA_SMOOTH);
    case DlgCtl::UpDown:
    {
        auto* spin = new wxSpinButton(host, id, pos, size, wxSP_VERTICAL);
        // The toolkit's arrows need more room than a Windows up-down control.
        const wxSize best = spin->GetBestSize();
        // Takes the larger of the table's size and the best size in each direction, so the control
        // can grow but not shrink.
        spin->SetSize(std::max(size.x, best.x), std::max(size.y, best.y));
        // The owner decides what a step means; the range only has to leave
        // room for a step either way.
        spin->SetRange(-1000000, 1000000);
        spin->SetValue(0);
        return spin;
    }
    case DlgCtl::Link:
    {
        // The one link control of the system, sized to its caption.
        auto* link = new CShellLinkCtrl();
        if (!link->Create(host, Caption(c).utf8_string(), c.target ? c.target : ""))
        {
            // A link whose Create failed is not returned, so it has to be freed here.
            delete link;
            return nullptr;
        }
        // Create takes no id, so it is set afterwards; without it GetDlgItem could not find the
        // link.
        link->SetId(id);
        link->SetWindowPos(pos.x, pos.y, 0, 0, CShellLinkCtrl::SWP_NOSIZE | CShellLinkCtrl::SWP_SHOWWINDOW);
        return link;
    }
    case DlgCtl::Custom:
        return new wxPanel(host, id, pos, size, border);
    }
    return nullptr;
}
} // namespace

int DlgId(int resourceId)
{
    if (resourceId == platform::IDOK)
        return wxID_OK;
    if (resourceId == platform::IDCANCEL)
        return wxID_CANCEL;
    // wxID_ANY lets the toolkit pick an id, so many labels can share IDC_STATIC without clashing.
    if (resourceId == IDC_STATIC)
        return wxID_ANY;
    return resourceId;
}

// Pass the dialog itself, because the factor is stored under that window. At factor 1.5 an x of 40
// pixels becomes 60, while y and the height stay as converted.
void DlgRectToPixels(const wxWindow* wnd, int x, int y, int cx, int cy, int& px, int& py, int& pcx, int& pcy)
{
    UnscaledRectToPixels(wnd, x, y, cx, cy, px, py, pcx, pcy);
    const double factor = FactorOf(wnd);
    px = Scaled(px, factor);
    pcx = Scaled(pcx, factor);
}

void MoveWindow(wxWindow* wnd, int x, int y, int cx, int cy)
{
    // Without wxSIZE_ALLOW_MINUS_ONE the toolkit takes a position of -1 as "keep the present one"
    // instead of a real coordinate.
    if (wnd)
        wnd->SetSize(x, y, std::max(cx, 0), std::max(cy, 0), wxSIZE_ALLOW_MINUS_ONE);
}

void BuildControls(wxWindow* host, const DlgControl* controls, std::size_t count, double widthFactor)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const DlgControl& c = controls[i];
        wxWindow* wnd = CreateControl(host, c, widthFactor);
        // A control that could not be made is left out and the rest are still built, so code that
        // looks one up must expect null.
        if (!wnd)
            continue;
        if (c.style & DS_DISABLED)
            wnd->Disable();
        if (c.style & DS_HIDDEN)
            wnd->Hide();
    }
}

// The order of steps matters: the dialog must exist before its font can be measured, and the
// factor must be known before the client area is sized and the controls are placed. The dialog is
// not shown here.
bool BuildDialog(wxDialog* dlg, wxWindow* parent, const DlgTemplate& tmpl)
{
    long style = wxCAPTION | wxSYSTEM_MENU;
    if (!(tmpl.frame & DF_NOCLOSE))
        style |= wxCLOSE_BOX;
    if (tmpl.frame & DF_RESIZABLE)
        style |= wxRESIZE_BORDER | wxMAXIMIZE_BOX;
    if (tmpl.frame & DF_STAYONTOP)
        style |= wxSTAY_ON_TOP;
    if (!dlg->Create(parent, wxID_ANY, wxString::FromUTF8(tmpl.title ? tmpl.title : ""), wxDefaultPosition,
                     wxDefaultSize, style))
        return false;
    const double factor = WidthFactor(dlg, tmpl.controls, tmpl.count);
    RememberFactor(dlg, factor);
    const wxSize client = dlg->ConvertDialogToPixels(wxSize(tmpl.cx, tmpl.cy));
    dlg->SetClientSize(Scaled(client.x, factor), client.y);
    BuildControls(dlg, tmpl.controls, tmpl.count, factor);
    return true;
}

int RunModal(wxDialog& dlg)
{
    // Every other end code counts as Cancel, whatever way the dialog was closed.
    return dlg.ShowModal() == wxID_OK ? platform::IDOK : platform::IDCANCEL;
}

wxWindow* GetDlgItem(const wxWindow* dlg, int id)
{
    if (!dlg)
        return nullptr;
    return const_cast<wxWindow*>(dlg)->FindWindow(DlgId(id));
}

std::string GetDlgItemText(const wxWindow* dlg, int id)
{
    wxWindow* wnd = GetDlgItem(dlg, id);
    if (!wnd)
        return {};
    // Text fields keep their content as a value, other controls as a label. A missing control
    // gives an empty string, the same as an empty field.
    if (auto* entry = dynamic_cast<wxTextEntry*>(wnd))
        return entry->GetValue().utf8_string();
    return wnd->GetLabel().utf8_string();
}

bool SetDlgItemText(wxWindow* dlg, int id, const std::string& text)
{
    wxWindow* wnd = GetDlgItem(dlg, id);
    if (!wnd)
        return false;
    const wxString str = wxString::FromUTF8(text);
    if (auto* entry = dynamic_cast<wxTextEntry*>(wnd))
        entry->SetValue(str); // notifies like a Windows edit does
    else
        wnd->SetLabel(str);
    return true;
}

// Reads "  -12px" as -12 and "px" as 0. Just one sign is taken, so "--5" also gives 0. Numbers
// outside the range of int are clamped to its nearest limit.
int ParseLeadingInt(const std::string& text)
{
    std::size_t i = 0;
    // The cast is needed because isspace is undefined for negative values, which bytes of
    // non-ASCII text can have as plain char.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    {
        value = value * 10 + (text[i] - '0');
        // Clamping at each digit keeps a long number from overflowing. The limit is one above
        // INT_MAX so that -2147483648 can still be reached; a positive 2147483648 is cut to
        // INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

// Writes value only on success, so callers keep their old number when the text is refused.
bool ParseStrictInt(const std::string& text, int& value)
{
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    // Needed because strtol would turn an empty text into 0 with end at the end of the text, which
    // the test below would accept.
    if (b == e)
        return false;
    const std::string body = text.substr(b, e - b);
    char* end = nullptr;
    // strtol sets errno on failure but does not clear it on success, so an old error would spoil
    // the result.
    errno = 0;
    const long v = std::strtol(body.c_str(), &end, 10);
    // The end test refuses "12a", where reading stops after 2 of 3 characters. The int limits
    // matter where long is wider: 3000000000 then fits long but not int.
    if (errno != 0 || end != body.c_str() + body.size() || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

int GetDlgItemInt(const wxWindow* dlg, int id)
{
    return ParseLeadingInt(GetDlgItemText(dlg, id));
}

bool SetDlgItemInt(wxWindow* dlg, int id, int value)
{
    return SetDlgItemText(dlg, id, std::to_string(value));
}

// A missing control, or one of another kind, reads as unchecked.
bool IsDlgButtonChecked(const wxWindow* dlg, int id)
{
    if (auto* check = GetDlgItemAs<wxCheckBox>(dlg, id))
        return check->GetValue();
    if (auto* radio = GetDlgItemAs<wxRadioButton>(dlg, id))
        return radio->GetValue();
    return false;
}

bool CheckDlgButton(wxWindow* dlg, int id, bool checked)
{
    if (auto* check = GetDlgItemAs<wxCheckBox>(dlg, id))
    {
        // The toolkit sends no check box event for SetValue, so the dialog's click handler does
        // not run.
        check->SetValue(checked);
        return true;
    }
    if (auto* radio = GetDlgItemAs<wxRadioButton>(dlg, id))
    {
        radio->SetValue(checked);
        return true;
    }
    return false;
}

namespace
{
// Applies set to the dialog's control with the id; false when it has none.
template <typename Set> bool WithDlgItem(wxWindow* dlg, int id, Set&& set)
{
    wxWindow* wnd = GetDlgItem(dlg, id);
    if (!wnd)
        return false;
    set(*wnd);
    return true;
}
} // namespace

bool SetChoiceItems(const wxWindow* dlg, int id, std::span<const char* const> items, int selected)
{
    auto* choice = GetDlgItemAs<wxChoice>(dlg, id);
    if (!choice)
        return false;
    choice->Clear();
    for (const char* item : items)
        choice->Append(item);
    // Clear has removed the old selection, so skipping this leaves none: with three items, 0 to 2
    // choose one and 3 or -1 do not.
    if (selected >= 0 && selected < int(items.size()))
        choice->SetSelection(selected);
    return true;
}

bool EnableDlgItem(wxWindow* dlg, int id, bool enable)
{
    return WithDlgItem(dlg, id, [&](wxWindow& wnd) { wnd.Enable(enable); });
}

bool ShowDlgItem(wxWindow* dlg, int id, bool show)
{
    return WithDlgItem(dlg, id, [&](wxWindow& wnd) { wnd.Show(show); });
}

// With save set, data goes from the control to value, otherwise from value to the control. A
// missing or unsuitable control fails silently; only unreadable text brings up the message, and
// value then stays as it was.
bool ExchangeInt(wxWindow* dlg, int id, int& value, bool save)
{
    wxWindow* wnd = GetDlgItem(dlg, id);
    // The kind is tested here because SetDlgItemInt would otherwise write the number into the
    // label of a button or static text.
    if (!wnd || !dynamic_cast<wxTextEntry*>(wnd))
        return false;
    if (!save)
        return SetDlgItemInt(dlg, id, value);
    int parsed = 0;
    if (!ParseStrictInt(GetDlgItemText(dlg, id), parsed))
    {
        platform::MessageBox("Please enter an integer.", platform::MB_OK | platform::MB_ICONWARNING);
        wnd->SetFocus();
        return false;
    }
    value = parsed;
    return true;
}

bool ExchangeCheck(wxWindow* dlg, int id, bool& value, bool save)
{
    // Tested first because IsDlgButtonChecked answers false for a missing control, which would be
    // stored as if the user had cleared the box.
    if (!GetDlgItemAs<wxCheckBox>(dlg, id) && !GetDlgItemAs<wxRadioButton>(dlg, id))
        return false;
    if (save)
        value = IsDlgButtonChecked(dlg, id);
    else
        CheckDlgButton(dlg, id, value);
    return true;
}

// The window comes back hidden; the caller has to show it.
wxDialog* BuildModelessDialog(wxWindow* parent, const DlgTemplate& tmpl)
{
    auto* wnd = new wxDialog;
    if (!BuildDialog(wnd, parent, tmpl))
    {
        // Plain delete is enough here, since the toolkit did not create a window for this object.
        delete wnd;
        return nullptr;
    }
    return wnd;
}

// The timer pointer is empty afterwards, but wnd is passed by value, so the caller must drop its
// own copy. Destroy lets the toolkit delete the dialog later, once pending events are handled.
void EndModelessDialog(wxDialog* wnd, std::unique_ptr<wxTimer>& timer)
{
    if (timer)
        timer->Stop();
    timer.reset();
    if (wnd)
        wnd->Destroy();
}

} // namespace platform::gui
