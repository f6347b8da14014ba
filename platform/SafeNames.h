#pragma once
// Names that files supply (a mosaic's name in its master file, a map's name
// in a project file) become parts of folder and file names. Only plain names
// may do that: not empty, no path separator, not "." or "..", no ".." inside
// and no control character.
#include <string>

[[nodiscard]] bool IsSafeName(const std::string& name);
