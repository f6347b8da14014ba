#pragma once
// Searching folders for files, with the results as string items of a
// variable list (the form scripts and plug-ins read them in). Results come in
// name order within each folder; folders that are symbolic links are not
// entered.
#include <string>

class CVarList;

enum : unsigned
{
    FINDFILE_THIS_FOLDER_ONLY = 1,
};
// Appends one unnamed string item per matching file ("folder/name") and
// returns how many were added. Pattern: "*.*", "*.<ext>" or a file name.
int FindFile(const std::string& dir, const std::string& pattern, unsigned flags, CVarList& list);
// Appends every file below the folder whose extension equals ext.
int RecursiveFindByExt(const std::string& dir, const std::string& ext, CVarList& list);
