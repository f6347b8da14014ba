#pragma once
// The folder browser: lets the user choose an existing folder.
#include <cstddef>
#include <string>

class wxWindow;

// Starts in startFolder (or the current folder when null or empty). On OK the
// chosen folder's path goes into the buffer (at most bufferSize - 1
// characters and a terminating zero) and the result is true. A missing
// buffer or one of fewer than 260 characters fails at once without showing
// anything; otherwise the buffer is emptied first.
[[nodiscard]] bool BrowseForFolder(wxWindow* owner, const char* startFolder, char* buffer, std::size_t bufferSize);

// True and the chosen folder when the user pressed OK. An empty start folder
// starts in the process's current folder.
[[nodiscard]] bool BrowseForFolder(wxWindow* owner, const std::string& startDir, std::string& chosen);
