#pragma once
// An image between a file and a map: rows from the top, 1 (grey), 2 (grey
// and alpha), 3 (red, green, blue) or 4 (red, green, blue, alpha) bytes per
// pixel, the layout of the map types BYTE, RGB and RGBA.
#include <cstdint>
#include <string>
#include <vector>

struct Raster
{
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Channels = 0;
    std::vector<uint8_t> Pixels;

    size_t RowBytes() const { return static_cast<size_t>(Width) * static_cast<size_t>(Channels); }
};

// The largest side and pixel count accepted from a file or a map: big enough
// for any texture or export, small enough that a forged header cannot make
// us allocate without bound.
constexpr int64_t RASTER_MAX_SIDE = 65535;
constexpr int64_t RASTER_MAX_PIXELS = int64_t(1) << 28;

// Checks a size read from a file before anything is allocated for it; false
// with the reason when it is out of bounds.
[[nodiscard]] bool RASTER_SizeFits(int64_t width, int64_t height, std::string& reason);
// Allocates the pixels of a size that fits; false with the reason when the
// memory cannot be had.
[[nodiscard]] bool RASTER_Allocate(Raster& raster, int32_t width, int32_t height, int32_t channels,
                                   std::string& reason);
// Starts a raster that a decoder fills from the top: the size is checked
// and set, but the pixels are added with the rows (RASTER_GrowRows), so that
// a stream that ends early has cost only the rows it held, not the whole
// image its header declared.
[[nodiscard]] bool RASTER_Begin(Raster& raster, int32_t width, int32_t height, int32_t channels,
                                std::string& reason);
// Makes the first `rows` rows of a started raster addressable (new rows are
// zero); false with the reason when the memory cannot be had.
[[nodiscard]] bool RASTER_GrowRows(Raster& raster, int32_t rows, std::string& reason);
// Turns the pixels into 1, 3 or 4 channels: grey is repeated into colour,
// colour becomes grey by its luminance, a missing alpha is opaque and an
// alpha that is not wanted is dropped.
[[nodiscard]] bool RASTER_Convert(Raster& raster, int32_t channels, std::string& reason);
