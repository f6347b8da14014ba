#pragma once
// A project file (".proj") and its settings file "<base>.def.xml", read and
// checked whole before the open project is touched: an open that would fail
// on the file leaves the open project as it was.
#include <string>
#include <vector>

#include "vars/CVarList.h"

struct ProjectFileRead
{
    // One map entry of the file, checked: a plain name, a known type, a
    // file inside the project folder (or a full path).
    struct Map
    {
        std::string Name;
        std::string FileName; // as stored
        std::string FilePath; // resolved
        int Type = 0;         // 0 in version 0 files: the file's extension tells
        int MipStep = 0;
        int MipMax = 0;
    };

    int Version = 0;
    CVarList File;            // the project file as read
    CVarList* Data = nullptr; // its "ProjectData"
    std::vector<Map> Maps;
    CVarList* Climates = nullptr; // the climate list, when the file has one
    CVarList SettingsFile;
    CVarList* Settings = nullptr; // the settings file's "Settings"; null without the file
};

// Why a project file cannot be opened: the heading of its report and the
// reason. NotAProject: the file does not read as a project file at all.
struct ProjectReadFailure
{
    std::string Heading;
    std::string Reason;
    bool NotAProject = false;
    bool NoMaps = false;

    std::string ReportText() const { return Heading + "\r\n - " + Reason; }
};

// Reads the project file; false with the failure when it is no project file
// of a version we read or an entry of it cannot be used.
[[nodiscard]] bool ReadPROJFile(const std::string& path, ProjectFileRead& out, ProjectReadFailure& failure);
// Reads the settings file beside the project file; a missing or unreadable
// file leaves out.Settings null. False only for a file that reads but holds
// no "Settings" list.
[[nodiscard]] bool ReadProjectSettingsFile(const std::string& projectPath, ProjectFileRead& out,
                                           ProjectReadFailure& failure);
