#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Processes.h"
#include "support/TempEnv.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

extern char** environ;

namespace
{
// A child of this test program that sleeps until it is ended.
pid_t ForkSleeper()
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::sleep(60);
        ::_exit(0);
    }
    return pid;
}
} // namespace

TEST(Processes, ListHoldsThisProcess)
{
    std::vector<std::uint32_t> ids;
    ASSERT_TRUE(platform::ListProcessIds(ids));
    EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), static_cast<std::uint32_t>(::getpid())));
}

TEST(Processes, OnlyTheSameProgramFileCountsAsASession)
{
    const pid_t child = ForkSleeper();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(platform::IsSessionOfThisProgram(static_cast<std::uint32_t>(child)));

    // Another program file, even when started by this one.
    pid_t other = 0;
    char sleepArg[] = "60";
    char program[] = "/bin/sleep";
    char* argv[] = {program, sleepArg, nullptr};
    ASSERT_EQ(::posix_spawn(&other, program, nullptr, nullptr, argv, environ), 0);
    std::this_thread::sleep_for(100ms); // until it has replaced its image
    EXPECT_FALSE(platform::IsSessionOfThisProgram(static_cast<std::uint32_t>(other)));
    // A process id that no process has.
    EXPECT_FALSE(platform::IsSessionOfThisProgram(0x7FFFFFF0u));

    ::kill(child, SIGKILL);
    ::kill(other, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::waitpid(other, nullptr, 0);
}

TEST(Processes, TerminatedSessionEndsAndIsSeenEnding)
{
    const pid_t child = ForkSleeper();
    ASSERT_GT(child, 0);
    platform::ProcessHandle process;
    int code = 0;
    ASSERT_TRUE(process.OpenSession(static_cast<std::uint32_t>(child), code)) << code;
    EXPECT_FALSE(process.WaitForExit(50)) << "still running";
    ASSERT_TRUE(process.Terminate(code)) << code;
    EXPECT_TRUE(process.WaitForExit(10000));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
}

TEST(Processes, OtherProgramsAreNotOpenedForEnding)
{
    pid_t other = 0;
    char sleepArg[] = "60";
    char program[] = "/bin/sleep";
    char* argv[] = {program, sleepArg, nullptr};
    ASSERT_EQ(::posix_spawn(&other, program, nullptr, nullptr, argv, environ), 0);
    std::this_thread::sleep_for(100ms);
    platform::ProcessHandle process;
    int code = 0;
    EXPECT_FALSE(process.OpenSession(static_cast<std::uint32_t>(other), code));
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}

TEST(Processes, StartPassesEachArgumentAsItStands)
{
    m4tr::test::TempEnv env;
    // Blanks, quotes and shell characters are plain text to the new program.
    const fs::path target = env.Root() / "a b \"c\" $(x); d";
    int code = 0;
    ASSERT_TRUE(platform::StartProcess({"/usr/bin/touch", target.string()}, code)) << code;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(target) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(fs::exists(env.Root() / "a"));
    while (::waitpid(-1, nullptr, WNOHANG) > 0)
    {
    }

    EXPECT_FALSE(platform::StartProcess({"/no/such/program"}, code));
    EXPECT_FALSE(platform::StartProcess({}, code));
}
