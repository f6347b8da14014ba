#pragma once
// TER files of versions 3 and 5 and the open project: the import fills the
// heightfield, the material group map, the alpha maps and their settings;
// the export writes a 256 x 256 window of them.
#include <cstdint>
#include <cstdio>
#include <string>

namespace M4TRio_ZevoveDAV
{
// The file is open for binary reading just after the version byte; the
// import closes it on every path. The whole file is read and checked before
// the project is touched.
bool ImportTER3(std::FILE* file, const std::string& path);
bool ImportTER5(std::FILE* file, const std::string& path);

// Opens, recognises and reads one file whole; only a file read without
// fault replaces the open project (after the offer to save its changes) by
// a new one that it fills.
enum class ImportOutcome
{
    Failed,    // reported
    Cancelled, // the user kept the open project
    Read,
};
ImportOutcome ImportTERAsked(const std::string& path);
// False only when the import failed.
bool ImportTER(const std::string& path);

// Null texts count as empty.
bool ExportTER3(const char* FileName, const char* TexDir, int32_t x0, int32_t y0, float zOffset, float zScale,
                const char* HeightfieldScript, const char* TextureScript, uint32_t Flags);
bool ExportTER5(const char* FileName, const char* TexDir, int32_t x0, int32_t y0, float zOffset, float zScale,
                const char* HeightfieldScript, const char* TextureScript, const char* NeighbourFilenameX,
                const char* NeighbourFilenameY, uint32_t Flags);

// The text with its backslash escapes (\0 \" \\ \n \r \t) replaced; false
// with the reason at an unknown escape.
bool UnescapeText(const std::string& text, std::string& out, std::string& reason);
} // namespace M4TRio_ZevoveDAV
