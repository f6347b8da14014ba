#pragma once
// Records every error the code under test reports: with the event log not
// open, ReportError shows a message box, which the recorder keeps.
#include <string>
#include <vector>

#include "support/LogEnv.h"

namespace m4tr::test
{
class ErrorRecorder
{
  public:
    ErrorRecorder() : m_Env(false) {}

    std::vector<std::string> Texts() const { return m_Env.Boxes.Texts(); }
    std::size_t Count() const { return m_Env.Boxes.Count(); }
    bool Saw(const std::string& text) const
    {
        for (const auto& t : Texts())
            if (t == text)
                return true;
        return false;
    }
    void Clear() { m_Env.Boxes.Clear(); }
    // The temporary user folder of the test.
    const std::filesystem::path& Root() const { return m_Env.Env.Root(); }

  private:
    LogEnv m_Env;
};
} // namespace m4tr::test
