// PNG files through the image plug-in's reader: an image that is read has
// the pixels its size and channels call for, and written again it reads
// back unchanged.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "PngFile.h"

using m4tr::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    m4tr::fuzz::Init();
    const std::string path = m4tr::fuzz::WriteInput("png/in.png", data, size);
    Raster image;
    std::string reason;
    if (!PNG_ReadImage(path, image, reason))
    {
        if (reason.empty() || !image.Pixels.empty())
            Fail("a refused PNG gave no reason or left pixels behind");
        return 0;
    }
    if (image.Width < 1 || image.Height < 1 || image.Channels < 1 || image.Channels > 4 ||
        image.Pixels.size() != image.RowBytes() * static_cast<size_t>(image.Height))
        Fail("a PNG was read into pixels that do not match its size");
    // Small images only: the round trip is for correctness, not for speed.
    if (image.Pixels.size() > (size_t(1) << 18))
        return 0;
    const std::string again = m4tr::fuzz::WorkDir() / "png" / "again.png";
    Raster back;
    if (!PNG_WriteImage(again, image, reason) || !PNG_ReadImage(again, back, reason))
        Fail("an image read from a PNG cannot be written and read again: " + reason);
    if (back.Width != image.Width || back.Height != image.Height || back.Channels != image.Channels ||
        back.Pixels != image.Pixels)
        Fail("a PNG written from a read image reads back different");
    return 0;
}
