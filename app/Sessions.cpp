#include "app/Sessions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/CM4TRApp.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/ProgramState.h"
#include "platform/FileLock.h"
#include "platform/PrivateFolder.h"
#include "platform/ReplacingFile.h"

namespace
{
// A missing or unreadable file holds no ids.
std::vector<std::int32_t> ReadSessionFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return ParseSessionIds(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// Written whole or not at all. errno describes a failure.
bool WriteSessionFile(const std::string& path, const std::vector<std::int32_t>& ids)
{
    const std::string text = FormatSessionIds(ids);
    int code = 0;
    if (platform::WriteFileReplacing(path, text.data(), text.size(), false, code))
        return true;
    errno = code;
    return false;
}

// Takes the session file's lock, held until the caller releases it, and
// reads the ids; nothing without a temporary folder. Without the lock the
// list is still read and written.
std::vector<std::int32_t> ReadLockedSessionFile(const std::string& dir, const std::string& path,
                                                platform::FileLock& lock)
{
    if (dir.empty())
        return {};
    int lockError = 0;
    (void)lock.Lock(path + ".lock", lockError); // a missing lock is no reason to give up the list
    return ReadSessionFile(path);
}

} // namespace

std::vector<std::int32_t> ParseSessionIds(const std::string& text)
{
    std::vector<std::int32_t> ids;
    std::size_t pos = 0;
    while (true)
    {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        if (pos >= text.size())
            break;
        const char* begin = text.c_str() + pos;
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(begin, &end, 10);
        // A number must end at white space or at the end of the text.
        if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX ||
            (*end && !std::isspace(static_cast<unsigned char>(*end))))
            break;
        const auto id = static_cast<std::int32_t>(value);
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
        pos = static_cast<std::size_t>(end - text.c_str());
    }
    return ids;
}

std::string FormatSessionIds(const std::vector<std::int32_t>& ids)
{
    std::string text;
    for (std::int32_t id : ids)
        text += std::to_string(id) + "\r\n";
    return text;
}

std::int32_t SmallestFreeSessionId(const std::vector<std::int32_t>& ids)
{
    std::int32_t id = 1;
    while (std::find(ids.begin(), ids.end(), id) != ids.end())
        ++id;
    return id;
}

std::int32_t CM4TRApp::GetSID()
{
    if (ProgramState().SID >= 0)
        return ProgramState().SID;
    std::string dir;
    GetTempDir(dir, false);
    const std::string path = Join(dir, "sid.dat");

    // Held from the read to the write; without the lock file (an unwritable
    // folder) the file cannot be written either, which is reported below.
    platform::FileLock lock;
    std::vector<std::int32_t> ids = ReadLockedSessionFile(dir, path, lock);
    ProgramState().SID = SmallestFreeSessionId(ids);
    ids.push_back(ProgramState().SID);

    if (dir.empty() || (!myPathIsDir(dir) && !CreateDir(dir)))
    {
        const int code = dir.empty() ? ENOENT : errno;
        ReportError("CM4TRApp::GetSID error:\r\n - cannot create folder '" + dir +
                    "'\r\n - GetLastError returned code " + std::to_string(code) + ": '" + SysErrorText(code) +
                    "'");
        return ProgramState().SID;
    }
    if (!WriteSessionFile(path, ids))
    {
        const int code = errno;
        ReportError("CM4TRApp::GetSID error:\r\n - cannot write SID file '" + path +
                    "'\r\n - GetLastError returned code " + std::to_string(code) + ": '" + SysErrorText(code) +
                    "'");
        return ProgramState().SID;
    }
    lock.Unlock();
    WriteLogStr("Session ID is " + std::to_string(ProgramState().SID));
    return ProgramState().SID;
}

std::string& CM4TRApp::GetTempDir(std::string& out, bool perSession)
{
    out = ProgramState().TempDir;
    // Before start-up has chosen the folder there is nothing to give: a
    // relative name would land in whatever the current folder is.
    if (out.empty())
        return out;
    // Checked at every request: a folder removed while the session runs
    // must not come back as somebody else's.
    int code = 0;
    const platform::PrivateFolderStatus status = platform::MakePrivateFolder(out, code);
    if (status != platform::PrivateFolderStatus::Ready)
    {
        std::string text = "CM4TRApp::GetTempDir error:\r\n - temporary folder '" + out + "' " +
                           platform::DescribePrivateFolderStatus(status);
        if (status == platform::PrivateFolderStatus::CannotCreate)
            text += " (error code " + std::to_string(code) + ": '" + SysErrorText(code) + "')";
        ReportError(text);
        out.clear();
        return out;
    }
    if (perSession)
        out = Join(out, std::to_string(GetSID()));
    if (!myPathIsDir(out))
    {
        // CreateDir logs its own failure.
        if (CreateDir(out) && perSession)
            SessionDirCreated = true;
    }
    return out;
}

void CM4TRApp::ReleaseSID()
{
    if (ProgramState().SID < 0)
        return;
    std::string dir;
    GetTempDir(dir, false);
    const std::string path = Join(dir, "sid.dat");

    platform::FileLock lock;
    std::vector<std::int32_t> ids = ReadLockedSessionFile(dir, path, lock);
    const auto it = std::find(ids.begin(), ids.end(), ProgramState().SID);
    if (it == ids.end())
    {
        ReportError("CM4TRApp::ReleaseSID error:\r\n - SID is not in file");
        return;
    }
    ids.erase(it);
    if (!WriteSessionFile(path, ids))
        ReportError("CM4TRApp::GetSID error:\r\n - cannot write SID file");
    lock.Unlock();
    WriteLogStr("Session ID " + std::to_string(ProgramState().SID) + " released");
}
