#pragma once
// Names that come from inside files (material and vegetation names, map
// names) and become one component of a generated path.
#include <string>

// The name with anything that could lead out of the folder (separators,
// dots, drive colons) or that file systems refuse replaced by '_', cut to 200
// bytes; "material" for an empty name.
std::string maps_SafeFileName(const std::string& name);
