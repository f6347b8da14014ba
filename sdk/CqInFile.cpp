/*
 * Wraps one stdio stream: Open takes it over from the platform helper and records its size, and
 * Read and Seek fail while none is open.
 */
#include "sdk/CqInFile.h"

#include <climits>
#include <sys/stat.h>

#include "platform/RegularFile.h"

CqInFile::~CqInFile()
{
    if (m_File)
        std::fclose(m_File);
}

bool CqInFile::Open(const std::string& path)
{
    if (m_File)
        std::fclose(m_File);
    m_File = nullptr;
    m_Size = 0;
    m_File = platform::OpenRegularFileStream(path, m_Refusal).release();
    if (!m_File)
        return false;
    struct stat st
    {
    };
    if (::fstat(::fileno(m_File), &st) != 0)
    {
        // Without a size the stream is given up, so Open succeeds only with both.
        std::fclose(m_File);
        m_File = nullptr;
        return false;
    }
    m_Size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool CqInFile::Read(void* out, size_t bytes)
{
    return m_File && std::fread(out, 1, bytes, m_File) == bytes;
}

bool CqInFile::Seek(uint64_t offset)
{
    // fseek takes a long, so a larger offset is refused before the cast could change it.
    return m_File && offset <= static_cast<uint64_t>(LONG_MAX) &&
           std::fseek(m_File, static_cast<long>(offset), SEEK_SET) == 0;
}
