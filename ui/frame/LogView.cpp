#include "ui/frame/LogView.h"

#include <chrono>

CLogView::CLogView(wxWindow* parent) : m_Parent(parent)
{
}

CLogView::Hold::Hold(CLogView& view, bool bounded) : m_View(view)
{
    std::unique_lock<std::mutex> gate(view.m_Gate);
    const auto free = [&view] { return !view.m_Held; };
    if (bounded)
    {
        if (!view.m_Freed.wait_for(gate, std::chrono::seconds(1), free))
            return;
    }
    else
        view.m_Freed.wait(gate, free);
    view.m_Held = true;
    m_Owns = true;
}

CLogView::Hold::~Hold()
{
    if (!m_Owns)
        return;
    {
        std::lock_guard<std::mutex> gate(m_View.m_Gate);
        m_View.m_Held = false;
    }
    m_View.m_Freed.notify_one();
}

void CLogView::AddErrorStr(const std::string& text)
{
    const Hold hold(*this, true);
    if (!hold.Owns())
        return;
    m_ErrorText += text;
    m_Pending = true;
}

bool CLogView::TakePendingText(std::string& out)
{
    const Hold hold(*this, false);
    if (!m_Pending)
        return false;
    out = m_ErrorText;
    m_Pending = false;
    return true;
}

std::string CLogView::GetErrorText()
{
    const Hold hold(*this, false);
    return m_ErrorText;
}
