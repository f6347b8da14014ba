#pragma once
// The graph editor's document: the one graph that the host's registered
// calls load, reset, run and stop. The window that draws and edits it is not
// part of this build, so showing answers false with a report and the editor
// is never shown; everything else works on the graph alone.
#include <cstdint>
#include <string>

#include "graphlib/CqGraph.h"

class CQelGraphWnd
{
  public:
    CQelGraphWnd();
    ~CQelGraphWnd();
    CQelGraphWnd(const CQelGraphWnd&) = delete;
    CQelGraphWnd& operator=(const CQelGraphWnd&) = delete;

    bool ShowWnd();
    bool HideWnd();
    bool IsShown() const { return m_Shown; }

    bool NewGraph();
    bool LoadGraphFile(const char* path);
    bool RunGraph();
    bool StopGraph();
    int32_t GetRunState() const;

    CqGraph& Graph() { return m_Graph; }

  private:
    std::string ResolvePath(const std::string& path) const;

    CqGraph m_Graph;
    bool m_Shown = false;
};
