#pragma once
// Reading and writing the application settings that map storage uses.
#include <cstdint>
#include <string>

// The int setting at the dotted path; def when missing (and then written
// there when writeMissing is set).
int maps_GetSettingInt(const char* path, int def, bool writeMissing);
int64_t maps_GetSettingInt64(const char* path, int64_t def, bool writeMissing, bool* found = nullptr);
// The cache-state logging flag ("Local.Debug.WriteMosaicCacheStateToEventLog").
[[nodiscard]] bool maps_CacheLogging();
// The session's own temporary folder, created when missing.
std::string maps_GetSessionTempDir();
// The persistent named counter "UIDs.<name>": returns it and stores it + 1.
int maps_GetNamedUID(const char* name);
