// TIFF and GeoTIFF files as height fields, read only. The reader
// (TiffReader.h) and the georeferencing step (GeoTiff.h) are our own; this
// file binds them to the host: the two format records, the load hook, the
// map or mosaic the pixels go into and the project's georeference.
//
// Nothing of the map is touched until the whole file description has been
// read and checked. A map that already holds pixels is loaded by the host
// into a separate map and replaced only after a successful load.
#include <algorithm>
#include <string>
#include <vector>

#include "GeoTiff.h"
#include "TiffReader.h"
#include "platform/MessageBox.h"
#include "platform/VersionInfo.h"
#include "sdk/CqAltitudeRows.h"
#include "sdk/CqMapRows.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
constexpr const char* kDescription = "GeoTIFF";
constexpr const char* kExt = "tif";
constexpr int32_t kDefaultThreshold = 8192;
constexpr int32_t kMosaicTileSize = 1024;
// Rows decoded and handed to the map at a time.
constexpr uint32_t kBandRows = 128;
const std::string kLoadError = "CM4TRio_TIFF::LoadMapFile error\r\n - ";

// The reader's log lines and notes go to the log, its failures (each of
// which stops the load) are reported.
class SdkChannel final : public tiff::Channel
{
  public:
    void Log(const std::string& text) override { qelWriteToLog(text); }
    void Report(const std::string& text) override { qelReportError(text); }
};

// The project's "Georeferencing" list, created when missing and never
// cleared here.
class ProjectGeoref final : public tiff::GeorefStore
{
  public:
    void Set(const char* name, int32_t typeId, const void* value) override
    {
        CqList settings;
        if (!settings.Attach(qproj_GetSettingsList()))
            return;
        CqList georef;
        if (!georef.Attach(settings.GetOrCreateItem(qVarID_varlist, "Georeferencing")))
            return;
        if (!georef.SetItemValueA(name, typeId, value))
            qelWriteToLog(std::string("CM4TRio_TIFF::LoadMapFile - cannot store georeference item '") + name + "'");
    }
};

struct Options
{
    bool Split = true;
    int32_t Threshold = kDefaultThreshold;
    bool UseProjGeoref = false;
};

Options ReadOptions(qelVar hFormat)
{
    Options options;
    CqFormat format;
    if (!format.Attach(hFormat))
        return options;
    options.Split = format.GetOptionOr("Import.SplitToMos.EnableFlag", options.Split);
    options.Threshold = format.GetOptionOr("Import.SplitToMos.Threshold", options.Threshold);
    options.UseProjGeoref = format.GetOptionOr("UseProjGeoref", options.UseProjGeoref);
    return options;
}

void CreateFormat(bool generic, bool useProjGeoref)
{
    CqFormat format;
    const bool created = generic ? format.CreateGeneric(qMapType_HF, kDescription, kExt, nullptr)
                                 : format.Create("Heightfield", kDescription, kExt, nullptr);
    if (!created)
        return;
    const bool split = true;
    format.SetFlags(qFormat_Native | qFormat_Load);
    format.SetOptionValue("Import.SplitToMos.EnableFlag", qVarID_bool, &split);
    format.SetOptionValue("Import.SplitToMos.Threshold", qVarID_int, &kDefaultThreshold);
    format.SetOptionValue("UseProjGeoref", qVarID_bool, &useProjGeoref);
}

// A big image goes straight into a disk-backed mosaic in the session's
// temporary folder.
bool InitMosaic(qelVar hMap, const std::string& file, const tiff::Image& image, float horizScale)
{
    qelWriteToLog("CM4TRio_TIFF::LoadMapFile notification:\r\n - splitting file '" + file + "' into mosaic for load");
    CqStr temp;
    if (!qapp_GetTempDir(temp) || !temp.GetText() || !*temp.GetText())
    {
        qelReportError("CM4TRio_TIFF::LoadMapFile error:\r\n - cannot get temp dir.");
        return false;
    }
    const std::string uid = std::to_string(qapp_GetUID());
    const std::string master = std::string(temp.GetText()) + "/TIFF_SplitImport/" + uid + "/" + uid + ".mmf";
    CqStr name;
    (void)qmap_GetNameInProject(hMap, name.GetHandle()); // a map outside the project keeps an empty name
    CqFormat format;
    format.GetDefaultFormat("HF", qMapType_HF);
    if (!qmap_InitMosaic(hMap, static_cast<int32_t>(image.Width), static_cast<int32_t>(image.Height), qMapType_HF,
                         horizScale, false, master.c_str(), kMosaicTileSize, format.GetHandle(),
                         name.GetText() ? name.GetText() : ""))
    {
        qelReportError("CM4TRio_TIFF::LoadMapFile error:\r\n - cannot initialise mosaic.\r\n\r\nSorry, I'm giving up now.");
        return false;
    }
    return true;
}

// The progress of a load in the host's box, when it passed one; false once
// the user pressed its Cancel button.
class Progress
{
  public:
    explicit Progress(qelVar hBox) : m_hBox(hBox)
    {
        if (!m_hBox)
            return;
        qprogbox_SetTitle(m_hBox, "Loading TIFF");
        qprogbox_ShowWnd(m_hBox, qProgBox_Cancel | 1);
    }
    ~Progress()
    {
        if (m_hBox)
            qprogbox_HideWnd(m_hBox);
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    bool Set(int64_t done, int64_t total) { return !m_hBox || qprogbox_SetProgress(m_hBox, done, total); }

  private:
    qelVar m_hBox;
};

// The reports that end a fill: a pixel the map refused, and the user's
// Cancel, which is a notification, not an error.
bool PixelNotSet()
{
    qelReportError("CM4TRio_TIFF::ReadTiffPixel error\r\n - cannot set map pixel");
    return false;
}

bool Cancelled(const std::string& file)
{
    qelWriteToLog("CM4TRio_TIFF::LoadMapFile notification:\r\n - load of '" + file + "' cancelled");
    return false;
}

bool FillMap(qelVar hMap, tiff::Reader& reader, float vertScale, qelVar hProgress, const std::string& file)
{
    const tiff::Image& image = reader.GetImage();
    const CqAltitudeRows pixels = CqAltitudeRows::OfMap(hMap);
    const CqMapRows mapRows = CqMapRows::OfMap(hMap);
    const int64_t width = image.Width;
    const int64_t total = width * image.Height;
    Progress progress(hProgress);
    // A map in memory keeps its row pointers for the whole load.
    const bool inMemory =
        !qmap_GetMosaicFlag(hMap) && mapRows.PixelSize() == static_cast<int32_t>(sizeof(float));
    // A striped image goes straight into the map's rows (image row y is map
    // row height - 1 - y), a run of a row at a time; a tiled one a band of
    // rows at a time through a buffer.
    if (!image.Tiled && mapRows.PixelSize() == static_cast<int32_t>(sizeof(float)))
    {
        std::vector<tiff::Reader::RowPart> parts;
        for (uint32_t y0 = 0; y0 < image.Height;)
        {
            const uint32_t rows = std::min(kBandRows, image.Height - y0);
            if (!progress.Set(width * y0, total))
                return Cancelled(file);
            // In the file's order, so that a short file names its first
            // missing pixel. A map in memory keeps its row pointers, so a
            // whole band is read at once; a mosaic's tile stays locked only
            // while its part of a row is read.
            if (inMemory)
            {
                parts.clear();
                for (uint32_t y = y0; y < y0 + rows; ++y)
                {
                    const int32_t mapY = static_cast<int32_t>(image.Height - 1 - y);
                    if (!mapRows.ForEachRun(mapY, 1, true,
                                            [&](unsigned char* px, int32_t, int32_t x, int32_t count)
                                            {
                                                parts.push_back({y, static_cast<uint32_t>(x),
                                                                 static_cast<uint32_t>(count),
                                                                 reinterpret_cast<float*>(px)});
                                            }))
                        return PixelNotSet();
                }
                if (!reader.ReadRowParts(parts.data(), parts.size(), vertScale))
                    return false;
                y0 += rows;
                continue;
            }
            for (uint32_t y = y0; y < y0 + rows; ++y)
            {
                bool read = true;
                const int32_t mapY = static_cast<int32_t>(image.Height - 1 - y);
                const bool placed =
                    mapRows.ForEachRun(mapY, 1, true, [&](unsigned char* px, int32_t, int32_t x, int32_t count) {
                        if (read)
                            read = reader.ReadRowPart(y, static_cast<uint32_t>(x), static_cast<uint32_t>(count),
                                                      vertScale, reinterpret_cast<float*>(px));
                    });
                if (!read)
                    return false;
                if (!placed)
                    return PixelNotSet();
            }
            y0 += rows;
        }
        progress.Set(total, total);
        return true;
    }
    // Image row y is map row height - 1 - y: a band goes in upside down,
    // straight into the rows of a map in memory, through a buffer into a
    // mosaic.
    std::vector<float> band;
    std::vector<float*> rowOut;
    for (uint32_t y0 = 0; y0 < image.Height;)
    {
        const uint32_t rows = std::min(kBandRows, image.Height - y0);
        if (!progress.Set(width * y0, total))
            return Cancelled(file);
        const int32_t mapY0 = static_cast<int32_t>(image.Height - y0 - rows);
        rowOut.assign(rows, nullptr);
        if (inMemory)
        {
            for (uint32_t r = 0; r < rows; ++r)
                rowOut[r] = static_cast<float*>(
                    qmap_GetScanlinePtr(hMap, static_cast<int32_t>(image.Height - 1 - y0 - r)));
        }
        else
        {
            band.resize(static_cast<size_t>(width) * rows);
            for (uint32_t r = 0; r < rows; ++r)
                rowOut[r] = band.data() + static_cast<size_t>(rows - 1 - r) * width;
        }
        if (std::find(rowOut.begin(), rowOut.end(), nullptr) != rowOut.end())
            return PixelNotSet();
        if (!reader.ReadRowsTo(y0, rows, vertScale, rowOut.data()))
            return false;
        if (!inMemory && !pixels.Write(mapY0, static_cast<int32_t>(rows), band.data()))
            return PixelNotSet();
        y0 += rows;
    }
    progress.Set(total, total);
    return true;
}

bool LoadMap(qelVar hMap, const std::string& file, qelVar hFormat, qelVar hProgress)
{
    const Options options = ReadOptions(hFormat);
    SdkChannel channel;
    tiff::Reader reader(channel);
    if (!reader.Open(file) || !reader.ReadDirectory())
        return false;
    ProjectGeoref georef;
    tiff::GeoScales scales;
    if (!tiff::ReadGeoTiff(reader, channel, options.UseProjGeoref ? &georef : nullptr, scales))
        return false;
    if (!reader.ReadDataTable() || !reader.CheckPixelLayout())
        return false;

    const tiff::Image& image = reader.GetImage();
    const bool split = options.Split && (static_cast<int64_t>(image.Width) > options.Threshold ||
                                         static_cast<int64_t>(image.Height) > options.Threshold);
    if (split)
    {
        if (!InitMosaic(hMap, file, image, scales.Horizontal))
            return false;
    }
    // Every pixel is read into the map (or the map is freed), so its memory
    // need not be zeroed first.
    else if (!qmap_Init2(hMap, static_cast<int32_t>(image.Width), static_cast<int32_t>(image.Height),
                         qMapType_HF, scales.Horizontal, false, qMapAllocFlag_NoZero, 0))
    {
        qelReportError(kLoadError + "cannot initialise map");
        return false;
    }
    if (!FillMap(hMap, reader, scales.Vertical, hProgress, file))
    {
        // What was read so far is no height field: the map goes back to empty.
        qmap_Free(hMap); // best effort: the load has failed already
        return false;
    }
    qelWriteToLog("CM4TRio_TIFF::LoadMapFile notification:\r\n - loaded file '" + file + "' OK");
    // The map is whole; what of the file it does not take changes what the
    // user has, so it is told once, now.
    if (const std::string notTaken = tiff::NotTakenText(file, scales); !notTaken.empty())
        (void)qapp_MessageBox(notTaken.c_str(), platform::MB_ICONWARNING);
    return true;
}

bool InitPlugin()
{
    CreateFormat(false, true);
    CreateFormat(true, false);
    return true;
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("16.01.0")

    QEL_GUARDED_INIT(M4TRio_TIFF, InitPlugin())

    bool qelLoadMapFile2(qelVar hMap, const char* FileName, uint32_t, qelVar hFormat, bool, qelVar hProgress)
    {
        return qelGuard("M4TRio_TIFF::LoadMapFile", false,
                        [&] { return LoadMap(hMap, FileName ? FileName : "", hFormat, hProgress); });
    }

    // The format only reads.
    bool qelSaveMapFile(qelVar, const char*, qelVar, qelVar)
    {
        return false;
    }

    bool qelLoadTileFile(qelVar, qelTile, const char*, qelVar)
    {
        return false;
    }

    bool qelSaveTileFile(qelVar, qelTile, const char*, qelVar)
    {
        return false;
    }

} // extern "C"
