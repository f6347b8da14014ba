#pragma once
// The script, graph and mask libraries: lists of file paths that the main
// window's menus and resource manager show. Each is the list "files" of a
// shared list of the settings tree ("Qelmite.mem.shared.scripts.files",
// "...graphs.files", "...masks.files"): string items named after the file
// (its name without folder and extension) holding the full path. In the
// settings file a path inside the library's folder is stored relative to it.
class CVarList;

// Start-up: read the library's settings file, add the files found in its
// folder under the resources folder, drop files that no longer exist.
void LoadScriptsIni();
void LoadGraphsIni();
void LoadMasksIni();
// Write the library back (paths inside its folder made relative).
[[nodiscard]] bool SaveScriptsIni();
[[nodiscard]] bool SaveGraphsIni();
[[nodiscard]] bool SaveMasksIni();

namespace M4TRfns
{
// Adds the script files ("qs" and "py") of the scripts folder tree to the
// list, skipping names it holds already. False only when the resources
// folder cannot be read.
[[nodiscard]] bool ScanScriptFolder(CVarList& target);
// Adds the files with the extension found in the tree of the named
// sub-folder of the resources folder (the resources folder itself for null).
[[nodiscard]] bool ScanResourceFolder(CVarList& target, const char* subFolder, const char* ext);
} // namespace M4TRfns
