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

// The number of processors the process may use (its affinity mask, at most
// 64; 1 when unknown). Tests install their own count.
int GetProcessProcessorCount();
void SetProcessorCountSource(int (*source)());

// What loading and saving the local settings hands to the map view and the
// project. Their layers install these at start-up; null ones are skipped.
struct LocalSettingsHooks
{
    // Re-reads the view's display flags from "Local.UI.View".
    void (*ViewLoadSettingsFromApp)() = nullptr;
    // Copies the cache settings into the open project; a null pointer means
    // that setting is missing and the project keeps its value.
    void (*ApplyProjectCacheSettings)(const bool* overcacheFlag, const int* overcacheTarget,
                                      const int* compactorThreshold, const int* compactorWarning) = nullptr;
};
void SetLocalSettingsHooks(const LocalSettingsHooks& hooks);
