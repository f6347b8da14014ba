#pragma once
// Version texts of the program: the text shown in the log and the about box,
// and the name of the per-version user and log folders.
#include <string>

// From the version fields of ProgramState(): "02.09 x64 release build 1" and
// "02.09.3.1 x64" for version 2.9.3.1.
std::string GetVersionStr();
std::string GetVersionFolderName();

// The same from the numbers directly.
std::string FormatVersionStr(int major, int minor, int kind, int build);
std::string FormatVersionFolderName(int major, int minor, int kind, int build);

// The compiler's date text ("Mar  5 2012") as "5-Mar-2012"; empty when it does
// not read as month, day and year.
std::string FormatBuildDate(const char* compilerDate);
