// DDS files through the image plug-in's reader: an image that is read has
// the pixels its size and channels call for, and its colour written again
// reads back unchanged.
#include <cstdint>
#include <string>

#include "DdsFile.h"
#include "FuzzSupport.h"

using m4tr::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    m4tr::fuzz::Init();
    const std::string path = m4tr::fuzz::WriteInput("dds/in.dds", data, size);
    Raster image;
    std::string reason;
    if (!DDS_ReadImage(path, image, reason))
    {
        if (reason.empty() || !image.Pixels.empty())
            Fail("a refused DDS gave no reason or left pixels behind");
        return 0;
    }
    if (image.Width < 0 || image.Height < 0 || (image.Channels != 1 && image.Channels != 3 && image.Channels != 4) ||
        image.Pixels.size() != image.RowBytes() * static_cast<size_t>(image.Height))
        Fail("a DDS was read into pixels that do not match its size");
    if (image.Pixels.size() > (size_t(1) << 18) || image.Channels != 3)
        return 0;
    const std::string again = m4tr::fuzz::WorkDir() / "dds" / "again.dds";
    Raster back;
    if (!DDS_WriteImage(again, image, reason) || !DDS_ReadImage(again, back, reason))
        Fail("an image read from a DDS cannot be written and read again: " + reason);
    if (back.Width != image.Width || back.Height != image.Height || back.Pixels != image.Pixels)
        Fail("a DDS written from a read image reads back different");
    return 0;
}
