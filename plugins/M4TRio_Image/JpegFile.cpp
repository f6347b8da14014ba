#include "JpegFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// libjpeg's header needs the standard types declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "ImageFileKit.h"

namespace
{
// The error manager comes first, so that libjpeg's pointer to it is a
// pointer to the whole context.
struct JpegContext
{
    jpeg_error_mgr Errors{};
    std::jmp_buf Jump{};
    std::string* Reason = nullptr;
    unsigned char* Output = nullptr; // allocated by libjpeg's memory target
    unsigned long OutputSize = 0;
};

void OnErrorExit(j_common_ptr info)
{
    auto* context = reinterpret_cast<JpegContext*>(info->err);
    char text[JMSG_LENGTH_MAX] = {};
    (*info->err->format_message)(info, text);
    try
    {
        *context->Reason = std::string("invalid JPEG data (") + text + ")";
    }
    catch (...)
    {
    }
    std::longjmp(context->Jump, 1);
}

// Warnings are ignored, except those that mean rows were lost: the file
// ends early, its entropy data stops at a marker (a cut file with an end
// marker appended) or skips to a later restart marker. libjpeg would hand
// out what is missing as grey.
void OnMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC)
        (*info->err->error_exit)(info);
}

// libjpeg's error manager with our exit and message handlers.
jpeg_error_mgr* ErrorHandlers(JpegContext& context)
{
    jpeg_error_mgr* errors = jpeg_std_error(&context.Errors);
    errors->error_exit = OnErrorExit;
    errors->emit_message = OnMessage;
    return errors;
}

// The only frame libjpeg jumps back to while reading. Locals set after
// setjmp are not used after the jump.
bool Decode(std::FILE* file, JpegContext& context, Raster& raster)
{
    jpeg_decompress_struct jpeg{};
    jpeg.err = ErrorHandlers(context);
    if (setjmp(context.Jump))
    {
        jpeg_destroy_decompress(&jpeg);
        return false;
    }
    jpeg_create_decompress(&jpeg);
    jpeg_stdio_src(&jpeg, file);
    jpeg_read_header(&jpeg, TRUE);
    if (!RASTER_SizeFits(jpeg.image_width, jpeg.image_height, *context.Reason))
    {
        jpeg_destroy_decompress(&jpeg);
        return false;
    }
    if (jpeg.jpeg_color_space == JCS_CMYK || jpeg.jpeg_color_space == JCS_YCCK)
    {
        jpeg_destroy_decompress(&jpeg);
        *context.Reason = "CMYK JPEG images are not supported";
        return false;
    }
    jpeg.out_color_space = jpeg.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&jpeg);
    if (!RASTER_Begin(raster, static_cast<int32_t>(jpeg.output_width), static_cast<int32_t>(jpeg.output_height),
                      jpeg.output_components, *context.Reason))
    {
        jpeg_destroy_decompress(&jpeg);
        return false;
    }
    // The pixels grow with the rows decoded: a header cannot make us
    // allocate an image its data does not hold.
    while (jpeg.output_scanline < jpeg.output_height)
    {
        const auto y = static_cast<int32_t>(jpeg.output_scanline);
        if (!RASTER_GrowRows(raster, y + 1, *context.Reason))
        {
            jpeg_destroy_decompress(&jpeg);
            return false;
        }
        JSAMPROW row = raster.Pixels.data() + static_cast<size_t>(y) * raster.RowBytes();
        if (jpeg_read_scanlines(&jpeg, &row, 1) != 1)
        {
            jpeg_destroy_decompress(&jpeg);
            *context.Reason = "invalid JPEG data (no more rows)";
            return false;
        }
    }
    jpeg_finish_decompress(&jpeg);
    jpeg_destroy_decompress(&jpeg);
    return true;
}

bool Encode(JpegContext& context, const Raster& raster, int quality)
{
    jpeg_compress_struct jpeg{};
    jpeg.err = ErrorHandlers(context);
    if (setjmp(context.Jump))
    {
        jpeg_destroy_compress(&jpeg);
        return false;
    }
    jpeg_create_compress(&jpeg);
    jpeg_mem_dest(&jpeg, &context.Output, &context.OutputSize);
    jpeg.image_width = static_cast<JDIMENSION>(raster.Width);
    jpeg.image_height = static_cast<JDIMENSION>(raster.Height);
    jpeg.input_components = raster.Channels;
    jpeg.in_color_space = raster.Channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, quality, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    while (jpeg.next_scanline < jpeg.image_height)
    {
        // libjpeg takes non-const rows; it only reads them.
        auto* row = const_cast<JSAMPLE*>(raster.Pixels.data() + static_cast<size_t>(jpeg.next_scanline) *
                                                                     raster.RowBytes());
        jpeg_write_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    return true;
}
} // namespace

bool JPEG_ReadImage(const std::string& path, Raster& out, std::string& reason)
{
    return IMAGEFILE_Read(path, out, reason,
                          [&](std::FILE* file, Raster& raster)
                          {
                              JpegContext context;
                              context.Reason = &reason;
                              return Decode(file, context, raster);
                          });
}

bool JPEG_WriteImage(const std::string& path, const Raster& image, int quality, std::string& reason)
{
    if (!IMAGEFILE_CanWrite(path, image, image.Channels == 1 || image.Channels == 3, reason))
        return false;
    if (quality < 1 || quality > 100)
    {
        reason = "JPEG quality " + std::to_string(quality) + " is not between 1 and 100";
        return false;
    }
    JpegContext context;
    context.Reason = &reason;
    const bool encoded = Encode(context, image, quality);
    const bool written = IMAGEFILE_WriteEncoded(path, encoded, context.Output, context.OutputSize, reason);
    std::free(context.Output);
    return written;
}
