/*
 * Walks a folder tree depth first and appends the path of each matching file to a CVarList as an
 * unnamed string. The two public functions start a count at zero and hand it by reference to a
 * recursive helper, which lists one folder, sorts it, goes down into subfolders as they come up in
 * that order and adds files through AddPath. A false result from AddPath runs back up through
 * every level and ends the search, while the items added before it stay in the list and in the
 * count.
 */
#include "app/FileSearch.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "vars/CVarList.h"

namespace fs = std::filesystem;

namespace
{
// Adds one unnamed string item; reports with the caller's name on failure.
bool AddPath(CVarList& list, const std::string& path, const char* caller)
{
    CVar* var = nullptr;
    if (!list.Create(VarID_string, nullptr, &var) || !var)
        return ReportFailure(caller, "cannot create string value");
    if (!var->SetValue(&path))
        return ReportFailure(caller, "cannot set string value");
    return true;
}

// Entries of one folder in name order, so that results do not depend on the
// order the file system happens to return them.
bool ListFolder(const std::string& dir, std::vector<fs::directory_entry>& entries)
{
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return false;
    for (; it != fs::directory_iterator(); it.increment(ec))
    {
        if (ec)
            break;
        entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) {
                  // Names are compared by character code, so case matters: "B.txt" sorts before
                  // "a.txt".
                  return a.path().filename().string() < b.path().filename().string();
              });
    return true;
}

// Folders are searched unless they are symbolic links, which could loop.
bool IsSearchableFolder(const fs::directory_entry& e)
{
    std::error_code ec;
    return e.is_directory(ec) && !e.is_symlink(ec);
}

// Follows symbolic links, so a link to a folder counts as a folder: the searches neither enter it
// nor compare its name as a file.
bool IsFolderEntry(const fs::directory_entry& e)
{
    std::error_code ec;
    return e.is_directory(ec);
}

// Returns false when a failure ended the search; count holds the paths added.
bool FindFileIn(const std::string& dir, const std::string& pattern, unsigned flags, CVarList& list, int& count)
{
    std::vector<fs::directory_entry> entries;
    // A folder that cannot be opened counts as one without matches, so the search goes on with its
    // neighbours.
    if (!ListFolder(dir, entries))
        return true;
    // For "*.txt" ext becomes "txt". "*.*" sets all, which also takes files without an extension.
    // Any other pattern has to equal the whole file name.
    const bool byExt = pattern.size() >= 2 && pattern.compare(0, 2, "*.") == 0;
    const bool all = byExt && EqualNoCase(pattern, "*.*");
    const std::string ext = byExt ? pattern.substr(2) : std::string();
    for (const auto& e : entries)
    {
        const std::string name = e.path().filename().string();
        if (IsFolderEntry(e))
        {
            if (!(flags & FINDFILE_THIS_FOLDER_ONLY) && IsSearchableFolder(e))
                if (!FindFileIn(Join(dir, name), pattern, flags, list, count))
                    return false;
            continue;
        }
        bool match = all || (byExt ? EqualNoCase(GetFileExt(name), ext) : EqualNoCase(name, pattern));
        if (!match)
            continue;
        if (!AddPath(list, Join(dir, name), "FindFile"))
            return false;
        ++count;
    }
    return true;
}

bool FindByExtIn(const std::string& dir, const std::string& ext, CVarList& list, int& count)
{
    std::vector<fs::directory_entry> entries;
    if (!ListFolder(dir, entries))
        return true;
    for (const auto& e : entries)
    {
        const std::string name = e.path().filename().string();
        if (IsFolderEntry(e))
        {
            // A linked folder fails the first test and is passed over; false is returned only when
            // the nested search failed.
            if (IsSearchableFolder(e) && !FindByExtIn(Join(dir, name), ext, list, count))
                return false;
            continue;
        }
        if (!EqualNoCase(GetFileExt(name), ext))
            continue;
        if (!AddPath(list, Join(dir, name), "RecursiveFindByExt"))
            return false;
        ++count;
    }
    return true;
}
} // namespace

int FindFile(const std::string& dir, const std::string& pattern, unsigned flags, CVarList& list)
{
    int count = 0;
    // The success flag is dropped: after a failure the caller gets the number of paths added up to
    // then.
    FindFileIn(dir, pattern, flags, list, count);
    return count;
}

int RecursiveFindByExt(const std::string& dir, const std::string& ext, CVarList& list)
{
    int count = 0;
    FindByExtIn(dir, ext, list, count);
    return count;
}
