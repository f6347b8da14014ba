/*
 * Resolves build output paths from one compile-time folder, M4TR_BINARY_DIR.
 */
#include "support/BuildDirs.h"

namespace m4tr::test
{
std::filesystem::path BinaryDir()
{
    return M4TR_BINARY_DIR;
}

std::filesystem::path ExtensionsBuildDir()
{
    return BinaryDir() / "bin" / "Extensions";
}

std::filesystem::path PluginForTests(const std::string& name)
{
    const std::string file = name + "_x64.qel";
    const std::filesystem::path testBuild = BinaryDir() / "tests" / "plugin-builds" / file;
    // Only the test build is checked for existence; the fallback path is returned even if no file
    // is there.
    return std::filesystem::exists(testBuild) ? testBuild : ExtensionsBuildDir() / file;
}
} // namespace m4tr::test
