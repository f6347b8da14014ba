#pragma once
// A recording event log window that holds reports back as the program's
// window does, counting how often it is asked to pop up. It takes the place
// of the installed window while it lives and puts that one back afterwards.
// Header-only, because only tests that link the base library use it.
#include <mutex>
#include <string>
#include <vector>

#include "base/ILogViewSink.h"
#include "base/Log.h"
#include "base/OperationBox.h"

namespace m4tr::test
{
class HoldingLogView final : public ILogViewSink, public ILogViewHold
{
  public:
    HoldingLogView() : m_Before(EventLog().LogView.load()) { EventLog().LogView = this; }
    ~HoldingLogView() override { EventLog().LogView = m_Before; }
    HoldingLogView(const HoldingLogView&) = delete;
    HoldingLogView& operator=(const HoldingLogView&) = delete;

    void AddErrorStr(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Texts.push_back(text);
        ++m_PopUps;
    }
    void AddHeldErrorStr(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Texts.push_back(text);
    }
    void PopUp() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_PopUps;
    }
    // Every report the window received, held back or not.
    std::vector<std::string> Texts() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Texts;
    }
    // How often the window was asked to pop up.
    int PopUps() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_PopUps;
    }

  private:
    ILogViewSink* m_Before;
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Texts;
    int m_PopUps = 0;
};
} // namespace m4tr::test
