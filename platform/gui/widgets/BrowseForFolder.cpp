/*
 * Runs the toolkit's modal folder dialog; the buffer form checks its arguments, calls the string
 * form, and then copies the path into the caller's memory.
 */
#include "platform/gui/widgets/BrowseForFolder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <wx/dirdlg.h>

bool BrowseForFolder(wxWindow* owner, const std::string& startDir, std::string& chosen)
{
    std::string start = startDir;
    if (start.empty())
    {
        // With an error_code a failed lookup gives an empty path instead of an exception.
        std::error_code ec;
        start = std::filesystem::current_path(ec).string();
    }
    wxDirDialog dlg(owner, wxString(), wxString::FromUTF8(start), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    chosen = dlg.GetPath().utf8_string();
    return !chosen.empty();
}

bool BrowseForFolder(wxWindow* owner, const char* startFolder, char* buffer, std::size_t bufferSize)
{
    constexpr std::size_t kMinBuffer = 260;
    if (!buffer || bufferSize < kMinBuffer)
        return false;
    buffer[0] = '\0';
    std::string path;
    if (!BrowseForFolder(owner, std::string(startFolder ? startFolder : ""), path))
        return false;
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec))
        return false;
    // One byte is kept for the terminating zero: a buffer of 260 takes at most 259 bytes, and a
    // longer path is cut.
    const std::size_t n = std::min(path.size(), bufferSize - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return true;
}
