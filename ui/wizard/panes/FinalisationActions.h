#pragma once
// The finalisation pane's action records and their rules, apart from the
// window. A record is an unnamed list read by position: 0 "Type" (string),
// 1 "Flags" (uint, 0), 2 the parameter (string) for the types that take one.
// The project's finalisation runner reads the same records.
#include <string>
#include <vector>

class CVarList;
class COrvelBlock;

// The types the pane offers, in the chooser's order.
const std::vector<std::string>& FinalisationActionTypes();
// Saving as, scripts, graphs and sounds take a parameter and open an editor.
bool FinalisationTypeTakesParam(const std::string& type);

// Appends a record of that type (with an empty parameter where one belongs).
[[nodiscard]] bool AddFinalisationAction(CVarList& actions, const std::string& type, CVarList** ppRecord = nullptr);
// The record's type and, for the types that take one, its parameter; false
// when either cannot be read.
[[nodiscard]] bool ReadFinalisationAction(const CVarList& record, std::string& type, std::string& param);
[[nodiscard]] bool SetFinalisationParam(CVarList& record, const std::string& param);
// The list's "Settings" column; false when the record cannot be read.
[[nodiscard]] bool FinalisationSettingsText(const CVarList& record, std::string& text);

// The buttons under the list for selected row (-1: none) of n actions; the
// last row (n) is "<< New >>".
struct FinalisationButtons
{
    std::string EditText;
    bool Edit = false;
    bool Delete = false;
    bool Up = false;
    bool Down = false;
};
FinalisationButtons FinalisationButtonStates(int row, int n, const std::string& selectedType);

// A script or graph file is stored relative to its resources folder when it
// lies there (the form the runner resolves), else with its full path; the
// file dialog starts from the stored name joined back to the folder.
std::string StoredResourceFile(const std::string& chosen, const std::string& folder);
std::string InitialResourceFile(const std::string& stored, const std::string& folder);
// "<resources>/Scripts" or "<resources>/Graphs"; empty when the resources
// path is not set.
std::string FinalisationResourceFolder(const char* kind);

// Appends "Project.proj_AddFinalisationList" with a copy of the actions and
// "Project.proj_RunFinalisationList" to the block; nothing for an empty list.
// Failures are reported and end the commit.
bool CommitFinalisationActions(COrvelBlock& main, const CVarList& actions);
