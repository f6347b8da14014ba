#include "ui/view/M4TRView.h"

#include <exception>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "app/CM4TRApp.h"
#include "app/ProjectAccess.h"
#include "base/ProgramState.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "ui/frame/MainFrame.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

CM4TRView::CM4TRView(CMainFrame* frame)
    : wxWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE), m_Frame(frame),
      m_Timer(this, 0)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    theApp().View = this;
    Bind(wxEVT_TIMER, &CM4TRView::OnTimer, this);
    Bind(wxEVT_PAINT, &CM4TRView::OnPaint, this);
    m_Timer.Start(50);
}

CM4TRView::~CM4TRView()
{
    m_Timer.Stop();
    if (theApp().View == this)
        theApp().View = nullptr;
    if (theApp().ChildWnd)
        theApp().ChildWnd = nullptr;
}

void CM4TRView::LoadSettingsFromApp()
{
    try
    {
        CVar* pVar = nullptr;
        if (!SettingsTree().GetItemA("Local.UI.View", &pVar) || !pVar || !pVar->GetList())
            return;
        const CVarList& list = *pVar->GetList();
        const struct
        {
            const char* Name;
            bool* Flag;
        } flags[] = {{"Flags.ShowMapTitle", &ShowMapTitle},
                     {"Flags.ShowScalebar", &ShowScalebar},
                     {"Flags.ShowMosaicTiles", &ShowMosaicTiles},
                     {"Flags.DM.ShowPixelEdges", &ShowPixelEdges}};
        for (const auto& f : flags)
        {
            bool value = false;
            if (list.GetItemTypeA(f.Name) == VarID_bool && list.GetItemValueA(f.Name, VarID_bool, &value))
                *f.Flag = value;
        }
    }
    catch (const std::exception&)
    {
        platform::MessageBox("CM4TRView::LoadSettingsFromApp exception", platform::MB_ICONERROR);
        throw;
    }
}

bool CM4TRView::ShowMap(const std::string& mapName, bool, int)
{
    CMapWrap* pMap = nullptr;
    if (!GetMap(mapName.c_str(), &pMap))
        return false;
    m_MapName = mapName;
    Refresh(false);
    return true;
}

bool CM4TRView::SetChildWnd(void* window, int)
{
    theApp().ChildWnd = window;
    return true;
}

void CM4TRView::OnTimer(wxTimerEvent&)
{
    if (ProgramState().ShuttingDown.load())
        return;
    if (m_Frame)
        m_Frame->ApplyPendingTitle();
}

void CM4TRView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE)));
    dc.Clear();
    if (ShowMapTitle && !m_MapName.empty())
        dc.DrawText(wxString::FromUTF8(m_MapName), 8, 8);
}

void View_LoadSettingsFromApp()
{
    CM4TRView* view = nullptr;
    if (GetView(&view) && view)
        view->LoadSettingsFromApp();
}
