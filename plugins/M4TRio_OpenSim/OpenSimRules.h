#pragma once
// The texts of the OpenSim export dialog, without the host.
#include <string>

namespace opensim
{
// "%.0f" for a whole number, "%f" otherwise.
std::string SeaLevelText(float seaLevel);
// The leading decimal number of the text; 0 when it starts with none.
float ParseSeaLevel(const std::string& text);
// The extension from the first dot of the file name (not of its folders);
// empty when there is none.
std::string ExtensionOf(const std::string& path);
// ".r32" appended when the name has no extension.
std::string WithR32Extension(const std::string& path);
// The file name without folder and extension.
std::string BaseNameOf(const std::string& path);
// The name the dialog proposes for a project file: "<name>_HF.r32"; empty
// for a project without a file.
std::string ProposedFileName(const std::string& projectPath);
} // namespace opensim
