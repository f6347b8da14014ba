#pragma once
// PNG files through libpng. Reading accepts every colour type and depth:
// palettes become colour, small grey depths 8 bits, a transparency chunk an
// alpha channel and 16-bit samples 8-bit ones. A header that declares more
// pixels than the file's compressed data can hold is refused before anything
// is allocated, and the pixels of a plain (not interlaced) image grow with
// the rows decoded. Writing stores 8-bit grey,
// grey and alpha, colour or colour and alpha as the raster's channels say.
//
// libpng reports its errors by a long jump; it jumps only across its own C
// frames, back into the one function of ours that set the jump.
#include <string>

#include "imagecodec/Raster.h"

// On failure reason says why and out is left as it was.
[[nodiscard]] bool PNG_ReadImage(const std::string& path, Raster& out, std::string& reason);
// Writes the file whole or not at all.
[[nodiscard]] bool PNG_WriteImage(const std::string& path, const Raster& image, std::string& reason);
