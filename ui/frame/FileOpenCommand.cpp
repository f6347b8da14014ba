/*
 * Opens a project in three steps: changes to the present one are dealt with, a modal wizard takes
 * the user's choice, and the script engine runs the resulting program. Failing or cancelling at
 * any step ends the opening with false.
 */
#include "ui/frame/FileOpenCommand.h"

#include <wx/menu.h>

#include "base/Log.h"
#include "base/ProgramState.h"
#include "platform/MessageBox.h"
#include "project/calllist/COrvelEngine.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/frame/ProjectCommands.h"
#include "ui/program/ProgramSeams.h"
#include "ui/wizard/CWizardDlg.h"

bool FileCmd_OpenEnabled()
{
    return ProgramState().InitComplete.load() && !ProgramProjectIsBusy();
}

bool FileCmd_Open(CMainFrame* pFrame)
{
    WriteLogStr("OnFileOpen (CMainFrame)");
    CMapGroup* pGroup = nullptr;
    if (!GetMapGroup(&pGroup) || !pGroup)
        return false;
    // The lambda is the save action: a project with a path is saved there, one without asks the
    // user where.
    if (!FileCmd_SaveChangesFirst(*pGroup, [pGroup] {
            return pGroup->HasProjectPath() ? pGroup->SaveAll(false) : pGroup->SaveGroupAsDialog();
        }))
        return false;
    CWizardDlg dlg(pFrame);
    dlg.ProgramName = "OpenProjectWizard";
    dlg.SetStartPane(VarID_WizardPane_Open);
    if (dlg.DoModal() != platform::IDOK)
        return false;
    // This must be the name given to the wizard above.
    return GetScriptEngine().ExecuteProgram("OpenProjectWizard", true);
}

void FileCmd_OnOpen(CMainFrame& frame)
{
    if (FileCmd_OpenEnabled())
        FileCmd_Open(&frame);
}

CmdUi UpdateFileOpen(const CFrameState& s)
{
    return Enabled(s.Ready && !s.Busy);
}
