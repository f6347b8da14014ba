#pragma once
#include <string>

// The short type name of a map type code, or "unknown" (for texts only).
std::string maps_TypeShortName(int type);
