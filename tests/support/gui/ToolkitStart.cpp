/*
 * Starts wxWidgets for a gtest program and, when that fails, replaces the process with a fresh run
 * of the same binary and arguments. The environment object starts the toolkit in SetUp, then loads
 * the image handlers and runs the caller's hook, which can therefore rely on a running toolkit.
 * The attempt count travels in an environment variable, since nothing in memory survives the exec.
 * StartToolkitForTests returns only on success; otherwise the process restarts or exits with
 * status 1.
 */
#include "support/gui/ToolkitStart.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include "platform/gui/WindowDecorations.h"
#include "support/TestDisplay.h"
#include "support/gui/ToolkitFaults.h"

namespace m4tr::test
{
namespace
{
constexpr const char* kAttemptVar = "M4TR_TEST_TOOLKIT_ATTEMPT";
constexpr int kAttempts = 5;

// The command line this process was started with.
std::vector<std::string> OwnArguments()
{
    // Each entry ends in a NUL, so "a\0\0b\0" gives "a", "" and "b": empty arguments are kept and
    // the final NUL adds none.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string::size_type pos = 0;
    while (pos < all.size())
    {
        const auto end = all.find('\0', pos);
        args.push_back(all.substr(pos, end - pos));
        pos = end == std::string::npos ? all.size() : end + 1;
    }
    return args;
}

} // namespace

bool StartToolkitForTests(const char* programName)
{
    UseDisplayOfTestSlot(); // before the toolkit opens the display
    CatchToolkitFaults();
    wxApp::SetInstance(new wxApp());
    // Static, like argv, so that the pointers handed to the toolkit stay valid after this function
    // returns.
    static std::wstring name;
    name = wxString::FromUTF8(programName).ToStdWstring();
    int argc = 1;
    static wxChar* argv[2] = {nullptr, nullptr};
    argv[0] = name.data();
    if (wxEntryStart(argc, argv))
    {
        // As the program does at its start: the windows a test shows first
        // then open as they do in the program, after its main window.
        platform::gui::LearnWindowDecorations();
        return true;
    }

    const char* seen = std::getenv(kAttemptVar);
    // An unset variable means attempt 1, and a value of 4 makes this the fifth and last: four
    // restarts, after pauses of 300, 600, 900 and 1200 ms.
    const int attempt = seen ? std::atoi(seen) + 1 : 1;
    if (attempt >= kAttempts)
    {
        // A window test that cannot start is a failure, never a skip.
        std::fprintf(stderr, "the toolkit did not start after %d attempts; run the window tests under xvfb-run\n",
                     kAttempts);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    std::fprintf(stderr, "the toolkit did not start (attempt %d); starting the test program again\n", attempt);
    std::fflush(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(300 * attempt));
    setenv(kAttemptVar, std::to_string(attempt).c_str(), 1);
    std::vector<std::string> args = OwnArguments();
    std::vector<char*> raw;
    // The pointers lead into args, which must stay unchanged until execv.
    for (std::string& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    // execv returns only when it fails, so what follows is the failure path.
    if (!raw.empty() && raw[0])
        execv("/proc/self/exe", raw.data());
    std::fprintf(stderr, "the test program could not start itself again\n");
    std::fflush(nullptr);
    std::_Exit(1);
}

ToolkitTestEnvironment::ToolkitTestEnvironment(std::string programName, bool imageHandlers,
                                               std::function<void()> afterStart)
    : m_Name(std::move(programName)), m_ImageHandlers(imageHandlers), m_AfterStart(std::move(afterStart))
{
}

void ToolkitTestEnvironment::SetUp()
{
    m_Started = StartToolkitForTests(m_Name.c_str());
    ASSERT_TRUE(m_Started) << "the toolkit did not start; run under xvfb-run";
    if (m_ImageHandlers)
        wxInitAllImageHandlers();
    if (m_AfterStart)
        m_AfterStart();
}

void ToolkitTestEnvironment::TearDown()
{
    if (m_Started)
        wxEntryCleanup();
}
} // namespace m4tr::test
