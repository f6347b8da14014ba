/*
 * Carries values between dialog controls and plain variables, and wraps the file dialog, list
 * boxes and help link for the material dialogs. One save flag turns the exchange functions round:
 * true reads the control into the variable, false shows the variable, so a dialog needs a single
 * list of fields for both. The helpers keep no state between calls, and text passes to and from
 * the toolkit as UTF-8.
 */
#include "ui/resources/materials/MaterialDlgSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "platform/MessageBox.h"
#include "ui/widgets/ReadOnlyEdit.h"
#include "ui/widgets/ShellLinkCtrl.h"
#include "vars/SettingsTree.h"

using namespace platform::gui;

namespace materials
{
namespace
{
// Accepts a number with blanks or tabs around it and nothing else: " 1.5 " gives 1.5, while
// "1.5x", blank text and "1e50", which overflows a float, are refused. The output is written only
// on success.
bool ParseFloat(const std::string& text, float& out)
{
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    if (!*begin)
        return false;
    char* end = nullptr;
    // strtof sets errno but never clears it, so a stale ERANGE would refuse a good number.
    errno = 0;
    const float v = std::strtof(begin, &end);
    if (end == begin || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end)
        return false;
    out = v;
    return true;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail)
{
    // Also keeps the subtraction of the unsigned sizes below from wrapping round.
    if (text.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) !=
            std::tolower(static_cast<unsigned char>(tail[i])))
            return false;
    return true;
}
} // namespace

bool ExchangeFloat(wxWindow* dlg, int id, float& value, bool save)
{
    wxWindow* wnd = GetDlgItem(dlg, id);
    // The text interface is a separate base of the edit controls, hence the cast. A missing or
    // unsuitable control fails silently, unlike a bad number.
    if (!wnd || !dynamic_cast<wxTextEntry*>(wnd))
        return false;
    if (!save)
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(value));
        return SetDlgItemText(dlg, id, buf);
    }
    // Parsed aside, so that the caller's value survives a refused entry.
    float parsed = 0.0f;
    if (!ParseFloat(GetDlgItemText(dlg, id), parsed))
    {
        ShowNotification("Please enter a number.", platform::MB_ICONWARNING);
        wnd->SetFocus();
        return false;
    }
    value = parsed;
    return true;
}

bool ExchangeText(wxWindow* dlg, int id, std::string& value, bool save)
{
    if (!save)
        return SetDlgItemText(dlg, id, value);
    if (!GetDlgItem(dlg, id))
        return false;
    value = GetDlgItemText(dlg, id);
    return true;
}

void AddFactorEdit(wxWindow* dlg, int id, int x, int y, int cx, int cy, unsigned char r, unsigned char g,
                   unsigned char b)
{
    int px = 0, py = 0, pcx = 0, pcy = 0;
    DlgRectToPixels(dlg, x, y, cx, cy, px, py, pcx, pcy);
    auto* edit = new CReadOnlyEdit(dlg, DlgId(id), wxEmptyString, wxPoint(px, py), wxSize(pcx, pcy),
                                   wxTE_CENTRE | wxBORDER_SUNKEN);
    edit->SetBkColour(wxColour(r, g, b));
}

void AddFactorEdits(wxWindow* dlg, const int ids[3], int x, int y, int cx, int cy, int step)
{
    AddFactorEdit(dlg, ids[0], x, y, cx, cy, 255, 200, 200);
    AddFactorEdit(dlg, ids[1], x + step, y, cx, cy, 200, 255, 200);
    AddFactorEdit(dlg, ids[2], x + 2 * step, y, cx, cy, 200, 200, 255);
}

bool ChooseFile(wxWindow* parent, bool open, const BrowseStart& start, const std::string& filter,
                const std::string& defaultExt, std::string& chosen)
{
    // The stored filters end with a bar; the toolkit wants none there.
    std::string wildcard = filter;
    if (!wildcard.empty() && wildcard.back() == '|')
        wildcard.pop_back();
    const long style = open ? (wxFD_OPEN | wxFD_FILE_MUST_EXIST) : (wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    wxFileDialog dlg(parent, open ? "Open" : "Save As", wxString::FromUTF8(start.Dir), wxString::FromUTF8(start.File),
                     wxString::FromUTF8(wildcard), style);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    // Reached only after OK; a cancelled dialog leaves the caller's string as it was.
    chosen = dlg.GetPath().utf8_string();
    if (chosen.empty())
        return false;
    // An opened file must keep the exact name it was picked by, so only a save can gain an
    // extension.
    if (!open && !defaultExt.empty() && GetFileExt(chosen).empty() && !EndsWithNoCase(chosen, "." + defaultExt))
        chosen += "." + defaultExt;
    return true;
}

CShellLinkCtrl* AddHelpLink(wxDialog* dlg, int fromLeft, int fromBottom)
{
    // The guide's address is the user's setting; without it the link is
    // shown without a target.
    std::string target;
    VarID type = VarID_none;
    // Clearing covers a lookup that fails after it has put text into the target.
    if (!GetPathSetting("M4TR.User-guide.Web", target, type))
        target.clear();
    auto* link = new CShellLinkCtrl;
    if (!link->Create(dlg, "On-line help", target))
    {
        // A link that was not created has no parent window to delete it.
        delete link;
        return nullptr;
    }
    link->Show();
    link->PlaceInDialog(fromLeft, fromBottom, CShellLinkCtrl::PLACE_FROM_BOTTOM);
    return link;
}
int SelectedListRow(const wxListBox* list)
{
    return list ? list->GetSelection() : wxNOT_FOUND;
}

void SelectListRow(wxListBox* list, int row)
{
    if (list)
        list->SetSelection(row >= 0 && row < static_cast<int>(list->GetCount()) ? row : wxNOT_FOUND);
}

void RefillList(wxListBox* list, const std::string& newRow, const std::vector<std::string>& rows,
                int fallback)
{
    if (!list)
        return;
    // Has to be read before Clear, which drops the selection.
    const int row = list->GetSelection();
    list->Clear();
    list->Append(wxString::FromUTF8(newRow));
    for (const std::string& text : rows)
        list->Append(wxString::FromUTF8(text));
    // The selection is kept by position, not by text. If row 3 was selected and two rows are
    // passed, the list has 3 entries counting the new-entry row, so 3 is out of range and the
    // fallback is taken.
    SelectListRow(list, row >= 0 && row < static_cast<int>(list->GetCount()) ? row : fallback);
}
} // namespace materials
