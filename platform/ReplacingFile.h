#pragma once
// A file written whole or not at all: the bytes go to a temporary file in
// the target's folder, which replaces the target only when everything was
// written. A process that dies in the middle leaves the old file as it was
// and nothing that stays behind:
//  - the temporary file has no name (O_TMPFILE) until it is complete; then
//    it is linked under the name ".<file>.m4trtmp" and renamed over the
//    target at once;
//  - where the file system cannot make unnamed files, it has that name
//    from the start.
// The saver holds a lock on the file (flock) while the name exists. The
// next save of the same file removes a name that nobody holds: what a
// killed process left. Saves of one file at the same time take turns on the
// name (for the moment of the rename, or for the whole save where files
// cannot be unnamed). Only that one name is looked at, so a save costs the
// same in a folder of thousands of files.
//
// The new file takes the owner (where this process may) and the rights of
// the file it replaces. A save to a symbolic link replaces the file the link
// leads to, beside that file, and the link stays.
//
// Failures give false and leave the system error number in errorCode.
#include <cstddef>
#include <string>

namespace platform
{
// How the temporary file starts: unnamed where the file system can make
// such files, or named from the start, as on a file system that cannot.
enum class TempFile
{
    UnnamedWherePossible,
    Named,
};

class ReplacingFile
{
  public:
    explicit ReplacingFile(TempFile kind = TempFile::UnnamedWherePossible) : m_Kind(kind) {}
    // Discards an uncommitted file.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Starts the temporary file for the target (the file a link leads to);
    // the target is not touched.
    [[nodiscard]] bool Open(const std::string& target, int& errorCode);
    [[nodiscard]] bool Write(const void* data, std::size_t size, int& errorCode);
    // Overwrites bytes already written (a header whose checksum is known
    // only at the end); the next Write still appends.
    [[nodiscard]] bool WriteAt(std::size_t offset, const void* data, std::size_t size, int& errorCode);
    // Puts the file in place of the target. A durable commit first waits
    // until the contents are on the disk. The file is discarded on failure.
    [[nodiscard]] bool Commit(bool durable, int& errorCode);
    // Drops the temporary file; the target stays as it was.
    void Discard();
    bool IsOpen() const { return m_Fd >= 0; }

  private:
    // Gives the file just opened the owner and rights of the target.
    bool TakeOverAtOpen(int& errorCode);

    TempFile m_Kind;
    int m_Fd = -1;
    std::string m_Target;
    // The target's folder, and the temporary name with whether the file
    // has it now.
    std::string m_Dir;
    std::string m_Temp;
    bool m_Named = false;
};

// The whole file in one call.
[[nodiscard]] bool WriteFileReplacing(const std::string& target, const void* data, std::size_t size,
                                      bool durable, int& errorCode,
                                      TempFile kind = TempFile::UnnamedWherePossible);
} // namespace platform
