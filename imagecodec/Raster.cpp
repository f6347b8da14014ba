/*
 * Checks image sizes, allocates the byte buffer of an image and changes its number of channels. A
 * caller either takes the whole buffer at once with RASTER_Allocate, or calls RASTER_Begin and
 * then RASTER_GrowRows as rows arrive. Both ways go through RASTER_SizeFits first. Failures come
 * back as false with a text in reason.
 */
#include "imagecodec/Raster.h"

#include <algorithm>
#include <new>

bool RASTER_SizeFits(int64_t width, int64_t height, std::string& reason)
{
    if (width < 1 || height < 1)
    {
        reason = "invalid image size " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    // The side tests come first so that the product is taken of sides of at most 65535, which
    // cannot overflow 64 bits. 16384 x 16384 is exactly 1 << 28 pixels and still passes.
    if (width > RASTER_MAX_SIDE || height > RASTER_MAX_SIDE || width * height > RASTER_MAX_PIXELS)
    {
        reason = "image size " + std::to_string(width) + " x " + std::to_string(height) + " is too large";
        return false;
    }
    return true;
}

bool RASTER_Allocate(Raster& raster, int32_t width, int32_t height, int32_t channels, std::string& reason)
{
    if (!RASTER_SizeFits(width, height, reason))
        return false;
    try
    {
        raster.Pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels),
                             0);
    }
    catch (const std::bad_alloc&)
    {
        reason = "not enough memory for an image of " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    // The size is set after the buffer is there, so a failed allocation leaves the old size fields
    // in place.
    raster.Width = width;
    raster.Height = height;
    raster.Channels = channels;
    return true;
}

bool RASTER_Begin(Raster& raster, int32_t width, int32_t height, int32_t channels, std::string& reason)
{
    if (!RASTER_SizeFits(width, height, reason))
        return false;
    if (channels < 1 || channels > 4)
    {
        reason = "invalid channel count " + std::to_string(channels);
        return false;
    }
    // Bytes of an earlier image must go, since RASTER_GrowRows takes the buffer's size as the rows
    // already present.
    raster.Pixels.clear();
    raster.Width = width;
    raster.Height = height;
    raster.Channels = channels;
    return true;
}

bool RASTER_GrowRows(Raster& raster, int32_t rows, std::string& reason)
{
    const size_t rowBytes = raster.RowBytes();
    // Row counts outside the image are clamped, so a request past the last row gives the full
    // image and a negative one gives nothing.
    const size_t want = static_cast<size_t>(std::clamp(rows, 0, raster.Height)) * rowBytes;
    if (want <= raster.Pixels.size())
        return true;
    try
    {
        // Doubling keeps the copies linear in the rows; the cap keeps a
        // complete image at its own size.
        if (want > raster.Pixels.capacity())
        {
            const size_t whole = static_cast<size_t>(raster.Height) * rowBytes;
            // With 300 bytes a row and 50 rows, asking for row 33 (9900 bytes) at a capacity of
            // 9600 would double to 19200, and the cap makes it 15000.
            raster.Pixels.reserve(std::min(whole, std::max(want, 2 * raster.Pixels.capacity())));
        }
        raster.Pixels.resize(want, 0);
    }
    catch (const std::bad_alloc&)
    {
        reason = "not enough memory for an image of " + std::to_string(raster.Width) + " x " +
                 std::to_string(raster.Height);
        return false;
    }
    return true;
}

namespace
{
// The weights add up to 1000, so white stays 255; pure red gives (76245 + 500) / 1000 = 76.
uint8_t Luminance(const uint8_t* rgb)
{
    // Rec. 601 weights in fixed point, rounded.
    return static_cast<uint8_t>((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000);
}
} // namespace

bool RASTER_Convert(Raster& raster, int32_t channels, std::string& reason)
{
    const int32_t from = raster.Channels;
    if (from == channels)
        return true;
    if (from < 1 || from > 4 || (channels != 1 && channels != 3 && channels != 4))
    {
        reason = "cannot convert " + std::to_string(from) + " channels into " + std::to_string(channels);
        return false;
    }
    // The result is built apart from the source, so a failure leaves the raster unchanged. The
    // loop reads Width x Height pixels, so a raster filled by rows must be complete before it is
    // converted.
    Raster out;
    if (!RASTER_Allocate(out, raster.Width, raster.Height, channels, reason))
        return false;
    const size_t count = static_cast<size_t>(raster.Width) * static_cast<size_t>(raster.Height);
    const uint8_t* src = raster.Pixels.data();
    uint8_t* dst = out.Pixels.data();
    for (size_t i = 0; i < count; ++i, src += from, dst += channels)
    {
        const bool grey = from < 3;
        const uint8_t alpha = from == 2 ? src[1] : from == 4 ? src[3] : 255;
        if (channels == 1)
            dst[0] = grey ? src[0] : Luminance(src);
        else
        {
            dst[0] = src[0];
            dst[1] = grey ? src[0] : src[1];
            dst[2] = grey ? src[0] : src[2];
            if (channels == 4)
                dst[3] = alpha;
        }
    }
    raster = std::move(out);
    return true;
}
