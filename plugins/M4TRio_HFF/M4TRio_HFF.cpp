// The HFF map file format: one height-field-like map, or one tile of a
// mosaic map, in an HFF file (HffFile.h). The host calls the format hooks
// below for the four format records that qelInitPlugin creates.
//
// The hooks keep no state and take no lock. Tile hooks may run on several
// threads at once (the mosaic's write-back), so no hook creates host
// variables: they work on the handles the host lends them through the
// wrapper functions, and on the format record through an attached proxy.
#include <algorithm>
#include <string>
#include <vector>

#include "HffFile.h"
#include "platform/VersionInfo.h"
#include "sdk/CqAltitudeRows.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
constexpr const char* kDescription = "M4TR Heightfield File";
constexpr const char* kExt = "hff";
constexpr const char* kQualifier = "M4TR";
constexpr uint32_t kProgressStyle = 5;

struct Options
{
    int32_t DataSize = 2;
    int32_t TileSize = 0;
    bool FloatFlag = false;
};

// The options of a format record; a missing option keeps its default.
Options ReadOptions(qelVar hFormat)
{
    Options options;
    CqFormat format;
    if (!format.Attach(hFormat))
        return options;
    options.DataSize = format.GetOptionOr("DataSize", options.DataSize);
    options.TileSize = format.GetOptionOr("TileSize", options.TileSize);
    options.FloatFlag = format.GetOptionOr("FloatFlag", options.FloatFlag);
    return options;
}

// After a load the record repeats the file's layout on its next save. Only
// changed values are written.
void WriteBackOptions(qelVar hFormat, const hff::Header& header)
{
    CqFormat format;
    if (!format.Attach(hFormat))
        return;
    const Options now = ReadOptions(hFormat);
    const int32_t dataSize = header.DataSize;
    const int32_t tileSize = header.TileSize;
    const bool isFloat = header.FloatFlag != 0;
    if (now.DataSize != dataSize)
        format.SetOptionValue("DataSize", qVarID_int, &dataSize);
    if (now.TileSize != tileSize)
        format.SetOptionValue("TileSize", qVarID_int, &tileSize);
    if (now.FloatFlag != isFloat)
        format.SetOptionValue("FloatFlag", qVarID_bool, &isFloat);
}

void CreateFormat(bool generic, const char* mapName, int32_t flags, int32_t dataSize)
{
    CqFormat format;
    const bool created = generic ? format.CreateGeneric(qMapType_HF, kDescription, kExt, kQualifier)
                                 : format.Create(mapName, kDescription, kExt, kQualifier);
    if (!created)
        return;
    const int32_t tileSize = 0;
    const bool isFloat = false;
    format.SetFlags(flags);
    format.SetOptionValue("DataSize", qVarID_int, &dataSize);
    format.SetOptionValue("TileSize", qVarID_int, &tileSize);
    format.SetOptionValue("FloatFlag", qVarID_bool, &isFloat);
}

// The progress of a map save or load in a host progress box, when the host
// passed one: about 50 steps, the box hidden again at the end.
class Progress
{
  public:
    Progress(qelVar hBox, const char* title, int64_t pixels) : m_hBox(hBox)
    {
        if (!m_hBox)
            return;
        qprogbox_SetTitle(m_hBox, title);
        qprogbox_ShowWnd(m_hBox, kProgressStyle);
        m_Step = pixels / 50;
        m_Range = 50;
        if (pixels < 50)
        {
            m_Step = 1;
            m_Range = pixels;
        }
    }
    ~Progress()
    {
        if (m_hBox)
            qprogbox_HideWnd(m_hBox);
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Called with the number of pixels done before each band.
    void Done(int64_t pixels)
    {
        if (!m_hBox)
            return;
        const int64_t steps = std::min(pixels / m_Step, m_Range);
        if (steps == m_Shown)
            return;
        m_Shown = steps;
        (void)qprogbox_SetProgress(m_hBox, steps, m_Range); // the box has no Cancel button
    }

  private:
    qelVar m_hBox;
    int64_t m_Step = 1;
    int64_t m_Range = 0;
    int64_t m_Shown = -1;
};

// Fills the header's scaling from the options and the altitude range; false
// after reporting an unacceptable data size.
bool ChooseScaling(const char* prefix, const Options& options, float minAlt, float maxAlt,
                   hff::Header& header)
{
    if (options.FloatFlag)
    {
        if (options.DataSize != 4)
            return qelReportFailure(prefix, "unacceptable data size in HFFv1.0 (float)");
        header.VertScale = 1.0f;
        header.VertOffset = 0.0f;
    }
    else
    {
        if (options.DataSize != 1 && options.DataSize != 2)
            return qelReportFailure(prefix, "unacceptable data size in HFFv1.0 (int)");
        header.VertOffset = minAlt;
        header.VertScale = (maxAlt - minAlt) / (options.DataSize == 1 ? 255.0f : 65535.0f);
        if (!(header.VertScale > 0.0f)) // a flat map
            header.VertScale = 1.0f;
    }
    header.DataSize = static_cast<uint8_t>(options.DataSize);
    header.FloatFlag = options.FloatFlag ? 1 : 0;
    // The block size of the samples is the one the header records.
    header.TileSize = static_cast<uint16_t>(options.TileSize);
    return true;
}

bool TileSizeFits(const hff::Header& header)
{
    return header.TileSize <= 1 ||
           (header.Width % header.TileSize == 0 && header.Height % header.TileSize == 0);
}

// The header of a map or tile file of that size from the options, the
// altitude range and the map's scale and wrap; false after a report.
bool SaveHeader(const char* prefix, qelVar hMap, const Options& options, int32_t width, int32_t height,
                float minAlt, float maxAlt, hff::Header& header)
{
    header.Width = static_cast<uint32_t>(width);
    header.Height = static_cast<uint32_t>(height);
    if (!ChooseScaling(prefix, options, minAlt, maxAlt, header))
        return false;
    if (!TileSizeFits(header))
        return qelReportFailure(prefix, "tile size is incompatible with map size in HFFv1.0");
    header.HorizScale = qmap_GetHorizScale(hMap);
    header.WrapFlag = qmap_GetWrapFlag(hMap) ? 1 : 0;
    return true;
}

// Writes the header and the samples, a band of rows at a time (hff::BandRows):
// band(y0, rows) gives the band's values, full rows, row-major, or null after
// reporting why it cannot. Reports and returns false at the first failure.
// The target file is only replaced when everything was written. A map file
// is on the disk before it replaces the old one; tile files, written by the
// hundred, are not waited for.
template <typename Band>
bool WriteFile(const char* prefix, const char* fileName, const hff::Header& header, Progress* progress,
               bool durable, Band&& band)
{
    const std::string name = fileName ? fileName : "";
    hff::Writer writer;
    if (name.empty() || !writer.Open(name))
        return qelReportFailure(prefix, "cannot open file '" + name + "' for writing");
    unsigned char head[hff::kHeaderSize];
    hff::EncodeHeader(header, head);
    bool writeOk = writer.Write(head, sizeof(head));
    const int32_t width = static_cast<int32_t>(header.Width);
    const int32_t height = static_cast<int32_t>(header.Height);
    std::vector<unsigned char> samples;
    for (int32_t y0 = 0, rows = 0; writeOk && y0 < height; y0 += rows)
    {
        rows = hff::BandRows(header, y0);
        if (progress)
            progress->Done(static_cast<int64_t>(y0) * width);
        const float* values = band(y0, rows);
        if (!values)
            return qelReportFailure(prefix, "Save terminated following errors");
        samples.resize(static_cast<size_t>(width) * static_cast<size_t>(rows) * header.DataSize);
        hff::EncodeBand(header, values, rows, samples.data());
        writeOk = writer.Write(samples.data(), samples.size());
    }
    if (!writeOk || !writer.Commit(durable))
        return qelReportFailure(prefix, "cannot write file '" + name + "'");
    return true;
}

// The loads' reports: "<hook> error" and the reason, then false.
bool Refuse(const std::string& prefix, const std::string& reason)
{
    qelReportError(prefix + " error\r\n - " + reason);
    return false;
}

// Reads and checks the header of a map or tile file; prefix names the hook
// in the reports.
bool ReadHeader(const std::string& prefix, hff::Reader& reader, hff::Header& header)
{
    std::string tag;
    switch (reader.ReadHeader(header, tag))
    {
    case hff::HeaderStatus::Ok:
        return true;
    case hff::HeaderStatus::BadMagic:
        return Refuse(prefix, "invalid file type");
    case hff::HeaderStatus::BadVersion:
        return Refuse(prefix, "unknown file version");
    case hff::HeaderStatus::BadTag:
        return Refuse(prefix, "unknown file version '" + tag + "' in HF300");
    case hff::HeaderStatus::BadLength:
        return qelReportFailure(prefix, "Invalid file header length");
    case hff::HeaderStatus::Truncated:
        break;
    }
    return Refuse(prefix, "file is truncated");
}

// The data size rules shared by map and tile loads.
bool DataSizeFits(const std::string& prefix, const hff::Header& header)
{
    if (header.FloatFlag)
    {
        if (header.DataSize != 4)
            return Refuse(prefix, "unacceptable data size (float)");
    }
    else if (header.DataSize != 1 && header.DataSize != 2)
        return Refuse(prefix, "unacceptable data size (int)");
    return true;
}

// Reads the samples a band of rows at a time (hff::BandRows) and hands each
// band's values, full rows, row-major, to store(y0, rows, values), which
// reports its own failure.
template <typename StoreBand>
bool ReadSamples(const std::string& prefix, hff::Reader& reader, const hff::Header& header,
                 Progress* progress, StoreBand&& store)
{
    const int32_t width = static_cast<int32_t>(header.Width);
    const int32_t height = static_cast<int32_t>(header.Height);
    std::vector<unsigned char> samples;
    std::vector<float> values;
    for (int32_t y0 = 0, rows = 0; y0 < height; y0 += rows)
    {
        rows = hff::BandRows(header, y0);
        if (progress)
            progress->Done(static_cast<int64_t>(y0) * width);
        samples.resize(static_cast<size_t>(width) * static_cast<size_t>(rows) * header.DataSize);
        if (!reader.ReadSamples(samples.data(), samples.size()))
            return Refuse(prefix, "file is truncated");
        values.resize(static_cast<size_t>(width) * static_cast<size_t>(rows));
        hff::DecodeBand(header, samples.data(), rows, values.data());
        if (!store(y0, rows, values.data()))
            return false;
    }
    return true;
}

// --- the hooks -----------------------------------------------------------------------

bool SaveMap(qelVar hMap, const char* fileName, qelVar hFormat, qelVar hProgress)
{
    static const char* const kPrefix = "M4TRio_HFF::SaveMapFile";
    const int32_t mapType = qmap_GetMapType(hMap);
    if (mapType != qMapType_HF && mapType != qMapType_WM)
        return qelReportFailure(kPrefix, "unsupported map type");
    float minAlt = 0.0f;
    float maxAlt = 0.0f;
    if (!qmap_GetMinMaxAlt(hMap, &minAlt, &maxAlt))
        return qelReportFailure(kPrefix, "call to GetMinMaxAlt failed");
    const Options options = ReadOptions(hFormat);
    const int32_t width = qmap_GetWidth(hMap);
    const int32_t height = qmap_GetHeight(hMap);
    if (width < 1 || height < 1)
        return qelReportFailure(kPrefix, "map not initialised");
    hff::Header header;
    if (!SaveHeader(kPrefix, hMap, options, width, height, minAlt, maxAlt, header))
        return false;

    Progress progress(hProgress, "Saving HFF", static_cast<int64_t>(width) * height);
    const bool water = mapType == qMapType_WM;
    // A water map pixel holds its water level in bytes 4 to 7.
    const CqAltitudeRows pixels = CqAltitudeRows::OfMap(hMap, water ? 4 : 0);
    std::vector<float> band;
    return WriteFile(kPrefix, fileName, header, &progress, true,
                     [&](int32_t y0, int32_t rows) -> const float*
                     {
                         band.resize(static_cast<size_t>(width) * static_cast<size_t>(rows));
                         if (pixels.Read(y0, rows, band.data()))
                             return band.data();
                         qelReportError(std::string(kPrefix) +
                                        (water ? " error:\r\n - GetPixel returned false from WM"
                                               : " error:\r\n - GetPixel returned false from HF"));
                         return nullptr;
                     });
}

// Reads and checks the header that a map or tile load relies on. The scale
// that the load needs is refused when not positive; the other one falls back
// to 1 (a map needs its vertical scale, a tile its horizontal one).
bool ReadLoadHeader(const std::string& prefix, hff::Reader& reader, hff::Header& header, bool tile)
{
    if (!ReadHeader(prefix, reader, header))
        return false;
    if (!TileSizeFits(header))
        return Refuse(prefix, "tile size is incompatible with map size in HF300");
    float& needed = tile ? header.HorizScale : header.VertScale;
    float& other = tile ? header.VertScale : header.HorizScale;
    if (!(needed > 0.0f))
        return Refuse(prefix, tile ? "horizontal scale is equal to or smaller than zero"
                                   : "vertical scale is equal to or smaller than zero");
    if (!(other > 0.0f))
        other = 1.0f;
    return DataSizeFits(prefix, header);
}

// Reads the samples into the rows and, when all came, has the format record
// repeat the file's layout.
bool LoadSamples(const char* prefix, hff::Reader& reader, const hff::Header& header, Progress* progress,
                 const CqAltitudeRows& pixels, qelVar hFormat)
{
    const bool ok =
        ReadSamples(prefix, reader, header, progress,
                    [&](int32_t y0, int32_t rows, const float* values)
                    {
                        if (pixels.Write(y0, rows, values))
                            return true;
                        qelReportError(std::string(prefix) + " error\n - call to SetPixel failed");
                        return false;
                    });
    if (!ok)
        return false;
    WriteBackOptions(hFormat, header);
    return true;
}

bool LoadMap(qelVar hMap, const char* fileName, qelVar hFormat, qelVar hProgress)
{
    static const char* const kPrefix = "M4TRio_HFF::LoadMapFile";
    const std::string name = fileName ? fileName : "";
    hff::Reader reader;
    if (name.empty() || !reader.Open(name))
    {
        if (!reader.Refusal().empty())
            return Refuse(kPrefix, reader.Refusal());
        qelReportError("File '" + name + "' not found");
        return false;
    }
    hff::Header header;
    if (!ReadLoadHeader(kPrefix, reader, header, false))
        return false;

    if (qmap_GetMapType(hMap) != 0)
        qmap_Free(hMap); // best effort: Init replaces the map next
    // The size comes from the file: it must fit the host's map sizes, and the
    // file must hold all its samples, before anything is allocated for it.
    if (header.Width == 0 || header.Height == 0 || header.Width > INT32_MAX || header.Height > INT32_MAX)
        return Refuse(kPrefix, "invalid map size");
    if (!reader.HoldsSamples(header))
        return Refuse(kPrefix, "file is truncated");
    const int32_t width = static_cast<int32_t>(header.Width);
    const int32_t height = static_cast<int32_t>(header.Height);
    if (!qmap_Init(hMap, width, height, qMapType_HF, header.HorizScale, header.WrapFlag != 0))
        return Refuse(kPrefix, "cannot initialise map");
    Progress progress(hProgress, "Loading HFF", static_cast<int64_t>(width) * height);
    return LoadSamples(kPrefix, reader, header, &progress, CqAltitudeRows::OfMap(hMap), hFormat);
}

bool SaveTile(qelVar hMap, qelTile hTile, const char* fileName, qelVar hFormat)
{
    static const char* const kPrefix = "M4TRio_HFF::SaveTileFile";
    if (qmap_GetMapType(hMap) != qMapType_HF)
        return qelReportFailure(kPrefix, "unsupported map type");
    const int32_t side = qmap_GetTileSize(hMap);
    if (side < 1)
        return qelReportFailure(kPrefix, "invalid tile size");
    // The scaling needs the tile's altitude range before the first sample is
    // written: the tile is read once, whole, and its range taken on the way.
    // Not through the host's "tile.GetMinMaxAlt": that locks the mosaic, which
    // the mosaic itself may hold (or be waiting on) while it has a tile written.
    const CqAltitudeRows pixels = CqAltitudeRows::OfTile(hMap, hTile);
    std::vector<float> values(static_cast<size_t>(side) * static_cast<size_t>(side));
    CqAltitudeRange range;
    if (!pixels.Read(0, side, values.data(), &range))
        return qelReportFailure(kPrefix, "call to tile_GetMinMaxAlt failed");
    const Options options = ReadOptions(hFormat);
    hff::Header header;
    if (!SaveHeader(kPrefix, hMap, options, side, side, range.Min, range.Max, header))
        return false;
    return WriteFile(kPrefix, fileName, header, nullptr, false,
                     [&](int32_t y0, int32_t) { return values.data() + static_cast<size_t>(y0) * side; });
}

bool LoadTile(qelVar hMap, qelTile hTile, const char* fileName, qelVar hFormat)
{
    static const char* const kPrefix = "M4TRio_HFF::LoadTileFile";
    const std::string name = fileName ? fileName : "";
    hff::Reader reader;
    if (name.empty() || !reader.Open(name))
        return Refuse(kPrefix, reader.Refusal().empty() ? "File '" + name + "' not found fo reading" : reader.Refusal());
    hff::Header header;
    if (!ReadLoadHeader(kPrefix, reader, header, true))
        return false;
    if (header.Width != header.Height || header.Width == 0 || header.Width > INT32_MAX)
        return Refuse(kPrefix, "invalid map size");
    if (static_cast<int64_t>(header.Width) != qmap_GetTileSize(hMap))
        return Refuse(kPrefix, "file size does not match tile size");
    if (!reader.HoldsSamples(header))
        return Refuse(kPrefix, "file is truncated");
    return LoadSamples(kPrefix, reader, header, nullptr, CqAltitudeRows::OfTile(hMap, hTile), hFormat);
}

bool InitPlugin()
{
    CreateFormat(false, "Heightfield",
                 qFormat_Native | qFormat_Mosaic | qFormat_Load | qFormat_Save | qFormat_LoadTile |
                     qFormat_SaveTile,
                 2);
    CreateFormat(true, nullptr,
                 qFormat_Native | qFormat_Mosaic | qFormat_Load | qFormat_Save | qFormat_LoadTile |
                     qFormat_SaveTile,
                 2);
    // Save only: every load yields a height field, and loading one into
    // the project's water map would turn the water map into a height
    // field.
    CreateFormat(false, "Water map", qFormat_Save, 2);
    CreateFormat(false, "Salinity map",
                 qFormat_Native | qFormat_Mosaic | qFormat_Load | qFormat_Save | qFormat_LoadTile |
                     qFormat_SaveTile,
                 1);
    return true;
}
} // namespace

extern "C"
{

    // The interface version this plug-in declares. The host serves every
    // function to every version in its window and the binding looks each up
    // by name, so the newer functions called here are bound all the same.
    QEL_DECLARE_API_VERSION("2.9.6")

    QEL_GUARDED_INIT(M4TRio_HFF, InitPlugin())

    QEL_GUARDED_SAVE_MAP_FILE(M4TRio_HFF, SaveMap(hMap, FileName, hFormat, hProgress))

    QEL_GUARDED_LOAD_MAP_FILE(M4TRio_HFF, LoadMap(hMap, FileName, hFormat, hProgress))

    QEL_GUARDED_SAVE_TILE_FILE(M4TRio_HFF, SaveTile(hMap, hTile, FileName, hFormat))

    QEL_GUARDED_LOAD_TILE_FILE(M4TRio_HFF, LoadTile(hMap, hTile, FileName, hFormat))

} // extern "C"
