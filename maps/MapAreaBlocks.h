#pragma once
// The pieces that area operations on maps (resample, copy) share: a map that
// lives for one operation, progress as the operation's flags ask for it, row
// pointers into one storage block, and spans of pixels moved between a map
// and a buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/PathUtils.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/CSubMap.h"
#include "maps/MapDefs.h"
#include "maps/MapsShell.h"

// Flags of resample and copy: bit 0 shows a progress box of the operation's
// own (no Cancel), else bit 1 reports to the project's progress window as a
// calculation stage (an abort there stops the walk); with neither no
// progress is shown and nothing can abort.
enum : uint32_t
{
    MAPAREA_OWNPROGRESS = 1,
    MAPAREA_CALCPROGRESS = 2,
};

// The largest pixel an area operation handles.
constexpr int kMapAreaMaxPixelBytes = 16;

// A map that lives only during one operation: its tiles are dropped, not
// written, and the folder it was given is deleted with it.
class CWorkingMap
{
public:
    CWorkingMap() = default;
    ~CWorkingMap()
    {
        if (Map.IsMosaic())
            Map.FreeMosaic();
        Map.FreeMap(true);
        if (!Folder.empty())
            DeleteDir(Folder);
    }
    CWorkingMap(const CWorkingMap&) = delete;
    CWorkingMap& operator=(const CWorkingMap&) = delete;

    CMapWrap Map;
    std::string Folder;
};

// Progress as the operation's flags ask for it: an own box, or a stage of
// the project's calculation (through the maps shell), which ends with the
// operation.
class CMapAreaProgress
{
public:
    CMapAreaProgress(uint32_t flags, const char* title, const char* stage, int64_t total) : m_Total(total)
    {
        if (flags & MAPAREA_OWNPROGRESS)
            m_pBox = MapsShell().OpenProgressBox(title, total, 0);
        else if (flags & MAPAREA_CALCPROGRESS)
        {
            MapsShell().StartProgress(title, stage);
            m_Stage = true;
        }
    }
    ~CMapAreaProgress()
    {
        if (m_Stage)
            MapsShell().EndCalcStage();
    }
    CMapAreaProgress(const CMapAreaProgress&) = delete;
    CMapAreaProgress& operator=(const CMapAreaProgress&) = delete;

    // False once the user aborted.
    [[nodiscard]] bool Advance(int64_t count)
    {
        m_Count += count;
        if (m_pBox)
            return m_pBox->SetPos(m_Count);
        if (m_Stage)
            return MapsShell().SetCalcProgress(m_Count, m_Total);
        return true;
    }

private:
    int64_t m_Total;
    int64_t m_Count = 0;
    bool m_Stage = false;
    std::unique_ptr<IMapProgressBox> m_pBox;
};

// Row pointers into a block of a map that lies within one storage block
// (the map in RAM, or one mosaic tile, locked while the block is open).
class CMapBlockRows
{
public:
    CMapBlockRows(CMapWrap& map, int x1, int y1) : m_Map(map), m_X1(x1), m_Bpp(map.GetPixelSize())
    {
        if (!map.IsMosaic())
        {
            m_Open = map.GetAllocMode() == MAPALLOC_RAM;
            return;
        }
        const int ts = map.GetMosaicTileSize();
        if (ts <= 0)
            return;
        m_Tx = x1 / ts;
        m_Ty = y1 / ts;
        if (!map.SetMosaicTileLock(m_Tx, m_Ty, true))
            return;
        m_Locked = true;
        m_pTile = map.GetMosaicSubMap(m_Tx, m_Ty);
        m_X1 = x1 - m_Tx * ts;
        m_Y0 = m_Ty * ts;
        m_Open = m_pTile != nullptr;
    }
    ~CMapBlockRows() { Close(); }
    CMapBlockRows(const CMapBlockRows&) = delete;
    CMapBlockRows& operator=(const CMapBlockRows&) = delete;

    bool IsOpen() const { return m_Open; }
    // The pixel at the block's left edge in map row y; null when it cannot be had.
    uint8_t* Row(int y)
    {
        uint8_t* line = m_pTile ? m_pTile->GetLinePtr(y - m_Y0) : m_Map.GetLinePtr(y);
        return line ? line + static_cast<int64_t>(m_X1) * m_Bpp : nullptr;
    }
    void MarkWritten() { m_Written = true; }
    // Marks a written tile and unlocks it; false when the mark failed.
    bool Close()
    {
        if (!m_Locked)
            return true;
        const bool marked = !m_Written || m_Map.MarkMosaicTileModified(m_Tx, m_Ty);
        m_Map.SetMosaicTileLock(m_Tx, m_Ty, false);
        m_Locked = false;
        return marked;
    }

private:
    CMapWrap& m_Map;
    CSubMap* m_pTile = nullptr;
    int m_X1;
    int m_Y0 = 0;
    int m_Bpp;
    int m_Tx = 0;
    int m_Ty = 0;
    bool m_Open = false;
    bool m_Locked = false;
    bool m_Written = false;
};

// Copies n pixels of row y from x on between a map and a buffer, row
// pointers of the map in RAM or of each mosaic tile the span crosses. The
// span must lie inside the map.
inline bool maps_MoveSpan(CMapWrap& map, int x, int y, int n, uint8_t* buf, bool write)
{
    const int bpp = map.GetPixelSize();
    if (!map.IsMosaic())
    {
        uint8_t* line = map.GetLinePtr(y);
        if (!line)
            return false;
        line += static_cast<int64_t>(x) * bpp;
        std::memcpy(write ? line : buf, write ? buf : line, static_cast<size_t>(n) * static_cast<size_t>(bpp));
        return true;
    }
    const int ts = map.GetMosaicTileSize();
    while (n > 0)
    {
        const int count = std::min(n, (x / ts + 1) * ts - x);
        CMapBlockRows rows(map, x, y);
        uint8_t* line = rows.IsOpen() ? rows.Row(y) : nullptr;
        if (!line)
            return false;
        std::memcpy(write ? line : buf, write ? buf : line, static_cast<size_t>(count) * static_cast<size_t>(bpp));
        if (write)
            rows.MarkWritten();
        if (!rows.Close())
            return false;
        buf += static_cast<int64_t>(count) * bpp;
        x += count;
        n -= count;
    }
    return true;
}

// What a file mosaic is re-created with at another size.
struct CMosaicIdentity
{
    std::shared_ptr<CMosaicTileFormat> Format;
    std::string Path;
    std::string Name;
    int TileSize = 0;
    bool ProjectMap = false;

    bool Recreate(CMapWrap& map, int nx, int ny, int tileSize, int type, float scale, bool wrap) const
    {
        if (!map.InitMosaic(nx, ny, tileSize, type, Name.c_str(), Path, Format.get(), scale, wrap, true))
            return false;
        map.SetProjectMapFlag(ProjectMap);
        return true;
    }
};
