#include "CQelGraphApp.h"

#include <chrono>
#include <string>
#include <thread>

#include "sdk/qelSDK.h"
#ifdef QELGRAPH_WITH_WINDOW
#include "QelGraphFrame.h"
#endif

namespace
{
// How long shutdown waits for a running graph to finish its sweep.
constexpr auto kStopWait = std::chrono::seconds(30);
constexpr auto kStopPoll = std::chrono::milliseconds(10);
} // namespace

CQelGraphApp& theGraphApp()
{
    static CQelGraphApp app;
    return app;
}

CQelGraphApp::~CQelGraphApp()
{
    // The list belongs to the host by now; only the registry's hold goes.
    m_Factory.Detach();
}

bool CQelGraphApp::Initialise()
{
    if (m_pWnd)
        return false;
    m_pWnd = std::make_unique<CQelGraphWnd>();
#ifdef QELGRAPH_WITH_WINDOW
    m_pWnd->SetViewFactory(&QgCreateEditorView);
#endif
    m_hClassList = qvar_CreateShared(qVarID_varlist, QelGraph::kClassFactoryName);
    if (!m_hClassList)
        return qelReportFailure("CQelGraphApp::Initialise", "cannot create class factory list");
    if (!m_Factory.GetHandle() && !QelGraph::GetClassFactoryVar(m_Factory))
        return qelReportFailure("CQelGraphApp::Initialise", "cannot initialise class factory");
    CqStr resources;
    if (!qapp_GetPath("M4TR.Resources", resources) || !resources.GetText())
        return qelReportFailure("CQelGraphApp::Initialise", "cannot get resources directory");
    const std::string filters = std::string(resources.GetText()) + "/Filters";
    CqList found;
    if (qfile_FindFile(filters.c_str(), "*.qfilter", 0, found.GetHandle()))
    {
        for (int i = 0; i < found.nItems(); ++i)
        {
            const char* path = qstr_GetText(found.GetItemI(i));
            if (path)
                m_Factory.RegisterFilterScript(path); // a bad script is reported and skipped
        }
    }
    return true;
}

bool CQelGraphApp::Shutdown()
{
    qelWriteToLog("QelGraph::Shutdown");
    if (m_pWnd)
    {
        // A graph still running on the calculation thread renders from this
        // graph: ask it to stop and wait until its sweep is over.
        bool idle = m_pWnd->GetRunState() == QG_RUNSTATE_STOPPED;
        if (!idle)
        {
            qelWriteToLog("QelGraph::Shutdown - stopping graph");
            m_pWnd->StopGraph();
            const auto until = std::chrono::steady_clock::now() + kStopWait;
            while (!(idle = m_pWnd->GetRunState() == QG_RUNSTATE_STOPPED) &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(kStopPoll);
        }
        if (idle)
        {
            qelWriteToLog("QelGraph::Shutdown - deleting graph");
            m_pWnd->Graph().Delete();
            qelWriteToLog("QelGraph::Shutdown - deleting window");
            m_pWnd.reset();
        }
        else
        {
            // Deleting now would pull the graph from under the running
            // thread; leaving it is the lesser harm.
            qelReportError("QelGraph::Shutdown warning:\r\n - graph is still running; it is left in place");
            m_pWnd.release();
        }
    }
    qelWriteToLog("QelGraph::Shutdown - releasing class factory");
    m_Factory.Detach();
    qelWriteToLog("QelGraph::Shutdown - deleting class list");
    if (m_hClassList && qvar_Delete(&m_hClassList))
        m_hClassList = nullptr;
    qelWriteToLog("QelGraph::Shutdown - done!");
    return true;
}
