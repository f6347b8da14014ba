#pragma once
// What every fuzz target shares: one private work folder per process that
// also stands in for the user's folders, message boxes answered without a
// person, the input written to a file for readers that take a path, and a
// stop that makes the fuzzer keep the input when a check fails.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace m4tr::fuzz
{
// Once per process, before anything else: creates the work folder (in
// /dev/shm where it exists, else the temporary folder; removed at exit),
// points HOME, TMPDIR, the XDG folders and their Windows names into it, and
// installs the silent message-box answer. Later calls return at once, so a
// target may call it for every input.
void Init();
const std::filesystem::path& WorkDir();
// Writes the bytes to WorkDir()/relative (folders created), replacing the
// file, and returns its full path.
std::string WriteInput(const std::filesystem::path& relative, const uint8_t* data, size_t size);
// An empty folder at WorkDir()/relative: whatever a run left there is gone.
std::filesystem::path FreshFolder(const std::filesystem::path& relative);
// Prints the broken rule and aborts, so that the input is kept as a crash.
[[noreturn]] void Fail(const std::string& what);
} // namespace m4tr::fuzz
