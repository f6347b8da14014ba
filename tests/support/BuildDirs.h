#pragma once
// The build folder the tests were built in. Kept out of the compile flags of
// the test sources (only this support library knows it), so that two build
// folders of one checkout compile the same test objects and the compiler
// cache serves both.
#include <filesystem>
#include <string>

namespace m4tr::test
{
// The build folder ("build/<preset>").
std::filesystem::path BinaryDir();
// Where the program's plug-ins are built ("<build>/bin/Extensions").
std::filesystem::path ExtensionsBuildDir();
// The file of a plug-in that the tests load: its test build, with entries
// only the tests call ("<build>/tests/plugin-builds"), where one is made,
// else the program's own.
std::filesystem::path PluginForTests(const std::string& name);
} // namespace m4tr::test
