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
} // namespace m4tr::test
