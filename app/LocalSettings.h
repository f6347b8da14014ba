#pragma once
// The local settings: the branch "Local" of the settings tree (threads,
// mosaic cache, files, debug output, language, view flags), kept in one file
// shared by every installed version, "All versions/Settings" beside the
// per-version user folders. These act on the one application object.
#include <string>

class CVarList;

// Reads the local settings file into "Local" and applies the start-up rules
// (thread count, cache mode, debug flags). A missing file is no failure.
void LoadLocalIni();
// Writes "Local" to the shared file under its current name.
bool SaveLocalIni();

// The file the local settings are read from: the current name, else the
// older one when only that exists.
std::string GetLocalIniPath(bool oldName);

// Corrects a thread count to the range [1, min(processors, 8)] and appends
// the log text of the check to line; changed is set when the count changed.
int CheckThreadCount(int count, int processors, std::string& line, bool& changed);

// The number of processors the process may use: those of its affinity mask
// that the program state counted (ProgramState().Processors).
int GetProcessProcessorCount();
// Loading and saving hand the view's display flags and the project's cache
// settings to the layers above through the application's shell.
