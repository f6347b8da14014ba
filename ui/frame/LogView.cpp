/*
 * Collects report text in m_Text under a lock and shows it later in a read-only text box. Append
 * stores the text and raises pending flags; Flush takes both flags and a copy of the text in one
 * locked step, then calls ShowLog or LoadText with the lock released. m_Shown links the two sides:
 * ShowLog and HideLog set it, and Append reads it to decide whether a report must bring the window
 * up. The window pointers are not guarded by the lock, so they belong to the user-interface thread
 * alone.
 */
#include "ui/frame/LogView.h"

#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "base/Log.h"
#include "base/ProgramState.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/WxText.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/OwnedWindow.h"
#include "ui/program/ProgramObjects.h"
#include "ui/widgets/ReadOnlyEdit.h"

using namespace platform::gui;

namespace
{
// These positions are only a start: LayoutControls moves the buttons to the bottom edge once the
// window is shown.
const DlgControl kControls[] = {
    {CLogView::IDC_CLEAR, DlgCtl::PushButton, "Clear log", 7, 180, 47, 14},
    {CLogView::IDC_COPY, DlgCtl::PushButton, "Copy text", 59, 180, 47, 14},
    {CLogView::IDC_CLOSE, DlgCtl::PushButton, "Close", 246, 180, 47, 14},
};

// Drops whole lines from the front until the text fits the limit.
void TrimFront(std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return;
    // The search starts at the first byte that may stay, and the cut falls after the next line
    // end. With limit 10 and the 12 bytes "abc\r\ndefgh\r\n" it starts at 2, finds 4 and cuts 5,
    // leaving "defgh\r\n".
    std::size_t cut = text.find('\n', text.size() - limit);
    cut = cut == std::string::npos ? text.size() - limit : cut + 1;
    text.erase(0, cut);
}
} // namespace

CLogView* TheLogView()
{
    return dynamic_cast<CLogView*>(EventLog().LogView.load());
}

CLogView::CLogView(wxWindow* parent) : m_Parent(parent)
{
}

CLogView::~CLogView()
{
    *m_Self = nullptr;
    // m_Self is already cleared here, so events raised by the destruction find no object to call.
    if (m_Wnd)
        m_Wnd->Destroy();
}

void CLogView::AddErrorStr(const std::string& text)
{
    Append(text, true);
}

void CLogView::AddHeldErrorStr(const std::string& text)
{
    Append(text, false);
}

void CLogView::Append(const std::string& text, bool popUp)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Text += text;
    TrimFront(m_Text, kMaxText);
    // A report that arrives while the window is shown only refreshes the text, so it causes no
    // beep.
    if (popUp && !m_Shown)
        m_ShowPending = true;
    m_TextPending = true;
}

void CLogView::PopUp()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Shown)
        m_ShowPending = true;
}

std::string CLogView::GetErrorText()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Text;
}

bool CLogView::IsShown()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Shown;
}

std::string CLogView::GetShownText() const
{
    return m_TextBox ? m_TextBox->GetValue().utf8_string() : std::string();
}

void CLogView::Create()
{
    const DlgTemplate tmpl{"Event log", 300, 200, DF_RESIZABLE, kControls, std::size(kControls)};
    wxDialog* wnd = BuildOwnedWindow(m_Parent, tmpl, nullptr);
    if (!wnd)
        return;
    m_Wnd = wnd;
    // Dark blue on white, read-only, as every read-only text pane.
    m_TextBox = new CReadOnlyEdit(wnd, IDC_TEXT, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    m_TextBox->SetTextColour(wxColour(0, 0, 180));
    m_TextBox->SetBkColour(*wxWHITE);
    // The window may outlive this object by a moment (a destroyed window
    // goes at the next idle time): its handlers check that it is still here.
    const auto with = OwnerCall(m_Self);
    const auto hide = [](CLogView& v) { v.HideLog(); };
    wnd->Bind(
        wxEVT_BUTTON, [with, hide](wxCommandEvent&) { with(hide); }, DlgId(IDC_CLOSE));
    wnd->Bind(wxEVT_BUTTON, [with](wxCommandEvent&) { with([](CLogView& v) { v.OnClearLog(); }); },
              DlgId(IDC_CLEAR));
    wnd->Bind(wxEVT_BUTTON, [with](wxCommandEvent&) { with([](CLogView& v) { v.OnCopyText(); }); },
              DlgId(IDC_COPY));
    BindHide(wnd, with, hide, false);
    wnd->Bind(wxEVT_SIZE, [with](wxSizeEvent& event) {
        event.Skip();
        with([](CLogView& v) { v.LayoutControls(); });
    });
    BindForget(wnd, with,
               [](CLogView& v)
               {
                   // With the pointers null, the next ShowLog builds a new window. m_Shown needs
                   // the lock because Append reads it from other threads.
                   v.m_Wnd = nullptr;
                   v.m_TextBox = nullptr;
                   std::lock_guard<std::mutex> lock(v.m_Lock);
                   v.m_Shown = false;
               });
    wnd->Hide();
}

void CLogView::ShowLog()
{
    if (!m_Wnd)
        Create();
    // When no window could be made, m_Shown stays false, so the next error asks for the pop-up
    // again.
    if (!m_Wnd)
        return;
    m_Wnd->Show();
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Shown = true;
        text = m_Text;
    }
    m_Wnd->SetTitle(wxString::FromUTF8(m_Caption));
    // Must follow the setting of m_Shown, since LayoutControls does nothing while it is false.
    LayoutControls();
    LoadText(text);
}

void CLogView::HideLog()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Shown)
            return;
        m_Shown = false;
    }
    if (m_Wnd)
        m_Wnd->Hide();
}

void CLogView::LoadText(const std::string& text)
{
    if (!m_TextBox)
        return;
    m_TextBox->ChangeValue(WxTextFromUtf8(text));
    // The last line in view, also once a window that has just appeared is
    // laid out.
    m_TextBox->SetInsertionPointEnd();
    m_TextBox->ShowPosition(m_TextBox->GetLastPosition());
    CReadOnlyEdit* box = m_TextBox;
    // Queued on the box itself, so the call is dropped if the box is destroyed first.
    box->CallAfter([box] { box->ShowPosition(box->GetLastPosition()); });
}

void CLogView::Flush()
{
    bool show = false;
    bool refresh = false;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        show = m_ShowPending;
        refresh = m_TextPending;
        // Cleared in the same locked step as the copy: a report arriving later sets its flag again
        // and is picked up by the next Flush.
        m_ShowPending = false;
        m_TextPending = false;
        if (refresh)
            text = m_Text;
    }
    if (show)
    {
        ShowLog();
        platform::MessageBeep(platform::BEEP_ICONINFORMATION);
    }
    if (refresh)
        LoadText(text);
}

void CLogView::LayoutControls()
{
    // IsShown takes m_Lock, which is not recursive, so no caller may hold it here.
    if (!m_Wnd || !IsShown() || ProgramState().ShuttingDown.load())
        return;
    const wxSize client = m_Wnd->GetClientSize();
    const int W = client.x;
    const int H = client.y;
    if (m_TextBox)
        MoveWindow(m_TextBox, 0, 0, W, H - 40);
    // In a client area 400 wide, Close spans 320 to 390, which leaves 10 pixels at the right.
    const struct
    {
        int Id;
        int X;
    } buttons[] = {{IDC_CLEAR, 10}, {IDC_COPY, 88}, {IDC_CLOSE, W - 80}};
    for (const auto& b : buttons)
        if (wxWindow* button = GetDlgItem(m_Wnd, b.Id))
        {
            MoveWindow(button, b.X, H - 32, 70, 22);
            button->Show();
        }
    m_Wnd->Refresh();
    m_Wnd->Update();
}

void CLogView::OnCopyText()
{
    const std::string text = GetErrorText();
    if (text.empty())
    {
        ShowNotification("Nothing to copy", platform::MB_ICONINFORMATION);
        return;
    }
    wxClipboard* clipboard = wxTheClipboard;
    if (!clipboard || !clipboard->Open())
    {
        ShowNotification("Error: cannot open clipboard", platform::MB_ICONERROR);
        return;
    }
    clipboard->Clear();
    // The clipboard takes ownership of the data object. Close follows even when this fails, as the
    // clipboard was opened above.
    if (!clipboard->SetData(new wxTextDataObject(WxTextFromUtf8(text))))
        ShowNotification("Error: cannot set clipboard data", platform::MB_ICONERROR);
    clipboard->Close();
}

void CLogView::OnClearLog()
{
    bool shown = false;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Text = "Log cleared\r\n";
        shown = m_Shown;
    }
    // A hidden window needs no update, because ShowLog loads m_Text afresh.
    if (shown)
        LoadText("Log cleared\r\n");
}
