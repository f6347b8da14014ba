#pragma once
// The slot of one layer's shell: what the layer needs of the layers above
// it. The program installs its shell at start-up and removes it at shutdown;
// until then, and after, the layer's defaults answer.
#include <atomic>

template <typename Shell, typename Defaults>
class CShellSlot
{
public:
    // Null restores the defaults.
    void Install(Shell* shell) { m_Shell.store(shell); }
    Shell& Get()
    {
        Shell* shell = m_Shell.load();
        return shell ? *shell : m_Defaults;
    }
    bool IsInstalled() const { return m_Shell.load() != nullptr; }

private:
    std::atomic<Shell*> m_Shell{nullptr};
    Defaults m_Defaults;
};
