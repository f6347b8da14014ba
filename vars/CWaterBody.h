#pragma once
// One water body of the project's water-body list (type id 310), as the water
// flooding made it.
#include <cstdint>
#include <string>

class CWaterBody
{
public:
    std::string Name;
    // Identifier in the project's water-body list: 16 bits, as the water-map
    // pixel carries it.
    uint16_t WaterID = 0;
    int32_t xCoord = 0;  // a pixel of the body
    int32_t yCoord = 0;
    uint8_t Type = 0;    // type code set by the flooding
    float WaterLevel = 0.0f;
    int64_t nPixels = 0;
};
