#pragma once
// printf-style formatting of our own message texts. Only literal formats of
// this code go here; names and texts from programs, files or plug-ins are
// always passed as arguments, never as the format.
#include <string>

namespace prj
{
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Compares two texts ignoring ASCII letter case.
bool EqualsNoCase(const std::string& a, const std::string& b);
} // namespace prj
