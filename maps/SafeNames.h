#pragma once
// Names that come from inside files (material, vegetation-type and map names)
// and become one part of a generated file or folder name.
#include <string>

// The name reduced to one safe path component: anything that could lead out
// of the folder (separators, dots, drive colons) or that file systems refuse
// becomes '_'; at most 200 bytes; never empty ("material" stands in).
std::string maps_SafeFileName(const std::string& name);
