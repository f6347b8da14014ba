#pragma once
// Files named by settings and lists that live in a folder of the resources
// (overlays, scripts, graphs). An absolute name is the user's own choice and
// is used as it stands; a relative one is looked up in the folder and must
// not climb out of it.
#include <string>

// The file of name under resources/subFolder; false when a relative name
// leaves that folder or is empty.
[[nodiscard]] bool ResolveResourceFileIn(const std::string& resources, const std::string& name, const char* subFolder,
                                         std::string& path);
// The same under the resources folder of the settings ("M4TR.Resources");
// false also when that setting is missing.
[[nodiscard]] bool ResolveResourceFile(const std::string& name, const char* subFolder, std::string& path);
