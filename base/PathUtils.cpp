/*
 * Takes path texts apart, compares and rebuilds them, and asks the file system about folders,
 * creates them or deletes them. The text functions work on characters alone and accept both
 * separators, so they also serve paths that do not exist here. CreateDir builds on myPathIsDir to
 * make missing parents from the top down. DeleteDir first compares the resolved path with the root
 * and the home folders and only then removes anything.
 */
#include "base/PathUtils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "platform/Environment.h"

namespace fs = std::filesystem;

namespace
{
bool IsSep(char c)
{
    return c == '/' || c == '\\';
}

size_t LastSep(const std::string& path)
{
    return path.find_last_of("/\\");
}

// "C:" followed by a separator or the end: a drive of a stored Windows path.
bool IsDriveRoot(const std::string& path)
{
    return (path.size() == 2 || (path.size() == 3 && IsSep(path[2]))) && path[1] == ':' &&
           std::isalpha(static_cast<unsigned char>(path[0]));
}

// True for text made of separators alone, such as "/" or "//", and for a bare drive such as "C:"
// or "C:/"; "C:/maps" is no root.
bool IsRoot(const std::string& path)
{
    if (path.empty())
        return false;
    if (std::all_of(path.begin(), path.end(), IsSep))
        return true;
    return IsDriveRoot(path);
}

// Empty steps are dropped, so "/a//b/" gives "a" and "b". The leading separator is lost too, so
// callers must know beforehand whether the path was absolute.
std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path)
    {
        if (IsSep(c))
        {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        }
        else
            cur += c;
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

// The user's home folder under both of its names.
std::vector<std::string> HomeFolders()
{
    std::vector<std::string> homes;
    if (const char* v = std::getenv("HOME"); v && *v)
        homes.emplace_back(v);
    if (std::string profile = platform::GetUserProfileDir(); !profile.empty())
        homes.push_back(profile);
    return homes;
}

// Brings a path into one comparable form: links and dots are resolved as far as the path exists,
// and the rest is tidied as text. If the file system reports an error, the whole path is tidied as
// text only.
std::string Canonical(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(path), ec);
    if (ec)
        p = fs::path(path).lexically_normal();
    std::string s = p.string();
    // "/home/u/" and "/home/u" must compare equal, so trailing separators go; the size test keeps
    // "/" itself.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}
} // namespace

bool myPathFileExists(const std::string& path)
{
    if (path.empty())
        return false;
    // The overload with an error code does not throw on a file system error; such a path counts as
    // not existing.
    std::error_code ec;
    return fs::exists(fs::path(path), ec);
}

bool myPathIsDir(const std::string& path)
{
    if (path.empty())
        return false;
    // Text of separators alone counts as a folder without asking the file system; a drive root is
    // looked up like any other path.
    if (IsRoot(path) && !IsDriveRoot(path))
        return true;
    std::error_code ec;
    return fs::is_directory(fs::path(path), ec);
}

bool IsAbsolutePath(const char* path)
{
    // The tests below read the characters in order and stop at the first mismatch, so a text
    // shorter than three characters is not read past its terminator. "C:" alone is not absolute,
    // as a separator must follow the colon.
    if (!path || !*path)
        return false;
    if (IsSep(path[0]))
        return true;
    // Drive paths of stored Windows paths.
    return path[1] == ':' && IsSep(path[2]) && std::isalpha(static_cast<unsigned char>(path[0]));
}

std::string GetFileDir(const std::string& path)
{
    // A file directly under the root, such as "/a", gives an empty folder, just as a name without
    // a separator does.
    size_t pos = LastSep(path);
    if (pos == std::string::npos || pos == 0)
        return {};
    return path.substr(0, pos);
}

std::string GetFileName(const std::string& path)
{
    size_t pos = LastSep(path);
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string GetFileExt(const std::string& path)
{
    std::string name = GetFileName(path);
    size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string StripFileExt(const std::string& path)
{
    // The search for the dot starts at the last separator or colon, so dots in folder names stay:
    // "/a.b/c.d.e" becomes "/a.b/c".
    size_t start = path.find_last_of("/\\:");
    if (start == std::string::npos)
        start = 0;
    size_t dot = path.find('.', start);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

// Letter case is ignored in the comparison, but the returned rest keeps its own. A path equal to
// the folder gives an empty text.
std::string StripDirPrefix(const std::string& path, const std::string& dir)
{
    if (dir.empty() || path.size() < dir.size())
        return path;
    if (!EqualNoCase(std::string_view(path).substr(0, dir.size()), dir))
        return path;
    if (path.size() == dir.size())
        return {};
    // The folder must end at a separator: "/x/Climates2/a" does not lie in
    // "/x/Climates". A folder given with its trailing separator is fine too.
    if (IsSep(dir.back()))
        return path.substr(dir.size());
    if (!IsSep(path[dir.size()]))
        return path;
    return path.substr(dir.size() + 1);
}

// Each pass cancels one step and rescans the shorter text. In "/a/b/../c" the ".." is at 5, the
// search back from 3 stops at the separator at 2, and "/a" + "/c" remains. Single "." steps are
// left alone.
std::string ResolvePathDots(const std::string& path)
{
    std::string s = path;
    for (;;)
    {
        // The first ".." that is a whole step.
        size_t pos = std::string::npos;
        // Taking the first ".." ensures that the step before it is not itself a "..". Names that
        // merely contain two dots, such as "a..b", are passed over.
        for (size_t i = s.find(".."); i != std::string::npos; i = s.find("..", i + 1))
        {
            bool startOk = i == 0 || IsSep(s[i - 1]);
            bool endOk = i + 2 == s.size() || IsSep(s[i + 2]);
            if (startOk && endOk)
            {
                pos = i;
                break;
            }
        }
        // A ".." at the very start, or right after a leading separator, has no step before it to
        // cancel, so the work ends here.
        if (pos == std::string::npos || pos < 2)
            return s;
        // The separator before the step that the ".." cancels.
        size_t j = pos - 2;
        for (;;)
        {
            if (IsSep(s[j]))
                break;
            // The step to cancel is the first of a relative path, with no separator before it, so
            // "a/../b" is returned as it is.
            if (j == 0)
                return s;
            --j;
        }
        std::string rest = s.substr(pos + 2);
        // "/a/.." leaves the root, not the empty text.
        if (j == 0 && rest.empty())
            rest = s.substr(0, 1);
        s = s.substr(0, j) + rest;
    }
}

bool GetRelativePath(const std::string& fileName, const std::string& dir, std::string& out)
{
    if (!IsAbsolutePath(fileName))
        return ReportFailure("GetRelativePath", "lpFileName must be an absolute path");
    if (!IsAbsolutePath(dir))
        return ReportFailure("GetRelativePath", "lpDir must be an absolute path");
    // Cleared only after both checks, so a refused call leaves out untouched. As it happens before
    // the paths are split, out must not be the same string as either of them.
    out.clear();
    std::vector<std::string> f = SplitPath(fileName), d = SplitPath(dir);
    // Paths on different drives have no relative form.
    bool fileDrive = !f.empty() && IsDriveRoot(f[0]);
    bool dirDrive = !d.empty() && IsDriveRoot(d[0]);
    if (fileDrive != dirDrive || (fileDrive && !EqualNoCase(f[0], d[0])))
    {
        out = fileName;
        return true;
    }
    // Steps up from the folder to the last shared step, then down to the file: "/a/b/c.txt"
    // relative to "/a/d" shares "a", goes up once for "d" and gives "../b/c.txt".
    size_t common = 0;
    while (common < f.size() && common < d.size() && f[common] == d[common])
        ++common;
    for (size_t i = common; i < d.size(); ++i)
        out += "../";
    for (size_t i = common; i < f.size(); ++i)
    {
        out += f[i];
        if (i + 1 < f.size())
            out += '/';
    }
    return true;
}

bool CreateDir(const std::string& path)
{
    if (path.empty())
        return false;
    if (myPathIsDir(path))
        return true;
    // Each prefix that ends before a separator, the root excepted.
    for (size_t i = 1; i < path.size(); ++i)
    {
        // Acts once for each run of separators: in "/a//b" only the first one after "a" ends a
        // prefix.
        if (!IsSep(path[i]) || IsSep(path[i - 1]))
            continue;
        std::string prefix = path.substr(0, i);
        if (myPathIsDir(prefix) || IsDriveRoot(prefix))
            continue;
        // Another thread or process may create the folder between the test above and this call, so
        // "already exists" is no failure here.
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
        {
            // Saved at once, because building the message may change errno.
            int err = errno;
            ReportError("CreateDir error:\r\n - call to _mkdir failed for '" + prefix + "' in '" + path +
                        "' (error code " + std::to_string(err) + ": '" + SysErrorText(err) + "').");
            return false;
        }
    }
    // With a trailing separator the loop has already made the folder: for "/a/b/" this call finds
    // "/a/b" existing, and the test below turns that into success.
    int err = ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
    // "Already exists" counts only when what exists is a folder.
    if (err == EEXIST && myPathIsDir(path))
        err = 0;
    if (err != 0)
    {
        ReportError("CreateDir error:\r\n - call to _mkdir failed for '" + path + "' (error code " +
                    std::to_string(err) + ": '" + SysErrorText(err) + "').");
        return false;
    }
    return true;
}

bool DeleteDir(const std::string& path)
{
    if (path.empty() || IsRoot(path))
        return false;
    if (path.size() >= PATH_MAX)
        return ReportFailure("DeleteDir", "path is too long");
    // The comparison needs the resolved path, so that a link or a path with ".." leading to the
    // root or a home folder is refused as well.
    const std::string target = Canonical(path);
    bool refused = target.empty() || target == "/";
    for (const std::string& home : HomeFolders())
        refused = refused || target == Canonical(home);
    if (refused)
    {
        ReportError("DeleteDir error:\r\n - refusing to delete '" + path + "'");
        return false;
    }
    WriteLogStr("DeleteDir(\"" + path + "\")");
    std::error_code ec;
    // symlink_status looks at a link itself, so a link whose target is gone still counts as
    // present. A path that does not exist returns false.
    if (!fs::exists(fs::symlink_status(fs::path(path), ec)))
        return false;
    // A failure partway returns false, but what was removed until then stays removed.
    fs::remove_all(fs::path(path), ec);
    return !ec;
}

std::string Join(const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    return IsSep(dir.back()) ? dir + name : dir + "/" + name;
}
