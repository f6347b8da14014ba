// The command with its dialog.
#include "COpenSimDlg.h"
#include "OpenSimExport.h"
#include "platform/MessageBox.h"

// Seeds the dialog from the choice and copies all three values back only on OK. The file name is
// not passed in, so the dialog starts without one.
bool RunOpenSimDialog(opensim::Choice& choice, void*)
{
    COpenSimDlg dlg;
    dlg.m_SeaLevel = choice.SeaLevel;
    dlg.m_InvertY = choice.InvertY;
    if (dlg.DoModal() != platform::IDOK)
        return false;
    choice.SeaLevel = dlg.m_SeaLevel;
    choice.InvertY = dlg.m_InvertY;
    choice.FileName = dlg.m_FileName;
    return true;
}
