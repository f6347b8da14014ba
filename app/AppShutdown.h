#pragma once
// Closing the program from inside and what shutdown does without windows:
// the restart request, the deletion of the session's temporary sub-folder,
// the start of the new process.
#include <string>
#include <vector>

// The restart's argument vector: the program file "M4TR_x64" in the program
// folder, the file when one is given, then "/restart".
std::vector<std::string> BuildRestartArgv(const std::string& exeDir, const char* filePath);
// Its text form, each path in double quotes ("\"<dir>/M4TR_x64\" /restart").
std::string FormatRestartCmdLine(const std::vector<std::string>& argv);

// True when the argument is exactly the restart switch "/restart".
bool IsRestartArg(const std::string& arg);

// Deletes the session's own temporary sub-folder when it is safe: only the
// folder "<TempDir>/<SID>" that this session created, a real folder (not a
// link) directly inside the temporary folder. Logs what it refuses.
bool DeleteSessionTempDir();

// Starts the armed restart (RestartArgv); false when nothing was armed or the
// start failed.
[[nodiscard]] bool StartRestartProcess();
