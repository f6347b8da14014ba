#include "ui/frame/LogView.h"

#include <chrono>

CLogView::CLogView(wxWindow* parent) : m_Parent(parent)
{
}

void CLogView::AddErrorStr(const std::string& text)
{
    std::unique_lock<std::timed_mutex> lock(m_Lock, std::chrono::milliseconds(1000));
    if (!lock.owns_lock())
        return;
    m_ErrorText += text;
    m_Pending = true;
}

bool CLogView::TakePendingText(std::string& out)
{
    std::lock_guard<std::timed_mutex> lock(m_Lock);
    if (!m_Pending)
        return false;
    m_Pending = false;
    out = m_ErrorText;
    return true;
}

std::string CLogView::GetErrorText()
{
    std::lock_guard<std::timed_mutex> lock(m_Lock);
    return m_ErrorText;
}
