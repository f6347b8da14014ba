#pragma once
// Backup, undo and restore of project maps. The work belongs to the backup
// plug-in, which the host never links to: each wrapper calls the plug-in's
// registered function ("M4TRio_Backup.*") by name. Without the plug-in the
// wrappers fail softly, so operations go ahead without a backup. From the
// start of shutdown on every wrapper refuses with a log line.
//
// Map names are separated by '|' ("TX|AM"). Backup flag 1 also backs up the
// project settings. Null texts are sent as empty strings.

#include <string>

// Number of backup records; 0 on any failure.
int M4TRundo_nRecords();
bool M4TRundo_ClearRecords();
[[nodiscard]] bool M4TRundo_GetAutoBackupFlag();
[[nodiscard]] bool M4TRundo_SetAutoBackupFlag(bool flag);
// The record's flags (2 marks a restore point); 0 on failure.
unsigned M4TRundo_GetRecordFlags(int index);
// The ID of the newest record; -1 when there is none, the plug-in is absent
// or the ID cannot be read.
int M4TRundo_NewestRecordID();
// Deletes the record of that ID, made for a change that did not happen after
// all (a calculation that was cancelled and gave its maps back). True only
// when it was deleted.
bool M4TRundo_DeleteRecord(int id);
// Restore the newest record, or down to the newest restore point. Tell the
// user when there is nothing to do.
bool M4TRundo_Undo();
bool M4TRundo_Restore();
[[nodiscard]] bool M4TRundo_AddMapAreaToEditRecord(int x1, int y1, int x2, int y2);
bool M4TRundo_FinaliseEditRecord();
// Whether changes are to be backed up for undo: the backup plug-in is there
// and its automatic backup is on.
[[nodiscard]] bool M4TRundo_AutoBackupWanted();
// Asks whether a change goes ahead though its undo backup could not be made
// (backupOf: "this pixel", "map 'HF'"; change: "the pixel", "the map"); true
// on Yes. Without a person to ask (a batch run) the answer is No.
[[nodiscard]] bool M4TRundo_AskChangeWithoutBackup(const std::string& backupOf, const std::string& change);
// The automatic backup a command or calculation step makes of its maps before
// it changes them. Nothing when the backup plug-in is absent (asking it would
// report the missing plug-in every time) or its automatic backup is off. True
// when no backup was wanted or it was made; a failed backup is logged and
// never stops the caller.
bool M4TRundo_AutoBackup(const char* mapNames, const char* recordName, unsigned flags, const std::string& restoreScript);
// The same, restored by showing shownMap.
void M4TRundo_AutoBackupMaps(const char* mapNames, const char* recordName, const char* shownMap);
// The restore script that shows a map again; empty for a name that cannot
// stand inside the script's quotes, so a name never breaks out of them.
std::string M4TRundo_ShowMapScript(const std::string& mapName);
// The restore script that redraws a map; empty on the same names.
std::string M4TRundo_RefreshMapScript(const std::string& mapName);
// True only when the backup was made.
[[nodiscard]] bool M4TRundo_BackupMaps(const char* mapNames, const char* recordName, unsigned flags, const char* restoreScript);
[[nodiscard]] bool M4TRundo_BackupMapArea(const char* mapName, int x1, int y1, int cx, int cy, const char* recordName,
                            unsigned flags, const char* restoreScript);
// editMaskRes -1 means the default (64).
[[nodiscard]] bool M4TRundo_InitEditRecord(const char* recordName, const char* mapNames, int editMaskRes, unsigned flags,
                             const char* restoreScript);
