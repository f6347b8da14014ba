#pragma once
// The general settings files: one XML variable file (".ini.xml") per branch
// of the settings tree. Each is looked for in three places, in this order:
// the settings folder ("Paths.M4TR.IniDir"), the folder "Settings" of the
// per-version user folder, and the defaults shipped with the program
// ("Settings (default)" beside the program file). Writing always goes to the
// settings folder ("<UserlandDir>/Settings" when that is empty), except for
// the paths file, which always lives in "<UserlandDir>/Settings".
//
// These act on the one application object (theApp()). Failures are reported
// or logged as they occur; none stops the program. The saves return whether
// the file was written (or had nothing to write).
#include <string>

class CVarList;

// The paths file; missing path settings get their defaults, and a user's
// first start copies the delivered resources.
void LoadPathsIni();
bool SavePathsIni();

// Start-up load of every other settings file, in its fixed order, and the
// exit save of those written at exit.
void LoadSettings();
void SaveSettings();

void LoadExtensionsIni();
// With deleteIfEmpty, an empty plug-in list deletes the file; without, an
// empty list leaves the file as it is.
bool SaveExtensionsIni(bool deleteIfEmpty);
void LoadFormatsIni();
bool SaveFormatsIni();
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

// Drops, at any depth, the format records of plug-ins that are not listed
// in "Extensions.DllInfo" or not enabled there, one log line each.
bool ValidateFormatList(CVarList* pList);

// Settings files that other parts of the program own. Each owner installs
// its functions at start-up; LoadSettings and SaveSettings call them in
// their places and skip the ones not installed.
struct ExternalSettingsFiles
{
    void (*LoadMaterials)() = nullptr;
    void (*LoadClimates)() = nullptr;
    void (*LoadVegetation)() = nullptr;
    void (*LoadSchemes)() = nullptr;
    void (*SaveSchemes)() = nullptr;
};
void SetExternalSettingsFiles(const ExternalSettingsFiles& files);

// The settings folder: the folder of "Paths.M4TR.IniDir". False when the
// setting cannot be read.
[[nodiscard]] bool GetIniDir(std::string& out);
// Where a settings file is read from: the first existing of the three
// places. False when none exists; lastTried then names the last place.
[[nodiscard]] bool FindSettingsFile(const std::string& iniDir, const char* fileName, std::string& found,
                                    std::string& lastTried);
// Where a settings file is written: in the settings folder, or in
// "<UserlandDir>/Settings" when that is empty.
std::string SettingsWritePath(const std::string& iniDir, const char* fileName);
