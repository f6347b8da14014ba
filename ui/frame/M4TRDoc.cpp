#include "ui/frame/M4TRDoc.h"

#include "project/CmdLineFiles.h"
#include "base/Log.h"
#include "base/OperationBox.h"
#include "base/PathUtils.h"
#include "base/ProgramState.h"
#include "base/TextUtils.h"
#include "project/CMapGroup.h"
#include "project/ProjectFileUtil.h"
#include "ui/frame/MainFrame.h"
#include "ui/program/ProgramObjects.h"

CM4TRDoc::CM4TRDoc(CMainFrame* frame) : m_Frame(frame)
{
    ProgramObjects().Document = this;
}

CM4TRDoc::~CM4TRDoc()
{
    if (ProgramObjects().Document == this)
        ProgramObjects().Document = nullptr;
}

bool CM4TRDoc::NewDocument()
{
    SetTitle("Untitled");
    m_PathName.clear();
    m_Modified = false;
    return true;
}

bool CM4TRDoc::OnOpenDocument(const std::string& path)
{
    // A dropped or named file that is no project file leaves the open
    // project as it is (the open would free it first), and says why. During
    // start-up the file is only recorded; the deferred command line opens it
    // and reports its own failure once the main window is up.
    if (ProgramState().InitComplete && EqualNoCase(prjfile::LastDotExt(path), "proj") && myPathFileExists(path))
    {
        COperationReport report;
        if (!CMapGroup::PeekPROJ(path.c_str()))
        {
            if (!OperationFailureTold(report))
                ShowNotification("M4TR cannot open the file '" + path + "'.\r\n\r\n" + OperationBoxText(report),
                                 platform::MB_ICONERROR);
            return true;
        }
    }
    return OpenDocumentFile(path);
}

void CM4TRDoc::SetTitle(const std::string& title)
{
    m_Title = title;
    if (m_Frame)
        m_Frame->UpdateTitle(title);
}

void CM4TRDoc::SetPathName(const std::string& path)
{
    m_PathName = path;
}
