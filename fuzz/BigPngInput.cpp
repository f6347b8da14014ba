// Writes an input of fuzz_image_map that is too big to keep among the seeds:
// the codec byte of a PNG loaded into a byte map, then a grey PNG of the
// given side whose pixels run (x + y) mod 256, so that a row or a column out
// of place shows. The tests make one above the size where a map becomes a
// mosaic and replay it.
//
//   fuzz_big_png_input <file> <side>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "PngFile.h"
#include "imagecodec/Raster.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <file> <side>\n", argv[0]);
        return 2;
    }
    const std::string file = argv[1];
    const long side = std::strtol(argv[2], nullptr, 10);
    std::string reason;
    Raster image;
    if (side < 1 || side > RASTER_MAX_SIDE ||
        !RASTER_Allocate(image, static_cast<int32_t>(side), static_cast<int32_t>(side), 1, reason))
    {
        std::fprintf(stderr, "cannot make a %ld-pixel square: %s\n", side, reason.c_str());
        return 1;
    }
    for (size_t y = 0; y < static_cast<size_t>(side); ++y)
        for (size_t x = 0; x < static_cast<size_t>(side); ++x)
            image.Pixels[y * static_cast<size_t>(side) + x] = static_cast<uint8_t>(x + y);
    const std::string png = file + ".png";
    if (!PNG_WriteImage(png, image, reason))
    {
        std::fprintf(stderr, "cannot write %s: %s\n", png.c_str(), reason.c_str());
        return 1;
    }
    std::ifstream in(png, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.put('\0'); // PNG, a byte map, nothing in the map before
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    std::error_code ec;
    std::filesystem::remove(png, ec);
    if (bytes.empty() || !out)
    {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}
