// The program's tool windows behind the view's seam.
#include "ui/resources/tools/MapToolWindows.h"

#include "project/model/CurrentProject.h"
#include "ui/frame/MainFrame.h"
#include "ui/program/ProgramObjects.h"
#include "ui/resources/tools/CFloodTools_dlg.h"
#include "ui/resources/tools/CPaintTools_DM_dlg.h"
#include "ui/resources/tools/CPaintTools_dlg.h"
#include "ui/view/M4TRView.h"

namespace
{
// The tool window; with make, made when it does not exist yet.
template <class T> T* Made(wxWeakRef<T>& window, bool make)
{
    // The weak reference turns null by itself when its window is destroyed, so a later call with
    // make creates a new window instead of using a dead one.
    if (!window && make)
        window = new T;
    return window.get();
}
} // namespace

CMapToolWindows& MapToolWindows()
{
    static CMapToolWindows windows;
    return windows;
}

// Every override calls this before it touches a window, so tools of an earlier view are never
// used. Brush() and the plain accessors do not, and return whatever was made last.
CM4TRView* CMapToolWindows::CurrentView()
{
    CMainFrame* frame = ProgramObjects().MainFrame;
    CM4TRView* view = frame ? frame->GetView() : nullptr;
    if (view != m_View)
    {
        // The windows belong to the old main window, which destroys them;
        // those it has not destroyed yet go now.
        for (wxWindow* w : std::initializer_list<wxWindow*>{m_DM.get(), m_Byte.get(), m_RGB.get(),
                                                            m_RGBA.get(), m_Flood.get()})
            if (w)
                w->Destroy();
        // Destroy() may delete a top-level window only later, when the event loop is idle, so the
        // references are cleared by hand; otherwise the old tools would still be found until then.
        m_DM = nullptr;
        m_Byte = nullptr;
        m_RGB = nullptr;
        m_RGBA = nullptr;
        m_Flood = nullptr;
        // The stored view serves only for comparing addresses and is never dereferenced, since it
        // may be gone by the next call.
        m_View = view;
    }
    return view;
}

// The flood tool is not a CPaintTools_dlg, so it ends in the default case with null and is handled
// separately by the callers.
CPaintTools_dlg* CMapToolWindows::Brush(ViewToolWindow w, bool make)
{
    switch (w)
    {
    case ViewToolWindow::DesignBrush:
        return Made(m_DM, make);
    case ViewToolWindow::ByteBrush:
        return Made(m_Byte, make);
    case ViewToolWindow::RGBBrush:
        return Made(m_RGB, make);
    case ViewToolWindow::RGBABrush:
        return Made(m_RGBA, make);
    default:
        return nullptr;
    }
}

bool CMapToolWindows::IsShown(ViewToolWindow w)
{
    CurrentView();
    if (w == ViewToolWindow::Flood)
        return m_Flood && m_Flood->IsActive();
    CPaintTools_dlg* brush = Brush(w);
    return brush && brush->IsToolShown();
}

void CMapToolWindows::Hide(ViewToolWindow w)
{
    CurrentView();
    if (w == ViewToolWindow::Flood)
    {
        if (m_Flood)
            m_Flood->CloseTool();
        return;
    }
    if (CPaintTools_dlg* brush = Brush(w))
        brush->HideTool();
}

// This is where missing tools are made; the other overrides treat a tool that was never shown as
// hidden. Without a view nothing is made and false is returned.
bool CMapToolWindows::Show(ViewToolWindow w)
{
    CM4TRView* view = CurrentView();
    if (!view)
        return false;
    if (w == ViewToolWindow::Flood)
        return Made(m_Flood, true)->ShowTool(view);
    CPaintTools_dlg* brush = Brush(w, true);
    return brush && brush->ShowTool(view, MapGroupOrNull()); // none for the plug-ins' brushes
}

void CMapToolWindows::ShowBrushSize(ViewToolWindow w, int radius)
{
    CurrentView();
    if (CPaintTools_dlg* brush = Brush(w))
        brush->ShowBrushSize(radius);
}

bool CMapToolWindows::PaintAtPixel(ViewToolWindow w, int x, int y)
{
    CurrentView();
    CPaintTools_dlg* brush = Brush(w);
    // A brush that exists but is hidden does not paint, and the call gives false.
    return brush && brush->IsToolShown() && brush->PaintAtPixel(x, y);
}

// Before the flood tool's first show this gives false and leaves values untouched.
bool CMapToolWindows::GetFloodValues(FloodToolValues& values)
{
    CurrentView();
    return m_Flood && m_Flood->ReadValues(values);
}

bool CMapToolWindows::DesignBrushIsSquare()
{
    CurrentView();
    return m_DM && m_DM->Shape() == CPaintTools_DM_dlg::SHAPE_SQUARE;
}
