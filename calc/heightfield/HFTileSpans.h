#pragma once
// Altitudes of a height field reached through its own storage: the rows of a
// map in RAM, or the buffers of a mosaic's tiles, each tile locked once when
// first reached and held (a few at a time, the oldest let go first) until the
// walk is done with it, instead of a lock and a lookup per pixel. A map with
// mip levels has no spans: its pixels go through the pixel setter, which
// writes the levels as well.
//
// One walker per thread; several may walk the same map at once as long as
// they write different pixels.
#include <vector>

class CMapWrap;
class CSubMap;

class HFTileSpans
{
public:
    explicit HFTileSpans(CMapWrap& map, int maxHeld = 8);
    // Lets the tiles go; a map written through spans has its stored altitude
    // range dropped, as the pixel setter would have done.
    ~HFTileSpans();
    HFTileSpans(const HFTileSpans&) = delete;
    HFTileSpans& operator=(const HFTileSpans&) = delete;

    // False for a map whose pixels must go through its accessors.
    bool Usable() const { return m_Mode != Mode::None; }
    int Width() const { return m_W; }
    int Height() const { return m_H; }

    // Pixel (x, y), inside the map, as stored; count is how many pixels of row
    // y lie one after another from there in the same storage block (itself
    // included). write marks the block modified. Null after a reported failure.
    float* Span(int x, int y, bool write, int& count)
    {
        if (m_Mode == Mode::Contiguous)
        {
            count = m_W - x;
            if (write)
                m_Written = true;
            return m_Data + static_cast<long long>(y) * m_W + x;
        }
        return OtherSpan(x, y, write, count);
    }
    float* At(int x, int y, bool write)
    {
        int count = 0;
        return Span(x, y, write, count);
    }

private:
    enum class Mode
    {
        None,
        Contiguous,
        RamRows,
        Mosaic
    };
    struct Held
    {
        int K = -1;
        CSubMap* Tile = nullptr;
        bool Marked = false;
    };

    float* OtherSpan(int x, int y, bool write, int& count);
    // The slot holding tile k, locked; -1 after a reported failure.
    int Hold(int k);

    CMapWrap& m_Map;
    Mode m_Mode = Mode::None;
    int m_W = 0;
    int m_H = 0;
    float* m_Data = nullptr;
    CSubMap* m_Ram = nullptr;
    int m_Size = 0;  // tile edge
    int m_TilesX = 0;
    int m_MaxHeld = 8;
    int m_Next = 0;       // the slot let go next when all are taken
    int m_LastK = -1;     // the tile of the last span, and its slot
    int m_LastSlot = -1;
    std::vector<int> m_SlotOf; // per tile: its slot, or -1
    std::vector<Held> m_Held;
    bool m_Written = false;
};
