// Image files loaded through the image plug-in into a map variable, as the
// program imports them into its project: a big image becomes a mosaic whose
// tiles the project keeps. The first byte of an input chooses the codec (PNG,
// BMP or JPEG), the map type asked for (byte, RGB, RGBA or a type the
// plug-in does not make, which takes the file's own) and whether the map
// held pixels before; the rest is the file. A load must agree with the
// codec read on its own, and the map must hold the codec's pixels in the
// type asked for.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/Log.h"
#include "JpegFile.h"
#include "PluginSetup.h"
#include "PngFile.h"
#include "host/MapFormatPlugins.h"
#include "imagecodec/BmpCodec.h"
#include "maps/CMapWrap.h"
#include "vars/CFileSelector.h"

using m4tr::fuzz::Fail;

namespace
{
struct Codec
{
    const char* Key;
    const char* Ext;
    bool (*Read)(const std::string&, Raster&, std::string&);
};

const Codec kCodecs[] = {
    {"PNG", "png", PNG_ReadImage},
    {"BMP", "bmp", BMP_ReadImage},
    {"JPG", "jpg", JPEG_ReadImage},
};
// Byte, RGB, RGBA and a height field.
const int kMapTypes[] = {1, 3, 4, 20};

CVar* g_pRecords[3] = {};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const bool ok = m4tr::fuzz::SetupProjectWithPlugins({{"M4TRio_Image", M4TR_IMAGE_PLUGIN_FILE}});
    for (size_t i = 0; ok && i < 3; ++i)
        g_pRecords[i] =
            m4tr::fuzz::FormatRecord(std::string("Formats.Generic maps.RGB.") + kCodecs[i].Key + " (M4TR)");
    if (!ok || !g_pRecords[0] || !g_pRecords[1] || !g_pRecords[2])
        Fail("the image plug-in cannot be loaded");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t codecIndex = data[0] % 3;
    const Codec& codec = kCodecs[codecIndex];
    const int requested = kMapTypes[(data[0] / 3) % 4];
    const bool filled = (data[0] / 12) % 2 != 0;
    const std::string path = m4tr::fuzz::WriteInput(std::string("image/in.") + codec.Ext, data + 1, size - 1);

    Raster expected;
    std::string reason;
    bool readable = codec.Read(path, expected, reason);
    const int fileType = expected.Channels == 1 ? 1 : expected.Channels == 3 ? 3 : 4;
    const int mapType = requested == 20 ? fileType : requested;
    readable = readable && RASTER_Convert(expected, mapType, reason);

    CVar* pMapVar = nullptr;
    if (!SettingsTree().CreateEx(VarID_map, "Fuzz.Map", &pMapVar) || !pMapVar)
        Fail("a map variable cannot be created");
    auto* pMap = static_cast<CMapWrap*>(pMapVar->GetDataPtr());
    if (filled && (!pMap || !pMap->InitMap(3, 2, 3, 1.0f, false)))
        Fail("a map cannot be given pixels before the load");
    CVar* pRecord = g_pRecords[codecIndex];
    CReportCollector reports;
    const bool loaded =
        FORMAT_LoadMapFile(*FileConfigOf(pRecord), pMapVar, path.c_str(), requested, pRecord, false, false);
    pMap = static_cast<CMapWrap*>(pMapVar->GetDataPtr());
    if (loaded != readable)
        Fail(loaded ? "the plug-in loaded an image its codec refuses" + m4tr::fuzz::Reports(reports)
                    : "the plug-in refused a readable image" + m4tr::fuzz::Reports(reports));
    if (loaded)
    {
        if (!pMap || !pMap->IsInitialised() || pMap->GetMapType() != mapType ||
            pMap->GetWidth() != expected.Width || pMap->GetHeight() != expected.Height ||
            pMap->GetPixelSize() != expected.Channels)
            Fail("a loaded image is not a map of its size and the type asked for");
        // Every pixel of a small image; of a big one (a mosaic) a grid of
        // 17 x 17 that takes in its edges.
        const bool every = expected.Pixels.size() <= (size_t(1) << 16);
        const auto samples = [every](int32_t n)
        {
            std::vector<int32_t> at;
            for (int32_t i = 0; every ? i < n : i <= 16; ++i)
                at.push_back(every ? i : static_cast<int32_t>(int64_t(i) * (n - 1) / 16));
            return at;
        };
        std::vector<uint8_t> pixel(static_cast<size_t>(expected.Channels));
        for (const int32_t y : samples(expected.Height))
            for (const int32_t x : samples(expected.Width))
            {
                const uint8_t* want = expected.Pixels.data() + static_cast<size_t>(y) * expected.RowBytes() +
                                      static_cast<size_t>(x) * pixel.size();
                // The map runs bottom up, the image top down.
                if (!pMap->GetPixel(x, expected.Height - 1 - y, pixel.data()) ||
                    std::memcmp(pixel.data(), want, pixel.size()) != 0)
                    Fail("a loaded map's pixel differs from the image's");
            }
    }
    SettingsTree().DeleteItemA("Fuzz");
    m4tr::fuzz::RemoveMosaicTiles();
    return 0;
}
