#pragma once
// Saves killed at random points. A child process saves one file over and
// over with the real writer; once it has finished a first save it is killed
// (SIGKILL) after a random short delay, again and again for a few seconds.
// After each kill the file must be one of the versions the writer makes,
// whole, and after the next save of the file by this process nothing but
// the file may be left in its folder.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestFiles.h"

namespace m4tr::test
{
struct KilledSaves
{
    // Saves version (0 .. Versions - 1) of the file; false on failure.
    std::function<bool(int version)> Save;
    int Versions = 2;
    // Reads the file back with the real reader and checks it (optional).
    std::function<void(const std::filesystem::path& file)> ReadBack;
};

// The names in the folder, for failure messages.
inline std::string FolderListing(const std::filesystem::path& dir)
{
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names += " '" + entry.path().filename().string() + "'";
    return names;
}

inline void RunKilledSaves(const std::filesystem::path& file, const KilledSaves& how)
{
    namespace fs = std::filesystem;
    const fs::path dir = file.parent_path();
    ASSERT_TRUE(fs::is_directory(dir));

    // The bytes of every version, and how long a save takes here, which sets
    // the range of the delays so that kills fall before, in and after saves.
    std::vector<std::string> versions;
    const auto started = std::chrono::steady_clock::now();
    for (int v = 0; v < how.Versions; ++v)
    {
        ASSERT_TRUE(how.Save(v)) << "version " << v;
        versions.push_back(ReadFile(file));
    }
    const auto perSave = (std::chrono::steady_clock::now() - started) / how.Versions;
    const auto maxDelay = std::chrono::duration_cast<std::chrono::microseconds>(perSave * 4) +
                          std::chrono::microseconds(100);

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<std::int64_t> delay(0, maxDelay.count());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int kills = 0;
    while (kills < 20 || std::chrono::steady_clock::now() < deadline)
    {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(ready[0]);
            for (int n = kills;; ++n)
            {
                if (!how.Save(n % how.Versions))
                    ::_exit(2);
                if (ready[1] >= 0)
                {
                    const char c = 's';
                    (void)!::write(ready[1], &c, 1); // a lost byte fails the parent's check
                    ::close(ready[1]);
                    ready[1] = -1;
                }
            }
        }
        ::close(ready[1]);
        char c = 0;
        const bool saved = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(saved && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saving process failed before it was killed";
        ++kills;

        const std::string bytes = ReadFile(file);
        bool known = false;
        for (const std::string& v : versions)
            known = known || bytes == v;
        ASSERT_TRUE(known) << "kill " << kills << ": the file is not one of the versions whole (" << bytes.size()
                           << " bytes)";
        if (how.ReadBack)
            how.ReadBack(file);

        ASSERT_TRUE(how.Save(kills % how.Versions));
        ASSERT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
            << "kill " << kills << " left:" << FolderListing(dir);
    }
}
} // namespace m4tr::test
