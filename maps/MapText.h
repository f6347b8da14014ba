#pragma once
// printf-style formatting of the map code's report texts. The format is
// always a literal of ours; names that come from files or plug-ins only ever
// travel as %s arguments.
#include <cstdint>
#include <string>

std::string maps_Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The short type name of a map type code, or "unknown" (for texts only).
std::string maps_TypeShortName(int type);

