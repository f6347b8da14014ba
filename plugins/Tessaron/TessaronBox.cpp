/*
 * Shows a message box and opens links by way of the host program. A message is logged, offered to
 * the host's own box, and falls through to the platform box or a wxWidgets box only when the host
 * returns 0. The platform box serves when no wxWidgets application object exists. Whichever path
 * is taken, callers get platform::ID* answers.
 */
#include "TessaronBox.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "sdk/CqFunc.h"
#include "sdk/qelBinding.h"
#include "sdk/qelWrappers.h"
#include "sdk/qelServices.h"

int TessaronBox(const std::string& text, unsigned style)
{
    qelWriteToLog(text);
    // The program's own boxes first: they are logged and answered for in a
    // run without a person.
    if (const int answer = qapp_MessageBox(text.c_str(), style); answer != 0)
        return answer;
    if (!wxTheApp)
        return platform::MessageBox(text, style, "Tessaron");
    long wxStyle = wxOK;
    // The low four bits of style choose the buttons and the next four the icon. Any other button
    // set gets a single OK.
    if ((style & 0xF) == platform::MB_OKCANCEL)
        wxStyle = wxOK | wxCANCEL;
    else if ((style & 0xF) == platform::MB_YESNO)
        wxStyle = wxYES_NO;
    switch (style & 0xF0)
    {
    case platform::MB_ICONERROR: wxStyle |= wxICON_ERROR; break;
    case platform::MB_ICONWARNING: wxStyle |= wxICON_WARNING; break;
    case platform::MB_ICONQUESTION: wxStyle |= wxICON_QUESTION; break;
    case platform::MB_ICONINFORMATION: wxStyle |= wxICON_INFORMATION; break;
    default: break;
    }
    switch (wxMessageBox(wxString::FromUTF8(text), "Tessaron", wxStyle))
    {
    case wxCANCEL: return platform::IDCANCEL;
    case wxYES: return platform::IDYES;
    case wxNO: return platform::IDNO;
    default: return platform::IDOK;
    }
}

bool OpenLinkTarget(const std::string& target)
{
    CqFunc open;
    if (!open.GetFunc("application.OpenLink") || !open.SetArgText(0, target.c_str()))
        return false;
    // Running the call is not enough: the result must also read as a bool and be true.
    qelVar result = open.Execute();
    bool opened = false;
    return result && qvar_GetValueEx(result, qVarID_bool, &opened) && opened;
}

bool OpenHelpPage()
{
    return OpenLinkTarget("https://m4tr.example.org/docs/renderer/");
}

bool OpenControlsPage()
{
    return OpenLinkTarget("https://m4tr.example.org/docs/renderer/controls/");
}
