/*
 * Keeps the two sides of a new map size, their percentages and the original size in step while the
 * user types. Each edit of a side runs through OnSideChanged, which reads the controls into the
 * members, computes the other side if the aspect is locked, and writes everything back. The
 * writing raises text events of its own, which m_Writing holds off. Reading is lenient during
 * typing and strict only in OnOk.
 */
#include "ui/resources/CResizeMap_dlg.h"

#include <iterator>

#include "base/Log.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/frame/CommandDialogRules.h"

using namespace platform::gui;

namespace
{
using ResizeDlg = CResizeMap_dlg;

const DlgControl kControls[] = {
    {ResizeDlg::IDC_ORIGINAL, DlgCtl::Edit, nullptr, 7, 7, 150, 20, DS_MULTILINE | DS_READONLY},
    {IDC_STATIC, DlgCtl::Static, "Width", 7, 36, 30, 8},
    {ResizeDlg::IDC_WIDTH, DlgCtl::Edit, nullptr, 40, 34, 50, 13},
    {ResizeDlg::IDC_WIDTHPCT, DlgCtl::Edit, nullptr, 95, 34, 50, 13, DS_READONLY},
    {IDC_STATIC, DlgCtl::Static, "Height", 7, 54, 30, 8},
    {ResizeDlg::IDC_HEIGHT, DlgCtl::Edit, nullptr, 40, 52, 50, 13},
    {ResizeDlg::IDC_HEIGHTPCT, DlgCtl::Edit, nullptr, 95, 52, 50, 13, DS_READONLY},
    {ResizeDlg::IDC_LOCK, DlgCtl::CheckBox, "Lock aspect ratio", 40, 71, 100, 10},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 52, 90, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 107, 90, 50, 14},
};
const DlgTemplate kTemplate{"Resize map", 164, 111, DF_NONE, kControls, std::size(kControls)};

// The edit shows one line per line of the text.
std::string DisplayLines(std::string text)
{
    // Drops the carriage return of each pair: "a\r\nb" becomes "a\nb". The search goes on from the
    // same place, which now holds the line feed.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}
} // namespace

// If building fails there is no window handle, and DoModal then returns IDCANCEL without running.
CResizeMap_dlg::CResizeMap_dlg(wxWindow* parent)
{
    if (!BuildDialog(this, parent, kTemplate))
        return;
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { OnSideChanged(true); }, DlgId(IDC_WIDTH));
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { OnSideChanged(false); }, DlgId(IDC_HEIGHT));
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnLockClicked(); }, DlgId(IDC_LOCK));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

// Only the members change here; Exchange(true) has to follow to show them.
void CResizeMap_dlg::UpdateTexts()
{
    WidthPercent = Resize_PercentText(NewWidth, OrigWidth);
    HeightPercent = Resize_PercentText(NewHeight, OrigHeight);
    OriginalText = Resize_OriginalText(OrigWidth, OrigHeight);
}

int CResizeMap_dlg::DoModal()
{
    if (!GetHandle())
        return platform::IDCANCEL;
    Exchange(true);
    return RunModal(*this);
}

void CResizeMap_dlg::Exchange(bool toDialog)
{
    if (toDialog)
    {
        // Setting an edit's text raises wxEVT_TEXT just as typing does. Without the flag
        // OnSideChanged would run in the middle of the writing and read back controls that are
        // only half updated.
        m_Writing = true;
        // The edit being typed into keeps its text (and its caret).
        if (GetDlgItemInt(this, IDC_WIDTH) != NewWidth || GetDlgItemText(this, IDC_WIDTH).empty())
            SetDlgItemInt(this, IDC_WIDTH, NewWidth);
        // As with the width, an edit is rewritten only when its number differs from the member or
        // when it is empty.
        if (GetDlgItemInt(this, IDC_HEIGHT) != NewHeight || GetDlgItemText(this, IDC_HEIGHT).empty())
            SetDlgItemInt(this, IDC_HEIGHT, NewHeight);
        SetDlgItemText(this, IDC_WIDTHPCT, WidthPercent);
        SetDlgItemText(this, IDC_HEIGHTPCT, HeightPercent);
        SetDlgItemText(this, IDC_ORIGINAL, DisplayLines(OriginalText));
        CheckDlgButton(this, IDC_LOCK, LockAspect);
        m_Writing = false;
        return;
    }
    NewWidth = GetDlgItemInt(this, IDC_WIDTH);
    NewHeight = GetDlgItemInt(this, IDC_HEIGHT);
    LockAspect = IsDlgButtonChecked(this, IDC_LOCK);
}

// The typed side leads and the other follows: its new value, both originals and the current value
// of the other side go into Resize_LockedSide. Unlocked, only the texts change.
void CResizeMap_dlg::OnSideChanged(bool width)
{
    if (m_Writing)
        return;
    Exchange(false);
    if (LockAspect && width)
        NewHeight = Resize_LockedSide(NewWidth, OrigWidth, OrigHeight, NewHeight);
    else if (LockAspect)
        NewWidth = Resize_LockedSide(NewHeight, OrigHeight, OrigWidth, NewWidth);
    UpdateTexts();
    Exchange(true);
    Update();
}

void CResizeMap_dlg::OnLockClicked()
{
    Exchange(false);
    if (!LockAspect)
        return;
    // Locking takes the width as the leading side and adapts the height; unlocking leaves both
    // sides as they are.
    NewHeight = Resize_LockedSide(NewWidth, OrigWidth, OrigHeight, NewHeight);
    UpdateTexts();
    Exchange(true);
    Update();
}

void CResizeMap_dlg::OnOk()
{
    // A number refused by the strict reading keeps the dialog open, and the height is not read
    // until the width is accepted.
    if (!ExchangeInt(this, IDC_WIDTH, NewWidth, true) || !ExchangeInt(this, IDC_HEIGHT, NewHeight, true))
        return;
    LockAspect = IsDlgButtonChecked(this, IDC_LOCK);
    // An empty map cannot be resampled into.
    if (const std::string message = Resize_Check(NewWidth, NewHeight); !message.empty())
    {
        ShowNotification(message, platform::MB_ICONINFORMATION);
        return;
    }
    EndModal(wxID_OK);
}
