/*
 * Handles sizing and closing for resizable dialogs: layouts start with StartLayout, and Finish
 * stores the outer size before it ends the modal run.
 */
#include "vars/dialogs/SizedDialog.h"

#include <wx/wx.h>

void CSizedDialog::BindSizing()
{
    Bind(wxEVT_BUTTON, &CSizedDialog::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &CSizedDialog::OnClose, this);
    Bind(wxEVT_SIZE, &CSizedDialog::OnSize, this);
}

void CSizedDialog::StartLayout()
{
    m_LaidOut = true;
    LayoutControls();
}

void CSizedDialog::Finish(int result)
{
    Width = GetSize().x;
    Height = GetSize().y;
    SizeRemembered();
    EndModal(result);
}

void CSizedDialog::OnCancel(wxCommandEvent&)
{
    Finish(wxID_CANCEL);
}

void CSizedDialog::OnClose(wxCloseEvent&)
{
    Finish(wxID_CANCEL);
}

void CSizedDialog::OnSize(wxSizeEvent& event)
{
    // Skipped so that the default size handling still runs.
    event.Skip();
    if (m_LaidOut)
        LayoutControls();
}
