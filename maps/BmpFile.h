#pragma once
// Our own reader and writer of uncompressed 24-bit BMP images, so that the
// program can load the texture images of materials (and ship its default
// ones) without an image-file plug-in. Only that one form is supported:
// bottom-up or top-down rows, BI_RGB, no palette.
#include <cstdint>
#include <string>
#include <vector>

class CMapWrap;

// An image as rows from the top, three bytes per pixel in the order red,
// green, blue.
struct BmpImage
{
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgb;
};

// The largest width or height accepted.
constexpr int BMP_MAX_SIDE = 32768;

[[nodiscard]] bool BMP_ReadImage(const std::string& path, BmpImage& out);
// Writes the file whole or not at all.
[[nodiscard]] bool BMP_WriteImage(const std::string& path, const BmpImage& image);

// Loads the image into the map as map type 3 (RGB) or 30 (terrain normals,
// each byte b stored as the signed value b - 128), in RAM, with the scale and
// wrap flag given. The map keeps its old content when the file cannot be read.
[[nodiscard]] bool BMP_LoadMapFile(const std::string& path, CMapWrap& map, int mapType, float horizScale, bool wrap);
// Writes a map of type 3 or 30 (the inverse of the load).
[[nodiscard]] bool BMP_SaveMapFile(const std::string& path, CMapWrap& map);
