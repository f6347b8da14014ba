#pragma once
// The graph plug-in's application object: the filter class registry bound to
// the shared class list "QelGraph.ClassFactory", which this plug-in creates
// and every filter plug-in fills, and the editor's graph document.
#include <memory>

#include "CQelGraphWnd.h"
#include "graphlib/CqFilterFactory.h"

class CQelGraphApp
{
  public:
    CQelGraphApp() = default;
    ~CQelGraphApp();
    CQelGraphApp(const CQelGraphApp&) = delete;
    CQelGraphApp& operator=(const CQelGraphApp&) = delete;

    // Creates the editor, the shared class list and the script classes of
    // the resources' Filters folder; refused when already done.
    bool Initialise();
    // Takes everything down in order; a running graph is asked to stop and
    // waited for first, since its filters render from the editor's graph.
    bool Shutdown();

    CQelGraphWnd* Wnd() const { return m_pWnd.get(); }
    CqFilterFactory& Factory() { return m_Factory; }

  private:
    CqFilterFactory m_Factory;
    qelVar m_hClassList = nullptr;
    std::unique_ptr<CQelGraphWnd> m_pWnd;
};

CQelGraphApp& theGraphApp();
