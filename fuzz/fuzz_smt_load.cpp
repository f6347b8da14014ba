// SMT tile files loaded into the project's texture through the SMT plug-in,
// as the program loads them: the plug-in loaded from its built file, the
// tile map "Spring-TileMap" in the project, and the file handed to
// "Spring.M4TRio_SMT.LoadTextureSMT". The load must agree with the tile-file
// rules read on their own: a file they refuse leaves "TX" as it was, byte
// for byte; a file they accept becomes a texture of the tile map's size that
// holds each named record's pixels in its tile.
//
// Input: byte 0 and 1 give the tile columns and rows (1 to 4 each; bit 2 of
// byte 0 makes the texture before the load of that size already, else 3 x 5),
// then one byte per tile (its record index, file tile order), then the SMT
// file. Every pixel of a load goes through the host one call at a time, so
// larger grids would only cost time: four tiles a side already tell rows
// from columns and the map's bottom-up rows from the file's.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PluginSetup.h"
#include "ProjectSetup.h"
#include "SmtRules.h"
#include "host/CQelFunc.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"

using m4tr::fuzz::Fail;

namespace
{
CQelFunc* g_pLoad = nullptr;

CMapWrap* ProjectMap(const char* name)
{
    CMapWrap* pMap = nullptr;
    if (!GetOrCreateMap(name, &pMap) || !pMap)
        Fail(std::string("the project map ") + name + " cannot be had");
    return pMap;
}

// A map of that size and type, made anew.
CMapWrap* FreshMap(const char* name, int w, int h, int type)
{
    CMapWrap* pMap = ProjectMap(name);
    if ((pMap->GetWidth() != 0 && !pMap->FreeMap(false)) || !pMap->InitMap(w, h, type, 1.0f, false))
        Fail(std::string("the project map ") + name + " cannot be made");
    return pMap;
}

// Every byte of an in-memory map, row by row.
std::vector<uint8_t> Bytes(CMapWrap* pMap)
{
    std::vector<uint8_t> bytes;
    const size_t row = static_cast<size_t>(pMap->GetWidth()) * pMap->GetPixelSize();
    for (int y = 0; y < pMap->GetHeight(); ++y)
    {
        const uint8_t* line = pMap->GetLinePtr(y);
        if (!line)
            Fail("a texture row cannot be read");
        bytes.insert(bytes.end(), line, line + row);
    }
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const bool ok = m4tr::fuzz::SetupProjectWithPlugins({{"M4TRio_SMT", M4TR_SMT_PLUGIN_FILE}}) &&
                    MapGroupOrNull() && MapGroupOrNull()->InitGroup();
    if (!ok || !m4tr::fuzz::PluginManager().GetQelFunc("Spring.M4TRio_SMT.LoadTextureSMT", &g_pLoad) || !g_pLoad)
        Fail("the SMT plug-in cannot be loaded");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int cols = data[0] % 4 + 1, rows = data[1] % 4 + 1;
    const bool sameSize = (data[0] & 4) != 0;
    const size_t tiles = static_cast<size_t>(cols) * rows;
    if (size < 2 + tiles)
        return 0;
    const std::vector<uint32_t> indices(data + 2, data + 2 + tiles);
    const uint8_t* smtBytes = data + 2 + tiles;
    const size_t fileSize = size - 2 - tiles;
    const int W = smt::kTileSize * cols, H = smt::kTileSize * rows;

    // What the rules make of the file on their own.
    std::istringstream in(std::string(reinterpret_cast<const char*>(smtBytes), fileSize), std::ios::binary);
    smt::TileFile file;
    std::string reason;
    const bool readable = smt::ReadTileFile(in, fileSize, indices, file, reason);
    if (!readable && reason.empty())
        Fail("a refused file gives no reason");
    std::vector<uint8_t> expected;
    if (readable)
    {
        const uint64_t need = smt::kHeaderBytes + static_cast<uint64_t>(smt::kTileRecordBytes) * file.header.nTiles;
        if (file.header.nTiles < 0 || need > fileSize || file.records.size() + smt::kHeaderBytes != need)
            Fail("a file was accepted with records it does not hold");
        // The texture the tiles make, RGB, rows bottom up as the map keeps
        // them; each pixel written exactly once.
        expected.assign(static_cast<size_t>(W) * H * 3, 0);
        std::vector<uint8_t> written(static_cast<size_t>(W) * H, 0);
        const smt::PixelStore store = [&](int x, int fileRow, const uint8_t rgba[4])
        {
            if (x < 0 || x >= W || fileRow < 0 || fileRow >= H)
                Fail("a tile wrote a pixel outside the texture");
            const size_t at = static_cast<size_t>(H - 1 - fileRow) * W + x;
            ++written[at];
            std::memcpy(&expected[3 * at], rgba, 3);
            return true;
        };
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                if (!smt::StoreTile(file, indices[static_cast<size_t>(i) * cols + j], i, j, store))
                    Fail("an accepted tile could not be stored");
        for (const uint8_t count : written)
            if (count != 1)
                Fail("the tiles did not cover the texture exactly once");
    }

    // The project: the tile map as the input gives it (file tile row i is
    // the map's row rows - 1 - i) and a texture the load may replace.
    CMapWrap* pTiles = FreshMap("Spring-TileMap", cols, rows, MAPTYPE_DWORD);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            if (!pTiles->SetPixel(j, rows - 1 - i, &indices[static_cast<size_t>(i) * cols + j]))
                Fail("the tile map cannot be filled");
    CMapWrap* pTX = FreshMap("TX", sameSize ? W : 3, sameSize ? H : 5, MAPTYPE_RGB);
    for (int y = 0; y < pTX->GetHeight(); ++y)
        std::memset(pTX->GetLinePtr(y), 0x5A + y, static_cast<size_t>(pTX->GetWidth()) * 3);
    const std::vector<uint8_t> before = Bytes(pTX);

    const std::string path = m4tr::fuzz::WriteInput("smt_load/in.smt", smtBytes, fileSize);
    CVar args, rval;
    CVar* pName = nullptr;
    if (!args.Create(VarID_varlist, "args") || !rval.Create(VarID_void, "rval") ||
        !args.GetList()->Create(VarID_string, "FileName", &pName) || !pName->SetValue(&path))
        Fail("the load's arguments cannot be made");
    CReportCollector reports;
    const bool loaded = g_pLoad->CallFunction(&args, &rval);

    pTX = ProjectMap("TX");
    if (pTX->GetBusyFlag())
        Fail("the load left the texture busy");
    if (!readable)
    {
        if (loaded)
            Fail("the plug-in loaded a file the rules refuse" + m4tr::fuzz::Reports(reports));
        if (pTX->GetMapType() != MAPTYPE_RGB || pTX->GetWidth() != (sameSize ? W : 3) ||
            pTX->GetHeight() != (sameSize ? H : 5) || Bytes(pTX) != before)
            Fail("a refused file changed the texture" + m4tr::fuzz::Reports(reports));
        if (reports.Texts().empty())
            Fail("a refused file was not reported");
        return 0;
    }
    if (!loaded)
        Fail("the plug-in refused a file the rules accept" + m4tr::fuzz::Reports(reports));
    if (pTX->GetMapType() != MAPTYPE_RGB || pTX->GetWidth() != W || pTX->GetHeight() != H)
        Fail("a loaded texture is not of the tile map's size");
    if (Bytes(pTX) != expected)
        Fail("a loaded texture's pixels differ from its tiles'");
    return 0;
}
