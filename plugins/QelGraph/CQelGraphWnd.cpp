#include "CQelGraphWnd.h"

#include "sdk/qelSDK.h"

CQelGraphWnd::CQelGraphWnd()
{
    if (!m_Graph.Create())
        qelReportError("CQelGraphWnd error:\r\n - cannot create graph");
}

CQelGraphWnd::~CQelGraphWnd() = default;

bool CQelGraphWnd::ShowWnd()
{
    qelReportError("CQelGraphWnd::ShowWnd error:\r\n - the graph editor is not available");
    return false;
}

bool CQelGraphWnd::HideWnd()
{
    // Never shown, so there is nothing to hide.
    m_Shown = false;
    return false;
}

int32_t CQelGraphWnd::GetRunState() const
{
    return m_Graph.IsAttached() ? m_Graph.GetRunState() : 0;
}

bool CQelGraphWnd::NewGraph()
{
    if (GetRunState() == QG_RUNSTATE_RUNNING)
    {
        qelReportError("CQelGraphWnd::NewGraph error:\r\n - Graph is running!");
        return false;
    }
    qelWriteToLog("CQelGraphWnd::NewGraph");
    return m_Graph.Reset();
}

std::string CQelGraphWnd::ResolvePath(const std::string& path) const
{
    if (qfile_IsAbsolutePath(path.c_str()) || qfile_FileExists(path.c_str()))
        return path;
    CqStr resources;
    if (!qapp_GetPath("M4TR.Resources", resources) || !resources.GetText())
        return path;
    const std::string inGraphs = std::string(resources.GetText()) + "/graphs/" + path;
    return qfile_FileExists(inGraphs.c_str()) ? inGraphs : path;
}

bool CQelGraphWnd::LoadGraphFile(const char* path)
{
    if (GetRunState() == QG_RUNSTATE_RUNNING)
    {
        qelReportError("CQelGraphWnd::LoadGraphFile error:\r\n - Graph is running!");
        return false;
    }
    const std::string given = path ? path : "";
    qelWriteToLog("CQelGraphWnd::LoadGraphFile - loading '" + given + "'");
    (void)m_Graph.Reset();
    const std::string file = ResolvePath(given);
    CqStr ext;
    if (!qfile_GetExt(file.c_str(), ext.GetHandle()))
        (void)ext.SetText("");
    if (ext.CompareNoCase("qgraph") == 0)
    {
        if (!m_Graph.Load(file.c_str()))
            return false;
    }
    else if (ext.CompareNoCase("qmacro") == 0)
    {
        CqList macro;
        if (!qXML_Load(file.c_str(), macro.GetHandle()))
            return false;
        const qelVar hInner = macro.GetItemI(0);
        const qelVar hData = qvar_IsType(hInner, qVarID_varlist) ? qlist_GetItemA(hInner, "Graph") : nullptr;
        if (!m_Graph.Deserialise(hData))
            return false;
    }
    else
    {
        (void)qapp_MessageBox("Unsupported file type.", 0x10 /* MB_ICONERROR */);
        return false;
    }
    qelWriteToLog("CQelGraphWnd::LoadGraphFile - nearly done");
    qelWriteToLog("CQelGraphWnd::LoadGraphFile - done!");
    return true;
}

bool CQelGraphWnd::RunGraph()
{
    qelWriteToLog("CQelGraphWnd::RunGraph");
    return m_Graph.Run();
}

bool CQelGraphWnd::StopGraph()
{
    qelWriteToLog("CQelGraphWnd::StopGraph");
    return m_Graph.Abort();
}
