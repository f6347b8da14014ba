#pragma once
// JPEG files through libjpeg. Reading gives grey images one channel and
// colour images three; CMYK images are refused. A file whose data ends
// early (at the end of the file or at a marker, as in a cut file with an end
// marker appended) is an error, not a picture padded with grey; the pixels
// grow with the rows decoded, so such a file fails without the memory its
// header declared. (Arithmetic-coded data may end early by the standard and
// is read as the zeros it then stands for.) Writing takes one or three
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
