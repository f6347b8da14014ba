#pragma once
// The session file "sid.dat" in the temporary folder: the ids of the running
// sessions, one decimal id per line in the order they were taken. Each
// session takes the smallest positive id not listed and keeps its temporary
// files in the sub-folder named after it. The operations themselves are
// members of the application object (GetSID, GetTempDir, ReleaseSID); every
// read-modify-write of the file holds the lock file "sid.dat.lock" beside it,
// so sessions starting together never share an id.
#include <cstdint>
#include <string>
#include <vector>

// The ids of the file's text: decimal integers separated by white space, up
// to the first text that is not one. A repeated id is kept once.
std::vector<std::int32_t> ParseSessionIds(const std::string& text);
// One id per line, each ending in "\r\n".
std::string FormatSessionIds(const std::vector<std::int32_t>& ids);
// The smallest id, counting from 1, that is not listed.
std::int32_t SmallestFreeSessionId(const std::vector<std::int32_t>& ids);
