#pragma once
// The plug-in host's own settings files, "extensions_x64.ini.xml" (the list
// of plug-ins, "Extensions.DllInfo") and "formats.ini.xml" (the map file
// format lists, "Formats"), found and written as vars/SettingsFile.h says.
// Failures are reported or logged; the saves return whether the file was
// written (or had nothing to write).
class CVarList;

void LoadExtensionsIni();
// With deleteIfEmpty, an empty plug-in list deletes the file; without, an
// empty list leaves the file as it is.
bool SaveExtensionsIni(bool deleteIfEmpty);
// A missing or unreadable file gives the empty lists of the project maps,
// written at once.
void LoadFormatsIni();
bool SaveFormatsIni();

// Drops, at any depth, the format records of plug-ins that are not listed
// in "Extensions.DllInfo" or not enabled there, one log line each.
void ValidateFormatList(CVarList* pList);
