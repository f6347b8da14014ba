#pragma once
// The program's start-up and shutdown sequences on the application object.
#include <string>
#include <vector>

// The start-up sequence with the program's arguments (the program path
// first); false makes the caller run Program_ExitInstance at once. Stops that
// cannot go on end the process with a non-zero exit code.
[[nodiscard]] bool Program_InitInstance(const std::vector<std::string>& args);
// The second stage: plug-ins, menu scripts, then start-up counts as
// complete. Runs its work once.
[[nodiscard]] bool Program_InitPart2();
// The shutdown sequence; returns the exit code.
int Program_ExitInstance();
