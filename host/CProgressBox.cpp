/*
 * Keeps the state of a progress box and mirrors it to a window that may be absent. ShowWnd obtains
 * the window and pushes the stored title and position into it, so values set beforehand appear;
 * SetProgress then limits the redraws and tells the working loop whether to go on.
 */
#include "host/CProgressBox.h"

#include "base/ProgramState.h"
#include "host/HostShell.h"
#include "platform/Time.h"
#include "host/HostVarTypes.h"
#include "vars/VarFactory.h"

namespace
{
void* CreateBox()
{
    return new (std::nothrow) CProgressBox();
}
void FreeBox(void* p)
{
    delete static_cast<CProgressBox*>(p);
}
} // namespace

CProgressBox::~CProgressBox()
{
    if (m_pWindow && m_Shown)
        m_pWindow->Hide();
}

bool CProgressBox::ShowWnd(unsigned flags)
{
    if (ProgramState().ShuttingDown.load())
        return false;
    if (!m_pWindow)
        m_pWindow = HostShell().CreateProgressBoxWindow(*this);
    m_Flags = flags;
    m_Cancelled.store(false);
    m_Shown = true;
    if (m_pWindow)
    {
        m_pWindow->SetText(m_Title);
        m_pWindow->SetProgress(m_Pos, m_Max);
        m_pWindow->Show(flags);
    }
    return true;
}

bool CProgressBox::HideWnd()
{
    if (m_Shown && m_pWindow)
        m_pWindow->Hide();
    m_Shown = false;
    return true;
}

bool CProgressBox::SetTitle(const std::string& text)
{
    m_Title = text;
    if (m_pWindow)
        m_pWindow->SetText(m_Title);
    return true;
}

bool CProgressBox::SetProgress(int64_t pos, int64_t max)
{
    m_Max = max;
    m_Pos = pos;
    if (m_pWindow && m_Shown)
    {
        const uint32_t now = platform::GetTickCount();
        // Unsigned subtraction stays right when the tick counter wraps: from 4294967200 to 104
        // gives 200, so the window is refreshed. m_Refreshed lets the first call through whatever
        // the counter says.
        if (!m_Refreshed || now - m_LastRefresh >= 200)
        {
            m_pWindow->SetProgress(m_Pos, m_Max);
            m_LastRefresh = now;
            m_Refreshed = true;
        }
    }
    return !m_Cancelled.load();
}

bool HOST_RegisterProgressBoxType()
{
    return m4tr::host::RegisterCreateFreeType(VarID_progbox, &CreateBox, &FreeBox);
}
