#pragma once
// The command line the program takes, as "--help" prints it.
#include <string>
#include <vector>

// True when the arguments (the program path first) ask for the help text
// ("--help" or "-h" anywhere): the program then prints it and ends.
[[nodiscard]] bool Program_WantsHelp(const std::vector<std::string>& args);
// The help text, program name as given in args[0] (its file name only).
std::string Program_UsageText(const std::string& programPath);
