#pragma once
// Small helpers shared by the project's file operations.
#include <string>

#include "vars/CVar.h"

class CFileConfig;
class CMapGroup;
class CMapWrap;

namespace prjfile
{
// Project files are named by their last dot, so "alps.old.proj" is a
// ".proj" file and "my.a.proj" and "my.b.proj" stay apart: the text after
// the file name's last dot (empty without one), and the path without it.
std::string LastDotExt(const std::string& path);
std::string StripLastDotExt(const std::string& path);
// A map file's extension: the longest text after a dot of the file name
// that a format of the list (map name or type short name, as
// GetFormatByExt takes them) has as its extension, so that dots of map and
// project names stay in the name ("D_HF.v2.tst" is a ".tst" file) and
// formats with dotted extensions still match; without one, the text after
// the last dot. The second gives the path without that extension.
std::string MapFileExt(const std::string& path, const char* listName, int mapType);
std::string StripMapFileExt(const std::string& path, const char* listName, int mapType);
// Backslashes of a stored path as slashes.
std::string ForwardSlashes(const std::string& path);
// A file name read from a project file, as a path: a relative name is taken
// under the folder and must stay inside it after ".." steps are resolved; a
// full path stands as it is. False (out empty) for names with control
// characters and for relative names that leave the folder.
[[nodiscard]] bool ResolveStoredPath(const std::string& folder, const std::string& stored, std::string& out);

// The same path, compared as stored paths are: slashes either way, ".."
// steps resolved, letter case ignored.
bool SamePath(const std::string& a, const std::string& b);
// A mosaic opened in a format that is not native is turned into one that is.
// The project's own mosaics are converted where they are; a mosaic from
// elsewhere is never rewritten: it becomes a copy under the project (or the
// session's temporary folder while the project has no path), opened in its
// place. False with a report ("<caller> error: ..."); the map is then freed.
[[nodiscard]] bool ConvertToNativeMosaic(CMapGroup& group, CMapWrap& map, const char* caller);

} // namespace prjfile
