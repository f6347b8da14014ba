#pragma once
// The plain-text files the host reads besides its XML variable files (their
// tokens are read with base/FileTokens.h):
// batch files (".run" and map definitions "*.def.xml"), which queue entries in
// the application list "BatchList", and patch files, whose lines set or delete
// settings of the settings tree.
#include <cstdio>
#include <string>
#include <vector>

class CVarList;

// Queues the entries of a ".run" file. False when the file cannot be opened or
// an entry failed; a failing entry is not queued, the entries before it are.
[[nodiscard]] bool LoadRUN(const std::string& path);
// A ".run" file or a map definition (".def.xml") by its extension.
[[nodiscard]] bool LoadBatchFile(const std::string& path);
// One line of a patch file: its number and its words (operation, path, type
// name, value; two to four).
struct PatchLine
{
    int LineNo = 0;
    std::vector<std::string> Args;
};
// Reads a patch file and tries every line, in order, on a copy of the
// settings it touches; the settings tree itself is not changed. False, with
// the line's report, when any line is bad; lines is then empty.
[[nodiscard]] bool M4TRio_ReadPatchFile(const std::string& path, std::vector<PatchLine>& lines);
// Applies lines that M4TRio_ReadPatchFile accepted.
[[nodiscard]] bool M4TRio_ApplyPatch(const std::vector<PatchLine>& lines);
// The changes as a person reads them, one per line, at most maxLines of them.
std::string M4TRio_DescribePatch(const std::vector<PatchLine>& lines, size_t maxLines = 30);
// Reads and applies a patch file: all its lines or, when any is bad, none.
[[nodiscard]] bool M4TRio_LoadPatchFile(const std::string& path);
// Deletes the queue "BatchList" of the settings tree.
void ClearBatchList();
