#pragma once
// Folders that only this user may enter: the temporary folder of the
// sessions and the mailslot folder. Anything else would let another user of
// the machine plant a link or a file where ours go, or read them.
#include <string>

namespace platform
{
enum class PrivateFolderStatus
{
    Ready,
    CannotCreate, // errorCode says why
    NotAFolder,
    Link,
    OtherOwner,
    OpenToOthers, // group or other users have rights
};

// Creates the folder (mode 0700; missing parents as usual) or checks the one
// that exists: a real folder, not a symbolic link, owned by this process's
// user, with no rights for group or others. A folder that fails the check
// is left as it is. errorCode: the system error number (EACCES for a
// refused folder).
[[nodiscard]] PrivateFolderStatus MakePrivateFolder(const std::string& path, int& errorCode);

// What the status says of the folder, to follow its path in a report: "is a
// symbolic link", ...
const char* DescribePrivateFolderStatus(PrivateFolderStatus status);
} // namespace platform
