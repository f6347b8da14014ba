#pragma once
// One water body of the project's water-body list (type id 310), as the water
// flooding made it.
#include <cstdint>
#include <string>

class CWaterBody
{
public:
    std::string Name;
    int32_t WaterID = 0; // identifier in the project's water-body list
    int32_t xCoord = 0;  // a pixel of the body
    int32_t yCoord = 0;
    uint8_t Type = 0;    // type code set by the flooding
    float WaterLevel = 0.0f;
    int64_t nPixels = 0;
};
