/*
 * Creates a folder for this user alone or checks the one already there. Whatever stands at the
 * path after mkdir goes through the same tests, new or old, and the first test that fails decides
 * the status.
 */
#include "platform/PrivateFolder.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
PrivateFolderStatus MakePrivateFolder(const std::string& path, int& errorCode)
{
    if (path.empty())
    {
        errorCode = ENOENT;
        return PrivateFolderStatus::CannotCreate;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    {
        if (errno != ENOENT)
        {
            errorCode = errno;
            return PrivateFolderStatus::CannotCreate;
        }
        // ENOENT means that a parent is missing. The parents get ordinary rights, only the last
        // folder 0700; an error in making them is dropped because the second mkdir then fails and
        // reports it.
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        {
            errorCode = errno;
            return PrivateFolderStatus::CannotCreate;
        }
    }
    // Checked after the creation: a name planted before it is refused here.
    struct stat st{};
    // lstat looks at the link itself; stat would follow it and judge its target.
    if (::lstat(path.c_str(), &st) != 0)
    {
        errorCode = errno;
        return PrivateFolderStatus::CannotCreate;
    }
    // Set ahead for the refusals below, and cleared only once all of them are passed.
    errorCode = EACCES;
    if (S_ISLNK(st.st_mode))
        return PrivateFolderStatus::Link;
    if (!S_ISDIR(st.st_mode))
        return PrivateFolderStatus::NotAFolder;
    if (st.st_uid != ::geteuid())
        return PrivateFolderStatus::OtherOwner;
    // Any right for group or others refuses the folder: 0750 & 077 leaves 050, while 0700 leaves
    // 0.
    if ((st.st_mode & 077) != 0)
        return PrivateFolderStatus::OpenToOthers;
    errorCode = 0;
    return PrivateFolderStatus::Ready;
}

const char* DescribePrivateFolderStatus(PrivateFolderStatus status)
{
    switch (status)
    {
    case PrivateFolderStatus::Ready:
        return "is ready";
    case PrivateFolderStatus::CannotCreate:
        return "cannot be created";
    case PrivateFolderStatus::NotAFolder:
        return "is not a folder";
    case PrivateFolderStatus::Link:
        return "is a symbolic link";
    case PrivateFolderStatus::OtherOwner:
        return "belongs to another user";
    case PrivateFolderStatus::OpenToOthers:
        return "is open to other users (its mode must be 0700)";
    }
    return "cannot be used";
}
} // namespace platform
