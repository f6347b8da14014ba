#pragma once
// The application's settings files: one XML variable file (".ini.xml") per
// branch of the settings tree, found and written as vars/SettingsFile.h says,
// except for the paths file, which always lives in "<UserlandDir>/Settings".
// The plug-in host loads and saves its own two (host/HostSettingsFiles.h);
// the start-up load runs them in their places with the resource libraries.
//
// These act on the settings tree and the application object. Failures are reported
// or logged as they occur; none stops the program. The saves return whether
// the file was written (or had nothing to write).

// The paths file; missing path settings get their defaults, and a resources
// folder without climates gets the delivered resources (a failed copy is
// shown in a box).
void LoadPathsIni();
bool SavePathsIni();

// Start-up load of every other settings file, in its fixed order, and the
// exit save of those written at exit.
void LoadSettings();
void SaveSettings();

void LoadWindowsIni();
bool SaveWindowsIni();
void LoadStringsIni();
bool SaveStringsIni();
void LoadMruIni();
bool SaveMruIni();
void LoadPresetsIni();
bool SavePresetsIni();
void LoadOverlaysIni();
bool SaveOverlaysIni();
