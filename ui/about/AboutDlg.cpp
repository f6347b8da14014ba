/*
 * Builds the about box from a control table, fills its two read-only text boxes and places a link
 * to the licence file in the window. The constructor does this once the controls exist, so DoModal
 * only has to run the finished dialog. The text passes through two string members: OnInitDialog
 * sets them, and DoDataExchange copies them into the controls or reads them back.
 */
#include "ui/about/AboutDlg.h"

#include <wx/textctrl.h>

#include "app/CM4TRApp.h"
#include "base/ProgramState.h"
#include "base/Version.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/widgets/ShellLinkCtrl.h"

namespace
{
using namespace platform::gui;

const DlgControl kControls[] = {
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 156, 166, 50, 14},
    {CAboutDlg::IDC_APP_TEXT, DlgCtl::Edit, nullptr, 12, 20, 184, 56, DS_MULTILINE | DS_READONLY},
    {IDC_STATIC, DlgCtl::GroupBox, "Application info", 7, 7, 199, 75},
    {CAboutDlg::IDC_LICENSE_TEXT, DlgCtl::Edit, nullptr, 12, 98, 185, 56, DS_MULTILINE | DS_READONLY},
    {IDC_STATIC, DlgCtl::GroupBox, "License info", 7, 85, 199, 75},
};
const DlgTemplate kTemplate{"About M4TR", 213, 187, DF_NONE, kControls, std::size(kControls)};

const char* const kProgramName = "M4TR terrain generator and editor";
const char* const kLicenseLine =
    "This copy of M4TR is licensed to you under the terms of the M4TR end-user licence agreement.";

// Edit controls show plain line feeds.
wxString ToControlText(const std::string& text)
{
    // Only a carriage return directly before a line feed is dropped: "a\r\nb" becomes "a\nb",
    // while a lone carriage return stays.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return wxString::FromUTF8(out);
}
} // namespace

std::string FormatAboutAppText(const std::string& versionText, const std::string& buildDate)
{
    std::string text = kProgramName;
    text.append("\r\n\r\nVersion: ").append(versionText).append(" \r\nBuild date: ").append(buildDate);
    return text;
}

CAboutDlg::CAboutDlg(wxWindow* parent)
{
    // OnInitDialog looks its controls up by id, so it runs only after the template has been built;
    // otherwise Link stays null and the texts empty.
    if (BuildDialog(this, parent, kTemplate))
        OnInitDialog();
}

CAboutDlg::~CAboutDlg() = default; // the link is a child window of the dialog

bool CAboutDlg::OnInitDialog()
{
    AppText = FormatAboutAppText(GetVersionStr(), ProgramState().BuildDate);
    LicenseText = kLicenseLine;
    DoDataExchange(true);
    Link = new CShellLinkCtrl;
    if (Link->Create(this, "View license text", ProgramState().ExeDir + "/M4TR_EULA.rtf"))
    {
        Link->Show();
        Link->PlaceInDialog(7, 6, CShellLinkCtrl::PLACE_FROM_BOTTOM);
    }
    return true;
}

void CAboutDlg::DoDataExchange(bool toDialog)
{
    // Pairing each id with its member lets both directions share one loop. A control that is not
    // found is skipped and its member keeps its value.
    for (auto [id, text] : {std::pair<int, std::string*>{IDC_APP_TEXT, &AppText}, {IDC_LICENSE_TEXT, &LicenseText}})
    {
        auto* edit = GetDlgItemAs<wxTextCtrl>(this, id);
        if (!edit)
            continue;
        if (toDialog)
            edit->SetValue(ToControlText(*text));
        else
            *text = edit->GetValue().utf8_string();
    }
}

int CAboutDlg::DoModal()
{
    return RunModal(*this);
}
