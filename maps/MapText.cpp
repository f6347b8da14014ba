/*
 * Looks up a type's short name, with a fixed word when that fails.
 */
#include "maps/MapText.h"

#include "base/MapTypes.h"

std::string maps_TypeShortName(int type)
{
    std::string name;
    if (!GetMapTypeShortName(type, name))
        name = "unknown";
    return name;
}
