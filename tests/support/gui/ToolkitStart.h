#pragma once
// Brings the window toolkit up for a test program. Under a loaded test
// display the first connection can be refused for a moment (the server's
// queue of new clients is full); the toolkit cannot be started twice in one
// process, so the test program then starts itself again, a few times at
// most, after a short pause.
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace m4tr::test
{
// wxApp instance, wxEntryStart with the program's name; true when the
// toolkit runs. When it cannot start at all the test program ends with a
// failure (a window test that cannot run must not count as skipped).
bool StartToolkitForTests(const char* programName);

// The toolkit brought up once for a whole test program and shut down at its
// end; then, if given, what the program's windows need registered.
class ToolkitTestEnvironment : public ::testing::Environment
{
  public:
    ToolkitTestEnvironment(std::string programName, bool imageHandlers,
                           std::function<void()> afterStart = {});
    void SetUp() override;
    void TearDown() override;

  private:
    std::string m_Name;
    bool m_ImageHandlers;
    std::function<void()> m_AfterStart;
    bool m_Started = false;
};
} // namespace m4tr::test
