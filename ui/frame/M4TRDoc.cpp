#include "ui/frame/M4TRDoc.h"

#include "project/CmdLineFiles.h"
#include "base/Log.h"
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
    // A dropped or named project that cannot be opened leaves the open
    // project as it is (the open would offer to save it and free it first);
    // the check names the file in its box. During start-up the file is only
    // recorded; the deferred command line opens it and reports its own
    // failure once the main window is up.
    if (ProgramState().InitComplete && EqualNoCase(prjfile::LastDotExt(path), "proj") && myPathFileExists(path) &&
        !CMapGroup::PeekPROJ(path.c_str()))
        return true;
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
