// JPEG files through the image plug-in's reader: an image that is read has
// one or three channels and the pixels its size calls for, and written
// again it reads back at the same size.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "JpegFile.h"

using m4tr::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    m4tr::fuzz::Init();
    const std::string path = m4tr::fuzz::WriteInput("jpeg/in.jpg", data, size);
    Raster image;
    std::string reason;
    if (!JPEG_ReadImage(path, image, reason))
    {
        if (reason.empty() || !image.Pixels.empty())
            Fail("a refused JPEG gave no reason or left pixels behind");
        return 0;
    }
    if (image.Width < 1 || image.Height < 1 || (image.Channels != 1 && image.Channels != 3) ||
        image.Pixels.size() != image.RowBytes() * static_cast<size_t>(image.Height))
        Fail("a JPEG was read into pixels that do not match its size");
    if (image.Pixels.size() > (size_t(1) << 18))
        return 0;
    const std::string again = m4tr::fuzz::WorkDir() / "jpeg" / "again.jpg";
    Raster back;
    if (!JPEG_WriteImage(again, image, 75, reason) || !JPEG_ReadImage(again, back, reason))
        Fail("an image read from a JPEG cannot be written and read again: " + reason);
    if (back.Width != image.Width || back.Height != image.Height || back.Channels != image.Channels)
        Fail("a JPEG written from a read image reads back at another size");
    return 0;
}
