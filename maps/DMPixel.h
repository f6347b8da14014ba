#pragma once
// The design map's 10-byte pixel (map type 10) and the ids of its layers.
#include <cstdint>

// Layer ids and the bytes of the pixel they live in.
enum DMLayer : int
{
    DMLAYER_ALTITUDE = 0,  // bytes 0-1, signed 16-bit
    DMLAYER_PEAK = 1,      // byte 2, peak roughness
    DMLAYER_FRACTAL = 2,   // byte 3, fractal roughness
    DMLAYER_CLIFFS = 3,    // byte 4, cliffs / terraces
    DMLAYER_EROSION = 4,   // byte 5
    DMLAYER_LAKES = 5,     // byte 6
    DMLAYER_CLIMATE = 6,   // byte 7, index in the project's climates
    DMLAYER_SPECIAL = 7,   // byte 8, special terrain type
    DMLAYER_SPECIALARG = 8 // byte 9, its parameter
};

#pragma pack(push, 1)
struct DMPixel
{
    int16_t Alt = 0;
    uint8_t PeakRough = 0;
    uint8_t FracRough = 0;
    uint8_t Cliffs = 0;
    uint8_t Erosion = 0;
    uint8_t Lakes = 0;
    uint8_t Climate = 0;
    uint8_t Special = 0;
    uint8_t SpecialArg = 0;
};
#pragma pack(pop)
static_assert(sizeof(DMPixel) == 10);
