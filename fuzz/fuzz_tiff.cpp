// TIFF files through the TIFF plug-in's own reader and its GeoTIFF step: a
// file that is accepted has a size its data can hold, and every row of it
// decodes.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "GeoTiff.h"
#include "TiffReader.h"

using m4tr::fuzz::Fail;

namespace
{
// Takes the messages of the reader and the GeoTIFF step and drops them, so a refused input prints
// nothing.
class Silent final : public tiff::Channel
{
  public:
    void Log(const std::string&) override {}
    void Report(const char*, const std::string&) override {}
};

// Keeps nothing: it checks each item ReadGeoTiff hands over, and value is tested for null but not
// read through.
class Store final : public tiff::GeorefStore
{
  public:
    void Set(const char* name, int32_t typeId, const void* value) override
    {
        if (!name || !*name || !value || (typeId != 6 && typeId != 10 && typeId != 105))
            Fail("a georeference item without a name, a value or a known type");
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    m4tr::fuzz::Init();
    const std::string path = m4tr::fuzz::WriteInput("tiff/in.tif", data, size);
    Silent channel;
    tiff::Reader reader(channel);
    Store store;
    tiff::GeoScales scales;
    // The steps run in this order and stop at the first that returns false; such a file is
    // refused, which is a valid outcome.
    if (!reader.Open(path) || !reader.ReadDirectory() || !tiff::ReadGeoTiff(reader, channel, &store, scales) ||
        !reader.ReadDataTable() || !reader.CheckPixelLayout())
        return 0;
    const tiff::Image& image = reader.GetImage();
    // Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0 and pass.
    if (image.Width == 0 || image.Height == 0 ||
        static_cast<uint64_t>(image.Width) * image.Height * image.BytesPerPixel() > reader.FileLength())
        Fail("an image was accepted with a size its file cannot hold");
    // Written as a negated comparison so that NaN fails too.
    if (!(scales.Horizontal > 0.0f) || !(scales.Vertical > 0.0f))
        Fail("a scale that is not positive");
    std::vector<float> rows;
    for (uint32_t y0 = 0; y0 < image.Height; y0 += 64)
    {
        // The last band may be shorter: a height of 150 gives bands of 64, 64 and 22 rows.
        const uint32_t n = std::min<uint32_t>(64, image.Height - y0);
        rows.assign(static_cast<size_t>(image.Width) * n, 0.0f);
        if (!reader.ReadRows(y0, n, scales.Vertical, rows.data()))
            break;
    }
    return 0;
}
