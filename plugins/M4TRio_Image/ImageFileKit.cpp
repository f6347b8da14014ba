/*
 * Brackets an encoder: one function refuses an image whose pixel buffer disagrees with its
 * declared size, the other turns the encoder's outcome into a file or a reason.
 */
#include "ImageFileKit.h"

#include "platform/ReplacingFile.h"

bool IMAGEFILE_CanWrite(const std::string& path, const Raster& image, bool channelsFit, std::string& reason)
{
    reason.clear();
    if (!channelsFit || !RASTER_SizeFits(image.Width, image.Height, reason) ||
        image.Pixels.size() != image.RowBytes() * static_cast<size_t>(image.Height))
    {
        reason = "invalid image for '" + path + "'";
        return false;
    }
    return true;
}

bool IMAGEFILE_WriteEncoded(const std::string& path, bool encoded, const void* bytes, std::size_t size,
                            std::string& reason)
{
    // Appended, because the encoder has already put its own message in reason.
    if (!encoded)
    {
        reason += " for '" + path + "'";
        return false;
    }
    int code = 0;
    if (!platform::WriteFileReplacing(path, bytes, size, false, code))
    {
        reason = "cannot write '" + path + "'";
        return false;
    }
    return true;
}
