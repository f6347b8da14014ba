// Edit records: a brush stroke's maps saved block by block, each block the
// first time the stroke is about to change it.
//
// A block is copied into a map of its own in memory when the stroke first
// reaches it, which takes microseconds, and written to its file by a thread
// of its own once the stroke has ended: a paint step never waits on a file,
// a progress box or the disk, so every step of a quick drag paints.
//
// A mask of one byte per cell (cell = r x r pixels of the first map) notes in
// bit 2 << i that the block of map i is saved. Map i's block for a cell spans
// the same ground: its bounds are the cell's bounds scaled by the map's size
// over the first map's, so the blocks of every map tile it without gaps.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "BackupApp.h"
#include "sdk/qelSDK.h"

namespace
{
// Runs an edit record from its opening to the disk. InitEditRecord picks up to four maps and makes
// the mask, AddMapAreaToEditRecord copies the blocks under a painted rectangle into m_EditBlocks,
// and FinaliseEditRecord copies the record into the record list and moves the blocks to m_Strokes,
// which WriteEditBlocks saves on its own thread. m_BlockLock guards m_Strokes and the writer's
// flags, while the open stroke's members are used without it. A finished stroke's blocks are read
// by calling HoldStrokeBlocks, then KeptBlock, then ReleaseStrokeBlocks, because KeptBlock gives
// nothing for a stroke that is not held.
std::string TimeOfDay()
{
    char text[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(text, sizeof text, "%X", &local);
    return text;
}

// Milliseconds of the steady clock, so a difference of two values is not upset when the system
// time is changed.
int64_t Ticks()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Rounds towards minus infinity, where plain division rounds towards zero. With b = 64, a = -10
// gives cell -1 and not cell 0, so pixels left of or above the map do not fall into the first
// cell.
int32_t FloorDiv(int32_t a, int32_t b)
{
    const int32_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Brings an index into 0..n-1 for a positive n: with n = 16, -1 becomes 15 and 16 becomes 0.
int32_t Wrap(int32_t a, int32_t n)
{
    const int32_t m = a % n;
    return m < 0 ? m + n : m;
}

// Start of block cell of a map of size over the first map's size0.
int32_t BlockStart(int32_t cell, int32_t r, int32_t size, int32_t size0)
{
    // The product is taken in 64 bits since it can pass the 32-bit range on large maps. For r =
    // 64, a first map 1000 wide and this one 300 wide, cells 1 and 2 start at 19 and 38. Rounding
    // down leaves no gap, as a block ends one pixel before the next cell's start.
    return static_cast<int32_t>(static_cast<int64_t>(cell) * r * size / size0);
}

// The rectangle of a map in memory row by row into the top left of dst;
// false for a mosaic, which the host's area copy reads tile by tile.
bool CopyRows(qelVar src, int32_t x, int32_t y, int32_t cx, int32_t cy, qelVar dst)
{
    if (qmap_GetMosaicFlag(src))
        return false;
    const size_t pixel = static_cast<size_t>(qmap_GetPixelSize(src));
    for (int32_t row = 0; row < cy; ++row)
    {
        const auto* from = static_cast<const unsigned char*>(qmap_GetScanlinePtr(src, y + row));
        auto* to = static_cast<unsigned char*>(qmap_GetScanlinePtr(dst, row));
        // Rows copied before this stay in dst; TakeEditBlock then has qCalc_map_CopyArea copy the
        // whole rectangle again. The bounds are not checked here, so the caller clips them to the
        // map first.
        if (!from || !to)
            return false;
        std::memcpy(to, from + static_cast<size_t>(x) * pixel, static_cast<size_t>(cx) * pixel);
    }
    return true;
}

// Splits at '|', skipping empty pieces.
std::vector<std::string> SplitNames(const std::string& names)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : names)
    {
        if (c == '|')
        {
            if (!piece.empty())
                pieces.push_back(piece);
            piece.clear();
        }
        else
            piece += c;
    }
    // The last name has no '|' after it, so it is added here: "a||b" gives "a" and "b".
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces;
}
} // namespace

std::vector<std::string> SplitMapNames(const std::string& names)
{
    return SplitNames(names);
}

// Returns the open stroke's members to the state of no open record, even when a delete fails, so
// that the next InitEditRecord is not refused. Blocks still in m_EditBlocks are deleted with it.
// The record's directory and m_LastEdit are left alone.
void CM4TRio_BackupApp::CloseEditRecord()
{
    if (m_EditRecord && !qvar_Delete(&m_EditRecord))
        qelReportError("CM4TRio_BackupApp::FinaliseEditRecord error:\r\n - cannot delete edit record");
    if (m_EditMask && !qvar_Delete(&m_EditMask))
        qelReportError("CM4TRio_BackupApp::FinaliseEditRecord error:\r\n - cannot delete edit record mask");
    m_EditRecord = nullptr;
    m_EditMask = nullptr;
    DropEditBlocks();
    m_EditMapCount = 0;
    m_EditDir.clear();
    m_EditReopened = false;
}

// Closes a record that AddMapAreaToEditRecord opened by itself. InitEditRecord calls this first,
// as such a record would otherwise make the next stroke fail as already initialised. Nothing
// happens while blocks are being saved.
void CM4TRio_BackupApp::FinaliseReopenedEditRecord()
{
    if (m_EditRecord && m_EditReopened && m_EditBusy == 0)
        FinaliseEditRecord();
}

// Opens the record and, on success, keeps the request in m_LastEdit so that a paint arriving after
// the close can open another one like it. If the call is refused because a record is open,
// m_LastEdit stays, since the open record goes on.
bool CM4TRio_BackupApp::InitEditRecord(const std::string& name, const std::string& mapNames,
                                       int32_t resolution, uint32_t flags, const std::string& restoreScript)
{
    FinaliseReopenedEditRecord();
    const bool wasOpen = m_EditRecord != nullptr;
    if (OpenEditRecord(name, mapNames, resolution, flags, restoreScript))
    {
        m_LastEdit = EditRequest{name, mapNames, restoreScript, resolution, flags};
        return true;
    }
    // A stroke that got no record of its own must not fill the last one's.
    if (!wasOpen)
        m_LastEdit.reset();
    return false;
}

bool CM4TRio_BackupApp::OpenEditRecord(const std::string& name, const std::string& mapNames,
                                       int32_t resolution, uint32_t flags, const std::string& restoreScript)
{
    const char* kFn = "CM4TRio_BackupApp::InitEditRecord";
    qelWriteToLog("CM4TRio_BackupApp::InitEditRecord - initialising edit record for '" + name + "' at " +
                  TimeOfDay());
    const int64_t start = Ticks();
    // An open record is refused before any member is changed, so its slots, mask and blocks stay
    // as they were.
    if (m_EditRecord)
    {
        std::string current;
        if (!qvar_IsType(m_EditRecord, qVarID_varlist))
            return qelReportFailure(kFn, "edit record is already initialised (also, can't attach record)");
        if (!GetItemText(m_EditRecord, "Name", current))
            return qelReportFailure(kFn,
                                    "edit record is already initialised (also, can't attach record name)");
        return qelReportFailure(kFn, "edit record is already initialised\r\n - requested record '" + name +
                                         "', current record '" + current + "'");
    }
    // -1 asks for the default of 64 pixels a cell; 0 and other negative values are refused, as the
    // resolution is a divisor later on.
    if (resolution == -1)
        resolution = 64;
    else if (resolution < 1)
        return qelReportFailure(kFn, "invalid mask resolution");
    qelWriteToLog("M4TRio_Backup - Creating edit record  for map(s) '" + mapNames + "'");

    m_EditMapCount = 0;
    for (const std::string& piece : SplitNames(mapNames))
    {
        // Further names are reported and passed over, and the record is still made with the four
        // maps accepted. Names skipped below do not use up a slot.
        if (m_EditMapCount == 4)
        {
            qelReportFailure(kFn, "max map count reached");
            continue;
        }
        qelVar map = qproj_GetMap(piece.c_str());
        if (!map)
        {
            qelWriteToLog("CM4TRio_BackupApp::InitEditRecord warning:\r\n - map '" + piece +
                          "' is not found in project; skipping from edit record");
            continue;
        }
        const int32_t width = qmap_GetWidth(map), height = qmap_GetHeight(map);
        if (width == 0)
        {
            qelWriteToLog("CM4TRio_BackupApp::InitEditRecord warning:\r\n - map '" + piece +
                          "' is not initialised; skipping from edit record");
            continue;
        }
        // The map name becomes part of the block file names in SaveEditBlocks.
        if (!IsSafeMapFileName(piece))
        {
            qelReportFailure(kFn,
                             "map name '" + piece + "' cannot name a backup file; skipping from edit record");
            continue;
        }
        // The first accepted map sets the grid for the others. With 64 pixels a cell and a first
        // map 4096 wide, a map 32 wide gets 64 * 32 / 4096, which is 0 in whole numbers, and is
        // skipped; one 64 wide gets 1 and is kept.
        if (m_EditMapCount > 0)
        {
            const EditSlot& first = m_EditSlots[0];
            // A block smaller than one pixel would save nothing of its cell.
            if (static_cast<int64_t>(resolution) * width / first.width < 1 ||
                static_cast<int64_t>(resolution) * height / first.height < 1)
            {
                qelReportFailure(kFn, "invalid mask resolution for map '" + piece +
                                          "'; skipping from edit record");
                continue;
            }
        }
        // The slot's index picks the map's mask bit, and its size at opening stays the scale of
        // its blocks for the whole stroke.
        m_EditSlots[m_EditMapCount++] = EditSlot{map, width, height};
    }
    if (m_EditMapCount == 0)
        return qelReportFailure(kFn, "no maps in record");
    qelVar map0 = m_EditSlots[0].map;
    if (!qvar_IsType(map0, qVarID_map))
    {
        m_EditMapCount = 0;
        return qelReportFailure(kFn, "cannot get map0");
    }
    m_EditResolution = resolution;

    // From here on a failure undoes what was made, so no half-open record
    // blocks the next stroke.
    auto fail = [&](const std::string& reason)
    {
        // The path is copied first because CloseEditRecord clears m_EditDir. It is empty when the
        // failure came before the directory was made, and then there is nothing to delete.
        const std::string dir = m_EditDir;
        CloseEditRecord();
        if (!dir.empty())
            DeleteRecordDir(dir);
        return qelReportFailure(kFn, reason);
    };
    m_EditRecord = qvar_Create(qVarID_varlist);
    CqList rec;
    if (!m_EditRecord || !rec.Attach(m_EditRecord))
        return fail("cannot create/attach edit record");
    const int32_t id = GetNextRecordID();
    m_EditDir = MakeRecordDir(id, kFn);
    if (m_EditDir.empty())
        return fail("cannot create record directory");
    // SaveEditBlocks reads the directory back from the record's "Dir", so the blocks follow the
    // record and not m_EditDir.
    if (!rec.SetItemValueA("ID", qVarID_int, &id) || !SetItemText(m_EditRecord, "Name", name) ||
        !SetItemText(m_EditRecord, "Dir", m_EditDir))
        return fail("cannot create/attach edit record");

    m_EditMask = qvar_Create(qVarID_map);
    if (!m_EditMask || !qvar_IsType(m_EditMask, qVarID_map))
        return fail("cannot create/attach edit mask map");
    const int32_t w0 = m_EditSlots[0].width, h0 = m_EditSlots[0].height;
    // The cell count is rounded up so that a partial cell at the edge is covered: 1000 pixels at
    // 64 give 16 cells, the last starting at 960. The mask takes over the first map's wrap flag,
    // which SaveEditBlocks reads to decide between wrapping and clipping.
    if (!qmap_Init(m_EditMask, (w0 + resolution - 1) / resolution, (h0 + resolution - 1) / resolution, 1,
                   1.0f, qmap_GetWrapFlag(map0)))
        return fail("cannot initialise edit mask map");
    if (!rec.SetItemValueA("Flags", qVarID_uint, &flags))
        return fail("cannot set flags");
    if (!SetRecordRestoreScript(m_EditRecord, restoreScript))
        return fail("cannot set restore script");
    // The calculated state before the stroke, which an undo gives back.
    AddStateToRecord(m_EditRecord);
    qelWriteToLog("M4TRio_Backup::InitEditRecord - done in " + std::to_string(Ticks() - start) + "ms!");
    return true;
}

// Called with the rectangle about to be painted, in pixels of the first map and with both ends
// included: at 64 pixels a cell, x2 = 127 still ends in cell 1. It has to run before the pixels
// change, since it copies what the maps hold now. False means that part of the area may have no
// undo copy.
bool CM4TRio_BackupApp::AddMapAreaToEditRecord(int32_t x1, int32_t x2, int32_t y1, int32_t y2)
{
    const char* kFn = "M4TRio_BackupApp::AddMapAreaToEditRecord";
    qelWriteToLog("CM4TRio_BackupApp::AddMapAreaToEditRecord - storing x" + std::to_string(x1) + "..." +
                  std::to_string(x2) + ", y" + std::to_string(y1) + ".." + std::to_string(y2) + " at " +
                  TimeOfDay());
    if (!m_EditRecord && m_LastEdit && m_EditBusy == 0)
    {
        // The stroke's record was closed before this paint: the change goes
        // into a new record of the same maps rather than being refused.
        const EditRequest request = *m_LastEdit;
        qelWriteToLog("M4TRio_Backup - the undo record of '" + request.name +
                      "' was already closed; a new record takes the stroke's further changes");
        // The request was copied because a failed InitEditRecord resets m_LastEdit, whose strings
        // would otherwise be passed by reference. After such a failure, later paints find neither
        // a record nor a request and return false from SaveEditBlocks without a further report.
        if (!InitEditRecord(request.name, request.mapNames, request.resolution, request.flags,
                            request.restoreScript))
            return qelReportFailure(kFn, "the stroke's undo record was already closed and no new one could be "
                                         "opened; this change cannot be undone");
        // Set after the opening, so that FinaliseReopenedEditRecord can tell this record from one
        // the stroke opened itself; CloseEditRecord clears it.
        m_EditReopened = true;
    }
    // A stroke's end that arrives while blocks are being saved (the export
    // let it in) waits for this call, so the record is not deleted under it.
    struct Busy
    {
        CM4TRio_BackupApp& app;
        explicit Busy(CM4TRio_BackupApp& a) : app(a) { ++app.m_EditBusy; }
        ~Busy()
        {
            // Calls can nest, so the outermost one does the postponed closing. The count is
            // already 0 when FinaliseEditRecord runs, which keeps it from postponing itself again.
            if (--app.m_EditBusy == 0 && app.m_FinalisePending)
            {
                app.m_FinalisePending = false;
                app.FinaliseEditRecord();
            }
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
    } busy(*this);
    return SaveEditBlocks(x1, x2, y1, y2);
}

// Goes map by map over the cells under the rectangle and keeps those whose bit is not yet set. It
// stops at the first failure; blocks kept before that stay marked, so a repeated call goes on with
// the rest.
bool CM4TRio_BackupApp::SaveEditBlocks(int32_t x1, int32_t x2, int32_t y1, int32_t y2)
{
    const char* kFn = "M4TRio_BackupApp::AddMapAreaToEditRecord";
    const int64_t start = Ticks();
    if (!m_EditRecord || m_EditMapCount == 0 || !qvar_IsType(m_EditMask, qVarID_map))
        return false;
    CqList rec;
    if (!rec.Attach(m_EditRecord))
        return qelReportFailure("CM4TRio_BackupApp::AddMapAreaToEditRecord", "cannot attach edit record");
    std::string dir;
    if (!GetItemText(m_EditRecord, "Dir", dir))
        return qelReportFailure(kFn, "cannot get record directory");
    qelVar mapList = rec.GetOrCreateItem(qVarID_varlist, "MapList");
    if (!mapList)
        return qelReportFailure(kFn, "can neither get nore create record map list");

    const int32_t r = m_EditResolution;
    const int32_t nx = qmap_GetWidth(m_EditMask), ny = qmap_GetHeight(m_EditMask);
    const bool wrap = qmap_GetWrapFlag(m_EditMask);
    // Pixels become cells, both ends included. With r = 64, x from -10 to 70 gives cells -1 to 1;
    // on a wrapping mask 16 cells wide, cell -1 is later turned into cell 15.
    int32_t bx1 = FloorDiv(x1, r), bx2 = FloorDiv(x2, r), by1 = FloorDiv(y1, r), by2 = FloorDiv(y2, r);
    // A wrapping range is cut to one turn but not yet folded back. With nx = 16, cells -1 to 20
    // become -1 to 14, which Wrap later turns into 15 and 0 to 14.
    if (wrap)
    {
        // Each cell once, however far the rectangle reaches round.
        bx2 = std::min(bx2, bx1 + nx - 1);
        by2 = std::min(by2, by1 + ny - 1);
    }
    else
    {
        // The cells lo..hi of an axis of n cells, clipped to the mask.
        const auto clip =
            [&](int32_t& lo, int32_t& hi, int32_t n, const char* loOutside, const char* hiOutside)
        {
            // With n = 16, cells 14 to 20 become 14 to 15. Cells -2 to -1 become 0 to -1 and are
            // reported as outside, so a rectangle wholly off the map fails and saves nothing.
            lo = std::max(lo, 0);
            if (lo >= n)
                return qelReportFailure(kFn, loOutside);
            hi = std::min(hi, n - 1);
            if (hi < 0)
                return qelReportFailure(kFn, hiOutside);
            return true;
        };
        if (!clip(bx1, bx2, nx, "bx1>=nx in mask map", "bx2<0 in mask map") ||
            !clip(by1, by2, ny, "by1>=ny in mask map", "by2<0 in mask map"))
            return false;
    }
    const int32_t w0 = m_EditSlots[0].width, h0 = m_EditSlots[0].height;
    for (int i = 0; i < m_EditMapCount; ++i)
    {
        const EditSlot& slot = m_EditSlots[i];
        if (!qvar_IsType(slot.map, qVarID_map))
            return qelReportFailure("CM4TRio_BackupApp::AddMapAreaToEditRecord", "cannot get map");
        const std::string mapName = MapNameOf(slot.map);
        const int32_t mapType = qmap_GetMapType(slot.map);
        qelVar format = RecordFormat(mapName, mapType);
        const char* ext = format ? qformat_GetExt(format) : nullptr;
        if (!format || !ext || mapName.empty())
            return qelReportFailure(kFn, "cannot get map format");
        // The map's size now, used for clipping, while the blocks are scaled by the size the slot
        // noted at opening. Blocks past the present edge are skipped.
        const int32_t width = qmap_GetWidth(slot.map), height = qmap_GetHeight(slot.map);
        const uint8_t bit = static_cast<uint8_t>(2u << i);
        for (int32_t byRaw = by1; byRaw <= by2; ++byRaw)
            for (int32_t bxRaw = bx1; bxRaw <= bx2; ++bxRaw)
            {
                const int32_t bx = wrap ? Wrap(bxRaw, nx) : bxRaw, by = wrap ? Wrap(byRaw, ny) : byRaw;
                uint8_t cell = 0;
                if (!qmap_GetPixel(m_EditMask, bx, by, &cell))
                    return qelReportFailure(kFn, "cannot get mask pixel x" + std::to_string(bx) + " y" +
                                                     std::to_string(by));
                // A block already kept must not be taken again: the map may by now hold the
                // stroke's own paint there, and undo would give that back.
                if (cell & bit)
                    continue;
                // With r = 64, a first map 1000 wide and this one 500 wide, cell 15 runs from 960
                // * 500 / 1000 = 480 to 1024 * 500 / 1000 - 1 = 511. The clipping below ends it at
                // 499.
                int32_t tx1 = BlockStart(bx, r, slot.width, w0),
                        tx2 = BlockStart(bx + 1, r, slot.width, w0) - 1;
                int32_t ty1 = BlockStart(by, r, slot.height, h0),
                        ty2 = BlockStart(by + 1, r, slot.height, h0) - 1;
                // The value is the reason written to the log. A skipped block is marked in the
                // mask like a saved one, so the stroke does not look at it again.
                const char* skip = tx2 < 0         ? "1"
                                   : ty2 < 0       ? "2"
                                   : tx1 >= width  ? "3"
                                   : ty1 >= height ? "4"
                                                   : nullptr;
                if (!skip)
                {
                    tx1 = std::max(tx1, 0);
                    ty1 = std::max(ty1, 0);
                    tx2 = std::min(tx2, width - 1);
                    ty2 = std::min(ty2, height - 1);
                    // The name carries the cell, while the entry's offsets carry the pixel
                    // position. On the first map with r = 64, cell 2, 1 gives a name ending in
                    // _2_1 and the offsets 128 and 64.
                    const std::string fileName =
                        dir + "/" + mapName + "_" + std::to_string(bx) + "_" + std::to_string(by) + "." + ext;
                    // The entry and its block go in together: entry k of the
                    // list is block k of the stroke.
                    qelVar entry = qlist_CreateItem(mapList, qVarID_varlist, nullptr);
                    CqList e;
                    if (!entry || !e.Attach(entry) || !SetItemText(entry, "FileName", fileName) ||
                        !SetItemText(entry, "MapName", mapName) ||
                        !e.SetItemValueA("MapType", qVarID_int, &mapType) ||
                        !e.SetItemValueA("Offset.X", qVarID_int, &tx1) ||
                        !e.SetItemValueA("Offset.Y", qVarID_int, &ty1))
                    {
                        if (entry)
                            qlist_DelItemI(mapList, qlist_nItems(mapList) - 1);
                        return qelReportFailure(kFn, "cannot create map entry");
                    }
                    if (!TakeEditBlock(slot.map, tx1, tx2, ty1, ty2, format, fileName))
                    {
                        // TakeEditBlock adds its block on success alone, so the entry just made is
                        // removed again. Otherwise the later entries and blocks would no longer
                        // have the same index, which KeptBlock tries first.
                        qlist_DelItemI(mapList, qlist_nItems(mapList) - 1);
                        return qelReportFailure(kFn, "cannot keep block x" + std::to_string(tx1) + " y" +
                                                         std::to_string(ty1) + " of map '" + mapName +
                                                         "' for undo");
                    }
                }
                else
                    qelWriteToLog(std::string("M4TRio_BackupApp::AddMapAreaToEditRecord - skipping block (") +
                                  skip + ")");
                // Marked only once saved, so a failed export is tried again.
                cell = static_cast<uint8_t>(cell | bit);
                if (!qmap_SetPixel(m_EditMask, bx, by, &cell))
                    return qelReportFailure(kFn, "cannot set mask pixel x" + std::to_string(bx) + " y" +
                                                     std::to_string(by));
            }
    }
    qelWriteToLog("M4TRio_Backup::AddMapAreaToEditRecord - done in " + std::to_string(Ticks() - start) +
                  "ms!");
    return true;
}

// Having no open record counts as success, and so does a closing that is put off while blocks are
// being saved. If the record cannot be copied into the list, it stays open with its blocks.
bool CM4TRio_BackupApp::FinaliseEditRecord()
{
    if (!m_EditRecord)
        return true;
    if (m_EditBusy > 0)
    {
        m_FinalisePending = true;
        qelWriteToLog("CM4TRio_BackupApp::FinaliseEditRecord - the record is closed once its block is saved");
        return true;
    }
    qelWriteToLog("CM4TRio_BackupApp::FinaliseEditRecord - finalising record at " + TimeOfDay());
    const int64_t start = Ticks();
    qelVar list = GetRecordList();
    if (!list)
        return qelReportFailure("CM4TRio_BackupApp::FinaliseEditRecord", "cannot get record list");
    // Trimming comes before the new record is added, so it works on the older ones alone.
    TrimRecords();
    qelVar record = qlist_CreateItem(list, qVarID_varlist, nullptr);
    if (!record || !qvar_CopyValue(record, m_EditRecord))
    {
        if (record)
            qlist_DelItemI(list, qlist_nItems(list) - 1);
        return qelReportFailure("CM4TRio_BackupApp::FinaliseEditRecord", "cannot copy edit record");
    }
    // The files are written while the user goes on: each one waits until
    // it is on the disk, which for a long stroke adds up to seconds.
    if (!m_EditBlocks.empty())
    {
        StrokeBlocks stroke;
        // The id ties the blocks to their record: FindStroke looks them up by it for holding,
        // reading and dropping.
        stroke.recordId = GetRecordID(record);
        GetItemText(record, "Name", stroke.recordName);
        stroke.blocks = std::move(m_EditBlocks);
        // The maps now belong to the queued stroke. The list has to be empty before
        // CloseEditRecord, which deletes the maps it still finds there.
        m_EditBlocks.clear();
        stroke.start = Ticks();
        std::unique_lock lock(m_BlockLock);
        m_Strokes.push_back(std::move(stroke));
        StartBlockWriter(lock);
    }
    CloseEditRecord();
    qelWriteToLog("M4TRio_Backup::FinaliseEditRecord - done in " + std::to_string(Ticks() - start) + "ms!");
    return true;
}

bool CM4TRio_BackupApp::TakeEditBlock(qelVar map, int32_t tx1, int32_t tx2, int32_t ty1, int32_t ty2,
                                      qelVar format, const std::string& fileName)
{
    // Both ends are part of the block, so 128 to 191 is 64 pixels.
    const int32_t cx = tx2 - tx1 + 1, cy = ty2 - ty1 + 1;
    EditBlock block{qvar_Create(qVarID_map), format, fileName};
    // Every pixel is copied in next, so the block's memory is not zeroed.
    if (!block.map || !qmap_Init2(block.map, cx, cy, qmap_GetMapType(map), qmap_GetHorizScale(map), false,
                                  qMapAllocFlag_NoZero, 0) ||
        !(CopyRows(map, tx1, ty1, cx, cy, block.map) ||
          qCalc_map_CopyArea(map, tx1, ty1, cx, cy, block.map, 0, 0, 0)))
    {
        // The block is not in m_EditBlocks yet, so nothing else would delete its map.
        if (block.map)
            qvar_Delete(&block.map);
        return false;
    }
    m_EditBlocks.push_back(std::move(block));
    return true;
}

// Body of the writer thread. It takes one block at a time and searches again after each, so a hold
// takes effect between two blocks, and it ends when no stroke has a block to write.
void CM4TRio_BackupApp::WriteEditBlocks()
{
    std::unique_lock lock(m_BlockLock);
    for (;;)
    {
        // The search starts at the front, so strokes are written in the order they were finished,
        // passing over those that are held, have failed or are complete.
        auto it = std::find_if(m_Strokes.begin(), m_Strokes.end(), [](const StrokeBlocks& s)
                               { return !s.held && !s.failed && s.next < s.blocks.size(); });
        if (it == m_Strokes.end())
        {
            // Cleared under the same lock as the search that found nothing. A stroke is therefore
            // either queued in time to be found, or StartBlockWriter sees the flag down and starts
            // a new thread.
            m_WriterRunning = false;
            m_BlockDone.notify_all();
            return;
        }
        StrokeBlocks& stroke = *it;
        const EditBlock block = stroke.blocks[stroke.next];
        // Set before the lock is given up, so that HoldStroke waits for this block and the stroke
        // is not removed while its map is being written. The file is written without the lock, so
        // a stroke can be queued meanwhile.
        stroke.writing = true;
        lock.unlock();
        const bool written = qmap_SaveFile(block.map, block.fileName.c_str(), block.format, false, false);
        lock.lock();
        stroke.writing = false;
        if (written)
        {
            // The map goes and next moves on under one lock, so KeptBlock does not hand out a map
            // that is already deleted.
            qvar_Delete(&stroke.blocks[stroke.next].map); // on the disk now
            ++stroke.next;
        }
        else
            stroke.failed = true;
        // On a failure next stays at the block that failed. If the fourth of 10 blocks fails, next
        // is 3 and the remaining 7 stay in memory; the search above passes over the stroke from
        // then on.
        const bool done = stroke.failed || stroke.next == stroke.blocks.size();
        // The name and counts are copied for the message, since DropStrokeBlocks may remove the
        // stroke as soon as the lock is released.
        const std::string name = stroke.recordName;
        const size_t total = stroke.blocks.size(), onDisk = stroke.next;
        const int64_t ms = Ticks() - stroke.start;
        m_BlockDone.notify_all();
        if (!done)
            continue;
        lock.unlock();
        if (written)
            qelWriteToLog("M4TRio_Backup::FinaliseEditRecord - " + std::to_string(total) + " blocks of '" + name +
                          "' written in " + std::to_string(ms) + "ms");
        else
            qelReportFailure("M4TRio_Backup",
                             "the undo copy of '" + name + "' could not be written to the disk (" +
                                 std::to_string(total - onDisk) + " of " + std::to_string(total) +
                                 " blocks are not on it, the first being '" + block.fileName +
                                 "'). They are kept in memory instead, so Undo still takes the whole stroke "
                                 "back.");
        lock.lock();
    }
}

// The caller holds m_BlockLock. Null means that no blocks are queued for the record, as for one
// finished without any.
CM4TRio_BackupApp::StrokeBlocks* CM4TRio_BackupApp::FindStroke(int32_t recordId)
{
    for (StrokeBlocks& stroke : m_Strokes)
        if (stroke.recordId == recordId)
            return &stroke;
    return nullptr;
}

// Keeps the writer off a stroke. The mark is set before waiting, so the writer takes no further
// block of it, and the wait gives up the lock, which the writer needs to clear the writing flag.
void CM4TRio_BackupApp::HoldStroke(StrokeBlocks& stroke, std::unique_lock<std::mutex>& lock)
{
    stroke.held = true;
    if (!stroke.writing)
        return;
    qelWriteToLog("M4TRio_Backup - waiting for the block of '" + stroke.recordName + "' being written to '" +
                  stroke.blocks[stroke.next].fileName + "'");
    m_BlockDone.wait(lock, [&] { return !stroke.writing; });
}

// Once this returns, the stroke's unwritten maps stay in place until ReleaseStrokeBlocks, so a map
// from KeptBlock can be used without the lock. An unknown id does nothing.
void CM4TRio_BackupApp::HoldStrokeBlocks(int32_t recordId)
{
    std::unique_lock lock(m_BlockLock);
    if (StrokeBlocks* stroke = FindStroke(recordId))
        HoldStroke(*stroke, lock);
}

// Lets the writer go on with the blocks left. A failed stroke starts no writer and keeps its
// blocks in memory.
void CM4TRio_BackupApp::ReleaseStrokeBlocks(int32_t recordId)
{
    std::unique_lock lock(m_BlockLock);
    StrokeBlocks* stroke = FindStroke(recordId);
    if (!stroke || !stroke->held)
        return;
    stroke->held = false;
    if (!stroke->failed && stroke->next < stroke->blocks.size())
        StartBlockWriter(lock);
}

// Makes sure a writer is running; the caller holds the lock. The lock may be given up in between,
// so a stroke looked up before the call must not be used after it.
void CM4TRio_BackupApp::StartBlockWriter(std::unique_lock<std::mutex>& lock)
{
    if (m_WriterRunning)
        return; // it looks for more before it ends
    // A writer that found nothing more to write is ending or ended.
    if (m_BlockWriter.joinable())
    {
        // The old thread has to be joined before m_BlockWriter is assigned again, because
        // assigning to a std::thread that is still joinable ends the program.
        lock.unlock();
        m_BlockWriter.join();
        lock.lock();
    }
    m_WriterRunning = true;
    m_BlockWriter = std::thread([this] { WriteEditBlocks(); });
}

// Gives the map of a block that is not on the disk yet, and null if the block is written or the
// stroke is not held. With next = 3, entry 2 gives null and entry 5 gives its map. The map still
// belongs to the stroke, so the caller must not delete it.
qelVar CM4TRio_BackupApp::KeptBlock(int32_t recordId, size_t entry, const std::string& fileName)
{
    std::lock_guard lock(m_BlockLock);
    StrokeBlocks* stroke = FindStroke(recordId);
    if (!stroke || !stroke->held)
        return nullptr;
    const std::vector<EditBlock>& blocks = stroke->blocks;
    // Entry k of the record's list is block k of the stroke; the search is
    // for a list that is not the stroke's own.
    if (entry < blocks.size() && blocks[entry].fileName == fileName)
        return entry >= stroke->next ? blocks[entry].map : nullptr;
    // Starts at next because the maps before it were deleted once written.
    for (size_t k = stroke->next; k < blocks.size(); ++k)
        if (blocks[k].fileName == fileName)
            return blocks[k].map;
    return nullptr;
}

// The caller first makes sure the writer is not on this stroke, and removes the stroke afterwards.
void CM4TRio_BackupApp::DeleteBlockMaps(StrokeBlocks& stroke)
{
    for (EditBlock& block : stroke.blocks)
        if (block.map)
            qvar_Delete(&block.map);
}

// Discards a record's queued blocks. The hold comes first, so that a block being written is
// finished before its map is deleted; blocks not yet written do not reach the disk.
void CM4TRio_BackupApp::DropStrokeBlocks(int32_t recordId)
{
    std::unique_lock lock(m_BlockLock);
    StrokeBlocks* stroke = FindStroke(recordId);
    if (!stroke)
        return;
    HoldStroke(*stroke, lock);
    DeleteBlockMaps(*stroke);
    m_Strokes.remove_if([&](const StrokeBlocks& s) { return &s == stroke; });
}

// Ends the writer and discards what is queued. With all strokes held its next search finds
// nothing, so at most the block in progress is still written. The maps are deleted after the wait,
// when no thread uses them.
void CM4TRio_BackupApp::StopBlockWriter()
{
    std::unique_lock lock(m_BlockLock);
    for (StrokeBlocks& stroke : m_Strokes)
        stroke.held = true;
    m_BlockDone.wait(lock, [&] { return !m_WriterRunning; });
    for (StrokeBlocks& stroke : m_Strokes)
        DeleteBlockMaps(stroke);
    m_Strokes.clear();
    lock.unlock();
    if (m_BlockWriter.joinable())
        m_BlockWriter.join();
}

CM4TRio_BackupApp::~CM4TRio_BackupApp()
{
    {
        std::unique_lock lock(m_BlockLock);
        for (StrokeBlocks& stroke : m_Strokes)
            stroke.held = true;
    }
    // The lock was released at the end of the block above, as the writer needs it to finish and
    // the join would otherwise wait for good. The thread must be joined here because destroying a
    // joinable std::thread ends the program.
    if (m_BlockWriter.joinable())
        m_BlockWriter.join();
}

// Concerns the open stroke's blocks, which the writer cannot see until FinaliseEditRecord queues
// them, so no lock is needed.
void CM4TRio_BackupApp::DropEditBlocks()
{
    for (EditBlock& block : m_EditBlocks)
        if (block.map)
            qvar_Delete(&block.map); // the block is not wanted any more
    m_EditBlocks.clear();
}
