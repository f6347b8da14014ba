#pragma once
// Whole files as bytes, for fixtures and for checking what was written.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace m4tr::test
{
// Writes the bytes, making the folders on the way.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace m4tr::test
