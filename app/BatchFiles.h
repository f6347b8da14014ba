#pragma once
// The plain-text files the host reads besides its XML variable files (their
// tokens are read with base/FileTokens.h):
// batch files (".run" and map definitions "*.def.xml"), which queue entries in
// the application list "BatchList", and patch files, whose lines set or delete
// settings of the settings tree. Also the project summary that runs after a
// project is saved.
#include <cstdio>
#include <string>

class CVarList;

// Queues the entries of a ".run" file. False when the file cannot be opened or
// an entry failed; a failing entry is not queued, the entries before it are.
[[nodiscard]] bool LoadRUN(const std::string& path);
// A ".run" file or a map definition (".def.xml") by its extension.
[[nodiscard]] bool LoadBatchFile(const std::string& path);
// Applies the lines of a patch file to the settings tree; true when every line
// was applied. Changes of earlier lines stay when a later line fails.
[[nodiscard]] bool M4TRio_LoadPatchFile(const std::string& path);
// Deletes the queue "BatchList" of the settings tree.
void ClearBatchList();
// Exports the open project's summary through "project.ExportSummaryHTML".
bool M4TRio_SaveProjectSummary();
