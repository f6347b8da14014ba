#pragma once
// A calculation progress window whose user confirms Cancel, as from the
// window, at a moment the test picks: as soon as it opens, or when its title
// first begins with a given text (a pass of the calculation starting).
#include <atomic>
#include <string>
#include <utility>

#include "project/model/CMapGroup.h"
#include "project/model/ProjectShell.h"

namespace m4tr::test
{
class AbortingProgressWindow final : public ICalcProgressWindow
{
  public:
    // Without a title the window cancels when it opens.
    explicit AbortingProgressWindow(CMapGroup& group, std::string title = {})
        : m_Group(group), m_Title(std::move(title))
    {
    }
    void ShowDlg() override
    {
        if (m_Title.empty())
            Cancel();
    }
    void ResetProgress() override {}
    void SetTitle(const std::string& title) override
    {
        if (!m_Title.empty() && title.rfind(m_Title, 0) == 0)
            Cancel();
    }
    void SetShowFlags(bool, bool) override {}
    void SetGridPalette(int) override {}
    void SetDisplayMode(int) override {}
    void SetWanted(bool) override {}
    bool IsShown() override { return true; }
    void RequestClose() override {}
    // Whether the user cancelled.
    std::atomic<bool> Cancelled{false};

  private:
    void Cancel()
    {
        if (!Cancelled.exchange(true))
            m_Group.Calc().Abort();
    }
    CMapGroup& m_Group;
    std::string m_Title;
};
} // namespace m4tr::test
