#pragma once
// The build folder the tests were built in. Kept out of the compile flags of
// the test sources (only this support library knows it), so that two build
// folders of one checkout compile the same test objects and the compiler
// cache serves both.
#include <filesystem>

namespace m4tr::test
{
// The build folder ("build/<preset>").
std::filesystem::path BinaryDir();
// Where the program's plug-ins are built ("<build>/bin/Extensions").
std::filesystem::path ExtensionsBuildDir();
} // namespace m4tr::test
