// TIFF files imported through the TIFF plug-in into a map variable, as the
// program imports a height field: the reader, the georeference it leaves in
// the project's settings, the map or the mosaic a big image goes into and
// the bands of rows written into it. The first byte of an input sets the
// format's options (splitting into a mosaic above 4 pixels or the default
// threshold, or not at all; the project's georeference or none); the rest
// is the file. A load must agree with the plug-in's reader on its own, and
// a map in memory must hold the rows the reader gives, bottom row first.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/Log.h"
#include "GeoTiff.h"
#include "PluginSetup.h"
#include "ProjectSetup.h"
#include "TiffReader.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"

using m4tr::fuzz::Fail;

namespace
{
// The project's settings are a list of the target's own, emptied after
// every input.
class FuzzHostShell final : public CProjectHostShell
{
  public:
    bool HasProject() override { return true; }
    CVarList* GetProjectSettings() override { return &Settings; }

    CVarList Settings;
};

class Silent final : public tiff::Channel
{
  public:
    void Log(const std::string&) override {}
    void Report(const char*, const std::string&) override {}
};

FuzzHostShell g_Shell;
CVar* g_pRecord = nullptr;

// The image as the plug-in's reader gives it on its own: false where the
// plug-in must refuse the file.
bool ReadAlone(const std::string& path, tiff::Image& image, std::vector<float>& pixels)
{
    Silent channel;
    tiff::Reader reader(channel);
    tiff::GeoScales scales;
    if (!reader.Open(path) || !reader.ReadDirectory() ||
        !tiff::ReadGeoTiff(reader, channel, nullptr, scales) || !reader.ReadDataTable() ||
        !reader.CheckPixelLayout())
        return false;
    image = reader.GetImage();
    const size_t count = static_cast<size_t>(image.Width) * image.Height;
    // Big images are only checked for their size.
    const bool keep = count <= (size_t(1) << 16);
    std::vector<float> band;
    for (uint32_t y0 = 0; y0 < image.Height; y0 += 128)
    {
        const uint32_t rows = std::min<uint32_t>(128, image.Height - y0);
        band.assign(static_cast<size_t>(image.Width) * rows, 0.0f);
        if (!reader.ReadRows(y0, rows, scales.Vertical, band.data()))
            return false;
        if (keep)
            pixels.insert(pixels.end(), band.begin(), band.end());
    }
    return true;
}

bool SameFloat(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0 || (std::isnan(a) && std::isnan(b));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const bool ok = m4tr::fuzz::SetupProjectWithPlugins(
        {{"M4TRio_HFF", M4TR_HFF_PLUGIN_FILE}, {"M4TRio_TIFF", M4TR_TIFF_PLUGIN_FILE}}, &g_Shell);
    for (const char* path : {"Formats.Project maps.Heightfield.tif", "Formats.Project maps.Heightfield.TIF"})
        if (!g_pRecord)
            g_pRecord = m4tr::fuzz::FormatRecord(path);
    if (!ok || !g_pRecord)
        Fail("the TIFF plug-in cannot be loaded");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool split = (data[0] & 1) == 0;
    const int32_t threshold = (data[0] & 2) ? 4 : 8192;
    const bool georef = (data[0] & 4) != 0;
    CFileConfig& record = *FileConfigOf(g_pRecord);
    if (!record.SetOptionValue("Import.SplitToMos.EnableFlag", VarID_bool, &split) ||
        !record.SetOptionValue("Import.SplitToMos.Threshold", VarID_int, &threshold) ||
        !record.SetOptionValue("UseProjGeoref", VarID_bool, &georef))
        Fail("the format's options cannot be set");
    const std::string path = m4tr::fuzz::WriteInput("tiff/in.tif", data + 1, size - 1);

    tiff::Image image;
    std::vector<float> pixels;
    const bool readable = ReadAlone(path, image, pixels);

    CVar* pMapVar = nullptr;
    if (!SettingsTree().CreateEx(VarID_map, "Fuzz.Map", &pMapVar) || !pMapVar)
        Fail("a map variable cannot be created");
    CReportCollector reports;
    const bool loaded = FORMAT_LoadMapFile(record, pMapVar, path.c_str(), 20, g_pRecord, false, false);
    auto* pMap = static_cast<CMapWrap*>(pMapVar->GetDataPtr());
    if (loaded != readable)
        Fail(loaded ? "the plug-in loaded a file its reader refuses" + m4tr::fuzz::Reports(reports)
                    : "the plug-in refused a readable file" + m4tr::fuzz::Reports(reports));
    if (!loaded && pMap && pMap->IsInitialised())
        Fail("a refused file left pixels in the map");
    if (loaded)
    {
        const int64_t width = image.Width, height = image.Height;
        const bool mosaic = split && (width > threshold || height > threshold);
        if (!pMap || !pMap->IsInitialisedAs(20) || pMap->GetWidth() != width || pMap->GetHeight() != height ||
            pMap->IsMosaic() != mosaic)
            Fail("a loaded file is not a height field of its size, split as the options say");
        if (!mosaic && !pixels.empty())
            for (int64_t y = 0; y < height; ++y)
                for (int64_t x = 0; x < width; ++x)
                {
                    float value = 0.0f;
                    if (!pMap->GetPixel(static_cast<int>(x), static_cast<int>(height - 1 - y), &value) ||
                        !SameFloat(value, pixels[static_cast<size_t>(y * width + x)]))
                        Fail("a loaded map's altitude differs from the file's");
                }
    }
    SettingsTree().DeleteItemA("Fuzz");
    g_Shell.Settings.DeleteAll();
    m4tr::fuzz::RemoveMosaicTiles();
    return 0;
}
