#pragma once
// Where the settings files are and how a branch of the settings tree is read
// from and written to one. A settings file is an XML variable file
// (".ini.xml") looked for in three places, in this order: the settings folder
// ("Paths.M4TR.IniDir"), the folder "Settings" of the per-version user folder,
// and the defaults shipped with the program ("Settings (default)" beside the
// program file). Writing always goes to the settings folder
// ("<UserlandDir>/Settings" when that is empty).
#include <string>

#include "vars/M4TRxml.h"

class CVarList;

// The flags settings files are read with.
constexpr unsigned SETTINGSFILE_READ_FLAGS = M4TRXML_LOG_STEPS | M4TRXML_LOG_TEXT;

// "<UserlandDir>/Settings" and "<ExeDir>/Settings (default)".
std::string UserSettingsDir();
std::string DefaultSettingsDir();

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

// How a missing file is treated when it is read.
enum class SettingsFileMissing
{
    Report, // "<op> error: file not found at '<last place>'"
    Silent,
};
// Finds the file in its places and reads it into temp; reports with op as
// the operation's name. False when there is nothing to use. A file that
// cannot be read is reported under reportName when given (the name the
// operation's other reports give it), else under fileName.
[[nodiscard]] bool ReadSettingsFile(const char* op, const char* fileName, SettingsFileMissing missing,
                                    CVarList& temp, unsigned flags = SETTINGSFILE_READ_FLAGS,
                                    const char* reportName = nullptr);
// Writes the branch of the settings tree at branchPath to its file, logging
// savingLine followed by the path. True when the file was written or there
// was no branch to write.
[[nodiscard]] bool SaveSettingsBranch(const char* op, const char* branchPath, const char* fileName,
                                      const char* savingLine);
// Reads the file and merges its root list into the settings tree, logging
// loadingLine first and reporting copyError when the merge fails.
void LoadMergedSettings(const char* op, const char* loadingLine, const char* fileName, SettingsFileMissing missing,
                        const char* copyError);
