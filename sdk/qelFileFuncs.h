#pragma once
// The host's file-name services, the open project's maps and lists and the
// per-window settings, each through a registered host function. Failures are
// reported as "<function> error:\r\n - <reason>" and give false or null.
#include <cstdint>

#include "host/qel_api.h"

// --- file names: the result text goes into the caller's string variable -------
[[nodiscard]] bool qfile_GetDir(const char* path, qelVar hResult);
[[nodiscard]] bool qfile_GetExt(const char* path, qelVar hResult);
[[nodiscard]] bool qfile_TrimDir(const char* path, qelVar hResult);
[[nodiscard]] bool qfile_TrimExt(const char* path, qelVar hResult);
[[nodiscard]] bool qfile_TrimEllipses(const char* path, qelVar hResult);
[[nodiscard]] bool qfile_TrimPath(const char* path, const char* defaultPath, qelVar hResult);

// --- files and folders: the host's answer, false on any failure -----------------
[[nodiscard]] bool qfile_FileExists(const char* path);
[[nodiscard]] bool qfile_IsAbsolutePath(const char* path);
[[nodiscard]] bool qfile_DirExists(const char* path);
[[nodiscard]] bool qfile_CreateDir(const char* path);
// The names of the entries of rootDir that match the pattern, into the list.
[[nodiscard]] bool qfile_FindFile(const char* rootDir, const char* pattern, uint32_t flags, qelVar hResultList);
[[nodiscard]] bool qfile_CopyFile(const char* source, const char* destination, uint32_t flags);

// --- the open project --------------------------------------------------------------
qelVar qproj_GetMapList();
qelVar qproj_GetSettingsList();
qelVar qproj_GetMap(const char* name);
qelVar qproj_CreateMap(const char* name);
qelVar qproj_GetOrCreateMap(const char* name);
// The project's path, lent by the host until the next call; null on failure.
const char* qproj_GetProjectFilename();
// The map's display name into hAltName, which holds the plain name when the
// host cannot give one.
bool qproj_GetMapAlternateName(const char* mapName, qelVar hAltName, bool longName);
[[nodiscard]] bool qproj_IsInit();
[[nodiscard]] bool qproj_InitProject();
[[nodiscard]] bool qproj_FreeProject();

// --- settings -------------------------------------------------------------------------
qelVar qsettings_GetLocalList();
qelVar qsettings_GetPresetsList();
// pValue points to a value of the type id.
bool qsettings_SetWndSetting(int32_t dpi, const char* name, int32_t typeId, const void* pValue);
// pValue holds the default on entry and the setting on success.
bool qsettings_GetWndSetting(int32_t dpi, const char* name, int32_t typeId, void* pValue, bool create,
                             bool interp96);
