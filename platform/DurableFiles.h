#pragma once
// Renames that never replace a file, and the syncs that put a folder's
// entries and a file system's writes on the disk, for switches of files
// that must survive a crash: a step of such a switch counts as done only
// once its folder was synced.
//
// Failures give false and leave the system error number in errorCode.
#include <cstdint>
#include <string>

namespace platform
{
// What tells one file of a folder from another that later takes its name:
// a rename keeps all of it, a rewrite (a new file put in place) does not.
// The device is left out: it may differ after the disk is mounted again.
struct FileIdentity
{
    uint64_t Inode = 0;
    uint64_t Size = 0;
    int64_t ModifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of a regular file (links are not followed); false for a
// missing file or anything else (ENOENT, or EINVAL for what is no file).
[[nodiscard]] bool GetFileIdentity(const std::string& path, FileIdentity& out, int& errorCode);

// Renames from to to, failing with EEXIST when to exists (whatever it is):
// renameat2 with RENAME_NOREPLACE, or, on a file system without it, a link
// under the new name and the old name removed (regular files only). A crash
// between the two leaves both names on the same file.
[[nodiscard]] bool RenameNoReplace(const std::string& from, const std::string& to, int& errorCode);
// Makes the folder's entries (names made, renamed or removed in it) durable.
[[nodiscard]] bool SyncFolder(const std::string& folder, int& errorCode);
// Writes everything that the file system holding path has in memory to its
// disk: the contents of many files at once, cheaper than one sync a file.
[[nodiscard]] bool SyncFileSystemOf(const std::string& path, int& errorCode);
} // namespace platform
