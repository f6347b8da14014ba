#pragma once
// The backup and undo plug-in's state and operations: the ordered list of
// backup records of the open project (index 0 the oldest), the backups of
// whole maps and areas written into each record's own folder, undo and
// restore, and the edit record that a brush stroke fills block by block.
//
// Records and edit records live only for this run. Their folders are made by
// this plug-in under "<project folder or temp>/Records", named with this
// run's session tag and the record's ID, created exclusively; only folders
// made this way are ever deleted.
//
// Backups run on the calculation thread, undo and strokes on the
// user-interface thread: every entry point holds Mutex() while it works. The
// blocks of finished strokes are written by a thread of their own, which
// touches nothing but the blocks' own maps (through the host functions that
// qel_api.h allows on a plug-in's own thread) and the stroke lists under
// m_BlockLock. A block stays in memory until it is on the disk, and for good
// (until its record goes) when it could not be written: an undo reads the
// blocks that are not on the disk from memory, so it never waits for the
// writer beyond the one block being saved, and gives back every byte.
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ScriptEscape.h"
#include "host/qel_api.h"

// Record flag bits.
constexpr uint32_t kRecordProjectSettings = 1;
constexpr uint32_t kRecordRestorePoint = 2;

class CM4TRio_BackupApp
{
  public:
    CM4TRio_BackupApp() = default;
    // Shutdown stops the writer; this only makes sure no thread is left
    // (the host frees what is left of the blocks).
    ~CM4TRio_BackupApp();
    CM4TRio_BackupApp(const CM4TRio_BackupApp&) = delete;
    CM4TRio_BackupApp& operator=(const CM4TRio_BackupApp&) = delete;

    std::recursive_mutex& Mutex() { return m_Mutex; }

    // --- the record store ---
    qelVar GetRecordList();
    int GetRecordCount();
    qelVar GetRecord(int index);
    int32_t GetNextRecordID() { return m_NextRecordID++; }
    int32_t GetMaxRecordCount();
    // Appends a new record after trimming; null (reported) on failure.
    qelVar InitRecord(const std::string& name);
    bool DeleteRecord(int index);
    // The index of the record with that ID; -1 when there is none.
    int FindRecord(int32_t id);
    void ClearRecords();
    void DoShutdown();
    // Drops the oldest records while more than the preset maximum are kept;
    // stops at a restore point that has become the oldest.
    void TrimRecords();
    // A new, exclusively created record folder for the ID; "" (reported)
    // when none can be made.
    std::string MakeRecordDir(int32_t id, const char* caller);

    // --- backups ---
    bool AddMapToRecord(qelVar record, const std::string& mapName);
    bool AddMapAreaToRecord(qelVar record, const std::string& mapName, int32_t x1, int32_t x2, int32_t y1,
                            int32_t y2);

    // --- undo and restore ---
    // Leaves the record's stroke blocks held (HoldStrokeBlocks), failed or
    // not.
    bool RevertRecord(qelVar record);
    bool Restore(bool deleteAfter);
    // After a failed revert: asks whether the newest record is to be dropped.
    void OfferToDropNewest();

    // --- edit records ---
    bool InitEditRecord(const std::string& name, const std::string& mapNames, int32_t resolution,
                        uint32_t flags, const std::string& restoreScript);
    // A paint that arrives after its stroke's record was closed opens a new
    // record for the same maps (logged), so the change is still undoable.
    bool AddMapAreaToEditRecord(int32_t x1, int32_t x2, int32_t y1, int32_t y2);
    // Moves the record into the list and hands the blocks the stroke kept
    // in memory to the writer thread, which writes them into the record's
    // folder while the user goes on. Called while blocks are being taken (a
    // window's event loop let the stroke's end in), the record is closed as
    // soon as that call is done.
    bool FinaliseEditRecord();
    // Keeps the writer off the record's blocks (it finishes the one it is
    // saving) until ReleaseStrokeBlocks: what is on the disk stays there and
    // what is not can be read from memory (KeptBlock). Nothing for a record
    // without blocks in memory.
    void HoldStrokeBlocks(int32_t recordId);
    void ReleaseStrokeBlocks(int32_t recordId);
    // The block in memory that stands for the file of entry `entry` of a
    // held record's map list; null when the file is on the disk (or the
    // record has no blocks in memory).
    qelVar KeptBlock(int32_t recordId, size_t entry, const std::string& fileName);
    // Deletes the blocks in memory of a record that goes.
    void DropStrokeBlocks(int32_t recordId);
    // Drops every stroke's blocks in memory and ends the writer thread.
    void StopBlockWriter();
    // Moves a record that a late paint opened into the list; it has no
    // stroke of its own to close it.
    void FinaliseReopenedEditRecord();

  private:
    struct EditSlot
    {
        qelVar map = nullptr;
        int32_t width = 0;
        int32_t height = 0;
    };
    // A block of a map as it was before the stroke changed it, kept in a
    // map of its own until the stroke ends: painting never waits on a file.
    struct EditBlock
    {
        qelVar map = nullptr;
        qelVar format = nullptr;
        std::string fileName;
    };
    struct EditRequest
    {
        std::string name, mapNames, restoreScript;
        int32_t resolution = 0;
        uint32_t flags = 0;
    };
    bool DeleteRecordDir(const std::string& dir);
    void CloseEditRecord();
    bool OpenEditRecord(const std::string& name, const std::string& mapNames, int32_t resolution,
                        uint32_t flags, const std::string& restoreScript);
    bool SaveEditBlocks(int32_t x1, int32_t x2, int32_t y1, int32_t y2);
    // Takes block (tx1..tx2, ty1..ty2) of map into memory.
    bool TakeEditBlock(qelVar map, int32_t tx1, int32_t tx2, int32_t ty1, int32_t ty2, qelVar format,
                       const std::string& fileName);
    // The blocks of one finished stroke: each is deleted from memory once it
    // is on the disk. After a failed write the writer leaves the stroke's
    // other blocks in memory too: a full or read-only disk would refuse them
    // all, and the stroke is reported once.
    struct StrokeBlocks
    {
        int32_t recordId = -1;
        std::string recordName;
        std::vector<EditBlock> blocks;
        size_t next = 0;      // the first block not yet on the disk
        bool writing = false; // the writer is saving blocks[next]
        bool held = false;    // an undo or a deletion has them
        bool failed = false;
        int64_t start = 0;
    };
    // The writer thread's loop: writes the blocks of the strokes in turn
    // until none is left to write.
    void WriteEditBlocks();
    // Starts the writer unless it runs; lock holds m_BlockLock.
    void StartBlockWriter(std::unique_lock<std::mutex>& lock);
    // The stroke of the record (under m_BlockLock); null when it has none.
    StrokeBlocks* FindStroke(int32_t recordId);
    // Keeps the writer off the stroke, waiting (logged) for the block it is
    // saving; lock holds m_BlockLock.
    void HoldStroke(StrokeBlocks& stroke, std::unique_lock<std::mutex>& lock);
    static void DeleteBlockMaps(StrokeBlocks& stroke);
    void DropEditBlocks();

    std::recursive_mutex m_Mutex;
    qelVar m_RecordList = nullptr;
    int32_t m_NextRecordID = 0;
    qelVar m_EditRecord = nullptr;
    qelVar m_EditMask = nullptr;
    EditSlot m_EditSlots[4];
    int32_t m_EditMapCount = 0;
    int32_t m_EditResolution = 0;
    std::string m_EditDir;
    std::vector<EditBlock> m_EditBlocks;
    // The finished strokes' blocks in memory and their writer, which runs
    // while there are blocks to write. Under m_BlockLock: m_Strokes (a
    // stroke's place in the list never changes while the writer saves one of
    // its blocks), m_WriterRunning; m_BlockDone tells of each block saved.
    std::mutex m_BlockLock;
    std::condition_variable m_BlockDone;
    std::list<StrokeBlocks> m_Strokes;
    bool m_WriterRunning = false;
    std::thread m_BlockWriter;
    // The last stroke's opening request; empty after one that failed.
    std::optional<EditRequest> m_LastEdit;
    bool m_EditReopened = false;
    int m_EditBusy = 0;
    bool m_FinalisePending = false;
    std::set<std::string> m_OwnDirs;
    // "Records" folders that did not exist before this run made a record in
    // them; each is removed once its last record folder is gone.
    std::set<std::string> m_OwnRecordsFolders;
};

CM4TRio_BackupApp& BackupApp();

// --- record items ---
uint32_t GetRecordFlags(qelVar record);
// The record's "ID"; -1 when it has none.
int32_t GetRecordID(qelVar record);
bool SetRecordFlags(qelVar record, uint32_t flags);
bool SetRecordRestoreScript(qelVar record, const std::string& script);
bool AddSettingsToRecord(qelVar record);
// The calculated state of the project when the record is made: the steps
// done ("State.Ops", a copy of the settings' "Ops") and whether each map is
// marked invalid ("State.Maps"); RevertState gives it back after the maps.
bool AddStateToRecord(qelVar record);
bool RevertState(qelVar record);
constexpr int32_t kMapFlagInvalid = 4;
bool FinaliseRecord(qelVar record);

// --- small helpers shared by the plug-in's files ---
// The text of a string item of a list; false when missing or not a string.
bool GetItemText(qelVar list, const char* name, std::string& out);
bool SetItemText(qelVar list, const char* name, const std::string& text);
// The value of an argument by position, converted to the type when needed.
bool GetArgValue(qelVar args, int index, int32_t typeId, void* pOut);
bool GetArgText(qelVar args, int index, std::string& out);
// The map's name in the project; "" when it has none.
std::string MapNameOf(qelVar map);
// True for a map name that may stand as one file name inside a record folder.
bool IsSafeMapFileName(const std::string& name);
// Calls a registered function with one string argument; its bool result.
bool CallWithText(const char* function, const std::string& text);
// The pieces of "HF|WM": split at '|', empty pieces left out.
std::vector<std::string> SplitMapNames(const std::string& names);
// Backups are written in the native map format, which holds every map
// type's pixels exactly as they are; the project's own files keep their
// formats. The active format stands in (logged) where there is no native one.
constexpr const char* kRecordFormatExt = "m4m";
qelVar RecordFormat(const std::string& mapName, int32_t mapType);
// Calls "map.ExportArea2" (bound in func) for the inclusive area; false, not
// reported, when the call fails or answers false. tileSize 0 leaves
// "TileSize" unset; block passes "Flags" 1 for a block of an edit record.
class CqFunc;
bool ExportAreaThroughProvider(CqFunc& func, qelVar map, qelVar format, int32_t x1, int32_t x2, int32_t y1,
                               int32_t y2, const std::string& fileName, const std::string& mapName,
                               int32_t tileSize, bool block);
// Message boxes of the host, Windows style numbers.
int32_t ShowMessage(const std::string& text, uint32_t style);
constexpr uint32_t kMbIconInformation = 0x40;
constexpr uint32_t kMbYesNoQuestion = 0x04 | 0x20;
constexpr int32_t kIdYes = 6;
