#include "ui/widgets/BrowseForFolder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <filesystem>
#include <system_error>

#include <wx/dirdlg.h>

bool BrowseForFolder(wxWindow* owner, const char* startFolder, char* buffer, std::size_t bufferSize)
{
    constexpr std::size_t kMinBuffer = 260;
    if (!buffer || bufferSize < kMinBuffer)
        return false;
    buffer[0] = '\0';
    std::string start = startFolder ? startFolder : "";
    if (start.empty())
    {
        std::error_code ec;
        start = std::filesystem::current_path(ec).string();
    }
    wxDirDialog dlg(owner, wxEmptyString, wxString::FromUTF8(start), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    const std::string path = dlg.GetPath().utf8_string();
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_directory(path, ec))
        return false;
    const std::size_t n = std::min(path.size(), bufferSize - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return true;
}
