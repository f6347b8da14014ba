#include "PngFile.h"

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <new>
#include <png.h>

#include "ImageFileKit.h"

namespace
{
// What a libpng call needs that outlives the frame it may jump back to.
struct PngContext
{
    std::string* Reason = nullptr;
    std::vector<png_bytep> Rows;
    std::vector<uint8_t>* Output = nullptr;
};

void OnError(png_structp png, png_const_charp message)
{
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    try
    {
        *context->Reason = std::string("invalid PNG data (") + (message ? message : "unknown error") + ")";
    }
    catch (...)
    {
    }
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp)
{
}

void OnWrite(png_structp png, png_bytep data, png_size_t size)
{
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    bool stored = true;
    try
    {
        context->Output->insert(context->Output->end(), data, data + size);
    }
    catch (...)
    {
        stored = false;
    }
    if (!stored)
        png_error(png, "not enough memory");
}

void OnFlush(png_structp)
{
}

// libpng takes non-const rows for writing too; it only reads them then.
bool PointRows(PngContext& context, const Raster& raster)
{
    try
    {
        context.Rows.resize(static_cast<size_t>(raster.Height));
    }
    catch (const std::bad_alloc&)
    {
        *context.Reason = "not enough memory";
        return false;
    }
    auto* pixels = const_cast<uint8_t*>(raster.Pixels.data());
    for (int32_t y = 0; y < raster.Height; ++y)
        context.Rows[static_cast<size_t>(y)] = pixels + static_cast<size_t>(y) * raster.RowBytes();
    return true;
}

// Deflate turns one bit into at most 129 bytes (a 258-byte match in a
// one-bit code and a one-bit distance), so a file of n bytes holds at most
// 1032 n bytes of image data. A header that declares more is refused before
// anything is allocated for it.
constexpr uint64_t kMaxInflateRatio = 1032;

bool DataCanHold(uint64_t fileSize, png_uint_32 width, png_uint_32 height, int bitsPerPixel)
{
    // Every pixel is stored once, interlaced or not; filter bytes only add.
    const uint64_t imageBytes = (static_cast<uint64_t>(width) * height * static_cast<uint64_t>(bitsPerPixel)) / 8;
    return imageBytes <= fileSize * kMaxInflateRatio;
}

// The only frame that libpng jumps back to while reading. Locals set after
// setjmp are not used after the jump.
bool Decode(std::FILE* file, uint64_t fileSize, PngContext& context, Raster& raster)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *context.Reason = "not enough memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    // The sizes are checked below, with our own limits and message.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!RASTER_SizeFits(width, height, *context.Reason))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (!DataCanHold(fileSize, width, height, png_get_channels(png, info) * png_get_bit_depth(png, info)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        *context.Reason = "the file is too small for an image of " + std::to_string(width) + " x " +
                          std::to_string(height);
        return false;
    }
    png_set_expand(png);
    png_set_scale_16(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    if (channels < 1 || channels > 4 || png_get_rowbytes(png, info) != static_cast<size_t>(width) * channels ||
        !RASTER_Begin(raster, static_cast<int32_t>(width), static_cast<int32_t>(height), channels, *context.Reason))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        *context.Reason = "unsupported PNG pixel layout";
        return false;
    }
    if (passes > 1)
    {
        // Every pass touches every row: the whole image is needed at once.
        if (!RASTER_GrowRows(raster, raster.Height, *context.Reason) || !PointRows(context, raster))
        {
            png_destroy_read_struct(&png, &info, nullptr);
            return false;
        }
        png_read_image(png, context.Rows.data());
    }
    else
        // The pixels grow with the rows decoded, so a stream that ends
        // early has not cost the whole image.
        for (int32_t y = 0; y < raster.Height; ++y)
        {
            if (!RASTER_GrowRows(raster, y + 1, *context.Reason))
            {
                png_destroy_read_struct(&png, &info, nullptr);
                return false;
            }
            png_read_row(png, raster.Pixels.data() + static_cast<size_t>(y) * raster.RowBytes(), nullptr);
        }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool Encode(PngContext& context, const Raster& raster)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        *context.Reason = "not enough memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    static const int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                       PNG_COLOR_TYPE_RGB_ALPHA};
    png_set_write_fn(png, &context, OnWrite, OnFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(raster.Width), static_cast<png_uint_32>(raster.Height), 8,
                 kColourTypes[raster.Channels - 1], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, context.Rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

bool PNG_ReadImage(const std::string& path, Raster& out, std::string& reason)
{
    return IMAGEFILE_Read(path, out, reason,
                          [&](std::FILE* file, Raster& raster)
                          {
                              png_byte signature[8] = {};
                              if (std::fread(signature, 1, sizeof(signature), file) != sizeof(signature) ||
                                  png_sig_cmp(signature, 0, sizeof(signature)) != 0)
                              {
                                  reason = "not a PNG file";
                                  return false;
                              }
                              std::error_code error;
                              const uintmax_t fileSize = std::filesystem::file_size(path, error);
                              if (error)
                              {
                                  reason = "cannot read the size of the file";
                                  return false;
                              }
                              PngContext context;
                              context.Reason = &reason;
                              return Decode(file, fileSize, context, raster);
                          });
}

bool PNG_WriteImage(const std::string& path, const Raster& image, std::string& reason)
{
    if (!IMAGEFILE_CanWrite(path, image, image.Channels >= 1 && image.Channels <= 4, reason))
        return false;
    std::vector<uint8_t> bytes;
    PngContext context;
    context.Reason = &reason;
    context.Output = &bytes;
    const bool encoded = PointRows(context, image) && Encode(context, image);
    return IMAGEFILE_WriteEncoded(path, encoded, bytes.data(), bytes.size(), reason);
}
