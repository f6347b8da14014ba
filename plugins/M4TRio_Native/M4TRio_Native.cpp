// Our own map file format (NativeFile.h) for every map type a project makes:
// design map, height field, water maps, normals, attributes, byte, RGB and
// RGBA maps, whole or as the tiles of a mosaic (and so of mip-maps). Its
// records are native, so a map type with no other native format gets this
// one as its default; where another plug-in's native format was listed
// first (HFF for height fields) that one stays the default.
//
// The hooks keep no state and take no lock. Tile hooks may run on several
// threads at once (the mosaic's write-back), so no hook creates host
// variables: they work on the handles the host lends them.
#include <algorithm>
#include <string>
#include <vector>

#include "sdk/CqMapRows.h"
#include "NativeFile.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
constexpr const char* kDescription = "M4TR Map";
constexpr const char* kExt = "m4m";
constexpr const char* kQualifier = "M4TR";
constexpr int32_t kFlags =
    qFormat_Native | qFormat_Mosaic | qFormat_Load | qFormat_Save | qFormat_LoadTile | qFormat_SaveTile;
constexpr uint32_t kProgressStyle = 5;

// The auxiliary water map has no name in the SDK's type list.
constexpr int32_t kMapTypeAuxWM = 52;
// The map types with a list of their own under "Formats.Generic maps".
constexpr int32_t kGenericTypes[] = {qMapType_Byte, qMapType_RGB, qMapType_RGBA, qMapType_DM, qMapType_HF,
                                     qMapType_TN,   qMapType_AM,  qMapType_WM,   kMapTypeAuxWM};
// The project maps with a list of their own under "Formats.Project maps".
constexpr const char* kProjectMaps[] = {"Design map",     "Heightfield",     "Water map", "Salinity map",
                                        "Attributes map", "Terrain normals", "Light map", "Texture map"};

void CreateFormats()
{
    for (const int32_t type : kGenericTypes)
    {
        CqFormat format;
        if (format.CreateGeneric(type, kDescription, kExt, kQualifier))
            format.SetFlags(kFlags);
    }
    for (const char* name : kProjectMaps)
    {
        CqFormat format;
        if (format.Create(name, kDescription, kExt, kQualifier))
            format.SetFlags(kFlags);
    }
}

// The progress of a map save or load in a host progress box, when the host
// passed one: the share of rows done, the box hidden again at the end.
class Progress
{
  public:
    Progress(qelVar hBox, const char* title) : m_hBox(hBox)
    {
        if (!m_hBox)
            return;
        qprogbox_SetTitle(m_hBox, title);
        qprogbox_ShowWnd(m_hBox, kProgressStyle);
    }
    ~Progress()
    {
        if (m_hBox)
            qprogbox_HideWnd(m_hBox);
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Rows(int32_t done, int32_t all)
    {
        const int64_t step = all > 0 ? static_cast<int64_t>(done) * 50 / all : 50;
        if (m_hBox && step != m_Shown)
        {
            m_Shown = step;
            (void)qprogbox_SetProgress(m_hBox, step, 50); // the box has no Cancel button
        }
    }

  private:
    qelVar m_hBox;
    int64_t m_Shown = -1;
};

// The map's header fields; false after reporting a map this format cannot
// hold.
bool HeaderOf(const char* caller, qelVar hMap, int32_t width, int32_t height, m4m::Header& header)
{
    const int32_t type = qmap_GetMapType(hMap);
    const uint32_t size = type > 0 ? m4m::PixelSizeOf(static_cast<uint32_t>(type)) : 0;
    if (size == 0)
        return qelReportFailure(caller, "unsupported map type " + std::to_string(type));
    if (qmap_GetPixelSize(hMap) != static_cast<int32_t>(size))
        return qelReportFailure(caller, "unexpected pixel size of map type " + std::to_string(type));
    if (width < 1 || height < 1)
        return qelReportFailure(caller, "map not initialised");
    header.MapType = static_cast<uint32_t>(type);
    header.Width = static_cast<uint32_t>(width);
    header.Height = static_cast<uint32_t>(height);
    header.PixelSize = size;
    header.Flags = qmap_GetWrapFlag(hMap) ? m4m::kFlagWrap : 0;
    const float scale = qmap_GetHorizScale(hMap);
    header.HorizScale = scale > 0.0f ? scale : 1.0f;
    return true;
}

// Calls move(y0, n, band) for each band of rows of the file (about 1 MB),
// top down, with a buffer of the band's size; stops at the first false.
template <typename Move> bool ForEachBand(const m4m::Header& header, Progress* progress, Move&& move)
{
    const int32_t height = static_cast<int32_t>(header.Height);
    const size_t rowBytes = size_t{header.Width} * header.PixelSize;
    std::vector<unsigned char> band;
    for (int32_t y0 = 0, n = 0; y0 < height; y0 += n)
    {
        n = m4m::BandRows(header.Width, header.PixelSize, height - y0);
        if (progress)
            progress->Rows(y0, height);
        band.resize(rowBytes * static_cast<size_t>(n));
        if (!move(y0, n, band))
            return false;
    }
    return true;
}

// Writes the rows of the map or tile whole into the file, or reports why not
// and leaves the old file.
bool WriteFile(const char* caller, const char* fileName, const m4m::Header& header, const CqMapRows& rows,
               bool durable, Progress* progress)
{
    const std::string name = fileName ? fileName : "";
    m4m::Writer writer;
    if (name.empty() || !writer.Open(name, header))
        return qelReportFailure(caller, "cannot open file '" + name + "' for writing");
    const bool written =
        ForEachBand(header, progress,
                    [&](int32_t y0, int32_t n, std::vector<unsigned char>& band)
                    {
                        if (!rows.Read(y0, n, band.data()))
                            return qelReportFailure(caller, "cannot read the pixels of the map");
                        return writer.WriteRows(band.data(), band.size()) ||
                               qelReportFailure(caller, "cannot write file '" + name + "'");
                    });
    if (!written)
        return false;
    if (!writer.Commit(durable))
        return qelReportFailure(caller, "cannot write file '" + name + "'");
    return true;
}

// Opens the file and checks its header and length, and with verify its
// pixels against the checksum too; false after reporting why it is refused.
bool OpenChecked(const char* caller, const char* fileName, m4m::Reader& reader, m4m::Header& header,
                 bool verify = true)
{
    const std::string name = fileName ? fileName : "";
    if (name.empty() || !reader.Open(name))
        return qelReportFailure(caller, reader.Refusal().empty() ? "cannot open file '" + name + "'" : reader.Refusal());
    m4m::Status status = reader.ReadHeader(header);
    if (status == m4m::Status::Ok && verify)
        status = reader.VerifyPixels(header);
    if (status != m4m::Status::Ok)
        return qelReportFailure(caller, "file '" + name + "' refused: " + m4m::StatusText(status, header));
    return true;
}

// A file that ended before its pixels did (it shrank since it was opened).
bool Truncated(const char* caller, const std::string& name, const m4m::Header& header)
{
    return qelReportFailure(caller, "file '" + name + "' refused: " + m4m::StatusText(m4m::Status::Truncated, header));
}

// Reads the pixels of a whole map in one pass, checking them as they come:
// into a map in memory straight into its rows, a band of rows (about 8 MB)
// per read where the rows lie one after another; into a mosaic through a
// band buffer, a tile locked only while its part is copied. False after a
// report; the caller then drops what was read.
bool ReadMapPixels(const char* caller, const std::string& name, m4m::Reader& reader, const m4m::Header& header,
                   qelVar hMap, Progress& progress)
{
    const CqMapRows rows = CqMapRows::OfMap(hMap);
    const bool inMemory = !qmap_GetMosaicFlag(hMap);
    const int32_t height = static_cast<int32_t>(header.Height);
    const size_t rowBytes = size_t{header.Width} * header.PixelSize;
    constexpr uint64_t kBandBytes = uint64_t{8} << 20;
    std::vector<unsigned char> band;
    reader.StartChecked();
    for (int32_t y0 = 0, n = 0; y0 < height; y0 += n)
    {
        n = m4m::BandRows(header.Width, header.PixelSize, height - y0, kBandBytes);
        progress.Rows(y0, height);
        if (inMemory)
        {
            // Rows that follow one another in memory are read as one.
            for (int32_t y = y0; y < y0 + n;)
            {
                auto* first = static_cast<unsigned char*>(qmap_GetScanlinePtr(hMap, y));
                if (!first)
                    return qelReportFailure(caller, "cannot write the pixels of the map");
                int32_t run = 1;
                while (y + run < y0 + n && qmap_GetScanlinePtr(hMap, y + run) == first + run * rowBytes)
                    ++run;
                if (!reader.ReadChecked(first, rowBytes * static_cast<size_t>(run)))
                    return Truncated(caller, name, header);
                y += run;
            }
            continue;
        }
        band.resize(rowBytes * static_cast<size_t>(n));
        if (!reader.ReadChecked(band.data(), band.size()))
            return Truncated(caller, name, header);
        if (!rows.Write(y0, n, band.data()))
            return qelReportFailure(caller, "cannot write the pixels of the map");
    }
    const m4m::Status status = reader.FinishChecked(header);
    if (status != m4m::Status::Ok)
        return qelReportFailure(caller, "file '" + name + "' refused: " + m4m::StatusText(status, header));
    return true;
}

// Reads the checked file's rows into the map or tile.
bool ReadRows(const char* caller, m4m::Reader& reader, const m4m::Header& header, const CqMapRows& rows,
              Progress* progress)
{
    return ForEachBand(header, progress,
                       [&](int32_t y0, int32_t n, std::vector<unsigned char>& band)
                       {
                           if (!reader.ReadRows(band.data(), band.size()))
                               return qelReportFailure(caller, "file is truncated");
                           return rows.Write(y0, n, band.data()) ||
                                  qelReportFailure(caller, "cannot write the pixels of the map");
                       });
}

// --- the hooks -----------------------------------------------------------------------

bool SaveMap(qelVar hMap, const char* fileName, qelVar hProgress)
{
    static const char* const kCaller = "M4TRio_Native::SaveMapFile";
    m4m::Header header;
    if (!HeaderOf(kCaller, hMap, qmap_GetWidth(hMap), qmap_GetHeight(hMap), header))
        return false;
    Progress progress(hProgress, "Saving map");
    return WriteFile(kCaller, fileName, header, CqMapRows::OfMap(hMap), true, &progress);
}

bool LoadMap(qelVar hMap, const char* fileName, uint32_t requestedType, qelVar hProgress)
{
    static const char* const kCaller = "M4TRio_Native::LoadMapFile";
    m4m::Reader reader;
    m4m::Header header;
    // The pixels are checked against the checksum as they are read, in the
    // one pass that reads them.
    if (!OpenChecked(kCaller, fileName, reader, header, false))
        return false;
    // A map is loaded as the type it was saved as; asked for another type,
    // the file is not the map's.
    if (requestedType != 0 && requestedType != header.MapType)
        return qelReportFailure(kCaller, "the file holds a map of type " + std::to_string(header.MapType) +
                                             ", not of type " + std::to_string(requestedType));
    if (qmap_GetMapType(hMap) != 0)
        qmap_Free(hMap); // best effort: Init replaces the map next
    // Every pixel is read into the map (or the map is freed), so its memory
    // need not be zeroed first.
    if (!qmap_Init2(hMap, static_cast<int32_t>(header.Width), static_cast<int32_t>(header.Height),
                    static_cast<int32_t>(header.MapType), header.HorizScale, (header.Flags & m4m::kFlagWrap) != 0,
                    qMapAllocFlag_NoZero, 0))
        return qelReportFailure(kCaller, "cannot initialise map");
    Progress progress(hProgress, "Loading map");
    if (ReadMapPixels(kCaller, fileName, reader, header, hMap, progress))
        return true;
    // Nothing of a damaged or short file stays in the map.
    qmap_Free(hMap); // best effort: the load has failed either way
    return false;
}

bool SaveTile(qelVar hMap, qelTile hTile, const char* fileName)
{
    static const char* const kCaller = "M4TRio_Native::SaveTileFile";
    const int32_t side = qmap_GetTileSize(hMap);
    m4m::Header header;
    if (!HeaderOf(kCaller, hMap, side, side, header))
        return false;
    // Tile files are written by the hundred: not waited for on the disk.
    return WriteFile(kCaller, fileName, header, CqMapRows::OfTile(hMap, hTile), false, nullptr);
}

bool LoadTile(qelVar hMap, qelTile hTile, const char* fileName)
{
    static const char* const kCaller = "M4TRio_Native::LoadTileFile";
    m4m::Reader reader;
    m4m::Header header;
    if (!OpenChecked(kCaller, fileName, reader, header))
        return false;
    const int32_t type = qmap_GetMapType(hMap);
    if (static_cast<int64_t>(header.MapType) != type)
        return qelReportFailure(kCaller, "the file holds a tile of type " + std::to_string(header.MapType) +
                                             ", not of type " + std::to_string(type));
    const int32_t side = qmap_GetTileSize(hMap);
    if (static_cast<int64_t>(header.Width) != side || static_cast<int64_t>(header.Height) != side)
        return qelReportFailure(kCaller, "file size does not match tile size");
    return ReadRows(kCaller, reader, header, CqMapRows::OfTile(hMap, hTile), nullptr);
}

bool InitPlugin()
{
    CreateFormats();
    return true;
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("2.9.6")

    QEL_GUARDED_INIT(M4TRio_Native, InitPlugin())

    QEL_GUARDED_SAVE_MAP_FILE(M4TRio_Native, SaveMap(hMap, FileName, hProgress))

    QEL_GUARDED_LOAD_MAP_FILE(M4TRio_Native, LoadMap(hMap, FileName, MapType, hProgress))

    QEL_GUARDED_SAVE_TILE_FILE(M4TRio_Native, SaveTile(hMap, hTile, FileName))

    QEL_GUARDED_LOAD_TILE_FILE(M4TRio_Native, LoadTile(hMap, hTile, FileName))

} // extern "C"
