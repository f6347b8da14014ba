// The folder a file dialog starts in when its caller names none.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempEnv.h"
#include "ui/program/ProgramSeams.h"

namespace fs = std::filesystem;

// Runs ChooseFileDialogFolder over combinations of project path, recent list and documents folder,
// against real folders in a temporary environment, because the choice depends on which folders
// exist on disk.
TEST(FileDialogFolder, ProjectThenNewestRecentThatExistsThenDocuments)
{
    m4tr::test::TempEnv env;
    const fs::path open = env.Root() / "open";
    const fs::path older = env.Root() / "older";
    // Only the folders are created, not the project files in them, so a path counts as soon as its
    // parent folder exists.
    fs::create_directories(open);
    fs::create_directories(older);
    const std::string gone = (env.Root() / "gone" / "a.proj").string();
    // This folder is never created either, yet it is the expected last resort: the fallback is
    // returned without a test for existence.
    const std::string docs = (env.Root() / "docs").string();
    const std::string openProj = (open / "alps.proj").string();
    const std::string olderProj = (older / "hills.proj").string();
    struct Case
    {
        const char* what;
        std::string project;
        std::vector<std::string> recent;
        std::string expected;
    };
    // The recent list runs from newest to oldest, so with both folders present the first entry
    // decides.
    const Case cases[] = {
        {"the open project's folder", openProj, {olderProj}, open.string()},
        {"an unsaved project: the newest recent", "", {olderProj, openProj}, older.string()},
        {"folders that are gone are passed over", gone, {gone, olderProj}, older.string()},
        {"a relative path is no folder", "", {"alps.proj", "x/alps.proj"}, docs},
        {"nothing known", "", {}, docs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseFileDialogFolder(c.project, c.recent, docs), c.expected) << c.what;
}
