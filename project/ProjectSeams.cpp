/*
 * Keeps one process-wide pointer each for the view, the progress window and the document, atomic
 * because the calculation thread may read them. Storing a new pointer does not delete the old one;
 * the installer keeps ownership.
 */
#include "project/ProjectSeams.h"

#include <atomic>

namespace
{
std::atomic<IProjectView*> g_View{nullptr};
std::atomic<ICalcProgressWindow*> g_ProgressWindow{nullptr};
std::atomic<IProjectDocument*> g_Document{nullptr};
} // namespace

void SetProjectView(IProjectView* view)
{
    g_View.store(view);
}

IProjectView* GetProjectView()
{
    return g_View.load();
}

void SetCalcProgressWindow(ICalcProgressWindow* window)
{
    g_ProgressWindow.store(window);
}

ICalcProgressWindow* GetCalcProgressWindow()
{
    return g_ProgressWindow.load();
}

void SetProjectDocument(IProjectDocument* document)
{
    g_Document.store(document);
}

IProjectDocument* GetProjectDocument()
{
    return g_Document.load();
}
