#pragma once
// JPEG files through libjpeg. Reading gives grey images one channel and
// colour images three; CMYK images are refused. A file that ends early is
// an error, not a picture padded with grey. Writing takes one or three
// channels at a quality of 1 to 100.
//
// libjpeg reports its errors through an exit handler that jumps back into
// the one function of ours that set the jump, across libjpeg's C frames only.
#include <string>

#include "imagecodec/Raster.h"

// On failure reason says why and out is left as it was.
[[nodiscard]] bool JPEG_ReadImage(const std::string& path, Raster& out, std::string& reason);
// Writes the file whole or not at all.
[[nodiscard]] bool JPEG_WriteImage(const std::string& path, const Raster& image, int quality, std::string& reason);
