#pragma once
// A file opened for reading by a format plug-in: only a regular file is
// opened (a folder, device or FIFO named like a map file is refused at once,
// without waiting on it; Refusal() says what it is), and its size is known
// before the header is trusted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class CqInFile
{
  public:
    CqInFile() = default;
    ~CqInFile();
    CqInFile(const CqInFile&) = delete;
    CqInFile& operator=(const CqInFile&) = delete;

    bool Open(const std::string& path);
    bool IsOpen() const { return m_File != nullptr; }
    // After a failed Open: the text naming what the path is when it is no
    // regular file; empty when the file could not be opened (missing, say).
    const std::string& Refusal() const { return m_Refusal; }
    uint64_t Size() const { return m_Size; }
    // Reads exactly bytes bytes, or fails.
    bool Read(void* out, size_t bytes);
    bool Seek(uint64_t offset);

  private:
    std::FILE* m_File = nullptr;
    uint64_t m_Size = 0;
    std::string m_Refusal;
};
