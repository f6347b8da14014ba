// Spring SMT tile files of the project's texture, with the tile-index map
// "Spring-TileMap", and the DXT1 chain of the minimap in the shared buffer
// "Spring.MiniMapBuffer". Registered functions "Spring.M4TRio_SMT.*".
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "SmtRules.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
using namespace smt;

enum : int32_t
{
    kFlagReady = 1,
    kFlagSaved = 2,
    kFlagModified = 5,
};

void SmtReport(const char* operation, const std::string& reason)
{
    qelReportError(std::string("M4TRio_SMT::") + operation + " error\r\n - " + reason);
}

// The user's cancel comes with the colon the progress messages always had.
void SmtCancelled(const char* operation)
{
    qelReportError(std::string("M4TRio_SMT::") + operation + " error:\r\n - export aborted by user");
}

// Runs a step of the squish library; an exception from it is reported and
// marks the pass as failed, like a step that returns false.
template <typename Step> void SquishStep(const char* operation, bool& error, Step step)
{
    // Catching here keeps control inside the pass, which still has to discard its file or clear a
    // busy flag after a failed step. The error mark is only ever raised here, so a later good step
    // cannot hide an earlier failure.
    try
    {
        if (!step())
        {
            SmtReport(operation, "Call to GetPixel failed");
            error = true;
        }
    }
    catch (...)
    {
        SmtReport(operation, "squish library exception");
        error = true;
    }
}

// The end of a pass: false after the report when it failed.
bool PassDone(const char* operation, bool error)
{
    if (!error)
        return true;
    SmtReport(operation, "Save aborted due to errors");
    return false;
}

// Accepts only a non-empty string item. Null arguments, a missing item or one of another type give
// false and leave name unchanged.
bool FileNameArg(qelVar hArgs, std::string& name)
{
    qelVar hItem = hArgs ? qlist_GetItemA(hArgs, "FileName") : nullptr;
    const char* text = hItem && qvar_GetTypeID(hItem) == qVarID_string ? qstr_GetText(hItem) : nullptr;
    if (!text || !*text)
        return false;
    name = text;
    return true;
}

// The progress box of one pass. It is a local object of the pass, so it lasts until the pass
// returns, whichever way that happens.
class SmtProgress
{
  public:
    SmtProgress(const char* title)
    {
        if (m_Box.Create())
        {
            qprogbox_SetTitle(m_Box.GetHandle(), title);
            m_Box.ShowWnd(5);
        }
    }
    // False once the user pressed Cancel.
    bool Set(int64_t done, int64_t total) { return qprogbox_SetProgress(m_Box.GetHandle(), done, total); }

  private:
    CqProgBox m_Box;
};

// Calls step(i, j) for each tile of the rows x cols grid, row by row, until
// an error; the progress box counts the tiles and its Cancel is an error.
template <typename Step>
void ForEachTile(const char* operation, SmtProgress& progress, int rows, int cols, bool& error, Step step)
{
    // One factor is widened before the multiplication so that the product is formed in 64 bits.
    const int64_t total = static_cast<int64_t>(cols) * rows;
    for (int i = 0; i < rows && !error; ++i)
        for (int j = 0; j < cols && !error; ++j)
        {
            // The box is updated before the step, with the number of tiles already finished: row
            // 2, column 3 of a grid with 10 columns reports 23. A tile at which the user cancels
            // is therefore not processed.
            if (!progress.Set(static_cast<int64_t>(i) * cols + j, total))
            {
                SmtCancelled(operation);
                error = true;
                return;
            }
            step(i, j);
        }
}

// Writes the header and then one record per tile, row by row from the file's first row, and fills
// "Spring-TileMap" with the index of each tile on the way. The map and the file belong together:
// LoadTextureSmt looks up the tiles of the file through the indices in this map.
bool SaveTextureSmt(qelVar hArgs)
{
    const char* op = "ExtSaveTextureSmt";
    std::string fileName;
    qelVar hTX = qproj_GetMap("TX");
    if (!FileNameArg(hArgs, fileName))
        return SmtReport(op, "cannot get file name"), false;
    if (!hTX || qmap_GetWidth(hTX) < 1 || qmap_GetHeight(hTX) < 1)
        return SmtReport(op, "map not initialised"), false;
    if (qmap_GetMapType(hTX) != qMapType_RGB)
        return SmtReport(op, "map type not supported"), false;
    const int W = qmap_GetWidth(hTX), H = qmap_GetHeight(hTX);
    int cols = 0, rows = 0;
    TileGrid(W, H, cols, rows);
    const int nTiles = cols * rows;
    qelVar hTiles = qproj_GetOrCreateMap("Spring-TileMap");
    if (!hTiles)
        return SmtReport(op, "can neither get nor create tile map"), false;
    // A tile map of the right size is reused. One of another size is freed first, and the next
    // test relies on the freed map having width 0 to initialise it again.
    if (qmap_GetWidth(hTiles) != 0 && (qmap_GetWidth(hTiles) != cols || qmap_GetHeight(hTiles) != rows))
        qmap_Free(hTiles);
    if (qmap_GetWidth(hTiles) == 0 && !qmap_Init(hTiles, cols, rows, qMapType_DWord, 1.0f, false))
        return SmtReport(op, "cannot initialise tile map"), false;

    SmtProgress progress("Saving SMT");
    // Written whole or not at all: a failed or killed save leaves the file
    // that was there before.
    platform::ReplacingFile out;
    int errorCode = 0;
    if (!out.Open(fileName, errorCode))
        return SmtReport(op, "cannot open file '" + fileName + "' for writing"), false;
    // The header comes first and already needs the number of tiles, which is why the grid is
    // computed before the file is opened.
    const auto header = HeaderBytes(MakeHeader(nTiles));
    // Carries the outcome of the writes through the whole pass. Once it is false no further record
    // is written, and the failure is reported at the commit.
    bool written = out.Write(header.data(), header.size(), errorCode);

    CqMap tx;
    tx.Attach(hTX);
    // Rows run in opposite directions in the file and in the map: with H = 1024, file row 0 is
    // read from map row 1023. EncodeTile thus works in file rows and needs no knowledge of the
    // map.
    const PixelFetch fetch = [&](int x, int fileRow, std::uint8_t rgb[3])
    {
        std::uint8_t pixel[16] = {};
        if (!tx.GetPixel(x, H - 1 - fileRow, pixel))
            return false;
        rgb[0] = pixel[0];
        rgb[1] = pixel[1];
        rgb[2] = pixel[2];
        return true;
    };
    bool error = false;
    std::vector<std::uint8_t> record(kTileRecordBytes);
    ForEachTile(op, progress, rows, cols, error,
                [&](int i, int j)
                {
                    // The index goes to the map row that matches the flipped pixels: with 8 rows,
                    // tile row 0 lands in map row 7. LoadTextureSmt applies the same flip when it
                    // reads the indices.
                    const std::uint32_t index = static_cast<std::uint32_t>(TileIndex(i, j, cols));
                    (void)qmap_SetPixel(hTiles, j, rows - 1 - i, &index); // inside the map just made
                    SquishStep(op, error, [&] { return EncodeTile(fetch, W, H, i, j, record.data()); });
                    // The one record buffer is reused for each tile, so after a failed encoding it
                    // may hold old or partial data and must not be written.
                    if (!error && written)
                        written = out.Write(record.data(), kTileRecordBytes, errorCode);
                });
    qmap_SetFlag(hTiles, kFlagReady, true);
    // The commit is attempted only when no tile failed and every write succeeded, because it is
    // what puts the new file in place of the old one.
    if (!error && !(written && out.Commit(true, errorCode)))
    {
        SmtReport(op, "cannot write file '" + fileName + "'");
        error = true;
    }
    if (error)
        out.Discard();
    return PassDone(op, error);
}

// The master file of a large texture: in the project's "TX" folder, or in
// the temporary folder when the project has no file yet.
std::string TextureMasterFile()
{
    const char* project = qproj_GetProjectFilename();
    if (project && *project)
    {
        CqStr folder, title, stem;
        // If one of these steps fails, control falls through to the temporary folder below.
        if (qfile_GetDir(project, folder.GetHandle()) && qfile_TrimDir(project, title.GetHandle()) &&
            title.GetText() && qfile_TrimExt(title.GetText(), stem.GetHandle()))
        {
            std::string dir = folder.GetText() ? folder.GetText() : "";
            // Separators at the end are removed so that the join below adds exactly one. A folder
            // "/" becomes empty and the result still starts with "/TX/".
            while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\'))
                dir.pop_back();
            return dir + "/TX/" + (stem.GetText() ? stem.GetText() : "") + "_TX.mmf";
        }
    }
    CqStr temp;
    temp.Create();
    // An empty result means that no place for the file was found; LoadTextureSmt treats it as a
    // failure.
    if (!qapp_GetTempDir(temp) || !temp.GetText())
        return "";
    std::string dir = temp.GetText();
    while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\'))
        dir.pop_back();
    return dir + "/SpringTxImport/SpringTxImport.mmf";
}

// Rebuilds the texture from two sources: the tile map gives the layout and the size, the file
// gives the tile contents. The work runs in a fixed order: read the indices, read the file,
// prepare "TX", then store the tiles under the busy flag. Checks that can fail without touching
// the texture belong before the third step.
bool LoadTextureSmt(qelVar hArgs)
{
    const char* op = "ExtLoadTextureSmt";
    std::string fileName;
    qelVar hTiles = qproj_GetMap("Spring-TileMap");
    if (!hTiles || qmap_GetMapType(hTiles) != qMapType_DWord || !FileNameArg(hArgs, fileName))
        return false;
    const int cols = qmap_GetWidth(hTiles), rows = qmap_GetHeight(hTiles);
    const int W = kTileSize * cols, H = kTileSize * rows;
    if (cols < 1 || rows < 1)
        return false;
    // The tile map and the whole file are read and checked first: a file
    // that is missing, broken or short of a record leaves "TX" as it was.
    std::vector<std::uint32_t> indices(static_cast<size_t>(cols) * rows);
    // The rows are flipped here as in the save, so indices runs in file order and tile i, j is
    // found at i * cols + j.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            if (!qmap_GetPixel(hTiles, j, rows - 1 - i, &indices[static_cast<size_t>(i) * cols + j]))
                return SmtReport(op, "cannot read the tile map"), false;
    // Checked before the stream is opened, since opening something like a pipe could block instead
    // of failing.
    if (std::string refusal; !platform::NoIrregularFileAt(fileName, refusal))
        return SmtReport(op, refusal), false;
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return SmtReport(op, "cannot open file '" + fileName + "' for reading"), false;
    std::error_code sizeError;
    // The overload with an error code reports a failed size query here instead of throwing.
    const std::uint64_t fileSize = std::filesystem::file_size(fileName, sizeError);
    if (sizeError)
        return SmtReport(op, "cannot open file '" + fileName + "' for reading"), false;
    TileFile file;
    std::string reason;
    if (!ReadTileFile(in, fileSize, indices, file, reason))
        return SmtReport(op, reason), false;
    // The tiles are taken from the object file from here on, so the stream is no longer needed.
    in.close();
    qelWriteToLog("SMT report:\r\n - nTiles = " + std::to_string(file.header.nTiles) +
                  "\r\n - TileSize = " + std::to_string(file.header.TileSize));

    // An existing texture that is in use must be refused before the code below may free it.
    if (qelVar hOld = qproj_GetMap("TX"); hOld && qmap_GetBusyFlag(hOld))
        return SmtReport(op, "texture map is busy"), false;
    qelVar hTX = qproj_GetOrCreateMap("TX");
    if (!hTX)
        return false;
    // A texture of the right type and size is overwritten in place. Any other is freed, and the
    // next test then finds width 0 and creates it anew.
    if (qmap_GetMapType(hTX) != qMapType_RGB || qmap_GetWidth(hTX) != W || qmap_GetHeight(hTX) != H)
        qmap_Free(hTX);
    if (qmap_GetWidth(hTX) == 0)
    {
        // Up to 2048 pixels on both sides the texture is an ordinary map. If either side is
        // larger, for example 4096 x 1024, it becomes a mosaic backed by a master file.
        if (W <= 2048 && H <= 2048)
        {
            if (!qmap_Init(hTX, W, H, qMapType_RGB, 1.0f, false))
                return false;
        }
        else
        {
            const std::string master = TextureMasterFile();
            qelVar hFormat = qformat_GetActiveFormat("TX", qMapType_RGB);
            if (master.empty() ||
                !qmap_InitMosaic(hTX, W, H, qMapType_RGB, 1.0f, false, master.c_str(), 512, hFormat, "TX"))
                return false;
        }
    }

    SmtProgress progress("Loading SMT");
    // The busy flag is held while the tiles are stored. No return may stand between this line and
    // the one that clears it, or the texture would stay locked.
    if (qmap_GetBusyFlag(hTX) || !qmap_SetBusyFlag(hTX, true))
        return SmtReport(op, "texture map is busy"), false;
    CqMap tx;
    tx.Attach(hTX);
    // The inverse of the fetch in SaveTextureSmt: the same flip of the rows, so a saved texture
    // comes back the right way up.
    const PixelStore store = [&](int x, int fileRow, const std::uint8_t rgba[4])
    { return tx.SetPixel(x, H - 1 - fileRow, rgba); };
    bool error = false;
    ForEachTile(op, progress, rows, cols, error,
                [&](int i, int j)
                {
                    SquishStep(
                        op, error,
                        [&]
                        { return StoreTile(file, indices[static_cast<size_t>(i) * cols + j], i, j, store); });
                });
    // Reached after a cancelled or failed pass too, because ForEachTile and SquishStep hand errors
    // back through a variable and do not leave the function.
    qmap_SetBusyFlag(hTX, false);
    qmap_SetFlag(hTX, kFlagReady, true);
    // Set whatever the outcome, since a pass that stopped midway may already have changed some of
    // the tiles.
    qmap_SetFlag(hTX, kFlagModified, true);
    return PassDone(op, error);
}

// Compresses the minimap into one run of 8-byte blocks: level after level, and within a level row
// by row. Every block is built from samples of the full-size map, at positions that MinimapSample
// computes. CalcMinimapBufferInv depends on this order when it reads the blocks of the first level
// back.
bool CalcMinimapBuffer()
{
    const char* op = "ExtCalcMinimapBuffer";
    qelVar hMini = qproj_GetMap("Spring-MiniMap");
    // The size has to match exactly, because the sample positions are computed for this side
    // alone.
    if (!hMini || qmap_GetWidth(hMini) != kMinimapSide || qmap_GetHeight(hMini) != kMinimapSide)
        return false;
    qelVar hBuffer = qvar_GetSharedVar("Spring.MiniMapBuffer");
    if (!hBuffer)
        hBuffer = qvar_CreateShared(qVarID_buffer, "Spring.MiniMapBuffer");
    if (!hBuffer)
        return false;
    // Content from an earlier run is freed before the buffer is initialised again.
    if (qbuffer_nItems(hBuffer) > 0)
        qbuffer_Free(hBuffer);
    if (!qbuffer_Init(hBuffer, kMinimapBlocks, 8))
        return false;
    auto* bytes = static_cast<std::uint8_t*>(qbuffer_GetPtr(hBuffer));
    if (!bytes)
        return false;
    CqMap mini;
    mini.Attach(hMini);
    const int H = kMinimapSide;
    SmtProgress progress("Compressing minimap");
    bool error = false;
    int b = 0;
    for (int level = 0; level < kMinimapLevels && !error; ++level)
    {
        const int perSide = MinimapBlocksPerSide(level);
        for (int br = 0; br < perSide && !error; ++br)
            for (int bc = 0; bc < perSide && !error; ++bc)
            {
                // One block of 4 x 4 pixels with 4 bytes each.
                std::uint8_t rgba[64];
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                    {
                        int column = 0, row = 0;
                        MinimapSample(level, br, bc, r, c, column, row);
                        std::uint8_t pixel[16] = {};
                        // A failed read does not leave the two pixel loops; the conditions of the
                        // outer loops end the pass after this block.
                        if (!mini.GetPixel(column, H - 1 - row, pixel))
                        {
                            SmtReport(op, "Call to GetPixel failed");
                            error = true;
                        }
                        // Pixels lie row by row in the block: r = 2 and c = 1 is pixel 9 and
                        // starts at byte 36.
                        std::uint8_t* p = rgba + 4 * (4 * r + c);
                        p[0] = pixel[0];
                        p[1] = pixel[1];
                        p[2] = pixel[2];
                        // The map has no alpha, so each pixel is given as opaque.
                        p[3] = 255;
                    }
                SquishStep(op, error,
                           [&]
                           {
                               // Block b starts at byte 8 * b, so block 3 starts at byte 24. The
                               // counter must advance exactly once per block over all levels, or
                               // the blocks after it would land in the wrong place.
                               CompressBlock(rgba, bytes + 8 * static_cast<size_t>(b));
                               return true;
                           });
                if (!progress.Set(b, kMinimapBlocks))
                {
                    SmtCancelled(op);
                    error = true;
                }
                ++b;
            }
    }
    return PassDone(op, error);
}

// Decodes only the first level of the chain, the 256 x 256 blocks that cover 1024 x 1024 pixels,
// and ignores the smaller levels behind it. The map is created anew on each run, and is marked as
// ready only when the whole pass succeeded.
bool CalcMinimapBufferInv()
{
    const char* op = "ExtCalcMinimapBufferInv";
    // Without a buffer there is nothing to show, and the map stays as it is.
    qelVar hBuffer = qvar_GetSharedVar("Spring.MiniMapBuffer");
    if (!hBuffer)
        return false;
    qelVar hMini = qproj_GetOrCreateMap("Spring-MiniMap");
    if (!hMini)
        return false;
    // Freed even when the size already fits, so that type and content start fresh with the Init
    // below.
    if (qmap_GetWidth(hMini) != 0)
        qmap_Free(hMini);
    if (!qmap_Init(hMini, kMinimapSide, kMinimapSide, qMapType_RGB, 1.0f, false))
        return false;
    CqMap mini;
    mini.Attach(hMini);
    const int H = kMinimapSide;
    SmtProgress progress("Decompressing minimap");
    bool error = false;
    int handled = 0;
    for (int br = 0; br < 256 && !error; ++br)
        for (int bc = 0; bc < 256 && !error; ++bc)
        {
            std::uint8_t block[8];
            std::uint8_t rgba[64];
            int pixels = 0;
            // The first level starts at block 0 with 256 blocks to a row, so row 2, column 5 is
            // block 517.
            if (!qbuffer_GetValue(hBuffer, 256 * br + bc, block))
                error = true;
            else
                SquishStep(op, error,
                           [&]
                           {
                               DecompressBlock(block, rgba);
                               return true;
                           });
            // The break inside leaves only the inner loop, so this condition has to stop the outer
            // one. If the write at r = 1, c = 2 fails, pixels is 6, the next row would need 8, and
            // the loop ends.
            for (int r = 0; r < 4 && !error && pixels == 4 * r; ++r)
                for (int c = 0; c < 4; ++c)
                {
                    if (!mini.SetPixel(4 * bc + c, H - 1 - (4 * br + r), rgba + 4 * (4 * r + c)))
                    {
                        SmtReport(op, "Call to GetPixel failed");
                        break;
                    }
                    ++pixels;
                }
            // This also catches a block that could not be read or decompressed, because pixels is
            // then still 0.
            if (pixels < 16)
            {
                SmtReport(op, "4x4 block write is incomplete");
                error = true;
            }
            ++handled;
            // The counter is raised first, so the last block reports 65536 of 65536.
            if (!progress.Set(handled, 65536))
            {
                SmtCancelled(op);
                error = true;
            }
        }
    if (!PassDone(op, error))
        return false;
    qmap_SetFlag(hMini, kFlagReady, true);
    qmap_SetFlag(hMini, kFlagModified, true);
    // The new content exists only in the project's memory so far, so the map must not count as
    // saved.
    qmap_SetFlag(hMini, kFlagSaved, false);
    return true;
}

bool InitPlugin()
{
    CqFunc existing;
    // One name stands for the whole set: if it is already registered, the plugin declines to start
    // and registers none of its functions.
    if (existing.GetFunc("Spring.M4TRio_SMT.SaveTextureSMT"))
    {
        qelReportError("M4TRio_SMT/SSE::InitPlugin error:\r\n - The set of M4TRio_SMT "
                       "functions have already been defined; this plugin will now be "
                       "disabled.");
        return false;
    }
    // Each row ties a script name to the name of an exported function and its arguments. The
    // second column must match the extern "C" names below, and the item "FileName" must match what
    // FileNameArg looks up.
    const qelFuncSpec table[] = {
        {"Spring.M4TRio_SMT.SaveTextureSMT", "ExtSaveTextureSmt", qVarID_void, {{"FileName", qVarID_string}}},
        {"Spring.M4TRio_SMT.LoadTextureSMT", "ExtLoadTextureSmt", qVarID_void, {{"FileName", qVarID_string}}},
        {"Spring.M4TRio_SMT.CalcMinimapBuffer", "ExtCalcMinimapBuffer", qVarID_void, {}},
        {"Spring.M4TRio_SMT.CalcMinimapBufferInv", "ExtCalcMinimapBufferInv", qVarID_void, {}},
    };
    qfunc_LoadAll(table); // a refused name is the host's report
    return true;
}
} // namespace

extern "C"
{
    QEL_DECLARE_API_VERSION("2.9.5")

    QEL_GUARDED_INIT(M4TRio_SMT, InitPlugin())

    QEL_EXPORT bool ExtSaveTextureSmt(qelVar, qelVar hArgs)
    {
        return qelGuard("M4TRio_SMT::ExtSaveTextureSmt", false, [&] { return SaveTextureSmt(hArgs); });
    }

    QEL_EXPORT bool ExtLoadTextureSmt(qelVar, qelVar hArgs)
    {
        return qelGuard("M4TRio_SMT::ExtLoadTextureSmt", false, [&] { return LoadTextureSmt(hArgs); });
    }

    QEL_GUARDED_ENTRY(M4TRio_SMT, ExtCalcMinimapBuffer, CalcMinimapBuffer())
    QEL_GUARDED_ENTRY(M4TRio_SMT, ExtCalcMinimapBufferInv, CalcMinimapBufferInv())

    // The round trip, so the minimap can be seen as DXT1 leaves it.
    QEL_EXPORT bool ExtCalcMinimapTest(qelVar, qelVar)
    {
        return qelGuard("M4TRio_SMT::ExtCalcMinimapTest", false,
                        []
                        {
                            // The order matters: the first call prepares the map "Spring-MiniMap",
                            // the second compresses it into the shared buffer, and the third
                            // overwrites the map with the decoded buffer.
                            for (const char* line : {"Spring.M4TRio_Spring.CalcMiniMap",
                                                     "Spring.M4TRio_SMT.CalcMinimapBuffer",
                                                     "Spring.M4TRio_SMT.CalcMinimapBufferInv"})
                                qscript_Execute("qs", line, nullptr);
                            qview_ShowMap("Spring-MiniMap");
                            return true;
                        });
    }
} // extern "C"
