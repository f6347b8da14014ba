#pragma once
// The copy behind the named host function "file.Copy". Plug-ins pass the
// flag bits of the shell's file operation; of those, only the ones below are
// honoured, and they are carried out with std::filesystem: no shell or other
// program ever runs for a copy.
#include <filesystem>
#include <string>

enum : unsigned
{
    FILECOPY_MULTIDESTFILES = 0x1,
    FILECOPY_SILENT = 0x4,
    FILECOPY_NOCONFIRMATION = 0x10,  // replace existing files
    FILECOPY_ALLOWUNDO = 0x40,
    FILECOPY_FILESONLY = 0x80,       // a wildcard source takes files only
    FILECOPY_NOCONFIRMMKDIR = 0x200, // create a missing destination folder
    FILECOPY_NOERRORUI = 0x400,
    FILECOPY_NORECURSION = 0x1000,   // a folder is copied without its sub-folders
    FILECOPY_MASK = 0x16D5,
};

// The bits of Flags that are passed on.
constexpr unsigned HostFn_CopyFlagMask(unsigned flags)
{
    return flags & FILECOPY_MASK;
}
// The filesystem options of one copy of a file or folder.
std::filesystem::copy_options HostFn_CopyOptions(unsigned flags, bool folder);

// Copies src (a file or folder, or a wildcard pattern "*" / "?" in its last
// part) to dst: into dst when dst is a folder or several sources match, else
// as dst. Existing files are replaced only with FILECOPY_NOCONFIRMATION;
// without it such a copy fails and the file is kept. A missing destination
// folder is created only with FILECOPY_NOCONFIRMMKDIR. True when every copy
// succeeded.
[[nodiscard]] bool HostFn_CopyFiles(const std::string& src, const std::string& dst, unsigned flags);
