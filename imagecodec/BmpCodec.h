#pragma once
// Our own reader and writer of uncompressed BMP images, shared by the map
// storage (which loads the texture images of materials and ships its
// default ones without an image-file plug-in) and the image-file plug-in.
//
// Read: 8-bit with a palette (one channel when the palette is grey, else
// three), 24-bit (three), 32-bit without masks (three; the fourth byte is
// unused) and 32-bit with byte-aligned masks (four when there is an alpha
// mask); rows bottom-up or top-down. Written: one channel as 8-bit grey with
// a palette, three as 24-bit, four as 32-bit with an alpha mask, bottom-up.
//
// Nothing is reported here: a failure gives its reason (naming the file) for
// the caller to report in its own name.
#include <string>

#include "imagecodec/Raster.h"

// The largest width or height accepted.
constexpr int BMP_MAX_SIDE = 32768;

// On failure out is left as it was.
[[nodiscard]] bool BMP_ReadImage(const std::string& path, Raster& out, std::string& reason);
// Writes the file whole or not at all; takes 1, 3 or 4 channels.
[[nodiscard]] bool BMP_WriteImage(const std::string& path, const Raster& image, std::string& reason);
