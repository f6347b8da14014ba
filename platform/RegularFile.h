#pragma once
// Files opened for reading only when they are regular files. Opening a FIFO
// for reading waits until something writes to it, and a device, socket or
// folder is no file to read: named where a file is expected (a map file on
// the command line, a project, a script, a picture), such a path is refused
// at once, before anything reads from it. The path is looked at first, so a
// device is never opened; the open itself does not wait (O_NONBLOCK) and is
// checked again on what was opened (fstat), so nothing swapped in between
// slips through. The file is then read as usual (blocking).
//
// A refusal fills `refusal` with a text that names the path and says what it
// is ("'/x/map.hff' is a FIFO, not a regular file"). Any other failure (a
// missing file, no right to read it) leaves `refusal` empty and errno set, so
// the caller reports it in its usual words.
#include <cstdio>
#include <memory>
#include <string>

namespace platform
{
struct StdioFileCloser
{
    void operator()(std::FILE* file) const
    {
        if (file)
            std::fclose(file);
    }
};
using ReadFilePtr = std::unique_ptr<std::FILE, StdioFileCloser>;

// The descriptor of the file opened for reading (close-on-exec), or -1.
[[nodiscard]] int OpenRegularFile(const std::string& path, std::string& refusal);
// The same file as a binary stdio stream, or null.
[[nodiscard]] ReadFilePtr OpenRegularFileStream(const std::string& path, std::string& refusal);
// The whole file; false when it cannot be opened or read.
[[nodiscard]] bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& refusal);
// For a path handed on to code that opens it itself: false with the refusal
// when something exists there that is not a regular file; true otherwise
// (also when nothing is there: the open reports that).
[[nodiscard]] bool NoIrregularFileAt(const std::string& path, std::string& refusal);
} // namespace platform
