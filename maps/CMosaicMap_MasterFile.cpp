// The master file of a file mosaic and the operations that write every tile
// anew: save under a new path, change of format, export to another path and
// format.
#include <charconv>
#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/FileTokens.h"
#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicMap.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/MapText.h"
#include "maps/MapsShell.h"
#include "maps/MosaicInternal.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"
#include "platform/SafeNames.h"
#include "platform/Time.h"

using namespace mosaic_detail;

namespace
{
// "%f" without the locale: six decimals.
std::string Fixed6(double value)
{
    // A value that needs more than 64 characters comes out as zero: 10 gives "10.000000", but 1e60
    // would take 68 characters and gives "0.000000".
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0.000000");
}

// Reads a leading decimal number and ignores what follows it, so "12abc" gives 12. An empty text,
// a leading blank or plus sign, or a value outside int such as 3000000000 gives false and leaves
// out as it was; callers rely on that for their defaults.
bool ParseInt(const std::string& text, int& out)
{
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, value);
    if (res.ec != std::errc() || res.ptr == text.data() || value < INT_MIN || value > INT_MAX)
        return false;
    out = static_cast<int>(value);
    return true;
}

// Like ParseInt, leaves out alone on failure and ignores trailing text. The leading plus is
// skipped by hand because std::from_chars does not accept one: "+2.5" gives 2.5.
bool ParseFloat(const std::string& text, float& out)
{
    const char* begin = text.data();
    if (!text.empty() && *begin == '+')
        ++begin;
    float value = 0.0f;
    const auto res = std::from_chars(begin, text.data() + text.size(), value);
    if (res.ec != std::errc() || res.ptr == begin)
        return false;
    out = value;
    return true;
}

// A name with blanks is written in double quotes so that the token reader
// reads it whole; quotes and line breaks cannot be stored at all.
std::string NameToken(const std::string& name)
{
    std::string clean;
    bool blank = false;
    for (char c : name)
    {
        // Replaced rather than dropped, so the name keeps its length: a"b becomes a_b.
        if (c == '"' || c == '\r' || c == '\n')
            c = '_';
        if (c == ' ' || c == '\t')
            blank = true;
        clean += c;
    }
    // An empty name is written as a pair of quotes, so that its line still carries a value.
    return blank || clean.empty() ? "\"" + clean + "\"" : clean;
}

// Writes the text whole in place of the file.
bool WriteFileReplacing(const std::string& fileName, const std::string& text)
{
    int code = 0;
    return platform::WriteFileReplacing(fileName, text.data(), text.size(), false, code);
}

std::string TileText(const char* name, int x, int y)
{
    return name && *name ? FormatStr("Saving mosaic '%s' tile (%d, %d)", name, x, y) : FormatStr("Saving mosaic tile (%d, %d)", x, y);
}

// After the mosaic's own save (saved), the progress box of a whole-mosaic
// save and the folder the save goes to; false after a report under heading
// when the own save failed or the folder cannot be made.
bool BeginMosaicSave(std::unique_ptr<IMapProgressBox>& box, bool saved, int nTiles, const std::string& path,
                     const char* heading)
{
    if (!saved)
        return ReportFailureHeaded(heading, "call to SaveMosaic failed");
    // The box may be null; callers test it before each use.
    box = MapsShell().OpenProgressBox("Saving mosaic", nTiles, 0);
    return CreateDir(GetFileDir(path)) || ReportFailureHeaded(heading, "cannot create directory");
}
} // namespace

// --- Writer ----------------------------------------------------------------------

bool CMosaicMap::SaveMosaicMasterEx(const std::string& path, const char* mosaicName, const CMosaicTileFormat* format)
{
    // Builds the whole text in memory and writes it in one go, so a refusal along the way leaves
    // an existing file untouched. The format is a parameter because ExportMosaic describes a
    // mosaic whose format differs from the owner's.
    std::string typeName;
    if (!GetMapTypeShortName(m_MapType, typeName))
        return ReportFailureHeaded("CMosaicMap::SaveMosaicMasterEx error", "cannot get map type name");
    // A path without an extension gets one, "maps/north" becoming "maps/north.mmf". m_MasterPath
    // is set without an extension and relies on this.
    const std::string fileName = GetFileExt(path).empty() ? path + ".mmf" : path;
    if (!format)
        return ReportFailureHeaded("CMosaicMap::SaveMosaicMasterEx error", "null handle to format var");
    const std::string ext = format->GetFileExt();
    if (ext.empty())
        return ReportFailureHeaded("CMosaicMap::SaveMosaicMasterEx error", "null file extension");
    // Each key line follows a line break: no line break after the last line.
    std::string text = "M4TR Mosaic master file";
    // Key and value are separated by a tab, and the reader takes them as two tokens. The layout
    // lines must come before the tile states, since the reader sizes its tile list from them.
    auto line = [&text](const std::string& key, const std::string& value) { text += "\r\n" + key + "\t" + value; };
    line("#MosaicName:", NameToken(mosaicName ? mosaicName : ""));
    line("#MosaicType:", typeName);
    line("#FileExt:", ext);
    line("#nPxlsX:", std::to_string(m_nPxlsX));
    line("#nPxlsY:", std::to_string(m_nPxlsY));
    line("#nMapsX:", std::to_string(m_nMapsX));
    line("#nMapsY:", std::to_string(m_nMapsY));
    line("#SubMapSize:", std::to_string(m_SubMapSize));
    line("#HorizScale:", Fixed6(m_HorizScale));
    // Written only when the flag is set; the reader takes a missing line as false.
    if (m_pOwner && m_pOwner->GetMapFlag(MAPFLAG_SEAMFIX))
        line("#SeamFix:", "TRUE");
    line("#WrapFlag:", m_pOwner && m_pOwner->GetWrapFlag() ? "TRUE" : "FALSE");
    if (m_MapType == MAPTYPE_HF || m_MapType == MAPTYPE_WM)
    {
        // The reader applies a unified scale only when both limits are given, so the three lines
        // go together.
        if (m_UnifiedScale.load())
        {
            line("#UnifiedScale:", "TRUE");
            line("#GlobalMinAlt:", Fixed6(m_GlobalMinAlt));
            line("#GlobalMaxAlt:", Fixed6(m_GlobalMaxAlt));
        }
        else
        {
            line("#UnifiedScale:", "false");
        }
    }
    // The index is x + y * m_nMapsX: with 3 tiles in a row, tile (1, 2) is number 7. Exists is
    // written rather than the state, because a tile can be loaded without having a file yet.
    for (int k = 0; k < GetnMaps() && m_Tiles; ++k)
        line("#TileState:", std::to_string(k) + "\t" + (m_Tiles[static_cast<size_t>(k)].Exists ? "OK" : "FREE"));
    text += "\r\n#EOF";
    if (!WriteFileReplacing(fileName, text))
        return ReportFailureHeaded("CMosaicMap::SaveMosaicMasterEx error", "cannot open file for writing");
    return true;
}

// Saves the master file under the mosaic's own path, name and format. A virtual mosaic is refused;
// only SaveMosaicMasterEx, called directly, describes one, as ExportMosaic does.
bool CMosaicMap::SaveMosaicMaster()
{
    if (m_Virtual)
        return ReportFailure("CMosaicMap::SaveMosaicMasterEx", "cannot save virtual mosaic");
    if (!SaveMosaicMasterEx(m_MasterPath, GetMapName(), GetFormat()))
        return ReportFailureHeaded("CMosaicMap::SaveMosaicMaster error", "call to SaveMosaicMasterEx failed");
    return true;
}

// --- Reader ----------------------------------------------------------------------

bool CMosaicMap::LoadMosaicMaster(const std::string& path)
{
    // Reads all keys into local variables, checks them, and only then has the owner set up the
    // mosaic, so a bad description is refused before InitMosaic is called. Afterwards it marks
    // which tiles have files and tries one of them.
    WriteLogStr(FormatStr("CMosaicMap::LoadMosaicMaster - loading '%s'", path.c_str()));
    const uint32_t start = platform::GetTickCount();
    const std::string ext = GetFileExt(path);
    if (!EqualNoCase(ext, "mmf"))
    {
        ReportError(FormatStr("CMosaicMap::LoadMosaicMaster error\r\n - unknown file extension '%s' for file '%s'", ext.c_str(), path.c_str()));
        return false;
    }
    std::string refusal;
    platform::ReadFilePtr file = platform::OpenRegularFileStream(path, refusal);
    if (!file)
    {
        ReportError(refusal.empty() ? FormatStr("CMosaicMap::LoadMosaicMaster error\r\n - cannot open file '%s' for reading", path.c_str())
                                    : "CMosaicMap::LoadMosaicMaster error\r\n - " + refusal);
        return false;
    }

    std::string name;
    std::string fileExt;
    int type = 0;
    int nPxlsX = 0, nPxlsY = 0, nMapsX = 0, nMapsY = 0, subMapSize = 0;
    // The scale used when the file has no readable #HorizScale: line.
    float scale = 10.0f;
    bool seamFix = false, wrap = false, unified = false;
    float globalMin = 0.0f, globalMax = 0.0f;
    bool hasMin = false, hasMax = false;
    bool hasTileList = false;
    std::vector<bool> tileFlags;

    std::string token;
    // Reads into a string of its own, so token still holds the key while its value is handled. At
    // the end of the file the value is empty.
    auto next = [&]() -> std::string {
        std::string value;
        if (M4TRio_fread_str(file.get(), value) == 0)
            value.clear();
        return value;
    };
    auto key = [&token](const char* k) { return EqualNoCase(token, k); };
    // Tokens that match no key, such as the words of the heading and #EOF, are passed over. Keys
    // may come in another order, except that the tile states need the layout first.
    while (M4TRio_fread_str(file.get(), token) > 0)
    {
        if (key("#MosaicName:"))
            name = next();
        else if (key("#FileExt:"))
            fileExt = next();
        else if (key("#MosaicType:"))
        {
            const int code = GetMapTypeFromName(next());
            switch (code)
            {
            // Only these codes are accepted. Without a type line, type stays 0 and is refused by
            // the check after the loop.
            case 1: case 2: case 3: case 4: case 10: case 20: case 30: case 40: case 41: case 50: case 52:
                type = code;
                break;
            default:
                ReportError(FormatStr("CMosaicMap::LoadMosaicMaster error\r\n - unknown mosaic type '%d'", code));
                return false;
            }
        }
        else if (key("#nPxlsX:") || key("#nPxlsY:") || key("#nMapsX:") || key("#nMapsY:") || key("#SubMapSize:"))
        {
            // A number that cannot be read stays 0, which the check after the loop refuses.
            int value = 0;
            ParseInt(next(), value);
            if (key("#nPxlsX:"))
                nPxlsX = value;
            else if (key("#nPxlsY:"))
                nPxlsY = value;
            else if (key("#nMapsX:"))
                nMapsX = value;
            else if (key("#nMapsY:"))
                nMapsY = value;
            else
                subMapSize = value;
        }
        else if (key("#HorizScale:"))
            ParseFloat(next(), scale);
        else if (key("#GlobalMinAlt:"))
            hasMin = ParseFloat(next(), globalMin);
        else if (key("#GlobalMaxAlt:"))
            hasMax = ParseFloat(next(), globalMax);
        else if (key("#SeamFix:"))
            seamFix = EqualNoCase(next(), "TRUE");
        else if (key("#UnifiedScale:"))
            unified = EqualNoCase(next(), "TRUE");
        else if (key("#WrapFlag:"))
            wrap = EqualNoCase(next(), "TRUE") || wrap;
        else if (key("#TileState:"))
        {
            int index = -1;
            const bool indexOk = ParseInt(next(), index);
            std::string state = next();
            if (state.empty())
                state = "NO";
            if (!hasTileList)
            {
                // The tile list needs the layout first, as the writer puts it.
                const int64_t count = static_cast<int64_t>(nMapsX) * nMapsY;
                // Checked here because the list is sized before the general checks run. The
                // product is formed in 64 bits: 50000 x 50000 is 2500000000, more than an int can
                // hold.
                if (nMapsX < 1 || nMapsY < 1)
                    return ReportFailureHeaded(
                        "CMosaicMap::LoadMosaicMaster error",
                        "Cannot allocate boolean array (mosaic size invalid or unknown)");
                if (count > CMosaicMap::kMaxTiles)
                {
                    ReportError(FormatStr("CMosaicMap::LoadMosaicMaster error\r\n - tile layout %d x %d has more than the %d tiles a "
                                          "mosaic may have",
                                          nMapsX, nMapsY, CMosaicMap::kMaxTiles));
                    return false;
                }
                tileFlags.assign(static_cast<size_t>(count), false);
                hasTileList = true;
            }
            // A bad index costs only a warning and that one entry; loading goes on. When an index
            // is repeated, the last entry counts.
            if (!indexOk || index >= static_cast<int64_t>(tileFlags.size()))
                ReportError("CMosaicMap::LoadMosaicMaster warning\r\n - TileState index exceeds map size");
            else if (index < 0)
                ReportError("CMosaicMap::LoadMosaicMaster warning\r\n - TileState index smalller than 0 is illegal");
            else
                tileFlags[static_cast<size_t>(index)] = EqualNoCase(state, "OK");
        }
    }
    file.reset();

    // Written as !(scale > 0.0f) so that a scale that is not a number is refused along with zero
    // and negative ones.
    if (type == 0 || nPxlsX == 0 || nPxlsY == 0 || nMapsX == 0 || nMapsY == 0 || subMapSize == 0 || !(scale > 0.0f))
    {
        ReportError(FormatStr("CMosaicMap::LoadMosaicMaster error\r\n - invalid mosaic description (type %d, nPxlsX %d, nPxlsY %d, nMapsX %d, "
                                "nMapsY %d, SubMapSize %d, HorizScale %s)",
                                type, nPxlsX, nPxlsY, nMapsX, nMapsY, subMapSize, Fixed6(scale).c_str()));
        return false;
    }
    // The values come from a file: the layout they describe must be of a size
    // a mosaic can hold, and the one it would compute.
    int wantX = 0, wantY = 0;
    std::string reason;
    if (!TileLayout(nPxlsX, nPxlsY, subMapSize, PixelMemSizeOf(type), wantX, wantY, reason))
    {
        ReportError("CMosaicMap::LoadMosaicMaster error\r\n - " + reason);
        return false;
    }
    // The tile count from the file must equal the computed one, since file names and tile indices
    // both depend on the number of tiles in each direction.
    if (wantX != nMapsX || wantY != nMapsY)
    {
        ReportError(FormatStr("CMosaicMap::LoadMosaicMaster error\r\n - tile layout %d x %d does not fit a mosaic of %d x %d pixels in tiles "
                                "of %d",
                                nMapsX, nMapsY, nPxlsX, nPxlsY, subMapSize));
        return false;
    }
    // An empty name is allowed; another one has to pass the name check before the format lookup
    // and InitMosaic use it.
    if (!name.empty() && !IsSafeName(name))
    {
        ReportError(FormatStr("CMosaicMap::LoadMosaicMaster error\r\n - invalid mosaic name '%s'", name.c_str()));
        return false;
    }
    std::shared_ptr<CMosaicTileFormat> format = MapsShell().TileFormatByExt(name, type, fileExt);
    if (!format)
        return ReportFailureHeaded("CMosaicMap::LoadMosaicMaster error", "Cannot get format var from app");
    // The path goes in without its extension, the form in which SaveMosaicMasterEx adds ".mmf"
    // again.
    if (!m_pOwner || !m_pOwner->InitMosaic(nPxlsX, nPxlsY, subMapSize, type, name.c_str(), StripFileExt(path), format.get(), scale, wrap, false))
        return ReportFailureHeaded("CMosaicMap::LoadMosaicMaster error", "call to InitMosaic failed");
    if (seamFix)
    {
        WriteLogStr("CMosaicMap::LoadMosaicMaster - setting seamfix flag");
        m_pOwner->SetMapFlag(MAPFLAG_SEAMFIX, true);
    }
    WriteLogStr("CMosaicMap::LoadMosaicMaster - setting tile states");
    if (!m_Tiles)
        return ReportFailureHeaded("CMosaicMap::LoadMosaicMaster error",
                                   "cannot access sub-maps for setting SAVED flags");
    for (int k = 0; k < GetnMaps(); ++k)
    {
        MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
        // A file without tile states counts all its tiles as saved. With a list, tiles it does not
        // mention are empty.
        const bool saved = !hasTileList || (static_cast<size_t>(k) < tileFlags.size() && tileFlags[static_cast<size_t>(k)]);
        t.State.store(saved ? TILE_SAVED : TILE_EMPTY);
        t.Exists = saved;
        // The tile starts unused and unlocked, with no view of any pixels; they come in with
        // LoadTile.
        t.Age = -1;
        t.LastUseTick = 0;
        t.LockCount.store(0);
        t.View = nullptr;
    }

    WriteLogStr("CMosaicMap::LoadMosaicMaster - loading test tile");
    bool testLoaded = false;
    // Tries the first tile that has a file, to see that the format can read this mosaic, and
    // releases it again. A failure is reported but does not refuse the mosaic.
    for (int k = 0; k < GetnMaps(); ++k)
    {
        MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
        if (t.State.load() != TILE_SAVED || !t.Exists)
            continue;
        WriteLogStr(FormatStr("CMosaicMap::LoadMosaicMaster - loading test tile %d", k));
        uint32_t tick = platform::GetTickCount();
        if (!LoadTile(k, false))
        {
            ReportError("CMosaicMap::LoadMosaicMaster error\r\n - cannot load tile");
            break;
        }
        testLoaded = true;
        WriteLogStr(FormatStr("CMosaicMap::LoadMosaicMaster - tile loaded in %dms", static_cast<int>(platform::GetTickCount() - tick)));
        tick = platform::GetTickCount();
        if (!SaveTile(k, false, false))
            ReportError("CMosaicMap::LoadMosaicMaster error\r\n - cannot release tile");
        else
            WriteLogStr(FormatStr("CMosaicMap::LoadMosaicMaster - tile released in %dms", static_cast<int>(platform::GetTickCount() - tick)));
        break;
    }
    // Done only after a tile was really read, so a format that failed the test does not get into
    // the list.
    if (testLoaded && m_pOwner->GetFormat())
        MapsShell().UpdateListTileFormat(name, type, *m_pOwner->GetFormat());
    // The limits are stored before the flag is set, so that code which sees the flag finds the
    // range in place.
    if (unified && hasMin && hasMax && (type == MAPTYPE_HF || type == MAPTYPE_WM))
    {
        m_GlobalMinAlt = globalMin;
        m_GlobalMaxAlt = globalMax;
        m_UnifiedScale.store(true);
        m_pOwner->SetMinMaxAlt(&globalMin, &globalMax);
    }
    WriteLogStr(FormatStr("CMosaicMap::LoadMosaicMaster - done in %dms", static_cast<int>(platform::GetTickCount() - start)));
    return true;
}

// --- Export of tiles and mosaics ----------------------------------------------------

bool CMosaicMap::ExportTile(int x, int y, CMosaicTileFormat* format, const std::string& path)
{
    // The bounds are checked in both directions before the index is formed: in a mosaic 4 tiles
    // wide, (5, 0) would otherwise give 5, which is tile (1, 1).
    if (x < 0 || y < 0 || x >= m_nMapsX || y >= m_nMapsY)
        return ReportFailureHeaded("CMosaicMap::ExportTile error", "cannot retrieve mosaic sub map handle");
    return ExportTile(x + y * m_nMapsX, format, path);
}

// Writes one tile in a given format under a given path, without changing its state or its modified
// flag. The tile must already be loaded and unlocked; bringing it in is left to the caller, as
// ExportMosaic does.
bool CMosaicMap::ExportTile(int k, CMosaicTileFormat* format, const std::string& path)
{
    if (!IsTileIndex(k))
        return ReportFailureHeaded("CMosaicMap::ExportTile error", "map index out of range");
    if (!format)
        return ReportFailureHeaded("CMosaicMap::ExportTile error", "handle to file config var is NULL");
    if (!m_Tiles)
        return ReportFailureHeaded("CMosaicMap::ExportTile error", "cannot retrieve mosaic sub map handle");
    MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
    if (t.LockCount.load() > 0)
        return ReportFailureHeaded("CMosaicMap::ExportTile error", "tile is locked");
    if (t.State.load() != TILE_LOADED)
        return ReportFailureHeaded("CMosaicMap::ExportTile error", "sub map is not in LOADED state");
    const std::string ext = format->GetFileExt();
    if (ext.empty())
        return ReportFailureHeaded("CMosaicMap::ExportTile error", "file extension is null");
    // A loaded state alone is not enough: the pixels have to be in an allocated slot of exactly
    // the tile size.
    const MemMap* slot = t.Slot.load();
    if (!slot || !slot->IsAllocated())
        return ReportFailureHeaded("CMosaicMap::ExportTile error", "cannot get SubMap handle from MemTable");
    if (slot->GetWidth() != m_SubMapSize || slot->GetHeight() != m_SubMapSize)
        return ReportFailureHeaded("CMosaicMap::ExportTile error", "SubMapSize isn't correct");
    if (!format->IsPluginFormat() || !(format->GetFlags() & MAPFORMAT_SAVETILE))
        return ReportFailureHeaded("CMosaicMap::ExportTile error", "unrecognised file extension");
    // The row follows the order of the export format, not that of the mosaic's own: with 5 rows, y
    // 1 becomes row 3 if the format inverts.
    const int row = format->GetInvertY() ? m_nMapsY - 1 - t.y : t.y;
    std::string fileName;
    if (!GetTileNameEx(t.x, row, fileName, ext.c_str(), path.c_str()))
        return ReportFailure("CMosaicMap::ExportTile", "Cannot get tile name");
    // Locked during the write so that the compactor, which skips locked tiles, leaves the pixels
    // in place.
    t.LockCount.fetch_add(1);
    const bool ok = format->SaveTileFile(*m_pOwner, t, fileName);
    t.LockCount.fetch_sub(1);
    if (!ok)
        return ReportFailureHeaded("CMosaicMap::ExportTile error", "call to format-specific SaveTile failed");
    return true;
}

// Writes a copy of all tiles in another place and format while the mosaic keeps its own path and
// format. Unlike SaveMosaicAs it also takes a virtual mosaic.
bool CMosaicMap::ExportMosaic(const std::string& path, const char* mosaicName, CMosaicTileFormat* format)
{
    if (GetnPxls() == 0)
        return ReportFailureHeaded("CMosaicMap::ExportMosaic error", "mosaic is not active");
    std::unique_ptr<IMapProgressBox> box;
    // Changes are saved to the mosaic's own files first; a failure here ends the export before a
    // folder is made.
    const bool saved = SaveMosaic(false);
    if (!BeginMosaicSave(box, saved, GetnMaps(), path, "CMosaicMap::ExportMosaic error"))
        return false;
    {
        // Keeps the compactor from taking a tile out again between LoadTile and ExportTile.
        SuspendScope suspend(*this);
        for (int k = 0; k < GetnMaps(); ++k)
        {
            // Remembered from before the tile is brought in; it decides below whether the tile is
            // released again.
            const int state = GetTileState(k);
            if (state == TILE_SAVED && !LoadTile(k, false))
                return ReportFailureHeaded("CMosaicMap::ExportMosaic error", "call to LoadTile failed");
            // An empty tile has no file to load, so it is allocated and exported like the others.
            if (state == TILE_EMPTY && !AllocTile(k, true, false))
                return ReportFailureHeaded("CMosaicMap::ExportMosaic error", "call to AllocTile failed");
            if (box)
            {
                box->SetText(TileText(mosaicName, k % m_nMapsX, k / m_nMapsX));
                (void)box->SetPos(k); // shown only: this pass does not stop half-way
            }
            if (!ExportTile(k, format, path))
            {
                ReportError(FormatStr("CMosaicMap::ExportMosaic error\r\n - cannot export tile %d", k));
                return false;
            }
            // A tile brought in only for the export leaves again, unchanged,
            // so that exporting a big mosaic does not load all of it.
            if (state != TILE_LOADED)
                SaveTile(k, false, false);
        }
    }
    (void)SaveMosaicMasterEx(path, mosaicName, format); // reported inside; the tiles are exported
    return true;
}

bool CMosaicMap::SaveMosaicAs(const std::string& path)
{
    // Moves the mosaic to a new path by loading each tile from the old place and writing it to the
    // new one. m_MasterPath is switched twice for each tile, so the lock is held throughout:
    // another thread could otherwise read or write tiles under the wrong path.
    if (GetnPxls() == 0)
        return ReportFailureHeaded("CMosaicMap::SaveMosaicAs error", "mosaic is not active");
    if (m_Virtual)
        return ReportFailureHeaded("CMosaicMap::SaveMosaicAs error",
                                   "cannot save virtual mosaic; use ExportMosaic instead");
    CMosaicLockScope scope(*this, false);
    if (!scope.Lock("CMosaicMap::SaveMosaicAs"))
        return ReportFailureHeaded("CMosaicMap::SaveMosaicAs error", "cannot set lock");
    std::unique_ptr<IMapProgressBox> box;
    // Brings the old files up to date first; true says that the lock is already held.
    const bool saved = SaveMosaic(true);
    if (!BeginMosaicSave(box, saved, GetnMaps(), path, "CMosaicMap::SaveMosaicAs error"))
        return false;
    const std::string oldPath = m_MasterPath;
    const std::string newPath = StripFileExt(path);
    SuspendScope suspend(*this);
    for (int k = 0; k < GetnMaps(); ++k)
    {
        MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
        // LoadTile looks under m_MasterPath, so the old path has to be back before each load.
        m_MasterPath = oldPath;
        if (t.State.load() == TILE_SAVED && !LoadTile(k, true))
            return ReportFailureHeaded("CMosaicMap::SaveMosaicAs error", "call to LoadTile failed");
        if (box)
        {
            box->SetText(TileText(GetMapName(), t.x, t.y));
            (void)box->SetPos(k); // shown only: this pass does not stop half-way
        }
        // From here the tile is written under the new path.
        m_MasterPath = newPath;
        // An empty tile has nothing to write and stays empty in the new place.
        if (t.State.load() != TILE_LOADED)
            continue;
        // A tile just loaded is unmodified. Marking it makes SaveTile write the file instead of
        // only releasing the memory.
        t.Modified.store(true);
        if (!SaveTile(k, true, false))
            return ReportFailureHeaded("CMosaicMap::SaveMosaicAs error", "SaveTile failed");
        // SaveTile closes an unlocked tile itself; a tile still loaded is locked.
        if (t.State.load() == TILE_LOADED && !CloseTile(k, false))
            return ReportFailureHeaded("CMosaicMap::SaveMosaicAs error", "CloseTile failed");
    }
    m_MasterPath = newPath;
    // Written last, when the tile files it lists are in the new place.
    if (!SaveMosaicMaster())
        return ReportFailureHeaded("CMosaicMap::SaveMosaicAs error", "call to SaveMosaicMaster failed");
    return true;
}

// Rewrites each tile in a new format under the same path. It follows the pattern of SaveMosaicAs,
// switching the owner's format between load and save instead of the path.
bool CMosaicMap::ChangeMosaicFormat(const CMosaicTileFormat* newFormat)
{
    if (!newFormat)
        return ReportFailureHeaded("CMosaicMap::ChangeMosaicFormat warning", "invalid format handle");
    if (GetnPxls() == 0)
        return ReportFailureHeaded("CMosaicMap::ChangeMosaicFormat error", "mosaic is not active");
    if (m_Virtual)
        return ReportFailureHeaded("CMosaicMap::ChangeMosaicFormat error",
                                   "cannot change format of virtual mosaic");
    // Pending changes go to disk in the old format first, so that its files are complete if the
    // change has to be given up.
    if (!SaveMosaic(false))
        return ReportFailureHeaded("CMosaicMap::ChangeMosaicFormat warning",
                                   "preliminary call to SaveMosaic failed");
    // Held here because the owner lets go of the old format each time the new one is set, and it
    // is needed again for the next tile.
    std::shared_ptr<CMosaicTileFormat> oldFormat = m_pOwner ? m_pOwner->GetFormatShared() : nullptr;
    if (!oldFormat)
        return ReportFailureHeaded("CMosaicMap::ChangeMosaicFormat warning", "old format does not exist");
    // The mosaic gets a copy of its own, so it does not depend on how long the caller keeps
    // newFormat.
    std::shared_ptr<CMosaicTileFormat> nextFormat = newFormat->Clone();
    if (!nextFormat)
        return ReportFailureHeaded("CMosaicMap::ChangeMosaicFormat error",
                                   "GetData failed for format variable");
    // Checked before the first tile is touched; the owner still has the old format at this point.
    if (!(nextFormat->GetFlags() & MAPFORMAT_MOSAIC))
    {
        ReportError(FormatStr("CMosaicMap::ChangeMosaicFormat error\r\n - File format '%s' is not mosaic-friendly. Reverting to '%s'.",
                                nextFormat->GetFileExt().c_str(), oldFormat->GetFileExt().c_str()));
        return false;
    }
    std::unique_ptr<IMapProgressBox> box;
    box = MapsShell().OpenProgressBox("Saving mosaic", GetnMaps(), 0);
    {
        SuspendScope suspend(*this);
        for (int k = 0; k < GetnMaps(); ++k)
        {
            // Tested for each tile because SaveTile and LoadTile are called without the lock held
            // here.
            if (!m_Tiles)
            {
                ReportError("CMosaicMap::ChangeMosaicFormat error\r\n - cannot get sub-map pointer");
                m_pOwner->SetTileFormatDirect(oldFormat);
                return false;
            }
            MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
            // The previous round may have left the new format set, and the file of this tile is
            // still in the old one.
            m_pOwner->SetTileFormatDirect(oldFormat);
            if (t.State.load() == TILE_SAVED && !LoadTile(k, false))
                return ReportFailureHeaded("CMosaicMap::ChangeMosaicFormat error", "call to LoadTile failed");
            if (box)
            {
                box->SetText(TileText(GetMapName(), t.x, t.y));
                (void)box->SetPos(k); // shown only: this pass does not stop half-way
            }
            // Empty tiles have no file in either format and need no rewriting.
            if (t.State.load() != TILE_LOADED)
                continue;
            m_pOwner->SetTileFormatDirect(nextFormat);
            // Marked as modified so that SaveTile writes a file in the new format even though the
            // pixels are unchanged.
            t.Modified.store(true);
            if (!SaveTile(k, false, false))
            {
                ReportError("CMosaicMap::ChangeMosaicFormat error\r\n - call to SaveTile failed");
                // The master file still names the old format, whose tile
                // files are all still on disk.
                m_pOwner->SetTileFormatDirect(oldFormat);
                return false;
            }
        }
        // Needed after the loop as well: if the last tile is empty, its round ends with the old
        // format set.
        m_pOwner->SetTileFormatDirect(nextFormat);
    }
    (void)SaveMosaicMaster(); // reported inside; the tiles are in the new format
    return true;
}
