#include "platform/gui/WxMessageBox.h"

#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/wx.h>

#include <cstdio>
#include <functional>

#include "platform/gui/MessageBoxIcon.h"
#include "platform/gui/WxText.h"

namespace platform::gui
{
namespace
{
constexpr unsigned kButtonMask = 0x0F;
constexpr unsigned kIconMask = 0xF0;

// How one Windows button set is shown: the toolkit buttons, replacement
// labels, and the Windows answer for each toolkit answer. Closing the box
// counts as the toolkit's cancel answer; sets without a cancel button map it
// to the answer Windows gives when such a box is dismissed.
struct ButtonSet
{
    long flags;
    MessageBoxLabels labels;
    int onOk, onYes, onNo, onCancel;
};

const ButtonSet& ButtonSetFor(unsigned style)
{
    static const ButtonSet kOk{wxOK, {nullptr, nullptr, nullptr}, IDOK, IDOK, IDOK, IDOK};
    static const ButtonSet kOkCancel{wxOK | wxCANCEL, {nullptr, nullptr, nullptr}, IDOK, IDOK, IDCANCEL,
                                     IDCANCEL};
    // Three custom buttons: closing the box aborts, as the cancel button does.
    static const ButtonSet kAbortRetryIgnore{
        wxYES_NO | wxCANCEL, {"&Retry", "&Ignore", "&Abort"}, IDRETRY, IDRETRY, IDIGNORE, IDABORT};
    static const ButtonSet kYesNoCancel{
        wxYES_NO | wxCANCEL, {nullptr, nullptr, nullptr}, IDYES, IDYES, IDNO, IDCANCEL};
    static const ButtonSet kYesNo{wxYES_NO, {nullptr, nullptr, nullptr}, IDYES, IDYES, IDNO, IDNO};
    static const ButtonSet kRetryCancel{
        wxOK | wxCANCEL, {"&Retry", nullptr, nullptr}, IDRETRY, IDRETRY, IDCANCEL, IDCANCEL};

    switch (style & kButtonMask)
    {
    case MB_OKCANCEL:
        return kOkCancel;
    case MB_ABORTRETRYIGNORE:
        return kAbortRetryIgnore;
    case MB_YESNOCANCEL:
        return kYesNoCancel;
    case MB_YESNO:
        return kYesNo;
    case MB_RETRYCANCEL:
        return kRetryCancel;
    default:
        return kOk;
    }
}

// The text is written with Windows line ends; the toolkit wants plain LF.
wxString ToDisplayText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return WxTextFromUtf8(out);
}

int ShowOnGuiThread(const std::string& text, const std::string& caption, unsigned style)
{
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxMessageDialog dlg(parent, ToDisplayText(text), WxTextFromUtf8(caption),
                        MessageBoxFlagsForStyle(style));
    const MessageBoxLabels labels = MessageBoxLabelsForStyle(style);
    auto label = [](const char* custom, int stockId)
    {
        return custom ? wxMessageDialog::ButtonLabel(wxString::FromUTF8(custom))
                      : wxMessageDialog::ButtonLabel(stockId);
    };
    if (ButtonSetFor(style).flags & wxYES_NO)
    {
        if (labels.yesOrOk || labels.no || labels.cancel)
            dlg.SetYesNoCancelLabels(label(labels.yesOrOk, wxID_YES), label(labels.no, wxID_NO),
                                     label(labels.cancel, wxID_CANCEL));
    }
    else if (labels.yesOrOk)
    {
        dlg.SetOKCancelLabels(label(labels.yesOrOk, wxID_OK), label(labels.cancel, wxID_CANCEL));
    }
    return MessageBoxAnswerFor(style, ShowWithStatusIcon(dlg, style));
}
} // namespace

long MessageBoxFlagsForStyle(unsigned style)
{
    long icon = wxICON_NONE;
    switch (style & kIconMask)
    {
    case MB_ICONERROR:
        icon = wxICON_ERROR;
        break;
    case MB_ICONQUESTION:
        icon = wxICON_QUESTION;
        break;
    case MB_ICONWARNING:
        icon = wxICON_WARNING;
        break;
    case MB_ICONINFORMATION:
        icon = wxICON_INFORMATION;
        break;
    default:
        break;
    }
    return ButtonSetFor(style).flags | icon | wxCENTRE;
}

int MessageBoxAnswerFor(unsigned style, int wxAnswer)
{
    const ButtonSet& set = ButtonSetFor(style);
    switch (wxAnswer)
    {
    case wxID_OK:
        return set.onOk;
    case wxID_YES:
        return set.onYes;
    case wxID_NO:
        return set.onNo;
    default:
        return set.onCancel;
    }
}

MessageBoxLabels MessageBoxLabelsForStyle(unsigned style)
{
    return ButtonSetFor(style).labels;
}

int ShowModalOnUiThread(std::function<int()> show, unsigned style)
{
    if (!wxTheApp || !wxTheApp->IsMainLoopRunning())
        return DismissedAnswerOf(style);
    // The user-interface thread may be joining this very thread: the handoff
    // then gives up on the window rather than wait for ever.
    return HandBoxToUiThread(
        [](std::function<void()> call)
        {
            if (!wxTheApp)
                return false;
            wxTheApp->CallAfter(std::move(call));
            return true;
        },
        std::move(show), style);
}

int CWxMessageBoxSink::Show(const std::string& text, const std::string& caption, unsigned style)
{
    if (wxIsMainThread())
        return ShowOnGuiThread(text, caption, style);

    // Windows belong to the user-interface thread: hand the box over and wait.
    // Without a running window loop nobody would show it, so say it on stderr
    // and answer as if the box had been dismissed.
    if (!wxTheApp || !wxTheApp->IsMainLoopRunning())
    {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return MessageBoxAnswerFor(style, wxID_CANCEL);
    }
    return ShowModalOnUiThread([text, caption, style] { return ShowOnGuiThread(text, caption, style); }, style);
}
} // namespace platform::gui
