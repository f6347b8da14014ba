#pragma once
// DDS files without compression, for the base textures of terrain exports:
// one surface, no mip-maps, 24-bit colour (blue, green, red in each pixel,
// as the colour masks of the header say), rows from the top. Reading also
// takes 32-bit colour with or without alpha and 8-bit luminance; compressed
// surfaces are refused.
#include <string>

#include "imagecodec/Raster.h"

// On failure reason says why and out is left as it was.
[[nodiscard]] bool DDS_ReadImage(const std::string& path, Raster& out, std::string& reason);
// Writes the raster's colour (3 channels) whole or not at all.
[[nodiscard]] bool DDS_WriteImage(const std::string& path, const Raster& image, std::string& reason);
