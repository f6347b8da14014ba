/*
 * Lets callers with a plain character buffer use the string-based folder chooser.
 */
#include "ui/widgets/BrowseForFolder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "vars/dialogs/FileSelectorDlg.h"

bool BrowseForFolder(wxWindow* owner, const char* startFolder, char* buffer, std::size_t bufferSize)
{
    constexpr std::size_t kMinBuffer = 260;
    if (!buffer || bufferSize < kMinBuffer)
        return false;
    buffer[0] = '\0';
    std::string path;
    if (!BrowseForFolder(owner, std::string(startFolder ? startFolder : ""), path))
        return false;
    // Passing an error code makes a failed lookup count as no directory instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec))
        return false;
    // One byte is kept for the terminator.
    const std::size_t n = std::min(path.size(), bufferSize - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return true;
}
