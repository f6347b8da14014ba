#pragma once
// Free helpers for file paths held as text, for folders and for file searches.
// Paths use '/'; every reader also accepts '\\', since stored paths may come
// from files written on Windows. None of the functions keeps state.
#include <string>

[[nodiscard]] bool myPathFileExists(const std::string& path);
// An existing folder, or a root ("/", or a drive root of a stored path).
[[nodiscard]] bool myPathIsDir(const std::string& path);
bool IsAbsolutePath(const char* path);
inline bool IsAbsolutePath(const std::string& path) { return IsAbsolutePath(path.c_str()); }

// dir + "/" + name, without doubling a separator dir ends with; an empty dir
// gives name.
std::string Join(const std::string& dir, const std::string& name);
std::string GetFileDir(const std::string& path);
std::string GetFileName(const std::string& path);
// The text after the first dot of the file name: "a.cli.xml" gives "cli.xml".
std::string GetFileExt(const std::string& path);
std::string StripFileExt(const std::string& path);
// The path relative to the folder when it lies inside it, else the whole path.
std::string StripDirPrefix(const std::string& path, const std::string& dir);
// Removes each folder step that a ".." step cancels.
std::string ResolvePathDots(const std::string& path);
// Both paths must be absolute; out receives the file relative to the folder.
[[nodiscard]] bool GetRelativePath(const std::string& fileName, const std::string& dir, std::string& out);

// Creates the folder with every missing parent; true when it exists afterwards.
bool CreateDir(const std::string& path);
// Deletes the folder and all it holds. Refuses roots, the home folder, empty
// and over-long paths.
bool DeleteDir(const std::string& path);
