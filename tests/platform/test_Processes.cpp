#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Processes.h"
#include "support/TempEnv.h"

namespace fs = std::filesystem;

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

// Starts /bin/sleep and returns once the child has replaced its image: the
// write end of the pipe closes on exec, so the read sees the end of the pipe.
pid_t StartOtherProgram()
{
    int done[2];
    if (::pipe2(done, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::close(done[0]);
        char program[] = "/bin/sleep";
        char seconds[] = "60";
        char* argv[] = {program, seconds, nullptr};
        ::execve(program, argv, environ);
        const char failed = 1;
        (void)!::write(done[1], &failed, 1); // the child ends next whatever write says
        ::_exit(127);
    }
    ::close(done[1]);
    char failed = 0;
    ssize_t got = 0;
    do
        got = ::read(done[0], &failed, 1);
    while (got < 0 && errno == EINTR);
    ::close(done[0]);
    if (pid > 0 && got != 0)
    {
        ::waitpid(pid, nullptr, 0);
        return -1;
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
    const pid_t other = StartOtherProgram();
    ASSERT_GT(other, 0);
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
    const pid_t other = StartOtherProgram();
    ASSERT_GT(other, 0);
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
    // The started program is this test's only child: once none is left, it has run.
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR)
    {
    }
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(fs::exists(env.Root() / "a"));

    EXPECT_FALSE(platform::StartProcess({"/no/such/program"}, code));
    EXPECT_FALSE(platform::StartProcess({}, code));
}

TEST(Processes, RunAndWaitFindsTheProgramOnTheSearchPathAndGivesItsExitStatus)
{
    m4tr::test::TempEnv env;
    const fs::path target = env.Root() / "a b; c";
    int code = -1;
    // Waited for: the file exists as soon as the call returns.
    EXPECT_TRUE(platform::RunProgramAndWait({"touch", target.string()}, code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(fs::exists(target));

    EXPECT_FALSE(platform::RunProgramAndWait({"false"}, code));
    EXPECT_EQ(code, 0) << "it ran; only its status failed";
    EXPECT_FALSE(platform::RunProgramAndWait({"no-such-program-of-m4tr"}, code));
    EXPECT_NE(code, 0);
    EXPECT_FALSE(platform::RunProgramAndWait({}, code));
    EXPECT_NE(code, 0);
}
